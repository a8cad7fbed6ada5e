// The contact sheet: every picture with its palette, as the scenes show it.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "art.h"

namespace {

// An 8-bit RGB image that begins black and takes 6-bit colours. Everything is drawn through Put,
// so clipping and widening happen in one place.
struct Canvas {
    int w, h;
    std::vector<uint8_t> rgb;
    Canvas(int w_, int h_) : w(w_), h(h_), rgb(size_t(w_) * h_ * 3, 0) {}
    // c6 points to three 6-bit channels. Widen stretches them over the full 8-bit range, so 63
    // becomes 255 and not 252.
    void Put(int x, int y, const uint8_t* c6)
    {
        // Pixels off the canvas are dropped, since the index below would otherwise land in another
        // row or outside rgb.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        for (int k = 0; k < 3; k++) p[k] = Widen(c6[k]);
    }
    // An indexed picture region, each pixel drawn as an sx by sy block.
    void Blit(const uint8_t* idx, int stride, int srcW, int srcH, const Palette& pal, int ox, int oy, int sx, int sy)
    {
        // Integer division repeats each source pixel: with sx = 4, columns 0 to 3 read source
        // column 0. The stride is separate from srcW so that a window can be cut from a wider
        // picture.
        for (int y = 0; y < srcH * sy; y++)
            for (int x = 0; x < srcW * sx; x++) Put(ox + x, oy + y, pal.rgb[idx[(y / sy) * stride + x / sx]]);
    }
    // Colours run sixteen to a row. Each cell leaves its first row and column undrawn as a grid
    // line, so a cell of 16 holds a 15 x 15 swatch. first + count must not pass 256.
    void Swatches(const Palette& pal, int first, int count, int ox, int oy, int cell)
    {
        for (int i = 0; i < count; i++)
            for (int y = 1; y < cell; y++)
                for (int x = 1; x < cell; x++) Put(ox + (i % 16) * cell + x, oy + (i / 16) * cell + y, pal.rgb[first + i]);
    }
    bool Save(const std::string& path) const { return WritePngRgb(path, w, h, rgb.data()); }
};

// Carries the paths and the outcome through the whole drawing. The strings are references, so they
// must outlive the sheet, and messages go straight to the caller's error. Once ok is false it
// stays false.
struct Sheet {
    const std::string& data;
    const std::string& out;
    std::string& error;
    bool ok = true;

    bool Load(const char* name, Picture& pic)
    {
        if (ReadImg(data + "/" + name, pic)) return true;
        error = "cannot read " + data + "/" + name;
        return ok = false;
    }
    bool Load(const char* name, Palette& pal)
    {
        if (ReadPal(data + "/" + name, pal)) return true;
        error = "cannot read " + data + "/" + name;
        return ok = false;
    }
    void Write(const Canvas& c, const char* name)
    {
        // After a failure the remaining writes do nothing, which keeps the first write error from
        // being replaced by a later one.
        if (!ok) return;
        if (!c.Save(out + "/" + name)) {
            error = "cannot write " + out + "/" + name;
            ok = false;
        }
    }
};

// The picture twice its size with its 256 colours beside it.
Canvas PictureWithPalette(const Picture& pic, const Palette& pal)
{
    // 640 for the doubled picture, a gap of 16, then 16 swatches of 16 pixels.
    Canvas c(640 + 16 + 256, 400);
    c.Blit(pic.px, PicW, PicW, PicH, pal, 0, 0, 2, 2);
    c.Swatches(pal, 0, 256, 656, 0, 16);
    return c;
}

// The scene's 320 x 200 screen at (ox, oy) of the canvas.
ObjectTarget SceneTarget(Canvas& canvas, int ox, int oy)
{
    // The callback keeps a reference to the canvas, so the target must not be used after the
    // canvas is gone.
    return {PicW, PicH, 160, 100, 256, [&canvas, ox, oy](int x, int y, const uint8_t* c6) { canvas.Put(ox + x, oy + y, c6); }};
}

// Text drawn with the show's atlas, as the scenes draw it.
const char* const AtlasRows[8] = {"abcdefg ", "hijklmn", "opqrstu", "vwxyz\x84\x94", "1234567", "890.,!?",
                                  "*\xF9-/\\_@", "\"`ABCDE"};

// Finds each character in AtlasRows, whose row and column give its 12 x 21 cell: 'i' is row 1,
// column 1, so its glyph starts at (12, 21) in the atlas. A character that is not in the table
// draws nothing but still takes up 12 pixels.
void DrawText(Picture& target, const Picture& atlas, int x, int y, const char* text, uint8_t colour)
{
    for (int k = 0; text[k]; k++) {
        for (int row = 0; row < 8; row++)
            for (int col = 0; AtlasRows[row][col]; col++)
                if (AtlasRows[row][col] == text[k])
                    for (int gy = 0; gy < 21; gy++)
                        for (int gx = 0; gx < 12; gx++) {
                            int tx = x + 12 * k + gx, ty = y + gy;
                            // Only nonzero atlas pixels are inked, so the picture shows through
                            // around the letters. The bounds are tested before target is touched.
                            if (atlas.at(col * 12 + gx, row * 21 + gy) && tx >= 0 && tx < PicW && ty >= 0 && ty < PicH)
                                target.at(tx, ty) = colour;
                        }
    }
}

}  // namespace

