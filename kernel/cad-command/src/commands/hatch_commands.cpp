// HATCH, BOUNDARY and HATCHEDIT: fill the region around a picked point (or inside selected
// closed objects) with a solid or patterned hatch, draw the closed polyline around a picked
// point, and change an existing hatch's pattern, scale, angle, associativity or islands.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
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
    return msg(MsgId::kHatchStyleNormal);
}

bool is_solid(std::string_view name) { return upper(name) == "SOLID"; }

Message too_dense_message(double lines) { return msg(MsgId::kHatchTooDense, lines); }

// The pattern lines a hatch of this name, scale and angle stores; the families of an unknown
// name are kept as they were. Too dense: the number of lines it would take.
struct PatternChoice {
    std::vector<cad::core::PatternLineDef> defs;
    std::optional<double> too_dense;
};

PatternChoice choose_pattern(const std::vector<Loop>& loops, const std::string& name, double scale,
                             double angle, bool cross,
                             const std::vector<cad::core::PatternLineDef>& fallback) {
    PatternChoice choice;
    if (is_solid(name)) return choice;
    auto defs = cad::geom::scaled_pattern_lines(name, scale, angle, cross);
    choice.defs = defs ? std::move(*defs) : fallback;
    const double lines = cad::geom::estimated_pattern_lines(loops, choice.defs);
    if (lines > static_cast<double>(cad::geom::kMaxPatternLines)) choice.too_dense = lines;
    return choice;
}

class HatchCommand final : public StatusCommand {
public:
    std::string name() const override { return "HATCH"; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        CommandPrompt p;
        switch (step_) {
            case Step::Pick:
                p.say(msg(MsgId::kHatchPickPrompt, pattern_, on_off(islands_)));
                for (const MsgId option :
                     {MsgId::kHatchOptionSelect, MsgId::kHatchOptionPattern,
                      MsgId::kMlineOptionScale, MsgId::kHatchOptionAngle, MsgId::kHatchOptionDouble,
                      MsgId::kHatchOptionIslands, MsgId::kHatchOptionStyle}) {
                    p.option(msg(option));
                }
                p.requires_point = true;
                return p;
            case Step::Pattern:
                p.say(msg(MsgId::kHatchPatternPrompt, pattern_));
                p.options = cad::geom::hatch_pattern_names();
                p.requires_input = true;
                return p;
            case Step::Scale:
                p.say(msg(MsgId::kHatchScaleDefaultPrompt, number_text(scale_)));
                p.expects_value = true;
                return p;
            case Step::Angle:
                p.say(msg(MsgId::kHatchAngleDefaultPrompt, number_text(angle_ / kDegree)));
                p.expects_value = true;
                return p;
            case Step::Style:
                p.say(msg(MsgId::kHatchStylePrompt, style_name(style_)));
                for (const IslandStyle style :
                     {IslandStyle::Normal, IslandStyle::Outer, IslandStyle::Ignore}) {
                    p.option(style_name(style));
                }
                p.requires_input = true;
                return p;
            case Step::Objects:
                p = CommandPrompt::selecting(
                    selection_.empty() ? msg(MsgId::kHatchSelectPrompt)
                                       : msg(MsgId::kHatchSelectedPrompt, selection_.size()));
                return p;
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
                if (step_ == Step::Objects) return fill_selection(doc);
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ == Step::Objects) return pick_object(input.where(), doc);
        if (step_ != Step::Pick) return CommandResult::unhandled();
        cad::geom::BoundaryOptions options;
        options.islands = islands_ ? style_ : IslandStyle::Ignore;
        const auto found = cad::geom::find_hatch_boundary(doc, input.x, input.y, options);
        if (!found.result) {
            if (found.failure == cad::geom::BoundaryFailure::TooManyObjects)
                return CommandResult::error(msg(MsgId::kHatchTooManyObjects));
            return CommandResult::error(msg(MsgId::kHatchNoClosedBoundary));
        }
        std::vector<Loop> loops{found.result->outer};
        for (const Loop& island : found.result->islands) loops.push_back(island);
        return create(doc, loops, found.result->sources);
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        const std::string word = keyword(text);
        switch (step_) {
            case Step::Pick:
                return pick_option(word);
            case Step::Pattern: {
                const std::string name(trim(text));
                if (!name.empty()) {
                    if (!cad::geom::hatch_pattern_lines(name))
                        return CommandResult::error(msg(MsgId::kHatchUnknownPattern, name));
                    pattern_ = upper(name);
                }
                step_ = Step::Pick;
                return CommandResult::continued();
            }
            case Step::Scale:
            case Step::Angle:
                if (word.empty()) {
                    step_ = Step::Pick;
                    return CommandResult::continued();
                }
                if (auto n = parse_finite(word)) return on_number(*n, doc);
                return CommandResult::error(msg(MsgId::kEnterNumber));
            case Step::Style:
                if (word.empty()) {
                } else if (word == "N" || word == "NORMAL" ||
                           word == chinese_text(MsgId::kHatchStyleNormal)) {
                    style_ = IslandStyle::Normal;
                } else if (word == "O" || word == "OUTER" ||
                           word == chinese_text(MsgId::kHatchStyleOuter)) {
                    style_ = IslandStyle::Outer;
                } else if (word == "G" || word == "IGNORE" ||
                           word == chinese_text(MsgId::kHatchStyleIgnore)) {
                    style_ = IslandStyle::Ignore;
                } else {
                    return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
                }
                step_ = Step::Pick;
                return CommandResult::message(msg(MsgId::kHatchStyleSet, style_name(style_)));
            case Step::Objects:
                if (word.empty()) return fill_selection(doc);
                return CommandResult::unhandled();
        }
        return CommandResult::unhandled();
    }

