#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "support/sample_drawings.h"

using namespace cad::core;
using namespace cad::dxf;

namespace {

std::string write(const Document& doc) {
    auto r = write_dxf_document(doc);
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : std::string();
}

Document read(const std::string& text) {
    auto r = read_dxf_document(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? std::move(r.value().document) : Document{};
}

// The first line where two texts differ, with a little context, for readable failures.
std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    std::size_t from = a.rfind("  0\n", i);
    from = from == std::string::npos ? 0 : from;
    return "written:\n" + a.substr(from, std::min<std::size_t>(400, a.size() - from)) +
           "\nre-written:\n" + b.substr(from, std::min<std::size_t>(400, b.size() - from));
}

}  // namespace

TEST(DxfRoundTrip, WriteReadWriteGivesTheSameText) {
    for (const Document& doc : {new_document()}) {
        std::string first = write(doc);
        std::string second = write(read(first));
        EXPECT_EQ(first, second) << first_difference(first, second);
        if (first != second && std::getenv("VEXLORA_DUMP_ROUND_TRIP")) {
            std::ofstream(std::string(std::getenv("VEXLORA_DUMP_ROUND_TRIP")) + "/a.dxf") << first;
            std::ofstream(std::string(std::getenv("VEXLORA_DUMP_ROUND_TRIP")) + "/b.dxf") << second;
        }
    }
}
