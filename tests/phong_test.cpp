#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "data_files.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "scenes/phong.h"
#include "scenes/scenes.h"
#include "scripted_clock.h"
#include "sequencer/clock.h"
#include "video/screen.h"

namespace {

uint8_t ShadePixel(int x, int y) { return uint8_t((x * 5 + y * 11) & 127); }

void SetUpPhong()
{
    HostBeginVirtual(70);
    BuildRowOffsets();
    VScreen1 = AllocateBlock();
    EnterScratchDir();
    WritePicture("phng5.img", ShadePixel);
    WritePalette("phng5.pal", [](int i, uint8_t rgb[3]) {
        rgb[0] = uint8_t(i & 63);
        rgb[1] = uint8_t(i >> 2);
        rgb[2] = uint8_t(63 - (i & 63));
    });
}

// The first frame's state, as the scene's counters stand when it draws it.
void FirstFrameState()
{
    BuildPhongTables();
    AngleIndex = 3;
    ZoomIndex = 1;
    RipplePhaseV = 1;
    RipplePhaseU = 2;
    RangeOffset = 0;
}

struct GridCase {
    int16_t U, V, P, Q, X, Y;
    int Column, Row;  // where the first frame (phase 1) writes it
};
// The second point's numerators, 81792 and 346182, only fit the picture reduced to 16 bits.
const GridCase FirstFrameGrid[] = {
    {0, 0, 6, 240, 157, 102, 161, 100},
    {-80, -50, -1363, -2544, 200, 146, 1, 0},
};

// The block pixel (dx, dy) a frame wrote, from which of them left the 0xEE fill.
std::set<std::pair<int, int>> WrittenBlockPixels()
{
    std::set<std::pair<int, int>> written;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            if (VgaMemory[y * 320 + x] != 0xEE) written.insert({x & 1, y & 1});
    return written;
}

}  // namespace

TEST(PhongPicture, FirstFrameOrbitZoomAndGridPoints)
{
    FirstFrameState();
    int16_t s = OrbitSine[AngleIndex];
    int16_t c = OrbitSine[uint8_t(AngleIndex + 192)];
    int16_t z = ZoomTable[ZoomIndex];
    EXPECT_EQ(s, 5);
    EXPECT_EQ(c, -64);
    EXPECT_EQ(z, 400);
    for (const GridCase& g : FirstFrameGrid) {
        SCOPED_TRACE("u " + std::to_string(g.U) + " v " + std::to_string(g.V));
        int16_t p = RippleRow(g.V);
        int16_t q = RippleColumn(g.U);
        EXPECT_EQ(p, g.P);
        EXPECT_EQ(q, g.Q);
        SourcePoint point = MapGridPoint(g.U, g.V, p, q, s, c, z);
        EXPECT_EQ(point.X, g.X);
        EXPECT_EQ(point.Y, g.Y);
    }
}

// With u = 1 and s = c = v = 0 the numerators are p and q themselves: every 16-bit
// numerator over every zoom of either sign divides as integers do, toward zero.
TEST(PhongPicture, TransformDividesExactlyForEveryNumeratorAndZoom)
{
    for (int z = -400; z <= 400; z++) {
        if (z == 0) continue;
        for (int n = -32768; n <= 32767; n++) {
            SourcePoint point = MapGridPoint(1, 0, int16_t(n), int16_t(n), 0, 0, int16_t(z));
            ASSERT_EQ(point.X, int16_t(160 + n / z)) << n << " / " << z;
            ASSERT_EQ(point.Y, int16_t(100 + n / z)) << n << " / " << z;
        }
    }
}

