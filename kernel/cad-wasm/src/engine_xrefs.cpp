// xref_command: external references attached from DXF text the user chose, with their nested
// references read from the other files given, cycles and too deep nesting refused before the
// drawing changes. A reference's drawing becomes an external-reference block whose layers and
// blocks carry the reference's name ("name$0$layer"), placed once at the origin.
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/library_messages.h"
#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_erase.h"
#include "cad/core/entity_store.h"
#include "cad/core/table_edit.h"
#include "cad/dxf/reader.h"
#include "cad/edit/blocks.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {

// The file name of a path, in lower case: how nested references find their files and cycles are
// recognised.
std::string file_key(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    std::string key = slash == std::string::npos ? path : path.substr(slash + 1);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

std::string stem_of(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string dependent_name(const std::string& xref, const std::string& name) {
    return xref + "$0$" + name;
}

// One reference file and the references nested in it, read before anything changes.
struct XrefFile {
    std::string name;  // its block in the drawing
    std::string path;
    std::optional<Document> doc;  // none: no content was given
    std::vector<XrefFile> nested;
};

std::optional<XrefError> read_tree(XrefFile& node, const std::string* content, const json& files,
                                   std::vector<std::string>& chain, bool overlay) {
    using K = XrefError::Kind;
    if (chain.size() + 1 > kXrefNestLimit)
        return XrefError{K::TooDeep, node.name, chain.size() + 1};
    if (content) {
        auto read = dxf::read_dxf_document(*content);
        if (!read.ok()) return XrefError{K::LoadFailed, node.path + ": " + read.error().display()};
        node.doc = std::move(read.value().document);
    }
    if (!node.doc) return std::nullopt;
    chain.push_back(file_key(node.path));
    for (const auto& [nested_name, rec] : node.doc->xrefs->records) {
        const std::string key = file_key(rec.path);
        if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
            std::string loop;
            for (const auto& k : chain) loop += k + " -> ";
            return XrefError{K::Circular, loop + key};
        }
        XrefFile child{dependent_name(node.name, nested_name), rec.path, std::nullopt, {}};
        // An overlay brings only its own drawing: what it references stays unloaded.
        const std::string* nested_content = nullptr;
        if (!overlay && files.is_object() && files.contains(key) && files[key].is_string())
            nested_content = files[key].get_ptr<const std::string*>();
        if (auto err = read_tree(child, nested_content, files, chain, overlay)) return err;
        node.nested.push_back(std::move(child));
    }
    chain.pop_back();
    return std::nullopt;
}

class XrefLoader {
public:
    explicit XrefLoader(Document& dst) : dst_(dst) {}

    // Files the reference's drawing into its block (replacing what the block held) and enters
    // the records of it and of its nested references.
    void load(const XrefFile& node, const std::optional<std::string>& parent, bool overlay) {
        for (const XrefFile& child : node.nested) load(child, node.name, overlay);
        // A reload starts from none of the blocks the file brought in last time.
        if (auto it = dst_.xrefs->records.find(node.name); it != dst_.xrefs->records.end()) {
            for (const auto& b : it->second.block_names) drop_block(b);
        }
        std::vector<EntityId> members;
        std::vector<std::string> blocks;
        std::vector<EntityId> refs;
        if (node.doc) {
            const Document& src = *node.doc;
            std::map<LayerId, LayerId> layers = map_layers(node.name, src);
            std::set<EntityId> src_members;
            for (const auto& [name, entry] : src.block_definitions.entries) {
                src_members.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
            }
            for (const auto& [name, entry] : src.block_definitions.entries) {
                const BlockDefinition& def = entry.record;
                if (def.is_xref || def.anonymous || src.block_definitions.is_reserved(name))
                    continue;
                std::vector<EntityId> copies;
                for (const EntityId& id : def.entity_ids) {
                    if (const Entity* e = get_entity(src, id))
                        copies.push_back(copy(node.name, *e, layers, refs));
                }
                const std::string dst_name = dependent_name(node.name, name);
                put_block_definition(dst_, dst_name, copies, def.base_point);
                if (auto it = src.block_attribute_definitions.find(name);
                    it != src.block_attribute_definitions.end())
                    put_block_attribute_definitions(dst_, dst_name, it->second);
                blocks.push_back(dst_name);
            }
            for (const Entity* e : collect_entities_in_order(src)) {
                const EntityProperties& p = entity_props(*e);
                if (src_members.count(p.id) || p.space.kind != Space::Kind::Model) continue;
                members.push_back(copy(node.name, *e, layers, refs));
            }
        }
        if (find_block_definition(dst_, node.name)) {
            edit::replace_block_members(dst_, node.name, members);
        } else {
            put_block_definition(dst_, node.name, members, {0, 0, 0});
        }
        BlockDefinition* def = edit_table_record<BlockDefinition>(dst_, node.name);
        def->is_xref = true;
        def->xref_path = node.path;
        // References copied from the file now name the members of their definitions here.
        for (const EntityId& id : refs) {
            auto* ref = entity_if<BlockEntity>(get_entity(dst_, id));
            if (!ref) continue;
            if (const BlockDefinition* d = find_block_definition(dst_, ref->name))
                ref->entity_ids = d->entity_ids;
            link_block_reference(dst_, id);
        }
        Xref rec;
        rec.name = node.name;
        rec.path = node.path;
        rec.resolved_path = node.path;
        rec.path_kind = node.path.find_first_of("/\\") != std::string::npos ? 1 : 2;
        rec.state = node.doc ? XrefState::Loaded : XrefState::Unloaded;
        rec.is_overlay = overlay;
        rec.parent = parent;
        rec.entity_ids = std::move(members);
        rec.block_names = std::move(blocks);
        edit_member<&Document::xrefs>(dst_).records.insert_or_assign(node.name, std::move(rec));
    }

private:
    void drop_block(const std::string& name) {
        const BlockDefinition* def = find_block_definition(dst_, name);
        if (!def) return;
        const std::vector<EntityId> members = def->entity_ids;
        (void)remove_table_record<BlockDefinition>(dst_, name);
        edit::erase_block_members(dst_, members);
    }

    std::map<LayerId, LayerId> map_layers(const std::string& xref, const Document& src) {
        std::map<LayerId, LayerId> out;
        for (const auto& [name, entry] : src.layers.entries) {
            if (name == "0") {
                out[entry.record.id] = dst_.layers.get("0")->id;
                continue;
            }
            const std::string dst_name = dependent_name(xref, name);
            if (!dst_.layers.contains(dst_name)) {
                Layer l = new_layer(dst_name);
                const LayerId id = l.id;
                l = entry.record;
                l.id = id;
                l.name = dst_name;
                (void)insert_table_record(dst_, std::move(l));
            }
            out[entry.record.id] = dst_.layers.get(dst_name)->id;
        }
        return out;
    }

    EntityId copy(const std::string& xref, const Entity& e,
                  const std::map<LayerId, LayerId>& layers, std::vector<EntityId>& refs) {
        Entity c = e;
        EntityProperties& p = entity_props(c);
        p.id = EntityId::random();
        p.space = Space::model();
        if (auto it = layers.find(p.layer); it != layers.end()) p.layer = it->second;
        if (auto* ref = entity_if<BlockEntity>(&c)) {
            ref->name = dependent_name(xref, ref->name);
            if (auto* rare = ref->rare_box.edit_if_present()) rare->definition_ref.reset();
        }
        const bool is_ref = entity_is<BlockEntity>(c);
        const EntityId id = add_entity(dst_, std::move(c));
        if (is_ref) refs.push_back(id);
        return id;
    }

    Document& dst_;
};

// The reference and every reference nested in it, the reference first.
std::vector<std::string> family_of(const XrefTable& table, const std::string& name) {
    std::vector<std::string> out{name};
    for (std::size_t i = 0; i < out.size(); ++i) {
        for (const auto& [n, rec] : table.records) {
            if (rec.parent && *rec.parent == out[i]) out.push_back(n);
        }
    }
    return out;
}

// Takes the blocks of the reference family out with their members (references to them that
// were members go with those), and their records.
void remove_family(Document& doc, const std::string& name) {
    const std::vector<std::string> family = family_of(doc.xrefs, name);
    for (const auto& n : family) {
        std::vector<std::string> blocks = doc.xrefs->records.at(n).block_names;
        blocks.push_back(n);
        for (const auto& b : blocks) {
            const BlockDefinition* def = find_block_definition(doc, b);
            if (!def) continue;
            const std::vector<EntityId> members = def->entity_ids;
            (void)remove_table_record<BlockDefinition>(doc, b);
            edit::erase_block_members(doc, members);
            if (doc.block_attribute_definitions.count(b)) {
                edit_member<&Document::block_attribute_definitions>(doc).erase(b);
            }
        }
    }
    for (const auto& n : family) edit_member<&Document::xrefs>(doc).records.erase(n);
}

// Removes the references nested in the named one, leaving it.
void remove_nested(Document& doc, const std::string& name) {
    std::vector<std::string> children;
    for (const auto& [n, rec] : doc.xrefs->records) {
        if (rec.parent && *rec.parent == name) children.push_back(n);
    }
    for (const auto& n : children) remove_family(doc, n);
}

json xref_list(const XrefTable& table) {
    json out = json::array();
    for (const auto& [name, rec] : table.records) {
        out.push_back({{"name", name},
                       {"path", rec.path},
                       {"path_type", rec.path_kind == 1 ? "absolute" : "relative"},
                       {"state", rec.state == XrefState::Loaded ? "loaded" : "unloaded"},
                       {"entity_count", rec.entity_ids.size()},
                       {"isOverlay", rec.is_overlay},
                       {"parent", rec.parent ? json(*rec.parent) : json(nullptr)}});
    }
    return out;
}

}  // namespace

