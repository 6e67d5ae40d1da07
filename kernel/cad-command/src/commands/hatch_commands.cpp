// HATCH, BOUNDARY and HATCHEDIT: fill the region around a picked point (or inside selected
// closed objects) with a solid or patterned hatch, draw the closed polyline around a picked
// point, and change an existing hatch's pattern, scale, angle, associativity or islands.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/hatch_regen.h"
#include "cad/cmd/steps.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/geom/boundary.h"
#include "cad/geom/curve.h"
#include "cad/geom/hatch_pattern.h"
#include "commands/sel_arguments.h"

namespace cad::cmd {

using cad::core::EntityId;
using cad::geom::IslandStyle;
using cad::geom::Loop;

namespace {

// Steps are named `cmd::Step`: another command file built in the same unity batch may declare
// a `Step` of its own in its anonymous namespace.

using geom::kDegree;

Message on_off(bool on) { return msg(on ? MsgId::kOn : MsgId::kOff); }

Message style_name(IslandStyle style) {
    switch (style) {
        case IslandStyle::Normal:
            return msg(MsgId::kHatchStyleNormal);
        case IslandStyle::Outer:
            return msg(MsgId::kHatchStyleOuter);
        case IslandStyle::Ignore:
            return msg(MsgId::kHatchStyleIgnore);
    }
    // Reached only by a value that is none of the three enumerators, such as one cast from a
    // number; it reads as Normal.
    return msg(MsgId::kHatchStyleNormal);
}

// Compares in upper case, so "solid" and "Solid" count as well. HATCHEDIT relies on this, since it
// stores a pattern name as it was typed.
bool is_solid(std::string_view name) { return upper(name) == "SOLID"; }

Message too_dense_message(double lines) { return msg(MsgId::kHatchTooDense, lines); }

// The pattern lines a hatch of this name, scale and angle stores; the families of an unknown
// name are kept as they were. Too dense: the number of lines it would take.
struct PatternChoice {
    // Empty for SOLID, which has no lines. Filled even when `too_dense` is set, so a caller must
    // test that first and store these lines only when it is empty.
    std::vector<cad::core::PatternLineDef> defs;
    std::optional<double> too_dense;
};

// Works from its arguments alone and changes no hatch, so every caller can refuse before it stores
// anything. SOLID returns at once, with no lines and no density check. For other names the lines
// are scaled and turned first, because the density is estimated from the final lines.
PatternChoice choose_pattern(const std::vector<Loop>& loops, const std::string& name, double scale,
                             double angle, bool cross,
                             const std::vector<cad::core::PatternLineDef>& fallback) {
    PatternChoice choice;
    if (is_solid(name)) return choice;
    auto defs = cad::geom::scaled_pattern_lines(name, scale, angle, cross);
    choice.defs = defs ? std::move(*defs) : fallback;
    const double lines = cad::geom::estimated_pattern_lines(loops, choice.defs);
    // An estimate equal to the limit still passes. The loops count as well as the lines, so the
    // same pattern and scale can be accepted in one region and refused in another.
    if (lines > static_cast<double>(cad::geom::kMaxPatternLines)) choice.too_dense = lines;
    return choice;
}

// The options at HATCH's point, in the order the prompt lists them.
constexpr StepKeyword kHatchOptions[] = {
    {"S", "SELECT", MsgId::kHatchOptionSelect, MsgId::kHatchOptionSelect},
    {"P", "PATTERN", MsgId::kHatchOptionPattern, MsgId::kHatchOptionPattern},
    {"SC", "SCALE", MsgId::kMlineOptionScale, MsgId::kMlineOptionScale},
    {"A", "ANGLE", MsgId::kHatchOptionAngle, MsgId::kHatchOptionAngle},
    {"D", "DOUBLE", MsgId::kHatchOptionDouble, MsgId::kHatchOptionDouble},
    {"I", "ISLAND", MsgId::kHatchOptionIslands, MsgId::kHatchOptionIslands},
    {"T", "STYLE", MsgId::kHatchOptionStyle, MsgId::kHatchOptionStyle},
};
// The values are positions in `kHatchOptions`, because a keyword answer carries the index of its
// entry: "SC" is entry 2 and `kHatchScale` is 2. Adding or moving an option means changing both
// lists alike.
enum HatchOption {
    kHatchSelect,
    kHatchPattern,
    kHatchScale,
    kHatchAngle,
    kHatchDouble,
    kHatchIslands,
    kHatchStyle
};

// The island styles, in the order of `IslandStyle`.
constexpr StepKeyword kHatchStyles[] = {
    {"N", "NORMAL", MsgId::kHatchStyleNormal, MsgId::kHatchStyleNormal},
    {"O", "OUTER", MsgId::kHatchStyleOuter, MsgId::kHatchStyleOuter},
    {"G", "IGNORE", MsgId::kHatchStyleIgnore, MsgId::kHatchStyleIgnore},
};
// Indexed by the keyword number of the style step, so it must keep the order of `kHatchStyles`:
// "G" is entry 2 and gives `Ignore`.
constexpr IslandStyle kHatchStyleOf[] = {IslandStyle::Normal, IslandStyle::Outer,
                                         IslandStyle::Ignore};

// HATCH: a point inside a region, or the options that set the pattern, its scale and angle, the
// crossing, island detection and style, or that switch to picking closed objects until Enter.
// Enter at the scale, angle, pattern or style keeps the value offered.
class HatchCommand final : public EnterStepCommand<HatchCommand> {
public:
    std::string name() const override { return "HATCH"; }

