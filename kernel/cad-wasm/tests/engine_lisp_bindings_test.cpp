// LISP programs on the engine's drawing: the entity, selection-set, command, variable,
// geometry and input bindings, one undo step per top-level form, the stop for user input and
// Escape, and five everyday routines checked on the drawing they leave.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "cad/core/block_operations.h"
#include "cad/core/entity_store.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

// The printed value of one expression, or the error text.
std::string value_of(CadEngine& e, const std::string& expr) {
    // The expression runs inside PRINC, so the reply's output holds anything the expression prints
    // itself, followed by its value. Strings come out with their quotes: (prompt "hi") gives
    // hi"hi", once printed by PROMPT and once as the returned string.
    json reply = j(e.lisp().run_lisp("(princ " + expr + ")"));
    // A reply that is not ok and carries no message comes back as its whole JSON text, so a failed
    // comparison still shows what the engine answered.
    if (reply["status"] != "ok") return reply.value("message", reply.dump());
    return reply.value("output", "");
}

// One expression and the exact text value_of must give for it, be that a printed value or an error
// message.
struct Case {
    std::string expr;
    std::string expected;
};

// The cases run in order on the same engine, so a later one sees what an earlier one left: USERI1
// is set in one case and read in the next. EXPECT rather than ASSERT lets the rest run after a
// mismatch, and the expression is printed to tell them apart.
void check(CadEngine& e, const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(value_of(e, c.expr), c.expected) << c.expr;
}

// Gives a reference into the document, not a copy. The lookup is dereferenced with no null check,
// so the id must name an entity that still exists; for an erased one compare get_entity with
// nullptr instead.
template <typename T>
const T& as(CadEngine& e, const EntityId& id) {
    return entity_get<T>(*get_entity(e.document(), id));
}

// Entities store a layer id, not a name, so the name takes a second lookup in the layer table.
// Both lookups are dereferenced unchecked: entity and layer must exist.
std::string layer_of(CadEngine& e, const EntityId& id) {
    return find_layer_by_id(e.document().layers, entity_props(*get_entity(e.document(), id)).layer)
        ->name;
}

}  // namespace

TEST(LispEntityBindings, CallsAndErrors) {
    CadEngine e;
    // These cases need an empty drawing: ENTLAST and ENTNEXT give nil only while nothing has been
    // added. An unknown handle or entity kind gives nil, while an argument of the wrong type is an
    // error that ends the program.
    check(e, {
                 {"(entlast)", "nil"},
                 {"(entnext)", "nil"},
                 {"(entget 5)", "Type error: expected entity handle string, got INT"},
                 {"(entget \"E9\")", "nil"},
                 {"(entmake 1)", "Type error: expected association list, got INT"},
                 {"(entmake nil)", "nil"},
                 {"(entmake '((0 . \"NOSUCHKIND\")))", "nil"},
                 {"(entmod '((40 . 5.0)))",
                  "Evaluation error: entmod: no entity handle (code -1) found"},
                 {"(entmod '((-1 . \"E9\") (40 . 5.0)))", "nil"},
                 {"(entdel \"E9\")", "nil"},
                 {"(entdel 1)", "Type error: expected entity handle string, got INT"},
                 {"(entnext \"a\" \"b\")", "Wrong number of arguments: expected 1, got 2"},
                 {"(subst 9 1 '(1 2 (1) 1))", "(9 2 (1) 9)"},
                 {"(subst '(40 . 1.0) '(40 . 2) '((40 . 2) (10 . 0)))", "((40 . 1) (10 . 0))"},
                 {"(subst 1 2 5)", "Type error: expected list, got INT"},
             });

    // An entity has two names in its list: the id string under code -1, which ENTGET, ENTMOD and
    // ENTDEL take, and the hexadecimal drawing handle under code 5. The expected list below needs
    // both.
    const EntityId c = add(e, new_circle({1, 2, 0}, 3));
    const std::string name = c.to_string();
    const std::string handle = fmt::format("{:X}", *entity_handle(e.document(), c));
    // ENTGET writes each entry as a two-element list and splits a point into one entry per
    // coordinate, here 10, 20 and 30. That is why the programs read a value with cadr; cdr would
    // give a one-element list.
    check(e,
          {
              {"(entget (entlast))", fmt::format("((-1 \"{}\") (0 \"CIRCLE\") (5 \"{}\") (8 \"0\") "
                                                 "(10 1) (20 2) (30 0) (40 3))",
                                                 name, handle)},
              {"(cadr (assoc 40 (entget (entnext))))", "3"},
              {"(entnext (entlast))", "nil"},
              {"(type (entlast))", "STR"},
          });

    // ENTMOD takes an ENTGET list back, with (code value) and (code . value) entries alike.
    json r = j(e.lisp().run_lisp(
        "(setq ed (entget (entlast))) (entmod (subst '(40 . 5.0) (assoc 40 ed) ed))"
        "(entmod (list (cons -1 (entlast)) '(62 . 1) '(8 . \"NEW\") (list 10 7 8)))"));
    // The first ENTMOD sends the whole list with radius 3 replaced by 5. The second sends only
    // name, colour, layer and centre, so a radius still at 5 afterwards shows that codes left out
    // of the list keep their values.
    ASSERT_EQ(r["status"], "ok") << r;
    const auto& circle = as<Circle>(e, c);
    EXPECT_EQ(circle.radius, 5);
    EXPECT_EQ(circle.center.x, 7);
    EXPECT_EQ(circle.center.y, 8);
    EXPECT_EQ(entity_props(*get_entity(e.document(), c)).color, Color::aci(1));
    EXPECT_EQ(layer_of(e, c), "NEW") << "a missing layer is made";

    // ENTMAKE in both entry forms, with the current layer unless the list names one.
    r = j(e.lisp().run_lisp(
        "(entmake '((0 . \"LINE\") (10 1.0 2.0) (11 . 4) (21 . 6)))"
        "(entmake (list '(0 \"TEXT\") '(10 0 0) '(40 2.5) '(1 \"图层\") '(8 \"T\")))"));
    // The LINE mixes both ways to give a point: (10 1.0 2.0) holds x and y together, while (11 .
    // 4) and (21 . 6) give the end point's x and y apart. The ids come in the order the forms ran,
    // line first and text second.
    ASSERT_EQ(r["created"], 2) << r;
    const auto& made = as<Line>(e, *parse_entity_id(r["ids"][0].get<std::string>()));
    EXPECT_EQ(made.start.x, 1);
    EXPECT_EQ(made.start.y, 2);
    EXPECT_EQ(made.end.x, 4);
    EXPECT_EQ(made.end.y, 6);
    const EntityId text = *parse_entity_id(r["ids"][1].get<std::string>());
    EXPECT_EQ(as<TextEntity>(e, text).text, "图层");
    EXPECT_EQ(layer_of(e, text), "T");
    // STRLEN counts characters, not bytes: the two Chinese characters take six bytes in UTF-8 but
    // must give 2.
    EXPECT_EQ(value_of(e, "(strlen (cadr (assoc 1 (entget (entlast)))))"), "2");

    r = j(e.lisp().run_lisp("(entdel (entlast))"));
    EXPECT_EQ(r["status"], "ok");
    EXPECT_EQ(get_entity(e.document(), text), nullptr);
}

