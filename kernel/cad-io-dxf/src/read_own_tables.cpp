// The tables only our own writer puts into TABLES: LAYOUT (page setups), MLSTYLE and MATERIAL;
// and the paper rule that LAYOUT records and LAYOUT objects share.
#include <cmath>
#include "cad/core/change_journal.h"

#include "reader_sections.h"

namespace cad::dxf::detail {

// Tries each sheet both ways round, so 297 x 210 gives A4 just as 210 x 297 does. The result for a
// listed sheet carries the kind alone: which side was the width is lost, and callers have to take
// the orientation from elsewhere.
core::PaperSize paper_from_size(double w, double h) {
    struct Sheet {
        core::PaperSize::Kind kind;
        double w, h;
    };
    static constexpr Sheet kSheets[] = {
        {core::PaperSize::Kind::A0, 841, 1189}, {core::PaperSize::Kind::A1, 594, 841},
        {core::PaperSize::Kind::A2, 420, 594},  {core::PaperSize::Kind::A3, 297, 420},
        {core::PaperSize::Kind::A4, 210, 297},  {core::PaperSize::Kind::Letter, 215.9, 279.4},
    };
    // The tolerance is absolute and inclusive, so a rounded 216 x 279 still becomes Letter. The
    // two closest rows, A4 and Letter, differ by 5.9 and 17.6, so no size can match both.
    auto close = [](double a, double b) { return std::fabs(a - b) <= 1.0; };
    for (const Sheet& s : kSheets) {
        if ((close(w, s.w) && close(h, s.h)) || (close(w, s.h) && close(h, s.w))) {
            return core::PaperSize::of(s.kind);
        }
    }
    return core::PaperSize::custom(w, h);
}

namespace {

// Fills one setup for the model and for named layouts alike. A missing code falls back on its own
// default; with both 44 and 45 missing, 297 x 210 becomes A4.
core::PageSetup layout_page_setup(const Record& r) {
    core::PageSetup p;
    p.left = r.real_or(40, 6.35);
    p.bottom = r.real_or(41, 6.35);
    p.right = r.real_or(42, 6.35);
    p.top = r.real_or(43, 6.35);
    p.plot_offset_x = r.real_or(11, 0.0);
    p.plot_offset_y = r.real_or(21, 0.0);
    p.plot_scale = r.real_or(46, 1.0);
    p.paper_size = paper_from_size(r.real_or(44, 297.0), r.real_or(45, 210.0));
    // Just 1 and 3 mean landscape; a missing 54 reads as 0 and so as portrait, even when the paper
    // is wider than high.
    const std::int32_t orientation = r.int_or(54, 0);
    p.orientation = orientation == 1 || orientation == 3 ? core::Orientation::Landscape
                                                         : core::Orientation::Portrait;
    p.plot_centered = r.int_value(74) == 1;
    p.plot_to_fit = false;
    return p;
}

// Bit 1 of code 70 marks the model's page setup, which goes to the two output arguments and not
// into the document's layouts. If several records carry the bit, the last one wins.
void read_layout(const Record& r, core::Document& doc, std::optional<core::PageSetup>& model_setup,
                 std::optional<std::string>& model_name) {
    std::string name = r.text_or(2, "Unnamed");
    auto flags = r.int_value(70);
    if (flags && (*flags & 1) != 0) {
        model_setup = layout_page_setup(r);
        model_name = std::move(name);
        return;
    }
    // The result holds either the new layout's id or something else; in the second case the record
    // is dropped without a report and reading goes on.
    auto added = core::add_layout(core::edit_member<&core::Document::layouts>(doc), name);
    if (auto* id = std::get_if<core::LayoutId>(&added)) {
        core::Layout* layout =
            core::find_layout(core::edit_member<&core::Document::layouts>(doc), *id);
        layout->page_setup = layout_page_setup(r);
        layout->tab_order = static_cast<std::uint32_t>(r.int_or(71, 0));
    }
}

// Style values are looked up by code, but elements need a scan in order, because their codes
// repeat: one starts at 49 and runs to the next 49.
void read_mlstyle(const Record& r, core::Document& doc) {
    core::MLineStyle s;
    s.name = r.text_or(2, "Standard");
    s.description = r.text_or(3, "");
    const std::int32_t fill = r.int_or(62, 0);
    // 0 and numbers above 255 leave the fill colour at the style's default.
    if (fill >= 1 && fill <= 255) s.fill_color = core::Color::aci(static_cast<std::uint8_t>(fill));
    s.start_angle = r.real_or(51, 1.5707963267948966);
    s.end_angle = r.real_or(52, 1.5707963267948966);
    s.flags = static_cast<std::uint32_t>(r.int_or(71, 0));
    // 91 caps the elements: without it none are read, and further 49 pairs beyond the count are
    // ignored.
    const std::int32_t count = r.int_or(91, 0);
    PairSpan body = r.body();
    for (std::size_t i = 0; i < body.size() && static_cast<std::int32_t>(s.elements.size()) < count;
         ++i) {
        if (body[i].code != 49) continue;
        core::MLineStyleElement e;
        e.offset = real_value_or(body[i].value, 0.0);
        std::int32_t color = 256;
        for (std::size_t k = i + 1; k < body.size() && body[k].code != 49; ++k) {
            // An unreadable colour keeps the value before it, at first 256, which ends as by-layer
            // below.
            if (body[k].code == 62) color = to_int(body[k].value).value_or(color);
            if (body[k].code == 6) e.linetype = decode_text(body[k].value);
        }
        if (color == 0)
            e.color = core::Color::by_block();
        else if (color >= 1 && color <= 255)
            e.color = core::Color::aci(static_cast<std::uint8_t>(color));
        else
            e.color = core::Color::by_layer();
        s.elements.push_back(std::move(e));
    }
    core::add_mline_style(core::edit_member<&core::Document::mline_styles>(doc), std::move(s));
}

void read_material(const Record& r, core::Document& doc) {
    core::Material m;
    m.name = r.text_or(2, "unnamed");
    m.description = r.text_or(3, "");
    std::string extra = r.text_or(1, "");
    if (!extra.empty()) m.extra = std::move(extra);
    for (std::int32_t k = 0; k < 6; ++k) {
        auto v = r.int_value(4 + k);
        // The low byte is kept and reinterpreted as signed: 200 becomes -56. A missing code gives
        // -128, the same result as a stored 128.
        m.signed_settings[k] =
            v ? static_cast<std::int8_t>(static_cast<std::uint8_t>(*v & 0xFF)) : -128;
    }
    for (std::int32_t k = 0; k < 3; ++k) {
        auto v = r.int_value(10 + k);
        // A missing code gives 255, which a stored 255 cannot be told from.
        m.unsigned_settings[k] = v ? static_cast<std::uint8_t>(*v & 0xFF) : 255;
    }
    m.factor = r.real_or(40, 1.0);
    core::add_material(core::edit_member<&core::Document::materials>(doc), std::move(m));
}

}  // namespace

// A table name other than these three is ignored, and the two model arguments change for LAYOUT
// records alone.
void read_own_table_record(std::string_view table, const Record& r, core::Document& doc,
                           std::optional<core::PageSetup>& model_setup,
                           std::optional<std::string>& model_name) {
    if (table == "LAYOUT")
        read_layout(r, doc, model_setup, model_name);
    else if (table == "MLSTYLE")
        read_mlstyle(r, doc);
    else if (table == "MATERIAL")
        read_material(r, doc);
}

}  // namespace cad::dxf::detail
