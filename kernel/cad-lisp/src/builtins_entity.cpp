// Entity and selection-set bindings on the drawing: entity names are the entities' id texts,
// association lists hold (code value) entries, selection sets are plain lists of names.
#include <unordered_map>
#include <unordered_set>

#include "builtin_defs.h"
#include "cad/core/current_properties.h"
#include "cad/core/entity_check.h"
#include "cad/core/entity_store.h"
#include "cad/core/layer.h"
#include "cad/lisp/entity_codes.h"
#include "cad/lisp/text.h"
#include "cad_util.h"

namespace cad::lisp::builtins {

namespace {

// The inverse of parse_entity_id as used in entity_of: a name handed to a program can be passed
// back to find the entity.
LispValue name_value(const core::EntityId& id) { return LispValue::string(id.to_string()); }

// The result points at the text of the argument and is not a copy, so the argument must outlive
// it.
Result<const std::string*> name_arg(const LispValue& v) {
    if (!v.is(LispKind::Str)) return LispError::type("entity handle string", type_name(v));
    return &v.text();
}

// Gives a separate vector of the items, which callers may change before they build a new list.
// Whether the items name existing entities is not checked.
Result<std::vector<LispValue>> set_arg(const LispValue& v) {
    auto items = list_to_vec(v);
    if (!items) return LispError::type("selection set (list)", type_name(v));
    return std::move(*items);
}

// Output form: a list of (code value) lists.
LispValue pairs_list(const GroupPairs& pairs) {
    ListBuilder out;
    for (const auto& [code, value] : pairs) {
        ListBuilder entry;
        entry.push(LispValue::integer(code));
        entry.push(value);
        out.push(entry.finish());
    }
    return out.finish();
}

// Case-insensitive wildcard match of a filter text: "*" any run, "?" one character, "," between
// alternatives, a leading "~" negates.
bool wildcard_one(std::string_view p, std::string_view t) {
    // star is the place of the last "*" in the pattern and mark the place in the text where its
    // run currently ends. They are the only state needed to back up, since a later "*" replaces an
    // earlier one.
    std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
            ++pi, ++ti;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last "*" takes one more character and matching resumes after it.
            // With "*AB" against "AAB", the first try fails at the second A, the star then takes
            // the first A, and "AB" fits the rest.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The text is used up here, so the match holds only if the pattern is too, apart from the
    // trailing stars just skipped. An empty pattern therefore fits only an empty text.
    return pi == p.size();
}

// Upper case for matching: ASCII at once, other text through the full mapping.
std::string match_key(const std::string& text) {
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and miss
    // the test, leaving non-ASCII letters to the ASCII loop, which does not change them.
    for (unsigned char c : text) {
        if (c >= 0x80) return name_key(text);
    }
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
}

// `pattern` is already upper case (match_key).
bool wildcard_match(const std::string& pattern, const std::string& text) {
    // Only the text is converted here. A lower-case letter left in the pattern could not match, so
    // a caller must run the pattern through match_key first, as chosen does.
    const std::string& p = pattern;
    const std::string t = match_key(text);
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = p.find(',', start);
        std::string_view alt(p.data() + start,
                             (comma == std::string::npos ? p.size() : comma) - start);
        // The "~" belongs to its own alternative, not to the whole pattern. With "~A*,B", the text
        // "XY" passes by the first part, while "ABC" fails both.
        const bool negate = !alt.empty() && alt.front() == '~';
        if (negate) alt.remove_prefix(1);
        // One fitting alternative is enough, and the rest are not tried. It follows that "~A,~B"
        // accepts every text, since no text equals both.
        if (wildcard_one(alt, t) != negate) return true;
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

// The entity's values of one code. Type, layer, colour and linetype are read straight from the
// record, so that common filters over large drawings build no association lists.
class EntityCodes {
public:
    // Holds references only, so the document and the entity must outlive the object and stay
    // unchanged while it is in use.
    EntityCodes(const core::Document& doc, const core::Entity& entity)
        : doc_(doc), entity_(entity) {}

    // The codes handled in the switch yield exactly one value each. Others come from the
    // association list and may yield none or several, and the filter accepts any one of them.
    std::vector<LispValue> values(std::int32_t code) {
        const core::EntityProperties& props = core::entity_props(entity_);
        switch (code) {
            case 0:
                return {LispValue::string(entity_type_name(entity_))};
            case 8: {
                const core::Layer* layer = core::find_layer_by_id(doc_.layers, props.layer);
                // A layer id that is not found in the drawing reads as layer "0", so the entity
                // can still be matched by a layer filter.
                return {LispValue::string(layer ? layer->name : "0")};
            }
            case 62:
                if (props.color.kind == core::Color::Kind::Aci)
                    return {LispValue::integer(props.color.index)};
                if (props.color.kind == core::Color::Kind::ByBlock) return {LispValue::integer(0)};
                // Kinds of colour other than an index or by-block read as 256.
                return {LispValue::integer(256)};
            case 6:
                // A linetype name stored with the entity wins over the built-in linetype, whose
                // name is converted by name_key before it is given out.
                if (const std::string& name = props.rare().linetype_name; !name.empty())
                    return {LispValue::string(name)};
                return {LispValue::string(
                    name_key(core::kLineTypeNames[static_cast<std::size_t>(props.linetype)]))};
            default:
                break;
        }
        // The list is built on the first code that needs it and kept for later ones, so a filter
        // with several such codes builds it once for each entity.
        if (!pairs_) pairs_ = entity_pairs(doc_, entity_);
        std::vector<LispValue> out;
        for (const auto& [c, v] : *pairs_) {
            if (c == code) out.push_back(v);
        }
        return out;
    }

private:
    const core::Document& doc_;
    const core::Entity& entity_;
    std::optional<GroupPairs> pairs_;
};

// Entries are joined by "and": each must fit at least one value of its code, so an entity lacking
// a code fails a filter on it. With (0 "LINE,CIRCLE") and (8 "WALL*"), a circle on layer WALL-2
// passes and an arc there does not.
bool filter_accepts(const GroupPairs& filter, EntityCodes entity) {
    for (const auto& [code, want] : filter) {
        // Negative codes and code 5 put no condition on the entity; they are passed over, not
        // counted as a mismatch.
        if (code < 0 || code == 5) continue;
        bool matched = false;
        for (const LispValue& have : entity.values(code)) {
            // Two texts are compared by pattern. Other pairs, including a text against a number,
            // go to lisp_equal.
            if (want.is(LispKind::Str) && have.is(LispKind::Str)) {
                matched = wildcard_match(want.text(), have.text());
            } else {
                matched = lisp_equal(want, have);
            }
            if (matched) break;
        }
        if (!matched) return false;
    }
    return true;
}

// Turns ids into a list of names in the order given, keeping those the filter accepts. A null
// filter, or one that yields no pairs, accepts every entity found.
Result<LispValue> chosen(LispContext& ctx, LispHost& host, const std::vector<core::EntityId>& ids,
                         const LispValue* filter) {
    GroupPairs wanted;
    if (filter) {
        auto items = list_to_vec(*filter);
        if (!items) return LispError::type("filter list", type_name(*filter));
        wanted = input_pairs(*items);
        for (auto& [code, value] : wanted) {
            // Patterns are put in upper case once here, before the loop, because wildcard_match
            // expects them so and runs for each entity.
            if (value.is(LispKind::Str)) value = LispValue::string(match_key(value.text()));
        }
    }
    ListBuilder out;
    const core::Document& doc = host.document();
    for (const core::EntityId& id : ids) {
        // An entity examined costs about what ten evaluation steps do.
        if (auto e = charge_steps(ctx, 10)) return *e;
        const core::Entity* entity = core::get_entity(doc, id);
        // An id without an entity is passed over, so the result may be shorter than ids even with
        // no filter.
        if (!entity) continue;
        if (!wanted.empty() && !filter_accepts(wanted, EntityCodes(doc, *entity))) continue;
        out.push(name_value(id));
    }
    return out.finish();
}

}  // namespace

// A name that does not parse and a name whose entity is gone give the same empty result. When an
// id is returned, the entity is in the drawing, and callers rely on that to dereference get_entity
// directly.
std::optional<core::EntityId> entity_of(const LispHost& host, const std::string& name) {
    auto id = core::parse_entity_id(name);
    if (!id || !core::get_entity(host.document(), *id)) return std::nullopt;
    return *id;
}

LispResult entmake(LispContext& ctx, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    auto items = list_to_vec(args[0]);
    if (!items) return LispError::type("association list", type_name(args[0]));
    auto host = host_of(ctx);
    if (!host) return std::move(host).error();
    GroupPairs pairs = input_pairs(*items);
    std::optional<core::Entity> entity;
    for (const auto& [code, value] : pairs) {
        // The type must be known before other codes can be applied. If several entries have code 0
        // with a text, the last one decides.
        if (code == 0 && value.is(LispKind::Str)) entity = new_entity_of_type(value.text(), pairs);
    }
    // Nil means that no code 0 text was given or that it made no entity; a bad value for a valid
    // type is an error further down.
    if (!entity) return LispValue();
    // The current layer, colour and linetype, unless the list names its own.
    const core::Document& doc = (*host)->document();
    const core::CurrentProperties current =
        core::current_properties_from_sysvars(doc.sys_vars, doc.layers, &doc.linetypes);
    core::EntityProperties& props = core::entity_props(*entity);
    // These defaults must be set before apply_pairs, which would otherwise have the values from
    // the list overwritten by the current ones.
    props.layer = current.layer;
    props.color = current.color;
    props.linetype = current.linetype;
    // The name goes with the linetype set above: EntityCodes reads the name first and falls back
    // to the linetype when it is empty.
    props.set_linetype_name(current.linetype_name);
    props.linetype_scale = current.linetype_scale;
    props.lineweight = current.lineweight;
    auto bad = apply_pairs(*entity, pairs, **host);
    // The finished entity is checked as a whole only if applying the pairs raised no complaint.
    // Either message stops the call before the drawing is touched.
    if (!bad) bad = core::entity_value_error((*host)->document(), *entity);
    if (bad) return LispError::eval("entmake: bad value: " + *bad);
    return name_value((*host)->add_entity(std::move(*entity)));
}

namespace {

// ENTGET and ENTDEL: one entity name; the entity it names, when there is one.
struct Named {
    LispHost* host = nullptr;
    std::optional<core::EntityId> id;
};

Result<Named> named_entity(LispContext& ctx, const LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    auto name = name_arg(args[0]);
    if (!name) return std::move(name).error();
    auto host = host_of(ctx);
    if (!host) return std::move(host).error();
    return Named{*host, entity_of(**host, **name)};
}

}  // namespace

LispResult entget(LispContext& ctx, LispArgs& args) {
    auto named = named_entity(ctx, args);
    if (!named) return std::move(named).error();
    if (!named->id) return LispValue();
    const core::Document& doc = named->host->document();
    return pairs_list(entity_pairs(doc, *core::get_entity(doc, *named->id)));
}

LispResult entmod(LispContext& ctx, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    auto items = list_to_vec(args[0]);
    if (!items) return LispError::type("association list", type_name(args[0]));
    GroupPairs pairs = input_pairs(*items);
    // Points into pairs, so pairs must not be changed or moved while name is in use. If code -1
    // occurs more than once, the last text counts.
    const LispValue* name = nullptr;
    for (const auto& [code, value] : pairs) {
        if (code == -1 && value.is(LispKind::Str)) name = &value;
    }
    if (!name) return LispError::eval("entmod: no entity handle (code -1) found");
    auto host = host_of(ctx);
    if (!host) return std::move(host).error();
    auto id = entity_of(**host, name->text());
    // A missing handle is an error, but a handle that names nothing in the drawing gives nil,
    // which a program can test for.
    if (!id) return LispValue();
    const core::Entity& stored = *core::get_entity((*host)->document(), *id);
    // The changes go to a copy, so a bad value leaves the stored entity as it was. The stored one
    // is still needed by the check below, which is given both.
    core::Entity entity = stored;
    auto bad = apply_pairs(entity, pairs, **host);
    if (!bad) bad = core::entity_value_error((*host)->document(), entity, &stored);
    if (bad) return LispError::eval("entmod: bad value: " + *bad);
    (*host)->replace_entity(std::move(entity));
    return LispValue::boolean(true);
}

LispResult entdel(LispContext& ctx, LispArgs& args) {
    auto named = named_entity(ctx, args);
    if (!named) return std::move(named).error();
    // The id is tested first, so the host is asked to erase only an entity that was found. The
    // result is true only if the host reports success.
    return LispValue::boolean(named->id && named->host->erase_entity(*named->id));
}

LispResult entlast(LispContext& ctx, LispArgs&) {
    auto host = host_of(ctx);
    if (!host) return std::move(host).error();
    const auto& order = (*host)->document().draw_order;
    if (order.empty()) return LispValue();
    // Last means last in the drawing order, the same order that ENTNEXT walks.
    return name_value(order.back());
}

LispResult entnext(LispContext& ctx, LispArgs& args) {
    // Without a name the walk starts at the first entity.
    if (auto e = check_count(args, 0, 1, 1)) return *e;
    auto host = host_of(ctx);
    if (!host) return std::move(host).error();
    const core::Document& doc = (*host)->document();
    if (args.empty())
        return doc.draw_order.empty() ? LispValue() : name_value(doc.draw_order.front());
    auto name = name_arg(args[0]);
    if (!name) return std::move(name).error();
    auto id = core::parse_entity_id(**name);
    // The text need only parse as an id here; whether it has a place in the drawing is settled by
    // the look-up in the drawing order.
    if (!id) return LispValue();
    // The drawing order finds a place without a walk, so stepping through costs one look-up.
    const auto at = doc.draw_order.place_of(*id);
    // With three entities, place 1 leads to place 2, and place 2 gives nil, which ends a program's
    // walk. A name without a place gives nil too.
    if (!at || *at + 1 >= doc.draw_order.size()) return LispValue();
    return name_value(doc.draw_order[*at + 1]);
}

LispResult subst(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 3)) return *e;
    auto items = list_to_vec(args[2]);
    if (!items) return LispError::type("list", type_name(args[2]));
    for (LispValue& item : *items) {
        // Arguments are new item, old item, list. Each equal item is replaced, but only at the top
        // level: 9 for 1 in (1 (1) 2) gives (9 (1) 2).
        if (lisp_equal(item, args[1])) item = args[0];
    }
    return list_from_vec(std::move(*items));
}

