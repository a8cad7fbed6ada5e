#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_files.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "scenes/dissolve.h"
#include "scenes/scenes.h"
#include "scripted_clock.h"
#include "sequencer/clock.h"
#include "sequencer/runshow.h"
#include "video/screen.h"

namespace {

// Column 120 + x of the atlas holds x + 1, so a pixel on screen names the pixel it came
// from, and 0 on screen means "never drawn".
void SetUpDissolve()
{
    HostBeginVirtual(70);
    BuildRowOffsets();
    FontScreen = AllocateBlock();
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) FontScreen[y * 320 + x] = x >= 120 ? uint8_t(x - 119) : 0xEE;
    std::memset(VgaMemory, 0, VgaMemorySize);
    EnterScratchDir();
    WritePalette("hippydat.pal", [](int i, uint8_t rgb[3]) {
        rgb[0] = uint8_t(i & 63);
        rgb[1] = uint8_t(63 - (i & 63));
        rgb[2] = uint8_t(i >> 2);
    });
}

// The largest shift right of any pixel the focus frames left on screen; fails on a pixel
// off its own row, left of its place or beyond `limit`.
int LargestShift(int limit)
{
    int largest = -1;
    for (int y = 0; y < 200; y++) {
        for (int column = 0; column < 320; column++) {
            uint8_t v = VgaMemory[y * 320 + column];
            if (v == 0) continue;
            int shift = column - 60 - (v - 1);
            EXPECT_GE(shift, 0) << "column " << column << " row " << y;
            EXPECT_LE(shift, limit) << "column " << column << " row " << y;
            if (shift > largest) largest = shift;
        }
    }
    return largest;
}

}  // namespace

TEST(PictureDissolve, JitterShrinksAsThePatternAdvances)
{
    SetUpDissolve();
    struct Case {
        uint16_t Row, Range;
        int Shift;  // the largest shift that range allows
    };
    const Case cases[] = {{0, 7, 6},  {7, 7, 6},  {8, 6, 5},  {23, 5, 4}, {31, 4, 3},
                          {40, 2, 1}, {47, 2, 1}, {48, 1, 0}, {56, 0, 0}, {63, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.Row));
        std::memset(VgaMemory, 0, VgaMemorySize);
        PatternRow = c.Row;
        EXPECT_EQ(JitterRange(), c.Range);
        DrawFocusFrame();
        DrawFocusFrame();
        EXPECT_EQ(LargestShift(c.Shift), c.Shift);
    }
}

TEST(PictureDissolve, SettledRowsDrawThePictureInPlace)
{
    SetUpDissolve();
    for (uint16_t row : {48, 55, 56, 63}) {
        std::memset(VgaMemory, 0, VgaMemorySize);
        PatternRow = row;
        DrawFocusFrame();
        for (int y = 0; y < 200; y++)
            for (int column = 0; column < 320; column++) {
                uint8_t expected = column >= 60 && column <= 259 ? FontScreen[y * 320 + column + 60] : 0;
                ASSERT_EQ(VgaMemory[y * 320 + column], expected) << "row " << row << " at " << column << "," << y;
            }
    }
}

TEST(PictureDissolve, DissolveReachesColumns60To262Only)
{
    SetUpDissolve();
    std::memset(VgaMemory, 0xAB, VgaMemorySize);
    for (int frame = 0; frame < 100; frame++) DrawDissolveFrame();
    for (int y = 0; y < 200; y++)
        for (int column = 0; column < 320; column++)
            ASSERT_EQ(VgaMemory[y * 320 + column], column >= 60 && column <= 262 ? 0 : 0xAB) << column << "," << y;
    for (uint32_t o = 64000; o < VgaMemorySize; o++) ASSERT_EQ(VgaMemory[o], 0xAB);
}

// Picture pixels jittered into columns 263..265 are out of the dissolve's reach.
TEST(PictureDissolve, JitteredEdgeOutlivesTheDissolve)
{
    SetUpDissolve();
    PatternRow = 0;
    for (int frame = 0; frame < 4; frame++) DrawFocusFrame();
    std::vector<uint8_t> before(VgaMemory, VgaMemory + 64000);
    for (int frame = 0; frame < 100; frame++) DrawDissolveFrame();
    int survivors = 0;
    for (int y = 0; y < 200; y++)
        for (int column = 263; column <= 265; column++) {
            ASSERT_EQ(VgaMemory[y * 320 + column], before[y * 320 + column]);
            survivors += before[y * 320 + column] != 0;
        }
    EXPECT_GT(survivors, 0);
}

// The clock decides both ends; the first focus frame still sees the reading the wait for
// position 20 left, and only an exact position ends a loop.
TEST(PictureDissolve, EachLoopEndsOnItsOwnRowOfPosition21)
{
    SetUpDissolve();
    SongPosition = 20;
    PatternRow = 50;
    CurrentStage = "focus";
    const ClockReading readings[] = {{20, 10}, {21, 0}, {21, 31}, {22, 40}, {21, 32}, {21, 51}, {22, 60}, {21, 52}};
    std::vector<std::string> stages;
    bool firstFrameInPlace = false;
    UseScriptedClock([&](uint32_t poll) {
        if (poll == 0) {
            firstFrameInPlace = true;
            for (int y = 0; y < 200; y++)
                for (int column = 60; column <= 265; column++)
                    firstFrameInPlace &= VgaMemory[y * 320 + column] == (column <= 259 ? FontScreen[y * 320 + column + 60] : 0);
        }
        stages.push_back(CurrentStage);
        return poll < std::size(readings) ? readings[poll] : ClockReading{30, 0};
    });
    PictureDissolveScene();
    EXPECT_TRUE(firstFrameInPlace);
    EXPECT_EQ(ScriptedClockPolls(), 8u);
    const std::vector<std::string> expected = {"focus", "focus", "focus", "focus", "focus",
                                               "dissolve", "dissolve", "dissolve"};
    EXPECT_EQ(stages, expected);
}

TEST(PictureDissolve, WaitingKeyRunsOneFrameOfEachLoop)
{
    SetUpDissolve();
    HostPressKey();
    UseScriptedClock([](uint32_t) { return ClockReading{20, 0}; });
    PictureDissolveScene();
    EXPECT_EQ(ScriptedClockPolls(), 2u);
    EXPECT_STREQ(CurrentStage, "dissolve");
    // The picture's colours went straight to the DAC.
    PortOut(0x3C7, 200);
    EXPECT_EQ(PortIn(0x3C9), 200 & 63);
    EXPECT_EQ(PortIn(0x3C9), 63 - (200 & 63));
    EXPECT_EQ(PortIn(0x3C9), 200 >> 2);
}

// No player reports a row past 63, but the wrapped range such a row gives must still keep
// every pixel on its own row of the screen.
TEST(PictureDissolve, RowPastTheClockRangeStaysOnItsRow)
{
    SetUpDissolve();
    std::memset(VgaMemory, 0, VgaMemorySize);
    PatternRow = 64;
    EXPECT_EQ(JitterRange(), 8191);
    DrawFocusFrame();
    LargestShift(259);  // fails on a pixel left of its place, as one from another row would be
    for (uint32_t o = 64000; o < VgaMemorySize; o++) ASSERT_EQ(VgaMemory[o], 0);
}
