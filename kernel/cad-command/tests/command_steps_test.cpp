// Declared command steps: the prompt a step shows, which input reaches which handler, and the
// undo keyword the commands share.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cad/cmd/steps.h"
#include "cad/core/new_document.h"

using namespace cad::cmd;
using namespace cad::core;
using Kind = CommandResult::Kind;

namespace {

// Three steps: a point or a keyword, then a distance, then free text; each answer is logged.
class ProbeCommand final : public StepCommand<ProbeCommand> {
public:
    std::string name() const override { return "PROBE"; }
    std::vector<std::string> log;
    // Index of the current step, public so that a test can jump straight to a step without
    // answering the ones before it.
    int at = 0;

private:
    const Step<ProbeCommand>* step() const override {
        // The order matters: a keyword answer carries its index in this array, so CLOSE is 0 and
        // undo is 1 in the log. CLOSE has kNone as its label, which keeps it out of the prompt's
        // options while it can still be typed.
        static constexpr std::array<StepKeyword, 2> kKeywords{
            StepKeyword{"C", "CLOSE", MsgId::kWordClose, MsgId::kNone}, undo_keyword()};
        // Static, because step() hands out a pointer into this table that must outlive the call.
        static const Step<ProbeCommand> kSteps[] = {
            {MsgId::kCenterPrompt, Takes::Point | Takes::Keyword, &ProbeCommand::take, kKeywords},
            {MsgId::kRadiusPrompt, Takes::Distance, &ProbeCommand::take},
            {MsgId::kPlanPrompt, Takes::Text, &ProbeCommand::take},
        };
        // Null tells the base class that no step is left; input that arrives then is refused and
        // never reaches take.
        return at < 3 ? &kSteps[at] : nullptr;
    }

    // Only the plan prompt has a word to fill in; the other messages go out without arguments.
    Message prompt_words(const Step<ProbeCommand>& s) const override {
        if (s.prompt == MsgId::kPlanPrompt) return msg(s.prompt, "World");
        return msg(s.prompt);
    }

    // One handler serves all three steps, so it goes by the kind of the answer and not by the
    // step. A keyword returns early; every other kind falls out of the switch and moves on to the
    // next step.
    CommandResult take(const StepAnswer& a, Document&) {
        switch (a.kind) {
            case StepAnswer::Kind::Point:
                log.push_back("point " + number_text(a.point.x) + "," + number_text(a.point.y));
                break;
            case StepAnswer::Kind::Keyword:
                log.push_back("keyword " + std::to_string(a.keyword));
                return CommandResult::continued();  // keywords keep the step
            case StepAnswer::Kind::Number:
                log.push_back("number " + number_text(a.number));
                break;
            case StepAnswer::Kind::Text:
                log.push_back("text [" + std::string(a.text) + "]");
                break;
        }
        ++at;
        // The third answer raises the index to 3 and completes the command. The result is still
        // Continue, so the end shows only in status().
        status_ = at < 3 ? CommandStatus::Running : CommandStatus::Completed;
        return CommandResult::continued();
    }
};

}  // namespace

TEST(CommandSteps, PromptShowsWordsLabelsAndWhatTheStepTakes) {
    ProbeCommand cmd;
    Document doc = new_document();
    auto p = cmd.prompt();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->msg, msg(MsgId::kCenterPrompt));
    // Only keywords with a label are listed.
    EXPECT_EQ(p->options, std::vector<std::string>{message_text(msg(MsgId::kOptionUndo))});
    EXPECT_TRUE(p->requires_point);
    // Joined with "or" so that a single check requires all three flags to be off.
    EXPECT_FALSE(p->expects_value || p->requires_input || p->selects_objects);

    cmd.at = 1;
    p = cmd.prompt();
    // A distance can be clicked or typed, so this one step sets both flags.
    EXPECT_TRUE(p->requires_point && p->expects_value);
    EXPECT_TRUE(p->options.empty());

    cmd.at = 2;
    p = cmd.prompt();
    EXPECT_EQ(p->message, message_text(msg(MsgId::kPlanPrompt, "World")));
    EXPECT_TRUE(p->requires_input);
    EXPECT_FALSE(p->requires_point);

    // Back to a step that has a prompt, so that the missing prompt below can only come from the
    // cancel and not from running out of steps.
    cmd.at = 0;
    cmd.cancel();
    EXPECT_FALSE(cmd.prompt()) << "an ended command asks nothing";
}

