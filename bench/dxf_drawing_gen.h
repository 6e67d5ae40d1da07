// A generated DXF drawing of mixed entities for the reader benchmarks: layers, a block with an
// attribute definition, and entities of the common kinds in a fixed rotation, deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace cad::bench {

// Generates DXF text as pairs of lines, a group code and then its value, appended to a string that
// the caller owns and must keep alive while the builder is used. The drawing is written in reading
// order: header, layer and style tables, one block, then the entities, whose kind, layer and
// colour follow from their index. Coordinates come from a small generator with a fixed starting
// state, so repeated calls in one build give the same text.
class DxfTextBuilder {
public:
    explicit DxfTextBuilder(std::string& out) : out_(out) {}

    void pair(int code, std::string_view value) {
        // Codes are right-aligned in three columns, so 0 is written with two leading spaces and
        // 370 with none.
        fmt::format_to(std::back_inserter(out_), "{:>3}\n{}\n", code, value);
    }
    void pair(int code, int value) {
        fmt::format_to(std::back_inserter(out_), "{:>3}\n{}\n", code, value);
    }
    // The separate name matters: a call such as real(50, 30) turns the literal into a double,
    // where pair would choose its int overload.
    void real(int code, double value) {
        fmt::format_to(std::back_inserter(out_), "{:>3}\n{}\n", code, value);
    }
    void point(int code, double x, double y) {
        real(code, x);
        // DXF keeps the y of a point ten codes above its x, and z twenty above: 10, 20, 30 for the
        // first point.
        real(code + 10, y);
    }
    void point3(int code, double x, double y, double z = 0.0) {
        point(code, x, y);
        real(code + 20, z);
    }

private:
    std::string& out_;
};

// Reals with a few decimals, as drawings usually hold them.
class Coords {
public:
    double next() {
        // The product is meant to wrap modulo 2^64, which unsigned arithmetic defines.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the upper 31 are used.
        // Results run from 0 to 999.999 in steps of 0.001.
        return static_cast<double>((state_ >> 33) % 1000000) / 1000.0;
    }

private:
    std::uint64_t state_ = 42;
};

inline constexpr int kBenchLayers = 12;

// The index alone picks the kind, layer and colour: i = 25 gives a SPLINE on Layer-1 with colour
// 26.
inline void write_entity(DxfTextBuilder& w, Coords& c, std::size_t i) {
    const std::string layer = fmt::format("Layer-{}", i % kBenchLayers);
    auto head = [&](std::string_view name) {
        // Code 0 starts a new record, so it has to come before everything else of the entity.
        w.pair(0, name);
        w.pair(8, layer);
        // Every fifth entity gets its own colour, from 1 to 255; this leaves out 0 and 256, which
        // DXF reserves for "by block" and "by layer".
        if (i % 5 == 0) w.pair(62, static_cast<int>(1 + i % 255));
    };
    // All sixteen remainders have a case, so each index writes an entity; three of them are lines.
    switch (i % 16) {
        case 0:
        case 13:
        case 15:
            head("LINE");
            w.point3(10, c.next(), c.next());
            w.point3(11, c.next(), c.next());
            break;
        case 1:
            head("CIRCLE");
            w.point3(10, c.next(), c.next());
            // The added 0.5 keeps the radius above zero when the generator returns 0.
            w.real(40, c.next() / 10 + 0.5);
            break;
        case 2:
            head("ARC");
            w.point3(10, c.next(), c.next());
            w.real(40, c.next() / 10 + 0.5);
            w.real(50, 15.5);
            w.real(51, 200.25);
            break;
        case 3:
            head("LWPOLYLINE");
            // Must equal the number of vertices written by the loop below.
            w.pair(90, 5);
            w.pair(70, 1);
            for (int k = 0; k < 5; ++k) {
                w.point(10, c.next(), c.next());
                // A bulge is the tangent of a quarter of the arc's angle; 0.41421356 is tan 22.5°,
                // so the segment after the third vertex is a 90° arc.
                if (k == 2) w.real(42, 0.41421356);
            }
            break;
        case 4:
            head("TEXT");
            w.point3(10, c.next(), c.next());
            w.real(40, 2.5);
            // The doubled backslashes put literal \U+ sequences in the file, so the reader has to
            // decode them.
            w.pair(1, fmt::format("Room {} \\U+4E2D\\U+6587", i));
            w.real(50, 30);
            break;
        case 5:
            head("MTEXT");
            w.point3(10, c.next(), c.next());
            w.real(40, 3.5);
            w.real(41, 60);
            w.pair(71, 1);
            // Long text comes in code 3 chunks, with the last piece in code 1, so the order of
            // these two pairs matters.
            w.pair(3, "A paragraph that is long enough to be split into chunks by the writer, ");
            w.pair(1, fmt::format("\\Pline {} of the note", i));
            break;
        case 6:
            head("INSERT");
            // Announces that attributes follow; the SEQEND record below closes them.
            w.pair(66, 1);
            w.pair(2, "DOOR");
            w.point3(10, c.next(), c.next());
            w.real(41, 1.5);
            w.real(42, 1.5);
            w.real(50, 90);
            w.pair(0, "ATTRIB");
            w.pair(8, layer);
            w.point3(10, c.next(), c.next());
            w.real(40, 2.5);
            w.pair(1, fmt::format("D{}", i));
            w.pair(2, "TAG");
            w.pair(70, 0);
            w.pair(0, "SEQEND");
            break;
        case 7:
            head("POLYLINE");
            w.pair(66, 1);
            // Flag 8 marks a 3D polyline, which is why the vertices below also get a random z.
            w.pair(70, 8);
            for (int k = 0; k < 4; ++k) {
                w.pair(0, "VERTEX");
                w.pair(8, layer);
                w.point3(10, c.next(), c.next(), c.next());
            }
            w.pair(0, "SEQEND");
            break;
        case 8:
            head("ELLIPSE");
            w.point3(10, c.next(), c.next());
            w.point3(11, 10, 0);
            w.real(40, 0.5);
            w.real(41, 0);
            w.real(42, 6.283185307179586);
            break;
        case 9:
            head("SPLINE");
            w.pair(70, 8);
            w.pair(71, 3);
            // Eight knots fit four control points of degree 3: 4 + 3 + 1. The repeated ends make
            // the curve start and finish at its outer control points.
            for (double k : {0, 0, 0, 0, 1, 1, 1, 1}) w.real(40, k);
            for (int k = 0; k < 4; ++k) w.point3(10, c.next(), c.next());
            break;
        // The braces give x and y their own scope; without them the later case labels would jump
        // past their initialisation and not compile.
        case 10: {
            head("HATCH");
            double x = c.next(), y = c.next();
            w.point3(10, 0, 0);
            w.pair(2, "ANSI31");
            w.pair(70, 0);
            w.pair(71, 0);
            w.pair(91, 1);
            w.pair(92, 3);
            // Says that the boundary has bulges, so each of the four vertices below carries a code
            // 42, even when it is 0.
            w.pair(72, 1);
            w.pair(73, 1);
            w.pair(93, 4);
            w.point(10, x, y);
            w.real(42, 0);
            w.point(10, x + 10, y);
            w.real(42, 0.5);
            w.point(10, x + 10, y + 10);
            w.real(42, 0);
            w.point(10, x, y + 10);
            w.real(42, 0);
            w.pair(97, 0);
            w.pair(75, 0);
            w.pair(76, 1);
            w.real(52, 0);
            w.real(41, 1);
            w.pair(78, 1);
            w.real(53, 45);
            w.point(43, 0, 0);
            w.point(45, -2.2450640303, 2.2450640303);
            w.pair(79, 0);
            break;
        }
        case 11: {
            head("DIMENSION");
            double x = c.next(), y = c.next();
            w.pair(2, "*D1");
            w.point3(10, x, y + 10);
            w.point3(11, x + 5, y + 11);
            w.pair(70, 32);
            w.pair(3, "ISO-25");
            w.point3(13, x, y);
            w.point3(14, x + 10, y);
            w.real(50, 0);
            break;
        }
        case 12:
            head("POINT");
            w.point3(10, c.next(), c.next());
            break;
        case 14:
            head("SOLID");
            // SOLID lists its corners in zigzag order, so these four make a unit square and not a
            // bow tie.
            w.point3(10, 0, 0);
            w.point3(11, 1, 0);
            w.point3(12, 0, 1);
            w.point3(13, 1, 1);
            break;
    }
}

