// The OBJECTS pass: page setups of LAYOUT objects, DICTIONARY and XRECORD objects linked by
// handle into the drawing's dictionaries once every object is read, and objects of kinds the
// kernel does not model kept as read when everything they refer to is kept too.
#include <algorithm>
#include <map>
#include <set>

#include "cad/core/change_journal.h"
#include "cad/core/dictionary.h"
#include "cad/core/entity_store.h"
#include "cad/core/layout.h"
#include "reader_sections.h"
#include "reference_clip.h"

namespace cad::dxf::detail {

namespace {

// The last value of a code among the pairs.
std::optional<std::string_view> last_of(PairSpan pairs, std::int32_t code) {
    std::optional<std::string_view> out;
    for (const GroupPair& p : pairs) {
        if (p.code == code) out = p.value;
    }
    return out;
}

double last_real(PairSpan pairs, std::int32_t code, double fallback) {
    auto v = last_of(pairs, code);
    return v ? real_value_or(*v, fallback) : fallback;
}

void read_layout_object(const Record& r, core::Document& doc, ReadState& state) {
    // The plot settings come before the "AcDbLayout" marker, the layout's own data after it;
    // both parts carry a 70 of their own.
    PairSpan body = r.body();
    std::size_t split = body.size();
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i].code == 100 && body[i].value == "AcDbLayout") {
            split = i;
            break;
        }
    }
    PairSpan plot = body.first(split);
    std::vector<std::string_view> names;
    for (const GroupPair& p : body) {
        if (p.code == 1) names.push_back(p.value);
    }
    if (names.size() < 2) return;  // no layout name: only a page setup name
    const std::string name = decode_text(names.back());

    core::PageSetup s;
    const double width = last_real(plot, 44, 210.0);
    const double height = last_real(plot, 45, 297.0);
    // The sheet is kept upright like the named sizes, its turn in the orientation: the writer
    // turns it back by the orientation, so a wide custom sheet read as it lies would be
    // written turned once more.
    s.paper_size = paper_from_size(std::min(width, height), std::max(width, height));
    const std::int32_t flags = to_int(last_of(plot, 70).value_or("")).value_or(0);
    // Plot settings of the standard form carry a standard scale type (75) or a scale factor
    // (147); the older form of our own files has neither and its own use of 6 and the margins.
    const bool standard = last_of(plot, 75) || last_of(plot, 147);
    if (standard) {
        s.left = last_real(plot, 40, 6.35);
        s.bottom = last_real(plot, 41, 6.35);
        s.right = last_real(plot, 42, 6.35);
        s.top = last_real(plot, 43, 6.35);
        s.plot_offset_x = last_real(plot, 46, 0.0);
        s.plot_offset_y = last_real(plot, 47, 0.0);
        const double paper_units = last_real(plot, 142, 1.0);
        const double drawing_units = last_real(plot, 143, 1.0);
        const bool inches = to_int(last_of(plot, 72).value_or("")).value_or(1) == 0;
        s.plot_scale =
            drawing_units != 0.0 ? paper_units / drawing_units * (inches ? 25.4 : 1.0) : 1.0;
        s.plot_centered = (flags & 4) != 0;
        s.plot_to_fit = (flags & 16) != 0 && to_int(last_of(plot, 75).value_or("0")) == 0;
        const std::int32_t turn = to_int(last_of(plot, 73).value_or("")).value_or(0);
        const bool turned = turn == 1 || turn == 3;
        s.orientation =
            (width > height) != turned ? core::Orientation::Landscape : core::Orientation::Portrait;
    } else {
        s.plot_offset_x = last_real(plot, 40, 0.0);
        s.plot_offset_y = last_real(plot, 41, 0.0);
        s.left = last_real(plot, 42, 6.35);
        s.bottom = last_real(plot, 43, 6.35);
        s.right = last_real(plot, 46, 6.35);
        s.top = last_real(plot, 47, 6.35);
        s.plot_scale = last_real(plot, 48, 1.0);
        s.plot_centered = last_of(plot, 6) == std::string_view("1");
        s.plot_to_fit = (flags & 16) != 0;
        s.orientation = width > height ? core::Orientation::Landscape : core::Orientation::Portrait;
    }

    if (name == "Model") {
        if (core::Layout* model =
                core::find_layout(core::edit_member<&core::Document::layouts>(doc), 0))
            model->page_setup = s;
        return;
    }
    auto added = core::add_layout(core::edit_member<&core::Document::layouts>(doc), name);
    if (auto* id = std::get_if<core::LayoutId>(&added)) {
        core::find_layout(core::edit_member<&core::Document::layouts>(doc), *id)->page_setup = s;
        // The layout's own data ends with the block record that holds its entities.
        std::optional<std::uint64_t> record;
        for (const GroupPair& p : body.subspan(split)) {
            if (p.code == 330) record = to_handle(p.value);
        }
        if (record) state.layout_records.emplace_back(*id, *record);
    }
}

