// SPLINEDIT: pick a spline, then pick control points and click their new places, or type options:
// add a control point or a knot (the curve unchanged), delete one, set the degree (raising it
// keeps the curve), the weight of the chosen point, close, open, reverse, join another spline,
// drop the fit data, convert to a polyline, undo the command's last change, exit.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/library_messages.h"
#include "cad/core/entity_store.h"
#include "cad/edit/spline_edit.h"

namespace cad::cmd {

using cad::core::EntityId;
using cad::core::Point2D;

namespace {

// The options that stay unavailable, with the text each answers.
struct Unavailable {
    std::vector<std::string_view> words;
    MsgId text;
};
const Unavailable kUnavailable[] = {
    {{"E", "EDITVERTEX", chinese_text(MsgId::kSplineditWordEditVertex)},
     MsgId::kSplineditEditVertexUnavailable},
};

bool one_of(const std::string& word, const std::vector<std::string_view>& words) {
    for (std::string_view w : words) {
        if (word == w) return true;
    }
    return false;
}

// "添加(A)" gives "A": the single character between the first "(" and the next ")".
std::string option_key(const std::string& upper_text) {
    const auto open = upper_text.find('(');
    if (open != std::string::npos) {
        const auto close = upper_text.find(')', open);
        if (close != std::string::npos) {
            const std::string inner(
                trim(std::string_view(upper_text).substr(open + 1, close - open - 1)));
            if (inner.size() == 1) return inner;
        }
    }
    return upper_text;
}

// The part before "(", trimmed.
std::string option_head(const std::string& upper_text) {
    return std::string(trim(std::string_view(upper_text).substr(0, upper_text.find('('))));
}

// The degree in "O3", "ORDER 4", "阶数5": leading Os dropped, an optional "+", digits only.
std::optional<std::uint32_t> typed_degree(std::string_view rest) {
    rest = trim(rest);
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty() || rest.size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

class SplineditCommand final : public Command {
public:
    enum Step : std::uint8_t {
        SelectSpline,
        SelectControlPoint,
        NewPosition,
        Done,
        AddPoint,
        EnterWeight,
        JoinPick,
        Precision
    };

    std::string name() const override { return "SPLINEDIT"; }
    CommandStatus status() const override {
        return step_ == Done ? CommandStatus::Completed : CommandStatus::Active;
    }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case SelectSpline:
                return CommandPrompt::selecting(msg(MsgId::kSplineditSelectPrompt));
            case SelectControlPoint:
                p.say(msg(MsgId::kSplineditControlPointPrompt));
                for (const MsgId label :
                     {MsgId::kSplineditOptionAdd, MsgId::kSplineditOptionDelete,
                      MsgId::kSplineditOptionDegree, MsgId::kOptionClose,
                      MsgId::kSplineditOptionFit, MsgId::kSplineditOptionExit}) {
                    p.option(msg(label));
                }
                p.requires_point = true;
                p.requires_input = true;
                return p;
            case NewPosition:
                return CommandPrompt::point(msg(MsgId::kSplineditNewPositionPrompt));
            case AddPoint:
                return CommandPrompt::point(msg(MsgId::kSplineditAddPointPrompt));
            case EnterWeight:
                p.say(msg(MsgId::kSplineditWeightPrompt));
                p.expects_value = true;
                return p;
            case JoinPick:
                return CommandPrompt::point(msg(MsgId::kSplineditJoinPrompt));
            case Precision:
                p.say(msg(MsgId::kSplineditPrecisionPrompt));
                p.expects_value = true;
                return p;
            case Done:
                p.say(msg(MsgId::kWordDone));
                return p;
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (step_ == Done) return CommandResult::unhandled();
                if (step_ == Precision) return convert(doc, 10);
                if (step_ == JoinPick) {
                    step_ = SelectControlPoint;
                    return CommandResult::continued();
                }
                if (step_ == SelectSpline) return CommandResult::cancelled();
                spline_.reset();
                point_.reset();
                step_ = SelectSpline;
                return CommandResult::continued();
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D at = input.where();
        switch (step_) {
            case SelectSpline:
                pick_spline(doc, at);
                return CommandResult::continued();
            case SelectControlPoint:
                if (auto i = nearest_control_point(doc, at, 8.0)) {
                    point_ = *i;
                    step_ = NewPosition;
                }
                return CommandResult::continued();
            case NewPosition:
                if (spline_ && point_) {
                    const auto before = record(doc);
                    if (!edit::move_spline_control_point(doc, *spline_, *point_, at)) {
                        remember(before);
                        point_.reset();
                        step_ = SelectControlPoint;
                    }
                }
                return CommandResult::continued();
            case AddPoint: {
                if (!spline_) return CommandResult::continued();
                const auto before = record(doc);
                if (auto err = edit::add_spline_control_point(doc, *spline_, at))
                    return CommandResult::error(spline_edit_error_message(*err));
                remember(before);
                step_ = SelectControlPoint;
                return CommandResult::continued();
            }
            case JoinPick: {
                const auto other = spline_near(doc, at, spline_);
                if (!spline_ || !other)
                    return CommandResult::error(msg(MsgId::kSplineditNoSplineThere));
                if (auto err = edit::join_splines(doc, *spline_, *other))
                    return CommandResult::error(spline_edit_error_message(*err));
                // The joined spline is gone from the drawing: the command's own undo stops here.
                undo_.clear();
                step_ = SelectControlPoint;
                return CommandResult::message(msg(MsgId::kSplineditJoined));
            }
            default:
                return CommandResult::unhandled();
        }
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        if (step_ == EnterWeight) {
            if (auto n = parse_finite(trim(text))) return on_number(*n, doc);
            return CommandResult::error(msg(MsgId::kSplineditWeightExpected));
        }
        if (step_ == Precision) {
            if (trim(text).empty()) return convert(doc, 10);
            if (auto n = parse_finite(trim(text))) return on_number(*n, doc);
            return CommandResult::error(msg(MsgId::kSplineditPrecisionRange));
        }
        // Deleting and weighting take the point chosen at the position step too.
        if (step_ != SelectControlPoint && step_ != NewPosition) return CommandResult::unhandled();
        const std::string u = upper(trim(text));
        const std::string k = option_key(u);
        for (const Unavailable& o : kUnavailable) {
            if (one_of(k, o.words)) return CommandResult::error(msg(o.text));
        }
        if (k == "O") return degree_hint();
        const std::string_view degree_word = chinese_text(MsgId::kSplineditWordDegree);
        const bool chinese = u.rfind(degree_word, 0) == 0;
        if (chinese || u.rfind("ORDER", 0) == 0 || (u.rfind("O", 0) == 0 && u != "OPEN")) {
            if (u.find('(') != std::string::npos) return degree_hint();
            std::string_view rest(u);
            if (chinese) rest.remove_prefix(degree_word.size());
            if (rest.rfind("ORDER", 0) == 0) rest.remove_prefix(5);
            while (!rest.empty() && rest.front() == 'O') rest.remove_prefix(1);
            const auto n = typed_degree(rest);
            if (!n || !spline_) return degree_hint();
            const auto before = record(doc);
            if (auto err = edit::set_spline_degree(doc, *spline_, *n))
                return CommandResult::error(spline_edit_error_message(*err));
            remember(before);
            point_.reset();
            return CommandResult::message(msg(MsgId::kSplineditDegreeSet, *n));
        }
        return on_option(std::string(trim(text)), u, k, doc);
    }

    CommandResult on_number(double value, cad::core::Document& doc) override {
        if (step_ == Precision) {
            if (value != std::floor(value))
                return CommandResult::error(msg(MsgId::kSplineditPrecisionRange));
            return convert(doc, static_cast<int>(std::clamp(value, -1.0, 100.0)));
        }
        if (step_ != EnterWeight) return CommandResult::unhandled();
        step_ = SelectControlPoint;
        if (!spline_ || !point_) return CommandResult::continued();
        const auto before = record(doc);
        if (auto err = edit::set_spline_weight(doc, *spline_, *point_, value))
            return CommandResult::error(spline_edit_error_message(*err));
        remember(before);
        point_.reset();
        return CommandResult::continued();
    }

    std::optional<EntityId> created_id() const override { return spline_; }

    void cancel() override {
        step_ = Done;
        spline_.reset();
        point_.reset();
    }

private:
    CommandResult on_option(const std::string& typed, const std::string& u, const std::string& k,
                            cad::core::Document& doc) {
        const std::string head = option_head(u);
        // A knot is added where the curve passes, as a control point is: the curve is unchanged.
        if (k == "A" || head == chinese_text(MsgId::kSplineditWordAdd) || u == "ADD" || k == "K" ||
            head == chinese_text(MsgId::kSplineditWordKnot) || u == "KNOT") {
            step_ = AddPoint;
            return CommandResult::continued();
        }
        if (k == "J" || head == chinese_text(MsgId::kSplineditWordJoin) || u == "JOIN") {
            if (!spline_) return no_spline();
            step_ = JoinPick;
            return CommandResult::continued();
        }
        if (k == "P" || head == chinese_text(MsgId::kSplineditWordPolyline) || u == "CONVERT" ||
            u == "POLYLINE") {
            if (!spline_) return no_spline();
            step_ = Precision;
            return CommandResult::continued();
        }
        if (k == "U" || head == chinese_text(MsgId::kSplineditWordUndo) || u == "UNDO")
            return undo(doc);
        if (k == "F" || head == chinese_text(MsgId::kSplineditWordFit) || u == "FIT")
            return purge_fit_data(doc);
        if (k == "T" || head == chinese_text(MsgId::kSplineditWordTangent) || u == "TANGENT") {
            return CommandResult::error(msg(MsgId::kSplineditTangentUnavailable));
        }
        if (k == "D" || head == chinese_text(MsgId::kSplineditWordDelete) || u == "DELETE") {
            if (!spline_ || !point_)
                return CommandResult::message(msg(MsgId::kSplineditDeleteWhichPoint));
            const auto before = record(doc);
            if (auto err = edit::delete_spline_control_point(doc, *spline_, *point_))
                return CommandResult::error(spline_edit_error_message(*err));
            remember(before);
            point_.reset();
            step_ = SelectControlPoint;
            return CommandResult::continued();
        }
        if (k == "W" || head == chinese_text(MsgId::kSplineditWordWeight) || u == "WEIGHT") {
            if (!spline_ || !point_)
                return CommandResult::message(msg(MsgId::kSplineditWeightWhichPoint));
            step_ = EnterWeight;
            return CommandResult::continued();
        }
        if (k == "C" || head == chinese_text(MsgId::kWordClose) || u == "CLOSE")
            return change(doc, edit::close_spline);
        if (u == "OPEN" || head == chinese_text(MsgId::kSplineditWordOpen))
            return change(doc, edit::open_spline);
        if (k == "R" || head == chinese_text(MsgId::kSplineditWordReverse) || u == "REVERSE")
            return change(doc, edit::reverse_spline);
        if (u == "ELEVATE" || head == chinese_text(MsgId::kSplineditWordElevate)) {
            const auto* e = spline_ ? cad::core::get_entity(doc, *spline_) : nullptr;
            const auto* s = e ? cad::core::entity_if<cad::core::Spline>(e) : nullptr;
            if (!s) return degree_hint();
            const std::uint32_t n = s->degree + 1;
            const auto before = record(doc);
            if (auto err = edit::set_spline_degree(doc, *spline_, n))
                return CommandResult::error(spline_edit_error_message(*err));
            remember(before);
            return CommandResult::message(msg(MsgId::kSplineditDegreeSet, n));
        }
        if (k == "X" || head == chinese_text(MsgId::kSplineditWordExit) || u == "EXIT") {
            step_ = Done;
            return CommandResult::created(EntityId::random());
        }
        return CommandResult::error(msg(MsgId::kSplineditUnknownOption, typed));
    }

    static CommandResult degree_hint() {
        return CommandResult::message(msg(MsgId::kSplineditDegreeHint));
    }

    static CommandResult no_spline() {
        return CommandResult::error(msg(MsgId::kSplineditEntityNotFound));
    }

    // The spline's record now, to give back on undo.
    std::optional<cad::core::Spline> record(const cad::core::Document& doc) const {
        const auto* e = spline_ ? cad::core::get_entity(doc, *spline_) : nullptr;
        const auto* s = e ? cad::core::entity_if<cad::core::Spline>(e) : nullptr;
        return s ? std::optional<cad::core::Spline>(*s) : std::nullopt;
    }
    void remember(const std::optional<cad::core::Spline>& before) {
        if (before) undo_.push_back(*before);
    }

    CommandResult undo(cad::core::Document& doc) {
        if (!spline_ || undo_.empty())
            return CommandResult::message(msg(MsgId::kSplineditNothingToUndo));
        if (auto err = edit::restore_spline(doc, *spline_, undo_.back()))
            return CommandResult::error(spline_edit_error_message(*err));
        undo_.pop_back();
        point_.reset();
        step_ = SelectControlPoint;
        return CommandResult::continued();
    }

    // Fit: the record keeps the curve as control points; fit points that no longer describe it
    // (or that the user wants gone) are dropped, which leaves the curve as it is.
    CommandResult purge_fit_data(cad::core::Document& doc) {
        auto before = record(doc);
        if (!before) return no_spline();
        if (before->fit_points.empty())
            return CommandResult::error(msg(MsgId::kSplineditNoFitData));
        cad::core::Spline purged = *before;
        purged.fit_points.clear();
        if (purged.control_points.size() < 2) {
            return CommandResult::error(msg(MsgId::kSplineditFitDataOnly));
        }
        if (auto err = edit::restore_spline(doc, *spline_, purged))
            return CommandResult::error(spline_edit_error_message(*err));
        remember(before);
        return CommandResult::message(msg(MsgId::kSplineditFitDataDeleted));
    }

    CommandResult convert(cad::core::Document& doc, int precision) {
        step_ = SelectControlPoint;
        if (!spline_) return no_spline();
        auto made = edit::spline_to_polyline(doc, *spline_, precision);
        if (auto* err = std::get_if<edit::SplineEditError>(&made)) {
            step_ = Precision;
            return CommandResult::error(spline_edit_error_message(*err));
        }
        step_ = Done;
        spline_.reset();
        undo_.clear();
        return CommandResult::created(std::get<EntityId>(made));
    }

    template <typename Op>
    CommandResult change(cad::core::Document& doc, Op op) {
        if (!spline_) return no_spline();
        const auto before = record(doc);
        if (auto err = op(doc, *spline_))
            return CommandResult::error(spline_edit_error_message(*err));
        remember(before);
        point_.reset();
        step_ = SelectControlPoint;
        return CommandResult::continued();
    }

    // The spline whose nearest control point lies within 10.0 of the point, but `not_this`.
    static std::optional<EntityId> spline_near(const cad::core::Document& doc, Point2D at,
                                               const std::optional<EntityId>& not_this) {
        double best = 10.0;
        std::optional<EntityId> found;
        for (const auto* e : cad::core::entities_in_current_space(doc)) {
            const auto* s = cad::core::entity_if<cad::core::Spline>(e);
            if (!s || s->control_points.empty() || s->props.id == not_this) continue;
            double d = std::numeric_limits<double>::infinity();
            for (const auto& p : s->control_points)
                d = std::min(d, std::hypot(p.x - at.x, p.y - at.y));
            if (d < best || (d == best && !found)) best = d, found = s->props.id;
        }
        return found;
    }

    void pick_spline(const cad::core::Document& doc, Point2D at) {
        const auto found = spline_near(doc, at, std::nullopt);
        if (found) {
            spline_ = found;
            point_.reset();
            undo_.clear();
            step_ = SelectControlPoint;
        }
    }

    std::optional<std::size_t> nearest_control_point(const cad::core::Document& doc, Point2D at,
                                                     double reach) const {
        const auto* e = spline_ ? cad::core::get_entity(doc, *spline_) : nullptr;
        const auto* s = e ? cad::core::entity_if<cad::core::Spline>(e) : nullptr;
        if (!s) return std::nullopt;
        std::optional<std::size_t> best;
        double best_d = reach;
        for (std::size_t i = 0; i < s->control_points.size(); ++i) {
            const double d =
                std::hypot(s->control_points[i].x - at.x, s->control_points[i].y - at.y);
            if (d < best_d || (d == best_d && !best)) best_d = d, best = i;
        }
        return best;
    }

    Step step_ = SelectSpline;
    std::optional<EntityId> spline_;
    std::optional<std::size_t> point_;
    std::vector<cad::core::Spline> undo_;  // the spline's records before each change, oldest first
};

}  // namespace

std::unique_ptr<Command> make_splinedit() { return std::make_unique<SplineditCommand>(); }

}  // namespace cad::cmd