    // Starts the command at the object step with the given ids already picked. Nothing is filled
    // yet: Enter or a right click there still has to reach `fill_selection`. With no ids it
    // returns false and leaves the command at its point prompt.
    bool apply_arguments(std::string_view text) override {
        const auto ids = selection_argument(text);
        if (!ids || ids->empty()) return false;
        selection_ = *ids;
        option_ = &kObjects;
        return true;
    }

    std::optional<EntityId> created_id() const override { return created_; }
    // The closed objects picked as boundaries are shown while more are picked.
    std::vector<EntityId> picked() const override {
        if (option_ != &kObjects || is_finished(status_)) return {};
        return selection_;
    }

private:
    // A null `option_` means the point step. The options steer the command by setting this
    // pointer, and each `take_` method for a value clears it to come back to the point.
    const cmd::Step<HatchCommand>* step() const override { return option_ ? option_ : &kPick; }

    // Steps are told apart by address, which works because each is a single static member. The
    // last return serves the object step, whose wording changes once something is picked.
    Message prompt_words(const cmd::Step<HatchCommand>& s) const override {
        if (&s == &kPick) return msg(s.prompt, pattern_, on_off(islands_));
        if (&s == &kPattern) return msg(s.prompt, pattern_);
        if (&s == &kScale) return msg(s.prompt, number_text(scale_));
        // The angle is kept in radians and shown in degrees: 45 typed is stored as 45 * kDegree
        // and offered again as 45.
        if (&s == &kAngle) return msg(s.prompt, number_text(angle_ / kDegree));
        if (&s == &kStyle) return msg(s.prompt, style_name(style_));
        return selection_.empty() ? msg(MsgId::kHatchSelectPrompt)
                                  : msg(MsgId::kHatchSelectedPrompt, selection_.size());
    }

    // Enter at the scale, the angle and the objects is not asked for; the pattern lists names.
    void finish_prompt(CommandPrompt& p, const cmd::Step<HatchCommand>& s) const override {
        if (&s == &kPattern) p.options = cad::geom::hatch_pattern_names();
        if (&s == &kScale || &s == &kAngle || &s == &kObjects) p.requires_input = false;
    }

    // A right click stands for Enter only while objects are being picked. At the point or at a
    // value it is passed back as unhandled, so it cannot fill anything by accident.
    CommandResult on_pointer(const CommandInput& input, cad::core::Document& doc) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        if (input.kind == CommandInput::Kind::RightClick && step() == &kObjects)
            return fill_selection(doc);
        return CommandResult::unhandled();
    }

