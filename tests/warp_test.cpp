#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "data_files.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "scenes/scenes.h"
#include "scenes/warp.h"
#include "scripted_clock.h"
#include "sequencer/clock.h"
#include "video/screen.h"

namespace {

uint8_t TilePixel(int x, int y) { return uint8_t(x * 37 + y * 101 + ((x ^ y) << 3)); }

// Picture colour i of the fixture palette; only 0..15 should matter to the scene.
void FixtureColour(int i, uint8_t rgb[3])
{
    rgb[0] = uint8_t(3 * i % 64);
    rgb[1] = uint8_t((5 * i + 7) % 64);
    rgb[2] = uint8_t(63 - i % 64);
}

void SetUpWarp()
{
    HostBeginVirtual(70);
    BuildRowOffsets();
    VScreen1 = AllocateBlock();
    VScreen2 = AllocateBlock();
    FontScreen = AllocateBlock();
    EnterScratchDir();
    WritePicture("hippy.img", TilePixel);
    WritePalette("hippy.pal", FixtureColour);
}

// Runs the whole scene for exactly `frames` frames.
void RunWarpFrames(uint32_t frames)
{
    UseScriptedClock([frames](uint32_t poll) { return poll + 1 < frames ? ClockReading{21, 52} : ClockReading{24, 0}; });
    WarpedPictureScene();
    ASSERT_EQ(ScriptedClockPolls(), frames);
}

void ReadDac(uint8_t index, uint8_t rgb[3])
{
    PortOut(0x3C7, index);
    for (int k = 0; k < 3; k++) rgb[k] = PortIn(0x3C9);
}

}  // namespace

TEST(WarpedPicture, WaveTableIsTheNearestOfTheScaledCosine)
{
    struct Case {
        uint8_t Amplitude, Index;
        int16_t Value;
    };
    // Amplitude 1 steps at the 60- and 120-degree points of the turn.
    const Case cases[] = {{1, 0, 1},    {1, 42, 1},     {1, 43, 0},    {1, 85, 0},   {1, 86, -1},
                          {1, 128, -1}, {1, 170, -1},   {1, 171, 0},   {1, 213, 0},  {1, 214, 1},
                          {1, 255, 1},  {15, 0, 15},    {15, 32, 11},  {15, 64, 0},  {15, 100, -12},
                          {15, 128, -15}, {2, 192, 0}};
    for (const Case& c : cases) {
        BuildWaveTable(c.Amplitude);
        EXPECT_EQ(WaveTable[c.Index], c.Value) << "amplitude " << int(c.Amplitude) << " index " << int(c.Index);
    }
}

// Frame f bends the tile with amplitude min(15, max(1, f - 33)).
TEST(WarpedPicture, AmplitudeGrowsFromFrame35)
{
    struct Case {
        uint32_t Frames;
        int16_t Amplitude;
    };
    const Case cases[] = {{1, 1}, {33, 1}, {34, 1}, {35, 2}, {36, 3}, {47, 14}, {48, 15}, {70, 15}};
    SetUpWarp();
    for (const Case& c : cases) {
        SCOPED_TRACE("frames " + std::to_string(c.Frames));
        RunWarpFrames(c.Frames);
        EXPECT_EQ(WaveTable[0], c.Amplitude);
        EXPECT_EQ(*std::max_element(WaveTable, WaveTable + 256), c.Amplitude);
    }
}

TEST(WarpedPicture, FirstFrameBendsTheTileByOnePixelAtMost)
{
    SetUpWarp();
    RunWarpFrames(1);
    EXPECT_EQ(WarpPhaseA, 97);
    EXPECT_EQ(WarpPhaseB, 2);
    EXPECT_EQ(WarpFrame, 1);
    for (int i = 0; i < 256; i++) ASSERT_TRUE(WaveTable[i] >= -1 && WaveTable[i] <= 1) << i;

    struct Case {
        int X, Y, SourceX, SourceY;
    };
    const Case cases[] = {{0, 0, 1, 63}, {10, 5, 10, 4}, {100, 150, 36, 21}, {319, 199, 0, 6}, {200, 37, 7, 37}};
    for (const Case& c : cases)
        EXPECT_EQ(VScreen1[c.Y * 320 + c.X], TilePixel(c.SourceX, c.SourceY)) << c.X << "," << c.Y;
    EXPECT_EQ(std::memcmp(VgaMemory, VScreen1, 64000), 0);
}

// The remainders are the low bits: a wave of -3 pulls row 1 up to tile row 62, and
// column 0 over to tile column 61.
TEST(WarpedPicture, NegativeWavesWrapIntoTheTile)
{
    SetUpWarp();
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) VScreen2[y * 320 + x] = uint8_t(y * 64 + x);  // low six bits: column
    std::fill(WaveTable, WaveTable + 256, int16_t(-3));
    WarpPhaseA = 17;
    WarpPhaseB = 200;
    WarpPicture();
    struct Case {
        int X, Y, SourceX, SourceY;
    };
    const Case cases[] = {{0, 1, 61, 62}, {3, 0, 0, 61}, {2, 2, 63, 63}, {5, 3, 2, 0}, {319, 199, 60, 4}};
    for (const Case& c : cases) {
        uint8_t v = VScreen1[c.Y * 320 + c.X];
        EXPECT_EQ(v, uint8_t(c.SourceY * 64 + c.SourceX)) << c.X << "," << c.Y;
    }
}

