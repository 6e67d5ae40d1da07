// WBLOCK: a selection or a block's members copied into a drawing of their own for writing,
// together with the layers, linetypes, styles and block definitions the copies use, so that the
// written drawing shows them as the source does.
#include <deque>

#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/layer.h"
#include "cad/core/named_definitions.h"
#include "cad/dxf/writer.h"

namespace cad::dxf {

using namespace cad::core;

namespace {

class WblockCopier {
public:
    WblockCopier(const Document& source, Document& target) : src_(source), tgt_(target) {}

    EntityId copy(const Entity& entity) {
        Entity c = entity;
        const EntityId id = EntityId::random();
        entity_props(c).id = id;
        adopt_layer(entity_props(c));
        note_uses(c);
        add_entity(tgt_, std::move(c));
        return id;
    }

    // Block definitions named by the copies, their members copied as well; nested references
    // follow. A definition the target already holds is kept as it is.
    void copy_blocks() {
        while (!blocks_.empty()) {
            const std::string name = std::move(blocks_.front());
            blocks_.pop_front();
            const BlockDefinition* def = src_.block_definitions.get(name);
            if (!def || tgt_.block_definitions.get(name) ||
                tgt_.block_definitions.is_reserved(name)) {
                continue;
            }
            BlockDefinition copy = *def;
            copy.entity_ids.clear();
            for (const auto& member : def->entity_ids) {
                if (const Entity* e = get_entity(src_, member))
                    copy.entity_ids.push_back(this->copy(*e));
            }
            tgt_.block_definitions.insert_or_replace(std::move(copy));
            if (auto attrs = src_.block_attribute_definitions.find(name);
                attrs != src_.block_attribute_definitions.end()) {
                edit_member<&Document::block_attribute_definitions>(tgt_)[name] = attrs->second;
            }
        }
    }

private:
    // A layer of the same name in the target stands for the source's; otherwise the source's
    // layer record comes along.
    void adopt_layer(EntityProperties& p) {
        const Layer* layer = find_layer_by_id(src_.layers, p.layer);
        if (!layer) return;
        if (const Layer* same = tgt_.layers.get(layer->name)) {
            p.layer = same->id;
            return;
        }
        tgt_.layers.insert_or_replace(*layer);
        copy_named(src_.linetypes, tgt_.linetypes, layer->linetype);
    }

    template <typename Table>
    static void copy_named(const Table& from, Table& to, const std::string& name) {
        if (name.empty() || to.get(name)) return;
        if (const auto* record = from.get(name)) to.insert_or_replace(*record);
    }

    void text_style(const std::string& name) {
        copy_named(src_.text_styles, tgt_.text_styles, name);
    }

    void note_uses(const Entity& entity) {
        for_each_named_definition(entity, [&](NamedDefinition kind, const std::string& name) {
            switch (kind) {
                case NamedDefinition::Block:
                    blocks_.push_back(name);
                    break;
                case NamedDefinition::TextStyle:
                    text_style(name);
                    break;
                case NamedDefinition::DimStyle:
                    if (const DimStyle* s = src_.dim_styles.get(name);
                        s && !tgt_.dim_styles.get(name)) {
                        tgt_.dim_styles.insert_or_replace(*s);
                        text_style(s->text_style);
                    }
                    break;
                case NamedDefinition::MlineStyle:
                    if (auto it = src_.mline_styles.find(name); it != src_.mline_styles.end())
                        edit_member<&Document::mline_styles>(tgt_).emplace(it->first, it->second);
                    break;
            }
        });
    }

    const Document& src_;
    Document& tgt_;
    std::deque<std::string> blocks_;
};

}  // namespace

WblockMaps assemble_wblock_document(const std::vector<EntityId>& ids, const Document& source,
                                    Document& target) {
    WblockMaps maps;
    WblockCopier copier(source, target);
    for (const auto& id : ids) {
        const Entity* found = get_entity(source, id);
        if (!found) continue;
        const EntityId new_id = copier.copy(*found);
        maps.ids[id] = new_id;
        maps.handles[entity_handle(source, id).value_or(0)] =
            entity_handle(target, new_id).value_or(0);
    }
    // A copied hatch follows the copies of its boundary objects; one whose objects stayed behind
    // follows nothing.
    for (const auto& [old_id, new_id] : maps.ids) {
        auto* h = entity_if<Hatch>(get_entity(target, new_id));
        if (!h || h->boundary_refs.empty()) continue;
        std::vector<EntityId> refs;
        for (const EntityId& ref : h->boundary_refs) {
            if (auto it = maps.ids.find(ref); it != maps.ids.end()) refs.push_back(it->second);
        }
        if (refs.empty()) h->associative = false;
        h->boundary_refs = std::move(refs);
    }
    copier.copy_blocks();
    return maps;
}

}  // namespace cad::dxf
