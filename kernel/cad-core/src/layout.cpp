// Layout list operations, paper sizes and the printable area of a page setup.
#include "cad/core/layout.h"

#include <algorithm>
#include <cmath>

#include "cad/core/text_case.h"

namespace cad::core {

namespace {

// Keeps the list of layouts, one of them the model layout with id 0, and works out paper sizes and
// printable areas in millimetres. A list starts in new_layout_list, and adding, renaming, removing
// and selecting keep names distinct and the current id pointing at a layout that exists. Failures
// come back as values, so a caller must look at the result. Page setups arrive as words and
// numbers, are checked by set_layout_page_setup and stored on the layout; paper_size_mm later
// turns a stored setup into the area left inside the margins.
struct PaperRow {
    const char* name;
    double width;
    double height;
};

// Rows are picked by the number of the paper kind, so their order must follow PaperSize::Kind; a
// row moved or inserted alone would give other kinds the wrong size. Sizes are upright, width
// before height, and Custom has no row because its size lives in the PaperSize itself.
constexpr PaperRow kPapers[] = {
    {"A0", 841, 1189},       {"A1", 594, 841},        {"A2", 420, 594},
    {"A3", 297, 420},        {"A4", 210, 297},        {"Letter", 215.9, 279.4},
    {"Legal", 215.9, 355.6}, {"AnsiA", 215.9, 279.4}, {"AnsiB", 279.4, 431.8},
    {"AnsiC", 431.8, 558.8}, {"AnsiD", 558.8, 863.6}, {"AnsiE", 863.6, 1117.6},
};

}  // namespace

double PaperSize::width() const {
    return kind == Kind::Custom ? width_mm : kPapers[static_cast<int>(kind)].width;
}

double PaperSize::height() const {
    return kind == Kind::Custom ? height_mm : kPapers[static_cast<int>(kind)].height;
}

const char* PaperSize::name() const {
    return kind == Kind::Custom ? "Custom" : kPapers[static_cast<int>(kind)].name;
}

const char* orientation_name(Orientation orientation) {
    return orientation == Orientation::Landscape ? "Landscape" : "Portrait";
}

std::string LayoutError::message() const {
    switch (kind) {
        case Kind::DuplicateName:
            return "duplicate layout name: " + detail;
        case Kind::EmptyName:
            return "empty layout name";
        case Kind::NotFound:
            return "layout not found";
        case Kind::RemoveModel:
            return "cannot remove Model layout";
        case Kind::RenameModel:
            return "cannot rename Model layout";
        case Kind::InvalidPageSetup:
            return detail;
    }
    return detail;
}

const char* viewport_error_name(ViewportError error) {
    return error == ViewportError::ViewportNotFound ? "ViewportNotFound" : "InvalidTransition";
}

// Id 0 belongs to the model layout, and current_layout and remove_layout rely on that. Numbering
// of added layouts therefore starts at 1.
LayoutList new_layout_list() {
    LayoutList list;
    Layout model;
    model.id = 0;
    model.name = "Model";
    model.tab_order = 0;
    model.is_model = true;
    list.layouts.push_back(std::move(model));
    list.current_id = 0;
    list.next_id = 1;
    return list;
}

std::variant<LayoutId, LayoutError> add_layout(LayoutList& list, const std::string& name) {
    for (const Layout& l : list.layouts) {
        if (l.name == name) return LayoutError{LayoutError::Kind::DuplicateName, name};
    }
    // One past the highest tab so far: equal to the number of layouts before it while none was
    // removed, and still unique after a removal.
    std::uint32_t tab = 0;
    // With tabs 0, 1 and 2 and the layout at tab 1 removed, the next tab is 3; counting layouts
    // would give 2, which is taken.
    for (const Layout& l : list.layouts) tab = std::max(tab, l.tab_order + 1);
    Layout layout;
    // The counter only goes up, so the id of a removed layout is not handed out again and an old
    // id cannot reach a newer layout.
    layout.id = list.next_id++;
    layout.name = name;
    layout.tab_order = tab;
    layout.is_model = false;
    list.layouts.push_back(std::move(layout));
    return list.layouts.back().id;
}

const Layout* find_layout(const LayoutList& list, LayoutId id) {
    for (const Layout& l : list.layouts) {
        if (l.id == id) return &l;
    }
    return nullptr;
}

Layout* find_layout(LayoutList& list, LayoutId id) {
    for (Layout& l : list.layouts) {
        if (l.id == id) return &l;
    }
    return nullptr;
}

// Tries the current id, then id 0, then the first layout, so a stale current id still gives an
// answer. The reference points into the list and lasts only until its layouts change.
const Layout& current_layout(const LayoutList& list) {
    const Layout* layout = find_layout(list, list.current_id);
    if (layout == nullptr) layout = find_layout(list, 0);
    if (layout != nullptr) return *layout;
    if (!list.layouts.empty()) return list.layouts.front();
    // Only a list built by hand can be empty; answer a model layout rather than nothing.
    static const Layout model = new_layout_list().layouts.front();
    return model;
}

std::optional<LayoutError> remove_layout(LayoutList& list, LayoutId id) {
    auto it = std::find_if(list.layouts.begin(), list.layouts.end(),
                           [&](const Layout& l) { return l.id == id; });
    if (it == list.layouts.end()) return LayoutError{LayoutError::Kind::NotFound, {}};
    // Id 0 is refused even if its model flag is not set, since the current id falls back to 0.
    if (it->is_model || id == 0) return LayoutError{LayoutError::Kind::RemoveModel, {}};
    list.layouts.erase(it);
    // Removing the current layout makes the model layout current, so the current id does not point
    // at a removed one.
    if (list.current_id == id) list.current_id = 0;
    return std::nullopt;
}

std::optional<LayoutError> rename_layout(LayoutList& list, LayoutId id, const std::string& name) {
    Layout* layout = find_layout(list, id);
    if (layout == nullptr) return LayoutError{LayoutError::Kind::NotFound, {}};
    // Files name model space by this one fixed name: a renamed model layout could not be saved.
    if (layout->is_model) return LayoutError{LayoutError::Kind::RenameModel, {}};
    if (name.empty()) return LayoutError{LayoutError::Kind::EmptyName, {}};
    for (const Layout& l : list.layouts) {
        // Skipping the layout itself lets a rename to its present name succeed.
        if (l.id != id && l.name == name) {
            return LayoutError{LayoutError::Kind::DuplicateName, name};
        }
    }
    layout->name = name;
    return std::nullopt;
}

std::optional<LayoutError> set_current_layout(LayoutList& list, LayoutId id) {
    if (find_layout(list, id) == nullptr) return LayoutError{LayoutError::Kind::NotFound, {}};
    list.current_id = id;
    return std::nullopt;
}

// Margins come off after the sheet is turned, so left and right always reduce the width as
// plotted. A4 in landscape becomes 297 by 210, and margins of 10 on each side leave 277 by 190. An
// area of zero or less in either direction gives the error text instead.
std::variant<PaperArea, std::string> paper_size_mm(const PageSetup& setup) {
    double w = setup.paper_size.width();
    double h = setup.paper_size.height();
    if (setup.orientation == Orientation::Landscape) std::swap(w, h);
    PaperArea area{w - setup.left - setup.right, h - setup.top - setup.bottom};
    // Written so that NaN margins fail as well.
    if (!(area.width_mm > 0.0) || !(area.height_mm > 0.0)) {
        return std::string("margins exceed paper size");
    }
    return area;
}

// Case does not matter: "a4" and "A4" both match. "Tabloid" gives AnsiB, 279.4 by 431.8; text
// outside the list, such as "AnsiC", gives nothing.
std::optional<PaperSize> paper_size_from_text(std::string_view text) {
    std::string word = to_upper_unicode(text);
    using K = PaperSize::Kind;
    static const std::pair<const char*, K> words[] = {
        {"A0", K::A0}, {"A1", K::A1},         {"A2", K::A2},       {"A3", K::A3},
        {"A4", K::A4}, {"LETTER", K::Letter}, {"LEGAL", K::Legal}, {"TABLOID", K::AnsiB},
    };
    for (const auto& [w, kind] : words) {
        if (word == w) return PaperSize::of(kind);
    }
    return std::nullopt;
}

std::optional<Orientation> orientation_from_text(std::string_view text) {
    std::string word = to_upper_unicode(text);
    if (word == "PORTRAIT") return Orientation::Portrait;
    if (word == "LANDSCAPE") return Orientation::Landscape;
    return std::nullopt;
}

// All checks run before the first write, so a refused call leaves the stored page setup as it was.
// The first failing check decides the message. Whether the margins leave any paper is answered
// later by paper_size_mm.
std::optional<std::string> set_layout_page_setup(LayoutList& list, LayoutId id,
                                                 std::string_view paper,
                                                 std::string_view orientation, double plot_scale,
                                                 double left, double right, double top,
                                                 double bottom) {
    auto size = paper_size_from_text(paper);
    if (!size) return std::string("unknown paper size");
    auto turn = orientation_from_text(orientation);
    if (!turn) return std::string("unknown orientation");
    if (!std::isfinite(plot_scale)) return std::string("plot scale must be a finite number");
    for (double m : {left, right, top, bottom}) {
        if (!std::isfinite(m)) return std::string("margins must be finite numbers");
    }
    Layout* layout = find_layout(list, id);
    if (layout == nullptr) return std::string("layout not found");
    PageSetup& setup = layout->page_setup;
    setup.paper_size = *size;
    setup.orientation = *turn;
    setup.plot_scale = plot_scale;
    setup.left = left;
    setup.right = right;
    setup.top = top;
    setup.bottom = bottom;
    return std::nullopt;
}

}  // namespace cad::core
