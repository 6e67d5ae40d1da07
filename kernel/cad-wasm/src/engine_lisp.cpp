// run_lisp and the drawing as the LISP interpreter sees it: entity changes, commands and system
// variables of a program become one undo step per top-level form; a program that waits for the
// user's input keeps its session here until the answer or Escape arrives.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "cad/cmd/command_helpers.h"
#include "cad/core/entity.h"
#include "cad/core/entity_store.h"
#include "cad/core/layer.h"
#include "cad/lisp/run.h"
#include "cad/lisp/text.h"
#include "cad/wasm/cad_engine.h"
#include "cad/wasm/library_messages.h"
#include "engine_replies.h"

namespace cad::wasm {

using nlohmann::json;

namespace {

core::Point3D point(const lisp::LispPoint& p) { return core::Point3D{p.x, p.y, p.z}; }

core::Entity make_shape(const lisp::LispShape& s) {
    switch (s.kind) {
        case lisp::LispShape::Kind::Line:
            return core::new_line(point(s.a), point(s.b));
        case lisp::LispShape::Kind::Circle:
            return core::new_circle(point(s.a), s.radius);
        case lisp::LispShape::Kind::Arc:
            return core::new_arc(point(s.a), s.radius, s.start_angle, s.end_angle);
        case lisp::LispShape::Kind::Point:
            break;
    }
    return core::new_point(point(s.a));
}

// Room left in the undo history for one run's steps, so that trimming the oldest step never
// reaches the steps of the run.
constexpr std::size_t kHistoryBeforeRun = 150;

}  // namespace

struct LispWaiting {
    lisp::LispSession session;
    std::size_t base = 0;  // the undo history's length before the waiting run
    std::size_t top = 0;   // and after it
};

// The drawing for one run of a program. Every change is committed at once (so the next binding
// sees it) and merged into the current form's step.
class EngineLispHost final : public lisp::LispHost {
public:
    explicit EngineLispHost(CadEngine& engine) : engine_(engine) {}

    std::string create_entity(const lisp::LispShape& s) override {
        // Every created entity is an undo step of its own.
        const core::EntityId id = engine_.history().edit(
            [&](core::Document& doc) { return core::add_entity(doc, make_shape(s)); });
        return id.to_string();
    }

    void request_full_resync() override { engine_.history().mark_full_resync(); }

    const core::Document& document() const override { return engine_.document(); }

    core::EntityId add_entity(core::Entity entity) override {
        const core::EntityId id = engine_.history().edit(
            [&](core::Document& doc) { return core::add_entity(doc, std::move(entity)); });
        merge();
        return id;
    }

    void replace_entity(core::Entity entity) override {
        const core::EntityId id = core::entity_id(entity);
        engine_.history().edit(
            [&](core::Document& doc) { (void)core::replace_entity(doc, id, std::move(entity)); });
        merge();
    }

    bool erase_entity(const core::EntityId& id) override {
        json reply =
            json::parse(engine_.drawing().modify_erase(json::array({id.to_string()}).dump()));
        merge();
        return reply.value("status", "") == "ok";
    }

    core::LayerId layer_named(const std::string& name) override {
        if (const core::Layer* l = engine_.document().layers.get(name)) return l->id;
        (void)engine_.layers().create_layer(name);
        merge();
        const core::Layer* made = engine_.document().layers.get(name);
        return made ? made->id : core::LayerId{};
    }

    lisp::Result<std::string> command(const std::vector<std::string>& inputs) override {
        // A program reads each answer at once: its edits never go in steps.
        const CommandsService::OneCallRoad one_call(engine_.commands());
        auto& s = engine_.state().interaction;
        std::string name = s.running ? s.running->name() : std::string();
        for (const std::string& input : inputs) {
            if (!s.running) {
                if (input.empty()) continue;  // Enter with no command: nothing to end
                json reply = json::parse(engine_.commands().begin_command(input));
                const std::string status = reply.value("status", "");
                merge();
                if (status == "error" || status == "ui_only" || !s.running) {
                    if (status == "ok" || status == "completed") {
                        name = lisp::name_key(input);
                        continue;
                    }
                    return lisp::LispError::eval(
                        reply.value("message", fmt::format("command {}: {}", input, status)));
                }
                name = s.running->name();
                started_command_ = true;
                continue;
            }
            json reply = json::parse(engine_.commands().enter_text(input));
            if (input.empty() && reply.value("status", "") == "ignored") reply = finish_command();
            merge();
            const std::string status = reply.value("status", "");
            if (status == "error") {
                return lisp::LispError::eval(
                    fmt::format("{}: {}", name, reply.value("message", std::string("error"))));
            }
            if (status == "ignored") {
                return lisp::LispError::eval(fmt::format("{}: unsupported input {}", name, input));
            }
        }
        return name;
    }

    bool command_running() const override { return engine_.state().interaction.running != nullptr; }

    std::optional<lisp::LispVariable> get_var(const std::string& name) const override {
        auto value = engine_.document().sys_vars->get_sysvar_value(name);
        if (!value) return std::nullopt;
        return std::visit([](const auto& v) -> lisp::LispVariable { return v; }, *value);
    }

    void set_var(const std::string& name, const std::string& text) override {
        (void)engine_.sysvars().set_sysvar(name, text);
    }

    std::vector<core::EntityId> selection() const override {
        return engine_.state().selection.ids();
    }