// Name fields (a block reference's block, a multiline's style) are written from entity lists as
// given, case kept, and read back the same.
TEST(LispEntityBindings, EntmodSetsNameFields) {
    CadEngine e;
    // The test stores no block definition, neither for the name given here nor for the one ENTMOD
    // writes later, so the name is checked purely as a field of the reference.
    const EntityId insert = add(e, new_block_entity("Door", {0, 0, 0}, {}));
    const EntityId mline = add(e, new_mline({{0, 0, 0}, {5, 0, 0}}));
    // Both new names mix upper and lower case, so folding the case on the way in would show up in
    // the comparisons below.
    const std::string set = fmt::format(
        "(entmod (list (cons -1 \"{}\") '(2 . \"window-B\")))"
        "(entmod (list (cons -1 \"{}\") '(2 . \"Wall-2\")))",
        insert.to_string(), mline.to_string());
    const json r = j(e.lisp().run_lisp(set));
    ASSERT_EQ(r["status"], "ok") << r;
    EXPECT_EQ(as<BlockEntity>(e, insert).name, "window-B");
    EXPECT_EQ(as<MlineEntity>(e, mline).style_name, "Wall-2");
    EXPECT_EQ(value_of(e, fmt::format("(cadr (assoc 2 (entget \"{}\")))", insert.to_string())),
              "\"window-B\"");
}

