// Runs Debian's ezdxf over a written drawing with what it must find there: per entity of the
// entity section its DXF name, layer, colour and key coordinates, taken from the kernel's
// records rather than from the written text.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../../../support/test_temp_dir.h"
#include "../../src/writer_dimension.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/layer.h"

namespace cad::dxf::ezdxf {

using namespace cad::core;
using nlohmann::json;

// The array has three elements even when z is 0; the planar polyline branch builds its own pairs
// instead.
inline json xyz(const Point3D& p) { return json::array({p.x, p.y, p.z}); }
// Kernel angles are in radians while ezdxf reports degrees: M_PI / 2 becomes 90.
inline double deg(double radians) { return radians * 180.0 / M_PI; }

// The DXF name, whether the kind has a standard DXF form, and the attributes ezdxf must see
// (ezdxf attribute names; the script knows a few derived ones: "points", "vertices",
// "control_points", "attribs", "dimtype", "picture", "text").
struct Expected {
    std::string type;
    json attrs = json::object();
};

// The branch is picked at compile time from the concrete kind, and the static_assert in the last
// one stops the build when a new kind has no branch of its own. Only what the entity tells by
// itself is filled in here; expectations() adds what needs the document, such as handles, layer
// names, hatch links and frozen layers.
inline Expected expected_of(const Entity& entity) {
    return visit_entity(
        [](const auto& e) -> Expected {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Line>) {
                return {"LINE", {{"start", xyz(e.start)}, {"end", xyz(e.end)}}};
            } else if constexpr (std::is_same_v<T, Circle>) {
                Expected x{"CIRCLE", {{"center", xyz(e.center)}, {"radius", e.radius}}};
                // Only a tilted circle is asked for its extrusion; for a flat one the attribute is
                // left out, so nothing is expected of it.
                if (circle_is_tilted(e)) x.attrs["extrusion"] = xyz(e.extrusion);
                return x;
            } else if constexpr (std::is_same_v<T, Arc>) {
                return {"ARC",
                        {{"center", xyz(e.center)},
                         {"radius", e.radius},
                         {"start_angle", deg(e.start_angle)},
                         {"end_angle", deg(e.end_angle)}}};
            } else if constexpr (std::is_same_v<T, PointEntity>) {
                return {"POINT", {{"location", xyz(e.location)}}};
            } else if constexpr (std::is_same_v<T, Ellipse>) {
                return {"ELLIPSE",
                        {{"center", xyz(e.center)},
                         {"major_axis", xyz(e.major_axis)},
                         {"ratio", e.radius_ratio}}};
            } else if constexpr (std::is_same_v<T, Polyline>) {
                // is_3d decides for the whole polyline: a planar one lists x and y alone, because
                // an LWPOLYLINE vertex has no z of its own.
                json points = json::array();
                for (const auto& v : e.vertices)
                    points.push_back(e.is_3d ? xyz(v) : json{v.x, v.y});
                // Flags: closed (1) and linetype generation (128).
                const int flags = (e.closed ? 1 : 0) | (e.linetype_generation ? 128 : 0);
                // Flag 8 marks a 3D polyline, so a closed one without linetype generation expects
                // 1 | 8 = 9. A closed planar one with linetype generation expects 1 | 128 = 129.
                if (e.is_3d) return {"POLYLINE", {{"vertices", points}, {"flags", flags | 8}}};
                return {"LWPOLYLINE", {{"points", points}, {"flags", flags}}};
            } else if constexpr (std::is_same_v<T, PolyMesh>) {
                // A mesh shares the DXF name POLYLINE with 3D polylines and face meshes; its
                // vertices are compared but no flags are asked for.
                json points = json::array();
                for (const auto& v : e.vertices) points.push_back(xyz(v));
                return {"POLYLINE", {{"vertices", points}}};
            } else if constexpr (std::is_same_v<T, PolyFaceMesh>) {
                return {"POLYLINE", {}};
            } else if constexpr (std::is_same_v<T, Spline>) {
                json points = json::array();
                for (const auto& v : e.control_points) points.push_back(xyz(v));
                return {"SPLINE", {{"control_points", points}, {"degree", e.degree}}};
            } else if constexpr (std::is_same_v<T, XLine> || std::is_same_v<T, Ray>) {
                return {std::is_same_v<T, XLine> ? "XLINE" : "RAY",
                        {{"start", xyz(e.origin)}, {"unit_vector", xyz(e.direction)}}};
            } else if constexpr (std::is_same_v<T, TextEntity>) {
                // This has to agree with the writer's own choice, or the type would not match. A
                // text without a reference width still counts as MTEXT once it holds the paragraph
                // mark \P, as "two\Plines" does.
                const bool mtext = e.reference_width > 0 || e.text.find("\\P") != std::string::npos;
                return {mtext ? "MTEXT" : "TEXT", {{"insert", xyz(e.position)}, {"text", e.text}}};
            } else if constexpr (std::is_same_v<T, BlockEntity>) {
                json attribs = json::array();
                // attribs is already an array, so each attribute is appended as a two-element
                // array such as ["TAG", "value"], in the order the insert holds them.
                for (const auto& a : e.attributes) attribs.push_back({a.tag, a.value});
                return {"INSERT",
                        {{"name", e.name},
                         {"insert", xyz(e.insert_point)},
                         {"row_count", e.rare().row_count},
                         {"column_count", e.rare().column_count},
                         {"attribs", attribs}}};
            } else if constexpr (std::is_same_v<T, AttDefEntity>) {
                return {"ATTDEF", {{"insert", xyz(e.position)}, {"tag", e.tag}}};
            } else if constexpr (std::is_same_v<T, DimensionEntity>) {
                // Standard codes: 3 diameter, 4 radius, 5 three-point angle (and arc length up to
                // R2013), 9 jogged radius.
                static constexpr int kCodes[] = {0, 1, 5, 4, 3, 6, 5, 9};
                // The position in the dimension_type variant picks the code, so reordering its
                // alternatives or adding one in between shifts kCodes and the index comparisons
                // below. Index 3 maps to code 4 and index 4 to code 3.
                const auto index = e.dimension_type.index();
                // Indices 2 and 6 both give code 5, so it is the entity name that tells an angular
                // dimension from an arc length one.
                const char* type = index == 6   ? "ARC_DIMENSION"
                                   : index == 7 ? "LARGE_RADIAL_DIMENSION"
                                                : "DIMENSION";
                json attrs = {{"dimtype", kCodes[index]},
                              {"text_midpoint", xyz(e.text_position)},
                              {"picture", true}};
                // The stored definition point is compared for indices 0 to 2 and for 6 only.
                // Radius, diameter and jogged dimensions get no defpoint expectation, and
                // ordinates get theirs just below.
                if (index <= 2 || index == 6) attrs["defpoint"] = xyz(e.definition_point);
                if (const auto* o = std::get_if<DimOrdinate>(&e.dimension_type)) {
                    // An ordinate's defpoint is its origin, not the stored definition point. It
                    // comes from the helper in writer_dimension.h, so a change there moves the
                    // expected value too.
                    attrs["defpoint"] = xyz(cad::dxf::detail::ordinate_origin(e, *o));
                }
                return {type, attrs};
            } else if constexpr (std::is_same_v<T, Hatch>) {
                // paths is the number of boundary loops: an outer loop with one island expects 2.
                // The links to boundary objects need the document and are added in expectations().
                return {"HATCH",
                        {{"pattern_name", e.pattern_name},
                         {"paths", e.boundaries.size()},
                         {"hatch_style", e.hatch_style}}};
            } else if constexpr (std::is_same_v<T, SolidEntity>) {
                // Three corners are compared, which a triangle has as well as a four-cornered
                // solid.
                return {e.is_3dface ? "3DFACE" : "SOLID",
                        {{"vtx0", xyz(e.pt1)}, {"vtx1", xyz(e.pt2)}, {"vtx2", xyz(e.pt3)}}};
            } else if constexpr (std::is_same_v<T, RegionEntity>) {
                return {"REGION", {}};
            } else if constexpr (std::is_same_v<T, MlineEntity>) {
                return {"MLINE", {{"style_name", e.style_name}}};
            } else if constexpr (std::is_same_v<T, WipeoutEntity>) {
                return {"WIPEOUT", {}};
            } else if constexpr (std::is_same_v<T, ViewportEntity>) {
                return {"VIEWPORT",
                        {{"center", xyz(e.center)},
                         {"width", e.width},
                         {"height", e.height},
                         {"on", e.viewport_on},
                         {"locked", e.locked}}};
            } else if constexpr (std::is_same_v<T, ToleranceEntity>) {
                return {"TOLERANCE", {{"insert", xyz(e.insertion)}}};
            } else if constexpr (std::is_same_v<T, MLeaderEntity>) {
                return {"MULTILEADER", {}};
            } else if constexpr (std::is_same_v<T, TableEntity>) {
                return {"ACAD_TABLE", {}};
            } else {
                static_assert(std::is_same_v<T, UnderlayEntity>);
                // The names stand in the order of UnderlayType's numeric values; a further
                // underlay type needs its name at the matching place.
                const char* names[] = {"PDFUNDERLAY", "DWFUNDERLAY", "DGNUNDERLAY"};
                return {names[static_cast<int>(e.underlay_type)], {{"insert", xyz(e.insertion)}}};
            }
        },
        entity);
}

