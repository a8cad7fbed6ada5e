// The committed data files: what each scene needs of them, and that the painter makes
// exactly these bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, so callers notice it by its size.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes DataFile(const char* name) { return ReadFile(std::string(BENICE_SOURCE_DIR) + "/data/" + name); }

// Every picture and palette starts with six header bytes holding no 0Dh or 1Ah.
struct Image {
    // The 64000 pixels without the header, row by row; at() does no bounds check, so x must stay
    // in 0..319 and y in 0..199.
    Bytes px;
    int at(int x, int y) const { return px[y * 320 + x]; }
};

// The size is 6 header bytes plus 320 * 200 pixels. A short file records a failure and yields an
// all-zero picture, so that the caller's pixel reads still stay in range.
Image Picture(const char* name)
{
    Bytes f = DataFile(name);
    EXPECT_EQ(f.size(), 64006u) << name;
    if (f.size() < 64006) return Image{Bytes(64000, 0)};
    return Image{Bytes(f.begin() + 6, f.begin() + 64006)};
}

// The sum serves as a plain brightness measure, from 0 to 189 for six-bit channels.
struct Colour { int r, g, b; int sum() const { return r + g + b; } };

// The size is 6 + 256 * 3 = 774 bytes, with colour 255 ending at byte 773. The loop's bound leaves
// the colours a short file lacks at black.
std::vector<Colour> Palette(const char* name)
{
    Bytes f = DataFile(name);
    EXPECT_EQ(f.size(), 774u) << name;
    std::vector<Colour> pal(256, Colour{0, 0, 0});
    for (int i = 0; i < 256 && 6 + 3 * i + 2 < int(f.size()); i++) pal[i] = {f[6 + 3 * i], f[7 + 3 * i], f[8 + 3 * i]};
    return pal;
}

// flare1.img has no palette of its own, so the two lists differ in length.
const char* const PictureFiles[] = {"phng5.img", "envi14.img", "vx-logo.img", "flare1.img", "materia2.img", "hippy.img", "hippydat.img"};
const char* const PaletteFiles[] = {"phng5.pal", "envi14.pal", "vx-logo.pal", "materia2.pal", "hippy.pal", "hippydat.pal"};

TEST(ArtFiles, HeadersSizesAndSixBitPalettes)
{
    for (const char* name : PictureFiles) {
        Bytes f = DataFile(name);
        // This one is an assertion because the header loop below indexes the first six bytes.
        ASSERT_EQ(f.size(), 64006u) << name;
        for (int i = 0; i < 6; i++) EXPECT_TRUE(f[i] != 0x0D && f[i] != 0x1A) << name << " header byte " << i;
    }
    for (const char* name : PaletteFiles) {
        Bytes f = DataFile(name);
        ASSERT_EQ(f.size(), 774u) << name;
        for (int i = 0; i < 6; i++) EXPECT_TRUE(f[i] != 0x0D && f[i] != 0x1A) << name << " header byte " << i;
        // The header is skipped; every byte after it is a channel value, which the DAC takes as
        // 0..63.
        for (size_t i = 6; i < f.size(); i++) ASSERT_LE(f[i], 63) << name << " byte " << i;
    }
}

TEST(ArtFiles, PictureValuesStayInTheRangesTheirReadersKeep)
{
    // Both bounds are inclusive. They are limits and not exact extremes, so a picture may use less
    // than its range.
    struct Case { const char* name; int lo, hi; };
    const Case cases[] = {
        {"phng5.img", 0, 127},    // halved for the rotating picture, one 64-colour range
        {"vx-logo.img", 0, 239},  // 240..255 are the flare ramps
        {"flare1.img", 0, 16},    // negated into the two ramps
        {"materia2.img", 0, 15},  // low nibble layer
        {"hippy.img", 0, 15},     // high nibble layer and the warp's tile
    };
    for (const Case& c : cases) {
        Image pic = Picture(c.name);
        auto [lo, hi] = std::minmax_element(pic.px.begin(), pic.px.end());
        EXPECT_GE(*lo, c.lo) << c.name;
        EXPECT_LE(*hi, c.hi) << c.name;
    }
}