// Every grid point of a frame against the transform written out with integer division,
// over orbits and zooms from the nearest to the farthest, on a picture whose every byte
// differs from its neighbours' and uses all eight bits, so that the kept bits show too.
TEST(PhongPicture, EveryGridPointFollowsTheTransform)
{
    SetUpPhong();
    for (int o = 0; o < 64000; o++) VScreen1[o] = uint8_t(o * 7 + o / 320 * 3);
    BuildPhongTables();
    struct Case {
        uint8_t Angle, Zoom, PhaseV, PhaseU, Range;
        uint16_t Phase;
    };
    const Case cases[] = {{3, 1, 1, 2, 0, 1}, {0, 128, 0, 0, 64, 0}, {64, 64, 200, 13, 192, 321}, {250, 200, 77, 255, 128, 320}};
    for (const Case& c : cases) {
        AngleIndex = c.Angle, ZoomIndex = c.Zoom, RipplePhaseV = c.PhaseV, RipplePhaseU = c.PhaseU, RangeOffset = c.Range;
        DrawPhongFrame(c.Phase);
        int s = OrbitSine[c.Angle], cs = OrbitSine[uint8_t(c.Angle + 192)], z = ZoomTable[c.Zoom];
        for (int v = -50; v <= 49; v++)
            for (int u = -80; u <= 79; u++) {
                int p = int16_t(32 * v + RippleSine[(c.PhaseV + 4 * v) & 255]);
                int q = int16_t(32 * u + RippleCosine[(c.PhaseU + 4 * u) & 255]);
                int x = 160 + int16_t((u + cs) * p - (v + s) * q) / z;
                int y = 100 + int16_t((u + s) * q + (v + cs) * p) / z;
                int offset = y * 320 + x;
                bool onPicture = y >= 0 && y <= 199 && offset >= 0 && offset <= 63999;
                uint8_t b = onPicture ? VScreen1[offset] : uint8_t(VScreen1[(offset % 64000 + 64000) % 64000] & 63);
                ASSERT_EQ(VgaMemory[(v + 50) * 640 + (u + 80) * 2 + c.Phase], uint8_t(b + c.Range))
                    << "zoom " << z << " angle " << int(c.Angle) << " at u " << u << " v " << v;
            }
    }
}

// The zoom never falls below 160, so the transform's division is always defined.
TEST(PhongPicture, TablesSpanTheirRanges)
{
    BuildPhongTables();
    EXPECT_EQ(ZoomTable[0], 400);
    EXPECT_EQ(ZoomTable[128], 160);
    EXPECT_EQ(*std::min_element(ZoomTable, ZoomTable + 256), 160);
    EXPECT_EQ(OrbitSine[64], 64);
    EXPECT_EQ(OrbitSine[192], -64);
    EXPECT_EQ(RippleSine[0], 0);
    EXPECT_EQ(RippleCosine[0], 240);
    EXPECT_EQ(RippleCosine[127], -240);  // the ripple's angle runs a little over one turn
    EXPECT_EQ(RippleCosine[255], 240);
}

// With a key waiting: set-up, then one frame of phase (1, 0) from the halved picture.
TEST(PhongPicture, WaitingKeyDrawsOnlyTheFirstPhase)
{
    SetUpPhong();
    std::memset(VgaMemory, 0xEE, VgaMemorySize);
    HostPressKey();
    UseScriptedClock([](uint32_t) { return ClockReading{24, 0}; });
    PhongPictureScene();
    EXPECT_EQ(ScriptedClockPolls(), 1u);
    EXPECT_EQ(PhongFrame, 1);
    EXPECT_EQ(AngleIndex, 3);
    EXPECT_EQ(ZoomIndex, 1);
    EXPECT_EQ(RipplePhaseV, 1);
    EXPECT_EQ(RipplePhaseU, 2);
    EXPECT_EQ(RangeOffset, 0);
    EXPECT_EQ(WrittenBlockPixels(), (std::set<std::pair<int, int>>{{1, 0}}));
    for (const GridCase& g : FirstFrameGrid)
        EXPECT_EQ(VgaMemory[g.Row * 320 + g.Column], ShadePixel(g.X, g.Y) / 2) << g.Column << "," << g.Row;
    for (uint32_t o = 64000; o < VgaMemorySize; o++) ASSERT_EQ(VgaMemory[o], 0xEE);
}

