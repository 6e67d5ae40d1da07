// Build-time tool: paints the host emblem (dark-blue rounded square with a faint grid, a
// light-blue ring with ticks, a pair of dividers with a dotted arc, a cyan star) as raw RGBA.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Color {
    float r, g, b;
};

// Premultiplied float canvas with 4 x 4 supersampling per pixel.
class Canvas {
public:
    explicit Canvas(int size) : size_(size), px_(static_cast<std::size_t>(size) * size * 4, 0.f) {}

    // Composites `color` over the canvas where `inside(x, y)` holds, by coverage.
    void fill(Color color, float opacity, const std::function<bool(float, float)>& inside) {
        constexpr int kSub = 4;
        for (int y = 0; y < size_; ++y) {
            for (int x = 0; x < size_; ++x) {
                int hits = 0;
                for (int sy = 0; sy < kSub; ++sy)
                    for (int sx = 0; sx < kSub; ++sx)
                        if (inside(x + (sx + 0.5f) / kSub, y + (sy + 0.5f) / kSub)) ++hits;
                if (hits == 0) continue;
                const float a = opacity * hits / float(kSub * kSub);
                float* p = &px_[(static_cast<std::size_t>(y) * size_ + x) * 4];
                p[0] = color.r * a + p[0] * (1 - a);
                p[1] = color.g * a + p[1] * (1 - a);
                p[2] = color.b * a + p[2] * (1 - a);
                p[3] = a + p[3] * (1 - a);
            }
        }
    }

    std::string rgba() const {
        std::string out(px_.size(), '\0');
        for (std::size_t i = 0; i < px_.size(); i += 4) {
            const float a = px_[i + 3];
            if (a <= 0.f) continue;  // fully transparent pixels stay 0, 0, 0, 0
            for (int c = 0; c < 3; ++c)
                out[i + c] =
                    static_cast<char>(std::clamp(std::lround(px_[i + c] / a * 255.f), 0L, 255L));
            out[i + 3] = static_cast<char>(std::clamp(std::lround(a * 255.f), 0L, 255L));
        }
        return out;
    }

private:
    int size_;
    std::vector<float> px_;
};

constexpr Color kDarkBlue{0.07f, 0.16f, 0.36f};
constexpr Color kGridBlue{0.16f, 0.29f, 0.52f};
constexpr Color kLightBlue{0.55f, 0.78f, 1.0f};
constexpr Color kSilver{0.80f, 0.82f, 0.86f};
constexpr Color kCyan{0.0f, 0.90f, 1.0f};

