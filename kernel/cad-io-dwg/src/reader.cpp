// read_dwg: the file layout, every object record, then the document: layers, text styles,
// block definitions with their members and attribute definitions, and the drawing's entities.
#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/layout.h"
#include "cad/core/new_document.h"
#include "cad/core/reference_extents.h"
#include "cad/dwg/reader.h"
#include "cad/dxf/dimension_record.h"
#include "file_layout.h"
#include "header_vars.h"
#include "objects.h"

namespace cad::dwg {

namespace {

using detail::ObjectRecord;
using detail::Role;

// Entity and layer lineweights are indices into the standard weights (hundredths of a mm).
constexpr std::array<int, 24> kLineweights = {0,  5,   9,   13,  15,  18,  20,  25,
                                              30, 35,  40,  50,  53,  60,  70,  80,
                                              90, 100, 106, 120, 140, 158, 200, 211};

// Compares byte by byte after folding case. The size test comes first because std::equal reads b
// for the whole length of a, and the casts to unsigned char are needed because std::toupper is
// undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The position of the matching name is cast straight to the enum, so kLineTypeNames must list its
// names in the order of the enum's values. A name outside the list gives nullopt, which
// apply_common takes as a linetype of the file's own.
std::optional<core::LineType> line_type_named(std::string_view name) {
    for (std::size_t i = 0; i < core::kLineTypeNames.size(); ++i) {
        if (iequals(name, core::kLineTypeNames[i])) return static_cast<core::LineType>(i);
    }
    return std::nullopt;
}

// Scans the whole table because the match ignores case: once "Dashed" is in, a record named
// "DASHED" is not added beside it.
bool has_linetype(const core::Document& doc, std::string_view name) {
    for (const auto& [own, entry] : doc.linetypes.entries) {
        if (iequals(own, name)) return true;
    }
    return false;
}

// Turns the decoded records into a document in one pass through build, which moves the result out,
// so an instance serves for one drawing. The maps hold indices into objects_ and hatches_ holds
// pointers into it, so that vector must not be resized or reordered after the constructor.
class Builder {
public:
    // Indexes the records by handle and by owner. If two records share a handle, by_handle_ keeps
    // the later one, while children_ still lists both under their owners.
    Builder(std::vector<ObjectRecord> objects) : objects_(std::move(objects)) {
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            const ObjectRecord& o = objects_[i];
            by_handle_[o.handle] = i;
            // Only mode 0 entities name their owner. Those of modes 1 and 2 belong to paper or
            // model space by the mode alone, and space_of places them without this map.
            if (o.role != Role::Ignored && o.common.mode == 0 && o.common.owner != 0) {
                children_[o.common.owner].push_back(i);
            }
        }
    }

    // The order of the steps matters. read_tables finds the layers and the two space blocks;
    // read_layouts needs the model block to leave it out; read_blocks needs the layout blocks so
    // as not to make definitions of them; read_spaces needs the layouts to place paper entities.
    // The linking steps come after both entity passes because a reference or a hatch can stand
    // before the object it points to.
    DwgRead build(DwgVersion version, std::vector<DwgDroppedObject> dropped,
                  const std::optional<detail::HeaderVars>& header) {
        out_.document = core::new_document();
        out_.summary.version = std::string(dwg_version_name(version));
        out_.summary.skipped = static_cast<std::uint32_t>(dropped.size());
        out_.summary.dropped = std::move(dropped);
        read_tables();
        if (header) {
            detail::apply_header_vars(*header, out_.document, [this](std::uint64_t handle) {
                // Any kind of record may answer here, as no role is checked. An unknown handle
                // gives an empty name.
                const ObjectRecord* o = find(handle);
                return o ? o->name : std::string{};
            });
        }
        read_layouts();
        read_blocks();
        read_spaces();
        link_inserts();
        link_hatch_sources();
        core::reindex_block_users(out_.document);
        core::pack_spatial_index(out_.document);
        return std::move(out_);
    }

private:
    const ObjectRecord* find(std::uint64_t handle) const {
        auto it = by_handle_.find(handle);
        return it == by_handle_.end() ? nullptr : &objects_[it->second];
    }
    // The role test keeps a handle that points to another kind of object from lending its name.
    // Callers take the empty string as "not found" and keep their default or leave the value out.
    std::string name_of(std::uint64_t handle, Role role) const {
        const ObjectRecord* o = find(handle);
        return o && o->role == role ? o->name : std::string{};
    }

