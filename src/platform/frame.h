// The picture that the host shows, saves and records: what every room of the host shares.
#pragma once
#include <cstdint>

// One picture as the adapter shows it: native size, palette indices, the DAC's 6-bit colours.
constexpr uint16_t FrameWidth = 320;
constexpr uint16_t FrameMaxHeight = 400;
struct DisplayFrame {
    uint16_t Width;
    uint16_t Height;  // 200 or 400
    uint8_t Pixels[FrameWidth * FrameMaxHeight];
    uint8_t Palette[256][3];
};

// 6-bit DAC value to 8 bits, so 63 becomes 255.
inline uint8_t Dac8(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }
