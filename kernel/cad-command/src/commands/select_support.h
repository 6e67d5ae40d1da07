// The selecting step that the modify commands share: clicks pick the entity under the point,
// windows add what they enclose or cross, and the pre-selection arrives as "sel:" text.
#pragma once

#include <vector>

#include "cad/cmd/command.h"
#include "cad/cmd/command_helpers.h"
#include "cad/cmd/selection.h"
#include "cad/core/document.h"

namespace cad::cmd {

class SelectingCommand : public StatusCommand {
public:
    // The gathered objects are shown while they are being gathered; the steps that follow
    // (a base point, a distance) show the drawing as it is.
    std::vector<cad::core::EntityId> picked() const override {
        const auto p = prompt();
        if (!p || !p->selects_objects) return {};
        return selection_;
    }

protected:
    // Appends the entity under the point, if any and not yet held.
    void pick_into_selection(const cad::core::Document& doc, const cad::core::Point2D& p) {
        if (auto id = pick_entity_at_point(doc, p.x, p.y)) add_unique(selection_, *id);
    }
    void window_into_selection(const cad::core::Document& doc, double x1, double y1, double x2,
                               double y2, bool crossing) {
        for (const auto& id : entities_in_window(doc, x1, y1, x2, y2, crossing)) {
            add_unique(selection_, id);
        }
    }

    cad::core::OrderedIdSet selection_;
};

}  // namespace cad::cmd
