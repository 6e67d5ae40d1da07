// The HEADER pass: each $NAME pair and the value pair after it, into system variables.
#include <algorithm>
#include <array>
#include "cad/core/change_journal.h"
#include "cad/core/sys_vars.h"

#include "reader_sections.h"

namespace cad::dxf::detail {

namespace {

enum class VarKind { Int, Flag, Real, Text, Color };

struct HeaderVar {
    std::string_view name;  // with the leading $
    VarKind kind;
};

constexpr std::array<HeaderVar, 30> kHeaderVars = {{
    {"$INSUNITS", VarKind::Int},
    {"$MEASUREMENT", VarKind::Int},
    {"$FILLMODE", VarKind::Int},
    {"$QTEXTMODE", VarKind::Int},
    {"$MIRRTEXT", VarKind::Int},
    {"$POLARMODE", VarKind::Int},
    {"$SNAPMODE", VarKind::Int},
    {"$GRIDMODE", VarKind::Int},
    {"$ORTHOMODE", VarKind::Int},
    {"$PSLTSCALE", VarKind::Int},
    {"$OSMODE", VarKind::Int},
    {"$TILEMODE", VarKind::Int},
    {"$LWDISPLAY", VarKind::Flag},
    {"$POLARANG", VarKind::Real},
    {"$LTSCALE", VarKind::Real},
    {"$CELTSCALE", VarKind::Real},
    {"$DIMTSZ", VarKind::Real},
    {"$SNAPUNIT_X", VarKind::Real},
    {"$SNAPUNIT_Y", VarKind::Real},
    {"$GRIDUNIT_X", VarKind::Real},
    {"$GRIDUNIT_Y", VarKind::Real},
    {"$DIMSTYLE", VarKind::Text},
    // The current properties that drawing commands give new entities.
    {"$CLAYER", VarKind::Text},
    {"$CELTYPE", VarKind::Text},
    {"$CECOLOR", VarKind::Color},
    {"$CELWEIGHT", VarKind::Int},
    {"$TEXTSTYLE", VarKind::Text},
    {"$TEXTSIZE", VarKind::Real},
    {"$CMLSCALE", VarKind::Real},
    {"$CMLJUST", VarKind::Int},
}};

// The summary texts, by variable name.
std::string* summary_text(core::SummaryInfo& s, std::string_view name) {
    if (name == "$TITLE") return &s.title;
    if (name == "$SUBJECT") return &s.subject;
    if (name == "$AUTHOR") return &s.author;
    if (name == "$KEYWORDS") return &s.keywords;
    if (name == "$COMMENTS") return &s.comments;
    if (name == "$LASTSAVEDBY") return &s.last_saved_by;
    if (name == "$HYPERBASE") return &s.hyperlink_base;
    return nullptr;
}

// Answers whether the variable is one the reader takes into the document's own members (and
// the writer writes from them).
bool apply(core::Document& doc, std::string_view name, std::string_view value) {
    // Written by every save from what it writes.
    if (name == "$ACADVER" || name == "$DWGCODEPAGE") return true;
    if (std::string* text = summary_text(core::edit_member<&core::Document::summary>(doc), name)) {
        *text = decode_text(value);
        return true;
    }
    if (name == "$HANDSEED") {
        // Entities keep the file's handles; new ones are numbered above the file's seed. A seed
        // near the top of the range would leave no room and is not taken.
        if (auto h = to_handle(value); h && *h < (std::uint64_t{1} << 60)) {
            doc.next_handle = std::max(doc.next_handle, *h);
        }
        return true;
    }
    if (name == "$CMLSTYLE") {
        if (std::string style = decode_text(value); !style.empty())
            core::edit_member<&core::Document::current_mline_style>(doc) = std::move(style);
        return true;
    }
    if (name == "$REVISIONNUMBER") {
        if (auto v = to_int(value))
            core::edit_member<&core::Document::summary>(doc).revision_number =
                static_cast<std::uint32_t>(*v);
        return true;
    }
    for (const HeaderVar& var : kHeaderVars) {
        if (var.name != name) continue;
        const std::string_view key = name.substr(1);
        switch (var.kind) {
            case VarKind::Int:
                if (auto v = to_int(value))
                    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_int(key, *v);
                break;
            case VarKind::Flag:
                if (auto v = to_int(value))
                    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_int(
                        key, *v != 0 ? 1 : 0);
                break;
            case VarKind::Real:
                if (auto v = to_real(value))
                    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_real(key, *v);
                break;
            case VarKind::Text:
                core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_str(
                    key, decode_text(value));
                break;
            case VarKind::Color:
                // Colour numbers as the colour variable's texts: 256 ByLayer, 0 ByBlock.
                if (auto v = to_int(value); v && *v >= 0 && *v <= 256) {
                    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_str(
                        key, *v == 256 ? "ByLayer"
                             : *v == 0 ? "ByBlock"
                                       : std::to_string(*v));
                }
                break;
        }
        return true;
    }
    return false;
}

// Group codes whose values are handles: the objects they name are numbered anew by a save.
bool is_handle_code(std::int32_t code) {
    return code == 5 || code == 105 || (code >= 320 && code <= 369) ||
           (code >= 390 && code <= 399) || (code >= 480 && code <= 481);
}

// A variable the system variables of a new drawing hold too (point display, dimension sizes…)
// is set there as well, so that the drawing uses the file's value and a save writes what it
// holds then.
void keep_as_sysvar(core::Document& doc, std::string_view name, const core::HeaderVariable& var) {
    if (var.pairs.size() != 1) return;
    const std::string key(name.substr(1));
    const std::string& value = var.pairs.front().second;
    for (const core::SysVarDefault& d : core::sysvar_defaults()) {
        if (d.name != key) continue;
        auto& vars = core::edit_member<&core::Document::sys_vars>(doc);
        if (std::holds_alternative<std::int64_t>(d.value)) {
            if (auto v = to_int(value)) vars.set_sysvar_int(key, *v);
        } else if (std::holds_alternative<double>(d.value)) {
            if (auto v = to_real(value)) vars.set_sysvar_real(key, *v);
        } else {
            vars.set_sysvar_str(key, decode_text(value));
        }
        return;
    }
}

}  // namespace

void read_header(std::string_view body, core::Document& doc) {
    PairCursor cursor(body);
    GroupPair pair;
    std::vector<core::HeaderVariable> kept;
    std::optional<core::HeaderVariable> var;
    const auto finish = [&] {
        if (!var) return;
        const bool named = !var->pairs.empty() && var->name.size() > 1;
        const bool taken = named && apply(doc, var->name, var->pairs.front().second);
        const bool handles = std::any_of(var->pairs.begin(), var->pairs.end(),
                                         [](const auto& p) { return is_handle_code(p.first); });
        // Every variable is kept (the writer leaves out those it writes from the document's
        // members); one the reader took into them already is not set again.
        if (named && !handles) {
            if (!taken) keep_as_sysvar(doc, var->name, *var);
            kept.push_back(std::move(*var));
        }
        var.reset();
    };
    while (cursor.next(pair)) {
        if (pair.code == 9) {
            finish();
            var = core::HeaderVariable{std::string(pair.value), {}};
        } else if (var && pair.code >= -32768 && pair.code <= 32767) {
            var->pairs.emplace_back(static_cast<std::int16_t>(pair.code), std::string(pair.value));
        }
    }
    finish();
    if (!kept.empty()) core::edit_member<&core::Document::header_as_read>(doc) = std::move(kept);
}

}  // namespace cad::dxf::detail
