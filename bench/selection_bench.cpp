// Crossing selections over hostile nests of block references: 12 levels of 10 references (at
// one point, and side by side), and a 1000 x 1000 array in each cell of another. The window
// lies inside the references' box but touches no line, so no box test ends the search early;
// each drawing's answer is timed against its goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cad/wasm/cad_engine.h"
#include "nested_references_dxf.h"

using cad::wasm::CadEngine;

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    struct Case {
        const char* what;
        int levels, fan;
        double shift;
        int lines, rows, cols;
        double outer_step;
    };
    const Case cases[] = {
        {"12 levels of 10 references at one point", 12, 10, 0, 10, 1, 1, 0},
        {"12 levels of 10 references side by side", 12, 10, 100, 10, 1, 1, 0},
        {"a 1000 x 1000 array in each cell of another", 1, 1, 0, 1, 1000, 1000, 10000},
    };
    constexpr double kGoalMs = 1000;
    for (const Case& c : cases) {
        CadEngine e;
        const std::string loaded = e.files().load_dxf(
            nested_reference_dxf(c.levels, c.fan, c.shift, c.lines, c.rows, c.cols, c.outer_step));
        if (loaded.find("\"ok\"") == std::string::npos) {
            std::printf("crossing selection over %s: the drawing did not load: %s\n", c.what,
                        loaded.c_str());
            return 1;
        }
        e.sysvars().set_sysvar("PICKADD", "0");
        // The median of five answers; one far over the goal is enough to tell.
        std::vector<double> ms;
        std::string answer;
        for (int run = 0; run < 5 && (ms.empty() || ms.back() < 10 * kGoalMs); ++run) {
            const auto t0 = std::chrono::steady_clock::now();
            answer = e.selection().select_window(3, 0.2, 7, 0.8, true);
            ms.push_back(ms_since(t0));
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        std::printf("crossing selection over %s: %.2f ms, %s (goal: answers within 1 s: %s)\n",
                    c.what, median, answer == "[]" ? "nothing selected" : "WRONG ANSWER",
                    median <= kGoalMs && answer == "[]" ? "met" : "NOT MET");
    }
    return 0;
}
