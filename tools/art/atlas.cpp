// The font atlas, rendered from the DejaVu mono font, and the sun picture beside it.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

#include "art.h"

namespace {

// Fills a picture with two separate regions and sets the palette for both. PaintAtlas renders each
// nonzero code of AtlasMap through FreeType into a grid at the left, 96 by 168 pixels, and then
// PaintSun computes a 200 by 200 picture from column 120 to the right edge. The two share only the
// picture, the palette and the colour Ink. Glyph drawing sets ink pixels and clears nothing, so
// the picture must arrive blank.
const char* const FontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
constexpr int CellW = 12, CellH = 21, Baseline = 16, FontPixels = 19;
constexpr uint8_t Ink = 255;

// The atlas rows as Unicode code points; 0 leaves a cell empty (the space).
const uint32_t AtlasMap[8][8] = {
    {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0},
    {'h', 'i', 'j', 'k', 'l', 'm', 'n', 0},
    {'o', 'p', 'q', 'r', 's', 't', 'u', 0},
    {'v', 'w', 'x', 'y', 'z', 0xE4, 0xF6, 0},
    {'1', '2', '3', '4', '5', '6', '7', 0},
    {'8', '9', '0', '.', ',', '!', '?', 0},
    {'*', 0x2219, '-', '/', '\\', '_', '@', 0},
    {'"', '`', 'A', 'B', 'C', 'D', 'E', 0},
};

// Renders one character in one-bit mode and copies its set bits into the cell at cellX, cellY. A
// character that is absent or fails to render leaves its cell empty and reports nothing.
void DrawGlyph(FT_Face face, uint32_t code, int cellX, int cellY, Picture& pic)
{
    FT_UInt index = FT_Get_Char_Index(face, code);
    // Glyph index 0 means the font lacks the character, so the bullet falls back to the middle
    // dot.
    if (index == 0 && code == 0x2219) index = FT_Get_Char_Index(face, 0xB7);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        return;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    // The advance is in 1/64 pixel, so adding 32 before the shift rounds to the nearest pixel: 730
    // gives 11. Half of what remains of the cell goes to the left of the glyph.
    int advance = int((g->advance.x + 32) >> 6);
    int left = cellX + (CellW - advance) / 2 + g->bitmap_left;
    int top = cellY + Baseline - g->bitmap_top;
    // The bullet sits on the middle of the x-height as the other glyphs are drawn.
    if (code == 0x2219) top = cellY + Baseline - 5 - int(bm.rows) / 2;
    for (unsigned row = 0; row < bm.rows; row++)
        for (unsigned col = 0; col < bm.width; col++) {
            // Mono bitmaps hold eight pixels a byte, leftmost in the highest bit, with rows pitch
            // bytes apart: column 10 is bit 0x20 of byte 1.
            bool on = bm.buffer[row * bm.pitch + (col >> 3)] & (0x80 >> (col & 7));
            int x = left + int(col), y = top + int(row);
            // Ink never leaves its own cell.
            if (on && x >= cellX && x < cellX + CellW && y >= cellY && y < cellY + CellH) pic.at(x, y) = Ink;
        }
}

void PaintSun(Picture& pic, Palette& pal)
{
    // 1..24 and 25..48 the two ray colours of the backdrop, 49..112 the sun, 113..144 flames,
    // 145..152 face lines, 153..160 cheeks, 161..167 the rainbow, 255 the font's ink.
    Ramp(pal, 1, 24, {{4, 0, 12}, {18, 2, 30}, {36, 8, 44}});
    Ramp(pal, 25, 24, {{1, 2, 14}, {6, 10, 36}, {18, 24, 54}});
    Ramp(pal, 49, 64, {{44, 8, 0}, {60, 26, 0}, {63, 44, 4}, {63, 58, 22}, {63, 63, 52}});
    Ramp(pal, 113, 32, {{48, 6, 0}, {63, 30, 0}, {63, 52, 10}, {63, 62, 36}});
    Ramp(pal, 145, 8, {{12, 2, 0}, {30, 8, 2}});
    Ramp(pal, 153, 8, {{63, 40, 18}, {63, 22, 26}});
    const int rainbow[7][3] = {{63, 8, 8}, {63, 34, 0}, {63, 60, 0}, {10, 52, 10}, {0, 34, 63}, {24, 10, 56}, {46, 12, 58}};
    for (int k = 0; k < 7; k++) pal.set(161 + k, rainbow[k][0], rainbow[k][1], rainbow[k][2]);
    pal.set(Ink, 63, 63, 63);

    const double cx = 100, cy = 100, sun = 56;
    auto ellipse = [](double x, double y, double ex, double ey, double rx, double ry) {
        double u = (x - ex) / rx, v = (y - ey) / ry;
        return u * u + v * v;
    };
    // Each pixel goes through the layers from back to front and the last assignment to v wins, so
    // reordering the tests changes what covers what.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 200; x++) {
            double px = x + 0.5, py = y + 0.5, dx = px - cx, dy = py - cy;
            double r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
            int v;
            // Backdrop: sixteen rays of two colours, brightest near the sun.
            int wedge = int(std::floor((a + M_PI) / (2 * M_PI) * 16 + 0.25)) & 1;
            double glow = 1 - Smooth(40, 150, r);
            v = (wedge ? 25 : 1) + Quant(glow * 23);
            // The rainbow halo.
            if (r >= 86 && r < 100) v = 161 + int((r - 86) / 2);
            else if (r >= 84 && r < 86) v = 0;
            // Twelve wavy flames.
            double wave = a + 0.18 * std::sin(r / 3.5);
            // fmod keeps the sign of its argument, so 8 pi, a whole 48 sectors, is added to make
            // it positive. The result is the angle from the middle of the nearest flame.
            double sector = std::fmod(wave + 8 * M_PI, 2 * M_PI / 12) - M_PI / 12;
            double flameEnd = 84;
            if (r >= sun && r < flameEnd) {
                double t = (r - sun) / (flameEnd - sun);
                // Flames taper to a point and darken outward: at r = 70, t is 0.5, the half width
                // 0.12 radians and the colour 129.
                if (std::abs(sector) < 0.24 * (1 - t)) v = 113 + Quant((1 - t) * 31);
            }
            // The sun, shaded like a ball, with a bold outline.
            if (r < sun + 3 && r >= sun) v = 0;
            if (r < sun) {
                double nx = dx / sun, ny = dy / sun, nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
                // Ambient light, a lamp at the upper left (y grows downward) and a highlight
                // facing the viewer. The centre gets about 0.94, which becomes colour 108.
                double lit = 0.18 + 0.62 * std::max(0.0, -0.45 * nx - 0.5 * ny + 0.74 * nz) + 0.3 * std::pow(nz, 6);
                v = 49 + Quant(Clampd(lit, 0, 1) * 63);
                // Rosy cheeks.
                for (double ex : {72.0, 128.0}) {
                    // The ellipse value is a squared distance, 0 at the centre and 1 on the rim,
                    // so the cheek fades outward from 160 to 153.
                    double e = ellipse(px, py, ex, 114, 11, 8);
                    if (e < 1) v = 153 + Quant((1 - e) * 7);
                }
                // Closed, smiling eyes: arcs bowed upward.
                for (double ex : {80.0, 120.0}) {
                    double e = std::sqrt(ellipse(px, py, ex, 92, 11, 9));
                    if (py < 92 && e > 0.72 && e < 1.0) v = 146;
                }
                // The smile, thickest in the middle.
                double s = std::sqrt(ellipse(px, py, 100, 100, 30, 26));
                double thick = 0.17 * (1 - std::abs(dx) / 34);
                if (py > 108 && s > 1 - thick && s < 1 + 0.02) v = 146;
                if (py > 108 && s <= 1 - thick && s > 1 - thick - 0.05) v = 149;
            }
            pic.at(120 + x, y) = uint8_t(v);
        }
}

}  // namespace

bool PaintAtlas(Picture& pic, Palette& pal, std::string& error)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) {
        error = "FreeType cannot start";
        return false;
    }
    FT_Face face;
    if (FT_New_Face(lib, FontPath, 0, &face) != 0) {
        FT_Done_FreeType(lib);
        error = std::string("font missing: ") + FontPath + " (install fonts-dejavu-core)";
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FontPixels);
    for (int row = 0; row < 8; row++)
        for (int col = 0; col < 8; col++)
            if (AtlasMap[row][col]) DrawGlyph(face, AtlasMap[row][col], col * CellW, row * CellH, pic);
    // The face belongs to the library, so it must be released first.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    PaintSun(pic, pal);
    return true;
}
