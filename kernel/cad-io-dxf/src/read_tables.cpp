// The TABLES pass: layers, linetypes, text styles, dimension styles, views and viewport
// configurations, and the tables of our own writer (layouts, multiline styles, materials).
#include <cctype>
#include <cmath>

#include "cad/core/layer.h"
#include "reader_sections.h"

namespace cad::dxf::detail {

namespace {

void read_layer(const Record& r, core::Document& doc, ReadState& state) {
    std::string name = r.text_or(2, "Unnamed");
    if (name == "0") return;  // layer "0" keeps the values of a new drawing
    core::Layer layer = core::new_layer(name);
    const std::int32_t color = r.int_or(62, 7);
    const std::int64_t index = std::min<std::int64_t>(std::llabs(color), 255);
    layer.color = core::Color::aci(static_cast<std::uint8_t>(index));
    if (auto rgb = r.int_value(420)) {
        const auto v = static_cast<std::uint32_t>(*rgb);
        layer.color = core::Color::rgb(static_cast<std::uint8_t>(v >> 16),
                                       static_cast<std::uint8_t>(v >> 8),
                                       static_cast<std::uint8_t>(v));
    }
    layer.visible = color > 0;
    layer.plottable = r.int_value(290) != 0;
    const std::int32_t flags = r.int_or(70, 0) & 0xFF;
    layer.frozen = (flags & 1) != 0;
    layer.locked = (flags & 4) != 0;
    layer.linetype = r.text_or(6, "Continuous");
    // The file counts hundredths of a millimetre; the layer keeps millimetres, and the negative
    // markers (-1 by layer, -2 by block, -3 default) as they are.
    auto weight = r.int_value(370);
    layer.lineweight = !weight ? -1.0 : *weight < 0 ? static_cast<double>(*weight)
                                                    : static_cast<double>(*weight) / 100.0;
    // Other programs give the plot style by handle in 390, not by name.
    layer.plot_style_name = has_subclass_markers(r) ? "" : r.text_or(390, "");
    const core::LayerId id = layer.id;
    doc.layers.insert_or_replace(std::move(layer));
    if (auto h = r.handle_value(5)) state.layers.set_handle(*h, id);
    state.layers.set(std::move(name), id);
}

// Complex elements: for every 74 above 0, the pairs after it up to the next 49 or 74. Bit 2
// marks a text and bit 4 a shape; our own records mark a shape with 1.
std::vector<core::LinetypeElement> linetype_elements(const Record& r) {
    std::vector<core::LinetypeElement> out;
    PairSpan body = r.body();
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i].code != 74) continue;
        const std::int32_t v = to_int(body[i].value).value_or(0);
        if (v <= 0) continue;
        const bool text = (v & 2) != 0;
        const bool shape = !text && ((v & 4) != 0 || v == 1);
        double scale = 1.0, rotation = 0.0, x = 0.0, y = 0.0;
        std::uint16_t shape_number = 0;
        std::string content, reference;
        for (std::size_t k = i + 1; k < body.size() && k <= i + 9; ++k) {
            const GroupPair& p = body[k];
            if (p.code == 49 || p.code == 74) break;
            switch (p.code) {
                case 46: scale = real_value_or(p.value, 1.0); break;
                case 50: rotation = real_value_or(p.value, 0.0); break;
                case 44: x = real_value_or(p.value, 0.0); break;
                case 51: x = real_value_or(p.value, 0.0); break;
                case 45: y = real_value_or(p.value, 0.0); break;
                case 75: shape_number = to_shape_number(p.value); break;
                case 9:
                    if (v == 1) shape_number = to_shape_number(p.value);
                    else content = decode_text(p.value);
                    break;
                case 1:
                    if (text) content = decode_text(p.value);
                    break;
                case 340: reference = std::string(p.value); break;
                default: break;
            }
        }
        if (!text && !shape) continue;
        core::LinetypeElement e;
        e.kind = text ? core::LinetypeElement::Kind::Text : core::LinetypeElement::Kind::Shape;
        e.shape_number = text ? 0 : shape_number;
        e.text = text ? content : std::string();
        e.reference = reference;
        e.offset_x = x;
        e.offset_y = y;
        e.rotation = rotation;
        e.scale = scale;
        out.push_back(std::move(e));
    }
    return out;
}

