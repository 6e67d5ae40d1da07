// The drawing's layouts: model space and the paper layouts, each with the page setup from
// which plotting takes the printable area.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cad/core/ids.h"

namespace cad::core {

struct PaperSize {
    enum class Kind : std::uint8_t {
        A0,
        A1,
        A2,
        A3,
        A4,
        Letter,
        Legal,
        AnsiA,
        AnsiB,
        AnsiC,
        AnsiD,
        AnsiE,
        Custom
    };
    Kind kind = Kind::A4;
    double width_mm = 0.0;   // Custom only
    double height_mm = 0.0;  // Custom only

    static constexpr PaperSize of(Kind kind) { return {kind, 0.0, 0.0}; }
    static constexpr PaperSize custom(double width_mm, double height_mm) {
        return {Kind::Custom, width_mm, height_mm};
    }

    // Portrait width and height in millimetres.
    double width() const;
    double height() const;
    // "A0" ... "AnsiE", "Custom".
    const char* name() const;

    bool operator==(const PaperSize& o) const {
        return kind == o.kind &&
               (kind != Kind::Custom || (width_mm == o.width_mm && height_mm == o.height_mm));
    }
};

enum class Orientation : std::uint8_t { Portrait = 0, Landscape = 1 };
const char* orientation_name(Orientation orientation);

struct PageSetup {
    PaperSize paper_size;
    // Millimetres, held in this order.
    double top = 6.35;
    double right = 6.35;
    double bottom = 6.35;
    double left = 6.35;
    double plot_offset_x = 0.0;  // the plot origin when the plot is not centred
    double plot_offset_y = 0.0;
    double plot_scale = 1.0;
    Orientation orientation = Orientation::Portrait;
    bool plot_centered = true;
    bool plot_to_fit = false;

    bool operator==(const PageSetup&) const = default;
};

struct Layout {
    PageSetup page_setup;
    LayoutId id = 0;
    std::string name;
    std::string description;  // kept for files that carry one; empty for every layout made here
    std::uint32_t tab_order = 0;
    bool is_model = false;
    std::vector<EntityId> viewport_ids;  // the layout's paper-space viewports

    bool operator==(const Layout&) const = default;
};

// Always holds a layout whose id is `current_id`; the model layout (id 0) cannot be removed.
struct LayoutList {
    LayoutId current_id = 0;
    LayoutId next_id = 1;
    std::vector<Layout> layouts;

    bool operator==(const LayoutList&) const = default;
};

struct LayoutError {
    enum class Kind {
        DuplicateName,
        EmptyName,
        NotFound,
        RemoveModel,
        RenameModel,
        InvalidPageSetup
    };
    Kind kind;
    std::string detail;

    // "duplicate layout name: {}", "empty layout name", "layout not found",
    // "cannot remove Model layout", or the page-setup text in `detail`.
    std::string message() const;
    bool operator==(const LayoutError&) const = default;
};

// Failures of the engine's layout and viewport state: a viewport id that names no registered
// viewport, or a change of space that the current state does not allow.
enum class ViewportError : std::uint8_t { ViewportNotFound, InvalidTransition };

// "ViewportNotFound", "InvalidTransition".
const char* viewport_error_name(ViewportError error);

// The list of a new drawing: only "Model", id 0, current.
LayoutList new_layout_list();

// Appends a paper layout with the default page setup under a name no layout has.
std::variant<LayoutId, LayoutError> add_layout(LayoutList& list, const std::string& name);

const Layout* find_layout(const LayoutList& list, LayoutId id);
Layout* find_layout(LayoutList& list, LayoutId id);
const Layout& current_layout(const LayoutList& list);

std::optional<LayoutError> remove_layout(LayoutList& list, LayoutId id);
std::optional<LayoutError> rename_layout(LayoutList& list, LayoutId id, const std::string& name);
std::optional<LayoutError> set_current_layout(LayoutList& list, LayoutId id);

struct PaperArea {
    double width_mm = 0.0;
    double height_mm = 0.0;
};

// The printable area: the paper (turned for Landscape) less the margins. Fails with
// "margins exceed paper size" when nothing is left.
std::variant<PaperArea, std::string> paper_size_mm(const PageSetup& setup);

// The page-setup words the engine takes, upper-cased: "A0".."A4", "LETTER", "LEGAL",
// "TABLOID" (which is ANSI B); "PORTRAIT", "LANDSCAPE".
std::optional<PaperSize> paper_size_from_text(std::string_view text);
std::optional<Orientation> orientation_from_text(std::string_view text);

// Sets a layout's paper, orientation, plot scale and margins from the engine's arguments,
// keeping its plot offsets and flags. Refusals, checked in this order: "unknown paper size",
// "unknown orientation", a plot scale or margin that is not a finite number, "layout not
// found". Nothing changes on a refusal.
std::optional<std::string> set_layout_page_setup(LayoutList& list, LayoutId id,
                                                 std::string_view paper,
                                                 std::string_view orientation, double plot_scale,
                                                 double left, double right, double top,
                                                 double bottom);

}  // namespace cad::core
