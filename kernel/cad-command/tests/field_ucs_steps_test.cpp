/*
 * Drives the step functions for inserting a field and for UCS and plan view choices directly,
 * without a command object around them. Each conversation lives in a small state struct: typed
 * text goes in, a CommandResult comes out, and the state records what was chosen and whether the
 * step is over. The tables use a new state per row, because a state that has taken its answer
 * treats further text differently. A fixed clock keeps the date and time previews repeatable.
 */
#include <gtest/gtest.h>

#include "cad/cmd/field_step.h"
#include "cad/cmd/ucs_steps.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"

using namespace cad::cmd;
using cad::core::Document;
using cad::core::FixedClock;
using cad::core::Ucs;

TEST(FieldStep, KeywordsChooseCodesAndPreview) {
    const FixedClock clock(1797066303);  // 2026-12-12 09:05:03 UTC
    Document doc = cad::core::new_document();
    struct Case {
        const char* typed;
        const char* code;
        const char* preview;
    };
    // Keywords match in any case, with spaces around them, as one letter or as a Chinese name.
    const Case cases[] = {
        {"d", "%<Date \\YYYY-MM-DD%>", "2026-12-12"},
        {" date ", "%<Date \\YYYY-MM-DD%>", "2026-12-12"},
        {"日期", "%<Date \\YYYY-MM-DD%>", "2026-12-12"},
        {"T", "%<Time \\HH:MM:SS%>", "09:05:03"},
        {"文件名", "%<FileName%>", "Untitled"},
        {"FileNameFull", "%<FileNameFull%>", "Untitled"},
        {"p", "%<FilePath%>", ""},
    };
    for (const auto& c : cases) {
        FieldCommandState state;
        CommandResult r = field_on_text(state, c.typed, doc, clock);
        EXPECT_EQ(r, CommandResult::message(std::string("字段代码 ") + c.code + "；求值预览「" +
                                            c.preview + "」。指定插入点。"))
            << c.typed;
        EXPECT_TRUE(state.chosen);
        EXPECT_EQ(state.field_code, c.code);
        EXPECT_EQ(state.preview, c.preview);
        // Once a field is chosen, only an insertion point will do, so even a valid keyword is
        // refused.
        EXPECT_EQ(field_on_text(state, "d", doc, clock), CommandResult::error("请指定插入点"));
    }

    // Only the last extension is removed: plan.v2.dxf gives plan.v2.
    doc.file_name = "plan.v2.dxf";
    FieldCommandState named;
    field_on_text(named, "F", doc, clock);
    EXPECT_EQ(named.preview, "plan.v2");

    FieldCommandState unknown;
    EXPECT_EQ(field_on_text(unknown, "x", doc, clock),
              CommandResult::error("未知字段。可用: DATE / TIME / FILENAME / FILEPATH"));
    // A refused keyword must leave the state untouched so that the user can try again.
    EXPECT_FALSE(unknown.chosen);
    EXPECT_TRUE(unknown.field_code.empty());
}

TEST(UcsSteps, ApplyAnswersCreatedWithAnIdOfNoEntity) {
    Document doc = cad::core::new_document();
    Ucs origin = cad::core::new_world_ucs();
    origin.name = "Origin";
    origin.origin = {4, 2, 0};
    CommandResult r = apply_ucs_operation(doc, origin);
    EXPECT_EQ(r.kind, CommandResult::Kind::Created);
    // The result is Created although no entity is added, so its id must not be used to look one
    // up.
    EXPECT_EQ(cad::core::get_entity(doc, r.id), nullptr);
    EXPECT_EQ(doc.ucs.current, "Origin");
    EXPECT_EQ(doc.sys_vars.get_sysvar_real("UCSORGY"), 2.0);
}

TEST(UcsSteps, PlanChoices) {
    Document doc = cad::core::new_document();
    Ucs saved = cad::core::new_world_ucs();
    saved.name = "Saved";
    saved.origin = {9, 0, 0};
    // Makes "Saved" the current UCS, which is what the "c" and empty answers below resolve to.
    apply_ucs_operation(doc, saved);

    struct Case {
        const char* typed;
        CommandResult answer;
        const char* resolved;  // name of the resolved UCS, or null
        bool finished;
    };
    // World matches in any case, but saved names are trimmed and case-sensitive, so "saved" fails.
    // That failure still finishes the step, while N only asks for a name and keeps it open.
    const Case cases[] = {
        {"W", CommandResult::continued(), "World", true},
        {"world", CommandResult::continued(), "World", true},
        {"WORLD", CommandResult::continued(), "World", true},
        {"c", CommandResult::continued(), "Saved", true},
        {"", CommandResult::continued(), "Saved", true},
        {" Saved ", CommandResult::continued(), "Saved", true},
        {"saved", CommandResult::error("未找到 UCS: saved"), nullptr, true},
        {"n", CommandResult::error("请直接输入 UCS 名称"), nullptr, false},
        {"Named", CommandResult::error("请直接输入 UCS 名称"), nullptr, false},
    };
    for (const auto& c : cases) {
        PlanState state;
        ASSERT_TRUE(plan_prompt(state).has_value());
        EXPECT_EQ(plan_on_text(state, c.typed, doc), c.answer) << c.typed;
        EXPECT_EQ(state.finished, c.finished) << c.typed;
        if (c.resolved) {
            EXPECT_EQ(state.resolved->name, c.resolved) << c.typed;
        }
        // A finished step has no prompt and leaves further text unhandled, even after an unknown
        // name.
        if (c.finished) {
            EXPECT_EQ(state.status, CommandStatus::Completed);
            EXPECT_FALSE(plan_prompt(state).has_value());
            EXPECT_EQ(plan_on_text(state, "W", doc), CommandResult::unhandled());
        }
    }
    // The prompt is built from the state alone, so a fresh one shows World while the document's
    // current UCS is "Saved".
    PlanState state;
    CommandPrompt prompt = *plan_prompt(state);
    EXPECT_EQ(prompt.message, "输入选项 [当前 UCS(C)/世界坐标系(W)/命名 UCS(N)] <当前: World>:");
    EXPECT_EQ(prompt.options, (std::vector<std::string>{"Current", "World", "Named"}));
    EXPECT_FALSE(prompt.requires_point || prompt.requires_input || prompt.expects_value);
    EXPECT_EQ(doc.ucs.current, "Saved") << "PLAN changes nothing";
}