    void read_tables() {
        core::Document& doc = out_.document;
        for (const ObjectRecord& o : objects_) {
            // The first text style of a name wins; a later record with the same name is passed
            // over.
            if (o.role == Role::TextStyle && !o.name.empty() && !doc.text_styles.contains(o.name)) {
                doc.text_styles.insert(o.style);
            } else if (o.role == Role::Linetype && !o.name.empty() && !iequals(o.name, "ByLayer") &&
                       !iequals(o.name, "ByBlock") && !has_linetype(doc, o.name)) {
                // The file's own patterns, so that entities and layers naming them draw them.
                doc.linetypes.insert(o.linetype);
            } else if (o.role == Role::BlockHeader) {
                // The handles of the two space blocks are kept because space_of compares owners
                // with them and read_blocks must not turn them into definitions. They stay 0 when
                // the file has no such record.
                if (iequals(o.name, "*Model_Space")) model_ = o.handle;
                if (iequals(o.name, "*Paper_Space")) paper_ = o.handle;
            } else if (o.role == Role::DimStyle && o.dim_style && !o.name.empty()) {
                // The file's values replace a new drawing's style of the same name, as a DXF
                // read does; the text style and arrow blocks it names by handle resolve here.
                core::DimStyle style = o.dim_style->style;
                // An unresolved handle leaves the text style name that the style already carries.
                // Lookups go through objects_, which is complete by now, so the order of the table
                // records does not matter.
                if (std::string text = name_of(o.dim_style->text_style, Role::TextStyle);
                    !text.empty())
                    style.text_style = std::move(text);
                // Handle 0 leaves the name as it stands, but a handle other than 0 that leads to
                // no named block clears it to nullopt.
                const auto block = [&](std::uint64_t handle, std::optional<std::string>& name) {
                    if (handle == 0) return;  // R13 and R14 name them in the style
                    std::string n = name_of(handle, Role::BlockHeader);
                    name = n.empty() ? std::nullopt : std::optional<std::string>(std::move(n));
                };
                block(o.dim_style->leader_block, style.dimldrblk);
                block(o.dim_style->block, style.dimblk);
                block(o.dim_style->block1, style.dimblk1);
                if (doc.dim_styles.contains(style.name))
                    doc.dim_styles.replace(std::move(style));
                else
                    doc.dim_styles.insert(std::move(style));
            } else if (o.role == Role::MlineStyle && o.mline_style && !o.name.empty()) {
                (void)core::add_mline_style(core::edit_member<&core::Document::mline_styles>(doc),
                                            *o.mline_style);
            }
        }
        // Layers take a second pass, so the linetypes they name are already in the document's
        // table. Their colour is clamped to 0 to 255: a record with 256 gets 255 and one with -3
        // gets 0.
        for (const ObjectRecord& o : objects_) {
            if (o.role != Role::Layer || o.name.empty()) continue;
            core::Layer* layer = doc.layers.get(o.name);
            // A layer the new document already has is reused and overwritten. Otherwise one is
            // inserted and fetched again, since the values below are written through a pointer to
            // the stored layer.
            if (!layer) {
                doc.layers.insert(core::new_layer(o.name));
                layer = doc.layers.get(o.name);
            }
            // The file's own values win, for "0" too: its colour and flags are the drawing's.
            layer->color =
                core::Color::aci(static_cast<std::uint8_t>(std::clamp<int>(o.layer.color, 0, 255)));
            layer->visible = !o.layer.off;
            layer->frozen = o.layer.frozen;
            layer->locked = o.layer.locked;
            layer->plottable = o.layer.plottable;
            const std::string lt = name_of(o.ref, Role::Linetype);
            if (!lt.empty()) layer->linetype = lt;
            // Indices below 24 look up the table and become millimetres: index 7 gives 25, so
            // 0.25. Index 29 is stored as -1 and 30 as -2; the others, such as the record's
            // default 31, become -3.
            const int w = o.layer.lineweight;
            layer->lineweight = w < 24    ? kLineweights[w] / 100.0
                                : w == 29 ? -1.0
                                : w == 30 ? -2.0
                                          : -3.0;
            // Entities name their layer by handle, so apply_common, add_foreign and the viewports'
            // frozen layers all depend on this map being filled before an entity is read.
            layers_[o.handle] = layer->id;
            ++out_.summary.layers_ok;
            ++out_.summary.handles_mapped;
        }
    }

