// ARRAY: one source entity copied on a rectangular grid or round a centre, all parameters typed
// on one line separated by commas.
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command_text.h"
#include "cad/cmd/library_messages.h"
#include "cad/cmd/steps.h"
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

// The words of the array type step, in the order `take_type` reads them.
constexpr StepKeyword kArrayTypeKeywords[] = {
    {"R", "RECTANGULAR"}, {"", "RECT"}, {"P", "POLAR"}, {"PA", "PATH"}, {"", "ARRAYPATH"}};

class ArrayCommand final : public EnterStepCommand<ArrayCommand> {
public:
    std::string name() const override { return "ARRAY"; }
    std::vector<EntityId> picked() const override { return picked_one(source_); }
    bool apply_arguments(std::string_view text) override {
        text = trim(text);
        if (text.substr(0, 4) == "sel:") {
            cad::core::OrderedIdSet ids;
            add_selection_from_arguments(text, ids);
            if (ids.empty()) return false;
            source_ = ids.front();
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
        return true;
    }

    // The first selected entity is the source.
    bool apply_selection(const std::vector<EntityId>& ids) override {
        if (ids.empty()) return false;
        source_ = ids.front();
        return true;
    }

private:
    const Step<ArrayCommand>* step() const override {
        static const Step<ArrayCommand> kSteps[] = {
            {MsgId::kArraySelectPrompt, Takes::Selection, &ArrayCommand::pick},
            {MsgId::kArrayTypePrompt, Takes::Keyword | Takes::Text, &ArrayCommand::take_type,
             kArrayTypeKeywords},
            {MsgId::kArrayRectangularPrompt, Takes::Number | Takes::Text,
             &ArrayCommand::take_parameters},
        };
        if (!source_) return &kSteps[0];
        return type_given_ ? &kSteps[2] : &kSteps[1];
    }
    Message prompt_words(const Step<ArrayCommand>& s) const override {
        if (s.prompt != MsgId::kArrayRectangularPrompt) return msg(s.prompt);
        return msg(polar_ ? MsgId::kArrayPolarPrompt : MsgId::kArrayRectangularPrompt);
    }
    void finish_prompt(CommandPrompt& p, const Step<ArrayCommand>& s) const override {
        if (s.prompt == MsgId::kArrayTypePrompt) p.options = {"R", "P", "PA"};
    }
    CommandResult on_pointer(const CommandInput& input, cad::core::Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    // The entity whose box, grown by 10 units, holds the point and whose box centre is nearest
    // to it. The click is answered Unhandled either way; the prompt moves on once a source is
    // found.
    CommandResult pick(const StepAnswer& a, cad::core::Document& doc) {
        const cad::core::Point2D at = a.point;
        double best = std::numeric_limits<double>::infinity();
        const double grow = 10.0;
        for (const auto* e :
             cad::core::entities_in_rect(doc, at.x - grow, at.y - grow, at.x + grow, at.y + grow)) {
            const auto b = cad::core::entity_bounds(*e);
            if (at.x < b.min_x - grow || at.x > b.max_x + grow || at.y < b.min_y - grow ||
                at.y > b.max_y + grow) {
                continue;
            }
            const double d =
                std::hypot(at.x - (b.min_x + b.max_x) / 2, at.y - (b.min_y + b.max_y) / 2);
            if (d < best) {
                best = d;
                source_ = cad::core::entity_id(*e);
            }
        }
        return CommandResult::unhandled();
    }
    // Enter takes the offered default, the rectangular array. A choice is taken, so the typed
    // word is never left for the page to run as a command of its own (P as PAN).
    CommandResult take_type(const StepAnswer& a, cad::core::Document&) {
        const int chosen = a.kind == StepAnswer::Kind::Keyword ? a.keyword
                           : a.text.empty()                    ? 0
                                                               : -1;
        switch (chosen) {
            case 0:
            case 1:
                choose(false);
                break;
            case 2:
                choose(true);
                break;
            case 3:
            case 4:
                cancel();
                return CommandResult::error(msg(MsgId::kArrayPathUnsupported));
            default:
                return CommandResult::unhandled();
        }
        return CommandResult::continued();
    }
    // The whole line is the parameters; a bare number is not enough of them.
    CommandResult take_parameters(const StepAnswer& a, cad::core::Document& doc) {
        return parameters(a.text, doc);
    }

    void choose(bool polar) {
        polar_ = polar;
        type_given_ = true;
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
        if (!source_) return CommandResult::error(msg(MsgId::kArraySourceNotFound));
        std::variant<std::vector<EntityId>, std::string> made;
        if (polar_) {
            const auto count = parse_count(pieces[0]);
            const auto angle = parse_finite(pieces[1]), cx = parse_finite(pieces[2]),
                       cy = parse_finite(pieces[3]);
            if (!count || !angle || !cx || !cy) return CommandResult::unhandled();
            const bool rotate = pieces.size() > 4 && upper(pieces[4]) == "Y";
            if (*count >= 2 && *count - 1u > edit::kMaxNewEntities) {
                return CommandResult::error(
                    msg(MsgId::kArrayTooManyCopies, *count - 1u, edit::kMaxNewEntities));
            }
            made = edit::array_polar(doc, *source_, *count, *angle, {*cx, *cy}, rotate);
        } else {
            const auto rows = parse_count(pieces[0]), columns = parse_count(pieces[1]);
            const auto dy = parse_finite(pieces[2]), dx = parse_finite(pieces[3]);
            if (!rows || !columns || !dy || !dx) return CommandResult::unhandled();
            // Counted before anything is made: past the limit nothing is, and the user learns
            // how many the line asked for.
            const std::uint64_t copies = edit::rectangular_array_copies(*rows, *columns);
            if (copies > edit::kMaxNewEntities) {
                return CommandResult::error(
                    msg(MsgId::kArrayTooManyCopies, copies, edit::kMaxNewEntities));
            }
            made = edit::array_rectangular(doc, *source_, *rows, *columns, *dy, *dx);
        }
        // A refused line leaves the command waiting for another; the reason is shown.
        if (auto* error = std::get_if<std::string>(&made))
            return CommandResult::error(array_error_message(*error));
        status_ = CommandStatus::Completed;
        return CommandResult::unhandled();
    }

    std::optional<EntityId> source_;
    bool polar_ = false;
    bool type_given_ = false;  // the array's type is known; the parameters follow
};

}  // namespace

std::unique_ptr<Command> make_array() { return std::make_unique<ArrayCommand>(); }

}  // namespace cad::cmd
