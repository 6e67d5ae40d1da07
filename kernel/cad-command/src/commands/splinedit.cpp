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
#include "cad/cmd/steps.h"
#include "cad/core/entity_store.h"
#include "cad/edit/spline_edit.h"

namespace cad::cmd {

using cad::core::EntityId;
using cad::core::Point2D;

namespace {

// The options of the control-point step, in the order the prompt lists the labelled ones.
enum SplineditOption : int {
    // Each value is also the row of that option in kSplineditKeywords: option() casts the matched
    // keyword number straight to this enum and indexes the table with it. kSplDegree is 2, the row
    // of "O" / "ORDER"; a new option has to go to the same place in both lists.
    kSplAdd,
    kSplDelete,
    kSplDegree,
    kSplClose,
    kSplFit,
    kSplExit,
    kSplKnot,
    kSplJoin,
    kSplConvert,
    kSplToPolyline,
    kSplUndo,
    kSplTangent,
    kSplWeight,
    kSplOpen,
    kSplReverse,
    kSplElevate,
    kSplEditVertex,
};

// Undo takes back the command's own last change, so it answers to its own Chinese word.
constexpr StepKeyword kSplineditKeywords[] = {
    {"A", "ADD", MsgId::kSplineditWordAdd, MsgId::kSplineditOptionAdd},
    {"D", "DELETE", MsgId::kSplineditWordDelete, MsgId::kSplineditOptionDelete},
    {"O", "ORDER", MsgId::kSplineditWordDegree, MsgId::kSplineditOptionDegree},
    {"C", "CLOSE", MsgId::kWordClose, MsgId::kOptionClose},
    {"F", "FIT", MsgId::kSplineditWordFit, MsgId::kSplineditOptionFit},
    {"X", "EXIT", MsgId::kSplineditWordExit, MsgId::kSplineditOptionExit},
    {"K", "KNOT", MsgId::kSplineditWordKnot},
    {"J", "JOIN", MsgId::kSplineditWordJoin},
    {"P", "CONVERT", MsgId::kSplineditWordPolyline},
    {"", "POLYLINE"},
    {"U", "UNDO", MsgId::kSplineditWordUndo},
    {"T", "TANGENT", MsgId::kSplineditWordTangent},
    {"W", "WEIGHT", MsgId::kSplineditWordWeight},
    {"", "OPEN", MsgId::kSplineditWordOpen},
    {"R", "REVERSE", MsgId::kSplineditWordReverse},
    {"", "ELEVATE", MsgId::kSplineditWordElevate},
    {"E", "EDITVERTEX", MsgId::kSplineditWordEditVertex},
};

// The order in which an option typed as the prompt shows it ("添加(A)") is looked for: where a
// typed text names two options (a letter of one, the word of another), the earlier one wins.
constexpr SplineditOption kSplineditLabelOrder[] = {
    kSplAdd,   kSplKnot, kSplJoin,    kSplConvert, kSplToPolyline,
    kSplUndo,  kSplFit,  kSplTangent, kSplDelete,  kSplWeight,
    kSplClose, kSplOpen, kSplReverse, kSplElevate, kSplExit,
};

// "添加(A)" gives "A": the single character between the first "(" and the next ")".
std::string splinedit_option_key(const std::string& upper_text) {
    // Text without a complete pair of brackets comes back whole, so a bare "A" and a label ending
    // in "(A)" give the same key.
    const auto open = upper_text.find('(');
    if (open != std::string::npos) {
        const auto close = upper_text.find(')', open);
        if (close != std::string::npos) {
            const std::string inner(
                trim(std::string_view(upper_text).substr(open + 1, close - open - 1)));
            // The size is in bytes: "(AB)" or a Chinese character inside the brackets is longer
            // than one, and the whole text is returned instead.
            if (inner.size() == 1) return inner;
        }
    }
    return upper_text;
}

// The part before "(", trimmed.
std::string splinedit_option_head(const std::string& upper_text) {
    // Without a "(" find gives npos and substr then takes the entire text, so a bare word is its
    // own head.
    return std::string(trim(std::string_view(upper_text).substr(0, upper_text.find('('))));
}

// The degree in "O3", "ORDER 4", "阶数5": leading Os dropped, an optional "+", digits only.
std::optional<std::uint32_t> typed_degree(std::string_view rest) {
    rest = trim(rest);
    // One sign only: "+5" is read as 5, while "++5" fails at the digit test below.
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    // Nine digits at most keep the sum below from overflowing: 999999999 still fits in 32 bits,
    // which a ten-digit number need not.
    if (rest.empty() || rest.size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        // "12" goes 0, 1, 12. Zero passes as well; refusing a degree that does not suit the spline
        // is left to edit::set_spline_degree.
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

// A small state machine: at_ points at the current step, the step names the method that takes the
// answer, and that method moves at_ on. Edits that can be undone follow one order: record() copies
// the spline, the edit function changes the document, and remember() keeps the copy only if the
// edit succeeded. spline_ and point_ carry the choice from step to step.
class SplineditCommand final : public ShownStepCommand<SplineditCommand> {
public:
    using S = cad::cmd::Step<SplineditCommand>;
    // The steps are told apart by address (at_ == &kJoin), so there must be one shared object of
    // each and never a copy.
    static const S kSelectSpline, kControlPoint, kNewPosition, kAddPoint, kWeight, kJoin,
        kPrecision;

    std::string name() const override { return "SPLINEDIT"; }
    // The spline being edited is the one object shown as picked; after the end nothing is, even
    // though spline_ may still be set.
    std::vector<EntityId> picked() const override {
        if (is_finished(status())) return {};
        return picked_one(spline_);
    }

    // Once it ended the command says so.
    std::optional<CommandPrompt> prompt() const override {
        if (!is_finished(status_)) return ShownStepCommand::prompt();
        CommandPrompt p;
        p.say(msg(MsgId::kWordDone));
        return p;
    }

    // Still names the edited spline after eXit, which leaves spline_ set; cancel() and convert()
    // clear it, and then there is no id.
    std::optional<EntityId> created_id() const override { return spline_; }

    // The command ends as it does on eXit: what it changed stays.
    void cancel() override {
        // Completed and not Cancelled, because each edit went into the document when it was made
        // and nothing here takes it back.
        status_ = CommandStatus::Completed;
        spline_.reset();
        point_.reset();
    }

private:
    const S* step() const override { return at_; }

    // The new position takes the options as the control-point step does (Delete and Weight act
    // on the point just picked), so its prompt offers them; the values refuse other text with
    // their own words: their prompts offer none.
    Takes shown(const S& s) const override {
        if (&s == &kNewPosition) return Takes::Point | Takes::Keyword;
        if (&s == &kWeight || &s == &kPrecision) return Takes::Number;
        return s.accepts;
    }

    CommandResult on_pointer(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (is_finished(status_)) return CommandResult::unhandled();
                // A right click stands for Enter here, with the same default as in precision().
                if (at_ == &kPrecision) return convert(doc, 10);
                // Backs out of joining only: the spline and its undo records are kept.
                if (at_ == &kJoin) {
                    at_ = &kControlPoint;
                    return CommandResult::continued();
                }
                if (at_ == &kSelectSpline) return CommandResult::cancelled();
                // In the remaining steps a right click lets go of the spline and asks for another.
                // The old records stay in undo_ without harm: undo() does nothing while spline_ is
                // empty, and pick_spline() clears them before a new spline is edited.
                spline_.reset();
                point_.reset();
                at_ = &kSelectSpline;
                return CommandResult::continued();
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult pick_spline(const StepAnswer& a, cad::core::Document& doc) {
        // A click that finds no spline is no error; the step simply stays and waits for the next
        // one.
        if (const auto found = spline_near(doc, a.point, std::nullopt)) {
            spline_ = found;
            point_.reset();
            // The records describe the spline held before; kept, they would let undo write one
            // spline's shape into another.
            undo_.clear();
            at_ = &kControlPoint;
        }
        return CommandResult::continued();
    }

    CommandResult choose_point(const StepAnswer& a, cad::core::Document& doc) {
        // Anything that is not a point was typed, so it is an option.
        if (a.kind != StepAnswer::Kind::Point) return option(a, doc);
        // The reach is 8.0 here against 10.0 in spline_near(), so a click 9 units from the nearest
        // control point selects the spline but not the point. A miss keeps the step.
        if (auto i = nearest_control_point(doc, a.point, 8.0)) {
            point_ = *i;
            at_ = &kNewPosition;
        }
        return CommandResult::continued();
    }

    // Deleting and weighting take the point chosen here too.
    CommandResult move_point(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind != StepAnswer::Kind::Point) return option(a, doc);
        if (spline_ && point_) {
            // The copy is taken before the edit, since afterwards the document holds only the new
            // shape.
            const auto before = record(doc);
            // The edit functions return an error or nothing, so "!" means success. On failure the
            // copy is dropped, and the step and the chosen point stay for another click.
            if (!edit::move_spline_control_point(doc, *spline_, *point_, a.point)) {
                remember(before);
                point_.reset();
                at_ = &kControlPoint;
            }
        }
        return CommandResult::continued();
    }

    CommandResult add_point(const StepAnswer& a, cad::core::Document& doc) {
        if (!spline_) return CommandResult::continued();
        const auto before = record(doc);
        // An error leaves at_ on this step, so another place can be clicked at once; nothing is
        // remembered for undo.
        if (auto err = edit::add_spline_control_point(doc, *spline_, a.point))
            return CommandResult::error(spline_edit_error_message(*err));
        remember(before);
        at_ = &kControlPoint;
        return CommandResult::continued();
    }

    CommandResult join(const StepAnswer& a, cad::core::Document& doc) {
        // Passing spline_ as the one to leave out keeps the spline from being joined to itself,
        // though it may well be the nearest.
        const auto other = spline_near(doc, a.point, spline_);
        if (!spline_ || !other) return CommandResult::error(msg(MsgId::kSplineditNoSplineThere));
        if (auto err = edit::join_splines(doc, *spline_, *other))
            return CommandResult::error(spline_edit_error_message(*err));
        // The joined spline is gone from the drawing: the command's own undo stops here.
        undo_.clear();
        at_ = &kControlPoint;
        return CommandResult::message(msg(MsgId::kSplineditJoined));
    }

    CommandResult weight(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind != StepAnswer::Kind::Number)
            return CommandResult::error(msg(MsgId::kSplineditWeightExpected));
        // Set before the edit, so a refused weight also ends in the control-point step. point_ is
        // then still held, and typing W again asks for a weight without a new pick. Text that is
        // no number returned above and stays in the weight step.
        at_ = &kControlPoint;
        if (!spline_ || !point_) return CommandResult::continued();
        const auto before = record(doc);
        if (auto err = edit::set_spline_weight(doc, *spline_, *point_, a.number))
            return CommandResult::error(spline_edit_error_message(*err));
        remember(before);
        point_.reset();
        return CommandResult::continued();
    }

    // Enter takes the default precision of 10.
    CommandResult precision(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind == StepAnswer::Kind::Text && a.text.empty()) return convert(doc, 10);
        // Whole numbers only: 2.5 differs from its floor 2 and is refused, and so is NaN, which is
        // unequal to itself.
        if (a.kind != StepAnswer::Kind::Number || a.number != std::floor(a.number))
            return CommandResult::error(msg(MsgId::kSplineditPrecisionRange));
        // The clamp must come before the cast, because converting a double outside the range of
        // int is undefined. 1e12 arrives as 100 and -5 as -1; whether the value will do is for
        // edit::spline_to_polyline to say.
        return convert(doc, static_cast<int>(std::clamp(a.number, -1.0, 100.0)));
    }

    // A typed option: a keyword of the step, or text that is none of them as typed — the option
    // as the prompt shows it ("添加(A)"), a degree ("O3", "ORDER 4", "阶数5"), or nothing known.
    CommandResult option(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind == StepAnswer::Kind::Keyword)
            return apply(static_cast<SplineditOption>(a.keyword), doc);
        const std::string u = upper(a.text);
        const std::string k = splinedit_option_key(u);
        // kSplEditVertex is not in kSplineditLabelOrder, so the loop below would never find it.
        if (kSplineditKeywords[kSplEditVertex].matches(k)) return apply(kSplEditVertex, doc);
        // The letter alone, or a label with it in brackets, names no degree: the answer is how to
        // type one.
        if (k == kSplineditKeywords[kSplDegree].letter) return degree_hint();
        const std::string_view degree_word = chinese_text(MsgId::kSplineditWordDegree);
        const bool chinese = u.rfind(degree_word, 0) == 0;
        // Everything starting with O is read as a degree, except exactly "OPEN", which has to
        // reach the loop below. Other O words that hold no number end in the degree hint and not
        // in the unknown-option error.
        if (chinese || u.rfind("ORDER", 0) == 0 || (u.rfind("O", 0) == 0 && u != "OPEN")) {
            if (u.find('(') != std::string::npos) return degree_hint();
            std::string_view rest(u);
            if (chinese) rest.remove_prefix(degree_word.size());
            // The whole word goes before the single Os: with the order turned round, "ORDER 4"
            // would become "RDER 4" and fail. As it stands " 4" is left, which typed_degree trims
            // to 4; "O3" skips this line and loses its O in the next.
            if (rest.rfind("ORDER", 0) == 0) rest.remove_prefix(5);
            while (!rest.empty() && rest.front() == 'O') rest.remove_prefix(1);
            const auto n = typed_degree(rest);
            if (!n || !spline_) return degree_hint();
            return set_degree(doc, *n, true);
        }
        const std::string head = splinedit_option_head(u);
        // The first row that fits by letter, word or Chinese word wins. "添加(D)" has the key "D"
        // but the head of Add, and Add stands before Delete, so a point is added.
        for (const SplineditOption o : kSplineditLabelOrder) {
            const StepKeyword& kw = kSplineditKeywords[o];
            // The two guards keep a row without a letter, or without a Chinese word, from matching
            // on that missing part.
            if ((!kw.letter.empty() && k == kw.letter) || u == kw.word ||
                (kw.chinese != MsgId::kNone && head == chinese_text(kw.chinese))) {
                return apply(o, doc);
            }
        }
        // The message quotes the text as the user typed it, not the upper-case copy.
        return CommandResult::error(msg(MsgId::kSplineditUnknownOption, std::string(a.text)));
    }

