// Undo and redo actions of the change records.
#include "cad/core/change_record.h"

#include "cad/core/entity_store.h"

namespace cad::core {

namespace {

void set_current_layer_name(Document& doc, const std::string& name) {
    doc.sys_vars.set_sysvar_str("CLAYER", name);
}

bool current_layer_is(const Document& doc, const std::string& name) {
    auto clayer = doc.sys_vars.get_sysvar_str("CLAYER");
    return clayer && *clayer == name;
}

void rename_layer_following_clayer(Document& doc, const std::string& from, const std::string& to) {
    if (doc.layers.rename(from, to)) return;  // refused: nothing renamed, CLAYER left alone
    if (current_layer_is(doc, from)) set_current_layer_name(doc, to);
}

struct UndoAction {
    Document& doc;
    void operator()(const Added& r) const { remove_entity(doc, entity_id(r.entity)); }
    void operator()(const Removed& r) const { add_entity(doc, r.entity); }
    void operator()(const Modified& r) const {
        replace_entity(doc, r.id, r.before);
        reindex_entity(doc, r.id);
    }
    void operator()(const LayerCreated& r) const { (void)doc.layers.remove(r.layer.name); }
    void operator()(const LayerDeleted& r) const { (void)doc.layers.insert(r.layer); }
    void operator()(const LayerRenamed& r) const {
        rename_layer_following_clayer(doc, r.new_name, r.old_name);
    }
    void operator()(const CurrentLayerChanged& r) const {
        set_current_layer_name(doc, r.old_name);
    }
    void operator()(const BlockDefinitionAdded& r) const {
        if (block_in_use(doc, r.definition.name)) return;
        (void)remove_block_definition(doc.block_definitions, r.definition.name);
    }
};

struct RedoAction {
    Document& doc;
    void operator()(const Added& r) const { add_entity(doc, r.entity); }
    void operator()(const Removed& r) const { remove_entity(doc, entity_id(r.entity)); }
    void operator()(const Modified& r) const {
        replace_entity(doc, r.id, r.after);
        reindex_entity(doc, r.id);
    }
    void operator()(const LayerCreated& r) const { (void)doc.layers.insert(r.layer); }
    void operator()(const LayerDeleted& r) const { (void)doc.layers.remove(r.layer.name); }
    void operator()(const LayerRenamed& r) const {
        rename_layer_following_clayer(doc, r.old_name, r.new_name);
    }
    void operator()(const CurrentLayerChanged& r) const {
        set_current_layer_name(doc, r.new_name);
    }
    void operator()(const BlockDefinitionAdded& r) const {
        (void)insert_block_definition(doc.block_definitions, r.definition);
    }
};

}  // namespace

bool is_entity_change(const ChangeRecord& record) {
    return std::holds_alternative<Added>(record) || std::holds_alternative<Removed>(record) ||
           std::holds_alternative<Modified>(record);
}

const EntityId* changed_entity_id(const ChangeRecord& record) {
    if (auto* a = std::get_if<Added>(&record)) return &entity_id(a->entity);
    if (auto* r = std::get_if<Removed>(&record)) return &entity_id(r->entity);
    if (auto* m = std::get_if<Modified>(&record)) return &m->id;
    return nullptr;
}

void undo_change(Document& doc, const ChangeRecord& record) {
    std::visit(UndoAction{doc}, record);
}

void redo_change(Document& doc, const ChangeRecord& record) {
    std::visit(RedoAction{doc}, record);
}

void undo_step(Document& doc, const UndoStep& step) {
    for (auto it = step.rbegin(); it != step.rend(); ++it) undo_change(doc, *it);
}

void redo_step(Document& doc, const UndoStep& step) {
    for (const auto& record : step) redo_change(doc, record);
}

bool block_in_use(const Document& doc, const std::string& name) {
    for (const auto& [id, e] : doc.entities) {
        if (auto* b = std::get_if<BlockEntity>(&e); b && b->name == name) return true;
    }
    return false;
}

}  // namespace cad::core