std::string XrefsService::xref_command(const std::string& raw_action,
                                       const std::string& args_json) {
    const std::string action = cmd::upper(cmd::trim(raw_action));
    json args = json::parse(args_json.empty() ? "{}" : args_json, nullptr, false);
    if (!args.is_object()) args = json::object();
    auto text_arg = [&](const char* key) {
        return args.contains(key) && args[key].is_string()
                   ? std::string(cmd::trim(args[key].get<std::string>()))
                   : std::string();
    };
    std::string name = text_arg("name");
    const std::string path = text_arg("path");
    const json files = args.contains("files") ? args["files"] : json::object();
    const std::string* content = args.contains("content") && args["content"].is_string()
                                     ? args["content"].get_ptr<const std::string*>()
                                     : nullptr;

    if (content && !path.empty()) state().xref_files[file_key(path)] = *content;
    if (files.is_object()) {
        for (const auto& [key, text] : files.items()) {
            if (text.is_string()) state().xref_files[file_key(key)] = text.get<std::string>();
        }
    }

    if (action == "LIST") return json{{"status", "ok"}, {"xrefs", xref_list(doc().xrefs)}}.dump();

    if (action == "ATTACH" || action == "OVERLAY") {
        const bool overlay = action == "OVERLAY";
        if (name.empty()) name = stem_of(path);
        if (name.empty() || path.empty()) return refusal(cmd::MsgId::kXrefNameAndPathRequired);
        if (auto fault = edit::block_name_fault(doc(), name))
            return refusal(cmd::block_name_fault_message(*fault, name));
        if (doc().xrefs->records.count(name) || find_block_definition(doc(), name))
            return refusal(cmd::msg(cmd::MsgId::kXrefAlreadyAttached, name));
        XrefFile tree{name, path, std::nullopt, {}};
        std::vector<std::string> chain;
        if (auto err = read_tree(tree, content, files, chain, overlay))
            return error_reply(cmd::xref_error_message(*err), engine_.commands().reply_language());
        core::Entity probe{core::new_block_entity("", {}, {})};
        cmd::apply_current_properties(doc(), probe);
        EntityId ref;
        {
            HistoryService::EditScope scope(engine_);
            XrefLoader(doc()).load(tree, std::nullopt, overlay);
            ref = std::get<EntityId>(edit::insert_block_reference(doc(), name, {0, 0, 0}, 1, 1, 0,
                                                                  {}, entity_props(probe)));
        }
        json reply{{"status", "ok"},
                   {"message", fmt::format("XREF {}: {} = {}", action, name, path)},
                   {"name", name},
                   {"entityId", ref.to_string()},
                   {"entity_count", doc().xrefs->records.at(name).entity_ids.size()}};
        if (!content)
            reply["note"] = cmd::message_text(cmd::msg(cmd::MsgId::kXrefNotReadNote),
                                              engine_.commands().reply_language());
        return reply.dump();
    }

    if (action == "RELOAD") {
        // Without a name every loaded-from-text reference given content is reloaded.
        std::vector<std::string> names;
        if (!name.empty()) {
            if (!doc().xrefs->records.count(name))
                return refusal(cmd::msg(cmd::MsgId::kXrefNotFound, name));
            names.push_back(name);
        } else {
            for (const auto& [n, rec] : doc().xrefs->records) {
                if (!rec.parent) names.push_back(n);
            }
        }
        json reloaded = json::array();
        for (const auto& n : names) {
            const Xref& rec = doc().xrefs->records.at(n);
            if (rec.parent) return refusal(cmd::msg(cmd::MsgId::kXrefNestedIn, n, *rec.parent));
            const std::string* text = content;
            if (!text && files.is_object() && files.contains(file_key(rec.path)) &&
                files[file_key(rec.path)].is_string())
                text = files[file_key(rec.path)].get_ptr<const std::string*>();
            if (!text) continue;
            XrefFile tree{n, rec.path, std::nullopt, {}};
            std::vector<std::string> chain;
            if (auto err = read_tree(tree, text, files, chain, rec.is_overlay))
                return error_reply(cmd::xref_error_message(*err),
                                   engine_.commands().reply_language());
            const bool overlay = rec.is_overlay;
            HistoryService::EditScope scope(engine_);
            // Nested references and the file's blocks go; the reference's own block is refilled
            // in place so that references to it stay.
            remove_nested(doc(), n);
            XrefLoader(doc()).load(tree, std::nullopt, overlay);
            reloaded.push_back(n);
        }
        json reply{{"status", "ok"}, {"reloaded", reloaded}};
        if (reloaded.size() < names.size())
            reply["note"] = cmd::message_text(cmd::msg(cmd::MsgId::kXrefBrowserPathNote),
                                              engine_.commands().reply_language());
        return reply.dump();
    }

    if (action != "DETACH" && action != "UNLOAD" && action != "BIND" && action != "INSERT")
        return refusal(cmd::msg(cmd::MsgId::kXrefUnknownAction, raw_action));
    auto it = doc().xrefs->records.find(name);
    if (it == doc().xrefs->records.end()) return refusal(cmd::msg(cmd::MsgId::kXrefNotFound, name));
    if (it->second.parent)
        return refusal(cmd::msg(cmd::MsgId::kXrefNestedActOnParent, name, *it->second.parent,
                                *it->second.parent));

    if (action == "DETACH") {
        HistoryService::EditScope scope(engine_);
        std::vector<EntityId> refs;
        for (const auto& [id, e] : doc().entities) {
            if (const auto* b = entity_if<BlockEntity>(&e); b && b->name == name)
                refs.push_back(id);
        }
        edit::erase_block_members(doc(), refs);
        remove_family(doc(), name);
        return json{{"status", "ok"}, {"message", fmt::format("XREF DETACH: {}", name)}}.dump();
    }
    if (action == "UNLOAD") {
        HistoryService::EditScope scope(engine_);
        remove_nested(doc(), name);
        edit::replace_block_members(doc(), name, {});
        Xref& rec = edit_member<&Document::xrefs>(doc()).records.at(name);
        rec.state = XrefState::Unloaded;
        rec.entity_ids.clear();
        return json{{"status", "ok"}, {"message", fmt::format("XREF UNLOAD: {}", name)}}.dump();
    }
    // BIND and INSERT: the reference's blocks become ordinary blocks of this drawing.
    if (it->second.state != XrefState::Loaded)
        return refusal(cmd::msg(cmd::MsgId::kXrefNotLoaded, name));
    {
        HistoryService::EditScope scope(engine_);
        const std::vector<std::string> family = family_of(doc().xrefs, name);
        for (const auto& n : family) {
            if (BlockDefinition* def = edit_table_record<BlockDefinition>(doc(), n)) {
                def->is_xref = false;
                def->xref_path.reset();
            }
        }
        for (const auto& n : family) edit_member<&Document::xrefs>(doc()).records.erase(n);
    }
    return json{{"status", "ok"},
                {"message", fmt::format("XREF {}: {}", action, name)},
                {"blockName", name}}
        .dump();
}