double Radius(int x, int y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

TEST(ArtPhong, HighlightAtTheCentreFallsToDarkAtTheRim)
{
    Image pic = Picture("phng5.img");
    EXPECT_GE(pic.at(160, 100), 120);
    EXPECT_GE(pic.at(160, 99), 120);
    // Along every direction the value falls from the centre and is dark at radius 92.
    for (int k = 0; k < 16; k++) {
        // Sixteen directions lie 22.5 degrees apart. The farthest samples are 92 pixels out, at
        // row 192 and column 252 at most, so they stay on the picture.
        double a = 2 * M_PI * k / 16;
        // Starting at 255 lets the centre sample pass whatever its value.
        int previous = 255;
        for (int r = 0; r <= 92; r += 4) {
            int v = pic.at(160 + int(std::lround(r * std::cos(a))), 100 + int(std::lround(r * std::sin(a))));
            // A rise of one level between samples is tolerated, so rounding in the picture does
            // not fail the test.
            EXPECT_LE(v, previous + 1) << "direction " << k << " radius " << r;
            previous = v;
        }
        // The loop ends exactly at radius 92, so previous now holds the rim's value.
        EXPECT_LE(previous, 16) << "direction " << k;
    }
    // Structure outside the highlight, so that the rotating picture shows its motion.
    std::set<int> outside;
    // The centre used here is (160, 99.5), midway between the two highlight rows tested above.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            if (Radius(x, y, 160, 99.5) > 100) outside.insert(pic.at(x, y));
    EXPECT_GE(outside.size(), 60u);
}

TEST(ArtPhong, PaletteIsADarkToWhiteRampWithABrightCaption)
{
    std::vector<Colour> pal = Palette("phng5.pal");
    EXPECT_EQ(pal[0].sum(), 0);
    for (int i = 1; i < 128; i++) {
        EXPECT_GE(pal[i].sum(), pal[i - 1].sum()) << i;
        // Six in the sum is, for example, two levels in each channel; a larger jump would show as
        // a band.
        EXPECT_LE(pal[i].sum() - pal[i - 1].sum(), 6) << "a step in the ramp at " << i;
    }
    // Entry 127 is both the top of the ramp and TextColour, so captions drawn in it come out near
    // white.
    EXPECT_GE(std::min({pal[127].r, pal[127].g, pal[127].b}), 60);
}

TEST(ArtEnvironment, MetalMapAroundItsCentreWithBrightWords)
{
    Image pic = Picture("envi14.img");
    std::vector<Colour> pal = Palette("envi14.pal");
    // Entry 127 is again the text colour and has to be bright in this palette too.
    EXPECT_GE(std::min({pal[127].r, pal[127].g, pal[127].b}), 60);
    // Inside the part the object looks up: strong contrast, from near black to near white.
    int darkest = 999, brightest = 0;
    std::set<int> used;
    // The square from 6 to 194 just encloses the circle of radius 94 about (100, 100), so the scan
    // cuts nothing off.
    for (int y = 6; y <= 194; y++)
        for (int x = 6; x <= 194; x++)
            if (Radius(x, y, 100, 100) <= 94) {
                // Contrast is judged on the colour shown, not on the pixel value, since this
                // palette need not rise with its index.
                int s = pal[pic.at(x, y)].sum();
                darkest = std::min(darkest, s);
                brightest = std::max(brightest, s);
                used.insert(pic.at(x, y));
            }
    EXPECT_LE(darkest, 40);
    EXPECT_GE(brightest, 170);
    EXPECT_GE(used.size(), 80u);
}

TEST(ArtLogo, EveryWindowOfTheScanShowsPartOfTheLetters)
{
    Image pic = Picture("vx-logo.img");
    std::vector<Colour> pal = Palette("vx-logo.pal");
    // The windows are 80 x 133 pixels, sampled every 6 pixels both ways. The last one reaches
    // column 259 and row 194, so all of them lie inside the picture.
    for (int panY = 2; panY <= 62; panY += 6)
        for (int panX = 60; panX <= 180; panX += 6) {
            int letters = 0;
            std::set<int> colours;
            for (int y = panY; y < panY + 133; y++)
                for (int x = panX; x < panX + 80; x++) {
                    int v = pic.at(x, y);
                    colours.insert(v);
                    // The lit faces stand out from the dark backdrop.
                    if (pal[v].sum() >= 60) letters++;
                }
            // An eighth of the window is 1330 pixels, the least that must belong to bright letter
            // faces at any pan position.
            EXPECT_GE(letters, 80 * 133 / 8) << "window at " << panX << "," << panY;
            EXPECT_GE(colours.size(), 60u) << "window at " << panX << "," << panY;
        }
}

TEST(ArtFlares, FourDifferentSpritesInsideTheReadPartOfTheirSlots)
{
    Image pic = Picture("flare1.img");
    std::vector<Bytes> sprites;
    // The four slots lie side by side in the top 64 rows, slot 2 for instance covering columns
    // 128..191.
    for (int slot = 0; slot < 4; slot++) {
        Bytes sprite;
        int cores = 0;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                int v = pic.at(slot * 64 + x, y);
                // Only rows 1..62 and columns 2..60 of a slot count as read. Ink outside them
                // would be cut off, so it must be zero there.
                bool read = y >= 1 && y <= 62 && x >= 2 && x <= 60;
                if (!read) {
                    EXPECT_EQ(v, 0) << "slot " << slot << " at " << x << "," << y;
                }
                // Value 1 is the brightest level here and larger values are dimmer, which is why
                // the centre pixel is held between 1 and 8.
                if (v == 1) cores++;
                sprite.push_back(uint8_t(v));
            }
        EXPECT_GT(cores, 0) << "slot " << slot << " has no brightest core";
        // Every flare has a visible core in the middle of its slot.
        EXPECT_GE(pic.at(slot * 64 + 32, 31), 1) << "slot " << slot;
        EXPECT_LE(pic.at(slot * 64 + 32, 31), 8) << "slot " << slot;
        sprites.push_back(sprite);
    }
    // Each pair is compared once, six in all, over whole slots, so one differing pixel is enough
    // to tell two sprites apart.
    for (int a = 0; a < 4; a++)
        for (int b = a + 1; b < 4; b++) EXPECT_NE(sprites[a], sprites[b]) << a << " and " << b;
    // Everything below the slots, and everything to their right from column 256, must be empty as
    // well.
    for (int y = 64; y < 200; y++)
        for (int x = 0; x < 320; x++) ASSERT_EQ(pic.at(x, y), 0) << x << "," << y;
    for (int y = 0; y < 64; y++)
        for (int x = 256; x < 320; x++) ASSERT_EQ(pic.at(x, y), 0) << x << "," << y;
}

