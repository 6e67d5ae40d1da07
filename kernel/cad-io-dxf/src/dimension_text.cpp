// The look a dimension is drawn with (its style's settings under its own overrides) and its text:
// the measured value in the style's units and precision, DIMPOST, prefixes and tolerances.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "cad/core/dimension_points.h"
#include "writer_dimension.h"

namespace cad::dxf::detail {

using namespace cad::core;

// Resolves each number in three steps: the entity's override if there is one and it is finite,
// else the style's value, or the standard style's when `style` is null. Sizes come back as
// magnitudes already multiplied by the scale, while factors, tolerances and counts stay unscaled,
// so callers must not apply DIMSCALE again.
DimensionLook dimension_look(const DimensionEntity& e, const DimStyle* style) {
    const DimStyle fallback = standard_dim_style();
    const DimStyle& s = style ? *style : fallback;
    auto setting = [&](const char* name, double value) {
        if (e.overrides) {
            auto it = e.overrides->values.find(name);
            if (it != e.overrides->values.end() && std::isfinite(it->second)) return it->second;
        }
        return value;
    };
    auto whole = [&](const char* name, int value) {
        return static_cast<int>(std::lround(setting(name, value)));
    };
    double scale = setting("DIMSCALE", s.dimscale);
    // Written as a negated test so that NaN fails it too, as well as zero and negatives. The scale
    // must be settled first, since the sizes below are multiplied by it.
    if (!(scale > 0)) scale = 1.0;
    DimensionLook l;
    l.arrow = std::fabs(setting("DIMASZ", s.dimasz)) * scale;
    l.text = std::fabs(setting("DIMTXT", s.dimtxt)) * scale;
    if (!(l.text > 1e-12)) l.text = 2.5 * scale;
    l.offset = std::fabs(setting("DIMEXO", s.dimexo)) * scale;
    l.extension = std::fabs(setting("DIMEXE", s.dimexe)) * scale;
    l.gap = std::fabs(setting("DIMGAP", s.dimgap)) * scale;
    l.tick = std::fabs(setting("DIMTSZ", s.dimtsz)) * scale;
    l.line_extension = std::fabs(setting("DIMDLE", s.dimdle)) * scale;
    l.lfac = setting("DIMLFAC", s.dimlfac);
    if (!(l.lfac > 0)) l.lfac = 1.0;
    l.tfac = setting("DIMTFAC", s.dimtfac);
    if (!(l.tfac > 0)) l.tfac = 1.0;
    l.tad = whole("DIMTAD", s.dimtad);
    l.dec = whole("DIMDEC", s.dimdec);
    l.tdec = whole("DIMTDEC", s.dimtdec);
    l.adec = whole("DIMADEC", s.dimadec);
    l.lunit = whole("DIMLUNIT", s.dimlunit);
    l.zin = whole("DIMZIN", s.dimzin);
    l.tol = whole("DIMTOL", s.dimtol) != 0;
    l.tp = setting("DIMTP", s.dimtp);
    l.tm = setting("DIMTM", s.dimtm);
    const int dsep = whole("DIMDSEP", s.dimdsep);
    // The setting is a character code: 44 gives ','. Anything outside printable ASCII, and the
    // space itself, falls back to '.'.
    l.dsep = dsep > 32 && dsep < 127 ? static_cast<char>(dsep) : '.';
    // Overrides are looked up for numbers only; these two texts come from the style alone.
    l.post = s.dimpost;
    l.arrow_block = s.dimblk.value_or("");
    return l;
}

namespace {

// A fixed-point number with `dec` decimals (-1: up to four, trailing zeros dropped), never "-0".
std::string fixed(double v, int dec, int zin, char dsep) {
    const bool shortest = dec < 0;
    dec = shortest ? 4 : std::min(dec, 8);
    std::string s = fmt::format("{:.{}f}", v, dec);
    // The check for a point keeps whole numbers intact: without it "100" at zero decimals would be
    // stripped to "1".
    if ((shortest || (zin & 8)) && s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    // A small negative value can round to "-0.00"; it loses its sign here, while "-0.05" has
    // another digit and keeps it.
    if (s.rfind("-0", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    if ((zin & 4) && s.rfind("0.", 0) == 0) s.erase(0, 1);
    if ((zin & 4) && s.rfind("-0.", 0) == 0) s.erase(1, 1);
    // The separator is swapped last because the steps above look for '.'.
    if (dsep != '.') {
        if (auto at = s.find('.'); at != std::string::npos) s[at] = dsep;
    }
    return s;
}

// Inches as a whole number and a reduced fraction with denominator 2^dec ("14 1/2").
std::string fraction(double inches, int dec) {
    const int den = 1 << std::clamp(dec < 0 ? 4 : dec, 0, 8);
    const bool negative = inches < 0;
    // Rounding the total count of parts before splitting lets a carry reach the whole number: 0.99
    // in quarters is 4 parts, so "1" and not "4/4". For 14.5 in sixteenths, n is 232, giving 14
    // and 8/16, which the loop reduces to 1/2.
    long long n = std::llround(std::fabs(inches) * den);
    long long whole = n / den, num = n % den;
    long long d = den;
    while (num != 0 && num % 2 == 0) num /= 2, d /= 2;
    // A negative value that rounds to nothing gets no sign.
    std::string s = negative && n != 0 ? "-" : "";
    if (num == 0) return s + std::to_string(whole);
    if (whole != 0) s += std::to_string(whole) + " ";
    return s + std::to_string(num) + "/" + std::to_string(d);
}

}  // namespace

std::string format_measurement(double v, const DimensionLook& look, bool angle) {
    if (!std::isfinite(v)) v = 0.0;
    if (angle) return fixed(v, look.adec, 0, look.dsep);
    switch (look.lunit) {
        case 1:
            return fmt::format("{:.{}E}", v, std::clamp(look.dec < 0 ? 4 : look.dec, 0, 8));
        case 3:
        case 4: {
            const bool negative = v < 0;
            const double a = std::fabs(v);
            long long feet = static_cast<long long>(std::floor(a / 12.0));
            double inches = a - 12.0 * static_cast<double>(feet);
            std::string in = look.lunit == 3 ? fixed(inches, look.dec, look.zin, look.dsep)
                                             : fraction(inches, look.dec);
            // Inches can round up to a full foot: 23.99 in quarters splits into 1 foot and 11.99,
            // which prints as "12", so it becomes 2'-0".
            if (in == "12") ++feet, in = "0";
            std::string s = negative ? "-" : "";
            if (feet != 0 || (look.zin & 3) == 1 || (look.zin & 3) == 2) {
                s += std::to_string(feet) + "'-";
            }
            return s + in + "\"";
        }
        case 5:
            return fraction(v, look.dec);
        default:
            return fixed(v, look.dec, look.zin, look.dsep);
    }
}

std::string dimension_text(const DimensionEntity& e, double measurement, const DimensionLook& look,
                           const std::string& prefix, const std::string& suffix) {
    // A single space as override suppresses the text altogether, tolerances included; an empty
    // override means the measured value.
    if (e.text_override == " ") return {};
    // The degree suffix is what selects angular formatting, so a caller measuring an angle must
    // pass exactly "%%d".
    std::string value = format_measurement(measurement, look, suffix == "%%d");
    if (auto at = look.post.find("<>"); at != std::string::npos) {
        value = look.post.substr(0, at) + value + look.post.substr(at + 2);
    } else {
        value += look.post;
    }
    value = prefix + value + suffix;
    std::string text = e.text_override.empty() ? value : e.text_override;
    if (!e.text_override.empty()) {
        for (auto at = text.find("<>"); at != std::string::npos; at = text.find("<>", at)) {
            text.replace(at, 2, value);
            // Skips past the inserted value; if that contained "<>" itself, searching it again
            // would never end.
            at += value.size();
        }
    }
    double up = e.tolerance_upper, low = e.tolerance_lower;
    const bool own = std::fabs(up) > 1e-12 || std::fabs(low) > 1e-12;
    // Without tolerances of its own a dimension shows its style's.
    if (look.tol && !own) up = look.tp, low = look.tm;
    if (look.tol || own) {
        // Tolerances are written as decimals with their own precision even when the measurement is
        // in feet or fractions; separator and zero suppression carry over from the copied look.
        DimensionLook t = look;
        t.dec = look.tdec;
        t.lunit = 2;
        t.post.clear();
        // Equal limits collapse into one plus-minus value: 0.1 and 0.1 at two decimals give
        // "%%p0.10", while 0.2 and 0.1 give the stack "\S+0.20^-0.10;".
        if (std::fabs(up - low) <= 1e-12) {
            // A zero tolerance reads ±0 whatever the tolerance precision.
            text += "%%p" + (std::fabs(up) <= 1e-12 ? std::string("0") : format_measurement(up, t));
        } else {
            const std::string stack =
                "\\S+" + format_measurement(up, t) + "^-" + format_measurement(low, t) + ";";
            // The braces confine the height change to the stack. A factor of 0.5 gives "\H0.5x;",
            // always with '.', whatever separator the dimension uses.
            text += std::fabs(look.tfac - 1.0) > 1e-12
                        ? "{\\H" + fixed(look.tfac, -1, 0, '.') + "x;" + stack + "}"
                        : stack;
        }
    }
    return text;
}

// With no style given, the look is the standard style under the entity's own overrides.
std::string dimension_text(const DimensionEntity& e, double measurement) {
    return dimension_text(e, measurement, dimension_look(e, nullptr));
}

bool text_placed_by_user(const DimensionEntity& e) { return dimension_text_placed_by_user(e); }

Point3D ordinate_origin(const DimensionEntity& e, const DimOrdinate& o) {
    return dimension_ordinate_origin(e, o);
}

}  // namespace cad::dxf::detail
