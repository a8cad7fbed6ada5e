#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "modwriter.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "sequencer/runshow.h"
#include "video/font.h"
#include "video/screen.h"

static uint8_t Atlas[64000];
constexpr uint32_t Guard = 4096;
// The target with guard bytes on both sides, so that a pixel written off the picture shows.
static uint8_t Frame[Guard + 64000 + Guard];
static uint8_t* const Target = Frame + Guard;

constexpr uint8_t GuardValue = 0x5A;

// An irregular ink pattern, so that every cell of the atlas looks different; ink takes
// many values, 127 among them, and background is 0.
static uint8_t AtlasPixel(int x, int y)
{
    uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
    h *= 2654435761u;
    return (h >> 29) < 3 ? uint8_t(1 + (h >> 8) % 255) : 0;
}

static uint8_t Background(int x, int y) { return uint8_t(1 + (x * 7 + y * 3) % 120); }

class Font : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildRowOffsets();
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) Atlas[y * 320 + x] = AtlasPixel(x, y);
        FontScreen = Atlas;
        std::memset(Frame, GuardValue, sizeof Frame);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) Target[y * 320 + x] = Background(x, y);
    }
};

struct Placed {
    int X, Y;          // where the glyph's top-left corner goes
    int Column, Row;   // its atlas cell
};

// What the target must hold after the glyphs were drawn in this order: ink of the cell
// as 127, everything else the background; nothing outside the picture.
static void ExpectTarget(const std::vector<Placed>& glyphs, const std::string& what)
{
    for (uint32_t i = 0; i < Guard; i++) {
        ASSERT_EQ(Frame[i], GuardValue) << what;
        ASSERT_EQ(Frame[Guard + 64000 + i], GuardValue) << what;
    }
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t expected = Background(x, y);
            for (const Placed& g : glyphs) {
                int dx = x - g.X, dy = y - g.Y;
                if (dx >= 0 && dx < 12 && dy >= 0 && dy < 21 && AtlasPixel(12 * g.Column + dx, 21 * g.Row + dy) != 0)
                    expected = TextColour;
            }
            ASSERT_EQ(Target[y * 320 + x], expected) << what << " at " << x << "," << y;
        }
}

TEST_F(Font, CharactersDrawTheirCells)
{
    struct Case {
        uint8_t Ch;
        int Column, Row;
    } cases[] = {
        {'a', 0, 0}, {'g', 6, 0},    {' ', 7, 0},  {'h', 0, 1},  {'n', 6, 1},  {'u', 6, 2},
        {'v', 0, 3}, {0x84, 5, 3},   {0x94, 6, 3}, {'1', 0, 4},  {'7', 6, 4},  {'0', 2, 5},
        {'.', 3, 5}, {'?', 6, 5},    {'*', 0, 6},  {0xF9, 1, 6}, {'\\', 4, 6}, {'@', 6, 6},
        {'"', 0, 7}, {'`', 1, 7},    {'A', 2, 7},  {'E', 6, 7},
    };
    for (const Case& c : cases) {
        SetUp();
        DrawGlyph(100, 50, c.Ch, Target);
        ExpectTarget({{100, 50, c.Column, c.Row}}, std::string("character ") + std::to_string(c.Ch));
        EXPECT_EQ(GlyphCell.Left, 12 * c.Column);
        EXPECT_EQ(GlyphCell.Top, 21 * c.Row);
    }
}

// Unmapped bytes keep the cell selected last; before any mapped character that is 'a'.
TEST_F(Font, UnmappedCharactersRepeatTheLastGlyph)
{
    DrawText(0, 0, "F", Target);
    DrawText(0, 30, "z\tF\x85", Target);
    ExpectTarget({{0, 0, 0, 0}, {0, 30, 4, 3}, {12, 30, 4, 3}, {24, 30, 4, 3}, {36, 30, 4, 3}}, "unmapped");
    EXPECT_EQ(GlyphCell.Left, 48);
    EXPECT_EQ(GlyphCell.Top, 63);
}

TEST_F(Font, BeNiceLandsTwelvePixelsApart)
{
    DrawText(20, 20, "be nice.", Target);
    ExpectTarget({{20, 20, 1, 0},
                  {32, 20, 4, 0},
                  {44, 20, 7, 0},
                  {56, 20, 6, 1},
                  {68, 20, 1, 1},
                  {80, 20, 2, 0},
                  {92, 20, 4, 0},
                  {104, 20, 3, 5}},
                 "be nice.");

    // A second pass adds nothing: ink was already 127 and background stays.
    std::vector<uint8_t> once(Target, Target + 64000);
    DrawText(20, 20, "be nice.", Target);
    EXPECT_TRUE(std::memcmp(once.data(), Target, 64000) == 0);
}

TEST_F(Font, EmptyTextDrawsNothing)
{
    DrawText(5, 5, "e", Target);
    DrawText(40, 40, "", Target);
    ExpectTarget({{5, 5, 4, 0}}, "empty");
    EXPECT_EQ(GlyphCell.Left, 48);
}

