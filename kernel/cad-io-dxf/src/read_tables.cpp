// The TABLES pass: layers, linetypes, text styles, dimension styles, views and viewport
// configurations, and the tables of our own writer (layouts, multiline styles, materials).
#include <cctype>
#include <cmath>

#include "cad/core/change_journal.h"
#include "cad/core/layer.h"
#include "reader_sections.h"
#include "table_fields.h"

namespace cad::dxf::detail {

namespace {

void read_layer(const Record& r, core::Document& doc, ReadState& state) {
    std::string name = r.text_or(2, "Unnamed");
    if (name == "0") return;  // layer "0" keeps the values of a new drawing
    core::Layer layer = core::new_layer(name);
    read_fields(r, layer, kLayerFields);
    // Other programs give the plot style by handle in 390, not by name.
    layer.plot_style_name = has_subclass_markers(r) ? "" : r.text_or(390, "");
    // The id is copied out before the layer is moved into the document, as both registrations
    // below need it.
    const core::LayerId id = layer.id;
    doc.layers.insert_or_replace(std::move(layer));
    // The layer is registered under its handle as well as its name, so either kind of reference
    // can be resolved. The name is moved away last.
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
        // Text wins when both bits are set: 2 and 6 are texts, 4 and 1 are shapes, and 8 is
        // neither and is dropped after the scan.
        const bool text = (v & 2) != 0;
        const bool shape = !text && ((v & 4) != 0 || v == 1);
        double scale = 1.0, rotation = 0.0, x = 0.0, y = 0.0;
        std::uint16_t shape_number = 0;
        std::string content, reference;
        // The scan covers at most the nine pairs after the 74 and ends early at the next dash or
        // element, so one element cannot take values from the next.
        for (std::size_t k = i + 1; k < body.size() && k <= i + 9; ++k) {
            const GroupPair& p = body[k];
            if (p.code == 49 || p.code == 74) break;
            switch (p.code) {
                case 46:
                    scale = real_value_or(p.value, 1.0);
                    break;
                case 50:
                    rotation = real_value_or(p.value, 0.0);
                    break;
                case 44:
                    x = real_value_or(p.value, 0.0);
                    break;
                case 51:
                    x = real_value_or(p.value, 0.0);
                    break;
                case 45:
                    y = real_value_or(p.value, 0.0);
                    break;
                case 75:
                    shape_number = to_shape_number(p.value);
                    break;
                case 9:
                    // Code 9 has two meanings: the shape number in our own records, where the 74
                    // is 1, and the text otherwise.
                    if (v == 1)
                        shape_number = to_shape_number(p.value);
                    else
                        content = decode_text(p.value);
                    break;
                case 1:
                    if (text) content = decode_text(p.value);
                    break;
                case 340:
                    reference = std::string(p.value);
                    break;
                default:
                    break;
            }
        }
        if (!text && !shape) continue;
        core::LinetypeElement e;
        e.kind = text ? core::LinetypeElement::Kind::Text : core::LinetypeElement::Kind::Shape;
        // Only the field that fits the kind is filled; the other is reset even if its code was
        // present.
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
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char holding a non-ASCII byte can have.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "byblock" || lower == "bylayer";
}

void read_ltype(const Record& r, core::Document& doc) {
    std::string name = r.text_or(2, "Continuous");
    // The first definition of a linetype wins, unlike layers, where a later record replaces the
    // earlier. A record without a name falls back to "Continuous" and is skipped here as well.
    if (name == "Continuous" || doc.linetypes.contains(name)) return;
    // ByBlock and ByLayer stand in the table of every file but are no patterns.
    if (line_type_is_pseudo(name)) return;
    core::Linetype lt;
    read_fields(r, lt, kLinetypeFields);
    lt.complex_elements = linetype_elements(r);
    doc.linetypes.insert(std::move(lt));
}

void read_style(const Record& r, core::Document& doc, ReadState& state) {
    std::string name = r.text_or(2, "Standard");
    // The handle is noted before the early return, so "Standard" and repeated styles can still be
    // found by handle.
    if (auto h = r.handle_value(5)) state.style_names[*h] = name;
    if (name == "Standard" || doc.text_styles.contains(name)) return;
    core::TextStyle s;
    read_fields(r, s, kTextStyleFields);
    doc.text_styles.insert(std::move(s));
}

void read_dimstyle(const Record& r, core::Document& doc, ReadState& state) {
    core::DimStyle d;
    read_fields(r, d, kDimStyleFields);
    // Three forms are told apart here: our own data, records with subclass markers that refer by
    // handle, and older records that give names directly in 340 to 343.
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
        // "Standard" stands in until the handles are resolved. The style's name is stored with
        // them so that the entry can be matched to its style later, which is why read_fields has
        // to run first.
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
    // A later record with the same name replaces the style already in the document, including one
    // that was there before the pass.
    if (doc.dim_styles.contains(d.name)) {
        doc.dim_styles.replace(std::move(d));
    } else {
        doc.dim_styles.insert(std::move(d));
    }
}

void read_view(const Record& r, core::Document& doc) {
    core::NamedView v;
    read_fields(r, v, kViewFields);
    doc.views.insert_or_replace(std::move(v));
}

void read_vport(const Record& r, core::Document& doc) {
    core::VPort v;
    read_fields(r, v, kVPortFields);
    doc.vports.insert_or_replace(std::move(v));
}

}  // namespace

// A saved coordinate system; "World" is the drawing's own and never replaced.
void read_ucs(const Record& r, core::Document& doc) {
    core::Ucs ucs;
    ucs.name = r.text_or(2, "");
    if (ucs.name.empty() || ucs.name == "World") return;
    ucs.origin = point_at(r, 10);
    ucs.x_direction = point_at(r, 11, {1.0, 0.0, 0.0});
    ucs.y_direction = point_at(r, 12, {0.0, 1.0, 0.0});
    // The key is safe to read from ucs in the same statement: std::move is only a cast, and the
    // contents move once the slot has been found. A repeated name overwrites the earlier entry.
    core::edit_member<&core::Document::ucs>(doc).records[ucs.name] = std::move(ucs);
}

void read_own_table_record(std::string_view table, const Record& r, core::Document& doc,
                           std::optional<core::PageSetup>& model_setup,
                           std::optional<std::string>& model_name);

void read_tables(std::string_view body, core::Document& doc, ReadState& state) {
    RecordReader records(body);
    PairList buffer;
    // Values for the model layout are collected here during the pass and applied after the last
    // table.
    std::optional<core::PageSetup> model_setup;
    std::optional<std::string> model_name;
    while (records.next(buffer)) {
        Record table(buffer);
        // The table's name must be the second pair, under code 2; the size test has to come before
        // pairs()[1] is read. Anything else between tables is passed over.
        if (table.name() != "TABLE" || table.size() < 2 || table.pairs()[1].code != 2) continue;
        // Copied into a string of its own because buffer is refilled for each record of the table.
        const std::string table_name(table.pairs()[1].value);
        // The name is only peeked at, so ENDTAB stays unread and is consumed by the skip after the
        // loop. A table cut off by the end of the data ends the loop too.
        while (!records.at_end() && records.peek_name() != "ENDTAB") {
            records.next(buffer);
            Record r(buffer);
            // Block records produce no table entry here; they only link a handle to a block name
            // in the state.
            if (table_name == "BLOCK_RECORD" && r.name() == "BLOCK_RECORD") {
                if (auto h = r.handle_value(5)) state.block_record_names[*h] = r.text_or(2, "");
                continue;
            }
            // Records whose type differs from the table's name are ignored, so a STYLE inside the
            // LAYER table has no effect.
            if (r.name() != table_name) continue;
            if (table_name == "LAYER")
                read_layer(r, doc, state);
            else if (table_name == "LTYPE")
                read_ltype(r, doc);
            else if (table_name == "STYLE")
                read_style(r, doc, state);
            else if (table_name == "DIMSTYLE")
                read_dimstyle(r, doc, state);
            else if (table_name == "VIEW")
                read_view(r, doc);
            else if (table_name == "VPORT")
                read_vport(r, doc);
            else if (table_name == "UCS")
                read_ucs(r, doc);
            else if (table_name == "LAYOUT" || table_name == "MLSTYLE" || table_name == "MATERIAL")
                read_own_table_record(table_name, r, doc, model_setup, model_name);
        }
        records.skip();  // the ENDTAB
    }
    // model_setup and model_name belong together: only the first is tested, so whatever fills it
    // must fill the other too. If no layout 0 is found, both are dropped.
    if (model_setup) {
        if (core::Layout* model =
                core::find_layout(core::edit_member<&core::Document::layouts>(doc), 0)) {
            model->page_setup = *model_setup;
            model->name = *model_name;
        }
    }
}

}  // namespace cad::dxf::detail
