// The TABLES section of the document writer: viewport configurations, linetypes, layers, text
// styles, views, application names, dimension styles and block records, printed through the
// field lists the reader shares.
#include <map>
#include <set>
#include <string>

#include "cad/core/text_case.h"
#include "table_fields.h"
#include "writer_document.h"

namespace cad::dxf::detail {

namespace {

// Dash patterns for the entity linetypes a drawing uses without defining them, so that other
// programs find every name an entity carries.
Linetype standard_linetype(const std::string& name) {
    Linetype l;
    l.name = name;
    l.description = name;
    if (name == "Dashed")
        l.elements = {0.5, -0.25};
    else if (name == "Hidden")
        l.elements = {0.25, -0.125};
    else if (name == "Center")
        l.elements = {1.25, -0.25, 0.25, -0.25};
    else if (name == "Dashdot")
        l.elements = {0.5, -0.25, 0.0, -0.25};
    else if (name == "Dotted")
        l.elements = {0.0, -0.25};
    else if (name == "Phantom")
        l.elements = {1.25, -0.25, 0.25, -0.25, 0.25, -0.25};
    for (double d : l.elements) l.pattern_length += d < 0 ? -d : d;
    return l;
}

// Whether a table of these names holds `name` as a reader finds it: without regard to case.
template <typename Names>
bool holds_name(const Names& names, const std::string& name) {
    if (names.count(name) != 0) return true;
    const std::string upper = to_upper_unicode(name);
    for (const auto& [own, record] : names) {
        if (to_upper_unicode(own) == upper) return true;
    }
    return false;
}

}  // namespace

std::uint64_t DocumentWriter::table_head(DxfOutput& out, std::string_view name, std::size_t count) {
    std::uint64_t h = take();
    out.text(0, "TABLE");
    out.text(2, name);
    out.handle(5, h);
    out.handle(330, 0);
    out.text(100, "AcDbSymbolTable");
    out.integer(70, static_cast<std::int64_t>(count));
    if (name == "DIMSTYLE") out.text(100, "AcDbDimStyleTable");
    return h;
}

void DocumentWriter::record_head(DxfOutput& out, std::string_view type, std::uint64_t handle,
                                 std::uint64_t table, std::string_view subclass, int handle_code) {
    out.text(0, type);
    out.handle(handle_code, handle);
    out.handle(330, table);
    out.text(100, "AcDbSymbolTableRecord");
    out.text(100, subclass);
}

void DocumentWriter::write_tables(DxfOutput& out) {
    out.text(0, "SECTION");
    out.text(2, "TABLES");

    // The dimension styles: the drawing's, and for each name a dimension gives that the table
    // lacks, one of the values such a dimension is drawn with, so that the file defines every
    // style its records name and reads back the same.
    std::map<std::string, DimStyle> dim_styles;
    for (const auto& [name, entry] : doc_.dim_styles.entries)
        dim_styles.emplace(name, entry.record);
    for (const auto& [id, e] : doc_.entities) {
        const auto* dim = entity_if<DimensionEntity>(&e);
        if (!dim || dim->style_name.str().empty() || holds_name(dim_styles, dim->style_name.str()))
            continue;
        DimStyle plain = standard_dim_style();
        plain.name = dim->style_name.str();
        dim_styles.emplace(plain.name, std::move(plain));
    }

    // VPORT
    {
        auto t = table_head(out, "VPORT", doc_.vports.size());
        for (const auto& [name, entry] : doc_.vports.entries) {
            const auto& r = entry.record;
            record_head(out, "VPORT", take(), t, "AcDbViewportTableRecord");
            write_fields(out, r, kVPortFields);
        }
        out.text(0, "ENDTAB");
    }
    // LTYPE: the two pseudo linetypes always stand first.
    {
        std::map<std::string, Linetype> all;
        for (const char* builtin : {"ByBlock", "ByLayer", "Continuous"}) {
            Linetype l;
            l.name = builtin;
            if (std::string_view(builtin) == "Continuous") l.description = "Solid line";
            all.emplace(builtin, l);
        }
        // Table names are compared without case by every reader: a drawing's own "CONTINUOUS"
        // or "DASHED" takes the place of the spelling the kernel uses, never stands beside it.
        auto spelled = [&](const std::string& name) {
            for (const auto& [own, l] : all) {
                if (to_upper_unicode(own) == to_upper_unicode(name)) return own;
            }
            return name;
        };
        for (const auto& [name, entry] : doc_.linetypes.entries) {
            const std::string known = spelled(name);
            if (known != name) all.erase(known);
            all[name] = entry.record;
        }
        for (const auto& used : used_linetypes_) {
            if (!all.count(spelled(used))) all.emplace(used, standard_linetype(used));
        }
        auto t = table_head(out, "LTYPE", all.size());
        for (const auto& [name, l] : all) {
            record_head(out, "LTYPE", take(), t, "AcDbLinetypeTableRecord");
            write_fields(out, l, kLinetypeFields);
        }
        out.text(0, "ENDTAB");
    }
    // LAYER
    {
        auto t = table_head(out, "LAYER", doc_.layers.size());
        for (const auto& [name, entry] : doc_.layers.entries) {
            const auto& l = entry.record;
            const auto h = take();
            layer_handles_[name] = h;
            record_head(out, "LAYER", h, t, "AcDbLayerTableRecord");
            write_fields(out, l, kLayerFields);
            out.handle(390, normal_plot_style_);
        }
        out.text(0, "ENDTAB");
    }
    // STYLE: the drawing's styles, and a plain one for each name a text or attribute
    // definition gives that the table lacks: the file defines every style its records name,
    // as a reader makes it of such a name, so that a second save writes the same text.
    {
        std::set<std::string> undefined;
        for (const auto& [id, e] : doc_.entities) {
            const std::string* name = nullptr;
            if (const auto* text = entity_if<TextEntity>(&e)) name = &text->style_name.str();
            if (const auto* attdef = entity_if<AttDefEntity>(&e)) name = &attdef->text_style;
            if (name && !name->empty() && !doc_.text_styles.get(*name)) undefined.insert(*name);
        }
        // A dimension style's text style too: its record points at the style by handle.
        for (const auto& [name, d] : dim_styles) {
            if (!d.text_style.empty() && !holds_name(doc_.text_styles.entries, d.text_style))
                undefined.insert(d.text_style);
        }
        // In the table's own order, as the file read back lists them.
        std::map<std::string, TextStyle> styles;
        for (const auto& [name, entry] : doc_.text_styles.entries)
            styles.emplace(name, entry.record);
        for (const std::string& name : undefined) {
            TextStyle plain;
            plain.name = name;
            plain.font = "txt";
            styles.emplace(name, std::move(plain));
        }
        auto t = table_head(out, "STYLE", styles.size());
        for (const auto& [name, s] : styles) {
            auto h = take();
            text_style_handles_[name] = h;
            record_head(out, "STYLE", h, t, "AcDbTextStyleTableRecord");
            write_fields(out, s, kTextStyleFields);
        }
        out.text(0, "ENDTAB");
    }
    // VIEW
    {
        auto t = table_head(out, "VIEW", doc_.views.size());
        for (const auto& [name, entry] : doc_.views.entries) {
            const auto& v = entry.record;
            record_head(out, "VIEW", take(), t, "AcDbViewTableRecord");
            write_fields(out, v, kViewFields);
        }
        out.text(0, "ENDTAB");
    }
    // UCS: the saved coordinate systems; "World" needs no record.
    {
        auto t =
            table_head(out, "UCS", doc_.ucs->records.size() - doc_.ucs->records.count("World"));
        for (const auto& [name, ucs] : doc_.ucs->records) {
            if (name == "World") continue;
            record_head(out, "UCS", take(), t, "AcDbUCSTableRecord");
            out.escaped(2, name);
            out.integer(70, 0);
            point3(out, 10, ucs.origin);
            point3(out, 11, ucs.x_direction);
            point3(out, 12, ucs.y_direction);
            out.integer(79, 0);
            out.real(146, 0);
        }
        out.text(0, "ENDTAB");
    }
    // APPID
    {
        auto t = table_head(out, "APPID", apps_.size());
        for (const auto& app : apps_) {
            record_head(out, "APPID", take(), t, "AcDbRegAppTableRecord");
            out.text(2, app);
            out.integer(70, 0);
        }
        out.text(0, "ENDTAB");
    }
    // Block records are numbered before the dimension styles that point at them.
    for (auto& [name, h] : block_records_) h = take();
    // DIMSTYLE
    {
        auto t = table_head(out, "DIMSTYLE", dim_styles.size());
        for (const auto& [name, d] : dim_styles) {
            record_head(out, "DIMSTYLE", take(), t, "AcDbDimStyleTableRecord", 105);
            write_fields(out, d, kDimStyleFields);
            if (auto it = text_style_handles_.find(d.text_style); it != text_style_handles_.end()) {
                out.handle(340, it->second);
            }
            const std::pair<int, const std::optional<std::string>*> arrows[] = {
                {341, &d.dimldrblk}, {342, &d.dimblk}, {343, &d.dimblk1}};
            for (const auto& [code, name_ptr] : arrows) {
                if (!*name_ptr) continue;
                auto it = block_records_.find(**name_ptr);
                if (it != block_records_.end()) out.handle(code, it->second);
            }
            // Names and the further scale have no standard code: kept as own data.
            out.text(1001, kOwnAppName);
            out.text(1000, d.text_style);
            out.text(1000, d.dimldrblk.value_or(""));
            out.text(1000, d.dimblk.value_or(""));
            out.text(1000, d.dimblk1.value_or(""));
            out.real(1040, d.dimgap2);
        }
        out.text(0, "ENDTAB");
    }
    // BLOCK_RECORD
    {
        auto t = table_head(out, "BLOCK_RECORD", block_records_.size());
        for (std::size_t i = 0; i < layout_blocks_.size(); ++i) layout_handles_.push_back(0);
        for (auto& h : layout_handles_) h = take();
        for (std::size_t i = 0; i < layout_blocks_.size(); ++i) {
            layout_of_block_[layout_blocks_[i]] = layout_handles_[i];
        }
        for (const auto& [name, h] : block_records_) {
            record_head(out, "BLOCK_RECORD", h, t, "AcDbBlockTableRecord");
            out.text(2, name);
            auto layout = layout_of_block_.find(name);
            out.handle(340, layout == layout_of_block_.end() ? 0 : layout->second);
        }
        out.text(0, "ENDTAB");
    }
    out.text(0, "ENDSEC");
}

}  // namespace cad::dxf::detail