    std::optional<core::EntityId> pick(double x, double y) const override {
        return cmd::pick_entity_at_point(engine_.document(), x, y);
    }

    std::vector<core::EntityId> window(double x1, double y1, double x2, double y2,
                                       bool crossing) const override {
        return engine_.selection().entities_in_window(x1, y1, x2, y2, crossing);
    }

    void begin_run() override {
        auto& steps = engine_.state().undo_steps;
        while (steps.size() > kHistoryBeforeRun) steps.pop_front();
        run_base_ = steps.size();
        before_.clear();
        before_.insert(engine_.document().draw_order.begin(), engine_.document().draw_order.end());
    }

    void begin_form() override { form_base_ = engine_.state().undo_steps.size(); }
    void end_form() override { merge(); }

    void rollback_run() override {
        end_command();
        engine_.lisp().drop_undo_steps(run_base_);
    }

    void end_run() override { end_command(); }

    std::vector<std::string> created_ids() const override {
        std::vector<std::string> out;
        for (const core::EntityId& id : engine_.document().draw_order) {
            if (!before_.count(id)) out.push_back(id.to_string());
        }
        return out;
    }

    // Runs a new program (with its text) or the waiting one again; a program that waits is
    // kept for its answer.
    static std::string run(CadEngine& engine, std::shared_ptr<LispWaiting> waiting,
                           const std::string* text) {
        EngineLispHost host(engine);
        lisp::LispRunReply reply = text ? lisp::run_lisp(waiting->session, *text, host)
                                        : lisp::rerun_lisp(waiting->session, host);
        if (reply.input) {
            if (reply.input->default_prompt != lisp::LispDefaultPrompt::None) {
                reply.input->prompt =
                    cmd::message_text(lisp_default_prompt_message(reply.input->default_prompt),
                                      engine.commands().reply_language());
            }
            // Clicks and typed lines answer the program now, not a command it left running.
            if (engine.state().interaction.running) (void)engine.commands().cancel_command();
            waiting->base = host.run_base_;
            waiting->top = engine.state().undo_steps.size();
            engine.state().lisp_waiting = std::move(waiting);
        }
        return reply.to_json();
    }

private:
    void merge() { engine_.lisp().merge_undo_steps(form_base_); }

    // Enter that the command does not take as text: the right click that the page sends for
    // Enter, and a command that still runs after it (a LINE chained from its last segment)
    // simply ends.
    json finish_command() {
        auto& s = engine_.state().interaction;
        const core::Point2D at = s.last_point.value_or(core::Point2D{});
        json reply = json::parse(engine_.commands().right_click(at.x, at.y));
        if (s.running && reply.value("status", "") != "error") {
            (void)engine_.commands().cancel_command();
            reply = json{{"status", "ok"}};
        }
        return reply;
    }

    // A command the program started and left running ends with the program.
    void end_command() {
        if (started_command_ && engine_.state().interaction.running) {
            (void)engine_.commands().cancel_command();
            merge();
        }
        started_command_ = false;
    }

    CadEngine& engine_;
    std::size_t run_base_ = 0;
    std::size_t form_base_ = 0;
    bool started_command_ = false;
    std::unordered_set<core::EntityId, core::UuidHash> before_;
};

void LispService::merge_undo_steps(std::size_t base) {
    if (state().undo_steps.size() <= base + 1) return;
    engine_.history().end_run_step();
    core::UndoStep merged = std::move(state().undo_steps[base]);
    for (std::size_t i = base + 1; i < state().undo_steps.size(); ++i) {
        core::UndoStep& next = state().undo_steps[i];
        std::move(next.begin(), next.end(), std::back_inserter(merged));
    }
    state().undo_steps.resize(base);
    state().undo_steps.push_back(std::move(merged));
}

void LispService::drop_undo_steps(std::size_t base) {
    while (state().undo_steps.size() > base) {
        (void)engine_.history().undo();
        state().redo_steps.pop_back();
    }
}

std::string LispService::run_lisp(const std::string& text) {
    if (state().lisp_waiting) (void)lisp_cancel();
    return EngineLispHost::run(engine_, std::make_shared<LispWaiting>(), &text);
}

std::string LispService::lisp_answer(const std::string& text) {
    if (!state().lisp_waiting) return refusal(cmd::MsgId::kLispNotWaiting);
    std::shared_ptr<LispWaiting> waiting = std::move(state().lisp_waiting);
    // The waiting run's changes are taken back: the run that follows makes them again.
    if (state().undo_steps.size() != waiting->top) {
        return refusal(cmd::MsgId::kLispDrawingChanged);
    }
    drop_undo_steps(waiting->base);
    waiting->session.answers.push_back(lisp::LispAnswer{false, text, state().selection.ids()});
    return EngineLispHost::run(engine_, std::move(waiting), nullptr);
}

std::string LispService::lisp_cancel() {
    if (!state().lisp_waiting) return refusal(cmd::MsgId::kLispNotWaiting);
    std::shared_ptr<LispWaiting> waiting = std::move(state().lisp_waiting);
    if (state().undo_steps.size() == waiting->top) drop_undo_steps(waiting->base);
    if (state().interaction.running) (void)engine_.commands().cancel_command();
    return refusal(cmd::MsgId::kLispCancelled);
}

bool LispService::lisp_waiting() const { return state().lisp_waiting != nullptr; }

}  // namespace cad::wasm
