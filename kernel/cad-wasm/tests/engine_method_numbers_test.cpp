// Every engine method of the binding table that takes a real, given NaN or an infinity in each of
// its real arguments in turn (the others sound): it answers an error (a JSON error reply, or an
// exception the binding layer turns into one; a method without a reply answers nothing) and the
// drawing, the history and the view are as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "../bindings/engine_method_kinds.h"
#include "engine_fixture.h"

namespace {

using namespace engine_test;
namespace kinds = engine_arg;

template <typename Kind>
constexpr bool number_kind =
    std::is_same_v<Kind, kinds::real> || std::is_same_v<Kind, kinds::opt_real>;

// The arguments of one call: the texts a method needs to reach its work (ids of the drawing's
// lines, a mode, a paper), sound numbers, and the bad number at one place.
struct NumberArguments {
    std::vector<std::string> texts;  // by argument place; the ids of the first line past the end
    std::string ids;
    std::uint64_t layout = 0;
    std::size_t bad_place = 0;
    double bad = 0.0;

    template <typename Kind>
    auto value(std::size_t place) const {
        const double number = place == bad_place ? bad : 3.0 * static_cast<double>(place + 1);
        if constexpr (std::is_same_v<Kind, kinds::real>) {
            return number;
        } else if constexpr (std::is_same_v<Kind, kinds::opt_real>) {
            return std::optional<double>(number);
        } else if constexpr (std::is_same_v<Kind, kinds::text> ||
                             std::is_same_v<Kind, kinds::utf8>) {
            return place < texts.size() && !texts[place].empty() ? texts[place] : ids;
        } else if constexpr (std::is_same_v<Kind, kinds::id64>) {
            return layout;
        } else if constexpr (std::is_same_v<Kind, kinds::flag>) {
            return false;
        } else if constexpr (std::is_same_v<Kind, kinds::bytes>) {
            return std::vector<std::uint8_t>();
        } else if constexpr (std::is_same_v<Kind, kinds::uint32>) {
            return std::uint32_t{0};
        } else {
            return std::int32_t{0};
        }
    }
};

template <typename Signature>
struct NumberCall;

template <typename... Kinds>
struct NumberCall<void(Kinds...)> {
    static constexpr std::size_t size = sizeof...(Kinds);
    static std::vector<std::size_t> number_places() {
        std::vector<std::size_t> out;
        std::size_t place = 0;
        ((number_kind<Kinds> ? out.push_back(place++) : static_cast<void>(place++)), ...);
        return out;
    }
    // The reply text, none for a method whose answer is no text; an exception goes on to the
    // caller.
    template <typename F>
    static std::optional<std::string> call(CadEngine& e, F f, const NumberArguments& a) {
        return call_at(e, f, a, std::index_sequence_for<Kinds...>{});
    }
    template <typename F, std::size_t... Places>
    static std::optional<std::string> call_at(CadEngine& e, F f, const NumberArguments& a,
                                              std::index_sequence<Places...>) {
        using Result = decltype(f(e, a.template value<Kinds>(Places)...));
        if constexpr (std::is_constructible_v<std::string, Result>) {
            return std::string(f(e, a.template value<Kinds>(Places)...));
        } else {
            static_cast<void>(f(e, a.template value<Kinds>(Places)...));
            return std::nullopt;
        }
    }
};

// What must stay: the saved drawing, the undo history, the data version and the view.
std::string snapshot(CadEngine& e) {
    const auto& v = e.state().view;
    return e.files().save_dxf_to_string() + "|" + std::to_string(e.state().undo_steps.size()) +
           "|" + std::to_string(e.history().data_version()) + "|" + std::to_string(v.scale) + "," +
           std::to_string(v.offset_x) + "," + std::to_string(v.offset_y) + "," +
           std::to_string(v.width) + "," + std::to_string(v.height);
}

struct Drawing {
    CadEngine e;
    EntityId first, second;
    NumberArguments given;

