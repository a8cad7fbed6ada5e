#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "render3d/render3d.h"

namespace {

using Matrix = std::array<int16_t, 9>;

// Copies the global matrix into an array, so that whole matrices can be compared with one
// EXPECT_EQ.
Matrix CurrentMatrix()
{
    Matrix m;
    std::copy(RotationMatrix, RotationMatrix + 9, m.begin());
    return m;
}

void SetMatrix(const Matrix& m) { std::copy(m.begin(), m.end(), RotationMatrix); }

constexpr Matrix Identity = {128, 0, 0, 0, 128, 0, 0, 0, 128};

TEST(BuildTrigTables, RoundedSineAndCosine)
{
    BuildTrigTables();
    // A full circle has 1024 steps. Step 128 is an eighth of it, where 128 * 0.7071 = 90.5 rounds
    // to 91; step 1 gives 0.79, which rounds to 1 and would be 0 if it were cut off.
    const struct {
        int I;
        int16_t Sin, Cos;
    } cases[] = {{0, 0, 128}, {1, 1, 128}, {128, 91, 91}, {256, 128, 0}, {512, 0, -128}, {768, -128, 0}, {1023, -1, 128}};
    for (const auto& c : cases) {
        EXPECT_EQ(SinTable[c.I], c.Sin) << c.I;
        EXPECT_EQ(CosTable[c.I], c.Cos) << c.I;
    }
}

// The truncations after each product are part of the result: (100, 200, 300) differs
// from the rounded exact rotation in several entries.
TEST(BuildRotation, Matrices)
{
    // The tables must be filled before BuildRotation is called, and a test cannot rely on another
    // one having done it.
    BuildTrigTables();
    const struct {
        uint16_t A, B, C;
        Matrix M;
    } cases[] = {
        {0, 0, 0, Identity},
        {256, 0, 0, {128, 0, 0, 0, 0, 128, 0, -128, 0}},
        {100, 200, 300, {-11, 121, -41, 97, 35, 75, 82, -24, -95}},
        {256, 1, 1, {128, 1, -1, 1, 0, 128, 1, -128, 0}},
    };
    for (const auto& c : cases) {
        BuildRotation(c.A, c.B, c.C);
        EXPECT_EQ(CurrentMatrix(), c.M) << c.A << "," << c.B << "," << c.C;
    }
}

struct TransformCase {
    const char* Name;
    std::array<int16_t, 3> Point;
    int16_t ViewZ, ScreenX, ScreenY;
};

// With the identity, camera 440, centre (160, 100) and near limit 760. A point that fails
// the near test keeps the screen position it had (-7, -9).
TEST(TransformPoints, DepthAndPerspective)
{
    // ViewZ is four times the rotated depth, and the divisor is ViewZ - 4 * CameraDistance. For
    // the first case the divisor is 0 - 1760 and 102400 / -1760 = -58.18, cut to -58, so x is 160
    // - 58 = 102; rounding down would give 101. At depth 189 ViewZ is 756, the divisor -1004 and x
    // is 160 - 40 = 120.
    const TransformCase cases[] = {
        {"divides truncating toward zero: 102400 / -1760 is -58", {100, 0, 0}, 0, 102, 100},
        {"screen axes run opposite to the rotated ones", {-50, 30, 0}, 0, 160 + 400 * 128 / 1760, 100 - 240 * 128 / 1760},
        {"too near keeps the old position", {0, 0, 200}, 800, -7, -9},
        {"exactly at the near limit is too near", {0, 0, 190}, 760, -7, -9},
        {"just inside the near limit", {40, 0, 189}, 756, 160 - 40 * 1024 / 1004, 100},
        {"far away", {0, 0, -100}, -400, 160, 100},
    };
    SetMatrix(Identity);
    CameraDistance = 440;
    NearLimit = 760;
    ScreenCentreX = 160;
    ScreenCentreY = 100;
    // Six cases give 5, the index of the last point.
    PointCount = uint16_t(std::size(cases) - 1);
    for (size_t i = 0; i < std::size(cases); i++) {
        PointX[i] = cases[i].Point[0];
        PointY[i] = cases[i].Point[1];
        PointZ[i] = cases[i].Point[2];
        // Impossible results are planted first, so a point that was skipped can be told from one
        // that was projected.
        ScreenX[i] = -7;
        ScreenY[i] = -9;
    }
    TransformPoints();
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(ViewZ[i], cases[i].ViewZ);
        EXPECT_EQ(ScreenX[i], cases[i].ScreenX);
        EXPECT_EQ(ScreenY[i], cases[i].ScreenY);
    }
}

