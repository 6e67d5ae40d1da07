// What DWG import covers, as fixed tables (versions, entity kinds, import roads, limitations),
// and the import report, its recommendation and the default import options, all as JSON text.
#pragma once

#include <cstdint>
#include <string>

namespace cad::wasm {

std::string dwg_honesty_matrix_json();
std::string dwg_version_matrix_json();
std::string dwg_entity_matrix_json();
std::string dwg_import_paths_json();
std::string dwg_limitations_json();

// The report an import of the given "NAME:count, …" counts would give.
std::string simulate_dwg_import_report(const std::string& file_path, const std::string& version,
                                       const std::string& entity_counts, std::uint32_t duration_ms);
// "Success", "ReviewWarnings", "ConvertToDxf" or "Failed".
std::string dwg_import_recommendation(const std::string& report_json);
bool is_dwg_entity_supported(const std::string& name);
std::string dwg_import_options_default();

}  // namespace cad::wasm
