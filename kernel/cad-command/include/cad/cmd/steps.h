// Declared command steps: a step names its prompt, what it takes and the member that handles the
// answer, and `StepCommand` turns the engine's input into answers for the step the object is at.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/messages.h"
#include "cad/core/geometry.h"

namespace cad::core {
struct Document;
}

namespace cad::cmd {

// What a step takes; a step may take several.
enum class Takes : std::uint8_t {
    Nothing = 0,
    Point = 1,       // a click or typed coordinates
    Keyword = 2,     // one of the step's keywords
    Number = 4,      // a typed number
    Distance = 8,    // a typed number, or a click the handler measures from its own base
    Selection = 16,  // clicks that pick objects as they are, never moved by object snap
    Text = 32,       // any other typed text, the empty text (Enter) included
};

constexpr Takes operator|(Takes a, Takes b) {
    return static_cast<Takes>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool takes(Takes set, Takes one) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(one)) != 0;
}

// A word a step answers to: its letter, its whole English word and the Chinese word the
// interface shows. `label`, when given, is the option the prompt lists for it.
struct StepKeyword {
    std::string_view letter;
    std::string_view word;
    MsgId chinese = MsgId::kNone;
    MsgId label = MsgId::kNone;

    // `typed` as `keyword` gives it: trimmed and upper-cased.
    bool matches(std::string_view typed) const;
};

// U, UNDO or 放弃: takes back the last point, segment or vertex wherever a command offers it.
constexpr StepKeyword undo_keyword() { return {"U", "UNDO", MsgId::kWordUndo, MsgId::kOptionUndo}; }
// Whether a typed word (trimmed and upper-cased) is the undo keyword.
bool is_undo_keyword(std::string_view typed);

// What the user gave at a step.
struct StepAnswer {
    enum class Kind : std::uint8_t { Point, Keyword, Number, Text };
    Kind kind = Kind::Point;
    cad::core::Point2D point{};  // Point (also for Distance and Selection clicks)
    int keyword = -1;            // Keyword: the index in the step's keywords
    double number = 0.0;         // Number
    std::string_view text;       // Text: trimmed; Keyword: the word as typed, trimmed

    cad::core::Point3D plane_point() const { return {point.x, point.y, 0.0}; }
};

// One step of a command object `Self`.
template <class Self>
struct Step {
    MsgId prompt = MsgId::kNone;
    Takes accepts = Takes::Nothing;
    CommandResult (Self::*handler)(const StepAnswer&, cad::core::Document&) = nullptr;
    std::span<const StepKeyword> keywords = {};
};

// The prompt a step shows: its words, the labels of its keywords and the flags of what it takes.
template <class Self>
CommandPrompt step_prompt(const Step<Self>& step, Message words) {
    CommandPrompt p;
    p.say(std::move(words));
    for (const StepKeyword& k : step.keywords) {
        if (k.label != MsgId::kNone) p.option(msg(k.label));
    }
    p.requires_point = takes(step.accepts, Takes::Point | Takes::Selection | Takes::Distance);
    p.selects_objects = takes(step.accepts, Takes::Selection);
    p.expects_value = takes(step.accepts, Takes::Number | Takes::Distance);
    p.requires_input = takes(step.accepts, Takes::Text);
    return p;
}

// A command whose steps are declared. The object says which step it is at (`step`, none once it
// waits for nothing) and keeps its own status; this base shows the step's prompt and hands each
// input the step takes to the step's handler. Input no step takes answers Unhandled, which the
// engine reports as refused. `Base` is `StatusCommand` or a family's base derived from it.
template <class Self, class Base = StatusCommand>
class StepCommand : public Base {
public:
    std::optional<CommandPrompt> prompt() const override {
        const Step<Self>* s = current();
        if (!s) return std::nullopt;
        return step_prompt(*s, prompt_words(*s));
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        if (input.kind != CommandInput::Kind::Point) return on_pointer(input, doc);
        const Step<Self>* s = current();
        if (!s || !takes(s->accepts, Takes::Point | Takes::Selection | Takes::Distance))
            return CommandResult::unhandled();
        StepAnswer a;
        a.point = input.where();
        return call(*s, a, doc);
    }