TEST(CommandSteps, InputReachesTheHandlerOnlyWhereTheStepTakesIt) {
    struct Case {
        int at;
        const char* typed;   // nullptr: a click at (3, 4)
        const char* logged;  // nullptr: refused
    };
    // Keywords are trimmed and matched in either case, by letter, by full word or by the Chinese
    // word, but not by a part of the word: "CL" is refused. A click at the distance step arrives
    // as the point itself, not as a measured length. "inf" does not pass as a number, and free
    // text is trimmed but keeps its case, with Enter arriving as empty text.
    const Case cases[] = {
        {0, nullptr, "point 3,4"}, {0, " c ", "keyword 0"},
        {0, "close", "keyword 0"}, {0, "闭合", "keyword 0"},
        {0, "u", "keyword 1"},     {0, "放弃", "keyword 1"},
        {0, "7", nullptr},  // no number here
        {0, "", nullptr},   // nor Enter
        {0, "CL", nullptr},        {1, nullptr, "point 3,4"},
        {1, "2.5", "number 2.5"},  {1, "inf", nullptr},
        {1, "C", nullptr},  // another step's keyword
        {2, nullptr, nullptr},     {2, "  My UCS ", "text [My UCS]"},
        {2, "", "text []"},        {3, "x", nullptr},  // past the last step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " " + (c.typed ? c.typed : "click"));
        // A new command and document for each row, so that the log can hold nothing but this row's
        // answer.
        ProbeCommand cmd;
        cmd.at = c.at;
        Document doc = new_document();
        const CommandResult r =
            c.typed ? cmd.on_text(c.typed, doc) : cmd.on_input(CommandInput::point(3, 4), doc);
        if (!c.logged) {
            // A refusal has two halves: the caller is told the input was not handled, and the
            // handler was not run at all.
            EXPECT_EQ(r.kind, Kind::Unhandled);
            EXPECT_TRUE(cmd.log.empty());
        } else {
            EXPECT_EQ(r.kind, Kind::Continue);
            EXPECT_EQ(cmd.log, std::vector<std::string>{c.logged});
        }
    }
}

TEST(CommandSteps, NumbersMovesAndEndedCommands) {
    Document doc = new_document();
    ProbeCommand cmd;
    EXPECT_EQ(cmd.on_number(5, doc).kind, Kind::Unhandled);
    // None of these counts as an answer, even at a step that takes points. The cancel input does
    // not end the command either: the click after the loop is still accepted by the same object.
    // Ending it takes a call to cancel().
    for (const CommandInput& input :
         {CommandInput::move(1, 1), CommandInput::right_click(1, 1), CommandInput::cancel()}) {
        EXPECT_EQ(cmd.on_input(input, doc).kind, Kind::Unhandled);
    }
    // From here one command walks through all its steps, each answer opening the next: point, then
    // number, then text. The log at the end also proves that the refused inputs above left no
    // trace.
    ASSERT_EQ(cmd.on_input(CommandInput::point(1, 2), doc).kind, Kind::Continue);
    EXPECT_EQ(cmd.on_number(5, doc).kind, Kind::Continue);
    EXPECT_EQ(cmd.on_text("done", doc).kind, Kind::Continue);
    EXPECT_EQ(cmd.status(), CommandStatus::Completed);
    EXPECT_EQ(cmd.log, (std::vector<std::string>{"point 1,2", "number 5", "text [done]"}));

    // Still at its first step, where both a click and "U" would be accepted, so the refusals come
    // from the cancelled state alone.
    ProbeCommand cancelled;
    cancelled.cancel();
    EXPECT_EQ(cancelled.on_input(CommandInput::point(1, 2), doc).kind, Kind::Unhandled);
    EXPECT_EQ(cancelled.on_text("U", doc).kind, Kind::Unhandled);
    EXPECT_TRUE(cancelled.log.empty());
}

// The function compares exactly, without trimming or changing case. A typed "u" works in the table
// above only because on_text has already brought it to the form compared here.
TEST(CommandSteps, UndoKeywordIsTheLetterTheWordOrTheChineseWord) {
    for (const char* word : {"U", "UNDO", "放弃"}) EXPECT_TRUE(is_undo_keyword(word)) << word;
    // Compared as `keyword` gives them; another command's undo word is its own.
    for (const char* word : {"", "u", "UN", "UNDONE", "撤销", " U"})
        EXPECT_FALSE(is_undo_keyword(word)) << word;
}

