// VPORT: pick a paper-space viewport of the current layout by a click inside it, then set its
// scale, lock or unlock it, report on it, or report on all viewports.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/library_messages.h"
#include "cad/cmd/steps.h"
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

// The options after the pick; Enter takes Scale.
constexpr StepKeyword kVportOptions[] = {
    {"S", "SCALE"},
    {"L", "LOCK"},
    {"Q", "QUERY"},
    {"A", "ANALYZE"},
};
enum VportOptionIndex : int { kVportScale, kVportLock, kVportQuery, kVportAnalyze };

// The answers of the lock step: the first two unlock, the last two lock; Enter unlocks.
constexpr StepKeyword kVportLockWords[] = {
    {"N", "NO"},
    {"0", "OFF"},
    {"Y", "YES"},
    {"1", "ON"},
};

class VportCommand final : public StepCommand<VportCommand> {
public:
    using S = cad::cmd::Step<VportCommand>;
    static const S kPick, kOption, kScale, kLock;

    std::string name() const override { return "VPORT"; }
    // Escape ends the command as a finished one: nothing it did is taken back.
    void cancel() override { status_ = CommandStatus::Completed; }

private:
    const S* step() const override { return at_; }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    // The pick answers Unhandled: the engine shows the next prompt without a reply of its own.
    CommandResult pick(const StepAnswer& a, Document& doc) {
        viewport_ = viewport_at(doc, a.point.x, a.point.y);
        if (!viewport_) return CommandResult::error(msg(MsgId::kVportNotFound));
        at_ = &kOption;
        return CommandResult::unhandled();
    }

    CommandResult option(const StepAnswer& a, Document& doc) {
        const int chosen = a.kind == StepAnswer::Kind::Keyword ? a.keyword
                           : a.text.empty()                    ? kVportScale
                                                               : -1;
        switch (chosen) {
            case kVportScale:
                at_ = &kScale;
                return CommandResult::unhandled();
            case kVportLock:
                at_ = &kLock;
                return CommandResult::unhandled();
            case kVportQuery:
                if (!viewport_) return CommandResult::error(msg(MsgId::kVportNoneSelected));
                return run(doc, {cad::core::VportOption::Kind::Query, *viewport_, {}, false});
            case kVportAnalyze:
                return run(doc, {cad::core::VportOption::Kind::List, {}, {}, false});
            default:
                return CommandResult::error(msg(MsgId::kUnknownOption, std::string(a.text)));
        }
    }

    CommandResult scale(const StepAnswer& a, Document& doc) {
        if (!viewport_) return CommandResult::error(msg(MsgId::kVportNoneSelected));
        return run(
            doc, {cad::core::VportOption::Kind::SetScale, *viewport_, std::string(a.text), false});
    }

    CommandResult lock(const StepAnswer& a, Document& doc) {
        if (a.kind != StepAnswer::Kind::Keyword && !a.text.empty())
            return CommandResult::error(msg(MsgId::kVportOnOrOff));
        const bool on = a.kind == StepAnswer::Kind::Keyword && a.keyword >= 2;
        if (!viewport_) return CommandResult::error(msg(MsgId::kVportNoneSelected));
        return run(doc, {cad::core::VportOption::Kind::Lock, *viewport_, {}, on});
    }

    CommandResult run(Document& doc, const cad::core::VportOption& option) {
        auto outcome = cad::core::run_vport_option(doc, option);
        if (auto* failure = std::get_if<std::string>(&outcome))
            return CommandResult::error(viewport_option_error_message(*failure));
        status_ = CommandStatus::Completed;
        return CommandResult::message(
            vport_outcome_message(std::get<cad::core::VportOutcome>(outcome)));
    }

    const S* at_ = &kPick;
    std::optional<EntityId> viewport_;
};

const VportCommand::S VportCommand::kPick{MsgId::kVportSelectPrompt, Takes::Point,
                                          &VportCommand::pick};
const VportCommand::S VportCommand::kOption{MsgId::kVportOptionPrompt, Takes::Keyword | Takes::Text,
                                            &VportCommand::option, kVportOptions};
const VportCommand::S VportCommand::kScale{MsgId::kVportScalePrompt, Takes::Text,
                                           &VportCommand::scale};
const VportCommand::S VportCommand::kLock{MsgId::kVportLockPrompt, Takes::Keyword | Takes::Text,
                                          &VportCommand::lock, kVportLockWords};

}  // namespace

std::unique_ptr<Command> make_vport() { return std::make_unique<VportCommand>(); }

}  // namespace cad::cmd
