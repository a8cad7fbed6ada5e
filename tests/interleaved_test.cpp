/*
 * Tests the interleaved scene by stepping its Frame function and reading the scene's global state
 * and screen buffer. The fixture resets that state before each test, and RunFrames feeds one fixed
 * clock position to the frames it runs. A frame depends on two positions: faces are chosen by the
 * one left from the previous poll, words by the one just polled, so tests set SongPosition and the
 * clock separately where that matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "assets/object.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "render3d/render3d.h"
#include "scenes/interleaved.h"
#include "scenes/scenes.h"
#include "object_scene_fixture.h"
#include "scripted_clock.h"
#include "sequencer/clock.h"
#include "video/font.h"
#include "video/screen.h"

namespace {

struct InterleavedSceneTest : ObjectSceneTest {
    void SetUp() override
    {
        ObjectSceneTest::SetUp();
        Interleaved::StartValues();
        // The first frame chooses its faces by the position already stored, so one has to be in
        // place before any poll.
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
        // Frame counts are cumulative: the stops at 45, 90, 192 and 576 run 45, 45, 102 and 384
        // more frames. A -1 in the table means the value isn't checked at that stop.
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
        // The tick is read after the frame here: the first frame brings it to 129, 129 % 32 is 1,
        // and the angle goes from 512 to 519.
        EXPECT_EQ(gain, Interleaved::FadeTick % 32 == 0 ? 8 : 7) << "tick " << int(Interleaved::FadeTick);
    }
}

TEST_F(InterleavedSceneTest, PhasesCycleTopRightBottomRightBottomLeftTopLeft)
{
    // Offsets into rows of 320 bytes: 1 is one pixel right, 320 one row down, 321 both.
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
        // Taken before the frame, unlike in the angle test, because the target is decided on the
        // value the frame starts with.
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

TEST_F(InterleavedSceneTest, WordsFollowTheSongPosition)
{
    SolidAtlas();
    struct Case { uint16_t Position; int16_t X, Y; int Length; };
    const Case cases[] = {
        {15, -1, -1, 0}, {16, -1, -1, 0}, {17, 0, 0, 5}, {18, 67, 76, 8}, {19, 52, 42, 6}, {20, -1, -1, 0},
    };
    for (const Case& c : cases) {
        RunFrames(1, c.Position);
        auto [inked, first] = Count(VScreen1, TextColour);
        // Each letter is expected to ink a block of 12 by 21: position 18 gives 8 * 252 = 2016
        // pixels, the first at 76 * 320 + 67 = 24387.
        EXPECT_EQ(inked, c.Length * 12 * 21) << "position " << c.Position;
        if (c.X >= 0) {
            EXPECT_EQ(first, c.Y * 320 + c.X) << "position " << c.Position;
        }
    }
}

static bool AnythingDrawn()
{
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 160; x++)
            if (VScreen1[y * 320 + x] != 0 && VScreen1[y * 320 + x] != TextColour) return true;
    return false;
}

// One face of three points; every other face of 0..faceCount is a single point.
static void OneFaceAt(uint16_t face, uint16_t faceCount, const int16_t (&p)[3][3])
{
    PointCount = 3;
    for (int i = 0; i < 3; i++) {
        // Points count from 1, so the face below names 1, 2 and 3, and index 0 serves the
        // single-point faces.
        PointX[i + 1] = p[i][0];
        PointY[i + 1] = p[i][1];
        PointZ[i + 1] = p[i][2];
    }
    FaceCount = faceCount;
    for (uint16_t f = 0; f <= faceCount; f++) FaceA[f] = FaceB[f] = FaceC[f] = 0;
    FaceA[face] = 1;
    FaceB[face] = 2;
    FaceC[face] = 3;
}

// Points that stay well in front of the near limit whatever the rotation.
static const int16_t NearFace[3][3] = {{100, 0, 0}, {0, 100, 0}, {-70, -70, 0}};

TEST_F(InterleavedSceneTest, BeforePosition16OnlyTheLast368FacesAreDrawnAndTheSwitchComesAFrameLate)
{
    std::memset(VScreen2, 200, 64000);
    // With indices 0 to 368 the last 368 faces are 1 to 368, which leaves only face 0 out at
    // position 15.
    OneFaceAt(0, 368, NearFace);
    SongPosition = 15;
    RunFrames(1, 16);  // drawn with the position of the previous poll: 15
    EXPECT_FALSE(AnythingDrawn());
    RunFrames(1, 16);
    EXPECT_TRUE(AnythingDrawn());

    OneFaceAt(368, 368, NearFace);
    SongPosition = 15;
    RunFrames(1, 15);
    EXPECT_TRUE(AnythingDrawn());
}

TEST_F(InterleavedSceneTest, AFaceWithAPointAtOrBeyondTheNearLimitIsNeverDrawn)
{
    std::memset(VScreen2, 200, 64000);
    // The depth row of the first frame's object matrix: a point along it has ViewZ = 4k.
    BuildTrigTables();
    BuildRotation(320, 519, 2);
    const int16_t m31 = RotationMatrix[6], m32 = RotationMatrix[7], m33 = RotationMatrix[8];
    auto along = [&](int16_t k, int16_t (&point)[3]) {
        point[0] = int16_t(m31 * k / 128);
        point[1] = int16_t(m32 * k / 128);
        point[2] = int16_t(m33 * k / 128);
    };
    for (uint16_t position : {15, 16}) {
        for (int16_t k : {100, 300}) {  // ViewZ about 400 (in front), about 1200 (beyond)
            int16_t face[3][3] = {{100, 0, 0}, {0, 100, 0}, {0, 0, 0}};
            along(k, face[2]);
            // Each round must be a first frame again, since the points were laid along the matrix
            // for angles 320, 519 and 2.
            Interleaved::StartValues();
            OneFaceAt(368, 368, face);
            SongPosition = position;
            RunFrames(1, position);
            // Confirms the built depth itself, so a point on the wrong side of 760 can't pass for
            // a drawing result. One point of the three beyond the limit drops the whole face.
            EXPECT_EQ(ViewZ[3] < 760, k == 100);
            EXPECT_EQ(AnythingDrawn(), k == 100) << "position " << position << " k " << k;
        }
    }
}

}  // namespace
