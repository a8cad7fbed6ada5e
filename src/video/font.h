// Text in the 12 x 21 bitmap font cut from the atlas in FontScreen.
#pragma once
#include <cstdint>
#include <string_view>

constexpr uint8_t TextColour = 127;

struct GlyphCellType {
    int16_t Left, Top;
};
extern GlyphCellType GlyphCell;

// Draws into a 320 x 200 byte buffer (VScreen1 or VgaMemory).
void DrawGlyph(int16_t x, int16_t y, uint8_t ch, uint8_t* target);
void DrawText(int16_t x, int16_t y, std::string_view text, uint8_t* target);
