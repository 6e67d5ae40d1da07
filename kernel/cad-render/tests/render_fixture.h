// Small drawings for the display-list tests, and a reader of the binary list.
#pragma once

#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/render/display_list.h"

namespace render_test {

using namespace cad::core;

inline LayerId add_layer(Document& doc, const std::string& name) {
    Layer l = new_layer(name);
    doc.layers.insert(l);
    return l.id;
}

// The drawing's display list as the page receives it.
inline nlohmann::json list_of(const Document& doc) {
    return nlohmann::json::parse(cad::render::display_list_json(doc));
}

// The document must have a layer "0", since the result of the lookup is used unchecked.
inline LayerId layer0(const Document& doc) { return doc.layers.get("0")->id; }

// Adds the record on layer "0".
template <typename T>
EntityId add(Document& doc, T record) {
    // This overwrites any layer the caller set on the record. A test that needs another layer sets
    // it on the stored entity after adding.
    record.props.layer = layer0(doc);
    return add_entity(doc, Entity{std::move(record)});
}

// Puts the record on layer "0" like add, but hands it back without storing it, because
// define_block adds the members itself.
template <typename T>
Entity on0(const Document& doc, T record) {
    record.props.layer = layer0(doc);
    return Entity{std::move(record)};
}

// A block of the given members, placed nowhere yet; answers the member ids.
inline std::vector<EntityId> define_block(Document& doc, const std::string& name,
                                          std::vector<Entity> members, Point3D base = {}) {
    std::vector<EntityId> ids;
    // The members go into the store first, since the definition refers to them by the ids that
    // add_entity answers.
    for (auto& m : members) ids.push_back(add_entity(doc, std::move(m)));
    store_block_definition(doc.block_definitions, name, ids, base);
    return ids;
}

// A binary list read back. A compact ("CDB2") list is turned into the records and floats of
// the item encoding it stands for, its instances expanded into their contents' members, so that
// both lists are checked by the same tests; `magic` and `size` stay those of the bytes read, `n`,
// `f` and `j` are those of the list it stands for.
struct Binary {
    // f and j are lengths in bytes, so floats holds f / 8 values.
    std::uint32_t magic = 0, n = 0, f = 0, j = 0;
    std::vector<double> floats;
    nlohmann::json records;
    std::size_t size = 0;
};

inline std::uint32_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // The word is copied out because the byte buffer promises no alignment for a 32-bit read. The
    // caller must leave four bytes from `at` on.
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The "m" and "g" objects of a compact record, read from its words and its floats after the
// geometry ones, as the page reads them.
inline nlohmann::json compact_record(const std::uint32_t* w, const std::vector<double>& floats,
                                     const nlohmann::json& strings, const std::string& id) {
    using nlohmann::json;
    const std::uint32_t flags = w[0];
    // w[1] is the record's first float and w[2] the number of geometry floats, so reading starts
    // right after the geometry. Each call of next moves on by one float, and the reads below must
    // stay in the order they were written.
    std::size_t at = w[1] + w[2];
    const auto next = [&] { return floats.at(at++); };
    // JSON cannot hold NaN or infinity, so such values become null, as they do in the item
    // encoding.
    const auto number = [](double v) { return std::isfinite(v) ? json(v) : json(nullptr); };
    json m = {{"id", id},
              {"type", strings.at(w[3])},
              {"layer", strings.at(w[4])},
              {"color", strings.at(w[5])}};
    // Bit 9 tells whether the record has a handle at all. Its 64 bits are split over two words,
    // the low half in w[6] and the high half in w[7].
    if (flags & (1u << 9)) m["handle"] = (std::uint64_t{w[7]} << 32) | w[6];
    m["linetype"] = flags & (1u << 10) ? "dashed" : flags & (1u << 11) ? "dotted" : "continuous";
    m["lineweight"] = number(next());
    m["visible"] = (flags & (1u << 8)) != 0;
    json g = json::object();
    // The scale is stored in every record and must be read even when it is 1, or the pattern count
    // after it would be taken from the wrong place. Only another value gets a key.
    const double lts = next();
    if (lts != 1.0) g["linetype_scale"] = number(lts);
    json pattern = json::array();
    // The pattern is a count followed by that many lengths: the floats 2, 6, 3 give [6, 3], and a
    // single 0 gives no pattern.
    for (auto k = static_cast<std::size_t>(next()); k > 0; --k) pattern.push_back(next());
    if (!pattern.empty()) g["ltPattern"] = pattern;
    // The low byte of the flags is the kind. Only kind 10 has these extra floats, the first two
    // being indexes into the string table; the font, the first position and the column heights are
    // present only when their flag bits are set.
    if ((flags & 0xff) == 10) {
        g["text"] = strings.at(static_cast<std::size_t>(next()));
        g["styleName"] = strings.at(static_cast<std::size_t>(next()));
        g["mirrorX"] = (flags & (1u << 12)) != 0;
        if (flags & (1u << 13)) g["mirrorY"] = true;
        if (flags & (1u << 14)) g["fontFile"] = strings.at(static_cast<std::size_t>(next()));
        if (flags & (1u << 15)) {
            g["firstX"] = number(next());
            g["firstY"] = number(next());
        }
        if (flags & (1u << 16)) {
            json heights = json::array();
            for (auto k = static_cast<std::size_t>(next()); k > 0; --k)
                heights.push_back(number(next()));
            g["columnHeights"] = heights;
        }
    }
    json rec = {{"m", m}};
    if (!g.empty()) rec["g"] = g;
    return rec;
}

// The geometry floats of a compact record of `kind` placed by an instance transform
// t = (a, b, c, d, e, f), computed as the kernel transforms the entity itself, so that an
// instanced member reads back as the expanded item's floats.
inline std::vector<double> placed_kind_floats(std::uint32_t kind, const double* in, std::size_t n,
                                              const double* t, double& text_sy) {
    // Starting from a copy keeps each float that the kind's case does not touch, such as counts
    // and flags, and leaves an unlisted kind as it is.
    std::vector<double> out(in, in + n);
    const auto point = [&](std::size_t i) {
        const double x = in[i], y = in[i + 1];
        out[i] = t[0] * x + t[2] * y + t[4];
        out[i + 1] = t[1] * x + t[3] * y + t[5];
    };
    // Lengths that take a single factor use the mean of the two axis scales: axes scaled by 2 and
    // 4 give 3. A collapsed or NaN scale becomes 1e-12, so a length does not turn into zero or
    // NaN.
    double scale = (std::hypot(t[0], t[1]) + std::hypot(t[2], t[3])) / 2.0;
    if (std::isnan(scale) || scale < 1e-12) scale = 1e-12;
    const double rotation = std::atan2(t[1], t[0]);
    text_sy = 1;
    switch (kind) {
        case 1:
            point(0), point(2);
            break;
        case 2:
            point(0), out[2] = in[2] * scale;
            break;
        case 3:
            point(0), out[2] = in[2] * scale;
            out[3] = in[3] + rotation, out[4] = in[4] + rotation;
            break;
        case 4:
            // Points start at index 2 and take three floats each, of which the third is kept. With
            // n = 8 the points at 2 and 5 are moved and the loop ends.
            for (std::size_t i = 2; i + 2 < n; i += 3) point(i);
            break;
        case 5:
            point(0);
            // The second pair is a vector and not a position, so the translation t[4], t[5] is
            // left out.
            out[2] = t[0] * in[2] + t[2] * in[3];
            out[3] = t[1] * in[2] + t[3] * in[3];
            break;
        case 6: {
            // Two lists of points follow each other, each behind its own count. After the first
            // loop i stands on the second count, which is read and stepped over before its points.
            std::size_t i = 2;
            for (auto k = static_cast<std::size_t>(in[1]); k > 0; --k, i += 2) point(i);
            for (auto k = static_cast<std::size_t>(in[i++]); k > 0; --k, i += 2) point(i);
            break;
        }
        case 7:
            point(0);
            break;
        case 8:
        case 9: {
            point(0);
            const double len = std::sqrt(in[2] * in[2] + in[3] * in[3]);
            const double rx = t[0] * in[2] + t[2] * in[3], ry = t[1] * in[2] + t[3] * in[3];
            const double rlen = std::sqrt(rx * rx + ry * ry);
            // Only the direction turns; its length stays. Under a uniform scale of 2, (3, 0) maps
            // to (6, 0) and is brought back to (3, 0). A direction that collapses to nothing keeps
            // its old value.
            if (rlen > 1e-12) out[2] = rx / rlen * len, out[3] = ry / rlen * len;
            break;
        }
        case 10: {
            point(0);
            // The unit vectors along the text and across it are sent through the transform, and
            // their new lengths are the scales sx and sy. With t = (2, 0, 0, 3, 0, 0) and angle 0
            // they are 2 and 3, so a value of 2.5 in slot 2 becomes 7.5. A vector that collapses
            // leaves its scale at 1.
            const double c = std::cos(in[3]), d = std::sin(in[3]);
            const double ux = t[0] * c + t[2] * d, uy = t[1] * c + t[3] * d;
            const double vx = t[0] * -d + t[2] * c, vy = t[1] * -d + t[3] * c;
            double sx = 1, sy = 1;
            if (std::hypot(ux, uy) > 1e-12) out[3] = std::atan2(uy, ux), sx = std::hypot(ux, uy);
            if (std::hypot(vx, vy) > 1e-12) sy = std::hypot(vx, vy);
            out[2] = in[2] * sy;
            // The size of this factor is held to at least 1e-6 while its sign is kept, so -0.0
            // becomes -1e-6. NaN becomes plain 1e-6.
            double w = std::fabs(in[4]);
            w = std::isnan(w) ? 1e-6 : std::fmax(w, 1e-6);
            if (std::signbit(in[4]) && !std::isnan(in[4])) w = -w;
            out[4] = w;
            out[7] = in[7] * sx;
            out[10] = in[10] * sx, out[11] = in[11] * sx, out[12] = in[12] * sy;
            // sy goes back to the caller because the column heights are kept in the record's "g"
            // object, not among these floats.
            text_sy = sy;
            break;
        }
        default:
            break;
    }
    return out;
}

inline Binary read_binary(const std::vector<std::uint8_t>& bytes) {
    Binary b;
    b.size = bytes.size();
    b.magic = word_at(bytes, 0);
    b.n = word_at(bytes, 4);
    // Any other magic means the item encoding: a 16-byte header, f bytes of floats, then j bytes
    // of JSON records. It is taken over as it stands.
    if (b.magic != 0x32424443u) {
        b.f = word_at(bytes, 8);
        b.j = word_at(bytes, 12);
        b.floats.resize(b.f / 8);
        if (b.f) std::memcpy(b.floats.data(), bytes.data() + 16, b.f);
        b.records = nlohmann::json::parse(
            std::string(reinterpret_cast<const char*>(bytes.data()) + 16 + b.f, b.j));
        return b;
    }
    std::size_t at = 32;
    // Blocks lie one after another behind the 32-byte header, and each call steps past the one it
    // returns. The calls below must therefore follow the order floats, words, ids, strings, items.
    const auto block = [&](std::uint32_t length) {
        const std::uint8_t* p = bytes.data() + at;
        at += length;
        return p;
    };
    const std::uint32_t float_bytes = word_at(bytes, 8);
    std::vector<double> floats(float_bytes / 8);
    if (float_bytes) std::memcpy(floats.data(), block(float_bytes), float_bytes);
    std::vector<std::uint32_t> words(word_at(bytes, 12) / 4);
    if (!words.empty()) std::memcpy(words.data(), block(word_at(bytes, 12)), words.size() * 4);
    const char* ids = reinterpret_cast<const char*>(block(word_at(bytes, 16)));
    const auto text = [&](std::uint32_t length) {
        return std::string(reinterpret_cast<const char*>(block(length)), length);
    };
    const nlohmann::json strings = nlohmann::json::parse(text(word_at(bytes, 20)));
    const nlohmann::json items = nlohmann::json::parse(text(word_at(bytes, 24)));
    b.records = nlohmann::json::array();
    // Block contents by index: the record numbers of their members.
    std::map<std::uint32_t, std::vector<std::uint32_t>> contents;
    std::size_t item = 0;
    for (std::uint32_t r = 0; r < b.n; ++r) {
        // Each record has eight words and, in the id block, 36 characters, both found by its
        // record number.
        const std::uint32_t* w = words.data() + 8 * r;
        const std::uint32_t kind = w[0] & 0xff;
        // A kind 12 record opens a block's contents: the next w[4] records are its members and are
        // not shown by themselves. At r = 5 with two members, 6 and 7 are noted and the loop goes
        // on at 8. Contents must come before the instances that use them, as contents.at throws on
        // an unknown index.
        if (kind == 12) {
            auto& members = contents[w[3]];
            for (std::uint32_t k = 1; k <= w[4]; ++k) members.push_back(r + k);
            r += w[4];
            continue;
        }
        if (kind == 11) {
            // An instance names its insert through the string table, or by its own id when w[4] is
            // all ones. Each member's id is then the prefix, the insert, a colon, the member's id
            // and the suffix, so two instances of one block get different ids.
            const std::string record_id(ids + 36 * r, 36);
            const std::string insert =
                w[4] == 0xffffffffu ? record_id : strings.at(w[4]).get<std::string>();
            const std::string prefix = strings.at(w[5]).get<std::string>() + insert + ":";
            const std::string suffix = strings.at(w[6]).get<std::string>();
            for (const std::uint32_t m : contents.at(w[3])) {
                const std::uint32_t* mw = words.data() + 8 * m;
                nlohmann::json rec = compact_record(
                    mw, floats, strings, prefix + std::string(ids + 36 * m, 36) + suffix);
                rec["m"]["insert_id"] = insert;
                rec["k"] = mw[0] & 0xff;
                rec["u"] = false;
                rec["n"] = mw[2];
                rec["o"] = b.floats.size();
                double sy = 1;
                // The six floats of the instance's transform start at its w[1]. The member's own
                // floats are left as they are, so the next instance can place them again.
                const auto placed = placed_kind_floats(mw[0] & 0xff, floats.data() + mw[1], mw[2],
                                                       &floats.at(w[1]), sy);
                // Column heights scale with the text's height. Heights that were not finite are
                // null by now and are passed over.
                if (rec.contains("g") && rec["g"].contains("columnHeights")) {
                    for (auto& h : rec["g"]["columnHeights"])
                        if (h.is_number()) h = h.get<double>() * sy;
                }
                b.floats.insert(b.floats.end(), placed.begin(), placed.end());
                b.records.push_back(rec);
            }
            continue;
        }
        nlohmann::json rec;
        std::size_t first = 0, count = 0;
        // A zero first word marks a record kept whole as JSON; these are taken from the items in
        // the order they occur. When "u" is true one more float follows the counted ones and must
        // be copied too.
        if (w[0] == 0) {
            rec = items.at(item++);
            first = rec["o"].get<std::size_t>();
            count = rec["n"].get<std::size_t>() + (rec["u"].get<bool>() ? 1 : 0);
        } else {
            rec = compact_record(w, floats, strings, std::string(ids + 36 * r, 36));
            rec["k"] = w[0] & 0xff;
            rec["u"] = false;
            first = w[1];
            count = w[2];
            rec["n"] = count;
        }
        // The offset is set anew because expanded instances shift everything behind them: "o" has
        // to point into b.floats, not into the floats that were read.
        rec["o"] = b.floats.size();
        b.floats.insert(b.floats.end(), floats.begin() + static_cast<std::ptrdiff_t>(first),
                        floats.begin() + static_cast<std::ptrdiff_t>(first + count));
        b.records.push_back(rec);
    }
    // These are set last, as the loop above still needs the record count from the header. Contents
    // with two members and two instances are five records in the bytes but four here.
    b.n = static_cast<std::uint32_t>(b.records.size());
    b.f = static_cast<std::uint32_t>(b.floats.size() * 8);
    b.j = static_cast<std::uint32_t>(b.records.dump().size());
    return b;
}

}  // namespace render_test