    // Handles both answers of the point step: a keyword goes to `choose`, a point is traced to its
    // surrounding region and filled. A failed trace returns an error without changing the state,
    // so another point can be picked with the same settings.
    CommandResult pick(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind == StepAnswer::Kind::Keyword) return choose(a.keyword);
        cad::geom::BoundaryOptions options;
        // Detection switched off overrides the style without overwriting it, so switching it on
        // again brings back the style chosen earlier.
        options.islands = islands_ ? style_ : IslandStyle::Ignore;
        const auto found = cad::geom::find_hatch_boundary(doc, a.point.x, a.point.y, options);
        if (!found.result) {
            if (found.failure == cad::geom::BoundaryFailure::TooManyObjects)
                return CommandResult::error(msg(MsgId::kHatchTooManyObjects));
            return CommandResult::error(msg(MsgId::kHatchNoClosedBoundary));
        }
        // The outer loop goes first and the islands follow. `arc_loops` is numbered the same way,
        // as BOUNDARY shows by reading entry 0 for the outer loop and i + 1 for island i, so the
        // two lists must stay in step.
        std::vector<Loop> loops{found.result->outer};
        for (const Loop& island : found.result->islands) loops.push_back(island);
        CommandResult made = create(doc, loops, found.result->sources);
        // The arcs are attached to the stored hatch by its id, so this has to follow `create`.
        // When `create` refuses a pattern as too dense, `created_` is still empty and this is
        // skipped.
        if (created_ && status_ == CommandStatus::Completed)
            keep_arc_paths(doc, *created_, loops, found.result->arc_loops);
        return made;
    }

    // The two switches flip at once and stay at the point step, answering with their new state.
    // The others only change `option_`, so the next prompt asks for the value; `kHatchSelect`
    // takes the default branch to the object step.
    CommandResult choose(int option) {
        switch (option) {
            case kHatchIslands:
                islands_ = !islands_;
                return CommandResult::message(msg(MsgId::kHatchIslandDetection, on_off(islands_)));
            case kHatchDouble:
                cross_ = !cross_;
                return CommandResult::message(msg(MsgId::kHatchDoubleSet, on_off(cross_)));
            case kHatchPattern:
                option_ = &kPattern;
                break;
            case kHatchScale:
                option_ = &kScale;
                break;
            case kHatchAngle:
                option_ = &kAngle;
                break;
            case kHatchStyle:
                option_ = &kStyle;
                break;
            default:
                option_ = &kObjects;
                break;
        }
        return CommandResult::continued();
    }

    // An empty answer keeps the current pattern. An unknown name returns before `option_` is
    // cleared, so the pattern is asked for again instead of dropping back to the point.
    CommandResult take_pattern(const StepAnswer& a, cad::core::Document&) {
        const std::string name(a.text);
        if (!name.empty()) {
            if (!cad::geom::hatch_pattern_lines(name))
                return CommandResult::error(msg(MsgId::kHatchUnknownPattern, name));
            pattern_ = upper(name);
        }
        option_ = nullptr;
        return CommandResult::continued();
    }

    CommandResult take_scale(const StepAnswer& a, cad::core::Document&) {
        if (a.kind == StepAnswer::Kind::Number) {
            // Written as a negated comparison so that a NaN is refused along with zero and
            // negative numbers.
            if (!(a.number > 0.0)) return CommandResult::error(msg(MsgId::kHatchScalePositive));
            scale_ = a.number;
        } else if (!a.text.empty()) {
            // Words that are not a number are refused and the question stays open. Empty text is
            // Enter and falls through, keeping the scale.
            return CommandResult::error(msg(MsgId::kEnterNumber));
        }
        option_ = nullptr;
        return CommandResult::continued();
    }

    // Follows the same pattern as the scale, but without a range check: negative angles and those
    // beyond a full turn are taken as they come.
    CommandResult take_angle(const StepAnswer& a, cad::core::Document&) {
        if (a.kind == StepAnswer::Kind::Number) {
            angle_ = a.number * kDegree;
        } else if (!a.text.empty()) {
            return CommandResult::error(msg(MsgId::kEnterNumber));
        }
        option_ = nullptr;
        return CommandResult::continued();
    }

    CommandResult take_style(const StepAnswer& a, cad::core::Document&) {
        if (a.kind == StepAnswer::Kind::Keyword) {
            style_ = kHatchStyleOf[a.keyword];
        } else if (!a.text.empty()) {
            return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
        }
        option_ = nullptr;
        // The reply names the style in force, so Enter, which changes nothing, also confirms the
        // value that was kept.
        return CommandResult::message(msg(MsgId::kHatchStyleSet, style_name(style_)));
    }

