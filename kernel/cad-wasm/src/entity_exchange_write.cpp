// Writes entity records as exchange JSON by walking their field tables, so that a field added to
// a record is exported without touching this file.
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "cad/core/entity_reflect.h"
#include "cad/wasm/entity_exchange.h"

namespace cad::wasm {

using namespace cad::core;

namespace {

// Builds the JSON in one append-only string shared by all the methods. write_exchange_json hands
// each entity to entity(), which tags the record with its kind; record() walks the fields, and
// value() picks a form by static type, recursing through variants, containers and nested records.
// Nothing appended is taken back, so each method except key() must add exactly one complete JSON
// value, and the code that loops over items puts the commas between them.
struct Writer {
    std::string out;

    void real(double v) {
        // JSON has no NaN or infinity, so they become null, the same text that an empty optional
        // gives.
        if (!std::isfinite(v)) {
            out += "null";
            return;
        }
        // The search below must begin at this number, since a dot or an e in earlier output would
        // otherwise count. A value printed as 2 becomes 2.0, while 0.25 and 1e+30 stay as they
        // are.
        const std::size_t start = out.size();
        fmt::format_to(std::back_inserter(out), "{}", v);
        // An integral value keeps a fractional part so that it reads back as a real.
        if (out.find_first_of(".e", start) == std::string::npos) out += ".0";
    }