// Across the wrap the tile changes no more than between any two neighbours inside it.
void ExpectSeamless(const Image& pic, const char* name)
{
    // The step is the sum of absolute differences over 64 pixels, so a change of one level in each
    // pixel counts 64.
    auto rowStep = [&](int y0, int y1) {
        int sum = 0;
        for (int x = 0; x < 64; x++) sum += std::abs(pic.at(x, y0) - pic.at(x, y1));
        return sum;
    };
    auto columnStep = [&](int x0, int x1) {
        int sum = 0;
        for (int y = 0; y < 64; y++) sum += std::abs(pic.at(x0, y) - pic.at(x1, y));
        return sum;
    };
    int rowLimit = 0, columnLimit = 0;
    // The limit is the largest step among the 63 neighbouring pairs inside the tile; the pair (63,
    // 0), where the tile meets its own repeat, is left for the checks below.
    for (int k = 0; k < 63; k++) {
        rowLimit = std::max(rowLimit, rowStep(k, k + 1));
        columnLimit = std::max(columnLimit, columnStep(k, k + 1));
    }
    EXPECT_LE(rowStep(63, 0), rowLimit) << name;
    EXPECT_LE(columnStep(63, 0), columnLimit) << name;
    // and the pattern really changes inside, so this is no flat fill
    EXPECT_GT(rowLimit, 64) << name;
}

TEST(ArtTiles, MaterialTileIsSeamlessAndLightensWithItsValue)
{
    Image pic = Picture("materia2.img");
    ExpectSeamless(pic, "materia2.img");
    std::vector<Colour> file = Palette("materia2.pal");
    // The tunnel shows (r, 63 - g, 63 - b).
    auto shown = [&](int k) { return file[k].r + (63 - file[k].g) + (63 - file[k].b); };
    // Entry 0 is left out of the order; from entry 1 upwards each one must be strictly brighter
    // than the last.
    for (int k = 2; k < 16; k++) EXPECT_GT(shown(k), shown(k - 1)) << k;
}

