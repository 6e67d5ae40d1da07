// Reads exchange JSON straight into entity records: one pass over the text that checks the JSON
// syntax and the record shapes together, so that an error names the place where reading stopped.
// The whole document is read before anything is handed back, so a refusal never leaves a
// partial record behind.
#include <bitset>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "cad/core/entity_reflect.h"
#include "cad/wasm/entity_exchange.h"

namespace cad::wasm {
struct RgbFields {
    std::uint8_t r = 0, g = 0, b = 0;
};
}  // namespace cad::wasm

namespace cad::core {
template <>
struct Reflect<wasm::RgbFields> {
    static constexpr const char* name = "Rgb";
    static constexpr auto fields() {
        return std::make_tuple(req("r", &wasm::RgbFields::r), req("g", &wasm::RgbFields::g),
                               req("b", &wasm::RgbFields::b));
    }
};
}  // namespace cad::core

namespace cad::wasm {

using namespace cad::core;

namespace {

// Open arrays and objects allowed at once; deeper nesting is refused before it can exhaust the
// stack of the recursive reader.
constexpr int kMaxDepth = 127;

// Unwinds the recursive reader to read_exchange_json, which turns it into an error value.
struct ReadFailure {
    std::string message;
    std::size_t position;  // bytes consumed when reading stopped
};

struct Number {
    std::string_view text;
    bool integral = false;  // no fraction, no exponent, within 64 bits
    bool negative = false;
    std::uint64_t magnitude = 0;
    double real = 0.0;
};

template <typename T>
constexpr const char* int_type_name() {
    if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
    if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
    if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
    if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
    if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
    return "integer";
}

std::string one_of(std::span<const char* const> names) {
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    std::vector<Entity> document() {
        std::vector<Entity> out;
        const int c = peek();
        if (c == kEof) fail("EOF while parsing a value");
        if (c != '[') invalid_type("a sequence");
        each_element([&](std::size_t) { entity(out.emplace_back()); });
        skip_ws();
        if (p_ < s_.size()) fail_here("trailing characters");
        return out;
    }

private:
    static constexpr int kEof = -1;

    [[noreturn]] void fail(std::string message) { throw ReadFailure{std::move(message), p_}; }
    // An error at the character under the cursor counts that character as read.
    [[noreturn]] void fail_here(std::string message) {
        throw ReadFailure{std::move(message), p_ < s_.size() ? p_ + 1 : p_};
    }

    void skip_ws() {
        while (p_ < s_.size() && is_ws(s_[p_])) ++p_;
    }
    int peek() {
        skip_ws();
        return p_ < s_.size() ? static_cast<unsigned char>(s_[p_]) : kEof;
    }

    void enter() {
        if (++depth_ > kMaxDepth) fail_here("recursion limit exceeded");
        ++p_;
    }

    // After a '[' under the cursor: f(index) reads each element.
    template <typename F>
    std::size_t each_element(F&& f) {
        enter();
        std::size_t n = 0;
        int c = peek();
        if (c == kEof) fail("EOF while parsing a list");
        if (c == ']') {
            ++p_;
            --depth_;
            return 0;
        }
        for (;;) {
            f(n++);
            c = peek();
            if (c == ',') {
                ++p_;
                c = peek();
                if (c == ']') fail_here("trailing comma");
                if (c == kEof) fail("EOF while parsing a value");
                continue;
            }
            if (c == ']') break;
            if (c == kEof) fail("EOF while parsing a list");
            fail_here("expected `,` or `]`");
        }
        ++p_;
        --depth_;
        return n;
    }

    std::string key() {
        const int c = peek();
        if (c == kEof) fail("EOF while parsing an object");
        if (c != '"') fail_here("key must be a string");
        std::string k = string();
        const int colon = peek();
        if (colon == kEof) fail("EOF while parsing an object");
        if (colon != ':') fail_here("expected `:`");
        ++p_;
        return k;
    }

    // After a '{' under the cursor: f(key) reads each member's value.
    template <typename F>
    void each_member(F&& f) {
        enter();
        int c = peek();
        if (c == '}') {
            ++p_;
            --depth_;
            return;
        }
        for (;;) {
            f(key());
            c = peek();
            if (c == ',') {
                ++p_;
                if (peek() == '}') fail_here("trailing comma");
                continue;
            }
            if (c == '}') break;
            if (c == kEof) fail("EOF while parsing an object");
            fail_here("expected `,` or `}`");
        }
        ++p_;
        --depth_;
    }

    void literal(std::string_view word) {
        for (char ch : word) {
            if (p_ >= s_.size()) fail("EOF while parsing a value");
            if (s_[p_] != ch) fail_here("expected ident");
            ++p_;
        }
    }

    unsigned hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            if (p_ >= s_.size()) fail("EOF while parsing a string");
            const char ch = s_[p_];
            unsigned d;
            if (ch >= '0' && ch <= '9') {
                d = static_cast<unsigned>(ch - '0');
            } else if (ch >= 'a' && ch <= 'f') {
                d = static_cast<unsigned>(ch - 'a' + 10);
            } else if (ch >= 'A' && ch <= 'F') {
                d = static_cast<unsigned>(ch - 'A' + 10);
            } else {
                fail_here("invalid escape");
            }
            v = v * 16 + d;
            ++p_;
        }
        return v;
    }