// Everything ezdxf must find in the written text of `doc`: its layers and the entities of the
// entity section (block members are written inside their blocks).
inline json expectations(const Document& doc) {
    // Block members live in doc.entities beside the free entities, so their ids are gathered first
    // to let the loop below pass over them.
    std::set<EntityId> members;
    for (const auto& [name, entry] : doc.block_definitions.entries) {
        members.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
    }
    json layers = json::array();
    for (const auto& [name, entry] : doc.layers.entries) layers.push_back(name);
    json entities = json::array();
    for (const Entity* e : collect_entities_in_order(doc)) {
        const EntityProperties& p = entity_props(*e);
        if (members.count(p.id)) continue;
        Expected x = expected_of(*e);
        // DXF handles are hexadecimal: 255 becomes "FF", in capitals and without padding. An
        // entity that has no handle gives "0".
        auto handle_text = [&](const EntityId& id) {
            return fmt::format("{:X}", entity_handle(doc, id).value_or(0));
        };
        if (const auto* h = entity_if<Hatch>(e); h && h->associative) {
            // Each boundary object is named by a loop of the hatch and names the hatch back.
            std::set<std::string> sources;
            for (const EntityId& ref : h->boundary_refs) {
                // A boundary object that is gone from the document is left out. The set drops
                // repeats and gives a fixed order, which is that of the text and not of the
                // number: "10" comes before "A".
                if (get_entity(doc, ref)) sources.insert(handle_text(ref));
            }
            // With no boundary object left, the hatch is expected to be written as not
            // associative, although the record still says it is.
            x.attrs["associative"] = sources.empty() ? 0 : 1;
            x.attrs["sources"] = std::vector<std::string>(sources.begin(), sources.end());
        }
        std::set<std::string> reactors;
        // The links are also looked up from the boundary's side: each associative hatch that
        // refers to this entity must be named by it. The scan covers all of doc.entities for every
        // listed entity, so its cost grows with the square of the drawing's size.
        for (const auto& [key, record] : doc.entities) {
            const auto* h = entity_if<Hatch>(&record);
            if (!h || !h->associative) continue;
            if (std::find(h->boundary_refs.begin(), h->boundary_refs.end(), p.id) !=
                h->boundary_refs.end())
                reactors.insert(handle_text(h->props.id));
        }
        // The key is present only when some hatch follows the entity; otherwise the check is told
        // nothing about reactors.
        if (!reactors.empty())
            x.attrs["reactors"] = std::vector<std::string>(reactors.begin(), reactors.end());
        if (const auto* vp = entity_if<ViewportEntity>(e); vp && !vp->frozen_layers.empty()) {
            std::set<std::string> frozen;
            for (const auto& id : vp->frozen_layers) {
                // The viewport holds layer ids while ezdxf is asked for names; an id that matches
                // no layer is skipped.
                if (const Layer* l = find_layer_by_id(doc.layers, id)) frozen.insert(l->name);
            }
            x.attrs["frozen_layers"] = std::vector<std::string>(frozen.begin(), frozen.end());
        }
        // A linetype the entity names is found on it, whether or not the drawing defined it.
        if (!p.rare().linetype_name.empty()) x.attrs["linetype"] = p.rare().linetype_name;
        // An entity whose layer id matches no layer is expected on layer "0", which is filled in
        // below.
        const Layer* layer = find_layer_by_id(doc.layers, p.layer);
        // 256 is the DXF colour number for ByLayer and 0 the one for ByBlock. A true colour leaves
        // 256 here and is carried by rgb, which stays null for the other kinds.
        int color = 256;
        json rgb = nullptr;
        switch (p.color.kind) {
            case Color::Kind::ByLayer:
                break;
            case Color::Kind::ByBlock:
                color = 0;
                break;
            case Color::Kind::Aci:
                color = p.color.index;
                break;
            case Color::Kind::Rgb:
                // Red takes the high byte: (200, 100, 50) packs to 0xC86432, which is 13132850.
                rgb = (p.color.r << 16) | (p.color.g << 8) | p.color.b;
                break;
        }
        entities.push_back({{"handle", fmt::format("{:X}", entity_handle(doc, p.id).value_or(0))},
                            {"type", x.type},
                            {"layer", layer ? layer->name : "0"},
                            {"color", color},
                            {"rgb", rgb},
                            {"attrs", x.attrs}});
    }
    return {{"layers", layers}, {"entities", entities}};
}

