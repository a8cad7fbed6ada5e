#include "video/font.h"

GlyphCellType GlyphCell;

// Placeholders until the font is built.
void DrawGlyph(int16_t, int16_t, uint8_t, uint8_t*) {}
void DrawText(int16_t, int16_t, std::string_view, uint8_t*) {}
