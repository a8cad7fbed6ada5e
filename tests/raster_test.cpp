#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "render3d/render3d.h"
#include "video/screen.h"

namespace {

struct Triangle {
    int16_t X1, Y1, X2, Y2, X3, Y3, U1, V1, U2, V2, U3, V3;
};

// Three textures of 64000 bytes, each showing one thing about a fetch: texel = u, texel
// = v (rows 0..249), and all ones to mark what was written.
struct Textures {
    std::vector<uint8_t> U, V, Ones;
    Textures() : U(BlockSize), V(BlockSize), Ones(BlockSize, 1)
    {
        for (uint32_t i = 0; i < BlockSize; i++) {
            U[i] = uint8_t(i % 256);
            V[i] = uint8_t(i / 256);
        }
    }
};
const Textures Tex;

void ExpectSentinelRows()
{
    for (int y = 0; y < 200; y++) {
        ASSERT_EQ(EdgeTable[y].MinX, 3200) << "row " << y;
        ASSERT_EQ(EdgeTable[y].MaxX, -3200) << "row " << y;
    }
}

std::vector<uint8_t> Draw(const Triangle& t, const std::vector<uint8_t>& texture)
{
    BuildRowOffsets();
    std::vector<uint8_t> screen(BlockSize, 0);
    DrawTexturedTriangle(t.X1, t.Y1, t.X2, t.Y2, t.X3, t.Y3, t.U1, t.V1, t.U2, t.V2, t.U3, t.V3,
                         screen.data(), texture.data());
    ExpectSentinelRows();
    return screen;
}

// Before the first triangle, with no call from anyone, every row already says "nothing
// reached"; ctest runs this case in a fresh process.
TEST(EdgeTables, HoldTheSentinelPairFromTheStart) { ExpectSentinelRows(); }

struct Span {
    int Y, From, To;
};

// The texel expected at a pixel: u and v are linear in x and y in these cases; rows
// 250..255 of the 256-row addressing read row 249.
struct Linear {
    int Ux, Uy, U0, Vx, Vy, V0;
};
int ExpectedU(const Linear& l, int x, int y) { return (((l.Ux * x + l.Uy * y + l.U0) % 256) + 256) % 256; }
int ExpectedV(const Linear& l, int x, int y)
{
    int v = (((l.Vx * x + l.Vy * y + l.V0) % 256) + 256) % 256;
    return v < 250 ? v : 249;
}

struct FillCase {
    const char* Name;
    Triangle T;
    std::vector<Span> Spans;  // every pixel drawn, and no other
    Linear Texel;
};

std::vector<Span> Rows(int first, int last, int (*from)(int), int (*to)(int))
{
    std::vector<Span> spans;
    for (int y = first; y <= last; y++) spans.push_back({y, from(y), to(y)});
    return spans;
}

const FillCase FillCases[] = {
    {"right-angled triangle at the origin; its one-pixel bottom row is not drawn",
     {0, 0, 4, 0, 0, 4, 0, 0, 40, 0, 0, 40},
     {{0, 0, 4}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1}},
     {10, 0, 0, 0, 10, 0}},
    {"apex of one pixel is not drawn",
     {10, 0, 13, 3, 7, 3, 100, 100, 130, 130, 70, 130},
     {{1, 9, 11}, {2, 8, 12}, {3, 7, 13}},
     {10, 0, 0, 0, 10, 100}},
    // u stays 0: a span may change u or v by less than 128 texels only.
    {"reaching past the top and the bottom fills rows 0..199 only",
     {0, -10, 0, 210, 220, 210, 0, 0, 0, 220, 0, 220},
     Rows(0, 199, [](int) { return 0; }, [](int y) { return y + 10; }),
     {0, 0, 0, 0, 1, 10}},
    // Row 20 spans -10..0: ten columns wide, so its one visible pixel is drawn.
    {"left clip starts at column 0 with the texture advanced",
     {-10, 0, 20, 0, -10, 30, 0, 0, 30, 0, 0, 30},
     Rows(0, 20, [](int) { return 0; }, [](int y) { return 20 - y; }),
     {1, 0, 10, 0, 1, 0}},
    {"right clip ends at column 319",
     {300, 0, 400, 0, 300, 100, 0, 0, 100, 0, 0, 100},
     Rows(0, 99, [](int) { return 300; }, [](int y) { return y < 81 ? 319 : 400 - y; }),
     {1, 0, -300, 0, 1, 0}},
    {"a span past both sides is clipped on both",
     {-100, 10, 500, 10, -100, 12, 0, 0, 0, 0, 0, 0},
     {{10, 0, 319}, {11, 0, 200}},
     {0, 0, 0, 0, 0, 0}},
    {"texture coordinates of 256 and more wrap; rows 250..255 read row 249",
     {0, 0, 12, 0, 0, 12, 250, 250, 262, 250, 250, 262},
     Rows(0, 11, [](int) { return 0; }, [](int y) { return 12 - y; }),
     {1, 0, 250, 0, 1, 250}},
    {"negative texture coordinates wrap",
     {0, 0, 12, 0, 0, 12, -6, -3, 6, -3, -6, 9},
     Rows(0, 11, [](int) { return 0; }, [](int y) { return 12 - y; }),
     {1, 0, -6, 0, 1, -3}},
};