bool in_rounded_square(float x, float y, float lo, float hi, float radius) {
    if (x < lo || y < lo || x > hi || y > hi) return false;
    const float cx = std::clamp(x, lo + radius, hi - radius);
    const float cy = std::clamp(y, lo + radius, hi - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
    const float qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

bool in_star(float x, float y, float cx, float cy, float s) {
    const float u = std::abs(x - cx) / s, v = std::abs(y - cy) / s;
    return std::sqrt(u) + std::sqrt(v) <= 1.f;
}

std::string paint_large() {
    const float n = 512.f, c = n / 2;
    Canvas canvas(512);
    auto square = [&](float x, float y) { return in_rounded_square(x, y, 16, n - 16, 96); };
    canvas.fill(kDarkBlue, 1.f, square);
    canvas.fill(kGridBlue, 0.6f, [&](float x, float y) {
        return square(x, y) && (std::fmod(x, 32.f) < 2.f || std::fmod(y, 32.f) < 2.f);
    });
    canvas.fill(kLightBlue, 1.f, [&](float x, float y) {
        const float r = std::hypot(x - c, y - c);
        return r >= 160 && r <= 178;
    });
    canvas.fill(kLightBlue, 1.f, [&](float x, float y) {
        const float r = std::hypot(x - c, y - c);
        if (r < 184 || r > 204) return false;
        const float ang = std::atan2(y - c, x - c);
        const float step = 2 * 3.14159265f / 24;
        const float k = std::round(ang / step);
        const float major = static_cast<int>(std::lround(k)) % 6 == 0;
        return std::abs(ang - k * step) * r < (major ? 3.5f : 2.f) && (major || r < 196);
    });
    // The dividers: a hinge near the top of the ring and two legs down to their points.
    const float hx = c, hy = 140, lx = c - 78, ly = 372, rx = c + 78, ry = 372;
    const float leg = std::hypot(lx - hx, ly - hy);
    canvas.fill(kLightBlue, 0.9f, [&](float x, float y) {
        const float r = std::hypot(x - hx, y - hy);
        if (std::abs(r - leg - 6) > 4) return false;
        const float ang = std::atan2(y - hy, x - hx);
        const float a0 = std::atan2(ry - hy, rx - hx), a1 = std::atan2(ly - hy, lx - hx);
        if (ang < a0 || ang > a1) return false;
        return std::fmod((ang - a0) * r, 16.f) < 7.f;
    });
    canvas.fill(kSilver, 1.f, [&](float x, float y) {
        const auto taper = [&](float ax, float ay, float bx, float by) {
            const float d = segment_distance(x, y, ax, ay, bx, by);
            const float t = std::clamp(std::hypot(x - ax, y - ay) / leg, 0.f, 1.f);
            return d <= 9.f * (1 - t) + 1.5f;
        };
        return taper(hx, hy, lx, ly) || taper(hx, hy, rx, ry) || std::hypot(x - hx, y - hy) <= 16 ||
               (y >= hy - 40 && y <= hy && std::abs(x - hx) <= 5);
    });
    canvas.fill(kDarkBlue, 1.f, [&](float x, float y) { return std::hypot(x - hx, y - hy) <= 6; });
    canvas.fill(kCyan, 1.f, [&](float x, float y) { return in_star(x, y, 392, 122, 38); });
    return canvas.rgba();
}

std::string paint_small() {
    Canvas canvas(16);
    canvas.fill(kDarkBlue, 1.f, [](float x, float y) { return in_rounded_square(x, y, 1, 15, 3); });
    canvas.fill(kLightBlue, 1.f, [](float x, float y) {
        const float r = std::hypot(x - 8, y - 8);
        return r >= 4.5f && r <= 5.8f;
    });
    canvas.fill(kCyan, 1.f,
                [](float x, float y) { return std::hypot(x - 12.2f, y - 3.8f) <= 1.3f; });
    return canvas.rgba();
}

void write(const std::filesystem::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) {
        std::cerr << "vexlora_make_icons: cannot write " << p << "\n";
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vexlora_make_icons OUT_DIR\n";
        return 1;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    write(out / "icon_16.rgba", paint_small());
    write(out / "icon_512.rgba", paint_large());
    std::string cpp =
        "// Generated by vexlora_make_icons; do not edit.\n#include \"config/icons.h\"\n\n";
    for (const char* size : {"16", "512"}) {
        const std::string sym = std::string("vexlora_icon_") + size;
        cpp += "__asm__(\".section .rodata\\n.balign 16\\n.globl " + sym + "\\n" + sym +
               ":\\n.incbin \\\"" + (out / (std::string("icon_") + size + ".rgba")).string() +
               "\\\"\\n.previous\\n\");\n";
        cpp += "extern \"C\" const unsigned char " + sym + "[];\n";
    }
    cpp +=
        "\nnamespace vexlora::host {\n"
        "RgbaIcon default_window_icon() { return {16, 16, {vexlora_icon_16, 16 * 16 * 4}}; }\n"
        "RgbaIcon tray_icon_image() { return {512, 512, {vexlora_icon_512, 512 * 512 * 4}}; }\n"
        "}  // namespace vexlora::host\n";
    write(out / "icons_data.cpp", cpp);
    return 0;
}
