// Runs Debian's ezdxf over a written drawing: a strict read, the audit's errors and fixes, the
// entities of model space by DXF name and the references that name nothing.
#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "test_temp_dir.h"

namespace vexlora_test {

// The script's answer, or {"failed": output} when it did not answer (the strict read refused).
inline nlohmann::json ezdxf_resolved(const std::string& dxf_text, const std::string& name) {
    const std::string path = temp_path(name + ".dxf");
    std::ofstream(path, std::ios::binary) << dxf_text;
    const std::string cmd = "/usr/bin/python3 " VEXLORA_SOURCE_DIR
                            "/kernel/cad-io-dxf/tests/ezdxf_resolved.py '" +
                            path + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    char buf[4096];
    while (pipe && std::fgets(buf, sizeof buf, pipe.get())) out += buf;
    auto reply = nlohmann::json::parse(out, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) return {{"failed", out}};
    return reply;
}

}  // namespace vexlora_test
