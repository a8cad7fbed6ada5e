// The contact sheet: every picture with its palette, as the scenes show it.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "art.h"

namespace {

// Draws preview sheets of the data files and saves them as PNGs. DrawContactSheet loads the
// pictures and palettes through Sheet, builds for each sheet the palette its scene would show, and
// paints into a Canvas that Sheet then writes. Blit, Swatches and RenderObject all reach the
// canvas through Put, which clips and widens the colours. The object comes last: it is decoded
// from its own file and drawn by a small software renderer. Sheet's ok flag, once cleared, stays
// cleared and stops later writes.
struct Canvas {
    int w, h;
    std::vector<uint8_t> rgb;
    Canvas(int w_, int h_) : w(w_), h(h_), rgb(size_t(w_) * h_ * 3, 0) {}
    void Put(int x, int y, const uint8_t* c6)
    {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        // Repeating the top two bits at the bottom makes full scale reach full scale: 63 becomes
        // 255, where a plain shift would stop at 252.
        for (int k = 0; k < 3; k++) p[k] = uint8_t(((c6[k] & 63) << 2) | ((c6[k] & 63) >> 4));
    }
    // An indexed picture region, each pixel drawn as an sx by sy block.
    void Blit(const uint8_t* idx, int stride, int srcW, int srcH, const Palette& pal, int ox, int oy, int sx, int sy)
    {
        // Walks the enlarged target and divides back to find the source pixel. The source region
        // is not checked, so callers must keep it inside idx.
        for (int y = 0; y < srcH * sy; y++)
            for (int x = 0; x < srcW * sx; x++) Put(ox + x, oy + y, pal.rgb[idx[(y / sy) * stride + x / sx]]);
    }
    // Sixteen colours to a row. Starting x and y at 1 leaves a black line at the top and left of
    // each cell, and first + count must not pass 256.
    void Swatches(const Palette& pal, int first, int count, int ox, int oy, int cell)
    {
        for (int i = 0; i < count; i++)
            for (int y = 1; y < cell; y++)
                for (int x = 1; x < cell; x++) Put(ox + (i % 16) * cell + x, oy + (i / 16) * cell + y, pal.rgb[first + i]);
    }
    bool Save(const std::string& path) const { return WritePngRgb(path, w, h, rgb.data()); }
};

// Holds references to the caller's strings, so it must not outlive them. Errors are kept in the
// caller's string and ok remembers that one occurred.
struct Sheet {
    const std::string& data;
    const std::string& out;
    std::string& error;
    bool ok = true;

