// The OBJECTS section of the document writer: the dictionary tree with its records, layouts
// with their plot settings, multiline styles, materials, underlay definitions and the objects of
// other kinds kept as read.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cad/dxf/reader_values.h"
#include "table_fields.h"
#include "writer_document.h"

namespace cad::dxf::detail {

namespace {

// Prints the OBJECTS section in two stages: write_objects first gives handles to the dictionaries,
// styles, materials, groups and underlay definitions, then prints the records that refer to them.
// That order is needed because a dictionary lists its entries before the records they name. The
// tree is printed by write_dictionary, which calls itself for nested dictionaries and has
// list_own_entries add what the writer keeps itself. Handles of layouts, block records and the
// plot style must already be set on entry. The section is left open at the end so that more
// objects can follow.
const char* paper_media_name(const PaperSize& p) {
    switch (p.kind) {
        case PaperSize::Kind::A0:
            return "ISO_A0_(841.00_x_1189.00_MM)";
        case PaperSize::Kind::A1:
            return "ISO_A1_(594.00_x_841.00_MM)";
        case PaperSize::Kind::A2:
            return "ISO_A2_(420.00_x_594.00_MM)";
        case PaperSize::Kind::A3:
            return "ISO_A3_(297.00_x_420.00_MM)";
        case PaperSize::Kind::A4:
            return "ISO_A4_(210.00_x_297.00_MM)";
        case PaperSize::Kind::Letter:
            return "ANSI_A_(8.50_x_11.00_In)";
        case PaperSize::Kind::Legal:
            return "ANSI_B_(11.00_x_17.00_In)";
        case PaperSize::Kind::AnsiA:
            return "ANSI_A_(8.50_x_11.00_In)";
        case PaperSize::Kind::AnsiB:
            return "ANSI_B_(11.00_x_17.00_In)";
        case PaperSize::Kind::AnsiC:
            return "ANSI_C_(17.00_x_22.00_In)";
        case PaperSize::Kind::AnsiD:
            return "ANSI_D_(22.00_x_34.00_In)";
        case PaperSize::Kind::AnsiE:
            return "ANSI_E_(34.00_x_44.00_In)";
        case PaperSize::Kind::Custom:
            return "UserDefinedMetric";
    }
    return "UserDefinedMetric";
}

// Landscape swaps the two sides, so a sheet of 297 by 420 is written as 420 by 297.
std::pair<double, double> oriented_paper(const PageSetup& s) {
    double w = s.paper_size.width(), h = s.paper_size.height();
    if (s.orientation == Orientation::Landscape) std::swap(w, h);
    return {w, h};
}

}  // namespace

// Numbers a dictionary before its children, in entry order. Putting the id into the map before
// descending marks it as visited, so a dictionary reached twice, or one that contains itself, gets
// one handle and the recursion ends.
void DocumentWriter::number_dictionary(std::uint64_t id) {
    if (!dictionary_handles_.emplace(id, 0).second) return;
    dictionary_handles_[id] = take();
    if (const Dictionary* dict = doc_.dictionaries->find(id)) {
        for (const auto& [key, value] : *dict) {
            // A nested entry whose dictionary the document lacks gets no handle; write_dictionary
            // leaves out the same entries.
            const auto* nested = std::get_if<NestedDictionary>(&value);
            if (nested && doc_.dictionaries->find(nested->id) != nullptr)
                number_dictionary(nested->id);
        }
    }
}

// Adds entries to the dictionary record being printed, so it must run before another record
// starts. A name that is not one of the standard ones adds nothing.
void DocumentWriter::list_own_entries(DxfOutput& out, const std::string& dictionary) {
    auto list = [&](const auto& handles) {
        for (const auto& [key, h] : handles) {
            out.text(3, key);
            out.handle(350, h);
        }
    };
    if (dictionary == "ACAD_LAYOUT") {
        // The handles stand in the same order as the layouts and are matched by index, so both
        // lists must have the same length.
        for (std::size_t i = 0; i < doc_.layouts->layouts.size(); ++i) {
            out.text(3, doc_.layouts->layouts[i].name);
            out.handle(350, layout_handles_[i]);
        }
    } else if (dictionary == "ACAD_MLINESTYLE") {
        list(mline_style_handles_);
    } else if (dictionary == "ACAD_MATERIAL") {
        list(material_handles_);
    } else if (dictionary == "ACAD_GROUP") {
        list(group_handles_);
    } else if (dictionary == "ACAD_PLOTSTYLENAME") {
        // Every layer names the plot style "Normal" by handle: it must be there.
        out.text(3, "Normal");
        out.handle(350, normal_plot_style_);
    }
    for (int kind = 0; kind < 3; ++kind) {
        if (dictionary != kUnderlayDictionaries[kind]) continue;
        // The definitions of the three kinds share one map, and the first part of the key is the
        // index into kUnderlayDictionaries. The filter keeps a DWF definition, kind 1, out of the
        // PDF list.
        for (const auto& [key, h] : underlay_defs_) {
            if (key.first != kind) continue;
            out.text(3, key.second);
            out.handle(350, h);
        }
    }
}

// Prints one dictionary, then the records it holds, then its nested dictionaries. `written` is
// shared by the whole tree, so a dictionary reached by two paths is printed once, under the owner
// that came first.
void DocumentWriter::write_dictionary(DxfOutput& out, std::uint64_t doc_id, std::uint64_t owner,
                                      const std::string& name, std::set<std::uint64_t>& written) {
    if (!written.insert(doc_id).second) return;
    const Dictionary* dict = doc_.dictionaries->find(doc_id);
    // Throws if the dictionary was not numbered, so number_dictionary must have covered the tree
    // before printing starts.
    std::uint64_t handle = dictionary_handles_.at(doc_id);
    out.text(0, "DICTIONARY");
    out.handle(5, handle);
    out.handle(330, owner);
    out.text(100, "AcDbDictionary");
    out.integer(281, 1);
    // Records cannot be nested in DXF, so both lists put off what the entries point to until this
    // dictionary's own record is complete.
    std::vector<std::pair<std::uint64_t, const XRecordData*>> xrecords;
    std::vector<std::uint64_t> nested;
    if (dict) {
        for (const auto& [key, value] : *dict) {
            if (const auto* n = std::get_if<NestedDictionary>(&value)) {
                auto it = dictionary_handles_.find(n->id);
                if (it == dictionary_handles_.end() || doc_.dictionaries->find(n->id) == nullptr) {
                    continue;
                }
                out.text(3, key);
                out.handle(350, it->second);
                nested.push_back(n->id);
            } else if (const auto* data = std::get_if<XRecordData>(&value)) {
                // Extension records are numbered while printing, so their handles come after those
                // that write_objects gave out beforehand.
                auto h = take();
                out.text(3, key);
                out.handle(350, h);
                xrecords.emplace_back(h, data);
            } else if (const auto* ref = std::get_if<std::string>(&value)) {
                // A reference as read names an object of the file: written only when that
                // object is kept under its handle.
                auto h = to_handle(*ref);
                if (h && foreign_object_handles_.count(*h)) {
                    out.text(3, key);
                    out.handle(350, *h);
                }
            }
            // An entry without a value points nowhere.
        }
    }
    // The program's own records of the standard dictionaries.
    list_own_entries(out, name);
    // The kept pairs are replayed in order under the handles listed above, with this dictionary as
    // the owner.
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
    // The drawing's own dictionaries go in first. The later emplace calls do not replace an
    // existing name, so a 0 marks just those that the drawing lacks.
    for (const auto& [name, id] : doc_.dictionaries->named) named[name] = id;
    for (const char* required :
         {"ACAD_GROUP", "ACAD_LAYOUT", "ACAD_MLINESTYLE", "ACAD_MATERIAL", "ACAD_PLOTSTYLENAME"}) {
        named.emplace(required, 0);
    }
    // Several definitions of one kind ask for the same dictionary, and it is added once.
    for (const auto& [key, h] : underlay_defs_) named.emplace(kUnderlayDictionaries[key.first], 0);
    // Handles follow the tree (names, then entries, in order), not the document's own ids, so
    // that a drawing read back from its file numbers its dictionaries the same way.
    root_ = take();
    std::map<std::string, std::uint64_t> named_handles;
    // The map is sorted by name, which fixes the order of numbering. A name whose id is 0 or leads
    // to no dictionary gets a handle directly, since there is no tree below it to number.
    for (const auto& [name, id] : named) {
        if (id != 0 && doc_.dictionaries->find(id) != nullptr) {
            number_dictionary(id);
            named_handles[name] = dictionary_handles_.at(id);
        } else {
            named_handles[name] = take();
        }
    }
    layout_dict_ = named_handles.at("ACAD_LAYOUT");
    mline_dict_ = named_handles.at("ACAD_MLINESTYLE");
    material_dict_ = named_handles.at("ACAD_MATERIAL");
    // These handles are taken before anything is printed, because the dictionaries that list them
    // come out ahead of the styles, materials and groups themselves.
    for (const auto& [name, style] : doc_.mline_styles) mline_style_handles_[name] = take();
    for (const auto& [name, m] : doc_.materials) material_handles_[name] = take();
    for (const auto& [name, g] : doc_.groups) group_handles_[name] = take();
    // The map already holds the kinds and file names as keys; here the handles are filled in, and
    // the dictionary that will own the definitions is noted by kind.
    for (auto& [key, h] : underlay_defs_) {
        h = take();
        underlay_dicts_[key.first] = named_handles.at(kUnderlayDictionaries[key.first]);
    }

    out.text(0, "DICTIONARY");
    out.handle(5, root_);
    // The root is the one dictionary with owner 0; the named ones below have the root as owner.
    out.handle(330, 0);
    out.text(100, "AcDbDictionary");
    out.integer(281, 1);
    std::map<std::string, std::uint64_t> root_entries = named_handles;
    for (const ForeignObject& f : doc_.foreign_objects) {
        // Objects kept as read hang on the root under their old names and handles. A named
        // dictionary of the same name wins, because emplace does not overwrite.
        if (!f.root_name.empty()) root_entries.emplace(f.root_name, f.handle);
    }
    for (const auto& [name, h] : root_entries) {
        out.text(3, name);
        out.handle(350, h);
    }
    // One set serves all the named dictionaries, so one that is listed under two names is still
    // printed once.
    std::set<std::uint64_t> written;
    for (const auto& [name, id] : named) {
        if (id != 0 && doc_.dictionaries->find(id) != nullptr) {
            write_dictionary(out, id, root_, name, written);
            continue;
        }
        // A standard dictionary the drawing does not hold: its entries are the program's own.
        out.text(0, "DICTIONARY");
        out.handle(5, named_handles.at(name));
        out.handle(330, root_);
        out.text(100, "AcDbDictionary");
        out.integer(281, 1);
        list_own_entries(out, name);
    }

    // This is the object that the "Normal" entry of the plot style dictionary points to, so its
    // handle must equal the one listed there.
    out.text(0, "ACDBPLACEHOLDER");
    out.handle(5, normal_plot_style_);
    out.handle(330, named_handles.at("ACAD_PLOTSTYLENAME"));

    // Layouts with their plot settings.
    for (std::size_t i = 0; i < doc_.layouts->layouts.size(); ++i) {
        const auto& l = doc_.layouts->layouts[i];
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
        // Centring adds 4 and fitting adds 16, so a layout with both has 20. Fitting is stated a
        // second time in code 75 below, and the two must agree.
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
        // From here on the codes belong to the layout and no longer to its plot settings. Codes
        // such as 1, 70 and 76 occur in both parts with different meanings, so no line may move
        // across this marker.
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
        // This second 330 ties the layout to the block record that holds its entities, while the
        // first one names the owner. The lookup throws if the layout's block has no record.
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
        // Colour 256 is ByLayer and is written when the style has no fill colour of its own.
        out.integer(62, st.fill_color ? color_number(*st.fill_color) : 256);
        out.degrees(51, st.start_angle);
        out.degrees(52, st.end_angle);
        // The count must match the elements that follow, as a reader uses it to know how many
        // offset, colour and linetype groups to expect.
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
        out.text(1001, kOwnAppName);
        // Both lists use code 1070 with nothing between them, so their order and lengths are what
        // separates signed from unsigned values. The optional text comes last and is left out when
        // absent.
        for (auto v : m.signed_settings) out.integer(1070, v);
        for (auto v : m.unsigned_settings) out.integer(1070, v);
        out.real(1040, m.factor);
        if (m.extra) out.text(1000, *m.extra);
    }

    // Named groups with their members; a member the file does not hold is left out.
    const std::uint64_t group_dict = named_handles.at("ACAD_GROUP");
    for (const auto& [name, g] : doc_.groups) {
        out.text(0, "GROUP");
        out.handle(5, group_handles_.at(name));
        // The dictionary of groups is named twice, as a reactor inside the braces and as the owner
        // after them.
        out.text(102, "{ACAD_REACTORS");
        out.handle(330, group_dict);
        out.text(102, "}");
        out.handle(330, group_dict);
        out.text(100, "AcDbGroup");
        out.escaped(300, g.description);
        out.integer(70, g.unnamed ? 1 : 0);
        out.integer(71, g.selectable ? 1 : 0);
        for (const EntityId& id : g.entity_ids) {
            // A group may still list an entity that has been erased, and such ids are passed over.
            // A handle of 0 is passed over too, because it would point to nothing.
            if (!doc_.entities.count(id)) continue;
            if (const EntityHandle h = doc_.entities.handle_of(id); h != 0) out.handle(340, h);
        }
    }

    // Underlay definitions, one per file and kind.
    const char* def_names[] = {"PDFDEFINITION", "DWFDEFINITION", "DGNDEFINITION"};
    // The kind, 0 to 2, picks the record name and the owning dictionary, and the second part of
    // the key is written as the file name.
    for (const auto& [key, h] : underlay_defs_) {
        out.text(0, def_names[key.first]);
        out.handle(5, h);
        out.handle(330, underlay_dicts_.at(key.first));
        out.text(100, "AcDbUnderlayDefinition");
        out.text(1, key.second);
        out.text(2, key.first == 0 ? "1" : "");
    }
    // Runs after the numbering because the references these objects hold to dictionaries are
    // translated through dictionary_handles_.
    write_foreign_objects(out);
}

// Looks among the kept objects, the entities and the kept entities, cheapest lookups first. The
// last one is a linear search, which runs for each handle the others do not know.
bool DocumentWriter::writes_record(std::uint64_t handle) const {
    if (foreign_object_handles_.count(handle)) return true;
    if (doc_.entities.has_handle(handle)) return true;
    return std::any_of(doc_.foreign_entities.begin(), doc_.foreign_entities.end(),
                       [&](const ForeignEntity& f) { return f.handle == handle; });
}

// Replays the pairs of each object as read, apart from references to dictionaries, which got new
// handles, and reactors that are gone. The object keeps its own handle, so references to it from
// elsewhere stay valid.
void DocumentWriter::write_foreign_objects(DxfOutput& out) {
    for (const ForeignObject& f : doc_.foreign_objects) {
        out.text(0, f.kind);
        out.handle(5, f.handle);
        // A cursor into dictionary_refs, which pairs a position in `pairs` with a dictionary id.
        // It moves forward only, so the references must be sorted by position.
        std::size_t ref = 0;
        bool reactors = false;
        for (std::size_t i = 0; i < f.pairs.size(); ++i) {
            const auto& [code, value] = f.pairs[i];
            // Any 102 resets the flag, so the closing brace ends the group. An owner stored under
            // 330 outside the braces is therefore not mistaken for a reactor.
            if (code == 102) reactors = value == "{ACAD_REACTORS";
            while (ref < f.dictionary_refs.size() && f.dictionary_refs[ref].first < i) ++ref;
            if (ref < f.dictionary_refs.size() && f.dictionary_refs[ref].first == i) {
                // The code stays and the value becomes the dictionary's new handle: a reference
                // (2, 7) replaces the value of the third pair by the handle given to dictionary 7.
                // An id of 0, or one that was not numbered, leads to the root, so the link still
                // ends at a dictionary in the file.
                const std::uint64_t id = f.dictionary_refs[ref].second;
                auto it = dictionary_handles_.find(id);
                out.handle(code, id != 0 && it != dictionary_handles_.end() ? it->second : root_);
                continue;
            }
            // A reactor erased since the file was read is no longer notified.
            if (reactors && code == 330) {
                // A value that does not parse as a handle is written unchanged. Reactors that are
                // dictionaries listed in dictionary_refs were dealt with above, which matters
                // because writes_record does not know dictionaries.
                auto h = to_handle(value);
                if (h && !writes_record(*h)) continue;
            }
            out.text(code, value);
        }
    }
}

}  // namespace cad::dxf::detail