    CommandResult apply(SplineditOption o, cad::core::Document& doc) {
        switch (o) {
            // A knot is added where the curve passes, as a control point is: the curve is
            // unchanged.
            case kSplAdd:
            case kSplKnot:
                at_ = &kAddPoint;
                return CommandResult::continued();
            case kSplJoin:
                if (!spline_) return no_spline();
                at_ = &kJoin;
                return CommandResult::continued();
            case kSplConvert:
            case kSplToPolyline:
                if (!spline_) return no_spline();
                at_ = &kPrecision;
                return CommandResult::continued();
            case kSplUndo:
                return undo(doc);
            case kSplFit:
                return purge_fit_data(doc);
            case kSplTangent:
                return CommandResult::error(msg(MsgId::kSplineditTangentUnavailable));
            case kSplDelete: {
                // The point comes from choose_point(), so Delete normally works at the
                // new-position step, right after a control point was clicked.
                if (!spline_ || !point_)
                    return CommandResult::message(msg(MsgId::kSplineditDeleteWhichPoint));
                const auto before = record(doc);
                // A refused deletion returns before remember(), and the point stays chosen.
                if (auto err = edit::delete_spline_control_point(doc, *spline_, *point_))
                    return CommandResult::error(spline_edit_error_message(*err));
                remember(before);
                point_.reset();
                at_ = &kControlPoint;
                return CommandResult::continued();
            }
            case kSplWeight:
                if (!spline_ || !point_)
                    return CommandResult::message(msg(MsgId::kSplineditWeightWhichPoint));
                // point_ is kept, because weight() needs it when the number arrives.
                at_ = &kWeight;
                return CommandResult::continued();
            case kSplClose:
                return change(doc, edit::close_spline);
            case kSplOpen:
                return change(doc, edit::open_spline);
            case kSplReverse:
                return change(doc, edit::reverse_spline);
            case kSplElevate: {
                // The degree is read from the document at this moment, so repeated use climbs step
                // by step: 3 asks for 4, then 4 for 5.
                const auto* e = spline_ ? cad::core::get_entity(doc, *spline_) : nullptr;
                const auto* s = e ? cad::core::entity_if<cad::core::Spline>(e) : nullptr;
                if (!s) return degree_hint();
                return set_degree(doc, s->degree + 1, false);
            }
            case kSplExit:
                // spline_ is left as it is, which is how created_id() can still report it.
                status_ = CommandStatus::Completed;
                return CommandResult::created(EntityId::random());
            case kSplDegree:
                return degree_hint();
            case kSplEditVertex:
                return CommandResult::error(msg(MsgId::kSplineditEditVertexUnavailable));
        }
        // Every enumerator returns above; only a number outside the enum gets here.
        return CommandResult::unhandled();
    }