void read_mline_style_object(const Record& r, core::Document& doc) {
    core::MLineStyle s;
    s.name = r.text_or(2, "Standard");
    s.description = r.text_or(3, "");
    s.flags = static_cast<std::uint32_t>(r.int_or(70, 0));
    const std::int32_t fill = r.int_or(62, 256);
    if (fill == 0)
        s.fill_color = core::Color::by_block();
    else if (fill >= 1 && fill <= 255)
        s.fill_color = core::Color::aci(static_cast<std::uint8_t>(fill));
    s.start_angle = r.angle_or(51, 1.5707963267948966);
    s.end_angle = r.angle_or(52, 1.5707963267948966);
    const std::int32_t count = r.int_or(71, 0);
    PairSpan body = r.body();
    for (std::size_t i = 0; i < body.size() && static_cast<std::int32_t>(s.elements.size()) < count;
         ++i) {
        if (body[i].code != 49) continue;
        core::MLineStyleElement e;
        e.offset = real_value_or(body[i].value, 0.0);
        for (std::size_t k = i + 1; k < body.size() && body[k].code != 49; ++k) {
            if (body[k].code == 62) {
                const std::int32_t c = to_int(body[k].value).value_or(256);
                e.color = c == 0               ? core::Color::by_block()
                          : c >= 1 && c <= 255 ? core::Color::aci(static_cast<std::uint8_t>(c))
                                               : core::Color::by_layer();
            }
            if (body[k].code == 6) e.linetype = decode_text(body[k].value);
        }
        s.elements.push_back(std::move(e));
    }
    core::add_mline_style(core::edit_member<&core::Document::mline_styles>(doc), std::move(s));
}

void read_material_object(const Record& r, core::Document& doc) {
    core::Material m;
    m.name = r.text_or(1, "unnamed");
    m.description = r.text_or(2, "");
    if (auto own = OwnData::of(r)) {
        for (auto& v : m.signed_settings) v = static_cast<std::int8_t>(own->integer(-128));
        for (auto& v : m.unsigned_settings) v = static_cast<std::uint8_t>(own->integer(255));
        m.factor = own->real(1.0);
        if (!own->done()) m.extra = own->text();
    }
    core::add_material(core::edit_member<&core::Document::materials>(doc), std::move(m));
}

// XRECORD data: the pairs after its subclass marker and cloning flag; a record without the
// marker keeps every pair but its handle.
core::XRecordData xrecord_data(const Record& r) {
    PairSpan body = r.body();
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i].code == 100 && body[i].value == "AcDbXrecord") {
            start = i + 1;
            if (start < body.size() && body[start].code == 280) ++start;
            break;
        }
    }
    core::XRecordData data;
    bool handle_seen = start > 0;
    for (std::size_t i = start; i < body.size(); ++i) {
        if (body[i].code == 5 && !handle_seen) {
            handle_seen = true;
            continue;
        }
        data.emplace_back(static_cast<std::int16_t>(body[i].code), std::string(body[i].value));
    }
    return data;
}