bool DrawContactSheet(const std::string& dataDir, const std::string& outDir, std::string& error)
{
    // The result is not checked because the directory may already exist; one that could not be
    // made shows up as a failed write. Parent directories are not created.
    mkdir(outDir.c_str(), 0755);
    Sheet s{dataDir, outDir, error};
    // Static because each picture takes 64000 bytes, too much to pile up on the stack.
    static Picture phong, envi, logo, flare, materia, hippy, atlas;
    Palette phongPal, enviPal, logoPal, materiaPal, hippyPal, atlasPal;
    // All loads run even when one fails, so error names the last file that could not be read.
    s.Load("phng5.img", phong), s.Load("phng5.pal", phongPal), s.Load("envi14.img", envi), s.Load("envi14.pal", enviPal);
    s.Load("vx-logo.img", logo), s.Load("vx-logo.pal", logoPal), s.Load("flare1.img", flare);
    s.Load("materia2.img", materia), s.Load("materia2.pal", materiaPal), s.Load("hippy.img", hippy);
    s.Load("hippy.pal", hippyPal), s.Load("hippydat.img", atlas), s.Load("hippydat.pal", atlasPal);
    if (!s.ok) return false;

    s.Write(PictureWithPalette(phong, phongPal), "phng5.png");
    s.Write(PictureWithPalette(envi, enviPal), "envi14.png");
    s.Write(PictureWithPalette(logo, logoPal), "vx-logo.png");
    s.Write(PictureWithPalette(atlas, atlasPal), "hippydat.png");

    // The eight channel orders the object scenes drift between, for each scene's map.
    {
        // Each triple names the source channel for red, green and blue. The last two use blue
        // twice and leave green out.
        const int orders[8][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 1, 0}, {2, 0, 1}, {2, 2, 0}, {0, 2, 2}};
        // Sixteen 160 x 100 pictures in a 4 x 4 grid with gaps of 4: the first map fills the upper
        // two rows, the second the lower two.
        Canvas c(4 * 164, 4 * 104);
        const Picture* maps[2] = {&phong, &envi};
        const Palette* pals[2] = {&phongPal, &enviPal};
        static uint8_t small[100 * 160];
        for (int m = 0; m < 2; m++)
            for (int k = 0; k < 8; k++) {
                Palette p;
                for (int i = 0; i < 256; i++) p.set(i, pals[m]->rgb[i][orders[k][0]], pals[m]->rgb[i][orders[k][1]], pals[m]->rgb[i][orders[k][2]]);
                // Set after the reordering, which would otherwise overwrite these fixed black and
                // white entries.
                p.set(0, 0, 0, 0);
                p.set(255, 63, 63, 63);
                // The part each scene's texture coordinates reach, at half size.
                int cx = m == 0 ? 160 : 100;
                // Every second pixel is taken. Around centre 100 the columns start at -60, so
                // Clamp repeats column 0 until x = 30.
                for (int y = 0; y < 100; y++)
                    for (int x = 0; x < 160; x++) small[y * 160 + x] = maps[m]->at(Clamp(cx - 160 + 2 * x, 0, 319), 2 * y);
                int slot = m * 8 + k;
                c.Blit(small, 160, 160, 100, p, (slot % 4) * 164, (slot / 4) * 104, 1, 1);
            }
        s.Write(c, "bank-orders.png");
    }

    // The rotating scene: the halved picture under its four channel orders.
    {
        Canvas c(640, 400);
        const int orders[4][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0}};
        for (int q = 0; q < 4; q++) {
            Palette p;
            // Only the odd entries 1 to 127 are used, one for each of the 64 halved values.
            for (int j = 0; j < 64; j++)
                p.set(j, phongPal.rgb[2 * j + 1][orders[q][0]], phongPal.rgb[2 * j + 1][orders[q][1]], phongPal.rgb[2 * j + 1][orders[q][2]]);
            static Picture halved;
            // The mask folds the upper half of the values onto the lower: 200 and 72 both become
            // 36, which shows palette entry 73.
            for (int i = 0; i < PicSize; i++) halved.px[i] = uint8_t((phong.px[i] / 2) & 63);
            c.Blit(halved.px, PicW, PicW, PicH, p, (q % 2) * 320, (q / 2) * 200, 1, 1);
        }
        s.Write(c, "phng5-quad.png");
    }

    // The logo through the scene's window: each pixel a 4 x 3 cell, at three pan positions.
    {
        Canvas c(3 * 320 + 32, 399);
        // The window is 80 x 133 pixels, so the furthest pan ends at column 260 and row 195, still
        // inside the picture.
        const int pans[3][2] = {{60, 2}, {120, 32}, {180, 62}};
        Palette p = logoPal;
        // Entries 240 to 255 are replaced in a copy, by a dark red ramp up to 21 and then a
        // brighter one that runs towards white.
        for (int j = 0; j < 8; j++) p.set(240 + j, 3 * j, 0, 0), p.set(248 + j, 5 * j + 23, 8 * j, 8 * j);
        for (int k = 0; k < 3; k++) c.Blit(&logo.px[pans[k][1] * PicW + pans[k][0]], PicW, 80, 133, p, k * 336, 0, 4, 3);
        s.Write(c, "vx-logo-window.png");
    }

    // The flares on black in their own colours, and as the logo scene stamps them.
    {
        Canvas c(1024, 256 + 16 + 186);
        Palette fp = FlarePalette();
        c.Blit(flare.px, PicW, 256, 64, fp, 0, 0, 4, 4);
        // Four slots of 32 columns. Columns 0 and 31 of each slot are never written and stay 0.
        static uint8_t half[62 * 4 * 32];
        for (int slot = 0; slot < 4; slot++)
            for (int y = 1; y <= 62; y++)
                for (int sx = 1; sx <= 30; sx++) half[(y - 1) * 128 + slot * 32 + sx] = flare.at(slot * 64 + 2 * sx, y);
        // Half the columns at 8 pixels each match the width of the full sprites above, 1024.
        c.Blit(half, 128, 128, 62, fp, 0, 272, 8, 3);
        s.Write(c, "flare1.png");
    }

    // The tunnel's low layer: the tile repeated, in the colours the inversion gives it.
    {
        Palette look;
        // Red is kept while green and blue are inverted, so a green of 10 becomes 53.
        for (int k = 0; k < 16; k++) look.set(k, materiaPal.rgb[k][0], 63 - materiaPal.rgb[k][1], 63 - materiaPal.rgb[k][2]);
        Canvas c(640 + 16 + 256, 400);
        c.Blit(materia.px, PicW, PicW, PicH, look, 0, 0, 2, 2);
        c.Swatches(look, 0, 16, 656, 0, 16);
        s.Write(c, "materia2.png");
    }

    // The warp's tile with the poem over it: colour v shows colour v + colour 0, the text 7 + 15.
    {
        // Index 16 * h + l shows the sum of colours h and l, held at 63 because channels have six
        // bits: 40 + 30 gives 63.
        Palette composed;
        for (int h = 0; h < 16; h++)
            for (int l = 0; l < 16; l++)
                composed.set(16 * h + l, std::min(63, hippyPal.rgb[h][0] + hippyPal.rgb[l][0]),
                             std::min(63, hippyPal.rgb[h][1] + hippyPal.rgb[l][1]), std::min(63, hippyPal.rgb[h][2] + hippyPal.rgb[l][2]));
        static Picture frame;
        // The text goes on a copy, because the tunnel pictures further down still read hippy as a
        // plain tile.
        frame = hippy;
        const char* poem[] = {"  i know what peace is.", "  i know what love is.", " i know what harmony is.",
                              " i know what a dream is.", "    i know what is.", "  i know the price..."};
        for (int k = 0; k < 6; k++) DrawText(frame, atlas, 10, 22 * k, poem[k], 127);
        DrawText(frame, atlas, 10, 160, "   can you afford it?", 127);
        Canvas c(640 + 16 + 256, 400);
        c.Blit(frame.px, PicW, PicW, PicH, composed, 0, 0, 2, 2);
        c.Swatches(hippyPal, 0, 16, 656, 0, 16);
        s.Write(c, "hippy.png");

        // The same tile as the tunnel's high layer, channels reversed.
        Palette high;
        for (int k = 0; k < 16; k++) high.set(k, hippyPal.rgb[k][2], hippyPal.rgb[k][1], hippyPal.rgb[k][0]);
        Canvas t(640, 400);
        t.Blit(hippy.px, PicW, PicW, PicH, high, 0, 0, 2, 2);
        s.Write(t, "hippy-tunnel.png");
    }

    // Tunnel frames as the third scene builds them from the two tiles, in three of its palettes.
    {
        Palette source;
        for (int k = 0; k < 16; k++) source.set(k, materiaPal.rgb[k][0], 63 - materiaPal.rgb[k][1], 63 - materiaPal.rgb[k][2]);
        // Runs after the low colours and replaces entry 0, which both layers share.
        for (int k = 0; k < 16; k++) source.set(16 * k, hippyPal.rgb[k][2], hippyPal.rgb[k][1], hippyPal.rgb[k][0]);
        // Channel selectors: 0 red, 1 green, 2 blue, 3 none.
        struct Slot { int low[3], high[3]; };
        const Slot slots[3] = {{{0, 1, 2}, {0, 1, 2}}, {{3, 1, 0}, {1, 2, 0}}, {{1, 3, 2}, {2, 0, 1}}};
        const int frames[3] = {32, 64, 200};
        Canvas c(3 * 320 + 32, 200);
        for (int k = 0; k < 3; k++) {
            Palette work, composed;
            auto pick = [&](int entry, const int* sel, int out) {
                for (int ch = 0; ch < 3; ch++) work.rgb[out][ch] = sel[ch] == 3 ? 0 : source.rgb[entry][sel[ch]];
            };
            for (int e = 0; e < 16; e++) {
                pick(e, slots[k].low, e);
                // For e = 0 this overwrites the entry just picked for the low layer, so the high
                // selectors decide work entry 0.
                pick(16 * e, slots[k].high, 16 * e);
            }
            for (int col = 0; col < 256; col++)
                for (int ch = 0; ch < 3; ch++)
                    composed.rgb[col][ch] = uint8_t(std::min(63, work.rgb[16 * (col / 16)][ch] + work.rgb[col % 16][ch]));
            int f = frames[k];
            int shift = int(std::nearbyint(128 * std::sin(4.0 * f * M_PI / 256)));
            // Stays between 48 and 144, so the division by it below cannot be by zero. Frame 32
            // gives 96 - 34 = 62.
            int divisor = 96 + int(std::nearbyint(48 * std::cos(10.0 * f * M_PI / 256)));
            int b = (int(std::nearbyint(48 * std::cos(2 * M_PI * f / 360))) + int(std::nearbyint(96 * std::sin(2.0 * f * M_PI / 256)))) & 255;
            int z = (90 - 5 * f) & 255;
            static uint8_t frame[200 * 320];
            // The buffer is reused for each frame, and the loops below never reach its first two
            // rows and columns.
            std::fill(std::begin(frame), std::end(frame), 0);
            for (int y = 1; y <= 99; y++)
                for (int x = 1; x <= 159; x++) {
                    int r2 = (x - 80) * (x - 80) + (y - 50) * (y - 50);
                    // shift can be negative and % keeps the sign, so 64 is added before the second
                    // remainder: -130 gives -2, then 62.
                    int u = ((r2 / divisor + shift) % 64 + 64) % 64, v = (r2 / 128) % 64;
                    int X = x + 80, Y = y + 50;
                    // Distances count from between pixels 159 and 160, and rows 99 and 100, so
                    // both are at least 1 and dy / dx is always defined.
                    int dx = X <= 159 ? 160 - X : X - 159, dy = Y <= 99 ? 100 - Y : Y - 99;
                    int a = int(std::nearbyint(64 * std::atan(double(dy) / dx))) & 255;
                    // The angle is worked out for one quadrant and mirrored: upper left and lower
                    // right take 256 - a, the other two take a.
                    int g = ((X <= 159) == (Y <= 99)) ? (256 - a) & 255 : a;
                    // Limited to 15 so that the low layer cannot spill into the upper four bits,
                    // which belong to the high layer.
                    int low = std::min<int>(materia.at(u, (2 * g + z) & 63), 15);
                    int high = (hippy.at(v, (g + b) & 63) << 4) & 255;
                    for (int q = 0; q < 4; q++) frame[(2 * y + q / 2) * 320 + 2 * x + q % 2] = uint8_t(low | high);
                }
            c.Blit(frame, 320, 320, 200, composed, k * 336, 0, 1, 1);
        }
        s.Write(c, "tunnel.png");
    }

    // The object from three angles, in each scene's texture.
    {
        Mesh mesh, main;
        // LoadObject puts its own message into error. The pictures written before this point stay
        // on disk.
        if (!LoadObject(dataDir + "/peace1.fo", mesh, main, error)) return false;
        const View views[3] = {{256, 0, 0, 440, false}, {288, 90, 0, 520, false}, {224, 200, 0, 600, false}};
        Canvas c(3 * 320 + 32, 2 * 200 + 16);
        Palette pp = phongPal;
        pp.set(0, 0, 0, 0);
        for (int k = 0; k < 3; k++) {
            // The upper row shows only the later faces, the lower row the whole mesh with its own
            // shading and distances of 480, 540 and 600.
            RenderObject(main, phong, true, 160, 100, views[k], pp, SceneTarget(c, k * 336, 0));
            View woven = views[k];
            woven.objectSpaceShade = true;
            woven.distance = 480 + 60 * k;
            RenderObject(mesh, envi, false, 100, 100, woven, enviPal, SceneTarget(c, k * 336, 216));
        }
        s.Write(c, "peace1.png");
    }
    return s.ok;
}