    // Copies the record's common data onto the entity. Layers must have been read, and the
    // document must hold a layer "0": it stands in for an unknown layer handle and is dereferenced
    // without a test.
    void apply_common(core::Entity& e, const ObjectRecord& o) const {
        core::EntityProperties& p = core::entity_props(e);
        auto layer = layers_.find(o.common.layer);
        p.layer = layer != layers_.end() ? layer->second : out_.document.layers.get("0")->id;
        // 0 means ByBlock and 1 to 255 are palette indices; everything else, such as the default
        // 256 or a negative value, becomes ByLayer.
        const int c = o.common.color;
        p.color = c == 0                 ? core::Color::by_block()
                  : (c >= 1 && c <= 255) ? core::Color::aci(static_cast<std::uint8_t>(c))
                                         : core::Color::by_layer();
        switch (o.common.ltype_flags) {
            case 0:
                p.linetype = core::LineType::ByLayer;
                break;
            case 1:
                p.linetype = core::LineType::ByBlock;
                break;
            case 2:
                p.linetype = core::LineType::Continuous;
                break;
            default: {
                // A name from the built-in list becomes its enum value and another name is stored
                // as text. If the handle leads to no linetype, the entity keeps the linetype it
                // came with.
                const std::string name = name_of(o.common.ltype, Role::Linetype);
                if (auto kind = line_type_named(name))
                    p.linetype = *kind;
                else if (!name.empty())
                    p.set_linetype_name(name);  // a linetype of the file's own table
                break;
            }
        }
        p.linetype_scale = o.common.ltype_scale;
        p.visible = !o.common.invisible;
        // Index 11 gives 50 in the table and so 0.50 mm; index 29, the record's default, gives
        // ByLayer.
        const int w = o.common.lineweight;
        p.lineweight = w < 24 ? core::LineWeight::value(kLineweights[w] / 100.0)
                              : core::LineWeight::by_layer();
    }

    // The entity an object stands for, with its header; none for markers and unknown kinds.
    std::optional<core::Entity> entity_of(const ObjectRecord& o) {
        std::optional<core::Entity> e;
        switch (o.role) {
            case Role::Shape:
                e = o.shape;
                break;
            case Role::Insert:
                e = o.shape;
                break;
            case Role::Dimension:
                // Besides returning the entity, this leaves the values as read in
                // pending_as_read_, which add stores once the entity is in the document.
                e = dimension_of(o);
                break;
            case Role::Polyline:
                e = polyline_of(o);
                break;
            default:
                break;
        }
        if (!e) return e;
        // The record's one ref field means something else for each kind: here an MLINESTYLE,
        // further down a text style or a block. The role passed to name_of makes sure that it is
        // read as the right one, and an unresolved ref leaves the entity's own style name.
        if (auto* m = core::entity_if<core::MlineEntity>(&*e)) {
            const std::string style = name_of(o.ref, Role::MlineStyle);
            if (!style.empty()) m->style_name = style;
        }
        // For a viewport the sources are the handles of the layers frozen in it, not boundary
        // objects as for a hatch. Handles of unknown layers are passed over.
        if (auto* v = core::entity_if<core::ViewportEntity>(&*e)) {
            for (std::uint64_t h : o.sources) {
                if (auto layer = layers_.find(h); layer != layers_.end())
                    v->frozen_layers.push_back(layer->second);
            }
        }
        if (auto* t = core::entity_if<core::TextEntity>(&*e)) {
            const std::string style = name_of(o.ref, Role::TextStyle);
            if (!style.empty()) t->style_name = style;
        }
        if (auto* b = core::entity_if<core::BlockEntity>(&*e); b && o.role == Role::Insert) {
            // An insert whose block cannot be named has nothing to show, so no entity is made and
            // add counts the record as skipped.
            b->name = name_of(o.ref, Role::BlockHeader);
            if (b->name.empty()) return std::nullopt;
            // Bit 1 says that attributes follow. The chain can also hold records that carry no
            // attribute, and these are passed over.
            if (o.insert_flags & 1) {
                for (std::size_t i : chain(o)) {
                    if (objects_[i].attrib) b->attributes.push_back(*objects_[i].attrib);
                }
            }
        }
        apply_common(*e, o);
        return e;
    }