    // Adds the nearest curve to the selection and stays at this step. Enter, which arrives as
    // empty text, ends the picking and fills what has been collected.
    CommandResult take_object(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind == StepAnswer::Kind::Text)
            return a.text.empty() ? fill_selection(doc) : CommandResult::unhandled();
        const cad::core::Point2D at = a.point;
        std::optional<EntityId> best;
        // Starting at 2 makes this the pick radius as well as the best distance so far. The search
        // rectangle reaches about 2.83 units at its corners, so an object found there can still be
        // too far away.
        double best_d = 2.0;
        for (const auto* e :
             cad::core::entities_in_rect(doc, at.x - 2, at.y - 2, at.x + 2, at.y + 2)) {
            const auto curve = cad::geom::Curve::of(*e);
            // Entities that have no curve form cannot be measured and are passed over.
            if (!curve) continue;
            const double d = curve->distance(at);
            // Equal distances replace the earlier choice, so of two curves both 1.5 units away the
            // one met later is picked. A curve exactly 2 units away still counts.
            if (d <= best_d) best_d = d, best = cad::core::entity_props(*e).id;
        }
        if (!best) return CommandResult::message(msg(MsgId::kHatchNoObjectPicked));
        // Picking an object twice leaves it in the list once, which also keeps the count in the
        // prompt right.
        if (std::find(selection_.begin(), selection_.end(), *best) == selection_.end())
            selection_.push_back(*best);
        return CommandResult::continued();
    }

    // Turns the selection into loops and hands them to `create`, as `pick` does with a traced
    // region. On an error the selection is kept, so more objects can be added before trying again.
    CommandResult fill_selection(cad::core::Document& doc) {
        std::vector<cad::geom::BulgeLoop> arcs;
        const auto loops = cad::geom::loops_of_objects(
            doc, selection_, islands_ ? style_ : IslandStyle::Ignore, &arcs);
        if (loops.empty()) return CommandResult::error(msg(MsgId::kHatchNoClosedObject));
        std::vector<EntityId> sources;
        // Walking the document rather than the selection lists the sources in document order,
        // whatever the order of picking. It also drops ids that match no entity, which can come in
        // through the arguments.
        for (const auto* e : cad::core::all_entities(doc)) {
            const auto& id = cad::core::entity_props(*e).id;
            if (std::find(selection_.begin(), selection_.end(), id) != selection_.end())
                sources.push_back(id);
        }
        CommandResult made = create(doc, loops, sources);
        if (created_ && status_ == CommandStatus::Completed)
            keep_arc_paths(doc, *created_, loops, arcs);
        return made;
    }

    // The common end of both ways to hatch. The density check comes before anything is added, so a
    // refusal leaves the document, `created_` and the status as they were, and the user can choose
    // a larger scale and try again.
    CommandResult create(cad::core::Document& doc, const std::vector<Loop>& loops,
                         const std::vector<EntityId>& sources) {
        // There are no earlier lines to fall back on, hence the empty list. `take_pattern` has
        // already refused unknown names.
        const PatternChoice choice = choose_pattern(loops, pattern_, scale_, angle_, cross_, {});
        if (choice.too_dense) return CommandResult::error(too_dense_message(*choice.too_dense));
        cad::core::Hatch h = cad::core::new_hatch(pattern_, cad::geom::hatch_boundaries(loops));
        h.pattern_defs = choice.defs;
        h.pattern_scale = scale_;
        h.pattern_angle = angle_;
        // The hatch is tied to the objects its region was found from; `boundary_refs` holds their
        // ids.
        h.associative = true;
        h.boundary_refs = sources;
        // Stores the style that was used to find the loops, which is Ignore when detection is off,
        // not the style waiting in `style_`.
        h.hatch_style = static_cast<std::uint8_t>(islands_ ? style_ : IslandStyle::Ignore);
        // Both callers test `created_` and the status before they add the arcs, so the two are set
        // together here.
        created_ = add_with_current_properties(doc, std::move(h));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    static constexpr cmd::Step<HatchCommand> kPick{
        MsgId::kHatchPickPrompt, Takes::Point | Takes::Keyword, &HatchCommand::pick, kHatchOptions};
    static constexpr cmd::Step<HatchCommand> kPattern{MsgId::kHatchPatternPrompt, Takes::Text,
                                                      &HatchCommand::take_pattern};
    static constexpr cmd::Step<HatchCommand> kScale{
        MsgId::kHatchScaleDefaultPrompt, Takes::Number | Takes::Text, &HatchCommand::take_scale};
    static constexpr cmd::Step<HatchCommand> kAngle{
        MsgId::kHatchAngleDefaultPrompt, Takes::Number | Takes::Text, &HatchCommand::take_angle};
    static constexpr cmd::Step<HatchCommand> kStyle{MsgId::kHatchStylePrompt,
                                                    Takes::Keyword | Takes::Text,
                                                    &HatchCommand::take_style, kHatchStyles};
    static constexpr cmd::Step<HatchCommand> kObjects{
        MsgId::kHatchSelectPrompt, Takes::Selection | Takes::Text, &HatchCommand::take_object};

    const cmd::Step<HatchCommand>* option_ = nullptr;  // an option's step; none at the point
    bool islands_ = true;
    IslandStyle style_ = IslandStyle::Normal;
    std::string pattern_ = "SOLID";
    double scale_ = 1.0;
    // In radians; only the prompt and the typed answer use degrees.
    double angle_ = 0.0;
    bool cross_ = false;
    // Picks add no duplicates. Ids from the arguments replace the whole list as given.
    std::vector<EntityId> selection_;
    std::optional<EntityId> created_;
};