TEST(DrawTexturedTriangle, FillsSpansWithInterpolatedTexels)
{
    for (const FillCase& c : FillCases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> mask = Draw(c.T, Tex.Ones), u = Draw(c.T, Tex.U), v = Draw(c.T, Tex.V);
        std::vector<uint8_t> expected(BlockSize, 0);
        for (const Span& s : c.Spans)
            for (int x = s.From; x <= s.To; x++) expected[s.Y * 320 + x] = 1;
        for (int y = 0; y < 200; y++) {
            for (int x = 0; x < 320; x++) {
                int i = y * 320 + x;
                ASSERT_EQ(mask[i], expected[i]) << "pixel " << x << "," << y;
                if (!expected[i]) continue;
                ASSERT_EQ(u[i], ExpectedU(c.Texel, x, y)) << "u at " << x << "," << y;
                ASSERT_EQ(v[i], ExpectedV(c.Texel, x, y)) << "v at " << x << "," << y;
            }
        }
    }
}

TEST(DrawTexturedTriangle, DrawsNothingForFlatOrOffScreenTriangles)
{
    const Triangle cases[] = {
        {5, 50, 100, 50, 30, 50, 0, 0, 10, 10, 20, 20},     // one row
        {10, -30, 50, -1, 0, -5, 0, 0, 10, 10, 20, 20},     // above row 0
        {10, 200, 50, 260, 0, 230, 0, 0, 10, 10, 20, 20},   // below row 199
        {-50, 10, -1, 40, -30, 80, 0, 0, 10, 10, 20, 20},   // left of column 0
        {320, 10, 400, 40, 330, 80, 0, 0, 10, 10, 20, 20},  // right of column 319
        {7, 10, 7, 40, 7, 80, 0, 0, 10, 10, 20, 20},        // one column: every span 0 wide
    };
    for (const Triangle& t : cases) {
        std::vector<uint8_t> screen = Draw(t, Tex.Ones);
        for (uint32_t i = 0; i < BlockSize; i++) ASSERT_EQ(screen[i], 0) << "pixel " << i % 320 << "," << i / 320;
    }
}

// Later triangles overwrite earlier ones, colour 0 included: nothing is transparent.
TEST(DrawTexturedTriangle, CopiesEveryTexelAsItIs)
{
    BuildRowOffsets();
    std::vector<uint8_t> screen(BlockSize, 0x5A), zeros(BlockSize, 0);
    DrawTexturedTriangle(0, 0, 4, 0, 0, 4, 0, 0, 40, 0, 0, 40, screen.data(), zeros.data());
    EXPECT_EQ(screen[0], 0);
    EXPECT_EQ(screen[4], 0);
    EXPECT_EQ(screen[5], 0x5A);
}

struct EdgeRow {
    int Y;
    int16_t MinX;
    uint16_t MinU, MinV;
    int16_t MaxX;
    uint16_t MaxU, MaxV;
};

struct Edge {
    int16_t Xa, Ya, Xb, Yb, Ua, Va, Ub, Vb;
};

