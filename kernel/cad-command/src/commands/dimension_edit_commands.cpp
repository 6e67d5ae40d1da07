// DIMEDIT and DIMOVERRIDE: change one existing dimension — put its text back, replace it, rotate
// it, record an oblique angle or move it; or set or clear its own dimension-variable overrides.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "cad/cmd/command_text.h"
#include "cad/cmd/steps.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "dimension_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Edits a dimension that already exists, found by a click or, for DIMEDIT, by an id in its
// arguments. Both commands keep the id rather than a pointer and look the record up through
// dimension_of when they change it, so an id that no longer names a dimension yields null. DIMEDIT
// walks through option, selection and value with a pointer to the current step; DIMOVERRIDE
// derives its step from whether a dimension is selected. After a change, each files the record
// again in the document's index, completes and reports the edited id as its result.
DimensionEntity* dimension_of(Document& doc, const std::optional<EntityId>& id) {
    Entity* e = id ? get_entity(doc, *id) : nullptr;
    return e ? entity_if<DimensionEntity>(e) : nullptr;
}

// The dimension whose box, widened by `margin`, holds p and whose box centre is nearest to it.
std::optional<EntityId> pick_dimension(const Document& doc, double x, double y, double margin,
                                       bool needs_ground_plane) {
    // Stays empty when no box holds the point, which the callers take as a miss.
    std::optional<EntityId> best;
    double best_distance = 0.0;
    for (const Entity* e : collect_entities_in_order(doc)) {
        if (!entity_is<DimensionEntity>(*e)) continue;
        const Bounds b = entity_bounds(*e);
        // With a margin of 2, a box from 0 to 10 in x accepts clicks from -2 to 12.
        if (x < b.min_x - margin || x > b.max_x + margin || y < b.min_y - margin ||
            y > b.max_y + margin) {
            continue;
        }
        // Callers that ask for it get only dimensions whose box reaches z = 0; the others ignore
        // height.
        if (needs_ground_plane && !(b.min_z <= 0.0 && 0.0 <= b.max_z)) continue;
        const double d = std::hypot(x - (b.min_x + b.max_x) / 2, y - (b.min_y + b.max_y) / 2);
        // Where boxes overlap, the nearer box centre wins. The strict comparison keeps the earlier
        // entity in document order when two are equally near.
        if (!best || d < best_distance) {
            best = entity_id(*e);
            best_distance = d;
        }
    }
    return best;
}

// The text back at its default place, and any recorded text position dropped.
void reset_dimension_text(Document& doc, const EntityId& id) {
    DimensionEntity* dim = dimension_of(doc, id);
    if (!dim) return;
    // Dimension types without a branch below keep the text position they have.
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DimLinear> || std::is_same_v<T, DimAligned>) {
                // The text goes to the middle of the two origins, 2.5 higher in y: (0,0) and
                // (10,0) put it at (5,2.5).
                dim->text_position = {(t.start.x + t.end.x) / 2, (t.start.y + t.end.y) / 2 + 2.5,
                                      (t.start.z + t.end.z) / 2};
            } else if constexpr (std::is_same_v<T, DimRadial>) {
                // The text sits right of the centre, outside the circle: a radius of 10 places it
                // 15 away here and 20 away for a diameter.
                dim->text_position = {t.center.x + 1.5 * t.radius, t.center.y, t.center.z};
            } else if constexpr (std::is_same_v<T, DimDiametric>) {
                dim->text_position = {t.center.x + 2 * t.radius, t.center.y, t.center.z};
            }
        },
        dim->dimension_type);
    // place_text writes these two keys, so they go together with the position they recorded.
    if (dim->overrides) {
        dim->overrides->values.erase("TEXTPOS_X");
        dim->overrides->values.erase("TEXTPOS_Y");
    }
    reindex_entity(doc, id);
}