constexpr StepKeyword kBoundaryIslands[] = {
    {"I", "ISLAND", MsgId::kHatchOptionIslands, MsgId::kHatchOptionIslands}};

// BOUNDARY: points inside regions until Enter or a right click; I switches island detection.
class BoundaryCommand final : public EnterStepCommand<BoundaryCommand> {
public:
    std::string name() const override { return "BOUNDARY"; }

private:
    // There is a single step, so the command asks for points again and again until `finish` sets
    // the status.
    const cmd::Step<BoundaryCommand>* step() const override {
        static constexpr cmd::Step<BoundaryCommand> kPick{
            MsgId::kBoundaryPickPrompt, Takes::Point | Takes::Keyword | Takes::Text,
            &BoundaryCommand::pick, kBoundaryIslands};
        return &kPick;
    }

    // Enter ends the picks without being asked for.
    void finish_prompt(CommandPrompt& p, const cmd::Step<BoundaryCommand>&) const override {
        p.requires_input = false;
    }

    // Only the right click is dealt with here, and it ends the picks just as Enter does in `pick`.
    CommandResult on_pointer(const CommandInput& input, cad::core::Document&) override {
        if (input.kind == CommandInput::Kind::RightClick) return finish();
        return CommandResult::unhandled();
    }

    // The region around the point becomes a closed polyline; with island detection on, so does
    // each shape directly inside it that the region goes round (the region's inner edges). Enter
    // ends the picks; the polylines drawn so far stay.
    CommandResult pick(const StepAnswer& a, cad::core::Document& doc) {
        // The step has one keyword, so any keyword answer is the island switch and its index need
        // not be looked at.
        if (a.kind == StepAnswer::Kind::Keyword) {
            islands_ = !islands_;
            return CommandResult::message(msg(MsgId::kHatchIslandDetection, on_off(islands_)));
        }
        if (a.kind == StepAnswer::Kind::Text)
            return a.text.empty() ? finish() : CommandResult::unhandled();
        cad::geom::BoundaryOptions options;
        options.islands = islands_ ? IslandStyle::Outer : IslandStyle::Ignore;
        const auto found = cad::geom::find_hatch_boundary(doc, a.point.x, a.point.y, options);
        if (!found.result) return CommandResult::error(msg(MsgId::kBoundaryNotFound));
        // Each loop keeps the arcs it runs along as bulged segments.
        const auto& arcs = found.result->arc_loops;
        // `index` is the place of the loop in `arc_loops`: 0 for the outer loop, then 1, 2 and so
        // on for the islands.
        auto add_loop = [&](const Loop& loop, std::size_t index) {
            std::vector<cad::core::Point3D> vertices;
            std::vector<double> bulges;
            // An arc record is used only when it exists and has at least two vertices. Otherwise
            // the plain loop is drawn with straight segments. Vertices and bulges come from the
            // same record, since a bulge belongs to the vertex at its own index.
            if (index < arcs.size() && arcs[index].vertices.size() >= 2) {
                for (const auto& p : arcs[index].vertices) vertices.push_back({p.x, p.y, 0.0});
                bulges = arcs[index].bulges;
            } else {
                for (const auto& p : loop) vertices.push_back({p.x, p.y, 0.0});
            }
            auto polyline = cad::core::new_polyline(std::move(vertices), true);
            // Bulges are stored only when at least one segment is curved; a polyline without them
            // is read as straight throughout.
            if (std::any_of(bulges.begin(), bulges.end(), [](double b) { return b != 0.0; }))
                polyline.bulges = std::move(bulges);
            return add_with_current_properties(doc, std::move(polyline));
        };
        // The reply carries the id of the outer polyline only, though islands may add more. The
        // status is left alone, so the command goes on to the next point.
        const EntityId id = add_loop(found.result->outer, 0);
        for (std::size_t i = 0; i < found.result->islands.size(); ++i)
            add_loop(found.result->islands[i], i + 1);
        return CommandResult::created(id);
    }