    bool Load(const char* name, Picture& pic)
    {
        if (ReadImg(data + "/" + name, pic)) return true;
        error = "cannot read " + data + "/" + name;
        // The assignment is intended: it clears ok and returns false at once.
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
        // After a failure nothing more is written, so the message of the first failed write is
        // kept.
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
    Canvas c(640 + 16 + 256, 400);
    c.Blit(pic.px, PicW, PicW, PicH, pal, 0, 0, 2, 2);
    c.Swatches(pal, 0, 256, 656, 0, 16);
    return c;
}

// The object's textured render: the scenes' perspective, texture coordinates from normals.
struct View {
    double a, b, c;      // angles in 1/1024 of a turn, as the scenes pass them
    double distance;
    bool objectSpaceShade;  // the woven scene's fixed shading matrix
};

// Fills m with a rotation, row by row, from angles of 1024 to the turn. With a = 256 and the
// others 0, a quarter turn, the point (x, y, z) becomes (x, z, -y).
void Matrix(double a, double b, double c, double m[9])
{
    auto s = [](double t) { return std::sin(2 * M_PI * t / 1024); };
    auto k = [](double t) { return std::cos(2 * M_PI * t / 1024); };
    double sa = s(a), ca = k(a), sb = s(b), cb = k(b), sc = s(c), cc = k(c);
    double r[9] = {cb * cc,           sb,       -sc * cb,          sa * sc - sb * cc * ca, ca * cb,
                   sa * cc + ca * sb * sc, ca * sc + sa * sb * cc, -sa * cb, ca * cc - sa * sb * sc};
    std::copy(r, r + 9, m);
}

// Projects the points, takes texture coordinates from the turned normals, then fills the faces
// from far to near without a depth buffer. Output is clipped to a 320 by 200 window at ox, oy.
void RenderObject(const Mesh& mesh, const Picture& tex, bool flipped, double offU, double offV, const View& view,
                  const Palette& pal, Canvas& canvas, int ox, int oy)
{
    double m[9], shade[9];
    Matrix(view.a, view.b, view.c, m);
    // The normals turn by their own matrix, which follows the view's b only, or nothing of the
    // view when the shading is fixed. Only its first two rows are used, for u and v.
    Matrix(256, view.objectSpaceShade ? 1 : view.b, 1, shade);
    size_t n = mesh.x.size();
    std::vector<double> sx(n), sy(n), sz(n), u(n), v(n);
    for (size_t i = 0; i < n; i++) {
        double p[3] = {std::round(mesh.x[i] * 1.2), std::round(mesh.y[i] * 1.2), std::round(mesh.z[i] * 1.2)};
        double X = m[0] * p[0] + m[1] * p[1] + m[2] * p[2];
        double Y = m[3] * p[0] + m[4] * p[1] + m[5] * p[2];
        double Z = m[6] * p[0] + m[7] * p[1] + m[8] * p[2];
        // Z must stay below distance, which makes the divisor negative and mirrors both axes: X =
        // 44, Z = 0 at distance 440 lands at 160 - 25.6 = 134.4. A larger Z is nearer to the
        // viewer.
        sx[i] = 160 + 256 * X / (Z - view.distance);
        sy[i] = 100 + 256 * Y / (Z - view.distance);
        sz[i] = Z;
        double nn[3] = {double(mesh.nx[i]), double(mesh.ny[i]), double(mesh.nz[i])};
        u[i] = offU + shade[0] * nn[0] + shade[1] * nn[1] + shade[2] * nn[2];
        v[i] = offV + shade[3] * nn[0] + shade[4] * nn[1] + shade[5] * nn[2];
    }
    std::vector<size_t> order(mesh.a.size());
    for (size_t f = 0; f < order.size(); f++) order[f] = f;
    auto key = [&](size_t f) { return sz[mesh.a[f]] + sz[mesh.b[f]] + sz[mesh.c[f]]; };
    // Ascending depth puts the farthest faces first, so nearer ones paint over them. The sum of
    // three depths orders faces as their average would, and the stable sort keeps file order on
    // ties.
    std::stable_sort(order.begin(), order.end(), [&](size_t p, size_t q) { return key(p) < key(q); });
    for (size_t f : order) {
        int t[3] = {mesh.a[f], mesh.b[f], mesh.c[f]};
        double x0 = sx[t[0]], y0 = sy[t[0]], x1 = sx[t[1]], y1 = sy[t[1]], x2 = sx[t[2]], y2 = sy[t[2]];
        // Twice the signed area. Dividing the weights by it makes them positive inside for either
        // winding, so faces turned away are drawn too and are hidden only by later ones. Near-zero
        // areas are skipped, as they cannot be divided by.
        double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
        if (std::abs(area) < 1e-9) continue;
        int minX = std::max(0, int(std::floor(std::min({x0, x1, x2})))), maxX = std::min(319, int(std::ceil(std::max({x0, x1, x2}))));
        int minY = std::max(0, int(std::floor(std::min({y0, y1, y2})))), maxY = std::min(199, int(std::ceil(std::max({y0, y1, y2}))));
        for (int y = minY; y <= maxY; y++)
            for (int x = minX; x <= maxX; x++) {
                double px = x + 0.5, py = y + 0.5;
                // Each weight is the share of one corner, 1 at that corner and 0 on the opposite
                // edge. A pixel centre with a negative weight lies outside the triangle.
                double w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area;
                double w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area;
                double w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                int tu = Clamp(int(w0 * u[t[0]] + w1 * u[t[1]] + w2 * u[t[2]]), 0, 255);
                int tv = Clamp(int(w0 * v[t[0]] + w1 * v[t[1]] + w2 * v[t[2]]), 0, 199);
                int row = flipped ? 199 - tv : tv;
                // Texture value 0 is drawn as colour 1, so the object never uses colour 0.
                canvas.Put(ox + x, oy + y, pal.rgb[std::max<int>(1, tex.at(tu, row))]);
            }
    }
}

// Text drawn with the show's atlas, as the scenes draw it.
const char* const AtlasRows[8] = {"abcdefg ", "hijklmn", "opqrstu", "vwxyz\x84\x94", "1234567", "890.,!?",
                                  "*\xF9-/\\_@", "\"`ABCDE"};

// Finds each character in AtlasRows, whose rows and columns must match the cells of the atlas
// picture, and copies the nonzero pixels in the given colour. The background shows through. A
// character that is not found draws nothing but still takes its 12 pixels.
void DrawText(Picture& target, const Picture& atlas, int x, int y, const char* text, uint8_t colour)
{
    for (int k = 0; text[k]; k++) {
        for (int row = 0; row < 8; row++)
            for (int col = 0; AtlasRows[row][col]; col++)
                if (AtlasRows[row][col] == text[k])
                    for (int gy = 0; gy < 21; gy++)
                        for (int gx = 0; gx < 12; gx++) {
                            int tx = x + 12 * k + gx, ty = y + gy;
                            if (atlas.at(col * 12 + gx, row * 21 + gy) && tx >= 0 && tx < PicW && ty >= 0 && ty < PicH)
                                target.at(tx, ty) = colour;
                        }
    }
}

}  // namespace

bool DrawContactSheet(const std::string& dataDir, const std::string& outDir, std::string& error)
{
    // The result is ignored because the directory may already exist; if it cannot be used, the
    // first write reports it.
    mkdir(outDir.c_str(), 0755);
    Sheet s{dataDir, outDir, error};
    // Seven pictures of 64000 bytes each are kept static rather than on the stack.
    static Picture phong, envi, logo, flare, materia, hippy, atlas;
    Palette phongPal, enviPal, logoPal, materiaPal, hippyPal, atlasPal;
    // The comma runs every load whatever the previous one returned, so after several failures the
    // error names the last file that failed.
    s.Load("phng5.img", phong), s.Load("phng5.pal", phongPal), s.Load("envi14.img", envi), s.Load("envi14.pal", enviPal);
    s.Load("vx-logo.img", logo), s.Load("vx-logo.pal", logoPal), s.Load("flare1.img", flare);
    s.Load("materia2.img", materia), s.Load("materia2.pal", materiaPal), s.Load("hippy.img", hippy);
    s.Load("hippy.pal", hippyPal), s.Load("hippydat.img", atlas), s.Load("hippydat.pal", atlasPal);
    if (!s.ok) return false;

    s.Write(PictureWithPalette(phong, phongPal), "phng5.png");
    s.Write(PictureWithPalette(envi, enviPal), "envi14.png");
    s.Write(PictureWithPalette(logo, logoPal), "vx-logo.png");
    s.Write(PictureWithPalette(atlas, atlasPal), "hippydat.png");

    // The rotating scene: the halved picture under its four channel orders.
    {
        Canvas c(640, 400);
        const int orders[4][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0}};
        for (int q = 0; q < 4; q++) {
            Palette p;
            // Halving merges values 2j and 2j + 1, and the odd one supplies the colour: pixels 100
            // and 101 both become 50 and show colour 101.
            for (int j = 0; j < 64; j++)
                p.set(j, phongPal.rgb[2 * j + 1][orders[q][0]], phongPal.rgb[2 * j + 1][orders[q][1]], phongPal.rgb[2 * j + 1][orders[q][2]]);
            static Picture halved;
            for (int i = 0; i < PicSize; i++) halved.px[i] = uint8_t((phong.px[i] / 2) & 63);
            c.Blit(halved.px, PicW, PicW, PicH, p, (q % 2) * 320, (q / 2) * 200, 1, 1);
        }
        s.Write(c, "phng5-quad.png");
    }