// Writes the text and what ezdxf must find in it next to each other and runs the check script;
// answers its exit status (0: strict load, clean audit, everything found, recover mode keeps
// every entity).
// `no_fixes`: the audit must not repair anything either (a name the file uses and does not
// define is such a repair).
inline int run_ezdxf_check(const std::string& text, const Document& doc, const std::string& name,
                           bool no_fixes = false) {
    const std::string base = vexlora_test::temp_path("vexlora_" + name);
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the script starts. Binary mode keeps the bytes of the text as the writer
    // made them.
    std::ofstream(base + ".dxf", std::ios::binary) << text;
    std::ofstream(base + ".json", std::ios::binary) << expectations(doc).dump();
    // The single quotes keep a path with spaces in one argument, so name must not contain a single
    // quote itself.
    const std::string cmd = "/usr/bin/python3 " VEXLORA_SOURCE_DIR
                            "/kernel/cad-io-dxf/tests/ezdxf_check.py '" +
                            base + ".dxf' '" + base + ".json'" + (no_fixes ? " --no-fixes" : "");
    // On POSIX this is the wait status: a script that exits with 1 gives 256 here. Callers should
    // compare with zero and not with a particular exit code.
    return std::system(cmd.c_str());
}

}  // namespace cad::dxf::ezdxf
