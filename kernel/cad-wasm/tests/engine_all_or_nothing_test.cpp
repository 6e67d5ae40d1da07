// Edits that cannot finish leave nothing behind: an array past the limit is refused before it
// makes anything, a step or edit that throws (out of memory) is rolled back through its journal,
// and in every case the drawing saves as before and the history still undoes the user's own last
// step.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "cad/core/transaction.h"
#include "engine_fixture.h"

namespace {

using namespace engine_test;

// A drawing of two steps: a line, then a circle, whose save text and history are compared after
// each hostile edit.
struct TwoStepDrawing {
    CadEngine e;
    EntityId line_id, circle_id;
    std::string saved;
    std::size_t steps = 0;

    TwoStepDrawing() {
        line_id = add(e, line(0, 0, 10, 0));
        circle_id = add(e, new_circle({50, 50, 0}, 5));
        saved = e.files().save_dxf_to_string();
        steps = e.state().undo_steps.size();
    }

    // The drawing saves as before, and the next undo takes back the circle, the user's last step.
    void expect_untouched() {
        EXPECT_EQ(e.files().save_dxf_to_string(), saved);
        EXPECT_EQ(e.state().undo_steps.size(), steps);
        EXPECT_EQ(j(e.history().undo())["status"], "ok");
        EXPECT_EQ(get_entity(e.document(), circle_id), nullptr);
        EXPECT_NE(get_entity(e.document(), line_id), nullptr);
        EXPECT_EQ(e.document().entities.size(), 1u);
    }
};

TEST(AllOrNothing, ArrayPastTheLimitIsRefusedWithItsCountBeforeAnythingIsMade) {
    struct Case {
        const char* type;
        const char* parameters;
        std::int64_t copies;
    };
    for (const Case& c :
         {Case{"R", "1000, 1000, 1, 1", 999999}, Case{"R", "100000, 100000, 1, 1", 9999999999},
          Case{"P", "1000000000, 6.28, 0, 0, Y", 999999999}}) {
        SCOPED_TRACE(c.parameters);
        TwoStepDrawing d;
        d.e.commands().begin_command("ARRAY sel:" + d.circle_id.to_string());
        d.e.commands().enter_text(c.type);
        const json r = j(d.e.commands().enter_text(c.parameters));
        EXPECT_EQ(r["status"], "error");
        EXPECT_EQ(r["messageId"], "ArrayTooManyCopies");
        EXPECT_EQ(r["messageArgs"][0], c.copies);
        EXPECT_EQ(d.e.document().entities.size(), 2u);
        d.e.commands().cancel_command();
        d.expect_untouched();
    }
}

TEST(AllOrNothing, DivideIntoMoreMarksThanTheLimitIsRefusedWithTheCount) {
    TwoStepDrawing d;
    d.e.commands().begin_command("DIVIDE");
    d.e.commands().click(5, 0, false);
    const json r = j(d.e.commands().enter_text("1000000000"));
    EXPECT_EQ(r["status"], "error") << r.dump();
    EXPECT_EQ(r["messageId"], "MeasureDivideTooManyMarks");
    EXPECT_EQ(r["messageArgs"][0], 999999999);
    d.e.commands().cancel_command();
    d.expect_untouched();
}

TEST(AllOrNothing, ArrayWithinTheLimitStillMakesItsCopies) {
    TwoStepDrawing d;
    d.e.commands().begin_command("ARRAY sel:" + d.circle_id.to_string());
    d.e.commands().enter_text("R");
    EXPECT_EQ(j(d.e.commands().enter_text("3, 4, 10, 20"))["status"], "completed");
    EXPECT_EQ(d.e.document().entities.size(), 13u);
}

TEST(AllOrNothing, ArrayWhoseFarCornerIsNotFiniteIsRefused) {
    TwoStepDrawing d;
    d.e.commands().begin_command("ARRAY sel:" + d.circle_id.to_string());
    d.e.commands().enter_text("R");
    const json r = j(d.e.commands().enter_text("3, 3, 1e308, 1e308"));
    EXPECT_EQ(r["status"], "error");
    EXPECT_EQ(r["messageId"], "ArrayOutOfRange");
    d.e.commands().cancel_command();
    d.expect_untouched();
}

// What the run of a command does when one of its inputs throws: the input is rolled back, even
// with a transaction it opened and never closed.
TEST(AllOrNothing, CommandInputThatThrowsIsRolledBackThroughItsJournal) {
    for (const bool open_transaction : {false, true}) {
        SCOPED_TRACE(open_transaction);
        TwoStepDrawing d;
        d.e.commands().begin_command("LINE");
        EXPECT_THROW(d.e.history().record_run_input([&](Document& doc) {
            if (open_transaction) begin_transaction(doc);
            for (int i = 0; i < 100; ++i) add_entity(doc, Entity{line(i, 1, i, 2)});
            edit_member<&Document::sys_vars>(doc).set_sysvar_str("CLAYER", "0");
            remove_entity(doc, d.line_id);
            throw std::bad_alloc();
        }),
                     std::bad_alloc);
        EXPECT_TRUE(d.e.document().transactions.empty());
        d.e.commands().cancel_command();
        d.expect_untouched();
    }
}

TEST(AllOrNothing, DirectEditThatThrowsIsRolledBack) {
    TwoStepDrawing d;
    EXPECT_THROW(d.e.history().edit([&](Document& doc) {
        add_entity(doc, Entity{line(5, 5, 6, 6)});
        begin_transaction(doc);
        remove_entity(doc, d.line_id);
        throw std::runtime_error("failed half way");
    }),
                 std::runtime_error);
    d.expect_untouched();
}

}  // namespace

namespace {

using namespace engine_test;

// A transform whose numbers are finite but whose result is not (a scale by 1e308) is refused
// whole, typed as a command or called directly.
TEST(AllOrNothing, TransformsBeyondTheFiniteNumbersAreRefused) {
    {
        TwoStepDrawing d;
        d.e.commands().begin_command("SCALE sel:" + d.line_id.to_string() + "," +
                                     d.circle_id.to_string());
        d.e.commands().enter_text("1,1");
        const json r = j(d.e.commands().enter_text("1e308"));
        EXPECT_EQ(r["status"], "error");
        EXPECT_EQ(r["messageId"], "TransformOutOfRange");
        d.e.commands().cancel_command();
        d.expect_untouched();
    }
    const auto list = [](const TwoStepDrawing& d) {
        return "[\"" + d.line_id.to_string() + "\",\"" + d.circle_id.to_string() + "\"]";
    };
    using Call = std::string (*)(CadEngine&, const std::string&);
    for (const Call call : {
             +[](CadEngine&e, const std::string&ids) {
                 return e.modify().modify_scale(ids, -1e300, 0, 1e300);
             },
             +[](CadEngine&e, const std::string&ids) {
                 return e.modify().modify_move(ids, -1.7e308, 0, 1.7e308, 0);
             },
             +[](CadEngine&e, const std::string&ids) {
                 return e.modify().modify_copy(ids, -1.7e308, 0, 1.7e308, 0);
             },
             +[](CadEngine&e, const std::string&ids) {
                 return e.modify().modify_align(ids, 0, 0, 1e-9, 0, 0, 0, 1e300, 0);
             },
         }) {
        TwoStepDrawing d;
        const json r = j(call(d.e, list(d)));
        EXPECT_EQ(r["status"], "error") << r.dump();
        d.expect_untouched();
    }
}

}  // namespace
