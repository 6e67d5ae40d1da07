// What the external-reference commands ask of the program that runs them: reading a referenced
// drawing and filing it as a reference block is the engine's work (it holds the files the page
// read), so the command objects only parse, prompt and report.
#pragma once

#include <optional>
#include <string>

#include "cad/cmd/messages.h"

namespace cad::core {
struct Document;
}

namespace cad::cmd {

// ok: `text` is what the action reports (the resolved path after an attach); otherwise `text`
// is the failure's message.
struct XrefOutcome {
    bool ok = false;
    std::string text;
};

class XrefActions {
public:
    virtual ~XrefActions() = default;
    virtual XrefOutcome attach(core::Document& doc, const std::string& name,
                               const std::string& path,
                               const std::optional<std::string>& base_folder) = 0;
    virtual XrefOutcome detach(core::Document& doc, const std::string& name) = 0;
    virtual XrefOutcome unload(core::Document& doc, const std::string& name) = 0;
    virtual XrefOutcome reload(core::Document& doc, const std::string& name) = 0;
};

// The list's title and one line per reference in name order, or "(none)" after the title.
Message xref_listing(const core::Document& doc);

}  // namespace cad::cmd