TEST(ArtTiles, HippyTileIsSeamlessWithADarkBaseAndABrightPoemColour)
{
    Image pic = Picture("hippy.img");
    ExpectSeamless(pic, "hippy.img");
    std::vector<Colour> pal = Palette("hippy.pal");
    EXPECT_LE(pal[0].sum(), 12);
    // TextColour 127 is 0x7F, and the warp uses the same sixteen colours for both nibbles, so text
    // shows as entry 7 plus entry 15, held at 63 as ComposePalette does.
    Colour text = {std::min(63, pal[7].r + pal[15].r), std::min(63, pal[7].g + pal[15].g), std::min(63, pal[7].b + pal[15].b)};
    EXPECT_GE(std::min({text.r, text.g, text.b}), 56);
    // Most of the tile is clearly darker than the words drawn over it.
    int darker = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int v = pic.at(x, y);
            // A tile value below 16 has a high nibble of 0, so it shows as its own colour plus
            // entry 0.
            Colour c = {std::min(63, pal[v].r + pal[0].r), std::min(63, pal[v].g + pal[0].g), std::min(63, pal[v].b + pal[0].b)};
            if (text.sum() - c.sum() >= 60) darker++;
        }
    // Three quarters of the tile is 3072 of its 4096 pixels.
    EXPECT_GE(darker, 64 * 64 * 3 / 4);
}

// The font map, row by row, as single bytes of code page 437.
const char* const FontRows[8] = {"abcdefg", "hijklmn", "opqrstu", "vwxyz\x84\x94", "1234567", "890.,!?", "*\xF9-/\\_@", "\"`ABCDE"};

TEST(ArtAtlas, EveryMappedGlyphHasInkAndTheSpaceCellIsEmpty)
{
    Image pic = Picture("hippydat.img");
    std::map<std::string, std::string> seen;
    // Each string ends where its row of glyphs ends, so the inner loop stops at the terminating
    // zero. The space is absent here and gets its own check below.
    for (int row = 0; row < 8; row++)
        for (int col = 0; FontRows[row][col]; col++) {
            // The cell's 252 pixels become a string of on and off marks, which serves as the map
            // key for finding two glyphs of the same shape. Ink values are ignored, as DrawGlyph
            // only asks whether a pixel is nonzero.
            std::string cell;
            int ink = 0;
            for (int y = 0; y < 21; y++)
                for (int x = 0; x < 12; x++) {
                    bool on = pic.at(12 * col + x, 21 * row + y) != 0;
                    ink += on;
                    cell.push_back(on ? '#' : '.');
                }
            std::string label = "glyph at row " + std::to_string(row) + " column " + std::to_string(col);
            EXPECT_GT(ink, 0) << label;
            // Two cells with the same ink would mean a glyph the font could not give.
            auto [it, fresh] = seen.emplace(cell, label);
            EXPECT_TRUE(fresh) << label << " repeats " << it->second;
        }
    // The space is column 7 of the first row, and 7 * 12 = 84 gives its left edge.
    for (int y = 0; y < 21; y++)
        for (int x = 84; x < 96; x++) EXPECT_EQ(pic.at(x, y), 0) << "space cell at " << x << "," << y;
}

TEST(ArtAtlas, PictureBesideTheFontIsRich)
{
    Image pic = Picture("hippydat.img");
    std::vector<Colour> pal = Palette("hippydat.pal");
    std::set<int> used;
    int dark = 0, bright = 0;
    // The font's eight columns of cells end at column 95, so a scan from column 120 meets no
    // glyph.
    for (int y = 0; y < 200; y++)
        for (int x = 120; x < 320; x++) {
            int v = pic.at(x, y);
            used.insert(v);
            dark += pal[v].sum() < 40;
            bright += pal[v].sum() > 140;
        }
    EXPECT_GE(used.size(), 120u);
    EXPECT_GT(dark, 2000);
    EXPECT_GT(bright, 3000);
}

// The object file, read as the show reads it.
struct Object {
    // Both fields hold the highest index, not the number of entries, so every loop over them runs
    // up to and including the value.
    int points = 0, faces = 0;
    std::vector<int> x, y, z, nx, ny, nz;
    std::vector<int> a, b, c;
};

