// The two built-in pictures of the host as raw pixels painted at build time: the default window
// icon (16 x 16) and the tray image (512 x 512). RGBA, straight alpha, rows top to bottom.
#pragma once

#include <cstdint>
#include <span>

namespace vexlora::host {

struct RgbaIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> pixels;  // width * height * 4 bytes
};

RgbaIcon default_window_icon();
RgbaIcon tray_icon_image();

}  // namespace vexlora::host