    CommandResult on_number(double value, cad::core::Document&) override {
        if (step_ == Step::Scale) {
            if (!(value > 0.0)) return CommandResult::error(msg(MsgId::kHatchScalePositive));
            scale_ = value;
        } else if (step_ == Step::Angle) {
            angle_ = value * kDegree;
        } else {
            return CommandResult::unhandled();
        }
        step_ = Step::Pick;
        return CommandResult::continued();
    }

    bool apply_arguments(std::string_view text) override {
        const auto ids = selection_argument(text);
        if (!ids || ids->empty()) return false;
        selection_ = *ids;
        step_ = Step::Objects;
        return true;
    }

    void cancel() override { status_ = CommandStatus::Cancelled; }

    std::optional<EntityId> created_id() const override { return created_; }

private:
    enum class Step { Pick, Pattern, Scale, Angle, Style, Objects };

    CommandResult pick_option(const std::string& word) {
        if (word == "I" || word == chinese_text(MsgId::kHatchOptionIslands) || word == "ISLAND") {
            islands_ = !islands_;
            return CommandResult::message(msg(MsgId::kHatchIslandDetection, on_off(islands_)));
        }
        if (word == "D" || word == chinese_text(MsgId::kHatchOptionDouble) || word == "DOUBLE") {
            cross_ = !cross_;
            return CommandResult::message(msg(MsgId::kHatchDoubleSet, on_off(cross_)));
        }
        if (word == "P" || word == chinese_text(MsgId::kHatchOptionPattern) || word == "PATTERN") {
            step_ = Step::Pattern;
        } else if (word == "SC" || word == chinese_text(MsgId::kMlineOptionScale) ||
                   word == "SCALE") {
            step_ = Step::Scale;
        } else if (word == "A" || word == chinese_text(MsgId::kHatchOptionAngle) ||
                   word == "ANGLE") {
            step_ = Step::Angle;
        } else if (word == "T" || word == chinese_text(MsgId::kHatchOptionStyle) ||
                   word == "STYLE") {
            step_ = Step::Style;
        } else if (word == "S" || word == chinese_text(MsgId::kHatchOptionSelect) ||
                   word == "SELECT") {
            step_ = Step::Objects;
        } else {
            return CommandResult::unhandled();
        }
        return CommandResult::continued();
    }