Object ReadObject()
{
    Bytes f = DataFile("peace1.fo");
    Object o;
    // Words are little-endian and signed. Counts and indices are cast back to unsigned by the
    // callers, since they may use the top bit.
    auto word = [&](size_t at) { return int(int16_t(f[at] | (f[at + 1] << 8))); };
    if (f.size() < 10) return o;
    o.points = uint16_t(word(6));
    o.faces = uint16_t(word(8));
    // The size is 10 header bytes, 12 for each point and face, and 2 bytes at the end. With points
    // 2 and faces 0 that is 10 + 36 + 12 + 2 = 60, as the formula gives.
    EXPECT_EQ(f.size(), size_t(36 + 12 * o.points + 12 * o.faces));
    // A file too short for its counts gives an empty object, since the loops below index without
    // checks.
    if (f.size() < size_t(36 + 12 * o.points + 12 * o.faces)) return Object{};
    size_t at = 10;
    for (int i = 0; i <= o.points; i++, at += 12) {
        o.x.push_back(word(at)), o.y.push_back(word(at + 2)), o.z.push_back(word(at + 4));
        o.nx.push_back(word(at + 6)), o.ny.push_back(word(at + 8)), o.nz.push_back(word(at + 10));
    }
    // A face record is 12 bytes like a point's, but only its first three words, the corner
    // indices, are read here.
    for (int i = 0; i <= o.faces; i++, at += 12)
        o.a.push_back(uint16_t(word(at))), o.b.push_back(uint16_t(word(at + 2))), o.c.push_back(uint16_t(word(at + 4)));
    return o;
}

TEST(ArtObject, CountsIndicesAndStoredNormalsFitTheMesh)
{
    Bytes f = DataFile("peace1.fo");
    ASSERT_GE(f.size(), 10u);
    for (int i = 0; i < 6; i++) EXPECT_TRUE(f[i] != 0x0D && f[i] != 0x1A) << "header byte " << i;
    Object o = ReadObject();
    EXPECT_LE(o.points, 440);
    EXPECT_LE(o.faces, 470);
    // The value is a highest index, so 368 means 369 faces: the 368 shown ones and at least one
    // more.
    EXPECT_GE(o.faces, 368);
    for (int f = 0; f <= o.faces; f++) {
        // An index equal to points is valid, because points names the last one.
        EXPECT_LE(o.a[f], o.points);
        EXPECT_LE(o.b[f], o.points);
        EXPECT_LE(o.c[f], o.points);
    }
    // Normals are stored as whole numbers, so their length can only come near 92; the tolerance of
    // 1 covers the rounding.
    for (int i = 0; i <= o.points; i++)
        EXPECT_NEAR(std::sqrt(double(o.nx[i] * o.nx[i] + o.ny[i] * o.ny[i] + o.nz[i] * o.nz[i])), 92.0, 1.0) << "point " << i;
}

using Edge = std::pair<int, int>;

// Each part must be closed and wound one way: every edge used once in each direction.
void ExpectClosedOutward(const Object& o, int first, int last, const char* part)
{
    // Counts directed edges: a face (5, 6, 7) adds 5-6, 6-7 and 7-5. On a closed surface the
    // neighbouring face runs along the shared edge the other way, so 6-5 must turn up too.
    std::map<Edge, int> edges;
    double volume = 0;
    for (int f = first; f <= last; f++) {
        int t[3] = {o.a[f], o.b[f], o.c[f]};
        for (int k = 0; k < 3; k++) edges[{t[k], t[(k + 1) % 3]}]++;
        auto p = [&](int i) { return std::array<double, 3>{double(o.x[i]), double(o.y[i]), double(o.z[i])}; };
        auto A = p(t[0]), B = p(t[1]), C = p(t[2]);
        // Adds the triple product of the corners, six times the signed volume between the face and
        // the origin. Over a closed surface the total does not depend on where the origin lies,
        // and its sign tells which way the faces are wound.
        volume += A[0] * (B[1] * C[2] - B[2] * C[1]) - A[1] * (B[0] * C[2] - B[2] * C[0]) + A[2] * (B[0] * C[1] - B[1] * C[0]);
        std::array<double, 3> e1 = {B[0] - A[0], B[1] - A[1], B[2] - A[2]}, e2 = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
        // The cross product of two sides vanishes when corners coincide or lie on one line, which
        // would leave the face without a normal.
        double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2], cz = e1[0] * e2[1] - e1[1] * e2[0];
        EXPECT_GT(cx * cx + cy * cy + cz * cz, 0.0) << part << " face " << f << " has no area";
    }
    for (const auto& [e, n] : edges) {
        // A count of two would mean two faces running along the edge in the same direction, so one
        // of them is flipped or repeated.
        EXPECT_EQ(n, 1) << part << " edge " << e.first << "-" << e.second;
        EXPECT_EQ(edges.count({e.second, e.first}), 1u) << part << " edge " << e.first << "-" << e.second << " is open";
    }
    EXPECT_GT(volume, 0.0) << part << " is wound inside out";
}

