// write_dxf_document: HEADER, CLASSES, TABLES, BLOCKS, ENTITIES and OBJECTS of a DXF R2013
// file. Every table, record and object carries a handle unique in the file, its owner and its
// subclass markers; entities keep their stored handles and everything else is numbered above.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

#include "cad/dxf/writer.h"
#include "writer_context.h"
#include "writer_dimension.h"

namespace cad::dxf {

using namespace cad::core;

namespace {

// The name of the block record that owns each layout's entities: the model, the first paper
// layout, then numbered paper spaces.
std::vector<std::string> layout_block_names(const LayoutList& list) {
    std::vector<std::string> names;
    int paper = 0;
    for (const auto& l : list.layouts) {
        if (l.is_model) {
            names.emplace_back("*Model_Space");
        } else {
            names.push_back(paper == 0 ? std::string("*Paper_Space")
                                       : "*Paper_Space" + std::to_string(paper - 1));
            ++paper;
        }
    }
    return names;
}

const char* paper_media_name(const PaperSize& p) {
    switch (p.kind) {
        case PaperSize::Kind::A0: return "ISO_A0_(841.00_x_1189.00_MM)";
        case PaperSize::Kind::A1: return "ISO_A1_(594.00_x_841.00_MM)";
        case PaperSize::Kind::A2: return "ISO_A2_(420.00_x_594.00_MM)";
        case PaperSize::Kind::A3: return "ISO_A3_(297.00_x_420.00_MM)";
        case PaperSize::Kind::A4: return "ISO_A4_(210.00_x_297.00_MM)";
        case PaperSize::Kind::Letter: return "ANSI_A_(8.50_x_11.00_In)";
        case PaperSize::Kind::Legal: return "ANSI_B_(11.00_x_17.00_In)";
        case PaperSize::Kind::AnsiA: return "ANSI_A_(8.50_x_11.00_In)";
        case PaperSize::Kind::AnsiB: return "ANSI_B_(11.00_x_17.00_In)";
        case PaperSize::Kind::AnsiC: return "ANSI_C_(17.00_x_22.00_In)";
        case PaperSize::Kind::AnsiD: return "ANSI_D_(22.00_x_34.00_In)";
        case PaperSize::Kind::AnsiE: return "ANSI_E_(34.00_x_44.00_In)";
        case PaperSize::Kind::Custom: return "UserDefinedMetric";
    }
    return "UserDefinedMetric";
}

std::pair<double, double> oriented_paper(const PageSetup& s) {
    double w = s.paper_size.width(), h = s.paper_size.height();
    if (s.orientation == Orientation::Landscape) std::swap(w, h);
    return {w, h};
}

// Dash patterns for the entity linetypes a drawing uses without defining them, so that other
// programs find every name an entity carries.
Linetype standard_linetype(const std::string& name) {
    Linetype l;
    l.name = name;
    l.description = name;
    if (name == "Dashed") l.elements = {0.5, -0.25};
    else if (name == "Hidden") l.elements = {0.25, -0.125};
    else if (name == "Center") l.elements = {1.25, -0.25, 0.25, -0.25};
    else if (name == "Dashdot") l.elements = {0.5, -0.25, 0.0, -0.25};
    else if (name == "Dotted") l.elements = {0.0, -0.25};
    else if (name == "Phantom") l.elements = {1.25, -0.25, 0.25, -0.25, 0.25, -0.25};
    for (double d : l.elements) l.pattern_length += d < 0 ? -d : d;
    return l;
}

int color_number(const Color& c) {
    switch (c.kind) {
        case Color::Kind::ByLayer: return 256;
        case Color::Kind::ByBlock: return 0;
        case Color::Kind::Aci: return c.index;
        case Color::Kind::Rgb: return 7;
    }
    return 7;
}

std::int64_t true_color(const Color& c) {
    return (std::int64_t{c.r} << 16) | (std::int64_t{c.g} << 8) | c.b;
}

// Entities and objects of the file that programs load through a registered class: other
// programs need their class records to accept them.
struct ClassRow {
    const char* dxf_name;
    const char* class_name;
    const char* application;
    int proxy_flags;
    bool is_entity;
};
constexpr ClassRow kClasses[] = {
    {"ACAD_TABLE", "AcDbTable", "ObjectDBX Classes", 1025, true},
    {"ARC_DIMENSION", "AcDbArcDimension", "ObjectDBX Classes", 1025, true},
    {"LARGE_RADIAL_DIMENSION", "AcDbRadialDimensionLarge", "ObjectDBX Classes", 1025, true},
    {"MULTILEADER", "AcDbMLeader", "ACDB_MLEADER_CLASS", 1025, true},
    {"WIPEOUT", "AcDbWipeout", "WipeOut", 2175, true},
    {"PDFUNDERLAY", "AcDbPdfReference", "ObjectDBX Classes", 4095, true},
    {"DWFUNDERLAY", "AcDbDwfReference", "ObjectDBX Classes", 1153, true},
    {"DGNUNDERLAY", "AcDbDgnReference", "ObjectDBX Classes", 1153, true},
    {"PDFDEFINITION", "AcDbPdfDefinition", "ObjectDBX Classes", 1153, false},
    {"DWFDEFINITION", "AcDbDwfDefinition", "ObjectDBX Classes", 1153, false},
    {"DGNDEFINITION", "AcDbDgnDefinition", "ObjectDBX Classes", 1153, false},
    {"MATERIAL", "AcDbMaterial", "ObjectDBX Classes", 1153, false},
    {"LAYOUT", "AcDbLayout", "ObjectDBX Classes", 0, false},
};

void write_classes(DxfOutput& out) {
    out.text(0, "SECTION");
    out.text(2, "CLASSES");
    for (const auto& c : kClasses) {
        out.text(0, "CLASS");
        out.text(1, c.dxf_name);
        out.text(2, c.class_name);
        out.text(3, c.application);
        out.integer(90, c.proxy_flags);
        out.integer(91, 0);
        out.integer(280, 0);
        out.integer(281, c.is_entity ? 1 : 0);
    }
    out.text(0, "ENDSEC");
}

constexpr const char* kUnderlayDictionaries[] = {"ACAD_PDFDEFINITIONS", "ACAD_DWFDEFINITIONS",
                                                 "ACAD_DGNDEFINITIONS"};

class DocumentWriter {
public:
    explicit DocumentWriter(const Document& doc) : doc_(doc) {}

