// DIMEDIT and DIMOVERRIDE: change one existing dimension — put its text back, replace it, rotate
// it, record an oblique angle or move it; or set or clear its own dimension-variable overrides.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "cad/cmd/command_text.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "dimension_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

DimensionEntity* dimension_of(Document& doc, const std::optional<EntityId>& id) {
    Entity* e = id ? get_entity(doc, *id) : nullptr;
    return e ? entity_if<DimensionEntity>(e) : nullptr;
}

// The dimension whose box, widened by `margin`, holds p and whose box centre is nearest to it.
std::optional<EntityId> pick_dimension(const Document& doc, double x, double y, double margin,
                                       bool needs_ground_plane) {
    std::optional<EntityId> best;
    double best_distance = 0.0;
    for (const Entity* e : collect_entities_in_order(doc)) {
        if (!entity_is<DimensionEntity>(*e)) continue;
        const Bounds b = entity_bounds(*e);
        if (x < b.min_x - margin || x > b.max_x + margin || y < b.min_y - margin ||
            y > b.max_y + margin) {
            continue;
        }
        if (needs_ground_plane && !(b.min_z <= 0.0 && 0.0 <= b.max_z)) continue;
        const double d = std::hypot(x - (b.min_x + b.max_x) / 2, y - (b.min_y + b.max_y) / 2);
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
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DimLinear> || std::is_same_v<T, DimAligned>) {
                dim->text_position = {(t.start.x + t.end.x) / 2, (t.start.y + t.end.y) / 2 + 2.5,
                                      (t.start.z + t.end.z) / 2};
            } else if constexpr (std::is_same_v<T, DimRadial>) {
                dim->text_position = {t.center.x + 1.5 * t.radius, t.center.y, t.center.z};
            } else if constexpr (std::is_same_v<T, DimDiametric>) {
                dim->text_position = {t.center.x + 2 * t.radius, t.center.y, t.center.z};
            }
        },
        dim->dimension_type);
    if (dim->overrides) {
        dim->overrides->values.erase("TEXTPOS_X");
        dim->overrides->values.erase("TEXTPOS_Y");
    }
    reindex_entity(doc, id);
}

class DimEditCommand final : public StatusCommand {
public:
    std::string name() const override { return "DIMEDIT"; }
    std::optional<EntityId> created_id() const override { return selected_; }

    std::optional<CommandPrompt> prompt() const override {
        switch (step_) {
            case 0: {
                CommandPrompt p;
                p.say(msg(MsgId::kDimEditOptionPrompt));
                for (const MsgId option :
                     {MsgId::kDimEditOptionHome, MsgId::kDimEditOptionNew,
                      MsgId::kDimEditOptionRotate, MsgId::kDimEditOptionOblique,
                      MsgId::kDimEditOptionMove}) {
                    p.option(msg(option));
                }
                p.requires_input = true;
                return p;
            }
            case 1:
                return CommandPrompt::selecting(msg(MsgId::kDimEditSelectPrompt));
            case 2: {
                CommandPrompt p;
                p.say(msg(MsgId::kDimEditTextPrompt));
                p.requires_input = true;
                return p;
            }
            case 3: {
                CommandPrompt p;
                p.say(msg(MsgId::kDimEditAnglePrompt));
                p.expects_value = true;
                return p;
            }
            case 4:
                return CommandPrompt::point(msg(MsgId::kDimEditTextLocationPrompt));
            default:
                return std::nullopt;
        }
    }

    void cancel() override {
        step_ = 5;
        status_ = CommandStatus::Cancelled;
    }