// The edits DIMEDIT offers, in the order its prompt lists them; Enter takes Home.
constexpr StepKeyword kDimEditOptions[] = {
    {"H", "HOME", MsgId::kDimEditOptionHome, MsgId::kDimEditOptionHome},
    {"N", "NEW", MsgId::kDimEditOptionNew, MsgId::kDimEditOptionNew},
    {"R", "ROTATE", MsgId::kDimEditOptionRotate, MsgId::kDimEditOptionRotate},
    {"O", "OBLIQUE", MsgId::kDimEditOptionOblique, MsgId::kDimEditOptionOblique},
    {"M", "MOVE", MsgId::kDimEditOptionMove, MsgId::kDimEditOptionMove},
};

// The flow is option, selection, then text, angle or place, depending on the mode; Home ends
// without the third step. Handlers move at_ forward, and one that returns an error leaves it
// alone, so the same question stands again.
class DimEditCommand final : public ShownStepCommand<DimEditCommand> {
public:
    using S = cad::cmd::Step<DimEditCommand>;
    // The steps are shared by all instances and hold no state of a running command. Their
    // addresses serve as identity, in at_ and in shown().
    static const S kOption, kSelect, kText, kAngle, kTextPlace;

    std::string name() const override { return "DIMEDIT"; }
    std::vector<EntityId> picked() const override {
        if (is_finished(status())) return {};
        return picked_one(selected_);
    }
    // No entity is made here, so the selected dimension stands in for the created one.
    std::optional<EntityId> created_id() const override { return selected_; }