    // A dimension read as the DXF reader reads the record these values make; what the record
    // held is kept beside it, so that an unchanged dimension saves back with its own points and
    // picture block.
    std::optional<core::Entity> dimension_of(const ObjectRecord& o) {
        // Writes the values as a list of DXF code and text pairs and lets
        // dxf::read_dimension_record build the entity, so both formats share one reading. The
        // order is deliberate: the common values go after the first 100 marker, those of the
        // particular dimension kind after the second. Codes not picked by one of the loops are
        // left out.
        if (!o.dimension) return std::nullopt;
        const detail::DimensionData& d = *o.dimension;
        constexpr double kDegrees = 180.0 / 3.14159265358979323846;
        std::vector<std::pair<std::int16_t, std::string>> pairs;
        const auto real = [&](int code, double v) {
            pairs.emplace_back(static_cast<std::int16_t>(code), fmt::format("{}", v));
        };
        pairs.emplace_back(100, "AcDbDimension");
        const std::string block = name_of(o.ref, Role::BlockHeader);
        if (!block.empty()) pairs.emplace_back(2, block);
        for (const auto& [code, p] : d.points) {
            // One point becomes three pairs, with y at code + 10 and z at code + 20: point 11
            // gives codes 11, 21 and 31.
            if (code == 10 || code == 11 || code == 12)
                real(code, p.x), real(code + 10, p.y), real(code + 20, p.z);
        }
        pairs.emplace_back(70, std::to_string(d.type_code));
        pairs.emplace_back(71, std::to_string(d.attachment));
        if (!d.text.empty()) pairs.emplace_back(1, d.text);
        // Code 42 goes out unchanged, while 53 is an angle and is turned from radians into
        // degrees: 1.5708 becomes about 90.
        for (const auto& [code, v] : d.reals) {
            if (code == 42) real(code, v);
            if (code == 53) real(code, v * kDegrees);
        }
        const std::string style = name_of(d.style, Role::DimStyle);
        if (!style.empty()) pairs.emplace_back(3, style);
        pairs.emplace_back(100, "AcDbSubclass");
        // The points from 13 up belong to the second part: point 13 gives codes 13, 23 and 33
        // here, after the marker above.
        for (const auto& [code, p] : d.points) {
            if (code >= 13) real(code, p.x), real(code + 10, p.y), real(code + 20, p.z);
        }
        for (const auto& [code, v] : d.reals) {
            if (code == 40) real(code, v);
            if (code == 50 || code == 52) real(code, v * kDegrees);
        }
        auto read = dxf::read_dimension_record(pairs);
        if (!read) return std::nullopt;
        // The entity alone is returned, so the values as read travel to add through this member.
        // They cannot be stored here because they are keyed by the entity's id in the document.
        pending_as_read_ = std::move(read->as_read);
        return std::move(read->entity);
    }

    // Gathers points, bulges and widths in three lists with one entry per vertex, so an index
    // means the same vertex in each of them. Records of the chain without a vertex add to none of
    // them.
    core::Polyline polyline_of(const ObjectRecord& o) const {
        std::vector<core::Point3D> points;
        std::vector<double> bulges;
        std::vector<core::PolylineVertex> widths;
        bool any_width = false;
        for (std::size_t i : chain(o)) {
            const ObjectRecord& v = objects_[i];
            if (!v.vertex) continue;
            core::PolylineVertex pv = *v.vertex;
            if (!o.is_3d) {
                // A plane polyline has a single height, so the elevation from the head replaces
                // the z of each vertex.
                pv.point.z = o.elevation;
                // Mirroring x also reverses the turn of the arcs, so the bulge changes sign with
                // it: a vertex at (3, 2) with bulge 0.5 becomes (-3, 2) with bulge -0.5.
                if (o.flipped) {
                    pv.point.x = -pv.point.x;
                    pv.bulge = -pv.bulge;
                }
                // The head's default widths apply only when both of the vertex's widths are zero;
                // a vertex tapering from 0 to 2 keeps its own.
                if (pv.start_width == 0.0 && pv.end_width == 0.0) {
                    pv.start_width = o.default_start_width;
                    pv.end_width = o.default_end_width;
                }
                any_width = any_width || pv.start_width != 0.0 || pv.end_width != 0.0;
            }
            points.push_back(pv.point);
            bulges.push_back(pv.bulge);
            pv.point = {};  // a width record's point stays unset: the vertex holds it
            widths.push_back(pv);
        }
        // Bit 1 of the flags closes the polyline and bit 128, read below, runs the linetype on
        // through the vertices: flags of 129 set both.
        core::Polyline pl = core::new_polyline(std::move(points), (o.poly_flags & 1) != 0);
        pl.is_3d = o.is_3d;
        pl.bulges = std::move(bulges);
        pl.linetype_generation = (o.poly_flags & 128) != 0;
        // A plane polyline of vertex records is saved back the same way.
        pl.vertex_records = !o.is_3d;
        // Widths are attached only when at least one is not zero, which cannot happen for a 3D
        // polyline because any_width is set for plane ones alone.
        if (any_width) pl.vertex_widths = std::move(widths);
        return pl;
    }