TEST(LispSelectionBindings, CallsFiltersAndErrors) {
    CadEngine e;
    // A selection set is a plain LISP list of id strings, so an empty one is nil and SSLENGTH
    // counts the elements of any list, even (1 2 x). SSNAME cuts a real index down, 1.9 to 1, and
    // refuses one outside the list. SSADD adds no second copy of a name, and SSDEL removes every
    // copy: E7 E8 E7 leaves E8.
    check(e, {
                 {"(ssget \"X\")", "nil"},
                 {"(ssget 1)", "Type error: expected selection mode string, got INT"},
                 {"(ssget \"X\" 5)", "Type error: expected filter list, got INT"},
                 {"(sslength nil)", "0"},
                 {"(sslength '(1 2 x))", "3"},
                 {"(sslength 3)", "Type error: expected selection set (list), got INT"},
                 {"(ssname '(\"E1\" \"E2\") 1)", "\"E2\""},
                 {"(ssname '(\"E1\" \"E2\") 1.9)", "\"E2\""},
                 {"(ssname '(\"E1\" \"E2\") 2)", "Evaluation error: ssname: index out of range"},
                 {"(ssname '(\"E1\" \"E2\") -1)", "Evaluation error: ssname: index out of range"},
                 {"(ssname '(\"E1\") \"1\")", "Type error: expected integer index, got STR"},
                 {"(ssadd \"E7\" nil)", "(\"E7\")"},
                 {"(ssadd \"E7\" '(\"E7\"))", "(\"E7\")"},
                 {"(ssadd 1 nil)", "Type error: expected entity handle string, got INT"},
                 {"(ssadd \"a\" 1)", "Type error: expected selection set (list), got INT"},
                 {"(ssdel \"E7\" '(\"E7\" \"E8\" \"E7\"))", "(\"E8\")"},
                 {"(ssdel \"E7\" '(\"E7\"))", "nil"},
                 {"(ssmemb \"E7\" '(\"E7\"))", "T"},
                 {"(ssmemb \"E8\" '(\"E7\"))", "nil"},
             });

    (void)e.layers().create_layer("A");
    // Only this line is on layer A; the circle and the second line are what the filter "~A" must
    // find. The positions matter too: the first two entities lie around the origin, the third well
    // away from them.
    add(e, line(0, 0, 1, 1), "A");
    add(e, new_circle({0, 0, 0}, 1));
    add(e, line(5, 5, 6, 6));
    // The W window from (-1,-1) to (2,2) holds the first line and the circle, whose outline
    // touches the window's edge, so touching counts as inside. The C window from (0.5,0.5) to
    // (5.5,5.5) contains neither line whole but crosses both. Type names in a filter match in
    // either case, and all entries of a filter must hold together.
    check(e, {
                 {"(sslength (ssget \"X\"))", "3"},
                 {"(sslength (ssget \"X\" '((0 . \"LINE\"))))", "2"},
                 {"(sslength (ssget \"X\" '((0 . \"line\"))))", "2"},
                 {"(sslength (ssget \"X\" '((0 . \"LINE,CIRCLE\"))))", "3"},
                 {"(sslength (ssget \"X\" '((0 . \"LINE\") (8 . \"A\"))))", "1"},
                 {"(ssget \"X\" '((0 . \"ARC\")))", "nil"},
                 {"(sslength (ssget \"X\" '((8 . \"~A\"))))", "2"},
                 {"(sslength (ssget \"X\" '((62 . 256))))", "3"},
                 {"(sslength (ssget \"W\" '(-1 -1) '(2 2)))", "2"},
                 {"(sslength (ssget \"C\" '(0.5 0.5) '(5.5 5.5) '((0 . \"LINE\"))))", "2"},
                 {"(ssget \"I\")", "nil"},
             });
    // The second line and the circle are selected and the first line is not. The filtered call
    // below must therefore give one line; two would mean that it searched the whole drawing
    // instead of the selection.
    e.selection().set_selection({e.document().draw_order[2], e.document().draw_order[1]});
    EXPECT_EQ(value_of(e, "(length (ssget))"), "2") << "the selection the user made";
    EXPECT_EQ(value_of(e, "(ssget '((0 . \"LINE\")))"),
              fmt::format("(\"{}\")", e.document().draw_order[2].to_string()));

    // A block definition's members are drawn only through its references: a program walking
    // the whole drawing sees the reference, not the members.
    e.selection().clear_selection();
    Document& doc = e.document();
    Line member = new_line({0, 0, 0}, {1, 0, 0});
    // This line is stored directly with add_entity, so its layer id is filled in by hand from
    // layer 0.
    member.props.layer = doc.layers.get("0")->id;
    const EntityId mid = add_entity(doc, Entity{member});
    // The definition lists its members by id, so the member has to be in the document first. The
    // document now holds five entities, and both whole-drawing modes must count four: the three
    // from before and the reference.
    store_block_definition(doc.block_definitions, "B", {mid}, {});
    const EntityId ref = add(e, new_block_entity("B", {20, 20, 0}, {}));
    EXPECT_EQ(value_of(e, "(sslength (ssget \"X\"))"), "4");
    EXPECT_EQ(value_of(e, "(sslength (ssget \"A\"))"), "4");
    EXPECT_EQ(value_of(e, "(ssget \"X\" '((0 . \"INSERT\")))"),
              fmt::format("(\"{}\")", ref.to_string()));
}