struct DictionaryRecord {
    std::optional<std::uint64_t> handle;
    std::vector<std::pair<std::string, std::string_view>> entries;  // name, target handle text
};

// Objects the kernel models, or whose content the writer makes itself (standard styles,
// scales, plot settings, the draw order, indexes): keeping them as read would list them twice.
bool written_by_the_kernel(std::string_view kind) {
    static constexpr std::string_view kinds[] = {"DICTIONARY",      "ACDBDICTIONARYWDFLT",
                                                 "XRECORD",         "LAYOUT",
                                                 "MLINESTYLE",      "MATERIAL",
                                                 "PDFDEFINITION",   "DWFDEFINITION",
                                                 "DGNDEFINITION",   "ACDBPLACEHOLDER",
                                                 "GROUP",           "SCALE",
                                                 "MLEADERSTYLE",    "TABLESTYLE",
                                                 "VISUALSTYLE",     "CELLSTYLEMAP",
                                                 "SORTENTSTABLE",   "PLOTSETTINGS",
                                                 "DICTIONARYVAR",   "LAYER_INDEX",
                                                 "SPATIAL_INDEX",   "SPATIAL_FILTER",
                                                 "LAYER_FILTER",    "FIELD",
                                                 "FIELDLIST",       "SUN",
                                                 "DIMASSOC",        "DBCOLOR",
                                                 "DETAILVIEWSTYLE", "SECTIONVIEWSTYLE"};
    for (std::string_view k : kinds) {
        if (k == kind) return true;
    }
    return false;
}

// Group codes whose values name other records of the file by handle.
bool is_reference_code(std::int16_t code) {
    return (code >= 330 && code <= 369) || (code >= 390 && code <= 399);
}

// An object of another kind as read: its pairs after the handle, without the extension
// dictionary group (extension dictionaries of such objects are not kept).
core::ForeignObject foreign_object(const Record& r, std::uint64_t handle) {
    core::ForeignObject f;
    f.kind = std::string(r.name());
    f.handle = handle;
    bool handle_seen = false, skipping = false;
    for (const GroupPair& p : r.body()) {
        if (p.code == 5 && !handle_seen) {
            handle_seen = true;
            continue;
        }
        if (p.code == 102) {
            if (!p.value.empty() && p.value.front() == '{') {
                skipping = p.value == "{ACAD_XDICTIONARY";
                if (skipping) continue;
            } else if (skipping) {
                skipping = false;
                continue;
            }
        }
        if (skipping) continue;
        f.pairs.emplace_back(static_cast<std::int16_t>(p.code), std::string(p.value));
    }
    return f;
}