    // The owned entities from the first to the last of an owner's chain. A record that does not
    // link its successor is followed by the next object of the map. A chain that loops back or
    // runs off the map ends there.
    std::vector<std::size_t> chain(const ObjectRecord& owner) const {
        // Returns indices into objects_ in drawing order. With the first child at index 10, the
        // last at 12 and no links between them, the result is 10, 11, 12. An owner without a first
        // child, or whose first child is not among the records, gives an empty list.
        std::vector<std::size_t> out;
        auto it = by_handle_.find(owner.first_child);
        if (owner.first_child == 0 || it == by_handle_.end()) return out;
        std::unordered_set<std::size_t> seen;
        std::size_t i = it->second;
        // insert reports false for an index already visited, which ends a chain that links back
        // into itself instead of circling for ever.
        while (seen.insert(i).second) {
            out.push_back(i);
            const ObjectRecord& o = objects_[i];
            // The test stands after the push, so the last child is part of the result.
            if (o.handle == owner.last_child) break;
            if (o.common.next != 0) {
                auto next = by_handle_.find(o.common.next);
                if (next == by_handle_.end()) break;
                i = next->second;
            } else if (i + 1 < objects_.size()) {
                // The neighbour in objects_ is the next record that could be decoded, since
                // dropped objects never enter the vector.
                ++i;
            } else {
                break;
            }
        }
        return out;
    }

    const std::vector<std::size_t>& children(std::uint64_t owner) const {
        // A shared empty list lets the method return a reference even for an owner with no
        // children.
        static const std::vector<std::size_t> kNone;
        auto it = children_.find(owner);
        return it == children_.end() ? kNone : it->second;
    }

    // The record of a kind kept as its DXF record, its entity head first as a DXF file gives
    // it: subclass, paper-space flag, layer, linetype, colour.
    void add_foreign(const ObjectRecord& o, const std::string& block, core::Space space) {
        // Works on a copy, because the pairs are edited below while the record stays as decoded.
        core::ForeignEntity f = *o.foreign;
        std::vector<std::pair<std::int16_t, std::string>> head;
        head.emplace_back(100, "AcDbEntity");
        if (space.kind == core::Space::Kind::Paper) head.emplace_back(67, "1");
        const core::Layer* layer = nullptr;
        if (auto it = layers_.find(o.common.layer); it != layers_.end())
            layer = core::find_layer_by_id(out_.document.layers, it->second);
        head.emplace_back(8, layer ? layer->name : std::string("0"));
        if (o.common.ltype_flags == 1) head.emplace_back(6, "ByBlock");
        if (o.common.ltype_flags == 2) head.emplace_back(6, "Continuous");
        // A handle that leads to no linetype writes no code 6 at all, which in DXF means ByLayer,
        // as it does for flag 0.
        if (o.common.ltype_flags == 3) {
            const std::string name = name_of(o.common.ltype, Role::Linetype);
            if (!name.empty()) head.emplace_back(6, name);
        }
        const int color = o.common.color;
        // The default 256 is not written, since a DXF entity without code 62 is ByLayer. 0 is
        // written and means ByBlock.
        if (color >= 0 && color <= 255) head.emplace_back(62, std::to_string(color));
        if (o.common.ltype_scale != 1.0)
            head.emplace_back(48, fmt::format("{}", o.common.ltype_scale));
        if (o.common.invisible) head.emplace_back(60, "1");
        // A LEADER names its dimension style in code 3, but the record has only the handle, so the
        // name is filled in here. If it does not resolve, the pair is taken out below rather than
        // left with an empty name.
        for (auto& [code, value] : f.pairs) {
            if (f.kind == "LEADER" && code == 3) value = name_of(o.ref, Role::DimStyle);
        }
        if (f.kind == "LEADER" && name_of(o.ref, Role::DimStyle).empty()) {
            std::erase_if(f.pairs, [](const auto& p) { return p.first == 3; });
        }
        f.pairs.insert(f.pairs.begin(), head.begin(), head.end());
        f.block = block;
        if (space.kind == core::Space::Kind::Paper) f.layout = space.layout;
        if (f.kind == "IMAGE") keep_image_definition(o.ref);
        core::Document& doc = out_.document;
        // The record keeps its handle from the file, so the counter must move past it or a new
        // object could be given the same one: with handle 80 and a counter of 75, the counter
        // becomes 81.
        if (doc.next_handle <= f.handle) doc.next_handle = f.handle + 1;
        core::edit_member<&core::Document::foreign_entities>(doc).push_back(std::move(f));
        ++out_.summary.entities_ok;
        ++out_.summary.handles_mapped;
    }

