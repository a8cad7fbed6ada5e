#include <gtest/gtest.h>

#include "assets/object.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "render3d/render3d.h"
#include "scenes/interleaved.h"
#include "scenes/scenes.h"
#include "scripted_clock.h"
#include "sequencer/clock.h"
#include "video/screen.h"

namespace {

struct InterleavedSceneTest : ::testing::Test {
    void SetUp() override
    {
        HostBeginVirtual(70);
        VScreen1 = AllocateBlock();
        VScreen2 = AllocateBlock();
        VScreen3 = AllocateBlock();
        FontScreen = AllocateBlock();
        for (uint8_t* b : {VScreen1, VScreen2, VScreen3, FontScreen}) ClearScreen(b);
        BuildTrigTables();
        BuildRowOffsets();
        Interleaved::StartValues();
        SongPosition = 14;
    }
    void RunFrames(int n, uint16_t position = 14)
    {
        UseScriptedClock([position](uint32_t) { return ClockReading{position, 0}; });
        for (int i = 0; i < n; i++) Interleaved::Frame();
    }
};

TEST_F(InterleavedSceneTest, FirstFrameSetsTheDocumentedValues)
{
    RunFrames(1);
    EXPECT_EQ(Interleaved::SceneFrame, 1);
    EXPECT_EQ(Interleaved::FadeTick, 129);
    EXPECT_EQ(Interleaved::Phase, 1);
    EXPECT_EQ(ScreenCentreY, 70);
    EXPECT_EQ(ScreenCentreX, 81);
    EXPECT_EQ(CameraDistance, 481);
    EXPECT_EQ(Interleaved::ObjectAngleC, 2);
    EXPECT_EQ(Interleaved::ObjectAngleA, 320);
    EXPECT_EQ(Interleaved::ObjectAngleB, 519);
    EXPECT_EQ(NearLimit, 760);
}

TEST_F(InterleavedSceneTest, CentreAndDistanceCurves)
{
    struct Case { int Frame; int16_t X, Y, Distance; };
    const Case cases[] = {
        {45, 100, 50, -1}, {90, 80, 30, -1}, {192, -1, -1, 560}, {576, -1, -1, 400},
    };
    int done = 0;
    for (const Case& c : cases) {
        RunFrames(c.Frame - done);
        done = c.Frame;
        if (c.X >= 0) {
            EXPECT_EQ(ScreenCentreX, c.X) << "frame " << c.Frame;
        }
        if (c.Y >= 0) {
            EXPECT_EQ(ScreenCentreY, c.Y) << "frame " << c.Frame;
        }
        if (c.Distance >= 0) {
            EXPECT_EQ(CameraDistance, c.Distance) << "frame " << c.Frame;
        }
        EXPECT_GE(CameraDistance, 400);
        EXPECT_LE(CameraDistance, 560);
    }
}

TEST_F(InterleavedSceneTest, ObjectAngleBGainsEightWhenTheTickReachesAMultipleOf32)
{
    for (int i = 0; i < 600; i++) {
        uint16_t before = Interleaved::ObjectAngleB;
        RunFrames(1);
        uint16_t gain = uint16_t(Interleaved::ObjectAngleB - before);
        EXPECT_EQ(gain, Interleaved::FadeTick % 32 == 0 ? 8 : 7) << "tick " << int(Interleaved::FadeTick);
    }
}

TEST_F(InterleavedSceneTest, PhasesCycleTopRightBottomRightBottomLeftTopLeft)
{
    const uint16_t expected[] = {1, 321, 320, 0, 1, 321, 320, 0};
    for (uint16_t phase : expected) {
        RunFrames(1);
        EXPECT_EQ(Interleaved::Phase, phase);
    }
}

TEST_F(InterleavedSceneTest, FadeTargetChangesOnlyWhenTheTickIsAMultipleOf63)
{
    bool moved = false;
    for (int i = 0; i < 3000; i++) {
        uint8_t tick = Interleaved::FadeTick;
        uint8_t before = Interleaved::FadeTarget;
        RunFrames(1);
        if (Interleaved::FadeTarget != before) {
            moved = true;
            EXPECT_EQ(tick % 63, 0) << "tick " << int(tick);
        }
    }
    EXPECT_TRUE(moved);
}

}  // namespace