    Drawing() {
        e.view().set_canvas_size(800, 600);
        first = add(e, line(0, 0, 10, 0));
        second = add(e, line(5, -5, 5, 5));
        add(e, new_circle({30, 0, 0}, 4));
        given.ids = "[\"" + first.to_string() + "\"]";
        given.layout = e.document().layouts->layouts.front().id;
    }
    // The texts each method needs beyond the default list of ids.
    std::vector<std::string> texts_for(const std::string& method) const {
        const std::string a = first.to_string(), b = second.to_string();
        const std::string list_b = "[\"" + b + "\"]";
        static const std::map<std::string, int> kinds_of_texts = {
            {"modify_break", 1},        {"modify_fillet", 2},   {"modify_chamfer", 2},
            {"modify_trim", 3},         {"modify_lengthen", 4}, {"set_layout_page_setup", 5},
            {"import_entities_json", 6}};
        const auto found = kinds_of_texts.find(method);
        switch (found == kinds_of_texts.end() ? 0 : found->second) {
            case 1:
                return {a};
            case 2:
                return {a, b};
            case 3:
                return {list_b, given.ids};
            case 4:
                return {given.ids, "DE"};
            case 5:
                return {"", "A4", "landscape"};
            case 6:
                return {e.exchange().export_entities_json(given.ids)};
            default:
                return {};
        }
    }
};

}  // namespace

TEST(EngineMethodNumbers, EveryMethodTakingARealRefusesNaNAndInfinityAndChangesNothing) {
    using namespace engine_arg;
    // Spelled out: the engine tests' input helpers have a `text` of their own, which a batch
    // compiled together with this file may bring into scope.
    using engine_arg::text;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::size_t checked = 0;
#define ENGINE_ADAPTER(name, reply, args)
#define ENGINE_METHOD(service, name, reply, args)                                            \
    for (const std::size_t place : NumberCall<void args>::number_places()) {                 \
        for (const double bad : {nan, inf, -inf}) {                                          \
            SCOPED_TRACE(std::string(#name) + " argument " + std::to_string(place) + " = " + \
                         std::to_string(bad));                                               \
            Drawing d;                                                                       \
            d.given.texts = d.texts_for(#name);                                              \
            d.given.bad_place = place;                                                       \
            d.given.bad = bad;                                                               \
            const std::string before = snapshot(d.e);                                        \
            std::optional<std::string> answer;                                               \
            bool threw = false;                                                              \
            try {                                                                            \
                answer = NumberCall<void args>::call(                                        \
                    d.e, [](CadEngine& e, auto&&... a) { return e.service().name(a...); },   \
                    d.given);                                                                \
            } catch (const std::exception&) {                                                \
                threw = true;                                                                \
            }                                                                                \
            if (!threw && answer) {                                                          \
                const json r = json::parse(*answer, nullptr, false);                         \
                EXPECT_TRUE(r.is_object() && r.value("status", "") == "error") << *answer;   \
            }                                                                                \
            EXPECT_EQ(snapshot(d.e), before);                                                \
            ++checked;                                                                       \
        }                                                                                    \
    }
#include "../bindings/engine_methods.inc"
#undef ENGINE_METHOD
#undef ENGINE_ADAPTER
    EXPECT_GT(checked, 100u);
}

// One record that lies beyond what a view can frame (a file may bring one) is left out of the
// extents, and the reply says so, instead of ZOOM E refusing the whole drawing.
TEST(EngineMethodNumbers, ZoomExtentsLeavesOutWhatCannotBePlacedAndSaysSo) {
    CadEngine e;
    e.view().set_canvas_size(800, 600);
    add(e, line(0, 0, 10, 10));
    add(e, line(-1e308, 0, 1e308, 0));
    add(e, new_circle({1e308, 0, 0}, 1e308));
    const json r = j(e.view().zoom_extents());
    EXPECT_EQ(r["status"], "ok");
    EXPECT_EQ(r.value("messageArgs", json::array()), json::array({2}));
    // The view frames the line that can be placed.
    const json corner = j(e.view().world_to_screen(10, 10));
    EXPECT_GT(corner["x"].get<double>(), 0.0);
    EXPECT_LT(corner["x"].get<double>(), 800.0);
}
