// What a read answers, in a form two reads of the same text can be compared by, for the tests
// that read one text by two roads.
#pragma once

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "cad/core/entity_store.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"

namespace cad::dxf::fixtures {

// What a read answers, in a form two reads can be compared by: entity ids are new each time.
inline std::string outcome(const dxf::DxfResult<dxf::DxfReadResult>& read) {
    if (!read.ok()) return "error: " + read.error().display();
    const dxf::DxfReadResult& r = read.value();
    auto written = dxf::write_dxf_document(r.document);
    std::string out = written.ok() ? written.value() : "unwritable";
    out += "\nentities " + std::to_string(core::entity_count(r.document)) + "\nskipped";
    for (const std::string& s : r.skipped) out += " " + s;
    out += "\nlog";
    for (const std::string& s : r.log) out += "\n" + s;
    out += "\nwarnings";
    for (const dxf::DxfReadWarning& w : r.warnings)
        out += " " + std::to_string(static_cast<int>(w.kind)) + ":" + w.section;
    return out;
}

// Two outcomes are megabytes long: a difference is shown where it starts, not as a whole diff.
inline ::testing::AssertionResult same_outcome(const std::string& released,
                                               const std::string& kept) {
    if (released == kept) return ::testing::AssertionSuccess();
    const auto at = static_cast<std::size_t>(
        std::mismatch(released.begin(), released.begin() + std::min(released.size(), kept.size()),
                      kept.begin())
            .first -
        released.begin());
    const std::size_t from = at < 200 ? 0 : at - 200;
    return ::testing::AssertionFailure()
           << "outcomes differ at byte " << at << "\nreleased: ..." << released.substr(from, 400)
           << "\nkept: ..." << kept.substr(from, 400);
}

}  // namespace cad::dxf::fixtures