// Frames turn clockwise about the block from (1, 0); a colour range is drawn on the
// (0, 0) frame and holds for it and the next three.
TEST(PhongPicture, PhaseCycleAndColourRanges)
{
    SetUpPhong();
    WritePicture("phng5.img", [](int, int) { return uint8_t(0); });  // a pixel shows its range
    std::memset(VgaMemory, 0xEE, VgaMemorySize);
    const std::pair<int, int> order[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const uint32_t frames = 400;
    std::set<int> ranges;
    int previous = -1;
    UseScriptedClock([&](uint32_t poll) -> ClockReading {
        if (poll > 0) {
            uint32_t frame = poll;  // the frame just drawn
            SCOPED_TRACE("frame " + std::to_string(frame));
            EXPECT_EQ(WrittenBlockPixels(), (std::set<std::pair<int, int>>{order[(frame - 1) % 4]}));
            if (frame <= 3) {
                EXPECT_EQ(RangeOffset, 0);
            }
            if (frame % 4 != 0 && previous >= 0) {
                EXPECT_EQ(RangeOffset, previous);
            }
            EXPECT_EQ(RangeOffset % 64, 0);
            int otherColours = 0;
            for (int y = 0; y < 200; y++)
                for (int x = 0; x < 320; x++) {
                    uint8_t v = VgaMemory[y * 320 + x];
                    otherColours += v != 0xEE && v != RangeOffset;
                }
            EXPECT_EQ(otherColours, 0);
            previous = RangeOffset;
            if (frame >= 4) ranges.insert(RangeOffset);
            std::memset(VgaMemory, 0xEE, 64000);
        }
        return poll + 1 < frames ? ClockReading{24, 10} : ClockReading{28, 0};
    });
    PhongPictureScene();
    EXPECT_EQ(ScriptedClockPolls(), frames);
    EXPECT_EQ(ranges, (std::set<int>{0, 64, 128, 192}));
}

TEST(PhongPicture, ColourRangeAddsModulo256)
{
    SetUpPhong();
    struct Case {
        uint8_t Byte, Offset, Colour;
    };
    const Case cases[] = {{63, 192, 255}, {64, 192, 0}, {0, 192, 192}, {63, 0, 63}, {10, 128, 138}};
    for (const Case& c : cases) {
        std::memset(VScreen1, c.Byte, 64000);
        FirstFrameState();
        RangeOffset = c.Offset;
        DrawPhongFrame(1);
        for (const GridCase& g : FirstFrameGrid)
            EXPECT_EQ(VgaMemory[g.Row * 320 + g.Column], c.Colour) << int(c.Byte) << " + " << int(c.Offset);
    }
}

// Off the picture the screen wraps round it and keeps the low six bits; a column off the
// row but inside the screen is a byte of the neighbouring row, as it stands.
TEST(PhongPicture, PointsOffThePictureStayInTheColourRange)
{
    SetUpPhong();
    for (int o = 0; o < 64000; o++) VScreen1[o] = uint8_t(0xC0 | (o % 61));
    auto at = [](int offset) { return VScreen1[offset]; };
    struct Case {
        int16_t X, Y;
        uint8_t Byte;
    };
    const Case cases[] = {
        {157, 102, at(102 * 320 + 157)},
        {330, 5, at(5 * 320 + 330)},
        {-20, 7, at(7 * 320 - 20)},
        {10, -1, uint8_t(at(64000 - 310) & 63)},
        {-44, -104, uint8_t(at(64000 - 104 * 320 - 44) & 63)},
        {-44, 0, uint8_t(at(64000 - 44) & 63)},
        {330, 199, uint8_t(at(199 * 320 + 330 - 64000) & 63)},
        {364, 304, uint8_t(at(304 * 320 + 364 - 64000) & 63)},
        {100, 200, uint8_t(at(100) & 63)},
    };
    for (const Case& c : cases) EXPECT_EQ(PhongSourceByte({c.X, c.Y}), c.Byte) << c.X << "," << c.Y;
}

// Every orbit and zoom the scene reaches, over a picture of 0xFF: the frame shows the
// picture's byte or, off the picture, 63.
TEST(PhongPicture, EveryOrbitAndZoomDrawsDefinedColours)
{
    SetUpPhong();
    std::memset(VScreen1, 0xFF, 64000);
    FirstFrameState();
    int offPicture = 0;
    for (int frame = 0; frame < 256; frame++) {
        AngleIndex = uint8_t(3 * frame);
        ZoomIndex = uint8_t(frame);
        RipplePhaseU = uint8_t(2 * frame);
        RipplePhaseV = uint8_t(frame);
        std::memset(VgaMemory, 0xEE, VgaMemorySize);
        DrawPhongFrame(321);
        for (int y = 1; y < 200; y += 2)
            for (int x = 1; x < 320; x += 2) {
                uint8_t v = VgaMemory[y * 320 + x];
                ASSERT_TRUE(v == 0xFF || v == 63) << "frame " << frame << " at " << x << "," << y;
                offPicture += v == 63;
            }
    }
    EXPECT_GT(offPicture, 0);
}