    std::string write();

private:
    std::uint64_t take() { return next_++; }
    void plan();
    void write_header(DxfOutput& out);
    void write_tables(DxfOutput& out);
    void write_blocks(DxfOutput& out);
    void write_dimension_picture(DxfOutput& out, const DimensionEntity& dim,
                                 std::uint64_t record);
    void write_entities(DxfOutput& out);
    void write_objects(DxfOutput& out);
    void list_underlay_definitions(DxfOutput& out, const std::string& dictionary);
    void number_dictionary(std::uint64_t id);
    void write_dictionary(DxfOutput& out, std::uint64_t doc_id, std::uint64_t owner,
                          const std::string& name, std::set<std::uint64_t>& written);

    std::uint64_t table_head(DxfOutput& out, std::string_view name, std::size_t count);
    void record_head(DxfOutput& out, std::string_view type, std::uint64_t handle,
                     std::uint64_t table, std::string_view subclass, int handle_code = 5);
    detail::EntityWriteContext entity_context(DxfOutput& out, std::uint64_t block_owner);
    bool is_block_member(const EntityId& id) const { return block_members_.count(id) != 0; }

    const Document& doc_;
    std::uint64_t next_ = 1;

    std::map<std::string, std::uint64_t> block_records_;  // block name -> record handle
    std::map<std::string, std::uint64_t> layout_of_block_;  // block name -> layout object
    std::vector<std::string> layout_blocks_;
    std::vector<std::uint64_t> layout_handles_;
    std::map<std::string, std::uint64_t> text_style_handles_;
    std::map<std::string, std::uint64_t> mline_style_handles_;
    std::map<std::string, std::uint64_t> material_handles_;
    std::map<std::pair<int, std::string>, std::uint64_t> underlay_defs_;
    std::map<std::uint64_t, std::uint64_t> dictionary_handles_;  // document id -> file handle
    std::unordered_set<EntityId> block_members_;
    std::map<EntityId, std::string> dimension_blocks_;  // dimension -> its picture block
    std::map<std::string, const DimensionEntity*> pictures_;  // picture block -> dimension
    std::set<std::string> used_linetypes_;
    std::set<std::string> apps_{"ACAD", std::string(detail::kOwnAppName)};
    std::uint64_t root_ = 0, layout_dict_ = 0, mline_dict_ = 0, material_dict_ = 0;
    std::map<int, std::uint64_t> underlay_dicts_;
};

void DocumentWriter::plan() {
    // Entities keep their stored handles; the rest of the file is numbered above them.
    std::uint64_t top = doc_.next_handle;
    for (const auto& [h, id] : doc_.handle_to_id) top = std::max(top, h + 1);
    next_ = std::max<std::uint64_t>(top, 1);

    for (const auto& [name, entry] : doc_.block_definitions.entries) {
        for (const auto& id : entry.record.entity_ids) block_members_.insert(id);
    }
    layout_blocks_ = layout_block_names(doc_.layouts);
    std::set<std::string> block_names{"*Model_Space", "*Paper_Space"};
    for (const auto& [name, entry] : doc_.block_definitions.entries) block_names.insert(name);
    for (const auto& n : layout_blocks_) block_names.insert(n);
    // Each written dimension shows through an anonymous block of its own, under a name no
    // block of the drawing uses.
    int picture = 0;
    auto plan_picture = [&](const EntityId& id) {
        auto it = doc_.entities.find(id);
        if (it == doc_.entities.end()) return;
        const auto* dim = std::get_if<DimensionEntity>(&it->second);
        if (!dim || dimension_blocks_.count(id)) return;
        std::string name;
        do {
            name = "*D" + std::to_string(++picture);
        } while (block_names.count(name));
        block_names.insert(name);
        dimension_blocks_[id] = name;
        pictures_[name] = dim;
    };
    for (const auto& [name, entry] : doc_.block_definitions.entries) {
        for (const auto& id : entry.record.entity_ids) plan_picture(id);
    }
    for (const auto& id : doc_.draw_order) {
        if (!is_block_member(id)) plan_picture(id);
    }
    for (const auto& n : block_names) block_records_[n] = 0;

    for (const auto& [id, e] : doc_.entities) {
        detail::collect_xdata_apps(e, apps_);
        auto linetype = entity_props(e).linetype;
        if (linetype != LineType::ByLayer && linetype != LineType::ByBlock) {
            used_linetypes_.insert(kLineTypeNames[static_cast<std::size_t>(linetype)]);
        }
        if (const auto* u = std::get_if<UnderlayEntity>(&e)) {
            underlay_defs_[{static_cast<int>(u->underlay_type), u->path}] = 0;
        }
    }
}

std::uint64_t DocumentWriter::table_head(DxfOutput& out, std::string_view name,
                                         std::size_t count) {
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
                                 std::uint64_t table, std::string_view subclass,
                                 int handle_code) {
    out.text(0, type);
    out.handle(handle_code, handle);
    out.handle(330, table);
    out.text(100, "AcDbSymbolTableRecord");
    out.text(100, subclass);
}

void DocumentWriter::write_header(DxfOutput& out) {
    const auto& v = doc_.sys_vars;
    out.text(0, "SECTION");
    out.text(2, "HEADER");
    out.text(9, "$ACADVER");
    out.text(1, DXF_OUTPUT_VERSION);
    out.text(9, "$DWGCODEPAGE");
    out.text(3, "ANSI_1252");
    out.text(9, "$HANDSEED");
    out.handle(5, next_);
    if (auto t = v.get_sysvar_int("TILEMODE")) {
        out.text(9, "$TILEMODE");
        out.integer(70, *t);
    }
    for (const char* name : {"INSUNITS", "MEASUREMENT", "FILLMODE", "QTEXTMODE", "MIRRTEXT",
                             "LWDISPLAY", "POLARMODE", "SNAPMODE", "GRIDMODE", "ORTHOMODE",
                             "PSLTSCALE"}) {
        auto value = v.values.find(name);
        if (value == v.values.end()) continue;
        if (const auto* i = std::get_if<std::int64_t>(&value->second)) {
            out.text(9, std::string("$") + name);
            out.integer(std::string_view(name) == "LWDISPLAY" ? 290 : 70, *i);
        }
    }
    for (const char* name : {"POLARANG", "SNAPUNIT_X", "SNAPUNIT_Y", "GRIDUNIT_X", "GRIDUNIT_Y",
                             "LTSCALE", "CELTSCALE"}) {
        auto value = v.values.find(name);
        if (value == v.values.end()) continue;
        if (const auto* r = std::get_if<double>(&value->second)) {
            out.text(9, std::string("$") + name);
            out.real(40, *r);
        }
    }
    if (auto osmode = v.get_sysvar_int("OSMODE")) {
        out.text(9, "$OSMODE");
        out.integer(70, *osmode);
    }
    if (auto dimstyle = v.get_sysvar_str("DIMSTYLE"); dimstyle && !dimstyle->empty()) {
        out.text(9, "$DIMSTYLE");
        out.text(2, *dimstyle);
    }
    const auto& sum = doc_.summary;
    const std::pair<const char*, const std::string*> texts[] = {
        {"$TITLE", &sum.title},       {"$SUBJECT", &sum.subject},
        {"$AUTHOR", &sum.author},     {"$KEYWORDS", &sum.keywords},
        {"$COMMENTS", &sum.comments}, {"$LASTSAVEDBY", &sum.last_saved_by},
        {"$HYPERBASE", &sum.hyperlink_base}};
    bool any = sum.revision_number != 0;
    for (const auto& [name, text] : texts) any = any || !text->empty();
    if (any) {
        for (const auto& [name, text] : texts) {
            if (text->empty()) continue;
            out.text(9, name);
            out.text(1, *text);
        }
        out.text(9, "$REVISIONNUMBER");
        out.integer(70, sum.revision_number);
    }
    out.text(0, "ENDSEC");
}

void DocumentWriter::write_tables(DxfOutput& out) {
    out.text(0, "SECTION");
    out.text(2, "TABLES");

    // VPORT
    {
        auto t = table_head(out, "VPORT", doc_.vports.size());
        for (const auto& [name, entry] : doc_.vports.entries) {
            const auto& r = entry.record;
            record_head(out, "VPORT", take(), t, "AcDbViewportTableRecord");
            out.escaped(2, r.name);
            out.integer(70, 0);
            out.point(10, r.lower_left.x, r.lower_left.y);
            out.point(11, r.upper_right.x, r.upper_right.y);
            out.point(12, r.view_center.x, r.view_center.y);
            out.real(40, r.view_height);
            out.real(41, r.aspect_ratio);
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
        for (const auto& [name, entry] : doc_.linetypes.entries) all[name] = entry.record;
        for (const auto& used : used_linetypes_) {
            if (!all.count(used)) all.emplace(used, standard_linetype(used));
        }
        auto t = table_head(out, "LTYPE", all.size());
        for (const auto& [name, l] : all) {
            record_head(out, "LTYPE", take(), t, "AcDbLinetypeTableRecord");
            out.escaped(2, l.name);
            out.integer(70, 0);
            out.escaped(3, l.description);
            out.integer(72, 65);
            out.integer(73, static_cast<std::int64_t>(l.elements.size()));
            out.real(40, l.pattern_length);
            for (double dash : l.elements) {
                out.real(49, dash);
                out.integer(74, 0);
            }
        }
        out.text(0, "ENDTAB");
    }
    // LAYER
    {
        auto t = table_head(out, "LAYER", doc_.layers.size());
        for (const auto& [name, entry] : doc_.layers.entries) {
            const auto& l = entry.record;
            record_head(out, "LAYER", take(), t, "AcDbLayerTableRecord");
            out.escaped(2, l.name);
            out.integer(70, (l.frozen ? 1 : 0) | (l.locked ? 4 : 0));
            int color = color_number(l.color);
            out.integer(62, l.visible ? color : -color);
            if (l.color.kind == Color::Kind::Rgb) out.integer(420, true_color(l.color));
            out.escaped(6, l.linetype);
            out.integer(290, l.plottable ? 1 : 0);
            out.integer(370, l.lineweight >= 0 ? static_cast<std::int64_t>(l.lineweight * 100 + 0.5)
                                                : static_cast<std::int64_t>(l.lineweight));
            out.handle(390, 0);
        }
        out.text(0, "ENDTAB");
    }
    // STYLE
    {
        auto t = table_head(out, "STYLE", doc_.text_styles.size());
        for (const auto& [name, entry] : doc_.text_styles.entries) {
            const auto& s = entry.record;
            auto h = take();
            text_style_handles_[name] = h;
            record_head(out, "STYLE", h, t, "AcDbTextStyleTableRecord");
            out.escaped(2, s.name);
            out.integer(70, s.flag);
            out.real(40, s.height);
            out.real(41, s.width_factor);
            out.degrees(50, s.oblique_angle);
            out.integer(71, s.generation_flags);
            out.escaped(3, s.font);
            out.escaped(4, s.bigfont.value_or(""));
        }
        out.text(0, "ENDTAB");
    }
    // VIEW
    {
        auto t = table_head(out, "VIEW", doc_.views.size());
        for (const auto& [name, entry] : doc_.views.entries) {
            const auto& v = entry.record;
            record_head(out, "VIEW", take(), t, "AcDbViewTableRecord");
            out.escaped(2, v.name);
            out.integer(70, 0);
            out.real(40, v.height);
            out.point(10, v.center.x, v.center.y);
            out.real(41, v.width);
            out.point(11, v.direction.x, v.direction.y, v.direction.z);
            out.point(12, v.target.x, v.target.y, v.target.z);
            out.real(42, v.lens_length);
            out.real(43, v.front_clip);
            out.real(44, v.back_clip);
            out.degrees(50, v.twist);
            out.integer(71, 0);
        }
        out.text(0, "ENDTAB");
    }
    // UCS: kept empty; the drawing's coordinate systems live in its system variables.
    table_head(out, "UCS", 0);
    out.text(0, "ENDTAB");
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
        auto t = table_head(out, "DIMSTYLE", doc_.dim_styles.size());
        for (const auto& [name, entry] : doc_.dim_styles.entries) {
            const auto& d = entry.record;
            record_head(out, "DIMSTYLE", take(), t, "AcDbDimStyleTableRecord", 105);
            out.escaped(2, d.name);
            out.integer(70, 0);
            out.real(40, d.dimscale);
            out.real(41, d.dimasz);
            out.real(42, d.dimexo);
            out.real(43, d.dimdli);
            out.real(44, d.dimexe);
            out.real(46, d.dimdle);
            out.real(140, d.dimtxt);
            out.real(141, d.dimcen);
            out.real(144, d.dimlfac);
            out.integer(145, d.dimtvp);
            out.real(147, d.dimgap);
            out.integer(176, d.dimclrd);
            out.integer(177, d.dimclre);
            out.integer(178, d.dimclrt);
            out.integer(77, d.dimtad);
            out.integer(78, d.dimzin);
            out.integer(79, d.dimazin);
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
            out.integer(371, d.dimlwd);
            out.integer(372, d.dimlwe);
            out.integer(74, d.dimtix);
            out.real(47, d.dimtp);
            out.real(48, d.dimtm);
            // Names and the further scale have no standard code: kept as own data.
            out.text(1001, detail::kOwnAppName);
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

detail::EntityWriteContext DocumentWriter::entity_context(DxfOutput& out,
                                                          std::uint64_t block_owner) {
    detail::EntityWriteContext ctx(out, next_);
    ctx.model_space_record = block_records_.at("*Model_Space");
    ctx.paper_space_record = block_records_.at("*Paper_Space");
    ctx.block_owner = block_owner;
    ctx.layer_name = [this](const LayerId& id) {
        const Layer* layer = find_layer_by_id(doc_.layers, id);
        return layer ? layer->name : std::string("0");
    };
    ctx.block_record = [this](const std::string& name) -> std::uint64_t {
        auto it = block_records_.find(name);
        return it == block_records_.end() ? 0 : it->second;
    };
    ctx.dimension_block = [this](const EntityId& id) {
        auto it = dimension_blocks_.find(id);
        return it == dimension_blocks_.end() ? std::string() : it->second;
    };
    ctx.mline_style = [this](const std::string& name) -> std::uint64_t {
        auto it = mline_style_handles_.find(name);
        if (it == mline_style_handles_.end()) it = mline_style_handles_.find("Standard");
        return it == mline_style_handles_.end() ? 0 : it->second;
    };
    ctx.mline_offsets = [this](const std::string& name) {
        std::vector<double> offsets;
        auto it = doc_.mline_styles.find(name);
        if (it == doc_.mline_styles.end()) it = doc_.mline_styles.find("Standard");
        if (it != doc_.mline_styles.end()) {
            for (const auto& el : it->second.elements) offsets.push_back(el.offset);
        }
        return offsets;
    };
    ctx.underlay_definition = [this](const UnderlayEntity& u) -> std::uint64_t {
        auto it = underlay_defs_.find({static_cast<int>(u.underlay_type), u.path});
        return it == underlay_defs_.end() ? 0 : it->second;
    };
    return ctx;
}

std::uint64_t handle_of(const Document& doc, const EntityId& id, std::uint64_t& next) {
    auto it = doc.id_to_handle.find(id);
    return it != doc.id_to_handle.end() && it->second != 0 ? it->second : next++;
}

void DocumentWriter::write_blocks(DxfOutput& out) {
    out.text(0, "SECTION");
    out.text(2, "BLOCKS");
    for (const auto& [name, record] : block_records_) {
        const BlockDefinition* def = doc_.block_definitions.get(name);
        auto picture = pictures_.find(name);
        if (picture != pictures_.end()) {
            write_dimension_picture(out, *picture->second, record);
            continue;
        }
        out.text(0, "BLOCK");
        out.handle(5, take());
        out.handle(330, record);
        out.text(100, "AcDbEntity");
        if (name.rfind("*Paper_Space", 0) == 0) out.integer(67, 1);
        out.text(8, "0");
        out.text(100, "AcDbBlockBegin");
        out.text(2, name);
        out.integer(70, def ? ((def->anonymous ? 1 : 0) | (def->is_xref ? 4 : 0)) : 0);
        const Point3D base = def ? def->base_point : Point3D{};
        out.point(10, base.x, base.y, base.z);
        out.text(3, name);
        out.text(1, def && def->is_xref && def->xref_path ? *def->xref_path : "");
        if (def) {
            if (auto attrs = doc_.block_attribute_definitions.find(name);
                attrs != doc_.block_attribute_definitions.end()) {
                for (const auto& a : attrs->second) {
                    out.text(0, "ATTDEF");
                    out.handle(5, take());
                    out.handle(330, record);
                    out.text(100, "AcDbEntity");
                    out.text(8, "0");
                    out.text(100, "AcDbText");
                    out.point(10, a.position.x, a.position.y, a.position.z);
                    out.real(40, a.height);
                    out.text(1, a.default_value);
                    out.text(100, "AcDbAttributeDefinition");
                    out.integer(280, 0);
                    out.text(3, a.prompt);
                    out.text(2, a.tag);
                    out.integer(70, a.flags);
                }
            }
            auto ctx = entity_context(out, record);
            for (const auto& id : def->entity_ids) {
                auto it = doc_.entities.find(id);
                if (it == doc_.entities.end()) continue;
                if (!dxf_version_admits(DXF_OUTPUT_VERSION, dxf_entity_name(it->second))) continue;
                detail::write_entity_record(ctx, it->second, handle_of(doc_, id, next_));
            }
        }
        out.text(0, "ENDBLK");
        out.handle(5, take());
        out.handle(330, record);
        out.text(100, "AcDbEntity");
        if (name.rfind("*Paper_Space", 0) == 0) out.integer(67, 1);
        out.text(8, "0");
        out.text(100, "AcDbBlockEnd");
    }
    out.text(0, "ENDSEC");
}

void DocumentWriter::write_dimension_picture(DxfOutput& out, const DimensionEntity& dim,
                                             std::uint64_t record) {
    auto ctx = entity_context(out, record);
    detail::write_dimension_block(ctx, dimension_blocks_.at(dim.props.id),
                                  detail::dimension_picture(dim, doc_.dim_styles.get(dim.style_name)));
}

void DocumentWriter::write_entities(DxfOutput& out) {
    out.text(0, "SECTION");
    out.text(2, "ENTITIES");
    auto ctx = entity_context(out, 0);
    for (const auto& id : doc_.draw_order) {
        auto it = doc_.entities.find(id);
        if (it == doc_.entities.end() || is_block_member(id)) continue;
        if (!dxf_version_admits(DXF_OUTPUT_VERSION, dxf_entity_name(it->second))) continue;
        detail::write_entity_record(ctx, it->second, handle_of(doc_, id, next_));
    }
    out.text(0, "ENDSEC");
}

void DocumentWriter::number_dictionary(std::uint64_t id) {
    if (!dictionary_handles_.emplace(id, 0).second) return;
    dictionary_handles_[id] = take();
    if (const Dictionary* dict = doc_.dictionaries.find(id)) {
        for (const auto& [key, value] : *dict) {
            const auto* nested = std::get_if<NestedDictionary>(&value);
            if (nested && doc_.dictionaries.find(nested->id) != nullptr) number_dictionary(nested->id);
        }
    }
}

void DocumentWriter::list_underlay_definitions(DxfOutput& out, const std::string& dictionary) {
    for (int kind = 0; kind < 3; ++kind) {
        if (dictionary != kUnderlayDictionaries[kind]) continue;
        for (const auto& [key, h] : underlay_defs_) {
            if (key.first != kind) continue;
            out.text(3, key.second);
            out.handle(350, h);
        }
    }
}

void DocumentWriter::write_dictionary(DxfOutput& out, std::uint64_t doc_id, std::uint64_t owner,
                                      const std::string& name, std::set<std::uint64_t>& written) {
    if (!written.insert(doc_id).second) return;
    const Dictionary* dict = doc_.dictionaries.find(doc_id);
    std::uint64_t handle = dictionary_handles_.at(doc_id);
    out.text(0, "DICTIONARY");
    out.handle(5, handle);
    out.handle(330, owner);
    out.text(100, "AcDbDictionary");
    out.integer(281, 1);
    std::vector<std::pair<std::uint64_t, const XRecordData*>> xrecords;
    std::vector<std::uint64_t> nested;
    if (dict) {
        for (const auto& [key, value] : *dict) {
            if (const auto* n = std::get_if<NestedDictionary>(&value)) {
                auto it = dictionary_handles_.find(n->id);
                if (it == dictionary_handles_.end() || doc_.dictionaries.find(n->id) == nullptr) {
                    continue;
                }
                out.text(3, key);
                out.handle(350, it->second);
                nested.push_back(n->id);
            } else if (const auto* data = std::get_if<XRecordData>(&value)) {
                auto h = take();
                out.text(3, key);
                out.handle(350, h);
                xrecords.emplace_back(h, data);
            }
            // References kept as read point into the file they came from, and an entry
            // without a value points nowhere: neither has an object to name here.
        }
    }
    // The program's own records of the standard dictionaries.
    if (name == "ACAD_LAYOUT") {
        for (std::size_t i = 0; i < doc_.layouts.layouts.size(); ++i) {
            out.text(3, doc_.layouts.layouts[i].name);
            out.handle(350, layout_handles_[i]);
        }
    } else if (name == "ACAD_MLINESTYLE") {
        for (const auto& [style, h] : mline_style_handles_) {
            out.text(3, style);
            out.handle(350, h);
        }
    } else if (name == "ACAD_MATERIAL") {
        for (const auto& [material, h] : material_handles_) {
            out.text(3, material);
            out.handle(350, h);
        }
    } else {
        list_underlay_definitions(out, name);
    }
    for (const auto& [h, data] : xrecords) {
        out.text(0, "XRECORD");
        out.handle(5, h);
        out.handle(330, handle);
        out.text(100, "AcDbXrecord");
        out.integer(280, 1);
        for (const auto& [code, text] : *data) out.text(code, text);
    }
    for (auto id : nested) write_dictionary(out, id, handle, "", written);
}

void DocumentWriter::write_objects(DxfOutput& out) {
    out.text(0, "SECTION");
    out.text(2, "OBJECTS");

    // Every dictionary of the drawing gets a file handle; the standard ones the file needs are
    // made when the drawing has none.
    std::map<std::string, std::uint64_t> named;  // name -> document dictionary id (0: made here)
    for (const auto& [name, id] : doc_.dictionaries.named) named[name] = id;
    for (const char* required : {"ACAD_GROUP", "ACAD_LAYOUT", "ACAD_MLINESTYLE", "ACAD_MATERIAL"}) {
        named.emplace(required, 0);
    }
    for (const auto& [key, h] : underlay_defs_) named.emplace(kUnderlayDictionaries[key.first], 0);
    // Handles follow the tree (names, then entries, in order), not the document's own ids, so
    // that a drawing read back from its file numbers its dictionaries the same way.
    root_ = take();
    std::map<std::string, std::uint64_t> named_handles;
    for (const auto& [name, id] : named) {
        if (id != 0 && doc_.dictionaries.find(id) != nullptr) {
            number_dictionary(id);
            named_handles[name] = dictionary_handles_.at(id);
        } else {
            named_handles[name] = take();
        }
    }
    layout_dict_ = named_handles.at("ACAD_LAYOUT");
    mline_dict_ = named_handles.at("ACAD_MLINESTYLE");
    material_dict_ = named_handles.at("ACAD_MATERIAL");
    for (const auto& [name, style] : doc_.mline_styles) mline_style_handles_[name] = take();
    for (const auto& [name, m] : doc_.materials) material_handles_[name] = take();
    for (auto& [key, h] : underlay_defs_) {
        h = take();
        underlay_dicts_[key.first] = named_handles.at(kUnderlayDictionaries[key.first]);
    }

    out.text(0, "DICTIONARY");
    out.handle(5, root_);
    out.handle(330, 0);
    out.text(100, "AcDbDictionary");
    out.integer(281, 1);
    for (const auto& [name, h] : named_handles) {
        out.text(3, name);
        out.handle(350, h);
    }
    std::set<std::uint64_t> written;
    for (const auto& [name, id] : named) {
        if (id != 0 && doc_.dictionaries.find(id) != nullptr) {
            write_dictionary(out, id, root_, name, written);
            continue;
        }
        // A standard dictionary the drawing does not hold: its entries are the program's own.
        out.text(0, "DICTIONARY");
        out.handle(5, named_handles.at(name));
        out.handle(330, root_);
        out.text(100, "AcDbDictionary");
        out.integer(281, 1);
        auto list = [&](const auto& handles) {
            for (const auto& [key, h] : handles) {
                out.text(3, key);
                out.handle(350, h);
            }
        };
        if (name == "ACAD_LAYOUT") {
            for (std::size_t i = 0; i < doc_.layouts.layouts.size(); ++i) {
                out.text(3, doc_.layouts.layouts[i].name);
                out.handle(350, layout_handles_[i]);
            }
        } else if (name == "ACAD_MLINESTYLE") {
            list(mline_style_handles_);
        } else if (name == "ACAD_MATERIAL") {
            list(material_handles_);
        } else {
            list_underlay_definitions(out, name);
        }
    }

    // Layouts with their plot settings.
    for (std::size_t i = 0; i < doc_.layouts.layouts.size(); ++i) {
        const auto& l = doc_.layouts.layouts[i];
        const auto& s = l.page_setup;
        auto [w, h] = oriented_paper(s);
        out.text(0, "LAYOUT");
        out.handle(5, layout_handles_[i]);
        out.handle(330, layout_dict_);
        out.text(100, "AcDbPlotSettings");
        out.text(1, paper_media_name(s.paper_size));
        out.text(2, "");
        out.text(4, paper_media_name(s.paper_size));
        out.text(6, "");
        out.real(40, s.left);
        out.real(41, s.bottom);
        out.real(42, s.right);
        out.real(43, s.top);
        out.real(44, w);
        out.real(45, h);
        out.real(46, s.plot_offset_x);
        out.real(47, s.plot_offset_y);
        out.real(48, 0);
        out.real(49, 0);
        out.real(140, 0);
        out.real(141, 0);
        out.real(142, s.plot_scale);
        out.real(143, 1);
        out.integer(70, (s.plot_centered ? 4 : 0) | (s.plot_to_fit ? 16 : 0));
        out.integer(72, 1);
        out.integer(73, 0);
        out.integer(74, 5);
        out.text(7, "");
        out.integer(75, s.plot_to_fit ? 0 : 16);
        out.integer(76, 0);
        out.integer(77, 2);
        out.integer(78, 300);
        out.real(147, 1);
        out.real(148, 0);
        out.real(149, 0);
        out.text(100, "AcDbLayout");
        out.escaped(1, l.name);
        out.integer(70, 1);
        out.integer(71, l.tab_order);
        out.text(10, "0.0");
        out.text(20, "0.0");
        out.text(11, "420.0");
        out.text(21, "297.0");
        out.point(12, 0, 0, 0);
        out.point(14, 0, 0, 0);
        out.point(15, 420, 297, 0);
        out.text(146, "0.0");
        out.point(13, 0, 0, 0);
        out.point(16, 1, 0, 0);
        out.point(17, 0, 1, 0);
        out.integer(76, 0);
        out.handle(330, block_records_.at(layout_blocks_[i]));
    }

    // Multiline styles; the angles are degrees as in every standard angle field.
    for (const auto& [name, st] : doc_.mline_styles) {
        out.text(0, "MLINESTYLE");
        out.handle(5, mline_style_handles_.at(name));
        out.handle(330, mline_dict_);
        out.text(100, "AcDbMlineStyle");
        out.escaped(2, st.name);
        out.integer(70, st.flags);
        out.escaped(3, st.description);
        out.integer(62, st.fill_color ? color_number(*st.fill_color) : 256);
        out.degrees(51, st.start_angle);
        out.degrees(52, st.end_angle);
        out.integer(71, static_cast<std::int64_t>(st.elements.size()));
        for (const auto& el : st.elements) {
            out.real(49, el.offset);
            out.integer(62, color_number(el.color));
            out.escaped(6, el.linetype);
        }
    }

    // Materials; their settings have no standard codes and travel as own data.
    for (const auto& [name, m] : doc_.materials) {
        out.text(0, "MATERIAL");
        out.handle(5, material_handles_.at(name));
        out.handle(330, material_dict_);
        out.text(100, "AcDbMaterial");
        out.escaped(1, m.name);
        out.escaped(2, m.description);
        out.text(1001, detail::kOwnAppName);
        for (auto v : m.signed_settings) out.integer(1070, v);
        for (auto v : m.unsigned_settings) out.integer(1070, v);
        out.real(1040, m.factor);
        if (m.extra) out.text(1000, *m.extra);
    }

    // Underlay definitions, one per file and kind.
    const char* def_names[] = {"PDFDEFINITION", "DWFDEFINITION", "DGNDEFINITION"};
    for (const auto& [key, h] : underlay_defs_) {
        out.text(0, def_names[key.first]);
        out.handle(5, h);
        out.handle(330, underlay_dicts_.at(key.first));
        out.text(100, "AcDbUnderlayDefinition");
        out.text(1, key.second);
        out.text(2, key.first == 0 ? "1" : "");
    }
    out.text(0, "ENDSEC");
}

std::string DocumentWriter::write() {
    plan();
    // The header names the handle seed, known only once everything else is numbered.
    std::string body;
    body.reserve(256 + doc_.entities.size() * 160);
    DxfOutput out(body);
    write_tables(out);
    // Objects are numbered before the entities that point at styles and definitions.
    std::string objects;
    DxfOutput objects_out(objects);
    write_objects(objects_out);
    write_blocks(out);
    write_entities(out);
    body += objects;
    out.text(0, "EOF");

    std::string text;
    text.reserve(body.size() + 1024);
    DxfOutput head(text);
    write_header(head);
    write_classes(head);
    text += body;
    return text;
}

}  // namespace

DxfResult<std::string> write_dxf_document(const Document& doc) {
    return DocumentWriter(doc).write();
}

}  // namespace cad::dxf
