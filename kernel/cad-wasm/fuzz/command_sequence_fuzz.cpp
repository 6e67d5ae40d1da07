// libFuzzer entry for the engine as the page drives it: the input is read as a run of actions —
// commands begun by name, numbers, points, clicks, option words, Enter, Escape, undo, redo,
// selections and the direct transforms with extreme numbers. No run may crash or run without
// bound, and whatever drawing it leaves must save, read back and save again to the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cad/cmd/command_catalog.h"
#include "cad/wasm/cad_engine.h"

namespace {

using cad::wasm::CadEngine;
using nlohmann::json;

[[noreturn]] void sequence_fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "command sequence: %s %s\n", what, detail.c_str());
    std::abort();
}

// The input consumed from the front, a byte or a value at a time; zeros once it is used up.
class ActionReader {
public:
    ActionReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t below(std::uint32_t n) {
        const std::uint32_t v = byte() | (static_cast<std::uint32_t>(byte()) << 8);
        return n == 0 ? 0 : v % n;
    }
    // Numbers that break things more often than random ones, or any eight bytes.
    double number() {
        static constexpr double kInteresting[] = {
            0.0,    1.0,      -1.0,  0.5, 2.0, 3.0,  10.0,  -10.0,   45.0,   90.0,   180.0,
            360.0,  100.0,    1e3,   1e6, 1e9, 1e15, 1e300, 1e308,   -1e308, 1e-9,   -1e-9,
            1e-300, 4.9e-324, 1e-12, 0.1, 7.0, 25.0, -0.0,  65535.0, 1e5,    123.456};
        const std::uint8_t kind = byte();
        if (kind < 200) return kInteresting[kind % std::size(kInteresting)];
        if (kind < 220) return static_cast<double>(static_cast<std::int8_t>(byte()));
        if (kind == 220) return std::numeric_limits<double>::quiet_NaN();
        if (kind == 221) return std::numeric_limits<double>::infinity();
        if (kind == 222) return -std::numeric_limits<double>::infinity();
        std::uint64_t raw = 0;
        for (int i = 0; i < 8; ++i) raw |= static_cast<std::uint64_t>(byte()) << (8 * i);
        double v;
        std::memcpy(&v, &raw, sizeof v);
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The words that begin the kernel's own commands.
const std::vector<std::string>& command_words() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        for (const auto& row : cad::cmd::command_table()) {
            if (row.kind == cad::cmd::CommandKind::Page) continue;
            out.emplace_back(row.name);
        }
        return out;
    }();
    return words;
}

std::string number_text(double v) { return fmt::format("{}", v); }

// The options the last reply offered, to be typed back.
std::vector<std::string> options_of(const std::string& reply) {
    std::vector<std::string> out;
    const json j = json::parse(reply, nullptr, false);
    if (!j.is_object() || !j.contains("options") || !j["options"].is_array()) return out;
    for (const auto& o : j["options"])
        if (o.is_string()) out.push_back(o.get<std::string>());
    return out;
}

// The ids of the selection as the page hands them to the direct methods.
std::string selected_ids(CadEngine& e) { return e.selection().selection_ids(); }

// A window selection: the method throws on numbers that are not finite, which the binding layer
// hands to the page as an error, as the method table says.
void select_window(CadEngine& e, double x1, double y1, double x2, double y2, bool crossing) {
    try {
        (void)e.selection().select_window(x1, y1, x2, y2, crossing);
    } catch (const std::invalid_argument&) {
        if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))
            sequence_fault("a window of finite numbers was refused");
    }
}

void run_action(CadEngine& e, ActionReader& in, std::string& last_reply) {
    auto& c = e.commands();
    switch (in.below(18)) {
        case 0:
        case 1: {
            const auto& words = command_words();
            if (!words.empty()) last_reply = c.begin_command(words[in.below(words.size())]);
            break;
        }
        case 2:
        case 3:
            last_reply = c.enter_text(number_text(in.number()));
            break;
        case 4:
        case 5: {
            const double x = in.number();
            last_reply = c.enter_text(number_text(x) + "," + number_text(in.number()));
            break;
        }
        case 6: {
            const double x = in.number();
            last_reply = c.click(x, in.number(), in.byte() & 1);
            break;
        }
        case 7:
            last_reply = c.enter_text("");
            break;
        case 8: {
            const auto options = options_of(last_reply);
            if (!options.empty()) last_reply = c.enter_text(options[in.below(options.size())]);
            break;
        }
        case 9:
            last_reply = c.cancel_command();
            break;
        case 10:
            (void)(in.byte() & 1 ? e.history().undo() : e.history().redo());
            break;
        case 11: {
            const double x1 = in.number(), y1 = in.number();
            const double x2 = in.number(), y2 = in.number();
            select_window(e, x1, y1, x2, y2, in.byte() & 1);
            break;
        }
        case 12:
            select_window(e, -1e6, -1e6, 1e6, 1e6, true);
            break;
        case 13: {
            const double a = in.number(), b = in.number(), d = in.number();
            const std::string ids = selected_ids(e);
            switch (in.below(4)) {
                case 0:
                    (void)e.modify().modify_move(ids, 0, 0, a, b);
                    break;
                case 1:
                    (void)e.modify().modify_rotate(ids, a, b, d);
                    break;
                case 2:
                    (void)e.modify().modify_scale(ids, a, b, d);
                    break;
                default:
                    (void)e.modify().modify_copy(ids, 0, 0, a, d);
                    break;
            }
            break;
        }
        case 14: {
            const double a = in.number(), b = in.number();
            last_reply = c.right_click(a, b);
            break;
        }
        case 15: {
            // A short typed word: letters, digits and signs the command line takes.
            static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-@<*# ";
            std::string word;
            for (std::uint32_t n = 1 + in.below(6); n > 0; --n)
                word.push_back(kChars[in.below(sizeof kChars - 1)]);
            last_reply = c.enter_text(word);
            break;
        }
        case 16:
            (void)e.view().zoom_extents();
            break;
        default: {
            const double x = in.number();
            (void)c.pointer_move(x, in.number());
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Long runs say nothing short ones do not and would only slow the search.
    constexpr int kMaxActions = 64;
    ActionReader in(data, size);
    CadEngine engine;
    std::string last_reply;
    for (int n = 0; n < kMaxActions && !in.empty(); ++n) run_action(engine, in, last_reply);
    (void)engine.commands().cancel_command();

    const std::string saved = engine.files().save_dxf_to_string();
    CadEngine reader;
    const json loaded = json::parse(reader.files().load_dxf(saved), nullptr, false);
    if (!loaded.is_object() || loaded.value("status", "") != "ok")
        sequence_fault("the saved drawing does not read back:", loaded.dump());
    if (reader.drawing().entity_count() != engine.drawing().entity_count())
        sequence_fault("entities lost between save and read:",
                       fmt::format("{} -> {}", engine.drawing().entity_count(),
                                   reader.drawing().entity_count()));
    if (reader.files().save_dxf_to_string() != saved)
        sequence_fault("the second save differs from the first");
    return 0;
}
