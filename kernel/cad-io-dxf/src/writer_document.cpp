// write_dxf_document: HEADER, CLASSES, TABLES, BLOCKS, ENTITIES and OBJECTS of a DXF R2013
// file. Every table, record and object carries a handle unique in the file, its owner and its
// subclass markers; entities keep their stored handles and everything else is numbered above.
// The tables and the objects are printed by writer_tables.cpp and writer_objects.cpp.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cad/core/current_properties.h"
#include "cad/dxf/writer.h"
#include "cad/geom/curve.h"
#include "writer_dimension.h"
#include "writer_document.h"

namespace cad::dxf {

namespace detail {

// Returns one name per layout, in the order of the list, so that plan() can pair them by index.
// With layouts Model, A, B, C and a drawing that holds a block "*Paper_Space0", the names are
// "*Model_Space", "*Paper_Space", "*Paper_Space1" and "*Paper_Space2".
std::vector<std::string> layout_block_names(const LayoutList& list, const BlockTable& blocks) {
    // A "*Paper_SpaceN" block the drawing holds is a block of its own (reading made every
    // layout's block that layout's content): paper layouts after the first get numbers no such
    // block takes, so that none of them becomes a layout's content on the next reading.
    std::vector<std::string> names;
    bool first_paper = true;
    long next = 0;
    for (const auto& l : list.layouts) {
        if (l.is_model) {
            names.emplace_back("*Model_Space");
        } else if (first_paper) {
            names.emplace_back("*Paper_Space");
            first_paper = false;
        } else {
            std::string name;
            do {
                // The counter runs on from one layout to the next, which keeps two layouts from
                // getting the same name: the names handed out here are not entered in the block
                // table the loop tests against.
                name = "*Paper_Space" + std::to_string(next++);
            } while (blocks.entries.count(name));
            names.push_back(std::move(name));
        }
    }
    return names;
}

namespace {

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
    {"IMAGE", "AcDbRasterImage", "ISM", 2175, true},
    {"IMAGEDEF", "AcDbRasterImageDef", "ISM", 0, false},
    {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", "ISM", 1, false},
    {"RASTERVARIABLES", "AcDbRasterVariables", "ISM", 0, false},
};

// Writes a record for each row of the table, whether or not the drawing holds such an entity or
// object, so a kind of entity that needs a class only needs its row added above.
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

}  // namespace

// Decides everything the printing steps look up: the first free handle, the block of each layout,
// the block of each dimension, and the linetypes, applications and underlay definitions in use. It
// prints nothing and has to run once, before write_tables. The steps build on each other: block
// members and layout names must be known before the dimension blocks are named.
void DocumentWriter::plan() {
    // Entities keep their stored handles; the rest of the file is numbered right above them, so
    // that saving a drawing read from our own file numbers it the same way.
    std::uint64_t top = 1;
    // The first free handle lies one above the highest stored one, foreign entities and objects
    // included. With entities up to 0x40 and a foreign object 0x50, numbering starts at 0x51. The
    // start value of 1 keeps 0 out of use, since 0 means "no handle" throughout this code.
    top = std::max(top, doc_.entities.max_handle() + 1);
    for (const auto& f : doc_.foreign_entities) top = std::max(top, f.handle + 1);
    for (const auto& f : doc_.foreign_objects) {
        top = std::max(top, f.handle + 1);
        foreign_object_handles_.insert(f.handle);
    }
    next_ = top;
    normal_plot_style_ = take();

    // Entities listed by a block definition are written inside that block. They are gathered
    // before the draw order is walked, because those loops pass over block members.
    for (const auto& [name, entry] : doc_.block_definitions.entries) {
        for (const auto& id : entry.record.entity_ids) block_members_.insert(id);
    }
    layout_blocks_ = layout_block_names(doc_.layouts, doc_.block_definitions);
    for (std::size_t i = 0; i < layout_blocks_.size(); ++i) {
        // Only paper layouts are entered. paper_block_of answers "*Paper_Space" for a layout that
        // is not in this map, so an entity with an unknown layout still lands in the first paper
        // space.
        if (!doc_.layouts->layouts[i].is_model)
            paper_blocks_[doc_.layouts->layouts[i].id] = layout_blocks_[i];
    }
    // Both spaces are entered even when the drawing has no layouts, since entity_context and
    // write_foreign_entities fetch their records with at(), which throws for a missing name. Being
    // a set, it also gives one record to a name that is both a layout's block and a definition.
    std::set<std::string> block_names{"*Model_Space", "*Paper_Space"};
    for (const auto& [name, entry] : doc_.block_definitions.entries) block_names.insert(name);
    for (const auto& n : layout_blocks_) block_names.insert(n);
    // Each written dimension shows through an anonymous block of its own, under a name no
    // block of the drawing uses.
    int picture = 0;
    // Gives a dimension its block name, once per id; ids without an entity and other kinds of
    // entity are passed over. The result is either the block the file already had, which is then
    // written as an ordinary definition, or a new name entered in pictures_, whose content is
    // drawn when the blocks are written.
    auto plan_picture = [&](const EntityId& id) {
        auto it = doc_.entities.find(id);
        if (it == doc_.entities.end()) return;
        const auto* dim = entity_if<DimensionEntity>(&it->second);
        if (!dim || dimension_blocks_.count(id)) return;
        if (auto kept = doc_.dimensions_as_read.find(id);
            kept != doc_.dimensions_as_read.end() && unchanged_since_read(*dim, kept->second)) {
            // Recorded even when the file's own block is gone from the drawing: the dimension then
            // still counts as unchanged for the entity writer, while its picture is drawn anew
            // under a fresh name below. The pointer refers into the document, which must not
            // change during the write.
            kept_dimensions_[id] = &kept->second;
            // An unchanged dimension keeps the file's own picture while the drawing holds it.
            if (!kept->second.block.empty() && doc_.block_definitions.get(kept->second.block)) {
                dimension_blocks_[id] = kept->second.block;
                return;
            }
        }
        std::string name;
        do {
            // The counter goes up before it is used and is shared by all dimensions. In a drawing
            // that already holds "*D1" and "*D2", the first new picture is "*D3", and the next
            // search starts at "*D4".
            name = "*D" + std::to_string(++picture);
        } while (block_names.count(name));
        block_names.insert(name);
        dimension_blocks_[id] = name;
        pictures_[name] = dim;
    };
    // These two walks cover the same lists that write_blocks and write_entities print from, so a
    // dimension found there has its block name before its record is written.
    for (const auto& [name, entry] : doc_.block_definitions.entries) {
        for (const auto& id : entry.record.entity_ids) plan_picture(id);
    }
    for (const auto& id : doc_.draw_order) {
        if (!is_block_member(id)) plan_picture(id);
    }
    // From here on the set of blocks in the file is fixed; a name added later would get no record.
    // The handles are still 0 and must be filled in before entity_context copies those of the two
    // spaces.
    for (const auto& n : block_names) block_records_[n] = 0;

    // A layer's linetype is named by its record: one the table lacks is written defined too.
    for (const auto& [name, entry] : doc_.layers.entries) {
        const std::string& named = entry.record.linetype;
        if (!named.empty() && !doc_.linetypes.get(named)) used_linetypes_.insert(named);
    }
    for (const auto& [id, e] : doc_.entities) {
        if (const auto* h = entity_if<Hatch>(&e); h && h->associative) {
            // The boundary objects name the hatch among their reactors.
            if (const EntityHandle own = doc_.entities.handle_of(id); own != 0) {
                for (const auto& loop : hatch_sources(*h)) {
                    for (std::uint64_t ref : loop) {
                        auto& list = reactors_[ref];
                        // One object can run along several loops of the same hatch, for example an
                        // outline split in two, yet the hatch must appear only once among its
                        // reactors.
                        if (std::find(list.begin(), list.end(), own) == list.end())
                            list.push_back(own);
                    }
                }
            }
        }
        collect_xdata_apps(e, apps_);
        auto linetype = entity_props(e).linetype;
        if (linetype != LineType::ByLayer && linetype != LineType::ByBlock) {
            used_linetypes_.insert(kLineTypeNames[static_cast<std::size_t>(linetype)]);
        }
        // A name the drawing's table lacks (never defined in the file read, or since taken out)
        // stays on the entity and is written defined, as a plain continuous line.
        if (const std::string& named = entity_props(e).rare().linetype_name;
            !named.empty() && !doc_.linetypes.get(named))
            used_linetypes_.insert(named);
        // Keyed by type and path, so that two underlays showing the same file share one
        // definition. The 0 stands until the definition has a handle, and ctx.underlay_definition
        // looks it up by the same key.
        if (const auto* u = entity_if<UnderlayEntity>(&e)) {
            underlay_defs_[{static_cast<int>(u->underlay_type), u->path}] = 0;
        }
    }
}

// Printed into the head of the file but run after the body, because the handle seed depends on all
// numbering being done. A system variable the drawing does not hold is left out here;
// write_kept_header can still supply it from the header that was read.
void DocumentWriter::write_header(DxfOutput& out) {
    // Where this section begins in the buffer, so that write_kept_header searches only the
    // header's own lines for variables already written.
    const std::size_t section_at = out.buffer().size();
    const auto& v = doc_.sys_vars.get();
    out.text(0, "SECTION");
    out.text(2, "HEADER");
    out.text(9, "$ACADVER");
    out.text(1, DXF_OUTPUT_VERSION);
    out.text(9, "$DWGCODEPAGE");
    out.text(3, "ANSI_1252");
    out.text(9, "$HANDSEED");
    // The seed is above every handle given out in this run and does not fall below the document's
    // own counter: with next_ at 0x120 and the document at 0x200, 0x200 is written.
    out.handle(5, std::max(next_, doc_.next_handle));
    if (auto t = v.get_sysvar_int("TILEMODE")) {
        out.text(9, "$TILEMODE");
        out.integer(70, *t);
    }
    for (const char* name :
         {"INSUNITS", "MEASUREMENT", "FILLMODE", "QTEXTMODE", "MIRRTEXT", "LWDISPLAY", "POLARMODE",
          "SNAPMODE", "GRIDMODE", "ORTHOMODE", "PSLTSCALE"}) {
        auto value = v.values.find(name);
        if (value == v.values.end()) continue;
        // Only a value stored as an integer is written. One stored as another type is passed over,
        // and the kept header then treats the variable as not yet written.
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
    write_current_properties(out);
    const auto& sum = doc_.summary.get();
    const std::pair<const char*, const std::string*> texts[] = {
        {"$TITLE", &sum.title},
        {"$SUBJECT", &sum.subject},
        {"$AUTHOR", &sum.author},
        {"$KEYWORDS", &sum.keywords},
        {"$COMMENTS", &sum.comments},
        {"$LASTSAVEDBY", &sum.last_saved_by},
        {"$HYPERBASE", &sum.hyperlink_base}};
    // The summary is written as a group. A drawing with only a title gets $TITLE and a
    // $REVISIONNUMBER of 0, while one with no texts and revision 0 gets none of these variables.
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
    // Has to stay the last step before ENDSEC: it finds out what is already written by reading the
    // section's text, so a variable written after it could appear twice.
    write_kept_header(out, section_at);
    out.text(0, "ENDSEC");
}

// The variables of the read header that no other member holds, as the file wrote them; one the
// system variables hold as well is written with the value the drawing holds now, under the
// file's group code.
void DocumentWriter::write_kept_header(DxfOutput& out, std::size_t section_at) {
    // The variables written so far from the document's members, each the line after a 9.
    std::set<std::string, std::less<>> written;
    // A view into the buffer that the code below appends to. Appending can move the buffer, so the
    // names are copied into the set and the view is not used again after this loop.
    const std::string_view section = std::string_view(out.buffer()).substr(section_at);
    // Each variable starts with a group code 9 line, four characters with its line break, followed
    // by the name. For "  9\n$TILEMODE\n", from points at the dollar sign and end at the break
    // after the name.
    for (std::size_t at = section.find("  9\n"); at != std::string_view::npos;
         at = section.find("  9\n", at + 4)) {
        const std::size_t from = at + 4, end = section.find('\n', from);
        if (end == std::string_view::npos) break;
        written.emplace(section.substr(from, end - from));
    }
    const auto& vars = doc_.sys_vars.get();
    for (const HeaderVariable& var : doc_.header_as_read.get()) {
        // What the writer has already put out wins over the file's copy. This also keeps the read
        // file's version and handle seed from coming back, since both were written above.
        if (written.contains(var.name)) continue;
        out.text(9, var.name);
        // Only a variable with a single pair can take a current value; one with several, such as a
        // point, is repeated as read. The system variables go by the name without its dollar sign,
        // so the name must hold at least that sign: substr(1) throws on an empty string.
        const auto now =
            var.pairs.size() == 1 ? vars.get_sysvar_value(var.name.substr(1)) : std::nullopt;
        if (!now) {
            for (const auto& [code, value] : var.pairs) out.text(code, value);
            continue;
        }
        // The value as the code takes it: an integer code a whole number, a real code a finite
        // number, a text code a text; else the file's own value.
        const auto [code, raw] = var.pairs.front();
        // The code ranges decide which kind of value a reader expects after the code. A code in
        // neither list is treated as text.
        const bool integer_code = (code >= 60 && code <= 99) || (code >= 160 && code <= 179) ||
                                  (code >= 270 && code <= 299) || (code >= 370 && code <= 389);
        const bool real_code = (code >= 10 && code <= 59) || (code >= 110 && code <= 149);
        const auto* i = std::get_if<std::int64_t>(&*now);
        const auto* r = std::get_if<double>(&*now);
        const auto* t = std::get_if<std::string>(&*now);
        if (integer_code && i)
            out.integer(code, *i);
        else if (integer_code && r && std::isfinite(*r) && *r == std::trunc(*r) &&
                 std::fabs(*r) < 2147483648.0)
            out.integer(code, static_cast<std::int64_t>(*r));
        else if (real_code && (i || (r && std::isfinite(*r))))
            out.real(code, i ? static_cast<double>(*i) : *r);
        else if (!integer_code && !real_code && t)
            out.escaped(code, *t);
        else
            out.text(code, raw);
    }
}

// Writes the properties new entities are drawn with. It relies on the same tables that the
// entities use, so a current layer, linetype or style that has since been removed is replaced by
// its fallback instead of naming a record that does not exist.
void DocumentWriter::write_current_properties(DxfOutput& out) {
    // Each names a record the file holds, or falls back to what a new drawing has.
    const auto& v = doc_.sys_vars.get();
    auto named = [&](const char* variable, int code, const std::string& name,
                     const std::string& fallback, bool exists) {
        out.text(9, variable);
        out.escaped(code, exists ? name : fallback);
    };
    if (auto layer = v.get_sysvar_str("CLAYER"))
        named("$CLAYER", 8, *layer, "0", doc_.layers.get(*layer) != nullptr);
    if (auto linetype = v.get_sysvar_str("CELTYPE")) {
        // These two are not looked up in the linetype table, so they count as existing without a
        // record. The comparison is exact, including case.
        const bool by = *linetype == "ByLayer" || *linetype == "ByBlock";
        named("$CELTYPE", 6, *linetype, "ByLayer", by || doc_.linetypes.get(*linetype) != nullptr);
    }
    if (auto color = v.get_sysvar_str("CECOLOR")) {
        // True colours have no number of their own here: they fall back to ByLayer.
        const Color c = color_from_sysvar_text(*color);
        out.text(9, "$CECOLOR");
        // In this numbering 0 means ByBlock, 256 means ByLayer, and the values between are colour
        // indexes: a current colour of index 5 is written as 5.
        out.integer(62, c.kind == Color::Kind::ByBlock ? 0
                        : c.kind == Color::Kind::Aci   ? c.index
                                                       : 256);
    }
    if (auto weight = v.get_sysvar_int("CELWEIGHT")) {
        out.text(9, "$CELWEIGHT");
        out.integer(370, *weight);
    }
    if (auto style = v.get_sysvar_str("TEXTSTYLE"))
        named("$TEXTSTYLE", 7, *style, "Standard", doc_.text_styles.get(*style) != nullptr);
    if (auto size = v.get_sysvar_real("TEXTSIZE")) {
        out.text(9, "$TEXTSIZE");
        out.real(40, *size);
    }
    // Unlike its neighbours this comes from a member of the document and not from a system
    // variable, so it is written in each file.
    named("$CMLSTYLE", 2, doc_.current_mline_style, "Standard",
          doc_.mline_styles.count(doc_.current_mline_style) != 0);
    if (auto scale = v.get_sysvar_real("CMLSCALE")) {
        out.text(9, "$CMLSCALE");
        out.real(40, *scale);
    }
    if (auto just = v.get_sysvar_int("CMLJUST")) {
        out.text(9, "$CMLJUST");
        out.integer(70, *just);
    }
}

// Bundles what the entity writers need to know about the rest of the file, mostly as callbacks
// that look names and ids up in this writer's maps. They capture this, so a context must not
// outlive the writer. The records of the two spaces are copied here, so their handles must be set
// before the first call. block_owner is the record of the block being filled, or 0 for the entity
// section.
EntityWriteContext DocumentWriter::entity_context(DxfOutput& out, std::uint64_t block_owner) {
    EntityWriteContext ctx(out, next_);
    ctx.model_space_record = block_records_.at("*Model_Space");
    ctx.paper_space_record = block_records_.at("*Paper_Space");
    ctx.block_owner = block_owner;
    ctx.owned_objects = &owned_objects_;
    ctx.block_base_point = [this](const std::string& name) -> std::optional<Point3D> {
        // An empty result tells an unknown block apart from one whose base point is the origin.
        const BlockDefinition* def = doc_.block_definitions.get(name);
        if (!def) return std::nullopt;
        return def->base_point;
    };
    ctx.layer_name = [this](const LayerId& id) {
        const Layer* layer = find_layer_by_id(doc_.layers, id);
        // An entity whose layer is gone is put on layer "0", while layer_handle below answers 0 in
        // the same case.
        return layer ? layer->name : std::string("0");
    };
    ctx.layer_handle = [this](const LayerId& id) -> std::uint64_t {
        const Layer* layer = find_layer_by_id(doc_.layers, id);
        if (!layer) return 0;
        auto it = layer_handles_.find(layer->name);
        return it == layer_handles_.end() ? 0 : it->second;
    };
    ctx.block_record = [this](const std::string& name) -> std::uint64_t {
        auto it = block_records_.find(name);
        return it == block_records_.end() ? 0 : it->second;
    };
    // Blocks are written before the entities that show them; a multileader inside a block
    // written before the block it shows finds no handle.
    ctx.attdef_handle = [this](const std::string& block, const std::string& tag) -> std::uint64_t {
        auto it = attdef_handles_.find(std::pair{block, tag});
        return it == attdef_handles_.end() ? 0 : it->second;
    };
    ctx.dimension_block = [this](const EntityId& id) {
        auto it = dimension_blocks_.find(id);
        return it == dimension_blocks_.end() ? std::string() : it->second;
    };
    ctx.dimension_as_read = [this](const EntityId& id) -> const DimensionAsRead* {
        auto it = kept_dimensions_.find(id);
        return it == kept_dimensions_.end() ? nullptr : it->second;
    };
    ctx.mline_style = [this](const std::string& name) -> std::uint64_t {
        auto it = mline_style_handles_.find(name);
        // An unknown style falls back to "Standard" here and in mline_offsets alike; the two must
        // agree, or a multiline would point at one style and be laid out with the offsets of
        // another.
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
    ctx.reactors = [this](const EntityId& id) -> const std::vector<std::uint64_t>* {
        if (reactors_.empty()) return nullptr;
        // The reactors are keyed by the stored handle of the boundary object, so an entity without
        // one cannot have any. The pointer returned refers into the map that plan() filled.
        const EntityHandle handle = doc_.entities.handle_of(id);
        if (handle == 0) return nullptr;
        auto it = reactors_.find(handle);
        return it == reactors_.end() ? nullptr : &it->second;
    };
    ctx.hatch_sources = [this](const Hatch& h) { return hatch_sources(h); };
    ctx.hatch_as_read = [this](const Hatch& h) -> const HatchAsRead* {
        auto it = doc_.hatches_as_read.find(h.props.id);
        // What was read about a hatch is used only while its loops still have the same
        // fingerprint. Once the boundaries are edited the callback answers null.
        if (it == doc_.hatches_as_read.end() ||
            it->second.boundaries_fingerprint != loops_fingerprint(h.boundaries))
            return nullptr;
        return &it->second;
    };
    ctx.underlay_definition = [this](const UnderlayEntity& u) -> std::uint64_t {
        auto it = underlay_defs_.find({static_cast<int>(u.underlay_type), u.path});
        return it == underlay_defs_.end() ? 0 : it->second;
    };
    return ctx;
}

// Returns one list of handles per loop, at the loop's index, or an empty result when no object
// matched at all. References to entities that are gone, have no stored handle or are not curves
// are skipped. plan() and the entity writers both call it, so the hatch's sources and the objects'
// reactors come from the same test.
std::vector<std::vector<std::uint64_t>> DocumentWriter::hatch_sources(const Hatch& h) const {
    // Each boundary object belongs to the loops that run along it: a loop point lies on it.
    std::vector<std::vector<std::uint64_t>> out(h.boundaries.size());
    bool any = false;
    for (const EntityId& ref : h.boundary_refs) {
        const auto e = doc_.entities.find(ref);
        if (e == doc_.entities.end()) continue;
        const EntityHandle handle = doc_.entities.handle_at(e);
        if (handle == 0) continue;
        const auto curve = geom::Curve::of(e->second);
        if (!curve) continue;
        for (std::size_t i = 0; i < h.boundaries.size(); ++i) {
            const auto& loop = h.boundaries[i];
            double size = 1.0;
            // The tolerance grows with the largest coordinate of the loop, as rounding errors do,
            // and has a floor for small loops: coordinates up to 5000 give 0.005, and a loop
            // within one unit of the origin gives 0.000001.
            for (const auto& p : loop) size = std::max({size, std::fabs(p.x), std::fabs(p.y)});
            const double tol = 1e-6 * size;
            // One loop point on the curve is enough, so an object that touches two loops is listed
            // under both.
            if (std::any_of(loop.begin(), loop.end(), [&](const Point3D& p) {
                    return curve->distance({p.x, p.y}) <= tol;
                })) {
                out[i].push_back(handle);
                any = true;
            }
        }
    }
    if (!any) out.clear();
    return out;
}

// Gives the handle to write an entity under. A stored one leaves the counter alone; otherwise each
// call uses up a number, so it must be called once per written entity. With the counter at 0x60,
// an entity without a handle gets 0x60 and leaves 0x61.
std::uint64_t handle_of(const Document& doc, const EntityId& id, std::uint64_t& next) {
    const EntityHandle h = doc.entities.handle_of(id);
    return h != 0 ? h : next++;
}

// Writes each planned block from BLOCK to ENDBLK. A name without a definition, such as an unused
// paper space, still gets an empty block, because its record exists. Entities go into a block from
// three sources: its definition, a further paper layout, and the foreign entities.
void DocumentWriter::write_blocks(DxfOutput& out) {
    out.text(0, "SECTION");
    out.text(2, "BLOCKS");
    for (const auto& [name, record] : block_records_) {
        const BlockDefinition* def = doc_.block_definitions.get(name);
        auto picture = pictures_.find(name);
        // A picture's name was chosen so that no definition has it, so its content comes from the
        // dimension alone and the rest of the loop does not apply.
        if (picture != pictures_.end()) {
            write_dimension_picture(out, *picture->second, record);
            continue;
        }
        out.text(0, "BLOCK");
        out.handle(5, take());
        out.handle(330, record);
        out.text(100, "AcDbEntity");
        // The search is limited to position 0, which makes it a prefix test: it matches
        // "*Paper_Space" and the numbered ones alike. The same mark is repeated on the ENDBLK.
        if (name.rfind("*Paper_Space", 0) == 0) out.integer(67, 1);
        out.text(8, "0");
        out.text(100, "AcDbBlockBegin");
        out.text(2, name);
        // Bit 1 marks an anonymous block and bit 4 an external reference, so a block that is both
        // gets 5.
        out.integer(70, def ? ((def->anonymous ? 1 : 0) | (def->is_xref ? 4 : 0)) : 0);
        const Point3D base = def ? def->base_point : Point3D{};
        out.point(10, base.x, base.y, base.z);
        out.text(3, name);
        out.text(1, def && def->is_xref && def->xref_path ? *def->xref_path : "");
        if (def) {
            if (auto attrs = doc_.block_attribute_definitions.find(name);
                attrs != doc_.block_attribute_definitions.end()) {
                for (const auto& a : attrs->second) {
                    const std::uint64_t attdef = take();
                    // Recorded before the block's own entities are written, so they can already
                    // find it. When two definitions in a block share a tag, emplace keeps the
                    // handle of the first.
                    attdef_handles_.emplace(std::pair{name, a.tag}, attdef);
                    out.text(0, "ATTDEF");
                    out.handle(5, attdef);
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
                // Tested before handle_of is called, so that an entity the output version does not
                // admit uses up no handle.
                if (!dxf_version_admits(DXF_OUTPUT_VERSION, dxf_entity_name(it->second))) continue;
                write_entity_record(ctx, it->second, handle_of(doc_, id, next_));
            }
        }
        if (name != "*Paper_Space" && name.rfind("*Paper_Space", 0) == 0) {
            // A paper layout other than the first keeps its entities in its own block.
            auto ctx = entity_context(out, record);
            ctx.paper_block = true;
            for (const auto& id : doc_.draw_order) {
                auto it = doc_.entities.find(id);
                if (it == doc_.entities.end() || is_block_member(id)) continue;
                // This test and the one in write_entities complement each other: a paper entity
                // whose layout maps to "*Paper_Space" goes into the entity section, and any other
                // goes into the block named here. Change both together, or entities are written
                // twice or lost.
                const Space& space = entity_props(it->second).space;
                if (space.kind != Space::Kind::Paper || paper_block_of(space.layout) != name)
                    continue;
                if (!dxf_version_admits(DXF_OUTPUT_VERSION, dxf_entity_name(it->second))) continue;
                write_entity_record(ctx, it->second, handle_of(doc_, id, next_));
            }
        }
        write_foreign_entities(out, name, record);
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

// Draws the dimension with its style and writes the result as the block plan() named for it. The
// lookup by at() throws for a dimension that was not planned, so this is only to be called for
// entries of pictures_.
void DocumentWriter::write_dimension_picture(DxfOutput& out, const DimensionEntity& dim,
                                             std::uint64_t record) {
    auto ctx = entity_context(out, record);
    write_dimension_block(ctx, dimension_blocks_.at(dim.props.id),
                          dimension_picture(dim, doc_.dim_styles.get(dim.style_name)));
}

// Writes model space and the first paper layout, in draw order. The contents of blocks and of
// further paper layouts were already written by write_blocks.
void DocumentWriter::write_entities(DxfOutput& out) {
    out.text(0, "SECTION");
    out.text(2, "ENTITIES");
    auto ctx = entity_context(out, 0);
    for (const auto& id : doc_.draw_order) {
        auto it = doc_.entities.find(id);
        if (it == doc_.entities.end() || is_block_member(id)) continue;
        const Space& space = entity_props(it->second).space;
        if (space.kind == Space::Kind::Paper && paper_block_of(space.layout) != "*Paper_Space")
            continue;
        if (!dxf_version_admits(DXF_OUTPUT_VERSION, dxf_entity_name(it->second))) continue;
        write_entity_record(ctx, it->second, handle_of(doc_, id, next_));
    }
    write_foreign_entities(out, "", 0);
    out.text(0, "ENDSEC");
}

const std::string& DocumentWriter::paper_block_of(LayoutId layout) const {
    // Static because the function returns a reference, which has to stay valid after the call.
    static const std::string first = "*Paper_Space";
    auto it = paper_blocks_.find(layout);
    return it == paper_blocks_.end() ? first : it->second;
}

// Called once per block with its name and record, and once for the entity section with an empty
// name and record 0. Each call writes only the entities that belong there, under their stored
// handles and with their pairs as they were read.
void DocumentWriter::write_foreign_entities(DxfOutput& out, const std::string& block,
                                            std::uint64_t record) {
    const std::pair<std::int16_t, std::string> paper_pair{67, "1"};
    for (const ForeignEntity& f : doc_.foreign_entities) {
        std::uint64_t owner = record;
        if (f.block.empty() && f.layout != 0) {
            // A paper layout's record: in the entity section for the first layout, else in
            // that layout's block.
            const std::string& holder = paper_block_of(f.layout);
            const bool first = holder == "*Paper_Space";
            // In the entity section only the first paper layout passes; in a block only the layout
            // held by exactly that block. An entity of a layout held by "*Paper_Space1" is skipped
            // in the entity section and in "*Paper_Space", and written in "*Paper_Space1".
            if (block.empty() ? !first : (first || holder != block)) continue;
            owner = block_records_.at(holder);
        } else if (f.block != block) {
            continue;
        } else if (block.empty()) {
            // With neither a block nor a layout recorded, the entity's own pair of code 67 and
            // value "1" tells paper space from model space.
            const bool paper =
                std::find(f.pairs.begin(), f.pairs.end(), paper_pair) != f.pairs.end();
            owner = block_records_.at(paper ? "*Paper_Space" : "*Model_Space");
        }
        out.text(0, f.kind);
        out.handle(5, f.handle);
        out.handle(330, owner);
        for (const auto& [code, value] : f.pairs) out.text(code, value);
    }
}

// Builds the file out of order and joins it at the end: planning, tables, objects into a string of
// their own, blocks, entities, and last the header that comes first in the file. The maps are
// filled along the way, so a step moved ahead of the one that numbers its targets would write
// handles of 0.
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
    // Objects that the entities asked for while being written, collected through
    // ctx.owned_objects. They are complete only after write_entities, and belong to the same
    // section as the objects before them, which is why its ENDSEC is written here.
    body += owned_objects_text_;
    out.text(0, "ENDSEC");
    out.text(0, "EOF");

    std::string text;
    text.reserve(body.size() + 1024);
    DxfOutput head(text);
    // Nothing may take a handle after this point, or the seed in the header would be too low.
    write_header(head);
    write_classes(head);
    text += body;
    return text;
}

}  // namespace detail

// Uses a new writer for each call, since plan() expects empty maps and a writer's numbering cannot
// be used a second time.
DxfResult<std::string> write_dxf_document(const core::Document& doc) {
    return detail::DocumentWriter(doc).write();
}

}  // namespace cad::dxf
