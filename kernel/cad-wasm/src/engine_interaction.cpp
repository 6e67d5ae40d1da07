// Driving the running command: clicks, right clicks, typed text, pointer moves and windows go to
// it step by step; the whole run's changes become one undo step and each step's answer the step
// reply.
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "cad/cmd/command_chain.h"
#include "cad/cmd/command_helpers.h"
#include "cad/core/entity_check.h"
#include "cad/core/entity_store.h"
#include "cad/snap/pointer.h"
#include "cad/wasm/cad_engine.h"
#include "cad/wasm/snap_json.h"
#include "engine_command_reply.h"
#include "engine_replies.h"
#include "engine_text.h"
#include "typed_input.h"

namespace cad::wasm {

using nlohmann::json;
using namespace cad::cmd;
using cad::core::Point2D;

namespace {

// The reply of a step that ended one LINE segment and started the next from its end.
void add_line_chain_fields(json& reply, const cad::cmd::Command& next, Language language) {
    add_prompt_fields(reply, next, language);
    reply["prompt"] = message_text(msg(MsgId::kNextPointPrompt), language);
    reply["promptId"] = std::string(message_key(MsgId::kNextPointPrompt));
    reply["promptArgs"] = json::array();
    reply["continued"] = true;
}

}  // namespace

namespace {

// Thrown inside a journaled step so that what it made is rolled back with it.
struct MadeOutOfRange {};

}  // namespace

json CommandsService::deliver(const std::function<CommandResult(core::Document&)>& step) {
    // An input while an edit works in steps comes after the edit, which may end the command
    // the input was meant for: then there is nobody left to take it.
    finish_working_edit();
    if (!state().interaction.running) return json{{"status", "idle"}};
    CommandResult result;
    // Settings are not journaled records, so the display learns of a new linetype scale (LTSCALE
    // typed as a command) here.
    const auto ltscale = doc().sys_vars->get_sysvar_value("LTSCALE");
    try {
        engine_.history().record_run_input([&](core::Document& doc) {
            result = step(doc);
            // A record made of numbers past the doubles (an arc through points near the largest
            // reals has no finite centre) cannot be saved: the step is taken back whole.
            if (result.kind != CommandResult::Kind::Created) return;
            const core::Entity* made = core::get_entity(std::as_const(doc), result.id);
            const auto fault = made ? core::entity_value_fault(doc, *made) : std::nullopt;
            if (fault && fault->reason == core::EntityValueFault::Reason::NotFinite)
                throw MadeOutOfRange{};
        });
    } catch (const MadeOutOfRange&) {
        return failed_step_reply(
            msg(MsgId::kTransformOutOfRange, state().interaction.running->name()));
    } catch (const std::bad_alloc&) {
        return failed_step_reply(msg(MsgId::kCommandOutOfMemory));
    } catch (const std::exception& e) {
        return failed_step_reply(msg(MsgId::kCommandStepFailed, std::string(e.what())));
    }
    if (auto working = start_working_edit()) return *working;
    if (doc().sys_vars->get_sysvar_value("LTSCALE") != ltscale)
        engine_.history().mark_full_resync();
    engine_.selection().prune_selection();
    return step_reply(result);
}

json CommandsService::failed_step_reply(const Message& why) {
    // The step was rolled back; the command's own state may be halfway, so it ends here.
    auto& s = state().interaction;
    if (s.running) s.running->cancel();
    engine_.selection().prune_selection();
    json reply{{"status", "error"}, {"action", "cancelled"}};
    add_message_fields(reply, why, {}, language_);
    return reply;
}

json CommandsService::step_reply(const CommandResult& result) {
    auto& s = state().interaction;
    const Command& command = *s.running;
    json reply;
    switch (result.kind) {
        case CommandResult::Kind::Unhandled: {
            const auto status = command.status();
            reply["status"] = status == CommandStatus::Completed   ? "completed"
                              : status == CommandStatus::Cancelled ? "cancelled"
                                                                   : "ok";
            reply["action"] = "none";
            if (!is_finished(status)) add_prompt_fields(reply, command, language_);
            break;
        }
        case CommandResult::Kind::Continue:
            reply = {{"status", "ok"},
                     {"action", "redraw"},
                     {"rubberBand", preview_json(command.preview())}};
            add_prompt_fields(reply, command, language_);
            break;
        case CommandResult::Kind::Created:
            // The step's journal has recorded the entity already (or it was made in an earlier
            // step, as DONUT's last ring): recording it again would add a step of its own.
            reply = {
                {"status", "ok"}, {"action", "completed"}, {"entityId", result.id.to_string()}};
            add_prompt_fields(reply, command, language_);
            break;
        case CommandResult::Kind::Cancelled:
            reply = {{"status", "cancelled"}, {"action", "cancelled"}};
            break;
        case CommandResult::Kind::Error:
            reply = {{"status", "error"}};
            add_message_fields(reply, result.msg, result.text, language_);
            break;
        case CommandResult::Kind::Message:
            reply = {{"status", "ok"}, {"action", "status"}};
            add_message_fields(reply, result.msg, result.text, language_);
            break;
    }
    return reply;
}

void CommandsService::finish_if_done() {
    auto& s = state().interaction;
    if (s.running && is_finished(s.running->status())) {
        s.last_command = s.running->name();
        s.running.reset();
        s.last_point.reset();
        engine_.history().end_run_step();
    }
}

std::string CommandsService::click(double x, double y, bool shift) {
    if (!finite_arguments({x, y})) return not_finite_reply(language_);
    auto& s = state().interaction;
    if (!s.running) return pick_at(x, y, shift);
    if (command_selects_objects()) return command_pick(x, y).dump();

    // The command gets the point that object snap, tracking and the grid made of the click.
    engine_.snap().fit_snap_to_view();
    const snap::PointerResolution resolved =
        snap::resolve_pointer(state().snap, doc(), {x, y}, s.last_point);
    const Point2D p = resolved.effective;
    s.last_point = p;
    json reply = deliver([&](core::Document& doc) {
        return s.running->on_input(CommandInput::point(p.x, p.y), doc);
    });
    reply["snap"] = found_snap_json(resolved.snap);
    finish_step(reply);
    return reply.dump();
}

void CommandsService::finish_step(json& reply) {
    auto& s = state().interaction;
    if (s.running) {
        if (auto link = next_in_chain(*s.running, doc())) {
            s.last_command = s.running->name();
            s.running = std::move(link->command);
            s.last_point = link->from;
            add_line_chain_fields(reply, *s.running, language_);
            return;
        }
    }
    finish_if_done();
}

std::string CommandsService::right_click(double x, double y) {
    if (!finite_arguments({x, y})) return not_finite_reply(language_);
    return press_enter_at(x, y).dump();
}

json CommandsService::press_enter_at(double x, double y) {
    auto& s = state().interaction;
    if (!s.running) return repeat_last();
    bool unhandled = false;
    json reply = deliver([&](core::Document& doc) {
        CommandResult r = s.running->on_input(CommandInput::right_click(x, y), doc);
        unhandled = r.kind == CommandResult::Kind::Unhandled;
        return r;
    });
    // A right click is the page's Enter: one the command does not take as a click reaches it as
    // the empty text, which takes the default a prompt shows ("<1>", "<Convert>").
    if (unhandled && !is_finished(s.running->status())) {
        reply = deliver([&](core::Document& doc) {
            CommandResult r = s.running->on_text("", doc);
            unhandled = r.kind == CommandResult::Kind::Unhandled;
            return r;
        });
        if (unhandled && !is_finished(s.running->status())) reply = unhandled_enter_reply();
    }
    finish_if_done();
    return reply;
}

json CommandsService::unhandled_enter_reply() {
    auto& s = state().interaction;
    const auto prompt = s.running->prompt();
    // At a step that wants a point and has no default, Enter ends the command: nothing waits for
    // an answer that Enter could give.
    if (prompt && prompt->requires_point && !prompt->requires_input) {
        abandon_running();
        return json{{"status", "cancelled"}, {"action", "cancelled"}};
    }
    return empty_input_reply(*s.running, language_);
}

std::string CommandsService::enter_text(const std::string& text) { return type_text(text).dump(); }

json CommandsService::type_text(const std::string& text) {
    auto& s = state().interaction;
    if (!s.running) return json{{"status", "idle"}};

    const TypedRoute route = route_typed_text(text, s.running->prompt(), s.last_point, pointer_);
    // Input nobody takes is answered "ignored" without words of its own: the page says once, in
    // its language, that the input was refused.
    if (route.kind == TypedRoute::Kind::Unsupported) {
        json reply{{"status", "ignored"}};
        add_prompt_fields(reply, *s.running, language_);
        return reply;
    }
    json reply;
    switch (route.kind) {
        case TypedRoute::Kind::Empty: {
            bool unhandled = false;
            reply = deliver([&](core::Document& doc) {
                CommandResult r = s.running->on_text("", doc);
                unhandled = r.kind == CommandResult::Kind::Unhandled;
                return r;
            });
            if (unhandled && !is_finished(s.running->status())) {
                // Enter on the keyboard is the same key as the right click: a command that
                // finishes on the right click (MULTILINE's path, the block editor's save) must
                // finish on Enter too rather than be ended with what it holds.
                reply = deliver([&](core::Document& doc) {
                    CommandResult r =
                        s.running->on_input(CommandInput::right_click(pointer_.x, pointer_.y), doc);
                    unhandled = r.kind == CommandResult::Kind::Unhandled;
                    return r;
                });
                if (unhandled && !is_finished(s.running->status())) reply = unhandled_enter_reply();
            }
            break;
        }
        case TypedRoute::Kind::Number:
            reply = deliver(
                [&](core::Document& doc) { return s.running->on_number(route.number, doc); });
            break;
        case TypedRoute::Kind::Text: {
            bool unhandled = false;
            reply = deliver([&](core::Document& doc) {
                CommandResult r = s.running->on_text(route.text, doc);
                unhandled = r.kind == CommandResult::Kind::Unhandled;
                return r;
            });
            // A word the command does not take is refused, so the page never mistakes it for
            // an answer.
            if (unhandled && !is_finished(s.running->status())) {
                reply = json{{"status", "ignored"}};
                add_prompt_fields(reply, *s.running, language_);
            }
            // U in LINE moves the start back: relative points follow it.
            if (auto from = chain_point(*s.running)) s.last_point = from;
            break;
        }
        case TypedRoute::Kind::Point: {
            // A point worked out from a typed distance or offset can leave the doubles (1e308
            // and 1e308 more): it is refused here, as no drawing can hold or save it.
            if (!std::isfinite(route.point.x) || !std::isfinite(route.point.y)) {
                reply = json{{"status", "error"}};
                add_message_fields(reply, msg(MsgId::kTransformOutOfRange, s.running->name()), {},
                                   language_);
                add_prompt_fields(reply, *s.running, language_);
                return reply;
            }
            s.last_point = route.point;
            reply = deliver([&](core::Document& doc) {
                return s.running->on_input(CommandInput::point(route.point.x, route.point.y), doc);
            });
            break;
        }
        case TypedRoute::Kind::Unsupported:
            break;
    }
    // Typed input chains LINE as clicks do: "0,0" "10,0" "10,10" draws two segments.
    finish_step(reply);
    return reply;
}

std::string CommandsService::pointer_move(double x, double y) {
    if (!finite_arguments({x, y})) return not_finite_reply(language_);
    auto& s = state().interaction;
    engine_.snap().fit_snap_to_view();
    const snap::PointerResolution resolved =
        snap::resolve_pointer(state().snap, doc(), {x, y}, s.last_point);
    pointer_ = resolved.effective;
    json reply = pointer_reply_json(resolved, state().snap);
    reply["rubberBand"] = nullptr;
    if (!s.running) return reply.dump();
    // A pointer move must not change the drawing; only a Continue brings a rubber band.
    const CommandResult r =
        s.running->on_input(CommandInput::move(resolved.effective.x, resolved.effective.y), doc());
    if (r.kind == CommandResult::Kind::Continue)
        reply["rubberBand"] = preview_json(s.running->preview());
    return reply.dump();
}

std::string CommandsService::pick_at(double x, double y, bool shift) {
    const auto pickfirst = doc().sys_vars->get_sysvar_int("PICKFIRST").value_or(1);
    const auto pickadd = doc().sys_vars->get_sysvar_int("PICKADD").value_or(1);
    json reply{{"status", "ok"},
               {"pickfirst", pickfirst},
               {"pickadd", pickadd},
               {"pickfirst_disabled", pickfirst == 0},
               {"picked", nullptr}};
    if (pickfirst != 0) {
        // In a paper layout only its own entities are picked, or, through the viewport model
        // space is worked in, the model ones it shows under the point.
        const std::optional<LayoutsService::SelectionPoint> at =
            engine_.layouts().selection_point(x, y);
        const double tolerance = pick_aperture();
        std::optional<core::EntityId> picked;
        if (at)
            picked = pick_entity_at_point(doc(), at->x, at->y, tolerance * at->units, at->space);
        core::OrderedIdSet& ids = state().selection;
        if (picked) {
            reply["picked"] = picked->to_string();
            if (shift) {
                if (!ids.erase(*picked)) ids.insert(*picked);
            } else if (pickadd == 0) {
                ids = {*picked};
            } else {
                ids.insert(*picked);
            }
        } else if (!shift) {
            engine_.selection().set_selection({});
        }
    }
    // The selection, however large, is written straight after the other fields.
    std::string text = reply.dump();
    text.pop_back();
    text += ",\"selection\":";
    text += ids_json(engine_.selection().selection().ids());
    text += '}';
    return text;
}

}  // namespace cad::wasm