TEST(LispSelectionBindings, TextAndMtextAreTwoTypes) {
    CadEngine e;
    const EntityId text = add(e, new_text({0, 0, 0}, "one line", 2.5));
    TextEntity para = new_text({0, 5, 0}, "paragraph", 2.5);
    // Both types share one record, TextEntity. This flag makes an entity count as MTEXT even when
    // its text is a single line.
    para.paragraph = true;
    const EntityId mtext = add(e, para);
    // The doubled backslash puts \P, the paragraph break of MTEXT, into the string. The paragraph
    // flag is not set here, so the content alone must make this entity MTEXT.
    TextEntity broken = new_text({0, 9, 0}, "two\\Plines", 2.5);
    const EntityId two_lines = add(e, broken);
    // Builds the text that PRINC gives for a list of ids, such as ("a" "b"). For no ids it would
    // give (), whereas LISP prints nil, so it fits only results that are not empty.
    const auto names = [](std::vector<EntityId> ids) {
        std::string out;
        for (const EntityId& id : ids) out += (out.empty() ? "\"" : " \"") + id.to_string() + "\"";
        return "(" + out + ")";
    };
    check(e, {
                 {"(ssget \"X\" '((0 . \"TEXT\")))", names({text})},
                 {"(ssget \"X\" '((0 . \"MTEXT\")))", names({mtext, two_lines})},
                 {"(sslength (ssget \"X\" '((0 . \"*TEXT\"))))", "3"},
             });
    // The drawing's own type query has to split the types the same way as SSGET and take the name
    // in either case.
    EXPECT_EQ(j(e.drawing().entities_by_type("TEXT")), json::array({text.to_string()}));
    EXPECT_EQ(j(e.drawing().entities_by_type("text")), json::array({text.to_string()}));
    EXPECT_EQ(j(e.drawing().entities_by_type("MTEXT")),
              json::array({mtext.to_string(), two_lines.to_string()}));
    // The other kind that holds two record types.
    const EntityId solid = add(e, new_solid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}));
    SolidEntity face = new_solid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    // SOLID and 3DFACE are also one record type told apart by a flag. The four corners are the
    // same in both entities, so nothing but the flag can decide the result.
    face.is_3dface = true;
    const EntityId face_id = add(e, face);
    EXPECT_EQ(j(e.drawing().entities_by_type("SOLID")), json::array({solid.to_string()}));
    EXPECT_EQ(j(e.drawing().entities_by_type("3DFACE")), json::array({face_id.to_string()}));
}

TEST(LispCommandVariableGeometryBindings, CallsAndErrors) {
    CadEngine e;
    // A point without z counts as z = 0 and DISTANCE works in space: from (0,0) to (3,4,12) it is
    // the root of 9 + 16 + 144, which is 13. ANGLE may be negative: toward (-1,-1) it gives -3π/4
    // rather than 5π/4. INTERS stops at the segment ends unless a fifth argument of nil extends
    // them, so (5,5), beyond the segment from (0,0) to (1,1), is found only then; parallel lines
    // give nil.
    check(
        e,
        {
            {"(command)", "Wrong number of arguments: expected 1, got 0"},
            {"(command 1)", "Type error: expected string command name, got INT"},
            {"(command \"NOSUCHCOMMAND\")", "Evaluation error: Unknown command: NOSUCHCOMMAND"},
            {"(getvar 1)", "Type error: expected string variable name, got INT"},
            {"(getvar \"clayer\")", "\"0\""},
            {"(getvar \"NOSUCHVARIABLE\")", "nil"},
            {"(setvar 1 2)", "Type error: expected string variable name, got INT"},
            {"(setvar \"USERI1\" 5)", "nil"},
            {"(getvar \"USERI1\")", "5"},
            {"(progn (setvar \"LISPX\" '(1 2)) (getvar \"LISPX\"))", "nil"},
            {"(distance '(0 0) '(3 4 12))", "13"},
            {"(angle '(0 0) '(-1 -1))", "-2.356194490192345"},
            {"(distance 1 '(0 0))", "Type error: expected point (list of 2 or 3 numbers), got INT"},
            {"(angle '(0 0))", "Wrong number of arguments: expected 2, got 1"},
            {"(polar '(1 1) 0 5)", "(6 1 0)"},
            {"(inters '(0 0) '(10 10) '(0 10) '(10 0))", "(5 5 0)"},
            {"(inters '(0 0) '(1 1) '(0 10) '(10 0))", "nil"},
            {"(inters '(0 0) '(1 1) '(0 10) '(10 0) nil)", "(5 5 0)"},
            {"(inters '(0 0) '(1 0) '(0 1) '(1 1))", "nil"},
            {"(prompt \"hi\")", "hi\"hi\""},
            {"(prompt 1)", "Type error: expected string, got INT"},
            {"(getpoint)", "Wrong number of arguments: expected 1, got 0"},
            {"(getreal 1 2)", "Wrong number of arguments: expected 1, got 2"},
            {"(initget 1 \"Yes No\")", "nil"},
        });
    // One COMMAND call can carry the whole dialogue: the command name, the centre as a list and
    // the radius as a number.
    EXPECT_EQ(j(e.lisp().run_lisp("(command \"CIRCLE\" '(1 2) 3)"))["created"], 1);
    EXPECT_EQ(j(e.lisp().run_lisp("(setvar \"CLAYER\" \"0\") (getvar \"CLAYER\")"))["status"],
              "ok");
}