    CommandResult pick_object(cad::core::Point2D at, const cad::core::Document& doc) {
        std::optional<EntityId> best;
        double best_d = 2.0;
        for (const auto* e :
             cad::core::entities_in_rect(doc, at.x - 2, at.y - 2, at.x + 2, at.y + 2)) {
            const auto curve = cad::geom::Curve::of(*e);
            if (!curve) continue;
            const double d = curve->distance(at);
            if (d <= best_d) best_d = d, best = cad::core::entity_props(*e).id;
        }
        if (!best) return CommandResult::message(msg(MsgId::kHatchNoObjectPicked));
        if (std::find(selection_.begin(), selection_.end(), *best) == selection_.end())
            selection_.push_back(*best);
        return CommandResult::continued();
    }

    CommandResult fill_selection(cad::core::Document& doc) {
        const auto loops =
            cad::geom::loops_of_objects(doc, selection_, islands_ ? style_ : IslandStyle::Ignore);
        if (loops.empty()) return CommandResult::error(msg(MsgId::kHatchNoClosedObject));
        std::vector<EntityId> sources;
        for (const auto* e : cad::core::all_entities(doc)) {
            const auto& id = cad::core::entity_props(*e).id;
            if (std::find(selection_.begin(), selection_.end(), id) != selection_.end())
                sources.push_back(id);
        }
        return create(doc, loops, sources);
    }

    CommandResult create(cad::core::Document& doc, const std::vector<Loop>& loops,
                         const std::vector<EntityId>& sources) {
        const PatternChoice choice = choose_pattern(loops, pattern_, scale_, angle_, cross_, {});
        if (choice.too_dense) return CommandResult::error(too_dense_message(*choice.too_dense));
        cad::core::Hatch h = cad::core::new_hatch(pattern_, cad::geom::hatch_boundaries(loops));
        h.pattern_defs = choice.defs;
        h.pattern_scale = scale_;
        h.pattern_angle = angle_;
        h.associative = true;
        h.boundary_refs = sources;
        h.hatch_style = static_cast<std::uint8_t>(islands_ ? style_ : IslandStyle::Ignore);
        created_ = add_with_current_properties(doc, std::move(h));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    Step step_ = Step::Pick;
    bool islands_ = true;
    IslandStyle style_ = IslandStyle::Normal;
    std::string pattern_ = "SOLID";
    double scale_ = 1.0;
    double angle_ = 0.0;
    bool cross_ = false;
    std::vector<EntityId> selection_;
    std::optional<EntityId> created_;
};

class BoundaryCommand final : public Command {
public:
    std::string name() const override { return "BOUNDARY"; }
    CommandStatus status() const override { return status_; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        CommandPrompt p = CommandPrompt::point(msg(MsgId::kBoundaryPickPrompt));
        p.option(msg(MsgId::kHatchOptionIslands));
        return p;
    }

    // The region around the point becomes a closed polyline; with island detection on, so does
    // each shape directly inside it that the region goes round (the region's inner edges).
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        if (input.kind == CommandInput::Kind::RightClick) return finish();
        if (input.kind != CommandInput::Kind::Point) return CommandResult::unhandled();
        cad::geom::BoundaryOptions options;
        options.islands = islands_ ? IslandStyle::Outer : IslandStyle::Ignore;
        const auto found = cad::geom::find_hatch_boundary(doc, input.x, input.y, options);
        if (!found.result) return CommandResult::error(msg(MsgId::kBoundaryNotFound));
        auto add_loop = [&](const Loop& loop) {
            std::vector<cad::core::Point3D> vertices;
            for (const auto& p : loop) vertices.push_back({p.x, p.y, 0.0});
            return add_with_current_properties(doc,
                                               cad::core::new_polyline(std::move(vertices), true));
        };
        const EntityId id = add_loop(found.result->outer);
        for (const Loop& island : found.result->islands) add_loop(island);
        return CommandResult::created(id);
    }