    // Takes the first piece that parses as an entity id, after an optional sel: prefix, and
    // ignores the rest. The id is not looked up yet; false means that no piece parsed.
    bool apply_arguments(std::string_view text) override {
        text = trim(text);
        if (text.rfind("sel:", 0) == 0) text.remove_prefix(4);
        std::string_view rest = text;
        while (!rest.empty()) {
            const auto cut = rest.find_first_of(" ,;");
            const std::string_view piece = trim(rest.substr(0, cut));
            if (auto id = parse_entity_id(piece)) {
                selected_ = *id;
                at_ = &kOption;
                return true;
            }
            // Ends the scan after the last piece. Without it, npos + 1 would wrap to 0, remove
            // nothing and loop forever.
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
        return false;
    }

private:
    // The order must match kDimEditOptions, because choose casts the keyword's value straight to a
    // Mode.
    enum class Mode { Home, New, Rotate, Oblique, Move };

    const S* step() const override { return at_; }

    // The angle refuses other text with its own words; its prompt asks for a value.
    Takes shown(const S& s) const override { return &s == &kAngle ? Takes::Number : s.accepts; }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult choose(const StepAnswer& a, Document& doc) {
        // Empty text is Enter and falls through to Home; any other text that is no keyword is
        // refused, and the option prompt stays.
        if (a.kind != StepAnswer::Kind::Keyword && !a.text.empty())
            return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
        mode_ = a.kind == StepAnswer::Kind::Keyword ? static_cast<Mode>(a.keyword) : Mode::Home;
        // Home needs nothing but the dimension, so one already named by the arguments is reset at
        // once.
        if (mode_ == Mode::Home && selected_) {
            reset_dimension_text(doc, *selected_);
            return done(doc);
        }
        at_ = &kSelect;
        return CommandResult::continued();
    }

    CommandResult pick(const StepAnswer& a, Document& doc) {
        // The margin is a generous 8 units and height is ignored, unlike the pick of DIMOVERRIDE.
        const auto picked = pick_dimension(doc, a.point.x, a.point.y, 8.0, false);
        if (!picked) return CommandResult::error(msg(MsgId::kDimNotFound));
        selected_ = picked;
        // Home finishes on the pick; the other modes choose the step that asks for their value.
        switch (mode_) {
            case Mode::Home:
                reset_dimension_text(doc, *selected_);
                return done(doc);
            case Mode::New:
                at_ = &kText;
                break;
            case Mode::Rotate:
            case Mode::Oblique:
                at_ = &kAngle;
                break;
            case Mode::Move:
                at_ = &kTextPlace;
                break;
        }
        return CommandResult::continued();
    }

    CommandResult new_text(const StepAnswer& a, Document& doc) {
        if (!selected_) return CommandResult::error(msg(MsgId::kDimNoneSelected));
        // The id is looked up again, since the pick happened in an earlier input and no pointer is
        // kept in between.
        if (DimensionEntity* dim = dimension_of(doc, selected_))
            dim->text_override = std::string(a.text);
        return done(doc);
    }

    CommandResult angle(const StepAnswer& a, Document& doc) {
        if (a.kind != StepAnswer::Kind::Number)
            return CommandResult::error(msg(MsgId::kEnterAngle));
        if (!selected_) return CommandResult::error(msg(MsgId::kDimNoneSelected));
        // The factor is π/180, so an answer of 90 is stored as about 1.5708.
        const double radians = a.number * 0.017453292519943295;
        if (DimensionEntity* dim = dimension_of(doc, selected_)) {
            if (mode_ == Mode::Rotate) dim->rotation = radians;
            if (mode_ == Mode::Oblique && dim->overrides)
                dim->overrides->values["OBLIQUE"] = radians;
        }
        return done(doc);
    }

    CommandResult place_text(const StepAnswer& a, Document& doc) {
        if (!selected_) return CommandResult::error(msg(MsgId::kDimNoneSelected));
        if (DimensionEntity* dim = dimension_of(doc, selected_)) {
            dim->text_position = a.plane_point();
            if (dim->overrides) {
                dim->overrides->values["TEXTPOS_X"] = a.point.x;
                dim->overrides->values["TEXTPOS_Y"] = a.point.y;
            }
        }
        return done(doc);
    }

    // The edited record is re-filed (its box may have changed) and the command ends, naming it.
    CommandResult done(Document& doc) {
        // This is a mere existence test, so as_const selects the read-only lookup. An id whose
        // entity is gone is not filed again.
        if (selected_ && get_entity(std::as_const(doc), *selected_))
            reindex_entity(doc, *selected_);
        status_ = CommandStatus::Completed;
        return selected_ ? CommandResult::created(*selected_) : CommandResult::unhandled();
    }

    // choose and pick advance it; the handlers of the third step end the command instead.
    const S* at_ = &kOption;
    std::optional<EntityId> selected_;
    Mode mode_ = Mode::Home;
};

using DimEditStep = DimEditCommand::S;
// Text is accepted beside the keywords so that Enter and unknown words reach choose, which tells
// them apart.
const DimEditStep DimEditCommand::kOption{MsgId::kDimEditOptionPrompt, Takes::Keyword | Takes::Text,
                                          &DimEditCommand::choose, kDimEditOptions};
const DimEditStep DimEditCommand::kSelect{MsgId::kDimEditSelectPrompt, Takes::Selection,
                                          &DimEditCommand::pick};
const DimEditStep DimEditCommand::kText{MsgId::kDimEditTextPrompt, Takes::Text,
                                        &DimEditCommand::new_text};
const DimEditStep DimEditCommand::kAngle{MsgId::kDimEditAnglePrompt, Takes::Number | Takes::Text,
                                         &DimEditCommand::angle};
const DimEditStep DimEditCommand::kTextPlace{MsgId::kDimEditTextLocationPrompt, Takes::Point,
                                             &DimEditCommand::place_text};

// The names DIMOVERRIDE sets on a dimension of its own.
constexpr std::array<std::string_view, 10> kDimOverrideNames{
    "DIMTXT", "DIMASZ", "DIMEXO", "DIMDEC",  "DIMEXE",
    "DIMGAP", "DIMTAD", "DIMTIH", "DIMCLRD", "DIMCLRE"};

// The single keyword of the entry step, so entry treats any keyword answer as a clear without
// looking at which one it was.
constexpr StepKeyword kDimOverrideClear[] = {{"C", "CLEAR"}};

// The dimension it changed is its created id. After the pick, a click picks another dimension
// and text sets (NAME=value) or clears the overrides.
class DimOverrideCommand final : public ShownStepCommand<DimOverrideCommand, DimensionCommand> {
public:
    using S = cad::cmd::Step<DimOverrideCommand>;
    static const S kSelect, kEntry;