TEST(LispUndo, EachTopLevelFormIsOneStepAndFailuresChangeNothing) {
    CadEngine e;
    auto reply = j(e.lisp().run_lisp(
        "(repeat 3 (entmake '((0 . \"POINT\") (10 1 1)))) (entmake '((0 . \"LINE\") (11 5 5)))"));
    // The REPEAT with its three points is one top-level form and the LINE is another, so four
    // entities must make exactly two undo steps.
    ASSERT_EQ(reply["created"], 4) << reply;
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 3u) << "the second form";
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 0u) << "the three points of the first form at once";
    EXPECT_FALSE(e.history().can_undo());
    EXPECT_EQ(j(e.history().redo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 3u);

    // A program that fails takes back what it did, the modifications of ENTMOD included.
    reply =
        j(e.lisp().run_lisp("(setq ss (ssget \"X\")) (entmod (list (cons -1 (car ss)) '(10 9 9)))"
                            "(entdel (cadr ss)) (command \"CIRCLE\" '(0 0) 1) (car nil nil)"));
    // Only the last form fails, CAR with two arguments, after the earlier forms have finished. The
    // whole program has to be taken back and not just that form: the moved point returns to x = 1,
    // the deleted one reappears and the circle goes, leaving three entities.
    EXPECT_EQ(reply["status"], "error");
    EXPECT_EQ(e.drawing().entity_count(), 3u);
    for (const EntityId& id : e.document().draw_order)
        EXPECT_EQ(as<PointEntity>(e, id).location.x, 1);
}

TEST(LispInput, ProgramsWaitForAnswersAndEscapeEndsThem) {
    CadEngine e;
    auto reply = j(e.lisp().run_lisp(
        "(entmake '((0 . \"LINE\") (11 1 1))) (setq p (getpoint \"起点: \"))"
        "(setq r (getdist p \"半径: \")) (initget 1 \"Yes No\")"
        "(setq k (getkword \"画圆? [Yes/No]: \"))"
        "(if (= k \"Yes\") (entmake (list '(0 . \"CIRCLE\") (cons 10 p) (cons 40 r))))"));
    // A program that needs an answer does not block. The call returns with status "input", the
    // kind of answer wanted and the prompt; each lisp_answer then carries the program on to its
    // next question or its end.
    ASSERT_EQ(reply["status"], "input") << reply;
    EXPECT_EQ(reply["input"], "point");
    EXPECT_EQ(reply["prompt"], "起点: ");
    EXPECT_EQ(e.drawing().entity_count(), 1u) << "what the program drew so far stays on show";
    EXPECT_TRUE(e.lisp().lisp_waiting());

    reply = j(e.lisp().lisp_answer("abc"));
    EXPECT_EQ(reply["input"], "point") << "a text that is no point is asked again";
    // This answer becomes p, which serves twice: as the base point of the GETDIST that follows and
    // as the circle's centre.
    reply = j(e.lisp().lisp_answer("3,4"));
    EXPECT_EQ(reply["input"], "distance");
    // The answer is relative to the base point: @2,0 from (3,4) is (5,4), at a distance of 2,
    // which becomes the radius checked below.
    reply = j(e.lisp().lisp_answer("@2,0"));
    EXPECT_EQ(reply["input"], "keyword");
    reply = j(e.lisp().lisp_answer(""));
    EXPECT_EQ(reply["input"], "keyword") << "INITGET 1 refuses Enter";
    // A lower-case abbreviation is enough, and GETKWORD returns the keyword in full as INITGET
    // listed it. Were it to return "y", the program's comparison with "Yes" would fail and no
    // circle would be drawn.
    reply = j(e.lisp().lisp_answer("y"));
    ASSERT_EQ(reply["status"], "ok") << reply;
    // The count covers the whole program across its waits: the line drawn before the first
    // question and the circle drawn after the last.
    EXPECT_EQ(reply["created"], 2);
    EXPECT_FALSE(e.lisp().lisp_waiting());
    ASSERT_EQ(e.drawing().entity_count(), 2u);
    const auto& circle = as<Circle>(e, e.document().draw_order[1]);
    EXPECT_EQ(circle.center.x, 3);
    EXPECT_EQ(circle.center.y, 4);
    EXPECT_EQ(circle.radius, 2);
    // Line and circle come from two top-level forms, so they undo one at a time, the circle first.
    // Forms that only ask or set variables leave no step.
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 1u);
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    EXPECT_FALSE(e.history().can_undo()) << "no step of the waiting runs is left behind";

    reply = j(e.lisp().run_lisp("(entmake '((0 . \"LINE\") (11 1 1))) (getreal \"值: \")"));
    ASSERT_EQ(reply["input"], "real");
    // Cancelling ends the program as an error, so what it had drawn is taken back: the line made
    // before GETREAL is gone from the count below.
    EXPECT_EQ(j(e.lisp().lisp_cancel()), (json{{"status", "error"},
                                               {"message", "求值错误: 函数已取消"},
                                               {"messageId", "LispCancelled"},
                                               {"messageArgs", json::array()}}));
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    EXPECT_FALSE(e.lisp().lisp_waiting());
    EXPECT_EQ(j(e.lisp().lisp_answer("1"))["status"], "error") << "nothing waits any more";

    // SSGET without a selection asks for one; Enter answers with what the user selected.
    const EntityId picked = add(e, new_circle({50, 50, 0}, 1));
    reply = j(e.lisp().run_lisp("(princ (length (ssget)))"));
    ASSERT_EQ(reply["input"], "selection");
    // The order matters: the program is already waiting when the selection is made, and the empty
    // answer, Enter, then makes SSGET read it.
    e.selection().set_selection({picked});
    reply = j(e.lisp().lisp_answer(""));
    EXPECT_EQ(reply["output"], "1") << reply;
    // The circle is deselected and erased so that the line added next is alone in the drawing and
    // stands at draw_order[0], where the colour is checked.
    e.selection().set_selection({});
    ASSERT_EQ(j(e.drawing().modify_erase(json::array({picked.to_string()}).dump()))["status"],
              "ok");

    // Picks: ENTSEL answers with the entity under a clicked point.
    add(e, line(0, 0, 10, 0));
    reply = j(e.lisp().run_lisp("(setq s (entsel)) (entmod (list (cons -1 (car s)) '(62 . 3)))"));
    ASSERT_EQ(reply["input"], "entity");
    // The click is half a unit off the line, which lies on y = 0, so picking must allow some
    // distance. ENTSEL returns a list with the entity's name first, hence the car in the program.
    reply = j(e.lisp().lisp_answer("5,0.5"));
    ASSERT_EQ(reply["status"], "ok") << reply;
    EXPECT_EQ(entity_props(*get_entity(e.document(), e.document().draw_order[0])).color,
              Color::aci(3));
}

