// The active drawing itself: clearing and replacing it, entity look-ups and the page's entity
// records, property edits, extents and erasing.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class DrawingService : public EngineService {
public:
    using EngineService::EngineService;

    void clear();
    const std::optional<std::string>& filename() const { return doc().file_name; }
    // The name says where the drawing lives: naming a drawing just opened or made changes
    // nothing a save would write, so it leaves the drawing as modified as it was.
    void set_filename(const std::string& name) {
        const bool modified = doc().modified;
        core::edit_member<&core::Document::file_name>(doc()) = name;
        doc().modified = modified;
    }
    bool is_modified() const { return doc().modified; }
    std::uint32_t entity_count() const;
    std::string entities_by_type(const std::string& type) const;
    std::string entity_json(const std::string& id) const;
    std::string set_entity_property(const std::string& id, const std::string& key,
                                    const std::string& value);
    std::string extents_json();
    // One property of several entities as one undo step (the property panel's edit of a
    // selection): every entity is checked first, and nothing changes unless all take the value.
    std::string set_entities_property(const std::string& ids_json, const std::string& key,
                                      const std::string& value);
    std::string modify_erase(const std::string& ids_json);
    // Takes a loaded drawing as after a successful load: histories, selection and grips reset.
    void replace_document(core::Document drawing);

private:
    void reset_interaction();
};

}  // namespace cad::wasm
