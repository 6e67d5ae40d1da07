// The DWG import information: the four tables and their bundle, the simulated report, its
// recommendation, the support check and the default options.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cad/wasm/dwg_info.h"

using namespace cad::wasm;
using nlohmann::json;

namespace {

// Checks the DWG information functions through their JSON, parsed where values matter and as raw
// text where layout matters. The report test passes simulated reports to the recommendation, then
// alters parsed copies of a good report to reach the other outcomes. Here each row whose key
// equals the value adds one to the count.
int count_of(const json& rows, const char* key, const char* value) {
    int n = 0;
    for (const json& r : rows) n += r[key] == value;
    return n;
}

}  // namespace

TEST(DwgInfo, Tables) {
    const json entities = json::parse(dwg_entity_matrix_json());
    ASSERT_EQ(entities.size(), 21u);
    // Row order matters: indexes 0 to 8 must be supported and 9 to 20 must not.
    for (std::size_t i = 0; i < entities.size(); ++i)
        EXPECT_EQ(entities[i]["supported"], i < 9) << i;
    const json versions = json::parse(dwg_version_matrix_json());
    EXPECT_EQ(count_of(versions, "status", "Full"), 1);
    EXPECT_EQ(count_of(versions, "status", "Partial"), 2);
    EXPECT_EQ(count_of(versions, "status", "Unsupported"), 4);
    const json paths = json::parse(dwg_import_paths_json());
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0]["coverage_percent"], 60);
    EXPECT_EQ(paths[2]["coverage_percent"], 30);
    EXPECT_EQ(paths[3]["description"], "调用云端 DWG→DXF 转换服务");
    const json limits = json::parse(dwg_limitations_json());
    EXPECT_EQ(count_of(limits, "severity", "Critical"), 2);
    EXPECT_EQ(count_of(limits, "severity", "High"), 3);
    EXPECT_EQ(count_of(limits, "severity", "Medium"), 4);
    EXPECT_EQ(count_of(limits, "severity", "Low"), 1);

    const std::string bundle = dwg_honesty_matrix_json();
    // Two calls must give identical text, so the bundle may hold nothing that varies between
    // calls.
    EXPECT_EQ(bundle, dwg_honesty_matrix_json());
    // Searched as text because parsing would lose the indentation, the line ends and the way the
    // number is written.
    EXPECT_NE(bundle.find("\n  \"overall_confidence\": 0.45,\n"), std::string::npos);
    EXPECT_NE(bundle.find("8/15 entity types supported"), std::string::npos);
    EXPECT_EQ(bundle.substr(0, 23), "{\n  \"version_matrix\": [");
    EXPECT_EQ(bundle.back(), '}');
    EXPECT_EQ(dwg_import_options_default(),
              "{\n  \"merge_into_current\": false,\n  \"scale_factor\": 1.0,\n  "
              "\"preserve_layers\": true,\n"
              "  \"preserve_blocks\": true,\n  \"show_report\": true\n}");
}

TEST(DwgInfo, SupportCheck) {
    // These nine names agree with the nine supported rows counted in the Tables test.
    for (const char* name : {"LINE", "CIRCLE", "ARC", "LWPOLYLINE", "TEXT", "POINT", "INSERT",
                             "ELLIPSE", "POLYLINE"}) {
        EXPECT_TRUE(is_dwg_entity_supported(name)) << name;
    }
    // Matching is exact: lower case, a leading blank and an empty name all fail.
    for (const char* name : {"line", " LINE", "HATCH", "MTEXT", "FOO", ""})
        EXPECT_FALSE(is_dwg_entity_supported(name)) << name;
}