TEST(LispLimits, RunawayProgramsAndLoopingBuiltinsStop) {
    CadEngine e;
    // The entities are here to make each SSGET scan costly; in an empty drawing the loops below
    // would prove nothing about scans being counted.
    for (int i = 0; i < 300; ++i) add(e, line(i, 0, i, 1));
    // The endless self-call must end at the step limit with this message, not by running out of
    // stack first.
    EXPECT_EQ(j(e.lisp().run_lisp("(defun g (x) (g x)) (g 1)"))["message"],
              "Evaluation error: step limit of 5000000 exceeded; evaluation stopped");
    // 2,000 calls take few evaluation steps, but each scans 300 entities: the scans count.
    EXPECT_EQ(j(e.lisp().run_lisp("(repeat 2000 (ssget \"X\" '((0 . \"LINE\"))))"))["message"],
              "Evaluation error: step limit of 5000000 exceeded; evaluation stopped");
    // This sets the other bound on what a scan may cost. The loop above visits 2,000 × 300 =
    // 600,000 entities and must pass the limit of 5,000,000; this one visits 30,000 and must not.
    // Leaving the evaluation's own steps aside, one visit has to count for more than about 8 steps
    // and fewer than about 167. It also shows that each run starts counting afresh, since the runs
    // before it used up their limit.
    EXPECT_EQ(j(e.lisp().run_lisp("(repeat 100 (ssget \"X\" '((0 . \"LINE\"))))"))["status"], "ok");
    // ENTNEXT gives nil after the last entity, which is what ends the WHILE; a walk over all 300
    // entities has to stay below the limit.
    EXPECT_EQ(j(e.lisp().run_lisp("(setq e (entnext)) (while e (setq e (entnext e)))"))["status"],
              "ok");
}

// Five everyday routines, checked on the drawing they leave.
TEST(LispPrograms, GridOfCircles) {
    CadEngine e;
    auto reply = j(e.lisp().run_lisp(R"(
        (setq i 0)
        (repeat 10
          (setq j 0)
          (repeat 10
            (entmake (list '(0 . "CIRCLE") (list 10 (* i 10.0) (* j 10.0)) '(40 . 2.0)))
            (setq j (1+ j)))
          (setq i (1+ i))))"));
    ASSERT_EQ(reply["created"], 100) << reply;
    // The inner loop runs over j, so entity k has i = k / 10 and j = k % 10: number 37 stands at
    // (30, 70). These products are exact in floating point, so plain equality holds.
    for (std::size_t k = 0; k < 100; ++k) {
        const auto& c = as<Circle>(e, e.document().draw_order[k]);
        EXPECT_EQ(c.center.x, 10.0 * static_cast<double>(k / 10));
        EXPECT_EQ(c.center.y, 10.0 * static_cast<double>(k % 10));
        EXPECT_EQ(c.radius, 2.0);
    }
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 0u) << "one undo step";
}