LispResult ssget(LispContext& ctx, LispArgs& args) {
    auto host = host_of(ctx);
    if (!host) return std::move(host).error();
    std::string mode;
    // Index of the argument that may hold the filter: 0 without a mode, 1 after a mode, 3 after a
    // mode and two corners.
    std::size_t next = 0;
    if (!args.empty() && args[0].is(LispKind::Str)) {
        mode = name_key(args[0].text());
        next = 1;
    } else if (!args.empty() && !(args[0].is_cons() && args[0].car().is_cons())) {
        return LispError::type("selection mode string", type_name(args[0]));
    }
    std::vector<core::EntityId> ids;
    if (mode == "X" || mode == "A") {
        // The whole drawing as a user sees it: a block definition's members are drawn only
        // through its references, and a program that edits them would change every reference.
        const core::Document& doc = (*host)->document();
        // Collected once as a hash set, so testing each drawn entity costs one look-up and not a
        // search through all blocks.
        std::unordered_set<core::EntityId, core::UuidHash> members;
        for (const auto& [name, entry] : doc.block_definitions.entries)
            members.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
        for (const core::EntityId& id : doc.draw_order) {
            if (!members.count(id)) ids.push_back(id);
        }
    } else if (mode == "W" || mode == "C") {
        // The count includes the mode, so both corners are present before they are read.
        if (args.size() < 3) return LispError::arg_count(3, args.size());
        auto a = point_value(args[1]);
        auto b = point_value(args[2]);
        if (!a || !b)
            return LispError::type("point (list of 2 or 3 numbers)",
                                   type_name(!a ? args[1] : args[2]));
        // The last argument is true for "C" and false for "W"; the corners are passed in the order
        // given.
        ids = (*host)->window(a->x, a->y, b->x, b->y, mode == "C");
        next = 3;
    } else {
        ids = (*host)->selection();
        // "I" and "P" take the current selection as it is, even when empty. Otherwise an empty
        // selection leads to a question for the user.
        if (ids.empty() && mode != "I" && mode != "P") {
            auto answer = next_answer(ctx, "selection", {}, LispDefaultPrompt::SelectObjects);
            if (!answer) return std::move(answer).error();
            // A null answer means that the run has no input source, so there is nothing to wait
            // for.
            if (!*answer) return LispValue();
            ids = (*answer)->selection;
        }
    }
    const LispValue* filter = next < args.size() ? &args[next] : nullptr;
    return chosen(ctx, **host, ids, filter);
}

