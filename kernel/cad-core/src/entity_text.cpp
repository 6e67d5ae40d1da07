// The diagnostic text form, written by walking the field tables of the records.
#include "cad/core/entity_text.h"

#include <cmath>
#include <type_traits>

#include <fmt/format.h>

#include "cad/core/entity_reflect.h"

namespace cad::core {

namespace {

// Turns an entity, or one of its parts, into readable text for diagnostics. Each debug_text
// function makes a fresh Writer, hands it the value and moves the finished string out. Inside, the
// value overloads append to the shared string and call one another for nested data: a reflected
// record is walked field by field, and each field comes back to value until numbers, quoted text
// or enum names are reached. Text is appended in call order, and only named goes back to alter
// what was already written.
struct Writer {
    std::string out;

    // NaN and the infinities are spelled here, before fmt is reached, so the ".0" rule below never
    // sees them. The sign of a NaN is not shown.
    void real(double v) {
        if (std::isnan(v)) {
            out += "NaN";
            return;
        }
        if (std::isinf(v)) {
            out += v < 0 ? "-inf" : "inf";
            return;
        }
        const std::size_t start = out.size();
        fmt::format_to(std::back_inserter(out), "{}", v);
        // If 5.0 is formatted as "5" it becomes "5.0", which keeps a real distinct from an integer
        // field; 1e+20 already has an e and stays as it is. The search begins at start because
        // earlier text in the string may well contain a dot or an e.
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
                    if (static_cast<unsigned char>(c) < 0x20) {
                        fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<int>(c));
                    } else {
                        out += c;
                    }
            }
        }
        out += '"';
    }

    // The type name must be written first, because named replaces exactly that prefix afterwards.
    template <Reflected T>
    void record(const T& r) {
        out += Reflect<T>::name;
        out += " { ";
        bool first = true;
        for_each_field<T>([&](const auto& desc) {
            if (!first) out += ", ";
            first = false;
            out += desc.name;
            out += ": ";
            value(desc.get(r));
        });
        out += " }";
    }

    // A variant alternative that carries a value: Name(value).
    template <typename T>
    void wrapped(const char* name, const T& v) {
        out += name;
        out += '(';
        value(v);
        out += ')';
    }

    // A variant alternative with named fields: Name { field: value, … }.
    template <Reflected T>
    void named(const char* name, const T& r) {
        // Remembers where the record begins, so that the replacement hits its type name and not
        // text written earlier. The two names may differ in length, since replace shifts the rest
        // of the record.
        const std::size_t start = out.size();
        record(r);
        out.replace(start, std::char_traits<char>::length(Reflect<T>::name), name);
    }

    void value(const Color& c) {
        switch (c.kind) {
            case Color::Kind::ByLayer:
                out += "ByLayer";
                break;
            case Color::Kind::ByBlock:
                out += "ByBlock";
                break;
            case Color::Kind::Rgb:
                fmt::format_to(std::back_inserter(out), "Rgb {{ r: {}, g: {}, b: {} }}", c.r, c.g,
                               c.b);
                break;
            case Color::Kind::Aci:
                fmt::format_to(std::back_inserter(out), "Aci({})", c.index);
                break;
        }
    }
    // The enum's number is the index into its name table, here and in the similar overloads below.
    // A new enumerator therefore needs an entry at the same position in the table.
    void value(LineType t) { out += kLineTypeNames[static_cast<std::size_t>(t)]; }
    void value(const LineWeight& w) {
        if (w.kind == LineWeight::Kind::ByLayer) {
            out += "ByLayer";
        } else {
            wrapped("Value", w.mm);
        }
    }
    void value(const Space& s) {
        if (s.kind == Space::Kind::Model) {
            out += "Model";
        } else {
            wrapped("Paper", s.layout);
        }
    }
    void value(ObjectRefKind k) { out += kObjectRefKindNames[static_cast<std::size_t>(k)]; }
    void value(OrdinateAxis a) { out += kOrdinateAxisNames[static_cast<std::size_t>(a)]; }
    void value(AssociationKind k) { out += kAssociationKindNames[static_cast<std::size_t>(k)]; }
    void value(UnderlayType t) { out += kUnderlayTypeNames[static_cast<std::size_t>(t)]; }
    void value(MLeaderContentType t) {
        out += kMLeaderContentTypeNames[static_cast<std::size_t>(t)];
    }
    // The name comes from the position of the active alternative, so the name table must keep the
    // order of the variant. Handles are unwrapped to their inner value, and a point is written as
    // Name([1.0, 2.0, 3.0]).
    void value(const XDataValue& v) {
        const char* name = kXDataValueNames[v.index()];
        std::visit(
            [&](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<X, XDataHandle>) {
                    wrapped(name, x.handle);
                } else if constexpr (std::is_same_v<X, XDataPoint>) {
                    out += name;
                    out += "([";
                    for (std::size_t i = 0; i < 3; ++i) {
                        if (i) out += ", ";
                        real(x.xyz[i]);
                    }
                    out += "])";
                } else {
                    wrapped(name, x);
                }
            },
            v);
    }
    // The alternatives are records with a type name of their own; named puts the variant's name in
    // its place and keeps the fields.
    void value(const DimensionType& d) {
        std::visit([&](const auto& x) { named(kDimensionTypeNames[d.index()], x); }, d);
    }
    void value(const ClipShape& c) {
        std::visit([&](const auto& x) { named(kClipShapeNames[c.index()], x); }, c);
    }
    void value(const MLeaderContent& c) {
        const char* name = kMLeaderContentNames[c.index()];
        std::visit(
            [&](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                // The empty alternative has no value to show, so it is the bare name without
                // parentheses.
                if constexpr (std::is_same_v<X, MLeaderContentNone>) {
                    out += name;
                } else {
                    wrapped(name, x);
                }
            },
            c);
    }

    // Writes the content as if the box were not there. This overload is more specialised than the
    // general template below, so overload resolution picks it for boxed values.
    template <typename T>
    void value(const Boxed<T>& v) {
        value(*v);
    }

    // Takes the types that have no overload of their own and chooses the form at compile time. The
    // order of the branches counts: bool is also an integral type, so it has to be tested before
    // the integers or it would print as 1 or 0.
    template <typename T>
    void value(const T& v) {
        if constexpr (std::is_same_v<T, double>) {
            real(v);
        } else if constexpr (std::is_same_v<T, bool>) {
            out += v ? "true" : "false";
        } else if constexpr (std::is_integral_v<T>) {
            // The unary plus promotes narrow types to int, so a character-sized field prints as a
            // number and not as a character.
            fmt::format_to(std::back_inserter(out), "{}", +v);
        } else if constexpr (std::is_same_v<T, std::string>) {
            text(v);
        } else if constexpr (std::is_same_v<T, InternedName>) {
            text(v.str());
        } else if constexpr (is_uuid<T>::value) {
            out += v.to_string();
        } else if constexpr (is_vector<T>::value) {
            out += '[';
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) out += ", ";
                value(v[i]);
            }
            out += ']';
        } else if constexpr (is_optional<T>::value) {
            if (v) {
                wrapped("Some", *v);
            } else {
                out += "None";
            }
        } else if constexpr (is_pair<T>::value) {
            out += '(';
            value(v.first);
            out += ", ";
            value(v.second);
            out += ')';
        } else if constexpr (is_map<T>::value) {
            out += '{';
            bool first = true;
            // Entries follow the iteration order of the map itself; nothing is sorted here.
            for (const auto& [k, x] : v) {
                if (!first) out += ", ";
                first = false;
                value(k);
                out += ": ";
                value(x);
            }
            out += '}';
        } else {
            // A type that no branch handles and that has no field table stops the build here, so a
            // new field type cannot silently go missing from the text.
            static_assert(Reflected<T>, "no diagnostic form for this type");
            record(v);
        }
    }
};

}  // namespace

