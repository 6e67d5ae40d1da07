// The DWG import information: one table per concept, written as indented JSON with the keys in
// declaration order, and the report, recommendation and options built on the entity table.
#include "cad/wasm/dwg_info.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cad/cmd/messages.h"
#include "cad/core/text_case.h"

namespace cad::wasm {

namespace {

using ojson = nlohmann::ordered_json;

// Answers questions about DWG import from constant tables; no DWG data is read here. The row
// builders turn each table into a JSON array, which the exported functions write alone or together
// in one object. The report builder works from counts given as text and looks each name up in the
// entity table. The recommendation reads such a report back and reduces it to one word, so the
// keys and value types the report writes must stay in step with what the recommendation checks.
struct VersionRow {
    const char* name;
    const char* code;
    const char* status;
    // An id rather than text, so the table can be constexpr while the wording is looked up each
    // time the JSON is built.
    cmd::MsgId note;
};
// The array size must equal the number of rows: one row too many does not compile, while one too
// few leaves a row of null pointers that version_matrix would try to turn into text. The report
// does not consult this table; it compares the version with its own literal.
constexpr std::array<VersionRow, 7> kVersions = {{
    {"R2000", "AC1015", "Full", cmd::MsgId::kDwgVersionFull},
    {"R14", "AC1014", "Partial", cmd::MsgId::kDwgVersionR14},
    {"R13", "AC1013", "Partial", cmd::MsgId::kDwgVersionR13},
    {"R2004", "AC1018", "Unsupported", cmd::MsgId::kDwgVersionCompressed},
    {"R2007+", "AC1021+", "Unsupported", cmd::MsgId::kDwgVersionHeaderOnly},
    {"R2013+", "AC1027+", "Unsupported", cmd::MsgId::kDwgVersionHeaderOnly},
    {"R2018+", "AC1032+", "Unsupported", cmd::MsgId::kDwgVersionHeaderOnly},
}};

struct EntityRow {
    const char* name;
    bool supported;
};
// Decides the "supported" flag of report rows through is_dwg_entity_supported, so a change here
// alters reports as well as the entity matrix.
constexpr std::array<EntityRow, 21> kEntities = {{
    {"LINE", true},         {"CIRCLE", true},     {"ARC", true},       {"LWPOLYLINE", true},
    {"TEXT", true},         {"POINT", true},      {"INSERT", true},    {"ELLIPSE", true},
    {"POLYLINE", true},     {"DIMENSION", false}, {"HATCH", false},    {"MTEXT", false},
    {"3DSOLID", false},     {"BODY", false},      {"REGION", false},   {"SURFACE", false},
    {"MULTILEADER", false}, {"SPLINE", false},    {"VIEWPORT", false}, {"ATTDEF", false},
    {"ATTRIB", false},
}};

struct PathRow {
    const char* name;
    cmd::MsgId description;
    const char* status;
    // A percentage; the JSON library writes this byte type as a number, not as a character.
    std::uint8_t coverage;
};
constexpr std::array<PathRow, 4> kPaths = {{
    {"Desktop Native (cad-io-dwg)", cmd::MsgId::kDwgPathNative, "ready", 60},
    {"WASM Bridge (web)", cmd::MsgId::kDwgPathWasm, "planned", 0},
    {"DXF Conversion (desktop tool)", cmd::MsgId::kDwgPathConvert, "wip", 30},
    {"Cloud Conversion API", cmd::MsgId::kDwgPathCloud, "not-implemented", 0},
}};

struct LimitationRow {
    cmd::MsgId description;
    const char* severity;
};
constexpr std::array<LimitationRow, 10> kLimitations = {{
    {cmd::MsgId::kDwgLimitCompressed, "High"},
    {cmd::MsgId::kDwgLimitSolids, "Critical"},
    {cmd::MsgId::kDwgLimitComplex, "High"},
    {cmd::MsgId::kDwgLimitBlocks, "Medium"},
    {cmd::MsgId::kDwgLimitXrefPaths, "Medium"},
    {cmd::MsgId::kDwgLimitProxies, "Medium"},
    {cmd::MsgId::kDwgLimitEncrypted, "Critical"},
    {cmd::MsgId::kDwgLimitWasm, "High"},
    {cmd::MsgId::kDwgLimitTables, "Medium"},
    {cmd::MsgId::kDwgLimitLargeFiles, "Low"},
}};

// A fixed figure, not computed from the tables: editing a row does not move it.
constexpr double kOverallConfidence = 0.45;
constexpr const char* kSummary =
    "DWG import via cad-io-dwg AC1015 (R2000) subset; desktop path ready, WASM bridge planned; "
    "8/15 entity types supported; 2004+ versions header-only.";

// Every text in the value must be valid UTF-8, since dump with its default error handling throws
// on anything else. That matters for the report, which carries the caller's own strings.
std::string write(const ojson& j) { return j.dump(2); }

// The tables' notes in the system's own language.
std::string dwg_info_text(cmd::MsgId id) { return cmd::message_text(cmd::msg(id)); }

ojson version_matrix() {
    ojson rows = ojson::array();
    for (const VersionRow& r : kVersions) {
        rows.push_back({{"version_name", r.name},
                        {"version_code", r.code},
                        {"status", r.status},
                        {"note", dwg_info_text(r.note)}});
    }
    return rows;
}

ojson entity_matrix() {
    ojson rows = ojson::array();
    // Each inner pair starts with a string, so the library reads the braces as an object with two
    // keys, not as an array of arrays.
    for (const EntityRow& r : kEntities)
        rows.push_back({{"entity_name", r.name}, {"supported", r.supported}});
    return rows;
}

ojson import_paths() {
    ojson rows = ojson::array();
    for (const PathRow& r : kPaths) {
        rows.push_back({{"path_name", r.name},
                        {"description", dwg_info_text(r.description)},
                        {"status", r.status},
                        {"coverage_percent", r.coverage}});
    }
    return rows;
}

ojson limitations() {
    ojson rows = ojson::array();
    for (const LimitationRow& r : kLimitations)
        rows.push_back({{"description", dwg_info_text(r.description)}, {"severity", r.severity}});
    return rows;
}

std::string_view trim(std::string_view s) { return core::trim_whitespace(s); }

// Accepts decimal digits after at most one plus sign, within 32 bits: "+12" gives 12, while "",
// "+", "-3", "1.5" and "4294967296" give none.
std::optional<std::uint32_t> parse_count(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so v is at most 4294967295 before the next multiplication and
        // the 64-bit sum cannot overflow, however long the text is.
        if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

// The order is part of the contract: dwg_import_recommendation addresses the values by position (3
// the entities, 7 the rate, 8 the warnings, 9 the errors) and also takes a report given as a plain
// array in this order.
constexpr std::array<const char*, 11> kReportKeys = {
    "file_path",      "version_detected", "version_status",    "entities",
    "total_entities", "success_count",    "skipped_count",     "success_rate",
    "warnings",       "errors",           "import_duration_ms"};

// JSON text with no key given twice in any object.
std::optional<nlohmann::json> parse_strict(const std::string& text) {
    // One set of keys for each object still open, innermost last, so the same key in a nested or
    // neighbouring object is no duplicate.
    std::vector<std::set<std::string>> keys;
    bool duplicate = false;
    // The parser by itself accepts a repeated key without complaint, so the callback watches the
    // keys as they are read. It returns true throughout because it only observes; false would drop
    // the value from the result.
    auto cb = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (event == E::object_start) keys.emplace_back();
        if (event == E::object_end && !keys.empty()) keys.pop_back();
        if (event == E::key && !keys.empty())
            duplicate = duplicate || !keys.back().insert(parsed.get<std::string>()).second;
        return true;
    };
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line tests.
    nlohmann::json j = nlohmann::json::parse(text, cb, false);
    if (j.is_discarded() || duplicate) return std::nullopt;
    return j;
}

// An empty array passes, which is what a report without warnings or errors holds.
bool is_text_list(const nlohmann::json& j) {
    if (!j.is_array()) return false;
    for (const auto& v : j)
        if (!v.is_string()) return false;
    return true;
}

// Parsed integers without a minus sign are stored as unsigned, so 7 passes while -1, 7.0 and
// 4294967296 do not.
bool is_u32(const nlohmann::json& j) {
    return j.is_number_unsigned() && j.get<std::uint64_t>() <= 0xFFFFFFFFu;
}

// Takes a row either as an object with the four keys, where further keys are ignored, or as an
// array of exactly four values in the order of kKeys. Every path that reaches the final check has
// filled all four pointers.
bool is_entity_row(const nlohmann::json& j) {
    const nlohmann::json* v[4];
    static constexpr std::array<const char*, 4> kKeys = {"entity_type", "count_success",
                                                         "count_skipped", "supported"};
    if (j.is_object()) {
        for (std::size_t i = 0; i < 4; ++i) {
            auto it = j.find(kKeys[i]);
            if (it == j.end()) return false;
            v[i] = &*it;
        }
    } else if (j.is_array() && j.size() == 4) {
        for (std::size_t i = 0; i < 4; ++i) v[i] = &j[i];
    } else {
        return false;
    }
    return v[0]->is_string() && is_u32(*v[1]) && is_u32(*v[2]) && v[3]->is_boolean();
}

}  // namespace

std::string dwg_version_matrix_json() { return write(version_matrix()); }
std::string dwg_entity_matrix_json() { return write(entity_matrix()); }
std::string dwg_import_paths_json() { return write(import_paths()); }
std::string dwg_limitations_json() { return write(limitations()); }

// Nests the arrays as JSON values; the texts of the single-table functions would end up here as
// quoted strings.
std::string dwg_honesty_matrix_json() {
    ojson j;
    j["version_matrix"] = version_matrix();
    j["entity_matrix"] = entity_matrix();
    j["import_paths"] = import_paths();
    j["limitations"] = limitations();
    j["overall_confidence"] = kOverallConfidence;
    j["summary"] = kSummary;
    return write(j);
}

// The comparison is exact, including case: "LINE" is supported, "line" is not. A name the table
// lacks and one it lists as unsupported both answer false.
bool is_dwg_entity_supported(const std::string& name) {
    for (const EntityRow& r : kEntities) {
        if (r.supported && name == r.name) return true;
    }
    return false;
}

// Reads entity_counts as "NAME:count" pieces between commas. "LINE:3, CIRCLE:2, ARC" gives two
// rows and a success count of 5; "ARC" has no colon and is passed over without an error. A name
// given twice makes two rows, and both count.
std::string simulate_dwg_import_report(const std::string& file_path, const std::string& version,
                                       const std::string& entity_counts,
                                       std::uint32_t duration_ms) {
    ojson rows = ojson::array();
    std::uint64_t success = 0, skipped = 0;
    std::string_view rest = entity_counts;
    for (bool more = true; more;) {
        const std::size_t comma = rest.find(',');
        more = comma != std::string_view::npos;
        // For the last piece comma is npos, and substr then takes all that remains. The piece
        // views the original text, so shortening rest on the next line leaves it intact.
        const std::string_view piece = trim(rest.substr(0, comma));
        if (more) rest.remove_prefix(comma + 1);
        // Splits at the first colon, so "A:B:3" has the count text "B:3", which is no number, and
        // the piece is dropped.
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) continue;
        const auto count = parse_count(trim(piece.substr(colon + 1)));
        if (!count) continue;
        const std::string name(trim(piece.substr(0, colon)));
        rows.push_back({{"entity_type", name},
                        {"count_success", *count},
                        {"count_skipped", 0},
                        {"supported", is_dwg_entity_supported(name)}});
        success += *count;
    }
    const std::uint64_t total = success + skipped;
    // Without the test for zero, an empty list would divide 0 by 0 and give NaN, which JSON cannot
    // hold as a number. The 0.0 used instead brings up the low-rate warning below.
    const double rate =
        total == 0 ? 0.0 : static_cast<double>(success) / static_cast<double>(total);
    // Only this exact code counts: the release name "R2000" or a lower-case "ac1015" adds the
    // error and the status "Unsupported".
    const bool full = version == "AC1015";
    ojson warnings = ojson::array(), errors = ojson::array();
    if (!full) {
        errors.push_back(fmt::format(
            "DWG version '{}' is not fully supported. Only R2000 (AC1015) is fully supported.",
            version));
    }
    if (rate < 0.5) {
        warnings.push_back(
            fmt::format("Low success rate ({:.1f}%). Consider converting to DXF format for better "
                        "compatibility.",
                        rate * 100.0));
    }
    ojson j;
    j["file_path"] = file_path;
    j["version_detected"] = version;
    j["version_status"] = full ? "Supported" : "Unsupported";
    j["entities"] = std::move(rows);
    // Counts past the 32-bit range saturate rather than wrap.
    j["total_entities"] = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
    j["success_count"] = static_cast<std::uint32_t>(std::min<std::uint64_t>(success, 0xFFFFFFFFu));
    j["skipped_count"] = static_cast<std::uint32_t>(skipped);
    j["success_rate"] = rate;
    j["warnings"] = std::move(warnings);
    j["errors"] = std::move(errors);
    j["import_duration_ms"] = duration_ms;
    return write(j);
}