    // The picture file an image shows, kept beside it so that a save writes both.
    void keep_image_definition(std::uint64_t handle) {
        const ObjectRecord* d = find(handle);
        if (!d || d->role != Role::ImageDef) return;
        core::Document& doc = out_.document;
        // Several images can show the same picture file, so a definition already kept under this
        // handle is not added again.
        for (const core::ForeignObject& f : doc.foreign_objects) {
            if (f.handle == handle) return;
        }
        core::ForeignObject f;
        f.kind = "IMAGEDEF";
        f.handle = handle;
        const auto real = [](double v) { return fmt::format("{}", v); };
        // Codes 10 and 20 hold the picture's size in pixels, 11 and 21 the size of one pixel.
        f.pairs = {{100, "AcDbRasterImageDef"},
                   {90, "0"},
                   {1, d->image_def.path},
                   {10, real(d->image_def.width)},
                   {20, real(d->image_def.height)},
                   {11, real(d->image_def.pixel_width)},
                   {21, real(d->image_def.pixel_height)},
                   {280, d->image_def.loaded ? "1" : "0"},
                   {281, std::to_string(d->image_def.resolution_units)}};
        if (doc.next_handle <= handle) doc.next_handle = handle + 1;
        core::edit_member<&core::Document::foreign_objects>(doc).push_back(std::move(f));
    }

    // The total already starts at the number of dropped objects, so it can be higher than the sum
    // of skipped_kinds, which counts only what passes through here. Records without a kind name
    // are gathered under "?".
    void skip(const ObjectRecord& o) {
        ++out_.summary.skipped;
        ++out_.summary.skipped_kinds[o.kind_name.empty() ? std::string("?") : o.kind_name];
    }

    // Adds the entity of a drawing object, or counts it as skipped.
    std::optional<core::EntityId> add(const ObjectRecord& o, core::Space space,
                                      const std::string& block = {}) {
        if (o.role == Role::Unsupported) {
            skip(o);
            return std::nullopt;
        }
        if (o.role == Role::Foreign) {
            // A foreign record goes to its own list and gets no entity id. The nullopt returned
            // here therefore does not mean failure, and in a block the record is tied to its
            // definition by the block name instead of by membership.
            if (o.foreign) add_foreign(o, block, space);
            return std::nullopt;
        }
        // Cleared first, so that values found in it afterwards can only come from the record being
        // added now.
        pending_as_read_.reset();
        std::optional<core::Entity> e = entity_of(o);
        if (!e) {
            // These roles should have given an entity, so a failure is counted. Other roles that
            // give none are left out without counting.
            if (o.role == Role::Shape || o.role == Role::Insert || o.role == Role::Dimension ||
                o.role == Role::Polyline) {
                skip(o);
            }
            return std::nullopt;
        }
        core::entity_props(*e).space = space;
        // The id is taken before the entity is moved into the document, because the lists and maps
        // below are keyed by it.
        const core::EntityId id = core::entity_id(*e);
        if (core::entity_is<core::BlockEntity>(*e)) inserts_.push_back(id);
        // Viewports fill sources too, with layers, hence the test for a hatch. The pointer stays
        // valid because objects_ no longer changes.
        if (!o.sources.empty() && core::entity_is<core::Hatch>(*e)) hatches_.emplace_back(id, &o);
        if (auto* v = core::entity_if<core::ViewportEntity>(&*e);
            v && space.kind == core::Space::Kind::Paper) {
            if (core::Layout* layout = core::find_layout(
                    core::edit_member<&core::Document::layouts>(out_.document), space.layout)) {
                // Files number a layout's viewports in their order, the first being the sheet's.
                layout->viewport_ids.push_back(id);
                // The size after the push is the number: the first viewport of a layout gets 1,
                // the next 2. A viewport that is switched off has status 0 but keeps its number.
                v->id = static_cast<std::int32_t>(layout->viewport_ids.size());
                v->status = v->viewport_on ? v->id : 0;
            }
        }
        // The hatch's paths stand for it only while they gave the loops it is added with.
        const auto* hatch = core::entity_if<core::Hatch>(&*e);
        // Must be computed before the move below, which takes the hatch and its loops away.
        const bool keep_paths =
            hatch && o.hatch_paths &&
            o.hatch_paths->boundaries_fingerprint == core::loops_fingerprint(hatch->boundaries);
        // Adding under the file's own handle is what lets link_hatch_sources find the boundary
        // entities by handle later.
        core::add_entity_with_handle(out_.document, std::move(*e), o.handle);
        if (keep_paths)
            core::edit_member<&core::Document::hatches_as_read>(out_.document)[id] = *o.hatch_paths;
        if (pending_as_read_) {
            core::edit_member<&core::Document::dimensions_as_read>(out_.document)[id] =
                std::move(*pending_as_read_);
            pending_as_read_.reset();
        }
        ++out_.summary.entities_ok;
        ++out_.summary.handles_mapped;
        return id;
    }

