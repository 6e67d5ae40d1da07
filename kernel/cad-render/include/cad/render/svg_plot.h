// Plotting the current layout onto the paper of its page setup as one SVG document in
// millimetres: the model in the Model layout, a paper layout's own entities and the model seen
// through its viewports otherwise.
#pragma once

#include <optional>
#include <string>

#include "cad/core/document.h"

namespace cad::render {

struct SvgPlot {
    std::optional<std::string> svg;  // the document; none on failure
    std::string message;             // why it failed
    // Block references expanded past the budget: the plot shows what fitted.
    bool expansion_cut = false;
};

// Fails with "drawing is empty", or "page setup error: {}" with "margins exceed paper size" or
// "drawing is empty". A failure writes no partial document.
SvgPlot plot_to_svg(const core::Document& doc);

// Texts of a drawing as they read on paper: "\U+XXXX" escapes and the %% codes decoded, and for
// multi-line text the formatting codes dropped and "\P" made a line feed. No markup escaping.
std::string plot_text_content(std::string_view text, bool multiline);

}  // namespace cad::render