    // A string under the cursor, unescaped.
    std::string string() {
        ++p_;
        std::string out;
        for (;;) {
            if (p_ >= s_.size()) fail("EOF while parsing a string");
            const char ch = s_[p_];
            if (ch == '"') {
                ++p_;
                return out;
            }
            if (static_cast<unsigned char>(ch) < 0x20) {
                fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            }
            if (ch != '\\') {
                out += ch;
                ++p_;
                continue;
            }
            ++p_;
            if (p_ >= s_.size()) fail("EOF while parsing a string");
            const char e = s_[p_];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    ++p_;
                    std::uint32_t cp = hex4();
                    if (cp >= 0xDC00 && cp <= 0xDFFF) fail("invalid unicode code point");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (p_ + 1 >= s_.size() || s_[p_] != '\\' || s_[p_ + 1] != 'u') {
                            if (p_ >= s_.size()) fail("EOF while parsing a string");
                            fail_here("unexpected end of hex escape");
                        }
                        p_ += 2;
                        const std::uint32_t low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) {
                            fail("lone leading surrogate in hex escape");
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, cp);
                    continue;
                }
                default:
                    fail_here("invalid escape");
            }
            ++p_;
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // A number under the cursor, by the JSON grammar.
    Number number() {
        Number n;
        const std::size_t start = p_;
        const auto at = [&] { return p_ < s_.size() ? s_[p_] : '\0'; };
        if (at() == '-') {
            n.negative = true;
            ++p_;
        }
        if (!digit(at())) {
            if (p_ >= s_.size()) fail("EOF while parsing a value");
            fail_here("invalid number");
        }
        bool fits = true;
        if (at() == '0') {
            ++p_;
            if (digit(at())) fail_here("invalid number");
        } else {
            while (digit(at())) {
                const std::uint64_t d = static_cast<std::uint64_t>(at() - '0');
                if (n.magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
                    fits = false;
                if (fits) n.magnitude = n.magnitude * 10 + d;
                ++p_;
            }
        }
        bool integral = fits;
        if (at() == '.') {
            integral = false;
            ++p_;
            if (!digit(at())) {
                if (p_ >= s_.size()) fail("EOF while parsing a value");
                fail_here("invalid number");
            }
            while (digit(at())) ++p_;
        }
        if (at() == 'e' || at() == 'E') {
            integral = false;
            ++p_;
            if (at() == '+' || at() == '-') ++p_;
            if (!digit(at())) {
                if (p_ >= s_.size()) fail("EOF while parsing a value");
                fail_here("invalid number");
            }
            while (digit(at())) ++p_;
        }
        n.text = s_.substr(start, p_ - start);
        n.integral = integral;
        const auto r = fast_float::from_chars(n.text.data(), n.text.data() + n.text.size(), n.real);
        if (r.ec != std::errc() || !std::isfinite(n.real)) fail("number out of range");
        return n;
    }

    // What a value of the wrong type was, for "invalid type" messages. Scalars are read first,
    // so that the message comes after them; arrays and objects are named where they begin.
    [[noreturn]] void invalid_type(const std::string& expected) {
        const int c = peek();
        std::string found;
        switch (c) {
            case kEof:
                fail("EOF while parsing a value");
            case '[':
                fail_here("invalid type: sequence, expected " + expected);
            case '{':
                fail_here("invalid type: map, expected " + expected);
            case '"':
                found = fmt::format("string \"{}\"", string());
                break;
            case 't':
                literal("true");
                found = "boolean `true`";
                break;
            case 'f':
                literal("false");
                found = "boolean `false`";
                break;
            case 'n':
                literal("null");
                found = "null";
                break;
            default:
                if (c != '-' && !digit(static_cast<char>(c))) fail_here("expected value");
                const Number n = number();
                if (n.integral) {
                    found = fmt::format("integer `{}{}`", n.negative ? "-" : "", n.magnitude);
                } else {
                    found = fmt::format("floating point `{}`", n.real);
                }
        }
        fail("invalid type: " + found + ", expected " + expected);
    }

    void skip_value() {
        const int c = peek();
        switch (c) {
            case kEof:
                fail("EOF while parsing a value");
            case '[':
                each_element([&](std::size_t) { skip_value(); });
                return;
            case '{':
                each_member([&](const std::string&) { skip_value(); });
                return;
            case '"':
                string();
                return;
            case 't':
                literal("true");
                return;
            case 'f':
                literal("false");
                return;
            case 'n':
                literal("null");
                return;
            default:
                if (c != '-' && !digit(static_cast<char>(c))) fail_here("expected value");
                number();
        }
    }

    // ---- Values ----

    void value(double& v) {
        const int c = peek();
        if (c != '-' && !(c >= '0' && c <= '9')) invalid_type("f64");
        v = number().real;
    }
    void value(bool& v) {
        const int c = peek();
        if (c == 't') {
            literal("true");
            v = true;
        } else if (c == 'f') {
            literal("false");
            v = false;
        } else {
            invalid_type("a boolean");
        }
    }
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void value(T& v) {
        const int c = peek();
        if (c != '-' && !(c >= '0' && c <= '9')) invalid_type(int_type_name<T>());
        const Number n = number();
        if (!n.integral) {
            fail(fmt::format("invalid type: floating point `{}`, expected {}", n.real,
                             int_type_name<T>()));
        }
        const auto out_of_range = [&] {
            fail(fmt::format("invalid value: integer `{}{}`, expected {}", n.negative ? "-" : "",
                             n.magnitude, int_type_name<T>()));
        };
        if (n.negative) {
            if constexpr (std::is_unsigned_v<T>) {
                if (n.magnitude != 0) out_of_range();
                v = 0;
            } else {
                const auto limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1;
                if (n.magnitude > limit) out_of_range();
                v = static_cast<T>(-static_cast<std::int64_t>(n.magnitude));
            }
        } else {
            if (n.magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                out_of_range();
            }
            v = static_cast<T>(n.magnitude);
        }
    }
    void value(std::string& v) {
        if (peek() != '"') invalid_type("a string");
        v = string();
    }
    void value(InternedName& v) {
        if (peek() != '"') invalid_type("a string");
        v = string();
    }
    template <typename Tag>
    void value(BasicUuid<Tag>& v) {
        if (peek() != '"') invalid_type("a UUID text");
        const std::string text = string();
        auto parsed = parse_uuid<BasicUuid<Tag>>(text);
        if (auto* err = std::get_if<UuidParseError>(&parsed)) {
            fail("UUID parsing failed: " + err->message());
        }
        v = std::get<BasicUuid<Tag>>(parsed);
    }
    template <typename T>
    void value(std::vector<T>& v) {
        if (peek() != '[') invalid_type("a sequence");
        v.clear();
        each_element([&](std::size_t) { value(v.emplace_back()); });
    }
    template <typename T>
    void value(std::optional<T>& v) {
        if (peek() == 'n') {
            literal("null");
            v.reset();
            return;
        }
        value(v.emplace());
    }
    template <typename A, typename B>
    void value(std::pair<A, B>& v) {
        if (peek() != '[') invalid_type("a tuple of size 2");
        const std::size_t n = each_element([&](std::size_t i) {
            if (i == 0) {
                value(v.first);
            } else if (i == 1) {
                value(v.second);
            } else {
                fail(fmt::format("invalid length {}, expected a tuple of size 2", i + 1));
            }
        });
        if (n != 2) fail(fmt::format("invalid length {}, expected a tuple of size 2", n));
    }
    template <typename V>
    void value(std::map<std::string, V>& v) {
        if (peek() != '{') invalid_type("a map");
        v.clear();
        each_member([&](const std::string& k) { value(v[k]); });
    }
    template <typename T>
    void value(Boxed<T>& v) {
        value(*v);
    }

    // A header read with its rarely set fields at their defaults keeps no box for them.
    template <typename T>
    static void settle(T& r) {
        if constexpr (requires { r.rare_box.trim(); }) r.rare_box.trim();
    }

    template <Reflected T>
    void value(T& r) {
        constexpr std::size_t kFields = field_count<T>();
        const int c = peek();
        if (c == '{') {
            std::bitset<kFields> seen;
            each_member([&](const std::string& k) {
                bool found = false;
                std::size_t index = 0;
                for_each_field<T>([&](const auto& desc) {
                    if (!found && k == desc.name) {
                        found = true;
                        if (seen[index]) fail(fmt::format("duplicate field `{}`", desc.name));
                        seen[index] = true;
                        value(desc.get(r));
                    }
                    ++index;
                });
                if (!found) skip_value();
            });
            std::size_t index = 0;
            for_each_field<T>([&](const auto& desc) {
                if (desc.required && !seen[index]) {
                    fail(fmt::format("missing field `{}`", desc.name));
                }
                ++index;
            });
            settle(r);
            return;
        }
        if (c == '[') {
            std::size_t needed = 0;  // the fields up to the last required one
            std::size_t index = 0;
            for_each_field<T>([&](const auto& desc) {
                ++index;
                if (desc.required) needed = index;
            });
            const auto bad_length = [&](std::size_t n) {
                fail(fmt::format("invalid length {}, expected struct {} with {} elements", n,
                                 Reflect<T>::name, kFields));
            };
            const std::size_t n = each_element([&](std::size_t i) {
                if (i >= kFields) bad_length(i + 1);
                std::size_t k = 0;
                for_each_field<T>([&](const auto& desc) {
                    if (k++ == i) value(desc.get(r));
                });
            });
            if (n < needed) bad_length(n);
            settle(r);
            return;
        }
        invalid_type(fmt::format("struct {}", Reflect<T>::name));
    }

    // ---- Variants: "Name" for alternatives without data, {"Name": value} for every one ----

    // alt(index, tagged): reads the alternative; `tagged` tells whether a value follows.
    template <typename F>
    void variant(const char* type, std::span<const char* const> names, F&& alt) {
        const auto lookup = [&](const std::string& name) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (name == names[i]) return i;
            }
            fail(fmt::format("unknown variant `{}`, expected {}", name, one_of(names)));
        };
        const int c = peek();
        if (c == '"') {
            alt(lookup(string()), false);
            return;
        }
        if (c != '{') invalid_type(fmt::format("enum {}", type));
        enter();
        const int k = peek();
        if (k == kEof) fail("EOF while parsing an object");
        if (k == '}') fail_here("expected value");
        const std::size_t index = lookup(key());
        alt(index, true);
        const int end = peek();
        if (end == kEof) fail("EOF while parsing an object");
        if (end != '}') fail_here("expected value");
        ++p_;
        --depth_;
    }

    // The value of an alternative without data in its tagged form: null.
    void unit_value() {
        if (peek() != 'n') invalid_type("unit variant");
        literal("null");
    }
    [[noreturn]] void needs_data(bool has_fields) {
        fail(std::string("invalid type: unit variant, expected ") +
             (has_fields ? "struct variant" : "newtype variant"));
    }

    template <typename E, std::size_t N>
    void unit_enum(E& e, const char* type, const std::array<const char*, N>& names) {
        variant(type, names, [&](std::size_t i, bool tagged) {
            if (tagged) unit_value();
            e = static_cast<E>(i);
        });
    }

    void value(LineType& v) { unit_enum(v, "LineType", kLineTypeNames); }
    void value(ObjectRefKind& v) { unit_enum(v, "ObjectRefKind", kObjectRefKindNames); }
    void value(OrdinateAxis& v) { unit_enum(v, "OrdinateAxis", kOrdinateAxisNames); }
    void value(AssociationKind& v) { unit_enum(v, "AssociationKind", kAssociationKindNames); }
    void value(UnderlayType& v) { unit_enum(v, "UnderlayType", kUnderlayTypeNames); }
    void value(MLeaderContentType& v) {
        unit_enum(v, "MLeaderContentType", kMLeaderContentTypeNames);
    }

    void value(Color& v) {
        static constexpr std::array<const char*, 4> names = {"ByLayer", "ByBlock", "Rgb", "Aci"};
        variant("Color", names, [&](std::size_t i, bool tagged) {
            if (i < 2) {
                if (tagged) unit_value();
                v = i == 0 ? Color::by_layer() : Color::by_block();
            } else if (!tagged) {
                needs_data(i == 2);
            } else if (i == 2) {
                RgbFields rgb;
                value(rgb);
                v = Color::rgb(rgb.r, rgb.g, rgb.b);
            } else {
                std::uint8_t index = 0;
                value(index);
                v = Color::aci(index);
            }
        });
    }
    void value(LineWeight& v) {
        static constexpr std::array<const char*, 2> names = {"ByLayer", "Value"};
        variant("LineWeight", names, [&](std::size_t i, bool tagged) {
            if (i == 0) {
                if (tagged) unit_value();
                v = LineWeight::by_layer();
                return;
            }
            if (!tagged) needs_data(false);
            double mm = 0.0;
            value(mm);
            v = LineWeight::value(mm);
        });
    }
    void value(Space& v) {
        static constexpr std::array<const char*, 2> names = {"Model", "Paper"};
        variant("Space", names, [&](std::size_t i, bool tagged) {
            if (i == 0) {
                if (tagged) unit_value();
                v = Space::model();
                return;
            }
            if (!tagged) needs_data(false);
            LayoutId layout = 0;
            value(layout);
            v = Space::paper(layout);
        });
    }
    void value(XDataValue& v) {
        variant("XDataValue", kXDataValueNames, [&](std::size_t i, bool tagged) {
            if (!tagged) needs_data(false);
            switch (i) {
                case 0:
                    value(v.emplace<std::string>());
                    break;
                case 1:
                    value(v.emplace<double>());
                    break;
                case 2:
                    value(v.emplace<std::int32_t>());
                    break;
                case 3:
                    value(v.emplace<XDataHandle>().handle);
                    break;
                default: {
                    auto& xyz = v.emplace<XDataPoint>().xyz;
                    if (peek() != '[') invalid_type("an array of length 3");
                    const std::size_t n = each_element([&](std::size_t k) {
                        if (k >= 3)
                            fail(fmt::format("invalid length {}, expected an array of length 3",
                                             k + 1));
                        value(xyz[k]);
                    });
                    if (n != 3)
                        fail(fmt::format("invalid length {}, expected an array of length 3", n));
                }
            }
        });
    }

    // A variant whose alternatives are all records, in the order of `names`.
    template <typename V, std::size_t N>
    void record_variant(V& v, const char* type, const std::array<const char*, N>& names,
                        bool has_fields) {
        static_assert(std::variant_size_v<V> == N);
        variant(type, names, [&](std::size_t i, bool tagged) {
            if (!tagged) needs_data(has_fields);
            emplace_and_read(v, i, std::make_index_sequence<N>{});
        });
    }
    template <typename V, std::size_t... I>
    void emplace_and_read(V& v, std::size_t index, std::index_sequence<I...>) {
        (void)((index == I ? (value(v.template emplace<I>()), true) : false) || ...);
    }

    void value(DimensionType& v) { record_variant(v, "DimensionType", kDimensionTypeNames, true); }
    void value(ClipShape& v) { record_variant(v, "ClipShape", kClipShapeNames, true); }
    void value(MLeaderContent& v) {
        variant("MLeaderContent", kMLeaderContentNames, [&](std::size_t i, bool tagged) {
            if (i == 2) {
                if (tagged) unit_value();
                v = MLeaderContentNone{};
                return;
            }
            if (!tagged) needs_data(false);
            if (i == 0) {
                value(v.emplace<Boxed<TextEntity>>());
            } else {
                value(v.emplace<MLeaderContentBlock>());
            }
        });
    }

    void entity(Entity& e) {
        static constexpr auto names = [] {
            std::array<const char*, kEntityKindCount> out{};
            for (std::size_t i = 0; i < kEntityKindCount; ++i) out[i] = kEntityKinds[i].name;
            return out;
        }();
        variant("Entity", names, [&](std::size_t i, bool tagged) {
            if (!tagged) needs_data(false);
            emplace_and_read(e, i, std::make_index_sequence<kEntityKindCount>{});
        });
    }

    std::string_view s_;
    std::size_t p_ = 0;
    int depth_ = 0;
};

}  // namespace

std::string ExchangeReadError::text() const {
    return fmt::format("{} at line {} column {}", message, line, column);
}

std::variant<std::vector<Entity>, ExchangeReadError> read_exchange_json(std::string_view text) {
    try {
        return Reader(text).document();
    } catch (const ReadFailure& f) {
        ExchangeReadError err{f.message, 1, 0};
        const std::size_t pos = std::min(f.position, text.size());
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < pos; ++i) {
            if (text[i] == '\n') {
                ++err.line;
                line_start = i + 1;
            }
        }
        err.column = pos - line_start;
        return err;
    }
}

}  // namespace cad::wasm
