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

using cad::wasm::CadEngine;

namespace {

// Block L0 holds `lines` vertical lines 0..1 high, 10 apart; block Lk holds `fan` references to
// L(k-1), each `shift` along x from the last, as an array of `rows` x `cols` cells 10 apart at
// the first level; the model holds one reference to the top block, arrayed the same way with
// cells `outer_step` apart.
std::string nested_reference_dxf(int levels, int fan, double shift, int lines, int rows, int cols,
                                 double outer_step) {
    std::string t = "0\nSECTION\n2\nBLOCKS\n";
    auto block = [&](const std::string& name) {
        t += "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name + "\n";
    };
    auto insert = [&](const std::string& name, double x, int r, int c, double step) {
        t += "0\nINSERT\n8\n0\n2\n" + name + "\n10\n" + std::to_string(x) + "\n20\n0\n30\n0\n";
        if (r > 1 || c > 1) {
            t += "70\n" + std::to_string(c) + "\n71\n" + std::to_string(r) + "\n44\n" +
                 std::to_string(step) + "\n45\n" + std::to_string(step) + "\n";
        }
    };
    block("L0");
    for (int i = 0; i < lines; ++i) {
        const std::string x = std::to_string(10 * i);
        t += "0\nLINE\n8\n0\n10\n" + x + "\n20\n0\n30\n0\n11\n" + x + "\n21\n1\n31\n0\n";
    }
    t += "0\nENDBLK\n8\n0\n";
    for (int level = 1; level <= levels; ++level) {
        block("L" + std::to_string(level));
        for (int i = 0; i < fan; ++i)
            insert("L" + std::to_string(level - 1), shift * i, level == 1 ? rows : 1,
                   level == 1 ? cols : 1, 10);
        t += "0\nENDBLK\n8\n0\n";
    }
    t += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    insert("L" + std::to_string(levels), 0, rows, cols, outer_step);
    t += "0\nENDSEC\n0\nEOF\n";
    return t;
}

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