    // Enter ends the picks; the polylines drawn so far stay. I toggles island detection.
    CommandResult on_text(std::string_view text, cad::core::Document&) override {
        const std::string word = keyword(text);
        if (word.empty()) return finish();
        if (word == "I" || word == "ISLAND" || word == chinese_text(MsgId::kHatchOptionIslands)) {
            islands_ = !islands_;
            return CommandResult::message(msg(MsgId::kHatchIslandDetection, on_off(islands_)));
        }
        return CommandResult::unhandled();
    }

    void cancel() override { status_ = CommandStatus::Cancelled; }

private:
    CommandResult finish() {
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kBoundaryDone));
    }

    CommandStatus status_ = CommandStatus::Active;
    bool islands_ = true;
};

class HatchEditCommand final : public StatusCommand {
public:
    std::string name() const override { return "HATCHEDIT"; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case 0:
                return CommandPrompt::selecting(msg(MsgId::kHatchEditSelectPrompt));
            case 1:
                p.say(msg(MsgId::kHatchEditOptionPrompt));
                for (const MsgId option :
                     {MsgId::kHatchEditOptionAssociative, MsgId::kMlineOptionScale,
                      MsgId::kHatchOptionAngle, MsgId::kHatchEditOptionPatternName,
                      MsgId::kHatchEditOptionRemoveIsland, MsgId::kWordDone}) {
                    p.option(msg(option));
                }
                p.requires_input = true;
                return p;
            case 2:
                p.say(msg(MsgId::kHatchEditScalePrompt));
                p.expects_value = true;
                return p;
            case 3:
                p.say(msg(MsgId::kHatchEditAnglePrompt));
                p.expects_value = true;
                return p;
            case 4:
                p.say(msg(MsgId::kHatchEditPatternPrompt));
                p.requires_input = true;
                return p;
            default:
                return std::nullopt;
        }
    }

    bool apply_arguments(std::string_view text) override {
        std::string_view rest = trim(text);
        if (rest.substr(0, 4) == "sel:") rest.remove_prefix(4);
        std::string pieces(rest);
        for (char& c : pieces) {
            if (c == ',' || c == ';') c = ' ';
        }
        for (std::string_view piece : split_words(pieces)) {
            if (auto id = cad::core::parse_entity_id(trim(piece))) {
                selected_ = *id;
                step_ = 1;
                return true;
            }
        }
        return false;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                return step_ == 1 ? finish() : CommandResult::unhandled();
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ != 0) return CommandResult::unhandled();
        // Among the hatches whose box grown by 8 units holds the point, the one whose box
        // centre is nearest.
        std::optional<EntityId> best;
        double best_d = 0.0;
        for (const auto* e : cad::core::all_entities(doc)) {
            if (!cad::core::entity_is<cad::core::Hatch>(*e)) continue;
            const auto b = cad::core::entity_bounds(*e);
            if (input.x < b.min_x - 8 || input.x > b.max_x + 8 || input.y < b.min_y - 8 ||
                input.y > b.max_y + 8)
                continue;
            const double d =
                std::hypot((b.min_x + b.max_x) / 2 - input.x, (b.min_y + b.max_y) / 2 - input.y);
            if (!best || d < best_d) best = cad::core::entity_props(*e).id, best_d = d;
        }
        if (!best) return CommandResult::message(msg(MsgId::kHatchEditNotFound));
        selected_ = *best;
        step_ = 1;
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        if (step_ == 2 || step_ == 3) {
            if (auto n = parse_real(trim(text))) return on_number(*n, doc);
            return CommandResult::error(msg(MsgId::kEnterNumber));
        }
        if (step_ == 4) {
            const std::string name(trim(text));
            if (name.empty()) return CommandResult::error(msg(MsgId::kHatchEditPatternEmpty));
            return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                const bool cross = is_cross(h);
                h.pattern_name = name;
                auto loops = cad::geom::hatch_loops(h);
                const auto choice = choose_pattern(loops, name, h.pattern_scale, h.pattern_angle,
                                                   cross, h.pattern_defs);
                if (choice.too_dense)
                    return CommandResult::error(too_dense_message(*choice.too_dense));
                h.pattern_defs = choice.defs;
                return std::nullopt;
            });
        }
        if (step_ != 1) return CommandResult::unhandled();
        const std::string word = keyword(text);
        if (word.empty() || word == "X" || word == "DONE" || word == chinese_text(MsgId::kWordDone))
            return finish();
        if (word == "A" || word == "ASSOCIATIVE" ||
            word == chinese_text(MsgId::kHatchEditOptionAssociative)) {
            bool now = false;
            auto r = change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                h.associative = !h.associative;
                if (!h.associative) h.boundary_refs.clear();
                now = h.associative;
                return std::nullopt;
            });
            if (r.kind != CommandResult::Kind::Continue) return r;
            return CommandResult::message(msg(MsgId::kHatchEditAssociativeSet, on_off(now)));
        }
        if (word == "S" || word == "SCALE" || word == chinese_text(MsgId::kMlineOptionScale))
            return go(2);
        if (word == "G" || word == "ANGLE" || word == chinese_text(MsgId::kHatchOptionAngle))
            return go(3);
        if (word == "N" || word == "NAME" || word == "PATTERN" ||
            word == chinese_text(MsgId::kHatchEditOptionPatternName))
            return go(4);
        if (word == "I" || word == "ISLAND" ||
            word == chinese_text(MsgId::kHatchEditOptionRemoveIsland)) {
            return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                if (h.boundaries.size() <= 1)
                    return CommandResult::message(msg(MsgId::kHatchEditNoExtraIsland));
                h.boundaries.pop_back();
                return std::nullopt;
            });
        }
        return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
    }

    CommandResult on_number(double value, cad::core::Document& doc) override {
        if (step_ == 2) {
            if (!(value > 0.0) || !std::isfinite(value))
                return CommandResult::error(msg(MsgId::kHatchScalePositive));
            return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                return restyle(h, value, h.pattern_angle);
            });
        }
        if (step_ == 3) {
            if (!std::isfinite(value)) return CommandResult::error(msg(MsgId::kEnterNumber));
            return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                return restyle(h, h.pattern_scale, value * kDegree);
            });
        }
        return CommandResult::unhandled();
    }

    void cancel() override {
        status_ = CommandStatus::Cancelled;
        step_ = 5;
    }

    std::optional<EntityId> created_id() const override { return selected_; }