    // The logo through the scene's window: each pixel a 4 x 3 cell, at three pan positions.
    {
        Canvas c(3 * 320 + 32, 399);
        // Left and top of an 80 by 133 window. The farthest ends at column 260 and row 195, still
        // inside the picture.
        const int pans[3][2] = {{60, 2}, {120, 32}, {180, 62}};
        Palette p = logoPal;
        // Replaces the top sixteen colours with two ramps, a dark red one and one climbing from
        // red to near white. The copy leaves the loaded palette as it was.
        for (int j = 0; j < 8; j++) p.set(240 + j, 3 * j, 0, 0), p.set(248 + j, 5 * j + 23, 8 * j, 8 * j);
        for (int k = 0; k < 3; k++) c.Blit(&logo.px[pans[k][1] * PicW + pans[k][0]], PicW, 80, 133, p, k * 336, 0, 4, 3);
        s.Write(c, "vx-logo-window.png");
    }

    // The flares on black in their own colours, and as the logo scene stamps them.
    {
        Canvas c(1024, 256 + 16 + 186);
        Palette fp = FlarePalette();
        c.Blit(flare.px, PicW, 256, 64, fp, 0, 0, 4, 4);
        static uint8_t half[62 * 4 * 32];
        // Takes every second column of each 64-pixel slot, so sprites become half as wide at full
        // height. The outer columns of each 32-pixel slot are never written and stay 0, as the
        // static array starts.
        for (int slot = 0; slot < 4; slot++)
            for (int y = 1; y <= 62; y++)
                for (int sx = 1; sx <= 30; sx++) half[(y - 1) * 128 + slot * 32 + sx] = flare.at(slot * 64 + 2 * sx, y);
        c.Blit(half, 128, 128, 62, fp, 0, 272, 8, 3);
        s.Write(c, "flare1.png");
    }