    CommandResult on_text(std::string_view raw, cad::core::Document& doc) override {
        const Step<Self>* s = current();
        if (!s) return CommandResult::unhandled();
        const std::string_view text = trim(raw);
        const std::string word = upper(text);
        StepAnswer a;
        a.text = text;
        for (std::size_t i = 0; i < s->keywords.size(); ++i) {
            if (!word.empty() && s->keywords[i].matches(word)) {
                a.kind = StepAnswer::Kind::Keyword;
                a.keyword = static_cast<int>(i);
                return call(*s, a, doc);
            }
        }
        if (takes(s->accepts, Takes::Number | Takes::Distance)) {
            if (const auto value = parse_finite(text)) {
                a.kind = StepAnswer::Kind::Number;
                a.number = *value;
                return call(*s, a, doc);
            }
        }
        if (!takes(s->accepts, Takes::Text)) return CommandResult::unhandled();
        a.kind = StepAnswer::Kind::Text;
        return call(*s, a, doc);
    }

    CommandResult on_number(double value, cad::core::Document& doc) override {
        const Step<Self>* s = current();
        if (!s || !takes(s->accepts, Takes::Number | Takes::Distance))
            return CommandResult::unhandled();
        StepAnswer a;
        a.kind = StepAnswer::Kind::Number;
        a.number = value;
        return call(*s, a, doc);
    }

protected:
    // The step the object is at; none when it waits for nothing (it ended, or is done asking).
    virtual const Step<Self>* step() const = 0;
    // The prompt's words; a step whose words carry a value of the object overrides this.
    virtual Message prompt_words(const Step<Self>& s) const { return msg(s.prompt); }
    // Moves, right clicks and the Cancel variant: no step takes them unless the object says so.
    virtual CommandResult on_pointer(const CommandInput&, cad::core::Document&) {
        return CommandResult::unhandled();
    }

private:
    const Step<Self>* current() const { return is_finished(this->status_) ? nullptr : step(); }

    CommandResult call(const Step<Self>& s, const StepAnswer& a, cad::core::Document& doc) {
        return (static_cast<Self&>(*this).*s.handler)(a, doc);
    }
};

// ---- Enter, windows and prompt flags of their own ----

// A step command that gives Enter a meaning of its own (a selection step that Enter ends, a
// default taken by Enter) and may finish a step's prompt beyond what the step's declaration says:
// flags such as window_ends_step, options shown as they are typed, a flag the step keeps for
// the page although what it takes would say otherwise.
template <class Self, class Base = StatusCommand>
class EnterStepCommand : public StepCommand<Self, Base> {
public:
    std::optional<CommandPrompt> prompt() const override {
        std::optional<CommandPrompt> p = StepCommand<Self, Base>::prompt();
        if (p) finish_prompt(*p, *this->step());
        return p;
    }

    CommandResult on_text(std::string_view raw, cad::core::Document& doc) override {
        if (trim(raw).empty() && !is_finished(this->status_) && this->step())
            return on_enter(*this->step(), doc);
        return StepCommand<Self, Base>::on_text(raw, doc);
    }

protected:
    // `Step` inside a command names the declared step, even where a source sharing its unity
    // batch has a `Step` of its own at file scope.
    template <class S>
    using Step = cad::cmd::Step<S>;

    // Enter (an empty text) at step `s`. By default it reaches the step as its other text does.
    virtual CommandResult on_enter(const Step<Self>&, cad::core::Document& doc) {
        return StepCommand<Self, Base>::on_text("", doc);
    }
    // The last touch to the prompt of step `s`.
    virtual void finish_prompt(CommandPrompt&, const Step<Self>&) const {}
};

// The keywords of a table whose rows each carry one in `word` beside what it chooses, in row
// order: a step lists them and its handler finds the row by the keyword's index.
template <class Row, std::size_t N>
constexpr std::array<StepKeyword, N> step_keywords(const Row (&rows)[N]) {
    std::array<StepKeyword, N> words{};
    for (std::size_t i = 0; i < N; ++i) words[i] = rows[i].word;
    return words;
}

// ---- Steps whose prompt asks for less than they take ----
// A step may take input its prompt does not ask for: a click that answers an option prompt at
// once, typed options at a step that asks for a point, Enter or text that a value step refuses
// with its own words. A command with such steps derives from `ShownStepCommand` and says per step
// what the prompt shows; the step still takes all it accepts. Keyword labels are listed only
// where the prompt shows keywords.
template <class Self, class Base = StatusCommand>
class ShownStepCommand : public EnterStepCommand<Self, Base> {
protected:
    // What the step's prompt asks for; by default all the step takes.
    virtual Takes shown(const cad::cmd::Step<Self>& s) const { return s.accepts; }

    void finish_prompt(CommandPrompt& p, const cad::cmd::Step<Self>& s) const override {
        const Takes showing = shown(s);
        cad::cmd::Step<Self> as_shown{s.prompt, showing, nullptr, {}};
        if (takes(showing, Takes::Keyword)) as_shown.keywords = s.keywords;
        p = step_prompt(as_shown, this->prompt_words(s));
    }
};

}  // namespace cad::cmd