// The edge walk alone: 16.16 steps truncated toward zero, columns taken by a floor,
// 8.8 texture coordinates modulo 65536, rows off the screen skipped.
TEST(WalkEdge, RecordsColumnsAndTextureCoordinates)
{
    const struct {
        const char* Name;
        Edge E;
        std::vector<EdgeRow> Rows;
    } cases[] = {
        {"downward steps floor the column",
         {0, 0, -3, 2, 0, 0, 20, 8},
         {{0, 0, 0, 0, 0, 0, 0}, {1, -2, 2560, 1024, -2, 2560, 1024}, {2, -3, 5120, 2048, -3, 5120, 2048}}},
        {"upward edges are walked downward",
         {3, 2, 0, 0, 20, 8, 0, 0},
         {{0, 0, 0, 0, 0, 0, 0}, {1, 1, 2560, 1024, 1, 2560, 1024}, {2, 3, 5120, 2048, 3, 5120, 2048}}},
        {"8.8 coordinates wrap modulo 256",
         {0, 0, 0, 1, 300, -1, 300, -1},
         {{0, 0, 11264, 65280, 0, 11264, 65280}, {1, 0, 11264, 65280, 0, 11264, 65280}}},
        {"rows off the screen are skipped, the ones on it keep the exact slope",
         {-5, -5, 205, 205, 0, 0, 0, 0},
         {{0, 0, 0, 0, 0, 0, 0}, {199, 199, 0, 0, 199, 0, 0}}},
        {"a horizontal edge adds nothing",
         {0, 5, 50, 5, 0, 0, 0, 0},
         {{5, 3200, 0, 0, -3200, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetEdgeTables();
        const Edge& e = c.E;
        WalkEdge(e.Xa, e.Ya, e.Xb, e.Yb, e.Ua, e.Va, e.Ub, e.Vb);
        for (const EdgeRow& r : c.Rows) {
            EXPECT_EQ(EdgeTable[r.Y].MinX, r.MinX) << r.Y;
            EXPECT_EQ(EdgeTable[r.Y].MaxX, r.MaxX) << r.Y;
            if (r.MinX == 3200) continue;
            EXPECT_EQ(EdgeTable[r.Y].MinU, r.MinU) << r.Y;
            EXPECT_EQ(EdgeTable[r.Y].MinV, r.MinV) << r.Y;
            EXPECT_EQ(EdgeTable[r.Y].MaxU, r.MaxU) << r.Y;
            EXPECT_EQ(EdgeTable[r.Y].MaxV, r.MaxV) << r.Y;
        }
    }
}

// Comparisons are strict: of two edges meeting in one column the first keeps its texture
// coordinates on both sides; a later edge only widens the row.
TEST(WalkEdge, FirstEdgeKeepsASharedColumn)
{
    ResetEdgeTables();
    WalkEdge(5, 0, 5, 2, 10, 11, 10, 11);
    WalkEdge(5, 0, 5, 2, 20, 21, 20, 21);
    EXPECT_EQ(EdgeTable[1].MinX, 5);
    EXPECT_EQ(EdgeTable[1].MaxX, 5);
    EXPECT_EQ(EdgeTable[1].MinU, 10 * 256);
    EXPECT_EQ(EdgeTable[1].MaxV, 11 * 256);
    WalkEdge(8, 0, 8, 2, 30, 31, 30, 31);
    EXPECT_EQ(EdgeTable[1].MinX, 5);
    EXPECT_EQ(EdgeTable[1].MinU, 10 * 256);
    EXPECT_EQ(EdgeTable[1].MaxX, 8);
    EXPECT_EQ(EdgeTable[1].MaxU, 30 * 256);
    WalkEdge(2, 0, 2, 2, 40, 41, 40, 41);
    EXPECT_EQ(EdgeTable[1].MinX, 2);
    EXPECT_EQ(EdgeTable[1].MinV, 41 * 256);
    EXPECT_EQ(EdgeTable[1].MaxX, 8);
}

// The rasterizer written plainly, with a table per entry, clamped row and column
// ranges left out and the texture's missing rows read as row 249: the drawing must
// agree with it pixel for pixel, whatever shortcuts it takes.
struct PlainRasterizer {
    int MinX[200], MaxX[200];
    uint16_t MinU[200], MinV[200], MaxU[200], MaxV[200];
    PlainRasterizer()
    {
        for (int y = 0; y < 200; y++) MinX[y] = 3200, MaxX[y] = -3200;
    }
    void Walk(int xa, int ya, int xb, int yb, int ua, int va, int ub, int vb)
    {
        if (ya == yb) return;
        if (ya > yb) std::swap(xa, xb), std::swap(ya, yb), std::swap(ua, ub), std::swap(va, vb);
        int32_t dy = yb - ya;
        uint32_t sx = uint32_t(int32_t(uint32_t(xb - xa) << 16) / dy);
        uint32_t su = uint32_t(int32_t(uint32_t(ub - ua) << 16) / dy);
        uint32_t sv = uint32_t(int32_t(uint32_t(vb - va) << 16) / dy);
        uint32_t x = uint32_t(xa) << 16, u = uint32_t(ua) << 16, v = uint32_t(va) << 16;
        for (int y = ya; y <= yb; y++, x += sx, u += su, v += sv) {
            if (y < 0 || y > 199) continue;
            int column = int16_t(int32_t(x) >> 16);
            if (MaxX[y] < column) MaxX[y] = column, MaxU[y] = uint16_t(u >> 8), MaxV[y] = uint16_t(v >> 8);
            if (MinX[y] > column) MinX[y] = column, MinU[y] = uint16_t(u >> 8), MinV[y] = uint16_t(v >> 8);
        }
    }
    void Draw(const Triangle& t, uint8_t* screen, const uint8_t* texture)
    {
        int top = std::min({t.Y1, t.Y2, t.Y3}), bottom = std::max({t.Y1, t.Y2, t.Y3});
        if (bottom < 0 || top > 199) return;
        Walk(t.X1, t.Y1, t.X2, t.Y2, t.U1, t.V1, t.U2, t.V2);
        Walk(t.X2, t.Y2, t.X3, t.Y3, t.U2, t.V2, t.U3, t.V3);
        Walk(t.X3, t.Y3, t.X1, t.Y1, t.U3, t.V3, t.U1, t.V1);
        for (int y = std::max(top, 0); y <= std::min(bottom, 199); y++) {
            int left = MinX[y], right = MaxX[y];
            MinX[y] = 3200, MaxX[y] = -3200;
            if (left > 319 || right < 0 || right == left) continue;
            uint32_t u = uint32_t(MinU[y]) << 16, v = uint32_t(MinV[y]) << 16;
            uint32_t du = uint32_t(int32_t(uint32_t(MaxU[y] - MinU[y]) << 16) / (right - left));
            uint32_t dv = uint32_t(int32_t(uint32_t(MaxV[y] - MinV[y]) << 16) / (right - left));
            for (int x = left; x <= right; x++, u += du, v += dv)
                if (x >= 0 && x <= 319) screen[y * 320 + x] = texture[std::min(v >> 24, 249u) * 256 + (u >> 24)];
        }
    }
};

// Also with a smaller clip window, as the quarter-resolution scene draws: inside it the
// same pixels, outside it nothing written (the texture holds no 0).
TEST(DrawTexturedTriangle, AgreesWithThePlainRasterizer)
{
    const struct {
        int16_t Right, Bottom;
    } windows[] = {{319, 199}, {159, 99}};
    for (const auto& window : windows) {
        SCOPED_TRACE("clip window to column " + std::to_string(window.Right) + ", row " + std::to_string(window.Bottom));
        std::mt19937 random(31);
        BuildRowOffsets();
        std::vector<uint8_t> texture(BlockSize), screen(BlockSize, 0), expected(BlockSize, 0);
        for (uint8_t& texel : texture) texel = uint8_t(random() % 255 + 1);
        PlainRasterizer plain;
        auto any = [&](int range) { return int16_t(int(random() % uint32_t(2 * range + 1)) - range); };
        auto windowOf = [&](std::vector<uint8_t> picture) {
            for (int y = 0; y < 200; y++)
                for (int x = 0; x < 320; x++)
                    if (x > window.Right || y > window.Bottom) picture[size_t(y * 320 + x)] = 0;
            return picture;
        };
        ClipRight = window.Right, ClipBottom = window.Bottom;
        for (int n = 0; n < 10000; n++) {
            // Mostly faces of the object scenes' sizes, on and around the screen; a few far out.
            const int range = n % 64 == 63 ? 32000 : std::array{8, 40, 200, 2000}[size_t(n % 4)];
            const int16_t cx = int16_t(any(200) + 160), cy = int16_t(any(150) + 100);
            auto x = [&] { return int16_t(std::clamp(cx + any(range), -32768, 32767)); };
            auto y = [&] { return int16_t(std::clamp(cy + any(range), -32768, 32767)); };
            auto texel = [&] { return n % 7 == 0 ? any(32767) : int16_t(100 + any(90)); };
            Triangle t{x(), y(), x(), y(), x(), y(), texel(), texel(), texel(), texel(), texel(), texel()};
            DrawTexturedTriangle(t.X1, t.Y1, t.X2, t.Y2, t.X3, t.Y3, t.U1, t.V1, t.U2, t.V2, t.U3, t.V3, screen.data(),
                                 texture.data());
            plain.Draw(t, expected.data(), texture.data());
            if (n % 100 == 99) {
                ASSERT_EQ(screen, windowOf(expected)) << "within the 100 triangles before " << n + 1;
            }
        }
        ClipRight = 319, ClipBottom = 199;
        ExpectSentinelRows();
    }
}

// Whatever the coordinates, nothing outside the screen or the texture is touched (the
// sanitizer build checks the accesses) and the tables come back to the sentinel pair.
TEST(DrawTexturedTriangle, AnyCoordinatesStayInsideTheBuffers)
{
    std::mt19937 random(11);
    BuildRowOffsets();
    std::vector<uint8_t> screen(BlockSize);
    auto any = [&](int range) { return int16_t(int(random() % uint32_t(2 * range + 1)) - range); };
    for (int n = 0; n < 1000; n++) {
        int range = n % 3 == 0 ? 32767 : n % 3 == 1 ? 16000 : 400;
        DrawTexturedTriangle(any(range), any(range), any(range), any(range), any(range), any(range), any(32767),
                             any(32767), any(32767), any(32767), any(32767), any(32767), screen.data(), Tex.V.data());
        ExpectSentinelRows();
    }
    for (uint8_t texel : screen) ASSERT_LT(texel, 250);
}

}  // namespace