TEST(TransformPoints, DepthShiftIsAFloor)
{
    // Only the entry that takes X into the depth is set, so whatever Y and Z earlier tests left in
    // the points counts for nothing. Only ViewZ is checked, which makes the camera settings
    // irrelevant too.
    SetMatrix({0, 0, 0, 0, 0, 0, -33, 0, 0});
    PointCount = 1;
    PointX[0] = 1;
    PointX[1] = -1;
    TransformPoints();
    EXPECT_EQ(ViewZ[0], -2);  // -33 >> 5, not -1
    EXPECT_EQ(ViewZ[1], 1);
}

TEST(ComputeShadeCoordinates, RotatedNormalPlusOffset)
{
    // U comes from the first matrix row and V from the second, each shifted right by 7 and added
    // to its offset. In the first case 92 * 128 >> 7 is 92, giving 160 + 92 = 252 and 100 - 92 =
    // 8. In the last, 8350 >> 7 = 65 and 3950 >> 7 = 30, giving 225 and 130.
    const struct {
        Matrix M;
        std::array<int16_t, 3> Normal;
        int16_t OffsetU, OffsetV, U, V;
    } cases[] = {
        {Identity, {92, -92, 0}, 160, 100, 252, 8},
        {Identity, {0, 0, 92}, 100, 100, 100, 100},
        // -1 >> 7 is -1: the shift rounds toward minus infinity.
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, 1, 0}, 160, 100, 159, 100},
        {{-11, 121, -41, 97, 35, 75, 82, -24, -95}, {50, 60, -40}, 160, 100,
         160 + ((-550 + 7260 + 1640) >> 7), 100 + ((4850 + 2100 - 3000) >> 7)},
    };
    for (const auto& c : cases) {
        SetMatrix(c.M);
        PointCount = 0;
        VertexNormalX[0] = c.Normal[0];
        VertexNormalY[0] = c.Normal[1];
        VertexNormalZ[0] = c.Normal[2];
        ComputeShadeCoordinates(c.OffsetU, c.OffsetV);
        EXPECT_EQ(ShadeU[0], c.U);
        EXPECT_EQ(ShadeV[0], c.V);
    }
}

// Loads the keys with the faces numbered in their initial order, so afterwards DrawOrder[k] tells
// which input key ended up at k. Both bounds passed to SortFaces are inclusive.
void SortKeys(const std::vector<int16_t>& keys)
{
    for (size_t f = 0; f < keys.size(); f++) {
        DepthKey[f] = keys[f];
        DrawOrder[f] = uint16_t(f);
    }
    SortFaces(0, int16_t(keys.size() - 1));
}

// The exchange of keys equal to the pivot decides the order of equal depths.
TEST(SortFaces, OrderOfEqualKeys)
{
    // In {5, 3, 5, 1} the pivot is 3: the outer 5 and 1 change places, giving the order 3, 1, 2,
    // 0. The upper part then holds two equal keys, which are exchanged as well, so the result is
    // 3, 1, 0, 2. A stable sort would leave 3, 1, 2 for the last two faces the other way round.
    const struct {
        std::vector<int16_t> Keys, Sorted;
        std::vector<uint16_t> Order;
    } cases[] = {
        {{5, 3, 5, 1}, {1, 3, 5, 5}, {3, 1, 0, 2}},
        {{2, 2, 2}, {2, 2, 2}, {2, 1, 0}},
        {{7, 1, 7, 1, 7}, {1, 1, 7, 7, 7}, {3, 1, 4, 0, 2}},
        {{-4}, {-4}, {0}},
        {{-300, 300}, {-300, 300}, {0, 1}},
        {{300, -300}, {-300, 300}, {1, 0}},
    };
    for (const auto& c : cases) {
        SortKeys(c.Keys);
        for (size_t k = 0; k < c.Keys.size(); k++) {
            EXPECT_EQ(DepthKey[k], c.Sorted[k]) << k;
            EXPECT_EQ(DrawOrder[k], c.Order[k]) << k;
        }
    }
}