// Every pixel of the frame against the two waves written out, for the scene's own waves
// and for one without any pattern, whose every entry differs from its neighbours.
TEST(WarpedPicture, EveryPixelFollowsBothWaves)
{
    SetUpWarp();
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) VScreen2[y * 320 + x] = TilePixel(x, y);
    struct Case {
        int Amplitude;  // 0: the patternless wave
        uint8_t PhaseA, PhaseB;
    };
    const Case cases[] = {{1, 97, 2}, {15, 0, 0}, {15, 255, 131}, {7, 64, 250}, {0, 13, 77}, {0, 200, 1}};
    for (const Case& c : cases) {
        if (c.Amplitude > 0)
            BuildWaveTable(uint8_t(c.Amplitude));
        else
            for (int i = 0; i < 256; i++) WaveTable[i] = int16_t((i * 97 + (i >> 3) * 5) % 31 - 15);
        WarpPhaseA = c.PhaseA;
        WarpPhaseB = c.PhaseB;
        WarpPicture();
        for (int x = 0; x < 320; x++)
            for (int y = 0; y < 200; y++) {
                int sy = (WaveTable[(x + y + c.PhaseA) & 255] + y) & 63;
                int sx = (WaveTable[(x + sy / 2 + 192 + c.PhaseB) & 255] + x) & 63;
                ASSERT_EQ(VScreen1[y * 320 + x], TilePixel(sx, sy))
                    << "amplitude " << c.Amplitude << " phases " << int(c.PhaseA) << "," << int(c.PhaseB) << " at " << x
                    << "," << y;
            }
    }
}

// Lines build up eight rows apart while their position plays, and go with it.
TEST(WarpedPicture, PoemAndGreetingsByRow)
{
    SetUpWarp();
    std::memset(FontScreen, 1, 64000);  // every glyph a solid block
    struct Case {
        uint16_t Position, Row;
        std::set<int> Tops;
    };
    const Case cases[] = {
        {21, 60, {}},
        {22, 0, {}},
        {22, 1, {0}},
        {22, 8, {0}},
        {22, 9, {0, 22}},
        {22, 49, {0, 22, 44, 66, 88, 110, 160}},
        {23, 0, {}},
        {23, 33, {0, 22, 44, 66, 88}},
        {23, 63, {0, 22, 44, 66, 88, 110, 132}},
        {24, 63, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.Position) + " row " + std::to_string(c.Row));
        std::memset(VScreen1, 0, 64000);
        SongPosition = c.Position;
        PatternRow = c.Row;
        DrawWarpTexts();
        for (int y = 0; y < 200; y++) {
            bool due = false;
            for (int top : c.Tops) due |= y >= top && y <= top + 20;
            bool inked = std::count(VScreen1 + y * 320, VScreen1 + y * 320 + 320, 127) > 0;
            ASSERT_EQ(inked, due) << "y " << y;
        }
    }
    // Leading spaces are part of a line: 23 cells from x = 10.
    std::memset(VScreen1, 0, 64000);
    SongPosition = 22;
    PatternRow = 1;
    DrawWarpTexts();
    for (int x = 0; x < 320; x++) EXPECT_EQ(VScreen1[10 * 320 + x], x >= 10 && x <= 10 + 12 * 23 - 1 ? 127 : 0) << x;
}

// The fade leaves colour 255 black while everything else reaches the sums of two
// picture colours; text colour 127 is colours 7 and 15 together.
TEST(WarpedPicture, FadesToTheSummedColoursButNever255)
{
    SetUpWarp();
    RunWarpFrames(70);
    auto summed = [](int colour, int channel) {
        uint8_t high[3], low[3];
        FixtureColour(colour >> 4, high);
        FixtureColour(colour & 15, low);
        return std::min(63, high[channel] + low[channel]);
    };
    for (int colour = 0; colour < 255; colour++) {
        uint8_t rgb[3];
        ReadDac(uint8_t(colour), rgb);
        for (int channel = 0; channel < 3; channel++) ASSERT_EQ(rgb[channel], summed(colour, channel)) << colour;
    }
    uint8_t text[3], last[3];
    ReadDac(127, text);
    EXPECT_EQ(text[0], 63);
    EXPECT_EQ(text[1], 60);
    EXPECT_EQ(text[2], 63);
    ReadDac(255, last);
    EXPECT_EQ(last[0] + last[1] + last[2], 0);
    EXPECT_GT(summed(255, 0), 0);
}

TEST(WarpedPicture, WaitingKeyShowsOneNearlyBlackFrame)
{
    SetUpWarp();
    HostPressKey();
    UseScriptedClock([](uint32_t) { return ClockReading{21, 52}; });
    WarpedPictureScene();
    EXPECT_EQ(ScriptedClockPolls(), 1u);
    EXPECT_EQ(WarpFrame, 1);
    EXPECT_EQ(std::memcmp(VgaMemory, VScreen1, 64000), 0);
    for (int colour = 0; colour < 256; colour++) {
        uint8_t rgb[3];
        ReadDac(uint8_t(colour), rgb);
        for (int channel = 0; channel < 3; channel++) ASSERT_LE(rgb[channel], 1) << colour;
    }
}