    // A typed degree drops the chosen point; raising the degree by one keeps it.
    CommandResult set_degree(cad::core::Document& doc, std::uint32_t n, bool drop_point) {
        // Callers must have checked that spline_ is set, since it is dereferenced below without a
        // test.
        const auto before = record(doc);
        if (auto err = edit::set_spline_degree(doc, *spline_, n))
            return CommandResult::error(spline_edit_error_message(*err));
        remember(before);
        if (drop_point) point_.reset();
        return CommandResult::message(msg(MsgId::kSplineditDegreeSet, n));
    }

    static CommandResult degree_hint() {
        return CommandResult::message(msg(MsgId::kSplineditDegreeHint));
    }

    static CommandResult no_spline() {
        return CommandResult::error(msg(MsgId::kSplineditEntityNotFound));
    }

    // The spline's record now, to give back on undo.
    std::optional<cad::core::Spline> record(const cad::core::Document& doc) const {
        // Gives a full copy, because the edit that follows changes the stored entity. Empty when
        // no spline is held, its id is no longer in the document, or the entity there is not a
        // spline.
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
        // Undo makes no record of its own, so it walks back one change per call and cannot be
        // reversed by a second undo.
        if (auto err = edit::restore_spline(doc, *spline_, undo_.back()))
            return CommandResult::error(spline_edit_error_message(*err));
        // Removed only after the restore succeeded, so a failed undo can be tried again with the
        // same record.
        undo_.pop_back();
        // The restored spline may have another number of control points, and the old index could
        // then name a different point or none.
        point_.reset();
        at_ = &kControlPoint;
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
        // With fewer than two control points the fit points are all that describes the curve, so
        // dropping them would lose it. The test works on the copy, before the document is touched.
        if (purged.control_points.size() < 2) {
            return CommandResult::error(msg(MsgId::kSplineditFitDataOnly));
        }
        // The changed copy is written back the same way undo does it; `before` still has the fit
        // points and goes on the undo list.
        if (auto err = edit::restore_spline(doc, *spline_, purged))
            return CommandResult::error(spline_edit_error_message(*err));
        remember(before);
        return CommandResult::message(msg(MsgId::kSplineditFitDataDeleted));
    }