TEST(LispPrograms, MoveLayerAToLayerB) {
    CadEngine e;
    (void)e.layers().create_layer("A");
    (void)e.layers().create_layer("C");
    // Layer B is not created here, so the first ENTMOD that names it has to make it. The line on C
    // is the control that must stay where it is.
    const EntityId a1 = add(e, line(0, 0, 1, 1), "A");
    const EntityId a2 = add(e, new_circle({0, 0, 0}, 2), "A");
    const EntityId c1 = add(e, line(0, 0, 2, 2), "C");
    auto reply = j(e.lisp().run_lisp(R"(
        (setq ss (ssget "X" '((8 . "A"))) i 0)
        (repeat (sslength ss)
          (setq ed (entget (ssname ss i)))
          (entmod (subst (cons 8 "B") (assoc 8 ed) ed))
          (setq i (1+ i))))"));
    ASSERT_EQ(reply["status"], "ok") << reply;
    EXPECT_EQ(layer_of(e, a1), "B");
    EXPECT_EQ(layer_of(e, a2), "B");
    EXPECT_EQ(layer_of(e, c1), "C");
    EXPECT_EQ(as<Circle>(e, a2).radius, 2) << "geometry untouched";
    // The whole REPEAT is one top-level form, so a single undo puts both entities back on A.
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(layer_of(e, a1), "A");
    EXPECT_EQ(layer_of(e, a2), "A");
}

TEST(LispPrograms, NumberSelectedTextsInOrder) {
    CadEngine e;
    std::vector<EntityId> texts;
    for (int i = 0; i < 4; ++i) texts.push_back(add(e, new_text({0, -5.0 * i, 0}, "x", 2.5)));
    const EntityId other = add(e, line(0, 0, 1, 1));
    // The selection is out of drawing order on purpose and has a line in the middle. The filter
    // must drop the line and keep the order of the rest, so the numbers 1, 2 and 3 go to texts 2,
    // 0 and 3, with no number lost to the line.
    e.selection().set_selection({texts[2], other, texts[0], texts[3]});
    auto reply = j(e.lisp().run_lisp(R"(
        (setq ss (ssget '((0 . "TEXT"))) n 1)
        (foreach en ss
          (setq ed (entget en))
          (entmod (subst (list 1 (strcat "第" (itoa n) "号")) (assoc 1 ed) ed))
          (setq n (1+ n))))"));
    ASSERT_EQ(reply["status"], "ok") << reply;
    EXPECT_EQ(as<TextEntity>(e, texts[2]).text, "第1号");
    EXPECT_EQ(as<TextEntity>(e, texts[0]).text, "第2号");
    EXPECT_EQ(as<TextEntity>(e, texts[3]).text, "第3号");
    EXPECT_EQ(as<TextEntity>(e, texts[1]).text, "x") << "not selected";
}

TEST(LispPrograms, TotalLengthOfLinesAndPolylines) {
    CadEngine e;
    add(e, line(0, 0, 3, 4));
    add(e, new_polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, true));
    add(e, new_circle({0, 0, 0}, 100));
    // The line gives 5, the two drawn sides of the triangle 10 each, and the side that closes the
    // polyline about 14.142, in all about 39.142. The circle must add nothing, as the filter
    // leaves it out.
    const double expected = 5 + 10 + 10 + std::hypot(10, 10);
    // A polyline's list repeats codes 10 and 20 for each vertex, and ASSOC finds only the first.
    // So vals gathers all values of one code in order, pts pairs the x and y lists into points,
    // and pathlen adds up the gaps between neighbours. The closing side is added only when code 70
    // is 1.
    auto reply = j(e.lisp().run_lisp(R"(
        (defun vals (code ed)
          (cond ((null ed) nil)
                ((= (car (car ed)) code) (cons (cadr (car ed)) (vals code (cdr ed))))
                (T (vals code (cdr ed)))))
        (defun pts (xs ys) (if xs (cons (list (car xs) (car ys)) (pts (cdr xs) (cdr ys)))))
        (defun pathlen (ps) (if (cdr ps) (+ (distance (car ps) (cadr ps)) (pathlen (cdr ps))) 0.0))
        (defun len (ed)
          (if (= (cadr (assoc 0 ed)) "LINE")
            (distance (list (cadr (assoc 10 ed)) (cadr (assoc 20 ed)))
                      (list (cadr (assoc 11 ed)) (cadr (assoc 21 ed))))
            (progn
              (setq ps (pts (vals 10 ed) (vals 20 ed)))
              (+ (pathlen ps) (if (= (cadr (assoc 70 ed)) 1) (distance (last ps) (car ps)) 0.0)))))
        (setq total 0.0)
        (foreach en (ssget "X" '((0 . "LINE,LWPOLYLINE")))
          (setq total (+ total (len (entget en)))))
        (setvar "USERR1" total)
        (entmake (list '(0 . "TEXT") '(10 0 -10) '(40 . 2.5) (cons 1 (rtos total 2 2))))
        (princ total))"));
    ASSERT_EQ(reply["status"], "ok") << reply;
    EXPECT_NEAR(j(e.sysvars().get_sysvar("USERR1"))["value"].get<double>(), expected, 1e-9);
    // This compares printed digits, which is stricter than the tolerance above: PRINC has to write
    // a real just as fmt does.
    EXPECT_EQ(reply["output"], fmt::format("{}", expected));
    ASSERT_EQ(reply["created"], 1);
    // Only the first five characters are compared, so whatever RTOS writes after the second
    // decimal is not checked here.
    EXPECT_EQ(as<TextEntity>(e, e.document().draw_order.back()).text.substr(0, 5), "39.14");
}

TEST(LispPrograms, CommandLineThroughAListOfPoints) {
    CadEngine e;
    auto reply = j(e.lisp().run_lisp(R"(
        (setq pts '((0 0) (10 0) (10 10) (0 10)))
        (command "LINE")
        (foreach p pts (command p))
        (command ""))"));
    // The LINE command stays open from one COMMAND call to the next, across top-level forms, and
    // takes one point per call. The empty string stands for Enter and ends it.
    ASSERT_EQ(reply["status"], "ok") << reply;
    ASSERT_EQ(reply["created"], 3);
    // Each row is start x, start y, end x, end y. Four points make three segments, each starting
    // where the one before ended, and nothing joins the last point to the first.
    const double ends[][4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& l = as<Line>(e, e.document().draw_order[k]);
        EXPECT_EQ(l.start.x, ends[k][0]);
        EXPECT_EQ(l.start.y, ends[k][1]);
        EXPECT_EQ(l.end.x, ends[k][2]);
        EXPECT_EQ(l.end.y, ends[k][3]);
    }
    EXPECT_EQ(j(e.commands().command_state()).value("active", false), false)
        << "the command has ended";
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 0u) << "the segments of one form are one undo step";
}

TEST(LispSelectionBindings, DefaultTextStyleIsListed) {
    // A text in the default style leaves code 7 out of the file, but programs filter on it.
    CadEngine e;
    add(e, new_text({9, 9, 0}, "NOTE", 2.5));
    // The first case filters on the style name and the second reads it from the entity list, which
    // must agree. The result is a list, ("Standard"), because entries have the form (code value)
    // and cdr keeps the parentheses.
    check(e, {
                 {"(sslength (ssget \"X\" '((0 . \"TEXT\") (7 . \"Standard\"))))", "1"},
                 {"(cdr (assoc 7 (entget (entlast))))", "(\"Standard\")"},
             });
}

TEST(LispEntityBindings, MultilinesAndMultileadersChangeThroughTheirLists) {
    CadEngine e;
    const EntityId mline = add(e, new_mline({{3, 4, 0}, {10, 0, 0}}));
    // The block content carries an attribute, NO with the value A-12, which the shorter list sent
    // by ENTMOD never mentions; the last check of the test depends on it.
    MLeaderEntity tagged =
        new_mleader(MLeaderContentBlock{"PART", {20, 10, 0}, 1.5, 0, {{"NO", "A-12"}}});
    tagged.style.name = "Callouts";
    tagged.style.content_type = MLeaderContentType::Block;
    MLeader pointer;
    pointer.arrow_head_position = {15, 2, 0};
    pointer.vertices = {{19, 10, 0}};
    tagged.leaders = {pointer};
    const EntityId leader = add(e, tagged);
    // The multileader is added last, so ENTLAST names it; the multiline has to be looked up by
    // type.
    const std::string mline_name = "(ssname (ssget \"X\" '((0 . \"MLINE\"))) 0)";
    // The order matters here: the reading cases need the values set above, and the two ENTMOD
    // cases then change them. Each repeated code 11 is one vertex, so three entries replace the
    // old two rather than adding to them.
    check(e, {
                 {"(sslength (ssget \"X\" '((0 . \"MULTILEADER\"))))", "1"},
                 {"(cdr (assoc 341 (entget (entlast))))", "(\"PART\")"},
                 {"(cdr (assoc 340 (entget (entlast))))", "(\"Callouts\")"},
                 {"(cdr (assoc 11 (entget " + mline_name + ")))", "(3)"},
                 // New vertices and the closed flag; a new arrow size and leader line. What
                 // a list leaves out stays: the multileader's content with its attribute.
                 {"(entmod (list (cons -1 " + mline_name +
                      ") '(11 0 0) '(11 5 5) '(11 9 0) "
                      "'(71 . 3)))",
                  "T"},
                 {"(entmod (list (cons -1 (entlast)) '(42 . 4.0) '(300 . \"CONTEXT_DATA{\") "
                  "'(302 . \"LEADER{\") '(304 . \"LEADER_LINE{\") '(10 1 1) '(10 6 6) "
                  "'(305 . \"}\") '(303 . \"}\") '(301 . \"}\")))",
                  "T"},
             });
    const MlineEntity& m = as<MlineEntity>(e, mline);
    EXPECT_EQ(m.vertices, (std::vector<Point3D>{{0, 0, 0}, {5, 5, 0}, {9, 0, 0}}));
    EXPECT_TRUE(m.closed);
    const MLeaderEntity& l = as<MLeaderEntity>(e, leader);
    EXPECT_EQ(l.style.arrow_size, 4.0);
    EXPECT_EQ(l.style.name, "Callouts");
    ASSERT_EQ(l.leaders.size(), 1u);
    // Inside the LEADER_LINE section the first code 10 is the arrow head and the one after it a
    // vertex, so (1,1) and (6,6) go to different fields. The single leader of the list replaces
    // the old one.
    EXPECT_EQ(l.leaders[0].arrow_head_position, (Point3D{1, 1, 0}));
    EXPECT_EQ(l.leaders[0].vertices, (std::vector<Point3D>{{6, 6, 0}}));
    // The local object was not touched by the program, so it still holds the content as it was
    // before ENTMOD, attribute included.
    EXPECT_EQ(l.content, tagged.content);
}