TEST(ArtObject, TheShownPartAndTheCompletingPartAreClosedSurfaces)
{
    Object o = ReadObject();
    // Without this the first range below could start at a negative face and the second be empty.
    ASSERT_GE(o.faces, 368);
    ExpectClosedOutward(o, o.faces - 367, o.faces, "the last 368 faces");
    ExpectClosedOutward(o, 0, o.faces - 368, "the first faces");
}

TEST(ArtObject, StoredNormalsAgreeWithTheNormalsOfTheScaledSurface)
{
    Object o = ReadObject();
    ASSERT_GT(o.points, 0);
    // Points are scaled by 1.2 and rounded to whole numbers, so 7 becomes 8.4 and then 8. The
    // normals are recomputed from these rounded points.
    auto scaled = [](int v) { return double(std::lround(v * 1.2)); };
    std::vector<std::array<double, 3>> sum(o.points + 1, {0, 0, 0});
    for (int f = 0; f <= o.faces; f++) {
        int t[3] = {o.a[f], o.b[f], o.c[f]};
        double p[3][3];
        for (int k = 0; k < 3; k++) p[k][0] = scaled(o.x[t[k]]), p[k][1] = scaled(o.y[t[k]]), p[k][2] = scaled(o.z[t[k]]);
        double e1[3], e2[3];
        for (int k = 0; k < 3; k++) e1[k] = p[1][k] - p[0][k], e2[k] = p[2][k] - p[0][k];
        // The cross product is left at its own length, twice the face's area, so large faces weigh
        // more in a corner's sum than small ones.
        double r[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < 3; j++) sum[t[k]][j] += r[j];
    }
    for (int i = 0; i <= o.points; i++) {
        double len = std::sqrt(sum[i][0] * sum[i][0] + sum[i][1] * sum[i][1] + sum[i][2] * sum[i][2]);
        // The sum is divided by this length below, so a point with no face has to stop the test
        // here.
        ASSERT_GT(len, 0.0) << "point " << i << " is on no face";
        double stored = std::sqrt(double(o.nx[i] * o.nx[i] + o.ny[i] * o.ny[i] + o.nz[i] * o.nz[i]));
        double cosine = (sum[i][0] * o.nx[i] + sum[i][1] * o.ny[i] + sum[i][2] * o.nz[i]) / (len * stored);
        // A cosine of 0.999 allows about 2.6 degrees between the stored and the computed normal.
        EXPECT_GT(cosine, 0.999) << "point " << i;
    }
}

// Screen rows an object point reaches through the scenes' perspective: 256 / (camera - depth).
struct Extent { double top = 1e9, bottom = -1e9, nearest = -1e9; };

// Projects every scaled point and keeps the highest and lowest screen row. A point with y 0 and z
// 100 seen from camera 440 lands at row 100 - 25600 / 440, about 41.8.
Extent FaceOnExtent(const Object& o, double camera)
{
    // Angles (256, 0, 0): object z is the screen's up, object y points away from the viewer.
    Extent e;
    for (int i = 0; i <= o.points; i++) {
        double x = std::lround(o.x[i] * 1.2), y = std::lround(o.y[i] * 1.2), z = std::lround(o.z[i] * 1.2);
        (void)x;
        double depth = -y;
        double row = 100 - 256 * z / (camera - depth);
        e.top = std::min(e.top, row);
        e.bottom = std::max(e.bottom, row);
        // This is the largest distance from the origin. No rotation can bring a point nearer to
        // the viewer than that, so it bounds the depth for every angle.
        e.nearest = std::max(e.nearest, std::sqrt(x * x + y * y + z * z));
    }
    return e;
}