// The checks run from worst to mildest and the first that applies decides. A report for "AC1018"
// carries an error and gives "Failed" even at a rate of 1.0; "AC1015" with no counts has rate 0
// and gives "ConvertToDxf", although it also has a warning; "AC1015" with "LINE:3" gives
// "Success".
std::string dwg_import_recommendation(const std::string& report_json) {
    const auto parsed = parse_strict(report_json);
    if (!parsed) return "Failed";
    const nlohmann::json& j = *parsed;
    // Pointers into the parsed value, which must outlive them and stay unchanged.
    std::array<const nlohmann::json*, 11> v{};
    if (j.is_object()) {
        for (std::size_t i = 0; i < kReportKeys.size(); ++i) {
            auto it = j.find(kReportKeys[i]);
            if (it == j.end()) return "Failed";
            v[i] = &*it;
        }
    } else if (j.is_array() && j.size() == kReportKeys.size()) {
        for (std::size_t i = 0; i < kReportKeys.size(); ++i) v[i] = &j[i];
    } else {
        return "Failed";
    }
    bool rows_ok = v[3]->is_array();
    if (rows_ok) {
        for (const auto& row : *v[3]) rows_ok = rows_ok && is_entity_row(row);
    }
    // Settles the types before any value is used: get<double> below would throw on a value that is
    // not a number. The status text is checked only for being a string, and the duration may
    // exceed 32 bits.
    const bool shape_ok = v[0]->is_string() && v[1]->is_string() && v[2]->is_string() && rows_ok &&
                          is_u32(*v[4]) && is_u32(*v[5]) && is_u32(*v[6]) && v[7]->is_number() &&
                          is_text_list(*v[8]) && is_text_list(*v[9]) && v[10]->is_number_unsigned();
    if (!shape_ok) return "Failed";
    if (!v[9]->empty()) return "Failed";
    // A rate of exactly 0.5 passes, matching the limit at which the report builder stops warning.
    if (v[7]->get<double>() < 0.5) return "ConvertToDxf";
    if (!v[8]->empty()) return "ReviewWarnings";
    return "Success";
}

// The ordered JSON type writes the keys in the order they are assigned here.
std::string dwg_import_options_default() {
    ojson j;
    j["merge_into_current"] = false;
    j["scale_factor"] = 1.0;
    j["preserve_layers"] = true;
    j["preserve_blocks"] = true;
    j["show_report"] = true;
    return write(j);
}

}  // namespace cad::wasm