    // The tunnel's low layer: the tile repeated, in the colours the inversion gives it.
    {
        Palette look;
        for (int k = 0; k < 16; k++) look.set(k, materiaPal.rgb[k][0], 63 - materiaPal.rgb[k][1], 63 - materiaPal.rgb[k][2]);
        Canvas c(640 + 16 + 256, 400);
        c.Blit(materia.px, PicW, PicW, PicH, look, 0, 0, 2, 2);
        c.Swatches(look, 0, 16, 656, 0, 16);
        s.Write(c, "materia2.png");
    }

    // The warp's tile with the poem over it: colour v shows colour v + colour 0, the text 7 + 15.
    {
        Palette composed;
        // Both halves of the index name a picture colour and the channels add up to at most 63:
        // 127 is 16 * 7 + 15, and channels of 40 and 30 show 63.
        for (int h = 0; h < 16; h++)
            for (int l = 0; l < 16; l++)
                composed.set(16 * h + l, std::min(63, hippyPal.rgb[h][0] + hippyPal.rgb[l][0]),
                             std::min(63, hippyPal.rgb[h][1] + hippyPal.rgb[l][1]), std::min(63, hippyPal.rgb[h][2] + hippyPal.rgb[l][2]));
        static Picture frame;
        // The text goes onto a copy, because the plain tile is drawn again below.
        frame = hippy;
        const char* poem[] = {"  i know what peace is.", "  i know what love is.", " i know what harmony is.",
                              " i know what a dream is.", "    i know what is.", "  i know the price..."};
        // Lines lie 22 rows apart, one more than a glyph's height. Leading spaces count as cells,
        // so two of them start the words at x = 34.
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

    // The object from three angles, in each scene's texture.
    {
        FILE* f = std::fopen((dataDir + "/peace1.fo").c_str(), "rb");
        if (!f) {
            error = "cannot read " + dataDir + "/peace1.fo";
            return false;
        }
        std::vector<uint8_t> bytes;
        int ch;
        while ((ch = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(ch));
        std::fclose(f);
        Mesh mesh;
        if (!DecodeObject(bytes, mesh)) {
            error = "peace1.fo does not fit the mesh";
            return false;
        }
        Mesh main = mesh;
        // The mesh must have at least MainFaces faces. Those in front of the last 368 are dropped
        // from all three index lists alike to keep the triples together, while the points stay so
        // that the indices remain valid.
        size_t extra = mesh.a.size() - MainFaces;
        main.a.erase(main.a.begin(), main.a.begin() + long(extra));
        main.b.erase(main.b.begin(), main.b.begin() + long(extra));
        main.c.erase(main.c.begin(), main.c.begin() + long(extra));
        const View views[3] = {{256, 0, 0, 440, false}, {288, 90, 0, 520, false}, {224, 200, 0, 600, false}};
        Canvas c(3 * 320 + 32, 2 * 200 + 16);
        Palette pp = phongPal;
        pp.set(0, 0, 0, 0);
        // The upper row shows the reduced mesh with the flipped picture, the lower one the whole
        // mesh with fixed shading at distances 480, 540 and 600.
        for (int k = 0; k < 3; k++) {
            RenderObject(main, phong, true, 160, 100, views[k], pp, c, k * 336, 0);
            View woven = views[k];
            woven.objectSpaceShade = true;
            woven.distance = 480 + 60 * k;
            RenderObject(mesh, envi, false, 100, 100, woven, enviPal, c, k * 336, 216);
        }
        s.Write(c, "peace1.png");
    }
    return s.ok;
}
