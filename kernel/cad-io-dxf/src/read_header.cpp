// The HEADER pass: each $NAME pair and the value pair after it, into system variables.
#include <algorithm>
#include <array>
#include "cad/core/change_journal.h"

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

void apply(core::Document& doc, std::string_view name, std::string_view value) {
    if (std::string* text = summary_text(core::edit_member<&core::Document::summary>(doc), name)) {
        *text = decode_text(value);
        return;
    }
    if (name == "$HANDSEED") {
        // Entities keep the file's handles; new ones are numbered above the file's seed. A seed
        // near the top of the range would leave no room and is not taken.
        if (auto h = to_handle(value); h && *h < (std::uint64_t{1} << 60)) {
            doc.next_handle = std::max(doc.next_handle, *h);
        }
        return;
    }
    if (name == "$CMLSTYLE") {
        if (std::string style = decode_text(value); !style.empty())
            core::edit_member<&core::Document::current_mline_style>(doc) = std::move(style);
        return;
    }
    if (name == "$REVISIONNUMBER") {
        if (auto v = to_int(value))
            core::edit_member<&core::Document::summary>(doc).revision_number =
                static_cast<std::uint32_t>(*v);
        return;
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
        return;
    }
}

}  // namespace

void read_header(std::string_view body, core::Document& doc) {
    PairCursor cursor(body);
    GroupPair pair, value;
    while (cursor.next(pair)) {
        if (pair.code != 9) continue;
        if (!cursor.next(value)) break;
        apply(doc, pair.value, value.value);
    }
}

}  // namespace cad::dxf::detail