// The whole drawing as DXF text, with `entities` records in the ENTITIES section.
inline std::string generate_dxf_drawing(std::size_t entities) {
    std::string out;
    // Only an estimate to avoid repeated growth; the string still grows if the text turns out
    // longer.
    out.reserve(entities * 140 + 4096);
    DxfTextBuilder w(out);
    Coords c;
    w.pair(0, "SECTION");
    w.pair(2, "HEADER");
    w.pair(9, "$ACADVER");
    w.pair(1, "AC1027");
    w.pair(9, "$INSUNITS");
    w.pair(70, 4);
    w.pair(9, "$LTSCALE");
    w.real(40, 1.0);
    w.pair(0, "ENDSEC");

    w.pair(0, "SECTION");
    w.pair(2, "TABLES");
    w.pair(0, "TABLE");
    w.pair(2, "LAYER");
    // The names must match those built in write_entity, which takes the index modulo the same
    // constant.
    for (int k = 0; k < kBenchLayers; ++k) {
        w.pair(0, "LAYER");
        w.pair(2, fmt::format("Layer-{}", k));
        w.pair(70, 0);
        w.pair(62, 1 + k);
        w.pair(6, "Continuous");
        w.pair(370, -3);
    }
    w.pair(0, "ENDTAB");
    w.pair(0, "TABLE");
    w.pair(2, "STYLE");
    w.pair(0, "STYLE");
    w.pair(2, "Notes");
    w.pair(3, "simplex.shx");
    w.pair(0, "ENDTAB");
    w.pair(0, "ENDSEC");

    w.pair(0, "SECTION");
    w.pair(2, "BLOCKS");
    w.pair(0, "BLOCK");
    // The INSERT records refer to this name, and their ATTRIB carries the same tag as the ATTDEF
    // below.
    w.pair(2, "DOOR");
    w.pair(70, 2);
    w.point3(10, 0, 0);
    w.pair(0, "LINE");
    w.pair(8, "0");
    w.point3(10, 0, 0);
    w.point3(11, 0, 10);
    w.pair(0, "ARC");
    w.pair(8, "0");
    w.point3(10, 0, 0);
    w.real(40, 10);
    w.real(50, 0);
    w.real(51, 90);
    w.pair(0, "ATTDEF");
    w.pair(8, "0");
    w.point3(10, 2, 2);
    w.real(40, 2.5);
    w.pair(1, "D");
    w.pair(3, "Door number");
    w.pair(2, "TAG");
    w.pair(70, 0);
    w.pair(0, "ENDBLK");
    w.pair(0, "ENDSEC");

    w.pair(0, "SECTION");
    w.pair(2, "ENTITIES");
    // Any count of 16 or more covers all the kinds; a count of 0 leaves an empty but properly
    // closed section.
    for (std::size_t i = 0; i < entities; ++i) write_entity(w, c, i);
    w.pair(0, "ENDSEC");
    w.pair(0, "EOF");
    return out;
}

}  // namespace cad::bench