namespace {

// The engine's reference actions under the texts the command line reports.
class EngineXrefActions final : public cmd::XrefActions {
public:
    explicit EngineXrefActions(CadEngine& engine) : engine_(engine) {}

    cmd::XrefOutcome attach(Document& doc, const std::string& name, const std::string& path,
                            const std::optional<std::string>& base) override {
        json args{{"name", name}, {"path", path}};
        if (auto it = files().find(file_key(path)); it != files().end()) {
            args["content"] = it->second;
            args["files"] = json::object();
            for (const auto& [key, text] : files()) args["files"][key] = text;
        }
        if (auto failed = run("ATTACH", args)) return *failed;
        Xref& rec = edit_member<&Document::xrefs>(doc).records.at(name);
        const bool absolute = !path.empty() && (path.front() == '/' || path.front() == '\\' ||
                                                (path.size() > 1 && path[1] == ':'));
        if (base && !absolute) rec.resolved_path = *base + "/" + path;
        return {true, rec.resolved_path};
    }
    cmd::XrefOutcome detach(Document& doc, const std::string& name) override {
        if (!doc.xrefs->records.count(name)) return not_found(name);
        return run("DETACH", {{"name", name}}).value_or(cmd::XrefOutcome{true, {}});
    }
    cmd::XrefOutcome unload(Document& doc, const std::string& name) override {
        if (!doc.xrefs->records.count(name)) return not_found(name);
        return run("UNLOAD", {{"name", name}}).value_or(cmd::XrefOutcome{true, {}});
    }
    // Reads the drawing again when the page gave its text; otherwise the reference is only
    // marked loaded, and shows its content once the file is given again.
    cmd::XrefOutcome reload(Document& doc, const std::string& name) override {
        auto it = doc.xrefs->records.find(name);
        if (it == doc.xrefs->records.end()) return not_found(name);
        if (auto file = files().find(file_key(it->second.path)); file != files().end()) {
            json args{{"name", name}, {"content", file->second}, {"files", json::object()}};
            for (const auto& [key, text] : files()) args["files"][key] = text;
            return run("RELOAD", args).value_or(cmd::XrefOutcome{true, {}});
        }
        edit_member<&Document::xrefs>(doc).records.at(name).state = XrefState::Loaded;
        return {true, {}};
    }

private:
    static cmd::XrefOutcome not_found(const std::string& name) {
        return {false, XrefError{XrefError::Kind::NotFound, name}.message()};
    }
    // None when the action succeeded, else the failure.
    std::optional<cmd::XrefOutcome> run(const char* action, const json& args) {
        const json reply =
            json::parse(engine_.xrefs().xref_command(action, args.dump()), nullptr, false);
        if (reply.is_object() && reply.value("status", "") == "ok") return std::nullopt;
        return cmd::XrefOutcome{false, reply.is_object() ? reply.value("message", "") : ""};
    }

    // The files the page gave to the document that is active when the action runs.
    const std::map<std::string, std::string>& files() const { return engine_.state().xref_files; }

    CadEngine& engine_;
};

}  // namespace

cmd::XrefActions& XrefsService::xref_actions() {
    if (!xref_actions_) xref_actions_ = std::make_unique<EngineXrefActions>(engine_);
    return *xref_actions_;
}

}  // namespace cad::wasm