bool line_type_is_pseudo(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "byblock" || lower == "bylayer";
}

void read_ltype(const Record& r, core::Document& doc) {
    std::string name = r.text_or(2, "Continuous");
    if (name == "Continuous" || doc.linetypes.contains(name)) return;
    // ByBlock and ByLayer stand in the table of every file but are no patterns.
    if (line_type_is_pseudo(name)) return;
    core::Linetype lt;
    lt.name = std::move(name);
    lt.description = r.text_or(3, "");
    lt.pattern_length = r.real_or(40, 0.0);
    lt.elements = r.reals(49);
    lt.complex_elements = linetype_elements(r);
    doc.linetypes.insert(std::move(lt));
}

void read_style(const Record& r, core::Document& doc, ReadState& state) {
    std::string name = r.text_or(2, "Standard");
    if (auto h = r.handle_value(5)) state.style_names[*h] = name;
    if (name == "Standard" || doc.text_styles.contains(name)) return;
    core::TextStyle s;
    s.name = std::move(name);
    s.font = r.text_or(3, "txt");
    std::string big = r.text_or(4, "");
    if (!big.empty()) s.bigfont = std::move(big);
    // Other programs keep the last height used in 42, a number; never take that as a file.
    if (auto file = r.first(42); file && !to_real(*file)) s.font_file = decode_text(*file);
    s.height = r.real_or(40, 0.0);
    s.width_factor = r.real_or(41, 1.0);
    // Our records carry the oblique angle in radians under 51, the standard one in degrees
    // under 50.
    if (auto deg = r.real_value(50); deg && !r.has(51)) {
        s.oblique_angle = *deg * kDegToRad;
    } else {
        s.oblique_angle = r.real_or(51, 0.0);
    }
    s.flag = (r.int_or(70, 0) & 1) != 0 ? 1 : 0;
    s.generation_flags = r.int_or(71, 0);
    doc.text_styles.insert(std::move(s));
}

std::int16_t dim_color(const Record& r, std::int32_t code) {
    auto v = r.int_value(code);
    if (!v || *v == 0) return 0;
    const std::uint32_t u = static_cast<std::uint32_t>(*v);
    if (*v > 0 && *v < 256) return static_cast<std::int16_t>(*v);
    if ((u >> 24) == 0xC3) return static_cast<std::int16_t>(u & 0xFF);
    return 0;
}

std::int16_t low16(const Record& r, std::int32_t code, std::int32_t fallback) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(r.int_or(code, fallback) & 0xFFFF));
}

void read_dimstyle(const Record& r, core::Document& doc, ReadState& state) {
    core::DimStyle d;
    d.name = r.text_or(2, "Standard");
    d.dimtxt = r.real_or(140, 2.5);
    d.dimasz = r.real_or(41, 2.5);
    d.dimscale = r.real_or(40, 1.0);
    d.dimlfac = r.real_or(144, 1.0);
    d.dimexo = r.real_or(42, 0.0);
    d.dimexe = r.real_or(44, 0.18);
    d.dimdle = r.real_or(46, 0.0625);
    std::vector<double> gaps = r.reals(147);
    d.dimgap = gaps.empty() ? 0.09 : gaps[0];
    d.dimgap2 = gaps.size() < 2 ? 1.0 : gaps[1];
    d.dimdli = r.real_or(43, 2.5);
    d.dimcen = r.real_or(141, 0.09);
    d.dimtp = r.real_or(47, 0.0);
    d.dimtm = r.real_or(48, 0.0);
    d.dimclrd = dim_color(r, 176);
    d.dimclre = dim_color(r, 177);
    d.dimclrt = dim_color(r, 178);
    d.dimtad = low16(r, 77, 1);
    d.dimzin = low16(r, 78, 0);
    d.dimazin = low16(r, 79, 0);
    d.dimtvp = low16(r, 145, 0);
    d.dimlwd = low16(r, 371, 65535);
    d.dimlwe = low16(r, 372, 65535);
    d.dimtix = low16(r, 74, 0);
    if (auto own = OwnData::of(r)) {
        // Our own record keeps the names and the further scale exactly.
        d.text_style = own->text();
        auto name_or_none = [](std::string n) {
            return n.empty() ? std::nullopt : std::optional<std::string>(std::move(n));
        };
        d.dimldrblk = name_or_none(own->text());
        d.dimblk = name_or_none(own->text());
        d.dimblk1 = name_or_none(own->text());
        d.dimgap2 = own->real(1.0);
    } else if (has_subclass_markers(r)) {
        // Other programs name the text style and the arrow blocks by handle: resolved once
        // every table is read.
        d.text_style = "Standard";
        state.dim_style_refs.push_back({d.name, r.handle_value(340), r.handle_value(341),
                                        r.handle_value(342), r.handle_value(343)});
    } else {
        d.text_style = r.text_or(340, "Standard");
        auto name_of = [&](std::int32_t code) -> std::optional<std::string> {
            auto v = r.first(code);
            if (!v) return std::nullopt;
            return decode_text(*v);
        };
        d.dimldrblk = name_of(341);
        d.dimblk = name_of(342);
        d.dimblk1 = name_of(343);
    }
    if (doc.dim_styles.contains(d.name)) {
        doc.dim_styles.replace(std::move(d));
    } else {
        doc.dim_styles.insert(std::move(d));
    }
}