    CommandResult finish() {
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kBoundaryDone));
    }

    bool islands_ = true;
};

// The options of HATCHEDIT, in the order the prompt lists them; PATTERN is a second word for N.
constexpr StepKeyword kHatchEditOptions[] = {
    {"A", "ASSOCIATIVE", MsgId::kHatchEditOptionAssociative, MsgId::kHatchEditOptionAssociative},
    {"S", "SCALE", MsgId::kMlineOptionScale, MsgId::kMlineOptionScale},
    {"G", "ANGLE", MsgId::kHatchOptionAngle, MsgId::kHatchOptionAngle},
    {"N", "NAME", MsgId::kHatchEditOptionPatternName, MsgId::kHatchEditOptionPatternName},
    {"I", "ISLAND", MsgId::kHatchEditOptionRemoveIsland, MsgId::kHatchEditOptionRemoveIsland},
    {"X", "DONE", MsgId::kWordDone, MsgId::kWordDone},
    {"PATTERN", {}},
};
// Positions in `kHatchEditOptions`, which must keep the same order. "PATTERN" is entry 6 and
// shares its case with "NAME", entry 3.
enum HatchEditOption {
    kHatchEditAssociative,
    kHatchEditScale,
    kHatchEditAngle,
    kHatchEditName,
    kHatchEditIsland,
    kHatchEditDone,
    kHatchEditPattern,
};

// HATCHEDIT: pick a hatch, then change its associativity, scale, angle, pattern or islands until
// Enter, Done or a right click. Each change is one modification of the hatch.
class HatchEditCommand final : public EnterStepCommand<HatchEditCommand> {
public:
    std::string name() const override { return "HATCHEDIT"; }
    std::vector<EntityId> picked() const override {
        if (is_finished(status())) return {};
        return picked_one(selected_);
    }

    // Takes the first piece that reads as an id and ignores the rest, so two valid ids after
    // "sel:" select the first. Whether it names a hatch is not checked here; `change` finds that
    // out when an edit is made.
    bool apply_arguments(std::string_view text) override {
        std::string_view rest = trim(text);
        if (rest.substr(0, 4) == "sel:") rest.remove_prefix(4);
        // A copy is needed because the separators are overwritten with spaces. It must outlive the
        // loop, which works on views of words.
        std::string pieces(rest);
        for (char& c : pieces) {
            if (c == ',' || c == ';') c = ' ';
        }
        for (std::string_view piece : split_words(pieces)) {
            if (auto id = cad::core::parse_entity_id(trim(piece))) {
                selected_ = *id;
                return true;
            }
        }
        return false;
    }

    // Nothing is created; this reports the hatch being edited, in line with the reply `finish`
    // gives.
    std::optional<EntityId> created_id() const override { return selected_; }

private:
    // The state is read from two fields: without a selection a hatch is asked for, with `value_`
    // set its question is asked, and otherwise the options are offered.
    const cmd::Step<HatchEditCommand>* step() const override {
        if (!selected_) return &kSelect;
        return value_ ? value_ : &kOption;
    }

    // The scale and the angle are asked as values only, though any words draw a reply.
    void finish_prompt(CommandPrompt& p, const cmd::Step<HatchEditCommand>& s) const override {
        if (&s == &kScale || &s == &kAngle) p.requires_input = false;
    }