private:
    CommandResult go(int step) {
        step_ = step;
        return CommandResult::continued();
    }

    // Whether the stored lines are the built-in pattern crossed with itself.
    static bool is_cross(const cad::core::Hatch& h) {
        const auto base = cad::geom::hatch_pattern_lines(h.pattern_name);
        return base && !base->empty() && h.pattern_defs.size() == 2 * base->size();
    }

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
        step_ = 1;
        if (!selected_) return CommandResult::error(msg(MsgId::kHatchEditNoneSelected));
        const auto* e = cad::core::get_entity(doc, *selected_);
        const auto* h = e ? cad::core::entity_if<cad::core::Hatch>(e) : nullptr;
        if (!h) return CommandResult::error(msg(MsgId::kHatchEditNotHatch));
        cad::core::Hatch copy = *h;
        if (auto refused = f(copy)) return *refused;
        copy.dirty = true;
        cad::core::replace_entity(doc, *selected_, std::move(copy));
        return CommandResult::continued();
    }

    CommandResult finish() {
        status_ = CommandStatus::Completed;
        step_ = 5;
        // A modification, not a creation: the reply names the edited hatch, and with none
        // selected there is nothing to name.
        if (!selected_) return CommandResult::message(msg(MsgId::kHatchEditNoneSelected));
        return CommandResult::created(*selected_);
    }

    std::optional<EntityId> selected_;
    int step_ = 0;
};

}  // namespace

std::unique_ptr<Command> make_hatch() { return std::make_unique<HatchCommand>(); }
std::unique_ptr<Command> make_boundary() { return std::make_unique<BoundaryCommand>(); }
std::unique_ptr<Command> make_hatchedit() { return std::make_unique<HatchEditCommand>(); }

}  // namespace cad::cmd