TEST(DwgInfo, ReportAndRecommendation) {
    const std::string full =
        simulate_dwg_import_report("a.dwg", "AC1015", "LINE:10, CIRCLE:5", 120);
    const json r = json::parse(full);
    EXPECT_EQ(r["entities"].size(), 2u);
    EXPECT_EQ(r["total_entities"], 15);
    EXPECT_EQ(r["success_count"], 15);
    EXPECT_EQ(r["success_rate"], 1.0);
    EXPECT_TRUE(r["warnings"].empty());
    EXPECT_TRUE(r["errors"].empty());
    // Parsed, 1 and 1.0 compare equal, so the raw text is searched to prove the decimal is
    // written.
    EXPECT_NE(full.find("\"success_rate\": 1.0,"), std::string::npos);
    EXPECT_EQ(dwg_import_recommendation(full), "Success");

    // An unsupported type is marked as such, yet its three entities do not lower the success rate.
    const json hatch = json::parse(simulate_dwg_import_report("a", "AC1015", "HATCH:3", 0));
    EXPECT_EQ(hatch["entities"][0]["supported"], false);
    EXPECT_EQ(hatch["success_rate"], 1.0);

    // The version is case-sensitive too: "ac1015" is refused just as AC1014 is.
    for (const char* v : {"AC1014", "ac1015"}) {
        const std::string rep = simulate_dwg_import_report("a", v, "LINE:1", 0);
        EXPECT_EQ(json::parse(rep)["version_status"], "Unsupported");
        EXPECT_EQ(json::parse(rep)["errors"][0],
                  std::string("DWG version '") + v +
                      "' is not fully supported. Only R2000 (AC1015) is fully supported.");
        EXPECT_EQ(dwg_import_recommendation(rep), "Failed");
    }
    // With no entities the rate is reported as 0.0, which brings both the warning and the advice
    // to convert.
    const std::string empty = simulate_dwg_import_report("a", "AC1015", "", 0);
    EXPECT_EQ(
        json::parse(empty)["warnings"][0],
        "Low success rate (0.0%). Consider converting to DXF format for better compatibility.");
    EXPECT_EQ(dwg_import_recommendation(empty), "ConvertToDxf");

    // Items with no colon, two colons, a non-number or a negative count are dropped, as is the
    // empty item. Blanks around name and count are trimmed, an empty name is kept and "+2" reads
    // as 2. 4294967295 is the largest 32-bit unsigned count, so 4294967296 is dropped, leaving
    // four.
    const json items = json::parse(simulate_dwg_import_report(
        "a", "AC1015",
        "LINE,LINE:abc,LINE:-1,LINE:1:2,, LINE : 7 ,:5,X:4294967295,Y:4294967296,Z:+2", 0));
    ASSERT_EQ(items["entities"].size(), 4u);
    EXPECT_EQ(items["entities"][0]["entity_type"], "LINE");
    EXPECT_EQ(items["entities"][0]["count_success"], 7);
    EXPECT_EQ(items["entities"][1]["entity_type"], "");
    EXPECT_EQ(items["entities"][2]["count_success"], 4294967295u);
    EXPECT_EQ(items["entities"][3]["count_success"], 2);

    // The rate outweighs the warnings: with the same warning present, 0.9 asks for a review but
    // 0.4 advises conversion.
    json rep = json::parse(full);
    rep["warnings"] = {"w"};
    rep["success_rate"] = 0.9;
    EXPECT_EQ(dwg_import_recommendation(rep.dump()), "ReviewWarnings");
    rep["success_rate"] = 0.4;
    EXPECT_EQ(dwg_import_recommendation(rep.dump()), "ConvertToDxf");
    // An unknown key is ignored and the advice stays the same.
    rep["extra"] = 1;
    EXPECT_EQ(dwg_import_recommendation(rep.dump()), "ConvertToDxf");
    // A missing field makes the report unreadable, which counts as Failed; so do a negative count,
    // text that is not JSON and a repeated key below.
    json missing = json::parse(full);
    missing.erase("errors");
    EXPECT_EQ(dwg_import_recommendation(missing.dump()), "Failed");
    json negative = json::parse(full);
    negative["total_entities"] = -1;
    EXPECT_EQ(dwg_import_recommendation(negative.dump()), "Failed");
    EXPECT_EQ(dwg_import_recommendation("not json"), "Failed");
    std::string twice = full;
    // Position 1 is just after the opening brace, so the object now holds "errors" twice.
    twice.insert(1, "\"errors\": [],");
    EXPECT_EQ(dwg_import_recommendation(twice), "Failed");
    // A report may also be an array of bare values. Without keys the position identifies the
    // field, so this list must keep the field order.
    json as_array = json::array();
    for (const char* k : {"file_path", "version_detected", "version_status", "entities",
                          "total_entities", "success_count", "skipped_count", "success_rate",
                          "warnings", "errors", "import_duration_ms"}) {
        as_array.push_back(json::parse(full)[k]);
    }
    EXPECT_EQ(dwg_import_recommendation(as_array.dump()), "Success");
}
