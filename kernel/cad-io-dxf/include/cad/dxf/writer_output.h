// The line format of the DXF text the kernel writes: right-aligned group codes, LF line ends,
// shortest round-trip reals without exponent, upper-case hexadecimal handles, escaped text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cad::dxf {

// Shortest decimal text that reads back as the same double, never in exponent form:
// 1 -> "1", 0.0625 -> "0.0625", 1e-7 -> "0.0000001", -0.0 -> "-0", NaN -> "NaN", inf -> "inf".
std::string format_dxf_real(double value);

// Upper-case hexadecimal without prefix or leading zeros: 255 -> "FF", 0 -> "0".
std::string format_dxf_handle(std::uint64_t handle);

// Copies characters below U+0080 and turns every other character into "\U+XXXX" (four
// upper-case hex digits); characters past U+FFFF become their surrogate pair "\U+D8XX\U+DCXX",
// an ill-formed sequence becomes "\U+FFFD". Nothing else is changed. Only files of R2004 and
// earlier need it: later ones are UTF-8.
std::string escape_dxf_text(std::string_view text);

// One DXF version and the entity names it admits.
struct DxfVersion {
    std::string_view version;
    std::span<const std::string_view> entity_names;
};

extern const std::array<DxfVersion, 6> DXF_VERSIONS;
inline constexpr std::string_view DXF_OUTPUT_VERSION = "AC1027";

// True when `version` admits the entity gate name (exact, case-sensitive).
bool dxf_version_admits(std::string_view version, std::string_view gate_name);

// Appends group pairs to one growing text. Values that would break the line structure (line
// feeds, carriage returns) are written as the DXF paragraph code "\P" and dropped respectively.
class DxfOutput {
public:
    // `unicode_escapes`: names and texts go as "\U+XXXX" escapes (files of R2004 and earlier);
    // otherwise as UTF-8, as files of R2007 and later are.
    explicit DxfOutput(std::string& out, bool unicode_escapes = false)
        : out_(out), unicode_escapes_(unicode_escapes) {}

    void text(int code, std::string_view value);     // as stored
    void escaped(int code, std::string_view value);  // names and texts of the file's encoding
    void integer(int code, std::int64_t value);
    void real(int code, double value);
    void degrees(int code, double radians);  // written in degrees
    void handle(int code, std::uint64_t handle);
    void point(int code, double x, double y);            // code, code + 10
    void point(int code, double x, double y, double z);  // code, code + 10, code + 20

    std::string& buffer() { return out_; }

private:
    void code_line(int code);
    void value_line(std::string_view value);

    std::string& out_;
    bool unicode_escapes_ = false;
};

}  // namespace cad::dxf
