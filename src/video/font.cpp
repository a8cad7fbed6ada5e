#include "video/font.h"

#include <array>

#include "video/screen.h"

GlyphCellType GlyphCell;

constexpr int16_t GlyphWidth = 12;
constexpr int16_t GlyphHeight = 21;

// The atlas, row by row of cells: eight cells a row, a 0 where a row has no cell.
constexpr uint8_t AtlasRows[8][8] = {
    {'a', 'b', 'c', 'd', 'e', 'f', 'g', ' '},
    {'h', 'i', 'j', 'k', 'l', 'm', 'n', 0},
    {'o', 'p', 'q', 'r', 's', 't', 'u', 0},
    {'v', 'w', 'x', 'y', 'z', 0x84, 0x94, 0},
    {'1', '2', '3', '4', '5', '6', '7', 0},
    {'8', '9', '0', '.', ',', '!', '?', 0},
    {'*', 0xF9, '-', '/', '\\', '_', '@', 0},
    {'"', '`', 'A', 'B', 'C', 'D', 'E', 0},
};

constexpr uint8_t Unmapped = 0xFF;

// For every byte its cell as row * 8 + column, or Unmapped.
constexpr std::array<uint8_t, 256> BuildCharacterMap()
{
    std::array<uint8_t, 256> map{};
    map.fill(Unmapped);
    for (int row = 0; row < 8; row++)
        for (int col = 0; col < 8; col++)
            if (AtlasRows[row][col] != 0) map[AtlasRows[row][col]] = uint8_t(row * 8 + col);
    return map;
}
constexpr std::array<uint8_t, 256> CharacterMap = BuildCharacterMap();

// A character outside the map draws whatever cell was selected last. Pixels that would
// fall off the target are dropped; so would any cell off the atlas.
void DrawGlyph(int16_t x, int16_t y, uint8_t ch, uint8_t* target)
{
    uint8_t cell = CharacterMap[ch];
    if (cell != Unmapped) {
        GlyphCell.Left = int16_t(GlyphWidth * (cell % 8));
        GlyphCell.Top = int16_t(GlyphHeight * (cell / 8));
    }
    const int left = GlyphCell.Left, top = GlyphCell.Top;
    for (int sx = left; sx <= left + GlyphWidth - 1; sx++) {
        const int tx = x + (sx - left);
        if (sx < 0 || sx > 319 || tx < 0 || tx > 319) continue;
        for (int sy = top; sy <= top + GlyphHeight - 1; sy++) {
            const int ty = y + (sy - top);
            if (sy < 0 || sy > 199 || ty < 0 || ty > 199) continue;
            if (FontScreen[RowOffset[sy] + sx] != 0) target[RowOffset[ty] + tx] = TextColour;
        }
    }
}

void DrawText(int16_t x, int16_t y, std::string_view text, uint8_t* target)
{
    // The show's strings hold at most 255 characters.
    if (text.size() > 255) text = text.substr(0, 255);
    for (size_t k = 0; k < text.size(); k++)
        DrawGlyph(int16_t(x + GlyphWidth * int(k)), y, uint8_t(text[k]), target);
}