TEST(ArtObject, FillsTheTrailSceneAndOverfillsTheWovenPictureWithinTheNearLimit)
{
    Object o = ReadObject();
    ASSERT_GT(o.points, 0);
    // Any turn keeps every point in front of the near limit: rotated depth / 32 * 128 < 760.
    Extent trail = FaceOnExtent(o, 440);
    // Using 130 in place of 128 leaves a small margin; the farthest point must lie less than about
    // 187 from the origin.
    EXPECT_LT(trail.nearest * 130 / 32, 760);
    // The trail scene's nearest camera: the emblem spans nearly the full 200 rows.
    EXPECT_GE(trail.bottom - trail.top, 180);
    EXPECT_LE(trail.bottom - trail.top, 230);
    // The woven scene's 100-row picture at its mean distance: a little more than full.
    Extent woven = FaceOnExtent(o, 480);
    EXPECT_GT(woven.bottom - woven.top, 100);
    EXPECT_LT(woven.bottom - woven.top, 200);
}

// Runs a program and returns its exit code. The first argument is the program's path as well as
// its argv[0], and execv does not search PATH for it.
int RunTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the call; execv wants the list
    // closed by a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the child without running the test program's
        // exit handlers or flushing its copied output buffers.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal gives -1, so it cannot pass for a success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "benice-art-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    // Removes the directory with all its contents, also when a failed assertion leaves the test
    // early.
    ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(ArtGenerator, RepaintsEveryCommittedFileByteForByte)
{
    TempDir dir;
    ASSERT_EQ(RunTool({BENICE_ART_TOOL, "generate", dir.path.string()}), 0);
    const char* const files[] = {"phng5.img", "phng5.pal", "envi14.img", "envi14.pal", "vx-logo.img", "vx-logo.pal", "flare1.img",
                                 "materia2.img", "materia2.pal", "hippy.img", "hippy.pal", "hippydat.img", "hippydat.pal", "peace1.fo"};
    for (const char* name : files) {
        Bytes made = ReadFile((dir.path / name).string());
        // Two empty vectors compare equal, so without this check a file absent from both places
        // would pass.
        ASSERT_FALSE(made.empty()) << name << " was not made";
        EXPECT_TRUE(made == DataFile(name)) << name << " differs from data/; run make assets";
    }
}

TEST(ArtConverter, PictureAndPaletteSurviveTheTripThroughPng)
{
    TempDir dir;
    std::string data = std::string(BENICE_SOURCE_DIR) + "/data/";
    for (const char* stem : {"vx-logo", "hippydat"}) {
        std::string png = (dir.path / (std::string(stem) + ".png")).string();
        std::string img = (dir.path / (std::string(stem) + ".img")).string();
        std::string pal = (dir.path / (std::string(stem) + ".pal")).string();
        ASSERT_EQ(RunTool({BENICE_ART_TOOL, "topng", data + stem + ".img", data + stem + ".pal", png}), 0) << stem;
        // The converter gets fresh output paths, so the comparison below reads what it wrote and
        // not the committed files.
        ASSERT_EQ(RunTool({BENICE_ART_TOOL, "toimg", png, img, pal}), 0) << stem;
        // The header is the painter's own, so the whole file comes back.
        EXPECT_TRUE(ReadFile(img) == ReadFile(data + stem + ".img")) << stem;
        EXPECT_TRUE(ReadFile(pal) == ReadFile(data + stem + ".pal")) << stem;
    }
}

TEST(ArtConverter, RefusesWhatIsNotAPicture)
{
    TempDir dir;
    std::string notPng = (dir.path / "text.png").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool runs.
    std::ofstream(notPng) << "not a picture";
    EXPECT_NE(RunTool({BENICE_ART_TOOL, "toimg", notPng, (dir.path / "out.img").string()}), 0);
    // Refusal must also leave no output behind, which a nonzero exit code alone would not show.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "out.img"));
    EXPECT_NE(RunTool({BENICE_ART_TOOL, "topng", (dir.path / "missing.img").string(), (dir.path / "out.png").string()}), 0);
}

}  // namespace