TEST(SortFaces, FullCapacityStaysInRangeAndMovesFacesWithKeys)
{
    std::mt19937 random(7);
    for (int round = 0; round < 20; round++) {
        std::vector<int16_t> keys(MaxFaces);
        // A spread of 5 gives keys from -2 to 2, and 65536 gives the whole 16-bit range from
        // -32768 to 32767.
        int spread = round < 10 ? 5 : 65536;  // many equal keys, then few
        for (int16_t& k : keys) k = int16_t(int(random() % uint32_t(spread)) - spread / 2);
        SortKeys(keys);
        for (int k = 0; k < MaxFaces; k++) {
            if (k > 0) {
                ASSERT_LE(DepthKey[k - 1], DepthKey[k]);
            }
            // Looks the key up by its face number in the untouched input, which fails if a key
            // moved without its face.
            ASSERT_EQ(DepthKey[k], keys[DrawOrder[k]]);
        }
        std::vector<uint16_t> order(DrawOrder, DrawOrder + MaxFaces);
        // Once sorted, the order must read 0, 1, 2 and so on, so no face was lost or entered
        // twice.
        std::sort(order.begin(), order.end());
        for (int k = 0; k < MaxFaces; k++) ASSERT_EQ(order[k], k);
    }
}

// The scheme written key by key on local arrays: whatever shortcut the sort takes, the
// order it leaves among equal keys must be this one.
void KeyByKeySort(std::vector<int16_t>& keys, std::vector<uint16_t>& order, int lo, int hi)
{
    int i = lo, j = hi;
    // Taken by value, since the exchanges below may move the pivot's own entry.
    int16_t pivot = keys[size_t(lo + hi) / 2];
    do {
        while (keys[size_t(i)] < pivot) i++;
        while (keys[size_t(j)] > pivot) j--;
        // Equal indices count too: the element is exchanged with itself and both indices step past
        // it, which is what ends the loop.
        if (i <= j) {
            std::swap(keys[size_t(i)], keys[size_t(j)]);
            std::swap(order[size_t(i)], order[size_t(j)]);
            i++;
            j--;
        }
    } while (i <= j);
    if (lo < j) KeyByKeySort(keys, order, lo, j);
    if (i < hi) KeyByKeySort(keys, order, i, hi);
}

TEST(SortFaces, LeavesEqualKeysInTheKeyByKeyOrder)
{
    std::mt19937 random(23);
    for (int round = 0; round < 4000; round++) {
        // Short ranges of every length and full ones; from two distinct keys to many.
        const size_t count = round % 10 == 0 ? size_t(MaxFaces - round % 20) : size_t(1 + round % 40);
        // The spread changes from round to round. Full ranges come on multiples of 10, which meet
        // only the spreads 2, 5 and 700.
        const int spread = std::array{2, 3, 5, 50, 700, 65536}[size_t(round % 6)];
        std::vector<int16_t> keys(count);
        for (int16_t& k : keys) k = int16_t(int(random() % uint32_t(spread)) - spread / 2);
        std::vector<int16_t> expectedKeys = keys;
        std::vector<uint16_t> expectedOrder(count);
        for (size_t f = 0; f < count; f++) expectedOrder[f] = uint16_t(f);
        // The reference sorts its own copies, so the globals are touched only by the sort under
        // test.
        KeyByKeySort(expectedKeys, expectedOrder, 0, int(count) - 1);
        SortKeys(keys);
        for (size_t k = 0; k < count; k++) {
            ASSERT_EQ(DrawOrder[k], expectedOrder[k]) << "round " << round << ", entry " << k << " of " << count;
            ASSERT_EQ(DepthKey[k], expectedKeys[k]) << "round " << round << ", entry " << k << " of " << count;
        }
    }
}

