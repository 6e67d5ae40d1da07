// Number, handle and text rendering of the DXF writer, and the version table.
#include "cad/dxf/writer_output.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cad/core/utf8.h"
#include "cad/dxf/reader_values.h"

namespace cad::dxf {

std::string format_dxf_real(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    std::string s = fmt::format("{}", value);
    auto e = s.find('e');
    if (e == std::string::npos) return s;

    // Expand d.ddde±x into plain positional notation.
    std::string mantissa = s.substr(0, e);
    int exponent = std::stoi(s.substr(e + 1));
    bool negative = mantissa.front() == '-';
    if (negative) mantissa.erase(0, 1);
    auto dot = mantissa.find('.');
    int point = static_cast<int>(dot == std::string::npos ? mantissa.size() : dot) + exponent;
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);
    std::string out = negative ? "-" : "";
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= static_cast<int>(digits.size())) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::string format_dxf_handle(std::uint64_t handle) { return fmt::format("{:X}", handle); }

std::string escape_dxf_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // A bad sequence is one U+FFFD and never takes the characters after it along.
        const char32_t c = core::next_utf8(text, i);
        // Past the first plane a five-digit escape cannot be told from a four-digit one
        // followed by a digit: such characters go as their UTF-16 surrogate pair.
        if (c > 0xFFFF) {
            const char32_t v = c - 0x10000;
            fmt::format_to(std::back_inserter(out), "\\U+{:04X}\\U+{:04X}",
                           static_cast<std::uint32_t>(0xD800 + (v >> 10)),
                           static_cast<std::uint32_t>(0xDC00 + (v & 0x3FF)));
        } else {
            fmt::format_to(std::back_inserter(out), "\\U+{:04X}", static_cast<std::uint32_t>(c));
        }
    }
    return out;
}

namespace {

constexpr std::string_view R2000[] = {
    "LINE",    "CIRCLE", "ARC",    "POINT",     "TEXT",  "MTEXT", "LWPOLYLINE", "POLYLINE",
    "ELLIPSE", "SPLINE", "INSERT", "DIMENSION", "HATCH", "SOLID", "RAY",        "XLINE"};
constexpr std::string_view R2004[] = {"LINE",      "CIRCLE",     "ARC",      "POINT",   "TEXT",
                                      "MTEXT",     "LWPOLYLINE", "POLYLINE", "ELLIPSE", "SPLINE",
                                      "INSERT",    "DIMENSION",  "HATCH",    "SOLID",   "WIPEOUT",
                                      "TOLERANCE", "RAY",        "XLINE"};
constexpr std::string_view R2007[] = {"LINE",      "CIRCLE",      "ARC",      "POINT",   "TEXT",
                                      "MTEXT",     "LWPOLYLINE",  "POLYLINE", "ELLIPSE", "SPLINE",
                                      "INSERT",    "DIMENSION",   "HATCH",    "SOLID",   "WIPEOUT",
                                      "TOLERANCE", "PDFUNDERLAY", "RAY",      "XLINE"};
constexpr std::string_view R2013[] = {
    "LINE",        "CIRCLE",   "ARC",         "POINT",     "TEXT",        "MTEXT",
    "LWPOLYLINE",  "POLYLINE", "ELLIPSE",     "SPLINE",    "INSERT",      "DIMENSION",
    "HATCH",       "SOLID",    "WIPEOUT",     "TOLERANCE", "PDFUNDERLAY", "DWFUNDERLAY",
    "DGNUNDERLAY", "VIEWPORT", "ATTDEF",      "PFACE",     "XLINE",       "RAY",
    "MLINE",       "REGION",   "MULTILEADER", "TABLE"};

}  // namespace

const std::array<DxfVersion, 6> DXF_VERSIONS = {{
    {"AC1015", R2000},
    {"AC1018", R2004},
    {"AC1021", R2007},
    {"AC1024", R2007},
    {"AC1027", R2013},
    {"AC1032", R2013},
}};

bool dxf_version_admits(std::string_view version, std::string_view gate_name) {
    for (const auto& v : DXF_VERSIONS) {
        if (v.version != version) continue;
        for (auto name : v.entity_names)
            if (name == gate_name) return true;
        return false;
    }
    return false;
}

void DxfOutput::code_line(int code) { fmt::format_to(std::back_inserter(out_), "{:>3}\n", code); }

void DxfOutput::value_line(std::string_view value) {
    for (char c : value) {
        if (c == '\n') {
            out_ += "\\P";
        } else if (c != '\r') {
            out_.push_back(c);
        }
    }
    out_.push_back('\n');
}

void DxfOutput::text(int code, std::string_view value) {
    code_line(code);
    value_line(value);
}

void DxfOutput::escaped(int code, std::string_view value) {
    code_line(code);
    if (unicode_escapes_) {
        value_line(escape_dxf_text(value));
    } else if (core::is_valid_utf8(value)) {
        value_line(value);
    } else {
        value_line(core::to_valid_utf8(value));
    }
}

void DxfOutput::integer(int code, std::int64_t value) {
    code_line(code);
    fmt::format_to(std::back_inserter(out_), "{}\n", value);
}

void DxfOutput::real(int code, double value) {
    code_line(code);
    out_ += format_dxf_real(value);
    out_.push_back('\n');
}

namespace {

// An angle read back from its degrees and written again must give the same degrees, or a save
// would not be a fixed point: an angle made in radians (by a command) can land on degrees whose
// conversion there and back moves the last bit. Such values are walked to the degrees that
// convert back to themselves; where the walk circles, the least of the circle is written.
double stable_degrees(double radians) {
    constexpr double kRadToDeg = 57.29577951308232;
    double d = radians * kRadToDeg;
    if (!std::isfinite(d)) return d;
    double seen[8];
    for (double& s : seen) {
        const double next = (d * kDegToRad) * kRadToDeg;
        if (next == d) return d;
        s = d = next;
    }
    return std::min({seen[4], seen[5], seen[6], seen[7]});
}

}  // namespace

void DxfOutput::degrees(int code, double radians) { real(code, stable_degrees(radians)); }

void DxfOutput::handle(int code, std::uint64_t handle) {
    code_line(code);
    fmt::format_to(std::back_inserter(out_), "{:X}\n", handle);
}

void DxfOutput::point(int code, double x, double y) {
    real(code, x);
    real(code + 10, y);
}

void DxfOutput::point(int code, double x, double y, double z) {
    real(code, x);
    real(code + 10, y);
    real(code + 20, z);
}

}  // namespace cad::dxf