// Keeps the objects of other kinds whose every reference names something the drawing writes
// back: a reachable dictionary (noted for renumbering), an entity, a kept entity of another
// kind or another kept object. Dropping one object can strand another, so this repeats until
// nothing more is dropped.
void keep_foreign_objects(std::vector<core::ForeignObject> candidates,
                          std::optional<std::uint64_t> root,
                          const std::map<std::uint64_t, std::uint64_t>& by_handle,
                          core::Document& doc) {
    std::set<std::uint64_t> reachable;
    std::vector<std::uint64_t> pending;
    for (const auto& [name, id] : doc.dictionaries->named) pending.push_back(id);
    while (!pending.empty()) {
        const std::uint64_t id = pending.back();
        pending.pop_back();
        if (!reachable.insert(id).second) continue;
        if (const core::Dictionary* d = doc.dictionaries->find(id)) {
            for (const auto& [key, value] : *d) {
                if (const auto* n = std::get_if<core::NestedDictionary>(&value))
                    pending.push_back(n->id);
            }
        }
    }
    auto dictionary_of = [&](std::uint64_t h) -> std::optional<std::uint64_t> {
        if (root && h == *root) return 0;
        auto it = by_handle.find(h);
        if (it != by_handle.end() && reachable.count(it->second)) return it->second;
        return std::nullopt;
    };
    std::set<std::uint64_t> others;
    for (auto it = doc.entities.begin(); it != doc.entities.end(); ++it) {
        others.insert(doc.entities.handle_at(it));
    }
    for (const auto& f : doc.foreign_entities) others.insert(f.handle);
    // A handle the file gave something else as well cannot name the object too.
    std::set<std::uint64_t> kept;
    for (const auto& f : candidates) {
        if (!others.count(f.handle) && !by_handle.count(f.handle) && (!root || *root != f.handle))
            kept.insert(f.handle);
    }
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (const auto& f : candidates) {
            if (!kept.count(f.handle)) continue;
            for (const auto& [code, value] : f.pairs) {
                if (!is_reference_code(code)) continue;
                const auto h = to_handle(value);
                if (!h || *h == 0 || dictionary_of(*h) || others.count(*h) || kept.count(*h))
                    continue;
                kept.erase(f.handle);
                dropped = true;
                break;
            }
        }
    }
    for (auto& f : candidates) {
        if (!kept.count(f.handle)) continue;
        for (std::size_t i = 0; i < f.pairs.size(); ++i) {
            if (!is_reference_code(f.pairs[i].first)) continue;
            if (auto h = to_handle(f.pairs[i].second)) {
                if (auto id = dictionary_of(*h)) f.dictionary_refs.emplace_back(i, *id);
            }
        }
        if (!f.root_name.empty())
            core::edit_member<&core::Document::dictionaries>(doc).named.erase(f.root_name);
        if (doc.next_handle <= f.handle) doc.next_handle = f.handle + 1;
        core::edit_member<&core::Document::foreign_objects>(doc).push_back(std::move(f));
    }
}

// A GROUP object: its members by handle; its name is its entry in the group dictionary.
struct GroupRecord {
    std::string description;
    bool unnamed = false;
    bool selectable = true;
    std::vector<std::uint64_t> members;
};

GroupRecord group_record(const Record& r) {
    GroupRecord g;
    g.description = r.text_or(300, "");
    g.unnamed = r.int_or(70, 0) != 0;
    g.selectable = r.int_or(71, 1) != 0;
    for (const GroupPair& p : r.body()) {
        if (p.code == 340) {
            if (auto h = to_handle(p.value)) g.members.push_back(*h);
        }
    }
    return g;
}

// The named groups: each entry of the group dictionary that names a GROUP object, with the
// members the drawing holds as entities.
void read_groups(const std::vector<DictionaryRecord>& dictionaries,
                 const std::map<std::uint64_t, GroupRecord>& groups, core::Document& doc) {
    if (groups.empty() || dictionaries.empty()) return;
    std::optional<std::uint64_t> group_dictionary;
    for (const auto& [name, target] : dictionaries.front().entries) {
        if (name == "ACAD_GROUP") group_dictionary = to_handle(target);
    }
    if (!group_dictionary) return;
    for (const DictionaryRecord& d : dictionaries) {
        if (d.handle != group_dictionary) continue;
        for (const auto& [name, target] : d.entries) {
            const auto h = to_handle(target);
            auto record = h ? groups.find(*h) : groups.end();
            if (record == groups.end() || name.empty() || doc.groups.count(name)) continue;
            core::Group g;
            g.name = name;
            g.description = record->second.description;
            g.unnamed = record->second.unnamed;
            g.selectable = record->second.selectable;
            for (std::uint64_t member : record->second.members) {
                auto id = doc.entities.find_handle(member);
                if (id != doc.entities.end() && std::find(g.entity_ids.begin(), g.entity_ids.end(),
                                                          id->first) == g.entity_ids.end()) {
                    g.entity_ids.push_back(id->first);
                }
            }
            core::edit_member<&core::Document::groups>(doc).emplace(name, std::move(g));
        }
        break;
    }
}