std::string debug_text(const Entity& entity) {
    Writer w;
    // The result is the kind name around the record's own form, as in Kind(Record { ... }).
    visit_entity([&](const auto& rec) { w.wrapped(entity_kind_name(entity), rec); }, entity);
    // The string is a member of a local object, so a plain return would copy it; the move avoids
    // that.
    return std::move(w.out);
}

// Type is the full parameter type, so each use decides between passing by value and by const
// reference.
#define CAD_DEBUG_TEXT(Type)         \
    std::string debug_text(Type v) { \
        Writer w;                    \
        w.value(v);                  \
        return std::move(w.out);     \
    }

CAD_DEBUG_TEXT(const EntityProperties&)
CAD_DEBUG_TEXT(const Color&)
CAD_DEBUG_TEXT(LineType)
CAD_DEBUG_TEXT(const LineWeight&)
CAD_DEBUG_TEXT(const Space&)
CAD_DEBUG_TEXT(const Point3D&)

#undef CAD_DEBUG_TEXT

std::string debug_text(const Bounds& b) {
    // The limits are written by hand in a fixed order, through real, so an infinite limit reads as
    // inf or -inf.
    Writer w;
    w.out += "Bounds { min_x: ";
    w.real(b.min_x);
    w.out += ", min_y: ";
    w.real(b.min_y);
    w.out += ", min_z: ";
    w.real(b.min_z);
    w.out += ", max_x: ";
    w.real(b.max_x);
    w.out += ", max_y: ";
    w.real(b.max_y);
    w.out += ", max_z: ";
    w.real(b.max_z);
    w.out += " }";
    return std::move(w.out);
}

}  // namespace cad::core
