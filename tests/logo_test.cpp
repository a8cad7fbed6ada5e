/*
 * Checks the logo and flares scene from its parts up to a full run. The scene keeps a grid of 80
 * by 133 colour cells in VScreen2; DecayCells eases it towards the panned logo in VScreen1, and
 * StampFlare adds sprites from the sheet in VScreen3, both taking colours from WorkPalette. The
 * parts work through these globals, so a test fills them before calling, and PanLogoWindow has to
 * follow a change of LogoFrame before DecayCells reads the logo. The last two tests run the whole
 * scene against a scripted clock whose callback also inspects the screen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scenes/logo.h"
#include "video/palette.h"
#include "video/screen.h"
#include "sequencer/clock.h"
#include "data_fixture.h"
#include "platform/host.h"
#include "scenes/scenes.h"
#include "scripted_clock.h"

#include <algorithm>

using namespace Logo;

namespace {

uint8_t Screen1[64000], Screen2[64000], Screen3[64000];

// Each buffer has 64000 bytes, while the grid needs 400 scanlines of 80 bytes, 32000, so
// comparisons over a whole buffer also catch writes past the grid's end.
void UseBuffers()
{
    VScreen1 = Screen1;
    VScreen2 = Screen2;
    VScreen3 = Screen3;
    BuildRowOffsets();
}

// Intensities of cell (x, y): red, green and blue bytes without their ramp bases.
struct Cell {
    int Red, Green, Blue;
    bool operator==(const Cell&) const = default;
};
// A cell is three bytes in one column on three successive scanlines, for red, green and blue. Cell
// (35, 55) uses scanlines 165 to 167, so its red is at 80 * 165 + 35 = 13235. Green bytes start at
// 64 and blue at 128 because each channel has its own ramp of 64 colours.
Cell CellAt(int x, int y)
{
    const uint8_t* g = CellGrid();
    return {g[80 * (3 * y) + x], g[80 * (3 * y + 1) + x] - 64, g[80 * (3 * y + 2) + x] - 128};
}
void FillCells(Cell c)
{
    uint8_t* g = CellGrid();
    for (int y = 0; y < 133; y++)
        for (int x = 0; x < 80; x++) {
            g[80 * (3 * y) + x] = uint8_t(c.Red);
            g[80 * (3 * y + 1) + x] = uint8_t(64 + c.Green);
            g[80 * (3 * y + 2) + x] = uint8_t(128 + c.Blue);
        }
}
std::ostream& operator<<(std::ostream& os, const Cell& c)
{
    return os << "(" << c.Red << "," << c.Green << "," << c.Blue << ")";
}

}  // namespace

TEST(FlareSine, TwentyTwoTimesSineOverOneTurn)
{
    BuildFlareSine();
    // A turn has 256 steps, and values round to the nearest: step 32 is 22 * sin 45 degrees =
    // 15.56, stored as 16, and step 16 is 8.42, stored as 8.
    const std::pair<int, int16_t> values[] = {{0, 0}, {16, 8}, {32, 16}, {64, 22}, {128, 0}, {192, -22}, {224, -16}};
    for (auto [i, v] : values) EXPECT_EQ(FlareSine[i], v) << i;
}

TEST(LogoPan, LissajousPathThroughItsExtremes)
{
    struct Case {
        uint16_t Frame;
        int16_t X, Y;
    };
    // One frame is one degree. The values follow x = 120 + 60 sin 2f and y = 32 + 30 cos f,
    // rounded, so frame 45 gives 180 and 53.2, hence 53. At the extremes of 180 and 62 the
    // window's last cell reads column 259 and row 194, still inside the 320 by 200 logo.
    const Case cases[] = {{1, 122, 62}, {45, 180, 53}, {90, 120, 32}, {135, 60, 11}, {180, 120, 2}, {360, 120, 62}};
    for (const Case& c : cases) {
        LogoFrame = c.Frame;
        PanLogoWindow();
        EXPECT_EQ(LogoPanX, c.X) << c.Frame;
        EXPECT_EQ(LogoPanY, c.Y) << c.Frame;
    }
}

// Each channel eases a quarter of the way to its target: from above exactly, from below
// to within three units.
TEST(LogoDecay, ChannelSequencesTowardTheLogoColour)
{
    struct Case {
        int Channel;
        uint8_t Start, Target;
        std::vector<int> Sequence;
    };
    // The step is a quarter of the gap, rounded towards minus infinity. Rising to 63, a gap of 63
    // gives 15, then 48 gives 12, making 27; at 60 the gap of 3 gives 0 and the value stays there.
    // Falling from 63 to 0, -15.75 becomes -16, making 47, and a gap of 1 still gives -1, which is
    // why 0 is reached.
    const std::vector<int> rising = {15, 27, 36, 42, 47, 51, 54, 56, 57, 58, 59, 60, 60, 60};
    const std::vector<int> falling = {47, 35, 26, 19, 14, 10, 7, 5, 3, 2, 1, 0, 0};
    const Case cases[] = {
        {0, 0, 63, rising}, {0, 63, 0, falling}, {1, 0, 63, rising},
        {1, 63, 0, falling}, {2, 0, 63, rising}, {2, 63, 0, falling},
    };
    for (const Case& c : cases) {
        UseBuffers();
        std::memset(VScreen1, 7, 64000);
        std::memset(WorkPalette, 0, sizeof WorkPalette);
        WorkPalette[7][c.Channel] = c.Target;
        Cell start{0, 0, 0};
        (&start.Red)[c.Channel] = c.Start;
        FillCells(start);
        LogoFrame = 1;
        PanLogoWindow();
        for (size_t step = 0; step < c.Sequence.size(); step++) {
            DecayCells();
            Cell expected{0, 0, 0};
            (&expected.Red)[c.Channel] = c.Sequence[step];
            for (int y = 0; y < 133; y++)
                for (int x = 0; x < 80; x++)
                    ASSERT_EQ(CellAt(x, y), expected) << "channel " << c.Channel << " step " << step << " cell " << x << "," << y;
        }
        for (int x = 0; x < 80; x++) ASSERT_EQ(VScreen2[399 * 80 + x], 0);
    }
}

// The window's corners reach the logo at its pan offset, the far corner included.
TEST(LogoDecay, ReadsTheLogoUnderThePannedWindow)
{
    struct Case {
        uint16_t Frame;
        int CellX, CellY;
    };
    const Case cases[] = {{135, 5, 7}, {45, 79, 132}, {180, 0, 0}};
    for (const Case& c : cases) {
        UseBuffers();
        std::memset(VScreen1, 0, 64000);
        std::memset(WorkPalette, 0, sizeof WorkPalette);
        WorkPalette[9][0] = 40;
        FillCells({0, 0, 0});
        LogoFrame = c.Frame;
        PanLogoWindow();
        // The only lit logo pixel goes under the chosen cell. At frame 45 the pan is (180, 53), so
        // cell (79, 132) reads column 259, row 185, which is offset 59459.
        VScreen1[(c.CellY + LogoPanY) * 320 + c.CellX + LogoPanX] = 9;
        DecayCells();
        for (int y = 0; y < 133; y++)
            for (int x = 0; x < 80; x++) {
                Cell expected{(x == c.CellX && y == c.CellY) ? 10 : 0, 0, 0};
                ASSERT_EQ(CellAt(x, y), expected) << "frame " << c.Frame << " cell " << x << "," << y;
            }
    }
}

TEST(LogoFadeIn, StartsAtPositionThreeAndSparesTheFlareRamps)
{
    std::memset(WorkPalette, 0, sizeof WorkPalette);
    for (int k = 0; k <= 255; k++) SourcePalette[k][0] = SourcePalette[k][1] = SourcePalette[k][2] = 2;
    SourcePalette[100][1] = 0;
    // Above its source value of 2, so being overwritten or pulled towards the source would show;
    // entry 240, left at 0, would show an upward step.
    WorkPalette[250][0] = 9;

    SongPosition = 2;
    FadeInLogo();
    EXPECT_EQ(WorkPalette[0][0], 0);

    SongPosition = 3;
    for (int frame = 1; frame <= 3; frame++) {
        FadeInLogo();
        int expected = frame < 2 ? frame : 2;
        EXPECT_EQ(WorkPalette[0][0], expected);
        EXPECT_EQ(WorkPalette[239][2], expected);
        EXPECT_EQ(WorkPalette[100][0], expected);
        EXPECT_EQ(WorkPalette[100][1], 0);
    }
    EXPECT_EQ(WorkPalette[240][0], 0);
    EXPECT_EQ(WorkPalette[250][0], 9);
}

namespace {

// A sheet with one ink pixel at column `column`, row `row`, whose colour is `colour`.
void OnePixelSheet(int column, int row, uint8_t index, Cell colour)
{
    std::memset(VScreen3, 0, 64000);
    VScreen3[row * 320 + column] = index;
    WorkPalette[index][0] = uint8_t(colour.Red);
    WorkPalette[index][1] = uint8_t(colour.Green);
    WorkPalette[index][2] = uint8_t(colour.Blue);
}

}  // namespace

TEST(StampFlare, AddsSaturatingPerChannel)
{
    UseBuffers();
    // In the full-width modes sprite column c and row r land on cell (a + c / 2 + 25, b + r + 35),
    // so column 20, row 20 of the slot at 64 falls on (35, 55).
    OnePixelSheet(64 + 2 * 10, 20, 200, {20, 40, 11});
    FillCells({50, 36, 5});
    StampFlare(0, 0, 64, 5);
    // 50 + 20 and 36 + 40 stop at 63, while 5 + 11 = 16 fits. Without the limit green would reach
    // 64 + 76 = 140, a byte inside the blue ramp.
    EXPECT_EQ(CellAt(35, 55), (Cell{63, 63, 16}));
    EXPECT_EQ(VScreen2[80 * (3 * 55) + 35], 63);
    EXPECT_EQ(VScreen2[80 * (3 * 55 + 1) + 35], 127);
    EXPECT_EQ(CellAt(36, 55), (Cell{50, 36, 5}));
}

// Both sprite columns 84 and 85 of slot 64 fall on cell (35, 55): the full-width modes
// read only even columns, the half-width mode reads both and every row twice.
TEST(StampFlare, ModesPickChannelsAndWidth)
{
    struct Case {
        uint8_t Mode;
        Cell Expected;
    };
    // Modes 2 to 4 rearrange the sprite's (20, 40, 11): 2 swaps red and blue, 3 swaps red and
    // green, 4 puts red into green as well. Mode 1 reads both columns on two rows, so red is 2 *
    // (20 + 1) = 42, blue 2 * (11 + 1) = 24 and green 82, held at 63. Modes 0 and 6 draw nothing.
    const Case cases[] = {
        {0, {0, 0, 0}},  {1, {42, 63, 24}}, {2, {11, 40, 20}}, {3, {40, 20, 11}},
        {4, {20, 20, 11}}, {5, {20, 40, 11}}, {6, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        UseBuffers();
        std::memset(WorkPalette, 0, sizeof WorkPalette);
        OnePixelSheet(84, 20, 200, {20, 40, 11});
        VScreen3[20 * 320 + 85] = 201;
        WorkPalette[201][0] = WorkPalette[201][1] = WorkPalette[201][2] = 1;
        FillCells({0, 0, 0});
        StampFlare(0, 0, 64, c.Mode);
        for (int y = 0; y < 133; y++)
            for (int x = 0; x < 80; x++) {
                Cell expected = (x == 35 && y == 55) ? c.Expected : Cell{0, 0, 0};
                ASSERT_EQ(CellAt(x, y), expected) << "mode " << int(c.Mode) << " cell " << x << "," << y;
            }
    }
}

// A sprite pixel at (2, 1) of its slot lands on cell (a + 26, b + 36) in the full modes.
TEST(StampFlare, KeepsCellsInsideColumns2To77AndRows2To130)
{
    struct Case {
        int16_t A, B;
        bool Kept;
    };
    // The first eight cases straddle the four edges: a = 51 gives column 77 and 52 gives 78; b =
    // -34 gives row 2 and -35 gives row 1.
    const Case cases[] = {
        {51, 0, true},  {52, 0, false}, {-24, 0, true}, {-25, 0, false},
        {0, 94, true},  {0, 95, false}, {0, -34, true}, {0, -35, false},
        {51, 94, true}, {300, 0, false}, {0, -300, false},
    };
    for (const Case& c : cases) {
        UseBuffers();
        std::memset(WorkPalette, 0, sizeof WorkPalette);
        OnePixelSheet(128 + 2, 1, 3, {9, 0, 0});
        FillCells({0, 0, 0});
        std::vector<uint8_t> before(VScreen2, VScreen2 + 64000);
        StampFlare(c.A, c.B, 128, 5);
        int x = c.A + 26, y = c.B + 36;
        if (c.Kept) {
            EXPECT_EQ(CellAt(x, y), (Cell{9, 0, 0})) << c.A << "," << c.B;
            before[80 * (3 * y) + x] = 9;
        }
        EXPECT_TRUE(std::equal(before.begin(), before.end(), VScreen2)) << c.A << "," << c.B;
    }
}

// Half width: a sprite pixel at column c + sx, row r is read at s = 2r and 2r + 1 (s in 2..124) and
// lands on cell ((sx + a + 50) / 2, (s + b + 70) / 2), divisions truncating. An odd b
// splits the two reads over two cells, so one may be kept and the other dropped.
TEST(StampFlare, HalfWidthKeepsCellsInsideColumns2To77AndRows2To130)
{
    // A changed cell and its final red: 18 when both reads of the value 9 land on it, 9 when only
    // one is kept.
    struct Added {
        int X, Y, Red;
    };
    struct Case {
        int Column, Row;
        int16_t A, B;
        std::vector<Added> Cells;
    };
    // With row 1, s is 2 and 3. For b = -69 the cell rows are 3 / 2 = 1, dropped, and 4 / 2 = 2,
    // kept, so 9 is added; for b = 189 they are 130, kept, and 131, dropped. For a = 103 the
    // column is 155 / 2 = 77, the last one kept.
    const Case cases[] = {
        {2, 1, -48, 0, {{2, 36, 18}}},
        {2, 1, -49, 0, {}},
        {2, 1, -53, 0, {}},  // -1 / 2 truncates to 0
        {2, 1, -300, 0, {}},
        {2, 1, 103, 0, {{77, 36, 18}}},
        {2, 1, 104, 0, {}},
        {3, 1, 102, 0, {{77, 36, 18}}},
        {60, 1, 45, 0, {{77, 36, 18}}},
        {60, 1, 46, 0, {}},
        {2, 1, 0, -68, {{26, 2, 18}}},
        {2, 1, 0, -70, {}},
        {2, 1, 0, -69, {{26, 2, 9}}},
        {2, 1, 0, 188, {{26, 130, 18}}},
        {2, 1, 0, 189, {{26, 130, 9}}},
        {2, 1, 0, 190, {}},
        {2, 62, 0, -60, {{26, 67, 9}}},  // row 62 is read once, at s = 124
        {2, 0, 0, 0, {}},                // row 0 is never read
        {2, 62, 0, 67, {{26, 130, 9}}},
        {2, 1, 300, -300, {}},
    };
    for (const Case& c : cases) {
        UseBuffers();
        std::memset(WorkPalette, 0, sizeof WorkPalette);
        OnePixelSheet(128 + c.Column, c.Row, 3, {9, 0, 0});
        FillCells({0, 0, 0});
        std::vector<uint8_t> expected(VScreen2, VScreen2 + 64000);
        for (const Added& a : c.Cells) expected[80 * (3 * a.Y) + a.X] = uint8_t(a.Red);
        StampFlare(c.A, c.B, 128, 1);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), VScreen2))
            << "column " << c.Column << " row " << c.Row << " a " << c.A << " b " << c.B;
    }
}

namespace {

// Every sheet pixel inked with a small colour, so any stamp changes a patch of cells and
// stamps of different place, slot or mode leave different grids.
void InkedSheetAndCounters()
{
    UseBuffers();
    BuildFlareSine();
    for (int i = 0; i < 64000; i++) VScreen3[i] = uint8_t(1 + (i * 7 + i / 320 * 13) % 200);
    // Channels hold at most 4, 6 and 2, so eight full-width stamps on one cell add at most 48.
    // Nothing reaches 63, where a missing or doubled stamp could go unseen.
    for (int k = 0; k <= 255; k++) {
        WorkPalette[k][0] = uint8_t(k % 5);
        WorkPalette[k][1] = uint8_t(k % 7);
        WorkPalette[k][2] = uint8_t(k % 3);
    }
    FlareX0 = 3, FlareX1 = 50, FlareX2 = 90, FlareX3 = 130;
    FlareY0 = 17, FlareY1 = 70, FlareY2 = 110, FlareY3 = 200;
    FlareDriftA = 33, FlareDriftB = 240;
    SpriteTick0 = 2, SpriteTick1 = 5, SpriteTick2 = 7, SpriteTick3 = 9;
    FillCells({0, 0, 0});
}

// The eight placements as the stamp table gives them.
void StampAt(int placement, uint8_t mode)
{
    // Angles wrap at 256: FlareDriftB + FlareX3 is 240 + 130 = 370, read as entry 114.
    const auto T = [](int i) { return FlareSine[i & 255]; };
    // A sprite holds for two ticks, and the four slots stand 64 columns apart: ticks 2, 5, 7 and 9
    // give slots 64, 128, 192 and 0.
    const auto slot = [](uint8_t tick) { return uint8_t(((tick / 2) % 4) * 64); };
    switch (placement) {
    case 0: StampFlare(T(FlareX0), 2 * T(FlareY0 + 192), slot(SpriteTick0), mode); break;
    case 1: StampFlare(T(FlareX1 + 32), 2 * T(FlareDriftA + FlareY1), slot(SpriteTick1), mode); break;
    case 2: StampFlare(T(FlareDriftA + FlareX2), 2 * T(FlareY2), slot(SpriteTick2), mode); break;
    case 3: StampFlare(T(FlareX3 + 96), 2 * T(FlareY3 + 32), slot(SpriteTick3), mode); break;
    case 4: StampFlare(T(FlareDriftB + FlareX3), 2 * T(FlareY0 + 64), slot(SpriteTick3), mode); break;
    case 5: StampFlare(T(FlareX2 + 160), 2 * T(FlareY1 + 96), slot(SpriteTick2), mode); break;
    case 6: StampFlare(T(FlareX1 + 192), 2 * T(FlareY2 + 128), slot(SpriteTick1), mode); break;
    case 7: StampFlare(T(FlareX0 + 224), 2 * T(FlareDriftB + FlareY3), slot(SpriteTick0), mode); break;
    }
}

}  // namespace

TEST(LogoFlares, StampsChosenByPositionAndRow)
{
    using Stamps = std::vector<std::pair<int, uint8_t>>;
    const Stamps full = {{0, 5}, {1, 2}, {2, 3}, {3, 4}, {4, 4}, {5, 3}, {6, 2}, {7, 5}};
    struct Case {
        uint16_t Position, Row;
        Stamps Expected;
    };
    // On positions 1 to 3 a stamp comes on rows that are multiples of 8, with placement row / 8:
    // row 24 gives placement 3. From position 4, row 32, to the end of position 7 the full set is
    // expected on the rows tried. The multiples of 4 before row 32 pick their mode at random and
    // have their own test.
    const Case cases[] = {
        {1, 0, {{0, 5}}}, {2, 8, {{1, 4}}}, {3, 16, {{2, 5}}}, {1, 24, {{3, 4}}},
        {2, 32, {{4, 3}}}, {3, 40, {{5, 4}}}, {1, 48, {{6, 2}}}, {2, 56, {{7, 1}}},
        {1, 7, {}}, {3, 57, {}}, {0, 0, {}}, {0, 8, {}},
        {4, 1, {}}, {4, 2, {}}, {4, 3, {}}, {4, 5, {}}, {4, 31, {}},
        {4, 32, full}, {4, 63, full}, {5, 0, full}, {6, 17, full}, {7, 63, full},
        {8, 0, {}}, {14, 0, {}},
    };
    for (const Case& c : cases) {
        InkedSheetAndCounters();
        for (auto [placement, mode] : c.Expected) StampAt(placement, mode);
        std::vector<uint8_t> expected(VScreen2, VScreen2 + 64000);

        // The expected grid was built in the same buffer, so everything is put back before
        // StampFlares draws.
        InkedSheetAndCounters();
        SongPosition = c.Position;
        PatternRow = c.Row;
        StampFlares();
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), VScreen2))
            << "position " << c.Position << " row " << c.Row;
    }
}

// Position 4, rows 0, 4, ..., 28: the first placement with a mode drawn each frame from 0..5.
TEST(LogoFlares, PositionFourBeatDrawsItsModeEveryFrame)
{
    // One grid for each mode; the one for mode 0 is blank, so a frame that draws nothing matches
    // mode 0.
    std::vector<std::vector<uint8_t>> candidates;
    for (uint8_t mode = 0; mode <= 5; mode++) {
        InkedSheetAndCounters();
        StampAt(0, mode);
        candidates.emplace_back(VScreen2, VScreen2 + 64000);
    }
    bool seen[6] = {};
    for (int frame = 0; frame < 300; frame++) {
        InkedSheetAndCounters();
        SongPosition = 4;
        PatternRow = uint16_t(4 * (frame % 8));
        StampFlares();
        int match = -1;
        for (int m = 0; m <= 5; m++)
            if (std::equal(candidates[m].begin(), candidates[m].end(), VScreen2)) match = m;
        ASSERT_GE(match, 0) << "frame " << frame;
        seen[match] = true;
    }
    for (int m = 0; m <= 5; m++) EXPECT_TRUE(seen[m]) << "mode " << m << " never drawn";
}

namespace {

// The logo is colour 10 everywhere, (63, 30, 40); the flare sheet is all ink of the fixed
// ramp colour 255 (file value 1).
class LogoScene : public DataDirectory {
protected:
    void SetUp() override
    {
        DataDirectory::SetUp();
        UseBuffers();
        WritePicture("vx-logo.img", [](int, int) { return 10; });
        WritePalette("vx-logo.pal", [](int i, uint8_t rgb[3]) {
            const uint8_t c[3] = {uint8_t(i == 10 ? 63 : 1), uint8_t(i == 10 ? 30 : 2), uint8_t(i == 10 ? 40 : 3)};
            std::copy(c, c + 3, rgb);
        });
        WritePicture("flare1.img", [](int, int) { return 1; });
        HostBeginVirtual(70);
    }
};

}  // namespace

TEST_F(LogoScene, KeyWaitingRunsTheSetUpAndOneFrame)
{
    // The key is already waiting, so the scene leaves after a single frame instead of following
    // the clock to its end.
    HostPressKey();
    bool checked = false;
    UseScriptedClock([&](uint32_t) {
        // The set-up is complete when the first frame polls.
        for (uint8_t i = 0; i <= 63; i++) {
            EXPECT_EQ(DacColour(i), (std::vector<uint8_t>{i, 0, 0}));
            EXPECT_EQ(DacColour(uint8_t(64 + i)), (std::vector<uint8_t>{0, i, 0}));
            EXPECT_EQ(DacColour(uint8_t(128 + i)), (std::vector<uint8_t>{0, 0, i}));
            EXPECT_EQ(DacColour(uint8_t(192 + i)), (std::vector<uint8_t>{0, 0, 0}));
        }
        // Black differs by scanline, as intensity 0 is byte 0, 64 or 128 in the red, green and
        // blue ramps; for scanline 399, 399 % 3 = 0 selects the red one.
        const uint8_t black[3] = {0, 64, 128};
        for (int s = 0; s <= 399; s++)
            for (int x = 0; x < 80; x++) {
                EXPECT_EQ(VScreen2[s * 80 + x], black[s % 3]);
                EXPECT_EQ(VgaMemory[s * 80 + x], black[s % 3]);
            }
        EXPECT_EQ(VScreen1[12345], 10);
        EXPECT_EQ(VScreen3[777], 255);
        EXPECT_EQ(SourcePalette[10][1], 30);
        EXPECT_EQ(WorkPalette[10][1], 0);
        EXPECT_EQ(WorkPalette[255][0], 58);
        checked = true;
        return ClockReading{3, 0};
    });
    LogoFlaresScene();
    EXPECT_TRUE(checked);
    EXPECT_EQ(ScriptedClockPolls(), 1u);

    const uint8_t counters[] = {FlareX0, FlareX1, FlareX2, FlareX3, FlareY0, FlareY1, FlareY2, FlareY3,
                                FlareDriftA, FlareDriftB, SpriteTick0, SpriteTick1, SpriteTick2, SpriteTick3};
    const uint8_t expected[] = {7, 7, 1, 3, 4, 8, 6, 5, 193, 1, 1, 5, 9, 13};
    EXPECT_TRUE(std::equal(std::begin(counters), std::end(counters), expected));
    EXPECT_EQ(LogoFrame, 1);
    // Position 3: the logo colours took their first step.
    EXPECT_EQ(WorkPalette[10][0], 1);
    EXPECT_EQ(WorkPalette[10][2], 1);
    // Back in mode 13h with the screen and the grid cleared.
    EXPECT_TRUE(std::all_of(VgaMemory, VgaMemory + 64000, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(VScreen2, VScreen2 + 64000, [](uint8_t v) { return v == 0; }));
}

// The clock walks one row every two frames from position 1 on. Each poll sees the frame
// before it on the screen: the whole grid, flares alone on positions 1 and 2, then the
// logo, and scanline 399 black throughout.
TEST_F(LogoScene, RunsThroughPosition7Row60AndStopsOnRow61)
{
    // Two polls for each row: position 7, row 61 is 6 * 64 + 61 = 445 rows from the start, first
    // read at poll 890. Polls count from 0, so the scene makes 891.
    const uint32_t firstRow61 = 2 * (6 * 64 + 61);
    bool lastCellRowLit = false, flaresShown = false;
    UseScriptedClock([&](uint32_t poll) -> ClockReading {
        if (poll > 0) {
            EXPECT_TRUE(std::equal(VScreen2, VScreen2 + 32000, VgaMemory)) << "poll " << poll;
            EXPECT_TRUE(std::all_of(VgaMemory + 399 * 80, VgaMemory + 400 * 80, [](uint8_t v) { return v == 0; }))
                << "poll " << poll;
            // The screen shows the frame drawn after the previous poll, hence poll - 1; the first
            // 128 rows of the run are positions 1 and 2.
            bool logoBlack = (poll - 1) / 2 < 2 * 64;  // positions 1 and 2
            // Cell row 132 lies below every flare: only the logo can light it.
            if (logoBlack) {
                // Scanline 398 is the blue line of cell row 132 (3 * 132 + 2), where 128 means no
                // blue.
                EXPECT_EQ(VgaMemory[398 * 80 + 40], 128) << "poll " << poll;
            }
            lastCellRowLit = lastCellRowLit || VgaMemory[398 * 80 + 40] > 128;
            // Scanline 3 * 66 is the red line of cell row 66, whose ramp starts at 0. The flag
            // gathers over the run because a flare need not cover this cell in a given frame.
            flaresShown = flaresShown || (logoBlack && VgaMemory[(3 * 66) * 80 + 40] > 0);
        }
        uint32_t k = poll / 2;
        return ClockReading{uint16_t(1 + k / 64), uint16_t(k % 64)};
    });
    LogoFlaresScene();
    EXPECT_EQ(ScriptedClockPolls(), firstRow61 + 1);
    EXPECT_TRUE(lastCellRowLit);
    EXPECT_TRUE(flaresShown);
}