namespace {

// A selection that Enter ends, then free text that Enter answers as the step's own text; the
// selection step's prompt also says a window ends it.
class EnterProbe final : public EnterStepCommand<EnterProbe> {
public:
    std::string name() const override { return "ENTERPROBE"; }
    std::vector<std::string> log;
    int at = 0;

private:
    const Step<EnterProbe>* step() const override {
        static const Step<EnterProbe> kSteps[] = {
            {MsgId::kCenterPrompt, Takes::Selection, &EnterProbe::take},
            {MsgId::kPlanPrompt, Takes::Text, &EnterProbe::take},
        };
        return at < 2 ? &kSteps[at] : nullptr;
    }
    // Assigned on every call and not just set to true, so the flag is off again for the text step.
    void finish_prompt(CommandPrompt& p, const Step<EnterProbe>& s) const override {
        p.window_ends_step = s.prompt == MsgId::kCenterPrompt;
    }
    // Enter gets its own meaning at the selection step only. Other steps go to the base version,
    // which passes Enter on to take as empty text, logged as "text []".
    CommandResult on_enter(const Step<EnterProbe>& s, Document& doc) override {
        if (s.prompt != MsgId::kCenterPrompt) return EnterStepCommand::on_enter(s, doc);
        log.push_back("enter");
        ++at;
        return CommandResult::continued();
    }
    // Picks do not move the step on; only on_enter does that, so a selection can take several
    // picks before Enter ends it.
    CommandResult take(const StepAnswer& a, Document&) {
        log.push_back(a.kind == StepAnswer::Kind::Point ? "pick"
                                                        : "text [" + std::string(a.text) + "]");
        return CommandResult::continued();
    }
};

// A step whose prompt lists plain words and takes Enter without asking for typed input; its
// keywords come from a table whose rows carry the value each word chooses.
struct ProbeChoice {
    // step_keywords collects this member from each row in table order, so an answer's keyword
    // index is also the row's index.
    StepKeyword word;
    int value;
};
// The second row leaves its long word empty and names a Chinese one, so it can be chosen by "B" or
// by that word.
constexpr ProbeChoice kProbeChoices[] = {{{"A", "ALPHA"}, 10}, {{"B", {}, MsgId::kWordDone}, 20}};
constexpr auto kProbeWords = step_keywords(kProbeChoices);

class AdjustedProbe final : public EnterStepCommand<AdjustedProbe> {
public:
    std::string name() const override { return "ADJUSTED"; }
    std::vector<int> chosen;  // the values chosen; 0 for Enter

private:
    // Never null, so this command has no last step and stops only when it is cancelled.
    const Step<AdjustedProbe>* step() const override {
        static constexpr Step<AdjustedProbe> kStep{MsgId::kCenterPrompt,
                                                   Takes::Point | Takes::Keyword | Takes::Text,
                                                   &AdjustedProbe::take, kProbeWords};
        return &kStep;
    }

    // Changes what is shown, not what is accepted. Taking text would normally set requires_input;
    // it is cleared here, and plain words are listed where the keyword rows have no labels of
    // their own.
    void finish_prompt(CommandPrompt& p, const Step<AdjustedProbe>&) const override {
        p.requires_input = false;
        p.options = {"A", "B"};
    }

    CommandResult take(const StepAnswer& a, Document&) {
        // The index leads back to the row: "b" is keyword 1, which gives 20. Reordering the table
        // is harmless only because words and values move together.
        if (a.kind == StepAnswer::Kind::Keyword) chosen.push_back(kProbeChoices[a.keyword].value);
        if (a.kind == StepAnswer::Kind::Text) {
            // Text is taken just for the sake of Enter. A word that matches no keyword also
            // arrives here as text and has to be turned away by hand.
            if (!a.text.empty()) return CommandResult::unhandled();
            chosen.push_back(0);
        }
        return CommandResult::continued();
    }
};

}  // namespace

TEST(CommandSteps, EnterHasAMeaningOfItsOwnWhereTheCommandGivesOne) {
    struct Case {
        int at;
        const char* typed;   // nullptr: a click
        const char* logged;  // nullptr: refused
    };
    const Case cases[] = {
        {0, nullptr, "pick"},  {0, "", "enter"},
        {0, "  ", "enter"},    {0, "x", nullptr},  // the selection takes no words
        {1, "", "text []"},    {1, " a ", "text [a]"},
        {1, nullptr, nullptr}, {2, "", nullptr},  // past the last step Enter reaches nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " [" + (c.typed ? c.typed : "click") + "]");
        EnterProbe cmd;
        cmd.at = c.at;
        Document doc = new_document();
        const CommandResult r =
            c.typed ? cmd.on_text(c.typed, doc) : cmd.on_input(CommandInput::point(1, 1), doc);
        EXPECT_EQ(r.kind, c.logged ? Kind::Continue : Kind::Unhandled);
        EXPECT_EQ(cmd.log,
                  c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    }

    EnterProbe cmd;
    Document doc = new_document();
    auto p = cmd.prompt();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->window_ends_step && p->selects_objects);
    cmd.at = 1;
    EXPECT_FALSE(cmd.prompt()->window_ends_step);
    // Back at the selection step, where Enter would log "enter", so that the empty log below is
    // due to the cancel.
    cmd.at = 0;
    cmd.cancel();
    EXPECT_EQ(cmd.on_text("", doc).kind, Kind::Unhandled) << "an ended command takes no Enter";
    EXPECT_TRUE(cmd.log.empty());
}

