// Helpers of the writer tests: a drawing written to DXF text, failing the test when the writer
// refuses it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cad/core/document.h"
#include "cad/dxf/writer.h"

namespace cad::dxf::testing {

inline std::string write(const core::Document& doc) {
    auto r = write_dxf_document(doc);
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : std::string();
}

}  // namespace cad::dxf::testing