    void read_blocks() {
        for (const ObjectRecord& o : objects_) {
            // Blocks that hold a space's entities are not definitions: read_spaces places what
            // they own. Nameless blocks are passed over as well, as nothing could refer to them.
            if (o.role != Role::BlockHeader || o.handle == model_ || o.handle == paper_ ||
                o.name.empty() || layout_blocks_.contains(o.handle))
                continue;
            std::vector<core::EntityId> members;
            std::vector<core::BlockAttributeDefinition> attdefs;
            // Attribute definitions are collected apart from the members. An entity that add
            // cannot turn into one with an id is not listed as a member.
            for (std::size_t i : children(o.handle)) {
                const ObjectRecord& m = objects_[i];
                if (m.role == Role::Attdef) {
                    attdefs.push_back(*m.attdef);
                } else if (auto id = add(m, core::Space::model(), o.name)) {
                    members.push_back(*id);
                }
            }
            core::Document& doc = out_.document;
            if (!attdefs.empty())
                core::put_block_attribute_definitions(doc, o.name, std::move(attdefs));
            // The definition is stored even when it has no members, so that references to an empty
            // block still find it.
            core::put_block_definition(doc, o.name, std::move(members), o.block.base);
            if (core::BlockDefinition* def = doc.block_definitions.get(o.name);
                def && o.block.xref) {
                def->is_xref = true;
                def->xref_path = o.block.xref_path;
            }
        }
    }

    // Layouts of the file's LAYOUT objects, each with the block record that holds its entities.
    void read_layouts() {
        std::vector<const ObjectRecord*> layouts;
        for (const ObjectRecord& o : objects_) {
            if (o.role == Role::Layout && !o.layout.name.empty() && o.layout.name != "Model")
                layouts.push_back(&o);
        }
        // Layouts are added in tab order, and the stable sort keeps the file's order for equal tab
        // numbers.
        std::stable_sort(layouts.begin(), layouts.end(), [](const auto* a, const auto* b) {
            return a->layout.tab_order < b->layout.tab_order;
        });
        for (const ObjectRecord* o : layouts) {
            auto added = core::add_layout(
                core::edit_member<&core::Document::layouts>(out_.document), o->layout.name);
            const auto* id = std::get_if<core::LayoutId>(&added);
            // add_layout can answer with something other than an id; that layout is then left out
            // and its block is not recorded.
            if (!id) continue;
            // emplace keeps the first entry, so if two layouts name the same block, its entities
            // go to the one with the lower tab order.
            if (o->layout.block != 0 && o->layout.block != model_)
                layout_blocks_.emplace(o->layout.block, *id);
        }
    }