    std::string name() const override { return "DIMOVERRIDE"; }
    std::vector<EntityId> picked() const override {
        if (is_finished(status())) return {};
        return picked_one(selected_);
    }

private:
    // With no step stored, setting selected_ is all it takes to reach the entry prompt, and
    // picking again stays there.
    const S* step() const override { return selected_ ? &kEntry : &kSelect; }

    // The entry takes another pick, which its prompt does not ask for.
    Takes shown(const S& s) const override { return &s == &kEntry ? Takes::Text : s.accepts; }

    // Escape's variant cancels without an answer of its own.
    CommandResult on_pointer(const CommandInput& input, Document&) override {
        // Called for its effect on the status alone; the answer is dropped because clicks are
        // taken by the steps.
        clicked(input);
        return CommandResult::unhandled();
    }

    // A click beside every dimension is left to the engine.
    CommandResult pick(const StepAnswer& a, Document& doc) {
        // The margin is 2 units, and the dimension's box must reach the ground plane.
        const auto picked = pick_dimension(doc, a.point.x, a.point.y, 2.0, true);
        if (!picked) return CommandResult::unhandled();
        selected_ = picked;
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }

    CommandResult entry(const StepAnswer& a, Document& doc) {
        // A new click replaces the selection; one that misses leaves the earlier dimension
        // selected, because pick assigns only on a hit.
        if (a.kind == StepAnswer::Kind::Point) return pick(a, doc);
        DimensionEntity* dim = dimension_of(doc, selected_);
        if (a.kind == StepAnswer::Kind::Keyword) {
            if (!dim) return CommandResult::unhandled();
            // The whole set goes, including entries outside kDimOverrideNames such as a text angle
            // given in DIMLINEAR.
            dim->overrides.reset();
            return done(doc);
        }
        const auto eq = a.text.find('=');
        if (eq == std::string_view::npos) return CommandResult::unhandled();
        // Spaces and case around the name do not matter: "dimtxt = 3.5" gives the name DIMTXT and
        // the value 3.5.
        const std::string name = upper(trim(a.text.substr(0, eq)));
        const auto value = parse_finite(trim(a.text.substr(eq + 1)));
        // Everything is checked before the override set is created or written, so a refused entry
        // leaves the dimension as it was.
        if (!value ||
            std::find(kDimOverrideNames.begin(), kDimOverrideNames.end(), name) ==
                kDimOverrideNames.end() ||
            !dim) {
            return CommandResult::unhandled();
        }
        if (!dim->overrides) dim->overrides.emplace();
        dim->overrides->values[name] = *value;
        return done(doc);
    }

    CommandResult done(Document& doc) {
        // Dereferencing is sound here because entry reaches this call only after dimension_of
        // found a record for selected_.
        reindex_entity(doc, *selected_);
        // The inherited created_id reports created_, so it stays empty until a change has been
        // made.
        created_ = selected_;
        status_ = CommandStatus::Completed;
        return CommandResult::created(*selected_);
    }

    std::optional<EntityId> selected_;
};

const DimOverrideCommand::S DimOverrideCommand::kSelect{
    MsgId::kDimOverrideSelectPrompt, Takes::Selection, &DimOverrideCommand::pick};
// Selection is accepted here too, which lets a click switch to another dimension before any
// override is typed.
const DimOverrideCommand::S DimOverrideCommand::kEntry{
    MsgId::kDimOverrideEntryPrompt, Takes::Selection | Takes::Keyword | Takes::Text,
    &DimOverrideCommand::entry, kDimOverrideClear};

}  // namespace

std::unique_ptr<Command> make_dimedit() { return std::make_unique<DimEditCommand>(); }
std::unique_ptr<Command> make_dimoverride() { return std::make_unique<DimOverrideCommand>(); }

}  // namespace cad::cmd