    CommandResult on_pointer(const CommandInput& input, cad::core::Document&) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        // A right click ends the command only at the options. While a hatch or a value is being
        // asked for it is passed back as unhandled.
        if (input.kind == CommandInput::Kind::RightClick && !is_finished(status_) &&
            step() == &kOption)
            return finish();
        return CommandResult::unhandled();
    }

    // Among the hatches whose box grown by 8 units holds the point, the one whose box centre is
    // nearest.
    CommandResult pick(const StepAnswer& a, cad::core::Document& doc) {
        const cad::core::Point2D at = a.point;
        std::optional<EntityId> best;
        // Has no meaning until `best` is set, which is why the comparison below tests `best`
        // first. On equal distances the hatch met first stays.
        double best_d = 0.0;
        for (const auto* e : cad::core::all_entities(doc)) {
            if (!cad::core::entity_is<cad::core::Hatch>(*e)) continue;
            const auto b = cad::core::entity_bounds(*e);
            // The margin is inclusive: for a box ending at x = 10, a point at x = 18 still counts
            // and one at 18.5 does not.
            if (at.x < b.min_x - 8 || at.x > b.max_x + 8 || at.y < b.min_y - 8 ||
                at.y > b.max_y + 8)
                continue;
            const double d =
                std::hypot((b.min_x + b.max_x) / 2 - at.x, (b.min_y + b.max_y) / 2 - at.y);
            if (!best || d < best_d) best = cad::core::entity_props(*e).id, best_d = d;
        }
        if (!best) return CommandResult::message(msg(MsgId::kHatchEditNotFound));
        selected_ = *best;
        return CommandResult::continued();
    }

    CommandResult choose(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind != StepAnswer::Kind::Keyword)
            return a.text.empty() ? finish()
                                  : CommandResult::error(msg(MsgId::kUnknownOptionPlain));
        switch (a.keyword) {
            case kHatchEditAssociative: {
                // Carries the new state out of the lambda, which works on a copy that is moved
                // into the document afterwards.
                bool now = false;
                auto r = change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                    h.associative = !h.associative;
                    // A hatch that no longer follows its boundary keeps no ids of the objects it
                    // came from.
                    if (!h.associative) h.boundary_refs.clear();
                    now = h.associative;
                    return std::nullopt;
                });
                // `change` answers Continue only when the edit was stored. Any other kind is a
                // refusal and must reach the user instead of the confirmation.
                if (r.kind != CommandResult::Kind::Continue) return r;
                return CommandResult::message(msg(MsgId::kHatchEditAssociativeSet, on_off(now)));
            }
            case kHatchEditScale:
                value_ = &kScale;
                return CommandResult::continued();
            case kHatchEditAngle:
                value_ = &kAngle;
                return CommandResult::continued();
            case kHatchEditName:
            case kHatchEditPattern:
                value_ = &kPattern;
                return CommandResult::continued();
            case kHatchEditIsland:
                return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                    // The last loop is the one removed, and at least one loop has to remain: three
                    // loops become two, while a single loop gives the message and the hatch is not
                    // replaced.
                    if (h.boundaries.size() <= 1)
                        return CommandResult::message(msg(MsgId::kHatchEditNoExtraIsland));
                    h.boundaries.pop_back();
                    return std::nullopt;
                });
            default:
                return finish();
        }
    }

    // A value typed as words is read in the full number grammar, so "inf" draws the value's own
    // refusal rather than a request for a number.
    static std::optional<double> typed_value(const StepAnswer& a) {
        if (a.kind == StepAnswer::Kind::Number) return a.number;
        return parse_real(a.text);
    }

    CommandResult take_scale(const StepAnswer& a, cad::core::Document& doc) {
        const auto value = typed_value(a);
        if (!value) return CommandResult::error(msg(MsgId::kEnterNumber));
        // Refuses zero, negatives, NaN and infinity. This return comes before `change`, so
        // `value_` is still set and the scale is asked for again; a refusal from inside `change`
        // goes back to the options.
        if (!(*value > 0.0) || !std::isfinite(*value))
            return CommandResult::error(msg(MsgId::kHatchScalePositive));
        return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
            return restyle(h, *value, h.pattern_angle);
        });
    }

    CommandResult take_angle(const StepAnswer& a, cad::core::Document& doc) {
        const auto value = typed_value(a);
        if (!value || !std::isfinite(*value)) return CommandResult::error(msg(MsgId::kEnterNumber));
        return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
            // Only the typed value is converted; the stored angle is already in radians.
            return restyle(h, h.pattern_scale, *value * kDegree);
        });
    }

    CommandResult take_pattern(const StepAnswer& a, cad::core::Document& doc) {
        const std::string name(a.text);
        if (name.empty()) return CommandResult::error(msg(MsgId::kHatchEditPatternEmpty));
        return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
            // Must be read before the name changes, because `is_cross` compares the number of
            // stored lines with the built-in pattern of the current name. This is how a crossed
            // hatch stays crossed under its new pattern.
            const bool cross = is_cross(h);
            h.pattern_name = name;
            auto loops = cad::geom::hatch_loops(h);
            const auto choice = choose_pattern(loops, name, h.pattern_scale, h.pattern_angle, cross,
                                               h.pattern_defs);
            // The new name was already written, but only to the copy, which `change` throws away
            // on a refusal.
            if (choice.too_dense) return CommandResult::error(too_dense_message(*choice.too_dense));
            h.pattern_defs = choice.defs;
            return std::nullopt;
        });
    }

    // Whether the stored lines are the built-in pattern crossed with itself.
    static bool is_cross(const cad::core::Hatch& h) {
        // The crossing is not stored as a flag here but inferred from the count: a pattern of 2
        // line families counts as crossed when the hatch holds 4. A name that is not built in, or
        // has no lines, gives false.
        const auto base = cad::geom::hatch_pattern_lines(h.pattern_name);
        return base && !base->empty() && h.pattern_defs.size() == 2 * base->size();
    }

    // Scale and angle go through here together because the lines depend on both; each caller
    // passes the value it does not change. The fields are written only after the density check.
    static std::optional<CommandResult> restyle(cad::core::Hatch& h, double scale, double angle) {
        const auto choice = choose_pattern(cad::geom::hatch_loops(h), h.pattern_name, scale, angle,
                                           is_cross(h), h.pattern_defs);
        if (choice.too_dense) return CommandResult::error(too_dense_message(*choice.too_dense));
        h.pattern_scale = scale;
        h.pattern_angle = angle;
        h.pattern_defs = choice.defs;
        return std::nullopt;
    }

    // Changes the selected hatch in place (one modification the journal records); a refusal
    // leaves it as it was. The step returns to the options either way.
    template <class F>
    CommandResult change(cad::core::Document& doc, F&& f) {
        // Cleared before any check, so that every way out leads back to the options.
        value_ = nullptr;
        if (!selected_) return CommandResult::error(msg(MsgId::kHatchEditNoneSelected));
        const auto* e = cad::core::get_entity(doc, *selected_);
        const auto* h = e ? cad::core::entity_if<cad::core::Hatch>(e) : nullptr;
        if (!h) return CommandResult::error(msg(MsgId::kHatchEditNotHatch));
        cad::core::Hatch copy = *h;
        // The callback edits the copy and returns nothing to have it stored, or a result to have
        // it dropped and passed to the user.
        if (auto refused = f(copy)) return *refused;
        copy.dirty = true;
        cad::core::replace_entity(doc, *selected_, std::move(copy));
        return CommandResult::continued();
    }

    CommandResult finish() {
        status_ = CommandStatus::Completed;
        // A modification, not a creation: the reply names the edited hatch, and with none
        // selected there is nothing to name.
        if (!selected_) return CommandResult::message(msg(MsgId::kHatchEditNoneSelected));
        return CommandResult::created(*selected_);
    }

    static constexpr cmd::Step<HatchEditCommand> kSelect{MsgId::kHatchEditSelectPrompt,
                                                         Takes::Selection, &HatchEditCommand::pick};
    static constexpr cmd::Step<HatchEditCommand> kOption{
        MsgId::kHatchEditOptionPrompt, Takes::Keyword | Takes::Text, &HatchEditCommand::choose,
        kHatchEditOptions};
    static constexpr cmd::Step<HatchEditCommand> kScale{
        MsgId::kHatchEditScalePrompt, Takes::Number | Takes::Text, &HatchEditCommand::take_scale};
    static constexpr cmd::Step<HatchEditCommand> kAngle{
        MsgId::kHatchEditAnglePrompt, Takes::Number | Takes::Text, &HatchEditCommand::take_angle};
    static constexpr cmd::Step<HatchEditCommand> kPattern{
        MsgId::kHatchEditPatternPrompt, Takes::Text, &HatchEditCommand::take_pattern};

    // Set by a pick or by the arguments and not cleared afterwards, so all edits of one run go to
    // the same hatch.
    std::optional<EntityId> selected_;
    const cmd::Step<HatchEditCommand>* value_ =
        nullptr;  // the value an option asks; none at the options
};

}  // namespace

// Each call makes a new object with the default settings, so a pattern or scale chosen in one run
// does not carry over to the next.
std::unique_ptr<Command> make_hatch() { return std::make_unique<HatchCommand>(); }
std::unique_ptr<Command> make_boundary() { return std::make_unique<BoundaryCommand>(); }
std::unique_ptr<Command> make_hatchedit() { return std::make_unique<HatchEditCommand>(); }

}  // namespace cad::cmd