void read_view(const Record& r, core::Document& doc) {
    core::NamedView v;
    v.name = r.text_or(2, "Unnamed");
    v.center = {r.real_or(10, 0.0), r.real_or(20, 0.0)};
    v.height = r.real_or(40, 100.0);
    v.width = r.real_or(41, 100.0);
    v.direction = point_at(r, 11, v.direction);
    v.target = point_at(r, 12, v.target);
    v.lens_length = r.real_or(42, v.lens_length);
    v.front_clip = r.real_or(43, v.front_clip);
    v.back_clip = r.real_or(44, v.back_clip);
    v.twist = r.angle_or(50, v.twist);
    doc.views.insert_or_replace(std::move(v));
}

void read_vport(const Record& r, core::Document& doc) {
    core::VPort v;
    v.name = r.text_or(2, "Unnamed");
    v.lower_left = {r.real_or(10, 0.0), r.real_or(20, 0.0)};
    v.upper_right = {r.real_or(11, 1.0), r.real_or(21, 1.0)};
    v.view_center = {r.real_or(12, 0.0), r.real_or(22, 0.0)};
    v.view_height = r.real_or(40, 100.0);
    v.aspect_ratio = r.real_or(41, 1.0);
    doc.vports.insert_or_replace(std::move(v));
}

}  // namespace

void read_own_table_record(std::string_view table, const Record& r, core::Document& doc,
                           std::optional<core::PageSetup>& model_setup,
                           std::optional<std::string>& model_name);

void read_tables(std::string_view body, core::Document& doc, ReadState& state) {
    RecordReader records(body);
    PairList buffer;
    std::optional<core::PageSetup> model_setup;
    std::optional<std::string> model_name;
    while (records.next(buffer)) {
        Record table(buffer);
        if (table.name() != "TABLE" || table.size() < 2 || table.pairs()[1].code != 2) continue;
        const std::string table_name(table.pairs()[1].value);
        while (!records.at_end() && records.peek_name() != "ENDTAB") {
            records.next(buffer);
            Record r(buffer);
            if (table_name == "BLOCK_RECORD" && r.name() == "BLOCK_RECORD") {
                if (auto h = r.handle_value(5)) state.block_record_names[*h] = r.text_or(2, "");
                continue;
            }
            if (r.name() != table_name) continue;
            if (table_name == "LAYER") read_layer(r, doc, state);
            else if (table_name == "LTYPE") read_ltype(r, doc);
            else if (table_name == "STYLE") read_style(r, doc, state);
            else if (table_name == "DIMSTYLE") read_dimstyle(r, doc, state);
            else if (table_name == "VIEW") read_view(r, doc);
            else if (table_name == "VPORT") read_vport(r, doc);
            else if (table_name == "LAYOUT" || table_name == "MLSTYLE" || table_name == "MATERIAL")
                read_own_table_record(table_name, r, doc, model_setup, model_name);
        }
        records.skip();  // the ENDTAB
    }
    if (model_setup) {
        if (core::Layout* model = core::find_layout(doc.layouts, 0)) {
            model->page_setup = *model_setup;
            model->name = *model_name;
        }
    }
}

}  // namespace cad::dxf::detail
