// VPORT: pick a paper-space viewport of the current layout by a click inside it, then set its
// scale, lock or unlock it, report on it, or report on all viewports.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/core/entity_store.h"
#include "cad/core/layout.h"
#include "cad/core/viewport_options.h"

namespace cad::cmd {

namespace {

using cad::core::Document;
using cad::core::EntityId;
using cad::core::ViewportEntity;

// The first viewport of the current layout, in drawing order, whose window holds the point
// (edges included). Viewport 1 is the paper itself, which holds every point: it is never picked.
std::optional<EntityId> viewport_at(const Document& doc, double x, double y) {
    const cad::core::Layout& layout = cad::core::current_layout(doc.layouts);
    for (const EntityId& id : doc.draw_order) {
        const auto* vp = entity_if<ViewportEntity>(cad::core::get_entity(doc, id));
        if (!vp || vp->id == 1) continue;
        if (!layout.is_model && vp->props.space != cad::core::Space::paper(layout.id)) continue;
        if (std::abs(x - vp->center.x) <= vp->width / 2 &&
            std::abs(y - vp->center.y) <= vp->height / 2) {
            return id;
        }
    }
    return std::nullopt;
}

class VportCommand final : public Command {
public:
    std::string name() const override { return "VPORT"; }
    CommandStatus status() const override {
        return step_ == 4 ? CommandStatus::Completed : CommandStatus::Active;
    }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case 0:
                return CommandPrompt::point(msg(MsgId::kVportSelectPrompt));
            case 1:
                p.message = "[Scale/Lock/Query/Analyze] <Scale>: ";
                break;
            case 2:
                p.say(msg(MsgId::kVportScalePrompt));
                break;
            case 3:
                p.say(msg(MsgId::kVportLockPrompt));
                break;
            default:
                return std::nullopt;
        }
        p.requires_input = true;
        return p;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            step_ = 4;
            return CommandResult::cancelled();
        }
        if (input.kind != CommandInput::Kind::Point || step_ != 0)
            return CommandResult::unhandled();
        viewport_ = viewport_at(doc, input.x, input.y);
        if (!viewport_) return CommandResult::error(msg(MsgId::kVportNotFound));
        step_ = 1;
        return CommandResult::unhandled();
    }

    CommandResult on_text(std::string_view raw, Document& doc) override {
        const std::string text(trim(raw));
        switch (step_) {
            case 1: {
                const std::string word = upper(text);
                if (word.empty() || word == "S" || word == "SCALE") {
                    step_ = 2;
                    return CommandResult::unhandled();
                }
                if (word == "L" || word == "LOCK") {
                    step_ = 3;
                    return CommandResult::unhandled();
                }
                if (word == "Q" || word == "QUERY") {
                    if (!viewport_) return CommandResult::error(msg(MsgId::kVportNoneSelected));
                    return run(doc, {cad::core::VportOption::Kind::Query, *viewport_, {}, false});
                }
                if (word == "A" || word == "ANALYZE")
                    return run(doc, {cad::core::VportOption::Kind::List, {}, {}, false});
                return CommandResult::error(msg(MsgId::kUnknownOption, text));
            }
            case 2:
                if (!viewport_) return CommandResult::error(msg(MsgId::kVportNoneSelected));
                return run(doc, {cad::core::VportOption::Kind::SetScale, *viewport_, text, false});
            case 3: {
                const std::string word = upper(text);
                bool on;
                if (word.empty() || word == "0" || word == "N" || word == "NO" || word == "OFF")
                    on = false;
                else if (word == "1" || word == "Y" || word == "YES" || word == "ON")
                    on = true;
                else
                    return CommandResult::error(msg(MsgId::kVportOnOrOff));
                if (!viewport_) return CommandResult::error(msg(MsgId::kVportNoneSelected));
                return run(doc, {cad::core::VportOption::Kind::Lock, *viewport_, {}, on});
            }
            default:
                return CommandResult::unhandled();
        }
    }

    void cancel() override { step_ = 4; }

private:
    CommandResult run(Document& doc, const cad::core::VportOption& option) {
        auto outcome = cad::core::run_vport_option(doc, option);
        if (auto* failure = std::get_if<std::string>(&outcome))
            return CommandResult::error(*failure);
        step_ = 4;
        return CommandResult::message(
            cad::core::format_vport_outcome(std::get<cad::core::VportOutcome>(outcome)));
    }

    int step_ = 0;
    std::optional<EntityId> viewport_;
};

}  // namespace

std::unique_ptr<Command> make_vport() { return std::make_unique<VportCommand>(); }

}  // namespace cad::cmd
