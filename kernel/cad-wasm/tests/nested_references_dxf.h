// Hostile nests of block references as DXF text, built alike by the selection tests and the
// selection benchmark.
#pragma once

#include <string>

// Block L0 holds `lines` vertical lines 0..1 high, 10 apart; block Lk holds `fan` references to
// L(k-1), each `shift` along x from the last (0: all at one point, so they share one box and no
// box test can prune the walk), as an array of `rows` x `cols` cells 10 apart; the model holds
// one reference to the top block, arrayed the same way with cells `outer_step` apart.
inline std::string nested_reference_dxf(int levels, int fan, double shift, int lines, int rows,
                                        int cols, double outer_step) {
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