    bool apply_arguments(std::string_view text) override {
        text = trim(text);
        if (text.rfind("sel:", 0) == 0) text.remove_prefix(4);
        std::string_view rest = text;
        while (!rest.empty()) {
            const auto cut = rest.find_first_of(" ,;");
            const std::string_view piece = trim(rest.substr(0, cut));
            if (auto id = parse_entity_id(piece)) {
                selected_ = *id;
                step_ = 0;
                return true;
            }
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
        return false;
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        const std::string_view typed = trim(text);
        if (step_ == 0) return choose(upper(typed), doc);
        if (step_ == 2) {
            if (!selected_) return CommandResult::error(msg(MsgId::kDimNoneSelected));
            if (DimensionEntity* dim = dimension_of(doc, selected_))
                dim->text_override = std::string(typed);
            return done(doc);
        }
        if (step_ == 3) {
            const auto value = parse_finite(typed);
            if (!value) return CommandResult::error(msg(MsgId::kEnterAngle));
            return on_number(*value, doc);
        }
        return CommandResult::unhandled();
    }

    CommandResult on_number(double value, Document& doc) override {
        if (step_ != 3) return CommandResult::unhandled();
        if (!selected_) return CommandResult::error(msg(MsgId::kDimNoneSelected));
        const double angle = value * 0.017453292519943295;
        if (DimensionEntity* dim = dimension_of(doc, selected_)) {
            if (mode_ == Mode::Rotate) dim->rotation = angle;
            if (mode_ == Mode::Oblique && dim->overrides) dim->overrides->values["OBLIQUE"] = angle;
        }
        return done(doc);
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        if (input.kind != CommandInput::Kind::Point) return CommandResult::unhandled();
        if (step_ == 1) {
            const auto picked = pick_dimension(doc, input.x, input.y, 8.0, false);
            if (!picked) return CommandResult::error(msg(MsgId::kDimNotFound));
            selected_ = picked;
            switch (mode_) {
                case Mode::Home:
                    reset_dimension_text(doc, *selected_);
                    return done(doc);
                case Mode::New:
                    step_ = 2;
                    break;
                case Mode::Rotate:
                case Mode::Oblique:
                    step_ = 3;
                    break;
                case Mode::Move:
                    step_ = 4;
                    break;
            }
            return CommandResult::continued();
        }
        if (step_ == 4) {
            if (!selected_) return CommandResult::error(msg(MsgId::kDimNoneSelected));
            if (DimensionEntity* dim = dimension_of(doc, selected_)) {
                dim->text_position = {input.x, input.y, 0.0};
                if (dim->overrides) {
                    dim->overrides->values["TEXTPOS_X"] = input.x;
                    dim->overrides->values["TEXTPOS_Y"] = input.y;
                }
            }
            return done(doc);
        }
        return CommandResult::unhandled();
    }

private:
    enum class Mode { Home, New, Rotate, Oblique, Move };

    CommandResult choose(const std::string& word, Document& doc) {
        struct Choice {
            const char* words[2];
            MsgId label;  // its Chinese text is typed as the option too
            Mode mode;
        };
        static constexpr std::array<Choice, 5> kChoices{{
            {{"H", "HOME"}, MsgId::kDimEditOptionHome, Mode::Home},
            {{"N", "NEW"}, MsgId::kDimEditOptionNew, Mode::New},
            {{"R", "ROTATE"}, MsgId::kDimEditOptionRotate, Mode::Rotate},
            {{"O", "OBLIQUE"}, MsgId::kDimEditOptionOblique, Mode::Oblique},
            {{"M", "MOVE"}, MsgId::kDimEditOptionMove, Mode::Move},
        }};
        const Choice* chosen = word.empty() ? &kChoices[0] : nullptr;
        for (const Choice& c : kChoices) {
            for (const char* w : c.words) {
                if (word == w) chosen = &c;
            }
            if (word == chinese_text(c.label)) chosen = &c;
        }
        if (!chosen) return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
        mode_ = chosen->mode;
        if (mode_ == Mode::Home && selected_) {
            reset_dimension_text(doc, *selected_);
            return done(doc);
        }
        step_ = 1;
        return CommandResult::continued();
    }

    // The edited record is re-filed (its box may have changed) and the command ends, naming it.
    CommandResult done(Document& doc) {
        if (selected_ && get_entity(std::as_const(doc), *selected_))
            reindex_entity(doc, *selected_);
        status_ = CommandStatus::Completed;
        step_ = 5;
        return selected_ ? CommandResult::created(*selected_) : CommandResult::unhandled();
    }

    std::optional<EntityId> selected_;
    Mode mode_ = Mode::Home;
    int step_ = 0;
};

// The dimension it changed is its created id.
class DimOverrideCommand final : public DimensionCommand {
public:
    std::string name() const override { return "DIMOVERRIDE"; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        if (status_ == CommandStatus::Active && !selected_) {
            return CommandPrompt::selecting(msg(MsgId::kDimOverrideSelectPrompt));
        }
        CommandPrompt p;
        p.say(msg(MsgId::kDimOverrideEntryPrompt));
        p.requires_input = true;
        return p;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        if (!clicked(input)) return CommandResult::unhandled();
        const auto picked = pick_dimension(doc, input.x, input.y, 2.0, true);
        if (!picked) return CommandResult::unhandled();
        selected_ = picked;
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        if (!selected_ || is_finished(status_)) return CommandResult::unhandled();
        const std::string_view typed = trim(text);
        DimensionEntity* dim = dimension_of(doc, selected_);
        const std::string word = upper(typed);
        if (word == "C" || word == "CLEAR") {
            if (!dim) return CommandResult::unhandled();
            dim->overrides.reset();
            return done(doc);
        }
        const auto eq = typed.find('=');
        if (eq == std::string_view::npos) return CommandResult::unhandled();
        const std::string name = upper(trim(typed.substr(0, eq)));
        const auto value = parse_finite(trim(typed.substr(eq + 1)));
        static constexpr std::array<std::string_view, 10> kNames{
            "DIMTXT", "DIMASZ", "DIMEXO", "DIMDEC",  "DIMEXE",
            "DIMGAP", "DIMTAD", "DIMTIH", "DIMCLRD", "DIMCLRE"};
        if (!value || std::find(kNames.begin(), kNames.end(), name) == kNames.end() || !dim) {
            return CommandResult::unhandled();
        }
        if (!dim->overrides) dim->overrides.emplace();
        dim->overrides->values[name] = *value;
        return done(doc);
    }

private:
    CommandResult done(Document& doc) {
        reindex_entity(doc, *selected_);
        created_ = selected_;
        status_ = CommandStatus::Completed;
        return CommandResult::created(*selected_);
    }

    std::optional<EntityId> selected_;
};

}  // namespace

std::unique_ptr<Command> make_dimedit() { return std::make_unique<DimEditCommand>(); }
std::unique_ptr<Command> make_dimoverride() { return std::make_unique<DimOverrideCommand>(); }

}  // namespace cad::cmd