    // The space of an entity owned by a space's block record: model space, the layout of a paper
    // block, or the first layout for paper space whose block names no layout.
    std::optional<core::Space> space_of(const ObjectRecord& o) const {
        // Mode 2, or mode 0 with the model block as owner, is model space. The tests against 0
        // matter because a missing space block must not match an entity whose owner is 0.
        const std::uint8_t mode = o.common.mode;
        if (mode == 2 || (mode == 0 && model_ != 0 && o.common.owner == model_))
            return core::Space::model();
        std::uint64_t block = 0;
        if (mode == 1)
            block = paper_;
        else if (mode == 0)
            block = o.common.owner;
        // A layout that names its block is preferred over the fallback below, for mode 1 as well
        // as for an owner given by handle.
        if (auto it = layout_blocks_.find(block); it != layout_blocks_.end())
            return core::Space::paper(it->second);
        if (mode == 1 || (mode == 0 && paper_ != 0 && o.common.owner == paper_)) {
            const core::Layout* first = nullptr;
            // Picks the paper layout with the lowest tab order, the first listed on a tie. A
            // document without one puts these entities into model space rather than losing them.
            for (const core::Layout& l : out_.document.layouts->layouts) {
                if (!l.is_model && l.id != 0 && (!first || l.tab_order < first->tab_order))
                    first = &l;
            }
            return first ? core::Space::paper(first->id) : core::Space::model();
        }
        // The owner is no space, as for a member of an ordinary block. read_spaces then leaves the
        // entity alone, which keeps members added by read_blocks from being added twice.
        return std::nullopt;
    }

    void read_spaces() {
        for (const ObjectRecord& o : objects_) {
            // Table entries, markers and owned parts are not entities of their own. Unsupported is
            // not in the list, so that add can count those records.
            if (o.role == Role::Ignored || o.role == Role::Structural || o.role == Role::Vertex ||
                o.role == Role::Attrib || o.role == Role::Attdef || o.role == Role::Layer ||
                o.role == Role::Linetype || o.role == Role::TextStyle ||
                o.role == Role::BlockHeader || o.role == Role::MlineStyle ||
                o.role == Role::ImageDef || o.role == Role::Layout || o.role == Role::DimStyle) {
                continue;
            }
            if (auto space = space_of(o)) add(o, *space);
        }
    }

    // An associative hatch keeps the entities its boundary was made from.
    void link_hatch_sources() {
        core::Document& doc = out_.document;
        for (const auto& [id, o] : hatches_) {
            auto* h = core::entity_if<core::Hatch>(core::get_entity(doc, id));
            if (!h) continue;
            // Sources that did not become entities are passed over, and one named twice is
            // referenced once, in the order of the file.
            for (std::uint64_t handle : o->sources) {
                auto it = doc.entities.find_handle(handle);
                if (it == doc.entities.end()) continue;
                if (std::find(h->boundary_refs.begin(), h->boundary_refs.end(), it->first) ==
                    h->boundary_refs.end())
                    h->boundary_refs.push_back(it->first);
            }
        }
    }

    // A block reference keeps the block table entry of its definition as its reference.
    void link_inserts() {
        // Covers references inside blocks as well as those in the spaces, since both are added
        // through add.
        for (const core::EntityId& id : inserts_) core::link_block_reference(out_.document, id);
    }

    std::vector<ObjectRecord> objects_;
    std::unordered_map<std::uint64_t, std::size_t> by_handle_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> children_;
    std::unordered_map<std::uint64_t, core::LayerId> layers_;
    std::vector<core::EntityId> inserts_;
    std::vector<std::pair<core::EntityId, const ObjectRecord*>> hatches_;
    std::unordered_map<std::uint64_t, core::LayoutId> layout_blocks_;
    // 0 stands for "no such block in the file".
    std::uint64_t model_ = 0, paper_ = 0;
    std::optional<core::DimensionAsRead> pending_as_read_;  // of the dimension being added
    DwgRead out_;
};

}  // namespace

// Only an unreadable file layout fails the whole read. A record that cannot be used is listed with
// its reason and the rest goes on, so a damaged file can still give a document.
std::variant<DwgRead, DwgError> read_dwg(std::span<const std::uint8_t> bytes) {
    auto layout = detail::read_file_layout(bytes);
    if (auto* e = std::get_if<DwgError>(&layout)) return *e;
    const detail::FileLayout& l = std::get<detail::FileLayout>(layout);
    std::vector<ObjectRecord> objects;
    std::vector<DwgDroppedObject> dropped;
    objects.reserve(l.object_map.size());
    for (const detail::ObjectMapEntry& entry : l.object_map) {
        auto o = detail::read_object(bytes, l, entry);
        if (auto* d = std::get_if<detail::ObjectDrop>(&o)) {
            dropped.push_back({d->handle, std::move(d->kind), d->reason});
            continue;
        }
        objects.push_back(std::move(std::get<ObjectRecord>(o)));
    }
    // The header variables are optional: without them, build keeps the settings of a new document.
    const auto header =
        detail::read_header_vars(l.header, l.r2000, l.version == DwgVersion::AC1012);
    return Builder(std::move(objects)).build(l.version, std::move(dropped), header);
}

}  // namespace cad::dwg