    CommandResult convert(cad::core::Document& doc, int precision) {
        at_ = &kControlPoint;
        if (!spline_) return no_spline();
        auto made = edit::spline_to_polyline(doc, *spline_, precision);
        if (auto* err = std::get_if<edit::SplineEditError>(&made)) {
            // Back to the precision step, so that another number can be typed after the error.
            at_ = &kPrecision;
            return CommandResult::error(spline_edit_error_message(*err));
        }
        status_ = CommandStatus::Completed;
        // The command is over: the id handed back is that of the polyline, and the spline is no
        // longer reported as picked or created.
        spline_.reset();
        undo_.clear();
        return CommandResult::created(std::get<EntityId>(made));
    }

    // Op is called with the document and the spline's id and must return something that tests
    // false on success and otherwise holds a SplineEditError. Close, open and reverse share this
    // path; edits that need a point or a number have their own methods.
    template <typename Op>
    CommandResult change(cad::core::Document& doc, Op op) {
        if (!spline_) return no_spline();
        const auto before = record(doc);
        if (auto err = op(doc, *spline_))
            return CommandResult::error(spline_edit_error_message(*err));
        remember(before);
        point_.reset();
        at_ = &kControlPoint;
        return CommandResult::continued();
    }

    // The spline whose nearest control point lies within 10.0 of the point, but `not_this`.
    static std::optional<EntityId> spline_near(const cad::core::Document& doc, Point2D at,
                                               const std::optional<EntityId>& not_this) {
        // Distance is measured to the control points, not to the curve, so a click on the curve
        // far from all of them finds nothing.
        double best = 10.0;
        std::optional<EntityId> found;
        for (const auto* e : cad::core::entities_in_current_space(doc)) {
            const auto* s = cad::core::entity_if<cad::core::Spline>(e);
            // In pick_spline() not_this is empty and equals no id, so no spline is left out.
            if (!s || s->control_points.empty() || s->props.id == not_this) continue;
            double d = std::numeric_limits<double>::infinity();
            for (const auto& p : s->control_points)
                d = std::min(d, std::hypot(p.x - at.x, p.y - at.y));
            // A strict "<" lets the earlier spline win a tie. The second test matters only before
            // anything is found: it lets a distance of exactly 10.0 count.
            if (d < best || (d == best && !found)) best = d, found = s->props.id;
        }
        return found;
    }