    void text(const std::string& s) {
        out += '"';
        for (char c : s) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    // Without the cast, a signed char holding a UTF-8 byte such as 0xC3 would be
                    // negative and be escaped as a control character. Bytes from 0x80 up are
                    // copied unchanged.
                    if (static_cast<unsigned char>(c) < 0x20) {
                        fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<int>(c));
                    } else {
                        out += c;
                    }
            }
        }
        out += '"';
    }

    void key(const char* name) {
        // Names go out unescaped, so they must hold no quotes, backslashes or control characters.
        // Keys that come from data use text() instead, as in the map branch.
        out += '"';
        out += name;
        out += "\":";
    }

    template <Reflected T>
    void record(const T& r) {
        out += '{';
        bool first = true;
        for_each_field<T>([&](const auto& desc) {
            if (!first) out += ',';
            first = false;
            key(desc.name);
            // The static type of what get() returns selects the value() overload at compile time.
            value(desc.get(r));
        });
        out += '}';
    }

    // {"Name": value}: a variant alternative that carries data.
    template <typename T>
    void tagged(const char* name, const T& v) {
        out += '{';
        key(name);
        value(v);
        out += '}';
    }
    void unit(const char* name) {
        out += '"';
        out += name;
        out += '"';
    }

    void value(const Color& c) {
        switch (c.kind) {
            case Color::Kind::ByLayer:
                unit("ByLayer");
                break;
            case Color::Kind::ByBlock:
                unit("ByBlock");
                break;
            case Color::Kind::Rgb:
                // Doubled braces are literal ones in a fmt string: 255, 0, 16 gives
                // {"Rgb":{"r":255,"g":0,"b":16}}.
                fmt::format_to(std::back_inserter(out), R"({{"Rgb":{{"r":{},"g":{},"b":{}}}}})",
                               c.r, c.g, c.b);
                break;
            case Color::Kind::Aci:
                fmt::format_to(std::back_inserter(out), R"({{"Aci":{}}})", c.index);
        }
    }
    // The enumerator's number indexes the name table unchecked, so table and enum must keep the
    // same order; reordering just one would export wrong names and still compile. The same holds
    // for the other enum overloads.
    void value(LineType t) { unit(kLineTypeNames[static_cast<std::size_t>(t)]); }
    void value(const LineWeight& w) {
        if (w.kind == LineWeight::Kind::ByLayer) {
            unit("ByLayer");
        } else {
            tagged("Value", w.mm);
        }
    }
    void value(const Space& s) {
        if (s.kind == Space::Kind::Model) {
            unit("Model");
        } else {
            tagged("Paper", s.layout);
        }
    }
    void value(ObjectRefKind k) { unit(kObjectRefKindNames[static_cast<std::size_t>(k)]); }
    void value(OrdinateAxis a) { unit(kOrdinateAxisNames[static_cast<std::size_t>(a)]); }
    void value(AssociationKind k) { unit(kAssociationKindNames[static_cast<std::size_t>(k)]); }
    void value(UnderlayType t) { unit(kUnderlayTypeNames[static_cast<std::size_t>(t)]); }
    void value(MLeaderContentType t) {
        unit(kMLeaderContentTypeNames[static_cast<std::size_t>(t)]);
    }
    void value(const XDataValue& v) {
        // The table must follow the order of the variant's alternatives, because index() is the
        // position of the one held.
        const char* name = kXDataValueNames[v.index()];
        std::visit(
            [&](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<X, XDataHandle>) {
                    tagged(name, x.handle);
                } else if constexpr (std::is_same_v<X, XDataPoint>) {
                    // A point becomes one tagged array, so (1, 2.5, 0) ends in [1.0,2.5,0.0].
                    out += '{';
                    key(name);
                    out += '[';
                    for (std::size_t i = 0; i < 3; ++i) {
                        if (i) out += ',';
                        real(x.xyz[i]);
                    }
                    out += "]}";
                } else {
                    tagged(name, x);
                }
            },
            v);
    }
    void value(const DimensionType& d) {
        std::visit([&](const auto& x) { tagged(kDimensionTypeNames[d.index()], x); }, d);
    }
    void value(const ClipShape& c) {
        std::visit([&](const auto& x) { tagged(kClipShapeNames[c.index()], x); }, c);
    }
    void value(const MLeaderContent& c) {
        const char* name = kMLeaderContentNames[c.index()];
        std::visit(
            [&](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<X, MLeaderContentNone>) {
                    // The alternative without data is written as a bare string instead of an
                    // object.
                    unit(name);
                } else {
                    tagged(name, x);
                }
            },
            c);
    }
    template <typename T>
    void value(const Boxed<T>& v) {
        // The box leaves no trace in the output; its content is written as if held directly.
        value(*v);
    }

    // Takes the types that have no overload of their own. The branches are settled at compile
    // time, and a type that fits none and is not Reflected stops the build.
    template <typename T>
    void value(const T& v) {
        if constexpr (std::is_same_v<T, double>) {
            real(v);
        } else if constexpr (std::is_same_v<T, bool>) {
            // bool has to be tested before the integral branch, which would accept it too and
            // print 1 or 0.
            out += v ? "true" : "false";
        } else if constexpr (std::is_integral_v<T>) {
            // Unary plus promotes narrow types to int, so a char-sized 65 prints as 65 and not as
            // the letter A.
            fmt::format_to(std::back_inserter(out), "{}", +v);
        } else if constexpr (std::is_same_v<T, std::string>) {
            text(v);
        } else if constexpr (std::is_same_v<T, InternedName>) {
            text(v.str());
        } else if constexpr (is_uuid<T>::value) {
            out += '"';
            out += v.to_string();
            out += '"';
        } else if constexpr (is_vector<T>::value) {
            out += '[';
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) out += ',';
                value(v[i]);
            }
            out += ']';
        } else if constexpr (is_optional<T>::value) {
            if (v) {
                value(*v);
            } else {
                // The key is already written by now, so an empty optional field stays in the
                // record as null.
                out += "null";
            }
        } else if constexpr (is_pair<T>::value) {
            out += '[';
            value(v.first);
            out += ',';
            value(v.second);
            out += ']';
        } else if constexpr (is_map<T>::value) {
            out += '{';
            bool first = true;
            for (const auto& [k, x] : v) {
                if (!first) out += ',';
                first = false;
                // Keys must be strings, and they appear in the map's own iteration order.
                text(k);
                out += ':';
                value(x);
            }
            out += '}';
        } else {
            static_assert(Reflected<T>, "no exchange form for this type");
            record(v);
        }
    }

    void entity(const Entity& e) {
        visit_entity([&](const auto& rec) { tagged(entity_kind_name(e), rec); }, e);
    }
};

}  // namespace

std::string write_exchange_json(const std::vector<const Entity*>& entities) {
    Writer w;
    // A guess of 256 bytes per entity plus the two brackets, 770 for three entities; it only saves
    // reallocations, as the string still grows when needed.
    w.out.reserve(256 * entities.size() + 2);
    w.out += '[';
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (i) w.out += ',';
        // Each pointer is dereferenced unchecked, so none may be null. An empty list gives [].
        w.entity(*entities[i]);
    }
    w.out += ']';
    // out is a member and not a local variable, so a plain return would copy the whole text.
    return std::move(w.out);
}

std::string write_exchange_json(const Entity& entity) {
    // A single entity still comes out as an array of one, so both overloads give the same outer
    // form.
    return write_exchange_json(std::vector<const Entity*>{&entity});
}

}  // namespace cad::wasm