// Glyphs partly or wholly off the picture keep their visible part and write nothing
// outside it, nor into a neighbouring row.
TEST_F(Font, GlyphsAreClippedAtTheEdges)
{
    const int positions[][2] = {
        {-5, 10},  {-11, 10}, {-12, 10}, {315, 10},  {319, 10}, {320, 10},  {100, -20}, {100, -21},
        {100, 190}, {100, 199}, {100, 200}, {-6, -6}, {314, 185}, {-3000, 50}, {30000, 50}, {100, -32768},
    };
    for (const auto& p : positions) {
        SetUp();
        DrawGlyph(int16_t(p[0]), int16_t(p[1]), 'k', Target);
        ExpectTarget({{p[0], p[1], 3, 1}}, "at " + std::to_string(p[0]) + "," + std::to_string(p[1]));
    }
}

TEST_F(Font, TextRunningOffTheRightEdgeDoesNotWrap)
{
    DrawText(300, 100, "abcd", Target);
    ExpectTarget({{300, 100, 0, 0}, {312, 100, 1, 0}, {324, 100, 2, 0}, {336, 100, 3, 0}}, "right edge");
}

// The whole show in a directory of small files: a one-pattern module, a one-face object,
// the atlas, and every other picture and palette empty (read as 1Ah throughout).
class ClosingScreen : public DataDirectory {
protected:
    void SetUp() override
    {
        DataDirectory::SetUp();

        modwriter::Module module;
        module.Title = "closing";
        module.Patterns.push_back({});
        module.Order = {0};
        ASSERT_TRUE(modwriter::SaveModule(module, "diger.mod"));

        // Points (0,0,0), (100,0,0), (0,100,0) and one face over them.
        std::vector<uint8_t> object = {'O', 'B', 'J', 'E', 'C', 'T', 2, 0, 0, 0};
        const int16_t words[] = {0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0,
                                 0, 1, 2, 0, 0, 0, 0};
        for (int16_t w : words) object.insert(object.end(), {uint8_t(w & 0xFF), uint8_t(uint16_t(w) >> 8)});
        WriteRawFile("peace1.fo", object);

        std::vector<uint8_t> atlas = {'A', 'T', 'L', 'A', 'S', '!'};
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) atlas.push_back(AtlasPixel(x, y));
        WriteRawFile("hippydat.img", atlas);
        for (const char* name : {"phng5.img", "phng5.pal", "hippydat.pal", "vx-logo.img", "vx-logo.pal", "flare1.img",
                                 "materia2.img", "materia2.pal", "hippy.img", "hippy.pal", "envi14.img", "envi14.pal"})
            WriteRawFile(name, {});
        HostBeginVirtual(70);
    }
};

// A key waiting from the start runs every scene for one frame; the screen then shows
// "be nice." at (20, 20) in colour 127 on black, and nothing else.
TEST_F(ClosingScreen, ShowsBeNiceAlone)
{
    HostPressKey();
    ASSERT_EQ(RunShow(), 0);
    const char* text = "be nice.";
    const Placed cells[] = {{20, 20, 1, 0}, {32, 20, 4, 0}, {44, 20, 7, 0}, {56, 20, 6, 1},
                            {68, 20, 1, 1}, {80, 20, 2, 0}, {92, 20, 4, 0}, {104, 20, 3, 5}};
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t expected = 0;
            for (const Placed& g : cells) {
                int dx = x - g.X, dy = y - g.Y;
                if (dx >= 0 && dx < 12 && dy >= 0 && dy < 21 && AtlasPixel(12 * g.Column + dx, 21 * g.Row + dy) != 0)
                    expected = TextColour;
            }
            ASSERT_EQ(VgaMemory[y * 320 + x], expected) << text << " at " << x << "," << y;
        }
}

// With the key waiting from the start, each of the nine stages (the seven scenes, the wait
// for position 20 and the dissolve's second loop) takes exactly one frame, the closing
// text its full 2000 ms, and the key is still waiting at the end. The count line and its
// empty line come before any frame; the reload before the woven scene prints it again.
TEST_F(ClosingScreen, KeyFromTheStartGivesOneFrameAStageThenTheFullPause)
{
    HostPressKey();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RunShow(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "2 points, 0 faces\n\n2 points, 0 faces\n");
    // At 70000 samples a second and 70 frames a second a frame lasts 1000 samples.
    EXPECT_EQ(HostVirtualSamples(70000), 9 * 1000 + 2000 * 70);
    EXPECT_TRUE(KeyWaiting());
}

using ClosingScreenDeathTest = ClosingScreen;

TEST_F(ClosingScreenDeathTest, MissingAtlasEndsWithRunTimeError2)
{
    std::filesystem::remove("hippydat.img");
    EXPECT_EXIT(RunShow(), ::testing::ExitedWithCode(2), "Runtime error 2: cannot open \"hippydat.img\"");
}