namespace render_test {

// One entity of every kind, plus an insert of a block holding a line and a text.
inline void add_every_kind(Document& doc) {
    add(doc, new_line({0, 0, 0}, {10, 5, 0}));
    add(doc, new_circle({1, 2, 0}, 3));
    add(doc, new_arc({1, 2, 0}, 3, 0.5, 2.5));
    Polyline pl = new_polyline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, true);
    // The polyline has three vertices but a single bulge, so the lists also meet a bulge list
    // shorter than the vertex list.
    pl.bulges = {0.5};
    add(doc, pl);
    add(doc, new_point({7, 8, 0}));
    // The quotes in the text make the writers escape it, and the column heights and y mirroring
    // set below bring in optional parts of a text record.
    TextEntity t = new_text({1, 1, 0}, "Hello \"q\"", 2.5);
    t.edit_rare().column_heights = {1.5, 2};
    t.mirror_y = true;
    add(doc, t);
    add(doc, new_ellipse({0, 0, 0}, {4, 0, 0}, 0.5));
    Spline sp = new_spline({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 2);
    sp.fit_points = {{0, 0, 0}};
    add(doc, sp);
    add(doc, new_xline({0, 0, 0}, {1, 0, 0}));
    add(doc, new_hatch("ANSI31", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}));
    add(doc, new_ray({0, 0, 0}, {0, 1, 0}));
    add(doc, new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {0, 5, 0}));
    add(doc, new_mline({{0, 0, 0}, {3, 3, 0}}));
    add(doc, new_region({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}));
    add(doc, new_wipeout({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}));
    add(doc, new_tolerance({1, 1, 0}, "{\\Fgdt;j}"));
    add(doc, new_underlay("plan.pdf", UnderlayType::Pdf, {3, 3, 0}));
    add(doc, new_viewport({5, 5, 0}, 10, 8));
    add(doc, new_attdef("TAG", "Prompt", "default", {2, 2, 0}, 2.5));
    add(doc, new_polyface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 2, -3}}));
    add(doc, new_polymesh(2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, false, false));
    add(doc, new_solid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}));
    add(doc, new_mleader(MLeaderContentNone{}));
    add(doc, new_table(0, 10, 2, 2));
    define_block(
        doc, "Blk",
        {on0(doc, new_line({0, 0, 0}, {1, 1, 0})), on0(doc, new_text({0, 0, 0}, "in block", 1))});
    // The reference stands away from the origin, so members drawn without its placement would show
    // at the wrong coordinates. The attribute adds a text that belongs to the reference and not to
    // the block.
    BlockEntity ref = new_block_entity("Blk", {50, 50, 0}, {});
    AttributeRef a;
    a.tag = "T";
    a.value = "v";
    a.height = 1;
    ref.attributes.push_back(a);
    add(doc, ref);
}

}  // namespace render_test