// The clips of block references: each reference's extension dictionary names its filter
// dictionary (ACAD_FILTER), which names the SPATIAL_FILTER. Answers the handles of the
// dictionaries taken, which then hold nothing more for the drawing.
std::set<std::uint64_t> read_reference_clips(
    const std::vector<DictionaryRecord>& dictionaries,
    const std::map<std::uint64_t, SpatialFilterRecord>& filters, core::Document& doc,
    const ReadState& state) {
    std::set<std::uint64_t> taken;
    if (state.reference_dictionaries.empty() || filters.empty()) return taken;
    std::map<std::uint64_t, const DictionaryRecord*> by_handle;
    for (std::size_t k = 1; k < dictionaries.size(); ++k) {
        if (dictionaries[k].handle) by_handle.emplace(*dictionaries[k].handle, &dictionaries[k]);
    }
    auto entry = [&](std::uint64_t dictionary,
                     std::string_view name) -> std::optional<std::uint64_t> {
        auto d = by_handle.find(dictionary);
        if (d == by_handle.end()) return std::nullopt;
        for (const auto& [key, target] : d->second->entries) {
            if (key == name) return to_handle(target);
        }
        return std::nullopt;
    };
    for (const auto& [id, extension] : state.reference_dictionaries) {
        const auto filter_dictionary = entry(extension, kClipFilterDictionary);
        const auto filter =
            filter_dictionary ? entry(*filter_dictionary, kClipFilterEntry) : std::nullopt;
        auto found = filter ? filters.find(*filter) : filters.end();
        if (found == filters.end()) continue;
        auto* reference = core::entity_if<core::BlockEntity>(core::get_entity(doc, id));
        if (!reference) continue;
        const core::BlockDefinition* def = doc.block_definitions.get(reference->name);
        const std::optional<core::Point3D> base =
            def ? std::optional<core::Point3D>(def->base_point) : std::nullopt;
        apply_spatial_filter(*reference, base, found->second);
        core::reindex_entity(doc, id);
        // Other entries of the extension dictionary are not kept, as for every other entity.
        taken.insert(extension);
        taken.insert(*filter_dictionary);
    }
    return taken;
}

}  // namespace