// Patterns that put the meeting of the scans at chosen places: runs already in order or
// reversed, one key everywhere, a peak or a valley, two alternating keys, the pivot the
// smallest or the largest key; each sorted whole and as a range inside the table, whose
// other entries must stay as they are.
TEST(SortFaces, ShapedKeysInTheKeyByKeyOrder)
{
    const struct {
        const char* Name;
        int16_t (*Key)(int k, int count);
    } shapes[] = {
        {"ascending", [](int k, int) { return int16_t(k); }},
        {"descending", [](int k, int) { return int16_t(-k); }},
        {"all equal", [](int, int) { return int16_t(7); }},
        {"peak", [](int k, int count) { return int16_t(std::min(k, count - 1 - k)); }},
        {"valley", [](int k, int count) { return int16_t(-std::min(k, count - 1 - k)); }},
        {"alternating", [](int k, int) { return int16_t(k % 2 ? -32768 : 32767); }},
        {"ascending pairs", [](int k, int) { return int16_t(k / 2); }},
        {"pivot smallest", [](int k, int count) { return int16_t(k == (count - 1) / 2 ? -1 : k % 3); }},
        {"pivot largest", [](int k, int count) { return int16_t(k == (count - 1) / 2 ? 9 : k % 3); }},
    };
    for (const auto& shape : shapes) {
        for (int count : {1, 2, 3, 4, 5, 8, 9, 16, 17, 33, 100, MaxFaces - 20}) {
            for (int lo : {0, 20}) {
                SCOPED_TRACE(std::string(shape.Name) + ", " + std::to_string(count) + " keys from " + std::to_string(lo));
                const int hi = lo + count - 1;
                std::vector<int16_t> keys(MaxFaces, 1234);
                for (int k = 0; k < count; k++) keys[size_t(lo + k)] = shape.Key(k, count);
                std::vector<uint16_t> order(MaxFaces);
                for (size_t f = 0; f < order.size(); f++) order[f] = uint16_t(f);
                std::copy(keys.begin(), keys.end(), DepthKey);
                std::copy(order.begin(), order.end(), DrawOrder);
                KeyByKeySort(keys, order, lo, hi);
                SortFaces(int16_t(lo), int16_t(hi));
                for (int k = 0; k < MaxFaces; k++) {
                    ASSERT_EQ(DepthKey[k], keys[size_t(k)]) << "entry " << k;
                    ASSERT_EQ(DrawOrder[k], order[size_t(k)]) << "entry " << k;
                }
            }
        }
    }
}

// Keys are sums of ViewZ, near or not, wrapping at 16 bits; the farthest is drawn first.
TEST(BuildDrawOrder, KeysFromDepthsThenSorted)
{
    PointCount = 3;
    FaceCount = 3;
    const int16_t depth[] = {20000, 15000, -5, 900};
    std::copy(std::begin(depth), std::end(depth), ViewZ);
    const uint16_t faces[4][3] = {{0, 1, 2}, {3, 3, 3}, {2, 2, 2}, {0, 0, 2}};
    for (int f = 0; f < 4; f++) {
        FaceA[f] = faces[f][0];
        FaceB[f] = faces[f][1];
        FaceC[f] = faces[f][2];
    }
    BuildDrawOrder();
    // 20000 + 15000 - 5 = 34995 does not fit in 16 bits and wraps to -30541; face 3 wraps to
    // -25541. Both therefore sort before -15 and 2700, which gives the order 0, 3, 2, 1.
    const int16_t keys[] = {34995 - 65536, 2700, -15, 39995 - 65536};
    const uint16_t order[] = {0, 3, 2, 1};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(DrawOrder[k], order[k]) << k;
        EXPECT_EQ(DepthKey[k], keys[order[k]]) << k;
    }

    // One face is left, face 0, whose key has to be built again from the same depths.
    FaceCount = 0;
    BuildDrawOrder();
    EXPECT_EQ(DrawOrder[0], 0);
    EXPECT_EQ(DepthKey[0], keys[0]);
}

// A camera at the near limit would divide by zero for a point at its depth: such a point
// is treated as too near and keeps its position.
TEST(TransformPoints, PointAtTheCameraKeepsItsPosition)
{
    SetMatrix(Identity);
    CameraDistance = 100;
    // Depth 400 passes the near limit of 760, so the near test does not stop this point. The
    // divisor 400 - 4 * 100 is 0 and must be caught separately.
    NearLimit = 760;
    PointCount = 0;
    PointX[0] = 50;
    PointZ[0] = 100;  // ViewZ 400 = 4 x CameraDistance
    ScreenX[0] = 11;
    ScreenY[0] = 12;
    TransformPoints();
    EXPECT_EQ(ViewZ[0], 400);
    EXPECT_EQ(ScreenX[0], 11);
    EXPECT_EQ(ScreenY[0], 12);
}

}  // namespace