LispResult sslength(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    auto items = set_arg(args[0]);
    if (!items) return std::move(items).error();
    // Counts the items of the list as they stand, including names whose entities have since been
    // erased.
    return LispValue::integer(static_cast<std::int64_t>(items->size()));
}

LispResult ssname(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    auto items = set_arg(args[0]);
    if (!items) return std::move(items).error();
    auto index = integer_arg(args[1], "integer index");
    if (!index) return std::move(index).error();
    // Going through unsigned types turns -1 into 4294967295, which the range test below rejects
    // along with an index past the end. The first item has index 0.
    const auto at = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*index));
    if (at >= items->size()) return LispError::eval("ssname: index out of range");
    return (*items)[at];
}

namespace {

// Exact comparison: names differing in letter case are different here, unlike in SSGET filters.
// Items that are not strings never match.
bool same_name(const LispValue& v, const std::string& name) {
    return v.is(LispKind::Str) && v.text() == name;
}

// SSADD, SSDEL and SSMEMB: a name, then a set; the name is checked first.
struct NameAndSet {
    // Points into the arguments, while items is a vector of its own that SSADD and SSDEL may
    // change.
    const std::string* name = nullptr;
    std::vector<LispValue> items;
};

Result<NameAndSet> name_and_set(const LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    auto name = name_arg(args[0]);
    if (!name) return std::move(name).error();
    auto items = set_arg(args[1]);
    if (!items) return std::move(items).error();
    return NameAndSet{*name, std::move(*items)};
}

}  // namespace

LispResult ssadd(LispContext&, LispArgs& args) {
    auto a = name_and_set(args);
    if (!a) return std::move(a).error();
    // A name already in the set is not added twice; the items come back in the same order. A new
    // name goes to the end.
    for (const LispValue& v : a->items) {
        if (same_name(v, *a->name)) return list_from_vec(std::move(a->items));
    }
    a->items.push_back(args[0]);
    return list_from_vec(std::move(a->items));
}

LispResult ssdel(LispContext&, LispArgs& args) {
    auto a = name_and_set(args);
    if (!a) return std::move(a).error();
    // Removes each occurrence, and a name that is not in the set leaves the items as they were.
    std::erase_if(a->items, [&](const LispValue& v) { return same_name(v, *a->name); });
    return list_from_vec(std::move(a->items));
}

LispResult ssmemb(LispContext&, LispArgs& args) {
    auto a = name_and_set(args);
    if (!a) return std::move(a).error();
    for (const LispValue& v : a->items) {
        if (same_name(v, *a->name)) return LispValue::boolean(true);
    }
    return LispValue::boolean(false);
}

}  // namespace cad::lisp::builtins