void read_objects(std::string_view body, core::Document& doc, ReadState& state) {
    RecordReader records(body);
    PairList buffer;
    std::vector<DictionaryRecord> dictionaries;
    std::vector<std::pair<std::uint64_t, core::XRecordData>> xrecords;
    std::vector<core::ForeignObject> others;
    std::map<std::uint64_t, std::size_t> other_by_handle;  // handle -> index into others
    std::map<std::uint64_t, GroupRecord> groups;
    std::map<std::uint64_t, SpatialFilterRecord> filters;
    while (records.next(buffer)) {
        Record r(buffer);
        const std::string_view name = r.name();
        if (name == "LAYOUT") {
            read_layout_object(r, doc, state);
        } else if (name == "MLINESTYLE") {
            read_mline_style_object(r, doc);
        } else if (name == "MATERIAL") {
            read_material_object(r, doc);
        } else if (name == "PDFDEFINITION" || name == "DWFDEFINITION" || name == "DGNDEFINITION") {
            if (auto h = r.handle_value(5)) state.underlay_paths[*h] = r.text_or(1, "");
        } else if (r.name() == "DICTIONARY") {
            DictionaryRecord d;
            d.handle = r.handle_value(5);
            std::optional<std::string> pending;
            for (const GroupPair& p : r.body()) {
                if (p.code == 3) {
                    pending = decode_text(p.value);
                } else if ((p.code == 350 || p.code == 360) && pending) {
                    d.entries.emplace_back(std::move(*pending), p.value);
                    pending.reset();
                }
            }
            dictionaries.push_back(std::move(d));
        } else if (name == "GROUP") {
            if (auto h = r.handle_value(5)) groups.emplace(*h, group_record(r));
        } else if (r.name() == "XRECORD") {
            if (auto h = r.handle_value(5)) xrecords.emplace_back(*h, xrecord_data(r));
        } else if (name == "SPATIAL_FILTER") {
            if (auto h = r.handle_value(5)) filters.emplace(*h, read_spatial_filter(r));
        } else if (!written_by_the_kernel(name)) {
            auto h = r.handle_value(5);
            if (h && *h != 0 && !other_by_handle.count(*h)) {
                other_by_handle.emplace(*h, others.size());
                others.push_back(foreign_object(r, *h));
            }
        }
    }
    read_groups(dictionaries, groups, doc);
    const std::set<std::uint64_t> clip_dictionaries =
        read_reference_clips(dictionaries, filters, doc, state);
    if (!clip_dictionaries.empty()) {
        // The root stays first whatever it is.
        std::size_t kept = 1;
        for (std::size_t k = 1; k < dictionaries.size(); ++k) {
            const auto& h = dictionaries[k].handle;
            if (h && clip_dictionaries.count(*h)) continue;
            if (kept != k) dictionaries[kept] = std::move(dictionaries[k]);
            ++kept;
        }
        dictionaries.resize(kept);
    }
    if (dictionaries.empty() && xrecords.empty() && others.empty()) return;

    // First every object gets its dictionary, then the entries are linked by handle. The first
    // dictionary of the section is the root: its entries are the drawing's named dictionaries,
    // the standard ones of a new drawing taken as they are.
    core::DictionaryStore& store = core::edit_member<&core::Document::dictionaries>(doc);
    std::map<std::uint64_t, std::uint64_t> by_handle;
    // The standard dictionaries list objects the drawing keeps in tables of its own (layouts,
    // styles, materials, groups); their entries are not copied as references.
    std::set<std::uint64_t> standard;
    if (!dictionaries.empty()) {
        for (const auto& [name, target] : dictionaries.front().entries) {
            auto h = to_handle(target);
            if (!h || by_handle.count(*h)) continue;
            // A named object that is no dictionary (raster variables, say) keeps its place.
            if (auto other = other_by_handle.find(*h); other != other_by_handle.end()) {
                if (others[other->second].root_name.empty()) others[other->second].root_name = name;
                continue;
            }
            auto named = store.named.find(name);
            if (named == store.named.end()) {
                named = store.named.emplace(name, store.create_dictionary()).first;
            }
            by_handle[*h] = named->second;
            if (name.rfind("ACAD_", 0) == 0) standard.insert(named->second);
        }
    }
    for (std::size_t k = 1; k < dictionaries.size(); ++k) {
        const auto& h = dictionaries[k].handle;
        if (h && !by_handle.count(*h)) by_handle[*h] = store.create_dictionary();
    }
    for (auto& [h, data] : xrecords) {
        auto it = by_handle.find(h);
        const std::uint64_t id =
            it != by_handle.end() ? it->second : (by_handle[h] = store.create_dictionary());
        store.set_entry(id, std::string(core::kXRecordDataKey), std::move(data));
    }
    for (std::size_t k = 1; k < dictionaries.size(); ++k) {
        const auto& h = dictionaries[k].handle;
        if (!h) continue;
        const std::uint64_t id = by_handle[*h];
        for (const auto& [name, target] : dictionaries[k].entries) {
            auto t = to_handle(target);
            auto linked = t ? by_handle.find(*t) : by_handle.end();
            if (linked != by_handle.end()) {
                store.set_entry(id, name, core::NestedDictionary{linked->second});
            } else if (!standard.count(id) || (t && other_by_handle.count(*t))) {
                store.set_entry(id, name, std::string(target));
            }
        }
    }
    const std::optional<std::uint64_t> root =
        dictionaries.empty() ? std::nullopt : dictionaries.front().handle;
    keep_foreign_objects(std::move(others), root, by_handle, doc);
}

}  // namespace cad::dxf::detail
