// ARRAY: one source entity copied on a rectangular grid or round a centre, all parameters typed
// on one line separated by commas.
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command_text.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/edit/transform.h"
#include "commands/select_support.h"

namespace cad::cmd {

using cad::core::EntityId;

namespace {

// An unsigned 32-bit decimal count: an optional leading "+", digits only, no overflow.
std::optional<std::uint32_t> parse_count(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

class ArrayCommand final : public StatusCommand {
public:
    std::string name() const override { return "ARRAY"; }
    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        CommandPrompt p;
        switch (step_) {
            case 0:
                return CommandPrompt::selecting(msg(MsgId::kArraySelectPrompt));
            case 1:
                p.say(msg(MsgId::kArrayTypePrompt));
                p.options = {"R", "P", "PA"};
                p.requires_input = true;
                return p;
            default:
                p.say(msg(polar_ ? MsgId::kArrayPolarPrompt : MsgId::kArrayRectangularPrompt));
                p.requires_input = true;
                p.expects_value = true;
                return p;
        }
    }
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        if (input.kind != CommandInput::Kind::Point || step_ != 0)
            return CommandResult::unhandled();
        // The entity whose box, grown by 10 units, holds the point and whose box centre is
        // nearest to it.
        double best = std::numeric_limits<double>::infinity();
        const double grow = 10.0;
        for (const auto* e : cad::core::entities_in_rect(doc, input.x - grow, input.y - grow,
                                                         input.x + grow, input.y + grow)) {
            const auto b = cad::core::entity_bounds(*e);
            if (input.x < b.min_x - grow || input.x > b.max_x + grow || input.y < b.min_y - grow ||
                input.y > b.max_y + grow) {
                continue;
            }
            const double d =
                std::hypot(input.x - (b.min_x + b.max_x) / 2, input.y - (b.min_y + b.max_y) / 2);
            if (d < best) {
                best = d;
                source_ = cad::core::entity_id(*e);
            }
        }
        if (source_) step_ = type_given_ ? 2 : 1;
        return CommandResult::unhandled();
    }
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        if (step_ == 1) {
            const std::string word = keyword(text);
            // Enter takes the offered default, the rectangular array.
            if (word.empty() || word == "R" || word == "RECT" || word == "RECTANGULAR")
                choose(false);
            else if (word == "P" || word == "POLAR")
                choose(true);
            else if (word == "PA" || word == "PATH" || word == "ARRAYPATH") {
                cancel();
                return CommandResult::error(msg(MsgId::kArrayPathUnsupported));
            }
            return CommandResult::unhandled();
        }
        if (step_ == 2) return parameters(text, doc);
        return CommandResult::unhandled();
    }
    bool apply_arguments(std::string_view text) override {
        text = trim(text);
        if (text.substr(0, 4) == "sel:") {
            std::vector<EntityId> ids;
            add_selection_from_arguments(text, ids);
            if (ids.empty()) return false;
            source_ = ids.front();
            step_ = type_given_ ? 2 : 1;
            return true;
        }
        const std::string word = upper(text);
        if (word == "P" || word == "POLAR")
            polar_ = true;
        else if (word == "R" || word == "RECT" || word == "RECTANGULAR")
            polar_ = false;
        else
            return false;
        type_given_ = true;
        if (source_) step_ = 2;
        return true;
    }

private:
    void choose(bool polar) {
        polar_ = polar;
        step_ = 2;
    }
    CommandResult parameters(std::string_view text, cad::core::Document& doc) {
        std::vector<std::string_view> pieces;
        std::size_t i = 0;
        while (true) {
            const std::size_t end = text.find(',', i);
            const std::string_view piece =
                trim(text.substr(i, end == text.npos ? text.npos : end - i));
            if (piece.empty()) break;
            pieces.push_back(piece);
            if (end == text.npos) break;
            i = end + 1;
        }
        if (pieces.size() < 4) return CommandResult::unhandled();
        if (!source_) return CommandResult::error("Source entity not found");
        std::variant<std::vector<EntityId>, std::string> made;
        if (polar_) {
            const auto count = parse_count(pieces[0]);
            const auto angle = parse_finite(pieces[1]), cx = parse_finite(pieces[2]),
                       cy = parse_finite(pieces[3]);
            if (!count || !angle || !cx || !cy) return CommandResult::unhandled();
            const bool rotate = pieces.size() > 4 && upper(pieces[4]) == "Y";
            made = edit::array_polar(doc, *source_, *count, *angle, {*cx, *cy}, rotate);
        } else {
            const auto rows = parse_count(pieces[0]), columns = parse_count(pieces[1]);
            const auto dy = parse_finite(pieces[2]), dx = parse_finite(pieces[3]);
            if (!rows || !columns || !dy || !dx) return CommandResult::unhandled();
            made = edit::array_rectangular(doc, *source_, *rows, *columns, *dy, *dx);
        }
        // A refused line leaves the command waiting for another; the reason is shown.
        if (auto* error = std::get_if<std::string>(&made)) return CommandResult::error(*error);
        status_ = CommandStatus::Completed;
        return CommandResult::unhandled();
    }

    std::optional<EntityId> source_;
    bool polar_ = false;
    bool type_given_ = false;
    int step_ = 0;  // 0 source, 1 array type, 2 parameters
};

}  // namespace

std::unique_ptr<Command> make_array() { return std::make_unique<ArrayCommand>(); }

}  // namespace cad::cmd
