// Viewport scale and lock options on the viewport entities of the document.
#include "cad/core/viewport_options.h"

#include <cmath>

#include <fmt/format.h>

#include "cad/core/entity_store.h"
#include "cad/core/viewport_xp_scale.h"

namespace cad::core {

namespace {

// Null stands for two cases, an id with no entity and an entity of another type, so callers report
// both with the same text.
ViewportEntity* find_viewport(Document& doc, const EntityId& id) {
    Entity* entity = get_entity(doc, id);
    return entity == nullptr ? nullptr : entity_if<ViewportEntity>(entity);
}

const char* flag(bool v) { return v ? "true" : "false"; }

}  // namespace

// Runs one option and returns either its outcome or an error text. Errors are returned before the
// first write, so a refused option leaves the viewport as it was.
std::variant<VportOutcome, std::string> run_vport_option(Document& doc, const VportOption& option) {
    const std::string invalid = "Invalid viewport";
    switch (option.kind) {
        case VportOption::Kind::SetScale: {
            // Parsed before the viewport is looked up: with both a bad text and a bad id, the
            // error is about the text.
            auto parsed = parse_xp_scale(option.scale_text);
            if (auto* err = std::get_if<std::string>(&parsed)) return *err;
            const XpScale& scale = std::get<XpScale>(parsed);
            ViewportEntity* vp = find_viewport(doc, option.viewport);
            if (vp == nullptr) return invalid;
            // The lock stops a change of scale but not the Lock option below, which does not test
            // it; otherwise a locked viewport could not be unlocked.
            if (vp->locked) {
                return std::string("Viewport is locked. Unlock first with VPORT → Lock → Off");
            }
            vp->scale_factor = scale.factor();
            // The view follows the scale: the window's height shows that many model units.
            if (vp->height > 0 && vp->scale_factor > 0)
                vp->view_height = vp->height * vp->scale_factor;
            // Keeps the two numbers as given: 2=100 is stored as "2=100XP", not reduced to 1=50.
            vp->standard_scale = format_xp_scale(scale.paper_units, scale.drawing_units);
            VportScaleSet out{option.viewport, *vp->standard_scale, vp->scale_factor};
            // The record was changed in place through a pointer, so it is filed again once the
            // last field is written.
            reindex_entity(doc, option.viewport);
            return VportOutcome{out};
        }
        case VportOption::Kind::Lock: {
            ViewportEntity* vp = find_viewport(doc, option.viewport);
            if (vp == nullptr) return invalid;
            vp->locked = option.lock;
            reindex_entity(doc, option.viewport);
            return VportOutcome{VportLockSet{option.viewport, option.lock}};
        }
        case VportOption::Kind::Query: {
            ViewportEntity* vp = find_viewport(doc, option.viewport);
            if (vp == nullptr) return invalid;
            // The text is built from the factor and not from standard_scale, so it has the form
            // 1=factor whatever numbers were typed: a factor of 50 reads "1=50XP".
            return VportOutcome{VportQuery{option.viewport, format_xp_scale(1, vp->scale_factor),
                                           vp->scale_factor, vp->frozen_layers.size(), vp->locked,
                                           vp->viewport_on}};
        }
        case VportOption::Kind::List: {
            VportList list;
            for (const Entity* entity : collect_entities_in_order(doc)) {
                const auto* vp = entity_if<ViewportEntity>(entity);
                if (vp == nullptr) continue;
                list.rows.push_back({vp->props.id, vp->scale_factor, vp->standard_scale,
                                     format_xp_scale(1, vp->scale_factor), vp->locked});
                if (vp->locked) ++list.locked_count;
            }
            if (!list.rows.empty()) {
                // Each row is compared with the first, not with its neighbour, so small
                // differences cannot add up along the list. With factors 50, 50 and 100 the last
                // differs by 50, far over 1e-9, and no common factor is set. An empty list skips
                // this, as front() needs a row.
                double first = list.rows.front().factor;
                bool uniform = true;
                for (const auto& row : list.rows) {
                    uniform = uniform && std::abs(row.factor - first) <= 1e-9;
                }
                if (uniform) list.common_factor = first;
            }
            return VportOutcome{std::move(list)};
        }
    }
    // Each case above returns, so this is reached just for a kind outside the listed ones.
    return invalid;
}

std::string format_vport_outcome(const VportOutcome& outcome) {
    if (const auto* set = std::get_if<VportScaleSet>(&outcome)) {
        return fmt::format("Viewport scale set to {} (factor: {:.4f})", set->scale_text,
                           set->factor);
    }
    if (const auto* lock = std::get_if<VportLockSet>(&outcome)) {
        return fmt::format("Viewport {}", lock->locked ? "locked" : "unlocked");
    }
    if (const auto* q = std::get_if<VportQuery>(&outcome)) {
        return fmt::format("Scale: {} ({:.4f}), Locked: {}, On: {}, Frozen layers: {}",
                           q->scale_text, q->factor, flag(q->locked), flag(q->on),
                           q->frozen_layers);
    }
    // The three other outcomes have returned by now. An outcome type added without a branch above
    // would make std::get throw here.
    const auto& list = std::get<VportList>(outcome);
    std::string out = fmt::format("Viewport Analysis: {} total, {} locked\n", list.rows.size(),
                                  list.locked_count);
    if (!list.rows.empty()) {
        // Two viewports at factor 50 give "Uniform scale: 1=50XP (50.0000)". With no rows neither
        // line is written, since an unset common factor would then wrongly read as mixed scales.
        if (list.common_factor) {
            out += fmt::format("  Uniform scale: {} ({:.4f})\n",
                               format_xp_scale(1, *list.common_factor), *list.common_factor);
        } else {
            out += "  Non-uniform scales detected\n";
        }
    }
    for (const auto& row : list.rows) {
        out += fmt::format("  VP {}: {} (locked: {})\n", row.viewport.to_string(), row.scale_text,
                           flag(row.locked));
    }
    return out;
}

}  // namespace cad::core