TEST(CommandSteps, AdjustedPromptShowsOtherThanTheStepTakes) {
    // Checked at compile time, which works because the word table is built by a constexpr call.
    static_assert(kProbeWords.size() == 2 && kProbeWords[1].chinese == MsgId::kWordDone);
    Document doc = new_document();
    AdjustedProbe cmd;
    const auto p = cmd.prompt();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->options, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(p->option_msgs.empty());
    EXPECT_TRUE(p->requires_point);
    EXPECT_FALSE(p->requires_input) << "Enter is taken without being asked for";

    // The four inputs give 10, 20, 20 and 0: the long word of the first row, the letter and then
    // the Chinese word of the second, and Enter. "ALPHABET" only begins with a keyword, so it is
    // refused and adds nothing to the list.
    for (const char* typed : {"alpha", "b", "完成", ""})
        EXPECT_EQ(cmd.on_text(typed, doc).kind, Kind::Continue) << typed;
    EXPECT_EQ(cmd.on_text("ALPHABET", doc).kind, Kind::Unhandled);
    EXPECT_EQ(cmd.chosen, (std::vector<int>{10, 20, 20, 0}));

    cmd.cancel();
    EXPECT_FALSE(cmd.prompt()) << "an ended command asks nothing, adjusted or not";
}

namespace {

// One step that takes a point, its keywords and any text, shown as asking for `showing` only.
class QuietProbeCommand final : public ShownStepCommand<QuietProbeCommand> {
public:
    std::string name() const override { return "QUIETPROBE"; }
    // Set by the test before it asks for the prompt; it has no effect on what the step accepts.
    Takes showing = Takes::Point;
    std::vector<StepAnswer::Kind> answers;

private:
    const Step<QuietProbeCommand>* step() const override {
        // Unlike the first probe's CLOSE, this keyword has a label, so it appears in the options
        // whenever keywords are shown.
        static constexpr std::array<StepKeyword, 1> kKeywords{
            StepKeyword{"C", "CLOSE", MsgId::kWordClose, MsgId::kOptionClose}};
        static const Step<QuietProbeCommand> kStep{MsgId::kCenterPrompt,
                                                   Takes::Point | Takes::Keyword | Takes::Text,
                                                   &QuietProbeCommand::take, kKeywords};
        return &kStep;
    }

    // Feeds the prompt only; input is still matched against the flags in step().
    Takes shown(const Step<QuietProbeCommand>&) const override { return showing; }

    CommandResult take(const StepAnswer& a, Document&) {
        answers.push_back(a.kind);
        return CommandResult::continued();
    }
};

}  // namespace

// The prompt's flags and options follow what the step shows; the input still reaches the step.
TEST(CommandSteps, ShownStepsAskForLessThanTheyTake) {
    struct Case {
        Takes showing;
        bool point, input, value, selects, labelled;
    };
    // Each flag has its own mark on the prompt: a selection asks for a point as well, a number
    // asks for a value without a point (a distance would set both), text asks for input, and a
    // keyword adds one labelled option without setting any flag.
    const Case cases[] = {
        {Takes::Point, true, false, false, false, false},
        {Takes::Point | Takes::Keyword, true, false, false, false, true},
        {Takes::Number, false, false, true, false, false},
        {Takes::Selection, true, false, false, true, false},
        {Takes::Keyword | Takes::Text, false, true, false, false, true},
    };
    Document doc = new_document();
    for (const Case& c : cases) {
        QuietProbeCommand cmd;
        cmd.showing = c.showing;
        const auto p = cmd.prompt();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->msg, msg(MsgId::kCenterPrompt));
        EXPECT_EQ(p->requires_point, c.point);
        EXPECT_EQ(p->requires_input, c.input);
        EXPECT_EQ(p->expects_value, c.value);
        EXPECT_EQ(p->selects_objects, c.selects);
        EXPECT_EQ(p->options.size(), c.labelled ? 1u : 0u);
        // The same three inputs go in for every row, so any influence of the shown flags on what
        // is accepted would change the recorded answers. "c" must be caught as a keyword before it
        // can count as text.
        EXPECT_EQ(cmd.on_text("c", doc).kind, Kind::Continue);
        EXPECT_EQ(cmd.on_text("anything", doc).kind, Kind::Continue);
        EXPECT_EQ(cmd.on_input(CommandInput::point(1, 2), doc).kind, Kind::Continue);
        EXPECT_EQ(cmd.answers,
                  (std::vector<StepAnswer::Kind>{StepAnswer::Kind::Keyword, StepAnswer::Kind::Text,
                                                 StepAnswer::Kind::Point}));
        // What the step does not take stays refused, whatever the prompt shows.
        EXPECT_EQ(cmd.on_number(3, doc).kind, Kind::Unhandled);
    }
    // step() still returns its step here, so the missing prompt comes from the cancel alone.
    QuietProbeCommand ended;
    ended.cancel();
    EXPECT_FALSE(ended.prompt());
}
