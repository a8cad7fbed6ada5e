#include "video/font.h"

#include <algorithm>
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
// fall off the target are dropped; so would any cell off the atlas. The target is never
// the atlas, so the order the pixels are visited in does not matter.
void DrawGlyph(int16_t x, int16_t y, uint8_t ch, uint8_t* target)
{
    uint8_t cell = CharacterMap[ch];
    if (cell != Unmapped) {
        GlyphCell.Left = int16_t(GlyphWidth * (cell % 8));
        GlyphCell.Top = int16_t(GlyphHeight * (cell / 8));
    }
    const int left = GlyphCell.Left, top = GlyphCell.Top;
    // The cell's columns and rows that are on the atlas and land on the target.
    const int firstColumn = std::max({left, 0, left - x});
    const int lastColumn = std::min({left + GlyphWidth - 1, 319, 319 - x + left});
    const int firstRow = std::max({top, 0, top - y});
    const int lastRow = std::min({top + GlyphHeight - 1, 199, 199 - y + top});
    const int width = lastColumn - firstColumn + 1;
    if (width <= 0) return;
    for (int sy = firstRow; sy <= lastRow; sy++) {
        const uint8_t* ink = FontScreen + RowOffset[sy] + firstColumn;
        uint8_t* out = target + RowOffset[y + (sy - top)] + x + (firstColumn - left);
        for (int i = 0; i < width; i++) out[i] = ink[i] != 0 ? TextColour : out[i];
    }
}

void DrawText(int16_t x, int16_t y, std::string_view text, uint8_t* target)
{
    // The show's strings hold at most 255 characters.
    if (text.size() > 255) text = text.substr(0, 255);
    for (size_t k = 0; k < text.size(); k++)
        DrawGlyph(int16_t(x + GlyphWidth * int(k)), y, uint8_t(text[k]), target);
}