    std::optional<std::size_t> nearest_control_point(const cad::core::Document& doc, Point2D at,
                                                     double reach) const {
        const auto* e = spline_ ? cad::core::get_entity(doc, *spline_) : nullptr;
        const auto* s = e ? cad::core::entity_if<cad::core::Spline>(e) : nullptr;
        // No point can be near when the spline is gone from the document, so the caller just waits
        // for another click.
        if (!s) return std::nullopt;
        std::optional<std::size_t> best;
        double best_d = reach;
        for (std::size_t i = 0; i < s->control_points.size(); ++i) {
            const double d =
                std::hypot(s->control_points[i].x - at.x, s->control_points[i].y - at.y);
            // The same tie rule as in spline_near(): distances 5, 3, 3 give index 1, and a point
            // at exactly the reach still counts.
            if (d < best_d || (d == best_d && !best)) best_d = d, best = i;
        }
        return best;
    }

    // Never null: it starts at the selecting step and is only ever set to the address of another
    // static step.
    const S* at_ = &kSelectSpline;
    std::optional<EntityId> spline_;
    // Index into the control points of spline_, meaningful only together with it. A successful
    // move, delete, weight or undo clears it.
    std::optional<std::size_t> point_;
    std::vector<cad::core::Spline> undo_;  // the spline's records before each change, oldest first
};

using SplineditStep = SplineditCommand::S;
// Text is taken beside Keyword so that input matching no keyword as typed, such as "O3" or a whole
// label, still reaches option().
constexpr Takes kSplineditOptionInput = Takes::Point | Takes::Keyword | Takes::Text;
const SplineditStep SplineditCommand::kSelectSpline{MsgId::kSplineditSelectPrompt, Takes::Selection,
                                                    &SplineditCommand::pick_spline};
const SplineditStep SplineditCommand::kControlPoint{
    MsgId::kSplineditControlPointPrompt, kSplineditOptionInput, &SplineditCommand::choose_point,
    kSplineditKeywords};
// The same keyword table as the control-point step, because both hand their answers to option(),
// which relies on its row numbers.
const SplineditStep SplineditCommand::kNewPosition{
    MsgId::kSplineditNewPositionPrompt, kSplineditOptionInput, &SplineditCommand::move_point,
    kSplineditKeywords};
// Only points are taken, so add_point() reads the point without looking at the kind of answer;
// join() relies on the same.
const SplineditStep SplineditCommand::kAddPoint{MsgId::kSplineditAddPointPrompt, Takes::Point,
                                                &SplineditCommand::add_point};
// Text is let through so that weight() can answer it with its own message.
const SplineditStep SplineditCommand::kWeight{
    MsgId::kSplineditWeightPrompt, Takes::Number | Takes::Text, &SplineditCommand::weight};
const SplineditStep SplineditCommand::kJoin{MsgId::kSplineditJoinPrompt, Takes::Point,
                                            &SplineditCommand::join};
// Text is needed here for Enter too, which precision() sees as an empty text.
const SplineditStep SplineditCommand::kPrecision{
    MsgId::kSplineditPrecisionPrompt, Takes::Number | Takes::Text, &SplineditCommand::precision};

}  // namespace

std::unique_ptr<Command> make_splinedit() { return std::make_unique<SplineditCommand>(); }

}  // namespace cad::cmd
