// Input bindings: GETPOINT and friends take their answers from the page's command line (a
// typed value or a click); INITGET sets keywords and control bits for the next one. Without an
// answer yet, the run stops with the request (see input.h).
#include <fast_float/fast_float.h>

#include <cmath>

#include "builtin_defs.h"
#include "cad/lisp/text.h"
#include "cad_util.h"

namespace cad::lisp::builtins {

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr std::int64_t kNoNull = 1;  // INITGET: Enter is refused

// The whole text must be a number: "5" and " +5 " are read, while "5mm" is refused because reading
// stops before the end.
std::optional<double> parse_number(std::string_view t) {
    t = trim_blanks(t);
    // The number reader does not take a leading plus sign, so it is removed first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double v = 0;
    auto r = fast_float::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

// "x,y", "x,y,z" or "x y", with "@" for a point relative to the base.
std::optional<LispPoint> parse_point(std::string text, const std::optional<LispPoint>& base) {
    bool relative = false;
    std::string_view t = trim_blanks(text);
    if (!t.empty() && t.front() == '@') {
        relative = true;
        t.remove_prefix(1);
    }
    std::string s(t);
    // The full-width comma takes three bytes in UTF-8, hence the length 3. Replacing it first lets
    // the split below look for plain characters only.
    for (std::size_t at; (at = s.find("，")) != std::string::npos;) s.replace(at, 3, ",");
    std::vector<double> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = s.find_first_of(", ", start);
        std::string_view piece(s.data() + start,
                               (end == std::string::npos ? s.size() : end) - start);
        // Empty pieces are skipped, so the blank after the comma in "1, 2" does not spoil the
        // point.
        if (!piece.empty()) {
            auto v = parse_number(piece);
            if (!v) return std::nullopt;
            parts.push_back(*v);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    LispPoint p{parts[0], parts[1], parts.size() == 3 ? parts[2] : 0.0};
    // With base (10 5 0), "@3,4" gives (13 9 0). Without a base the numbers stand as they are.
    if (relative && base) p = {base->x + p.x, base->y + p.y, base->z + p.z};
    return p;
}

// The keyword a text chooses: the keyword equal to it, else the only one it begins.
std::optional<std::string> keyword_of(const std::vector<std::string>& keywords,
                                      const std::string& text) {
    const std::string key = name_key(trim_blanks(text));
    // An empty text begins every keyword, so it must be turned away before the prefix test.
    if (key.empty()) return std::nullopt;
    std::optional<std::string> prefix;
    int prefixes = 0;
    for (const std::string& k : keywords) {
        const std::string upper = name_key(k);
        // An exact match returns at once, even if the text also begins another keyword. With Yes,
        // No and None, "no" gives No, "y" gives Yes, and "n" gives nothing because it begins two.
        // The result keeps the spelling given to INITGET.
        if (upper == key) return k;
        if (upper.rfind(key, 0) == 0) {
            prefix = k;
            ++prefixes;
        }
    }
    return prefixes == 1 ? prefix : std::nullopt;
}

struct Call {
    std::optional<LispPoint> base;
    std::string prompt;
    LispDefaultPrompt default_prompt = LispDefaultPrompt::None;  // when the program gave none
};

// The base point (a point argument) and the prompt (a string argument), in either order.
Call read_call(const LispArgs& args, LispDefaultPrompt default_prompt) {
    Call call{std::nullopt, {}, default_prompt};
    for (const LispValue& a : args) {
        // Only the first point becomes the base, while a later string replaces an earlier one.
        if (auto p = point_value(a); p && !call.base) call.base = p;
        if (a.is(LispKind::Str)) {
            call.prompt = a.text();
            // A prompt from the program, even an empty one, switches the default prompt off.
            call.default_prompt = LispDefaultPrompt::None;
        }
    }
    return call;
}

enum class Want { Point, Distance, Angle, Keyword, Real, Integer, String };

struct Reading {
    const char* kind;
    LispDefaultPrompt prompt;
};

// The kind is the word placed in the input request. String leaves the switch and is returned at
// the end, so the function has a result on every path.
Reading reading_of(Want want) {
    switch (want) {
        case Want::Point:
            return {"point", LispDefaultPrompt::Point};
        case Want::Distance:
            return {"distance", LispDefaultPrompt::Distance};
        case Want::Angle:
            return {"angle", LispDefaultPrompt::Angle};
        case Want::Keyword:
            return {"keyword", LispDefaultPrompt::Keyword};
        case Want::Real:
            return {"real", LispDefaultPrompt::Real};
        case Want::Integer:
            return {"integer", LispDefaultPrompt::Integer};
        case Want::String:
            break;
    }
    return {"string", LispDefaultPrompt::String};
}

// Asks until an answer fits: Enter gives nil (unless INITGET refused it), a keyword gives the
// keyword, a value of the wanted kind gives the value.
LispResult ask(LispContext& ctx, Want want, const LispArgs& args) {
    const Reading reading = reading_of(want);
    Call call = read_call(args, reading.prompt);
    std::int64_t bits = 0;
    std::vector<std::string> keywords;
    if (ctx.input) {
        // The INITGET settings are taken over and cleared before the first question, so they hold
        // for all repeats within this call but not for the next one.
        bits = ctx.input->initget_bits;
        keywords = std::move(ctx.input->keywords);
        ctx.input->initget_bits = 0;
        ctx.input->keywords.clear();
    }
    std::optional<LispPoint> first;  // a distance or angle given by two points
    std::string prompt = call.prompt;
    LispDefaultPrompt default_prompt = call.default_prompt;
    for (;;) {
        auto answer = next_answer(ctx, reading.kind, prompt, default_prompt);
        if (!answer) return std::move(answer).error();
        if (!*answer) return LispValue();
        const std::string& text = (*answer)->text;
        // A repeated question uses the program's own prompt again, unless a first point changes it
        // below.
        prompt = call.prompt;
        default_prompt = call.default_prompt;
        if (trim_blanks(text).empty()) {
            if (bits & kNoNull) continue;
            return LispValue();
        }
        // A string is returned as typed, before keywords are looked at, so surrounding blanks stay
        // and keywords have no effect on GETSTRING.
        if (want == Want::String) return LispValue::string(text);
        // Keywords come before numbers and points, so a keyword such as "2" wins over the value 2.
        if (auto k = keyword_of(keywords, text)) return LispValue::string(*k);
        if (want == Want::Keyword) {
            // Without keywords there is nothing to compare with, and any text that is not blank is
            // accepted.
            if (keywords.empty()) return LispValue::string(std::string(trim_blanks(text)));
            continue;
        }
        auto number = parse_number(text);
        if (want == Want::Real && number) return LispValue::real(*number);
        // Whole numbers from -32767 to 32767 are accepted. "5.0" gives 5, while "2.5" and "32768"
        // lead to another question.
        if (want == Want::Integer && number && std::trunc(*number) == *number &&
            std::fabs(*number) < 32768) {
            return LispValue::integer(static_cast<std::int64_t>(*number));
        }
        if (want == Want::Distance && number) return LispValue::real(*number);
        // Typed angles are in degrees and results in radians: "90" gives about 1.5708.
        if (want == Want::Angle && number) return LispValue::real(*number * kDegree);
        // Once a first point is known it replaces the base, so "@" in the second answer counts
        // from the first.
        auto p = parse_point(text, first ? first : call.base);
        if (!p) continue;
        if (want == Want::Point) return point_list(*p);
        // A real or integer that did not fit above ends here even if the text reads as a point,
        // and is asked for again.
        if (want != Want::Distance && want != Want::Angle) continue;
        const std::optional<LispPoint> from = first ? first : call.base;
        // With no point to measure from, this one is kept and a second is requested. "0,0" and
        // then "@3,4" give distance 5, or an angle of about 0.927.
        if (!from) {
            first = p;
            prompt.clear();
            default_prompt = LispDefaultPrompt::SecondPoint;
            continue;
        }
        if (want == Want::Distance)
            return LispValue::real(std::hypot(p->x - from->x, p->y - from->y));
        return LispValue::real(std::atan2(p->y - from->y, p->x - from->x));
    }
}

}  // namespace

// Three outcomes: a null pointer when the run has no input source, an error that ends the call, or
// a pointer to the next stored answer. The pointer refers into the answers, so they must not
// change while it is in use.
Result<const LispAnswer*> next_answer(LispContext& ctx, const char* kind, std::string prompt,
                                      LispDefaultPrompt default_prompt) {
    if (!ctx.input) return static_cast<const LispAnswer*>(nullptr);
    // Each question costs a step, so the repeating loops in ask and ENTSEL are charged as well.
    if (auto e = charge_steps(ctx, 1)) return *e;
    LispInput& in = *ctx.input;
    if (in.next >= in.answers.size()) {
        // The request is recorded before the error is returned, so that whoever started the run
        // can see what to ask for.
        in.pending = LispInputRequest{kind, std::move(prompt), default_prompt};
        return LispError::eval("waiting for input");
    }
    // The place moves on before the cancel test, so a cancelled answer is used up too.
    const LispAnswer& answer = in.answers[in.next++];
    if (answer.cancel) return LispError::eval("function cancelled");
    return &answer;
}

LispResult getpoint(LispContext& ctx, LispArgs& args) {
    if (auto e = check_count(args, 1, 2, 1)) return *e;
    return ask(ctx, Want::Point, args);
}

LispResult getdist(LispContext& ctx, LispArgs& args) {
    if (auto e = check_count(args, 1, 2, 1)) return *e;
    return ask(ctx, Want::Distance, args);
}

LispResult getangle(LispContext& ctx, LispArgs& args) {
    if (auto e = check_count(args, 1, 2, 1)) return *e;
    return ask(ctx, Want::Angle, args);
}

LispResult getkword(LispContext& ctx, LispArgs& args) {
    if (auto e = check_count(args, 1, 2, 1)) return *e;
    return ask(ctx, Want::Keyword, args);
}

LispResult getreal(LispContext& ctx, LispArgs& args) {
    if (auto e = check_count(args, 0, 1, 1)) return *e;
    return ask(ctx, Want::Real, args);
}

LispResult getint(LispContext& ctx, LispArgs& args) {
    if (auto e = check_count(args, 0, 1, 1)) return *e;
    return ask(ctx, Want::Integer, args);
}

LispResult getstring(LispContext& ctx, LispArgs& args) {
    // (getstring T "prompt") is allowed too: the flag that allows blanks needs no handling,
    // since a whole typed line is one answer.
    if (auto e = check_count(args, 0, 2, 1)) return *e;
    return ask(ctx, Want::String, args);
}

LispResult initget(LispContext& ctx, LispArgs& args) {
    if (!ctx.input) return LispValue();
    // Each call starts afresh: settings from an earlier INITGET that were not used are dropped,
    // not added to.
    ctx.input->initget_bits = 0;
    ctx.input->keywords.clear();
    for (const LispValue& a : args) {
        if (a.is(LispKind::Int)) ctx.input->initget_bits = a.as_int();
        if (!a.is(LispKind::Str)) continue;
        std::string_view rest = a.text();
        // Trimming on every turn skips runs of blanks, so no empty keyword is stored: "Yes  No"
        // gives Yes and No.
        while (!(rest = trim_blanks(rest)).empty()) {
            std::size_t end = rest.find(' ');
            ctx.input->keywords.emplace_back(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        }
    }
    return LispValue();
}

LispResult entsel(LispContext& ctx, LispArgs& args) {
    auto host = host_of(ctx);
    if (!host) return std::move(host).error();
    Call call = read_call(args, LispDefaultPrompt::SelectObjects);
    for (;;) {
        auto answer = next_answer(ctx, "entity", call.prompt, call.default_prompt);
        if (!answer) return std::move(answer).error();
        if (!*answer) return LispValue();
        // Enter ends the selection with nil, whereas a text that is no point, or a point where
        // nothing is picked, brings the question again.
        if (trim_blanks((*answer)->text).empty()) return LispValue();
        auto p = parse_point((*answer)->text, std::nullopt);
        if (!p) continue;
        auto id = (*host)->pick(p->x, p->y);
        if (!id) continue;
        // The result pairs the entity's name with the picked point, in the form (name (x y z)).
        return list_from_vec({LispValue::string(id->to_string()), point_list(*p)});
    }
}

}  // namespace cad::lisp::builtins
