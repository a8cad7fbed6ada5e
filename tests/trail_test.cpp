/*
 * Tests the trail scene at three levels: the blend pass alone, single frames at a chosen pattern
 * row, and the whole scene until a key or a song position ends it. The scene keeps its state in
 * globals, which the fixture resets before each test and which then carry over from one frame to
 * the next. Frame counts within a test therefore add up. Expected pixels are read from the screen
 * buffers after the pass has shifted and halved them, which is why colours and offsets differ from
 * those the text was drawn with.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "assets/object.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"
#include "scenes/trail.h"
#include "object_scene_fixture.h"
#include "scripted_clock.h"
#include "sequencer/clock.h"
#include "video/font.h"
#include "video/screen.h"

namespace {

struct TrailSceneTest : ObjectSceneTest {
    void SetUp() override
    {
        // The base fixture is set up first, so that the scene's start values are laid over it and
        // not the other way round.
        ObjectSceneTest::SetUp();
        Trail::StartValues();
    }
    // Installs a clock that stays at position 0 and the given row, then runs n frames directly,
    // without the scene's own loop and its end conditions. Nothing is reset, so a second call
    // continues where the first stopped.
    void RunFrames(int n, uint16_t row = 0)
    {
        UseScriptedClock([row](uint32_t) { return ClockReading{0, row}; });
        for (int i = 0; i < n; i++) Trail::Frame();
    }
};

TEST_F(TrailSceneTest, FirstFrameSetsTheDocumentedValues)
{
    EXPECT_EQ(Trail::FadeTick, 128);
    RunFrames(1);
    EXPECT_EQ(Trail::SceneFrame, 1);
    EXPECT_EQ(Trail::ObjectAngleA, 288);
    EXPECT_EQ(Trail::ObjectAngleB, 263);
    EXPECT_EQ(Trail::ShadeAngleB, 263);
    EXPECT_EQ(Trail::TrailShift, 25);
    EXPECT_EQ(Trail::FadeTick, 129);
    EXPECT_EQ(Trail::FadeTarget, 0);
    EXPECT_EQ(ScreenCentreX, 160);
    EXPECT_EQ(ScreenCentreY, 100);
    EXPECT_EQ(NearLimit, 760);
}

TEST_F(TrailSceneTest, ObjectAngleAFollowsItsCosineWithPeriod128)
{
    struct Case { int Frame; uint16_t Angle; };
    const Case cases[] = {{1, 288}, {32, 256}, {64, 224}, {96, 256}, {128, 288}, {129, 288}, {160, 256}};
    int done = 0;
    for (const Case& c : cases) {
        // Runs only the frames still lacking: from frame 1 to frame 32 that is 31 more. The angle
        // swings by 32 around 256, and frame 160 repeats frame 32 because 160 - 128 = 32.
        RunFrames(c.Frame - done);
        done = c.Frame;
        EXPECT_EQ(Trail::ObjectAngleA, c.Angle) << "frame " << c.Frame;
    }
}

TEST_F(TrailSceneTest, CameraComesCloserRowByRow)
{
    const uint16_t rows[] = {0, 1, 31, 63};
    for (uint16_t row : rows) {
        RunFrames(1, row);
        // The distance falls by 20 for each row, from 1700 on row 0 to 1700 - 1260 = 440 on row
        // 63.
        EXPECT_EQ(CameraDistance, 1700 - 20 * row) << "row " << row;
    }
}

TEST_F(TrailSceneTest, TrailShiftRunsDownAndIsResetOnRows15_31_47)
{
    // The shift starts at 26, so 24 frames bring it to 2. Five more would pass zero, but it stops
    // there.
    RunFrames(24);
    EXPECT_EQ(Trail::TrailShift, 2);
    RunFrames(5);
    EXPECT_EQ(Trail::TrailShift, 0);
    for (uint16_t row : {15, 31, 47}) {
        // Three frames on the same row still end at 2, so the reset holds for as long as the row
        // lasts; the countdown resumes only on the next row.
        RunFrames(3, row);
        EXPECT_EQ(Trail::TrailShift, 2) << "row " << row;
        RunFrames(1, uint16_t(row + 1));
        EXPECT_EQ(Trail::TrailShift, 1);
        RunFrames(1, uint16_t(row + 1));
        EXPECT_EQ(Trail::TrailShift, 0);
    }
    RunFrames(1, 14);
    EXPECT_EQ(Trail::TrailShift, 0);
}

TEST_F(TrailSceneTest, FadeTargetChangesOnlyWhenTheTickIsAMultipleOf31)
{
    // Over many frames the target must move at least once, and never on other ticks.
    bool moved = false;
    for (int i = 0; i < 2000; i++) {
        // Read before the frame because the frame itself advances the tick. As a byte it can be 0,
        // 31, 62 and so on up to 248 when a change is allowed. A tick of this kind that leaves the
        // target as it was is no failure.
        uint8_t tick = Trail::FadeTick;
        uint8_t before = Trail::FadeTarget;
        RunFrames(1);
        if (Trail::FadeTarget != before) {
            moved = true;
            EXPECT_EQ(tick % 31, 0) << "tick " << int(tick);
        }
        EXPECT_LT(Trail::FadeTarget, 8);
    }
    EXPECT_TRUE(moved);
}

TEST_F(TrailSceneTest, TrailPassShiftsHalvesAndBlends)
{
    // 1 and 26 leave odd tails; from 64000 on every byte is kept.
    for (uint16_t shift : {0, 1, 2, 26, 64000, 65535}) {
        for (uint32_t o = 0; o < 64000; o++) {
            VScreen1[o] = uint8_t(o * 7);
            VScreen3[o] = uint8_t(o * 13 + 5);
        }
        // The pass works in place, so the expected values must come from copies made before it.
        // The blend of VScreen3 uses the pixel of VScreen1 before it is halved.
        std::vector<uint8_t> a(VScreen1, VScreen1 + 64000), d(VScreen3, VScreen3 + 64000);
        Trail::TrailShift = shift;
        TrailPass();
        for (uint32_t o = 0; o < 64000; o++) {
            // The first shift bytes have no source that far before them and stay as they are. For
            // 64000 and 65535 that covers the whole picture.
            if (o < shift) {
                ASSERT_EQ(VScreen1[o], a[o]) << "kept " << o;
                ASSERT_EQ(VScreen3[o], d[o]) << "kept " << o;
            } else {
                ASSERT_EQ(VScreen1[o], a[o - shift] / 2) << "shift " << shift << " offset " << o;
                ASSERT_EQ(VScreen3[o], (7 * d[o - shift] + a[o - shift]) / 8) << "shift " << shift << " offset " << o;
            }
        }
    }
}

TEST_F(TrailSceneTest, AWhitePixelFadesIntoTheShownPicture)
{
    VScreen1[1000] = 255;
    VScreen3[1000] = 0;
    Trail::TrailShift = 26;
    TrailPass();
    // (7 * 0 + 255) / 8 is 31, and 255 / 2 is 127, both written 26 bytes further on.
    EXPECT_EQ(VScreen3[1026], 31);
    EXPECT_EQ(VScreen1[1026], 127);
    EXPECT_EQ(VScreen1[1000], 0);  // what was 26 bytes before it, halved
}

TEST_F(TrailSceneTest, ShownPictureReachesDisplayMemoryEveryFrame)
{
    // A nonzero fill keeps the comparison from passing merely because both pictures are black.
    std::memset(VScreen3, 200, 64000);
    RunFrames(1);
    EXPECT_EQ(std::memcmp(VgaMemory, VScreen3, 64000), 0);
}

TEST_F(TrailSceneTest, AKeyPressedBeforeTheSceneGivesExactlyOneFrame)
{
    HostPressKey();
    // The clock stays at position 0, so only the waiting key can end the scene, and one poll shows
    // that a frame is drawn before it does.
    UseScriptedClock([](uint32_t) { return ClockReading{0, 0}; });
    TrailObjectScene();
    EXPECT_EQ(Trail::SceneFrame, 1);
    EXPECT_EQ(ScriptedClockPolls(), 1u);
}

TEST_F(TrailSceneTest, SceneEndsOnTheFirstFrameThatSeesPosition1)
{
    // Polls count from 0, so polls 0 to 8 report position 0 and the tenth frame is the first to
    // see position 1.
    UseScriptedClock([](uint32_t n) { return n < 9 ? ClockReading{0, uint16_t(n)} : ClockReading{1, 0}; });
    TrailObjectScene();
    EXPECT_EQ(Trail::SceneFrame, 10);
}

// With the solid atlas each character other than a space is a full block of 12 x 21 pixels, so
// this count gives the ink of a caption.
static int Blocks(std::string_view text)
{
    int n = 0;
    for (char c : text) n += c != ' ';
    return n;
}

TEST_F(TrailSceneTest, CaptionsFollowThePatternRow)
{
    SolidAtlas();
    struct Case { uint16_t Row; int16_t X, Y; std::string_view Text; };
    const Case cases[] = {
        {0, -1, -1, ""},
        {1, 10, 38, "a state of mind..."},
        {15, 10, 38, "a state of mind..."},
        {16, 10, 60, "is this the only level?"},
        {31, 10, 60, "is this the only level?"},
        {32, 1, 81, "there\"s much to experience"},
        {47, 1, 81, "there\"s much to experience"},
        {48, 10, 102, "this is a good start."},
        {60, 10, 102, "this is a good start."},
        {61, -1, -1, ""},
        {63, -1, -1, ""},
    };
    for (const Case& c : cases) {
        ClearScreen(VScreen1);
        Trail::TrailShift = 1;  // lowered to 0 before the pass, or set to 2 on rows 15, 31, 47
        RunFrames(1, c.Row);
        // The text is drawn in TextColour before the pass, which halves it. "this is a good
        // start." has 17 inked characters, so 17 * 252 = 4284 pixels are expected.
        auto [inked, first] = Count(VScreen1, TextColour / 2);
        EXPECT_EQ(inked, Blocks(c.Text) * 12 * 21) << "row " << c.Row;
        if (c.X >= 0) {
            // The pass moves the text along with the picture: on row 15 the first pixel is at 38 *
            // 320 + 10 + 2 = 12172.
            const int shift = (c.Row == 15 || c.Row == 31 || c.Row == 47) ? 2 : 0;
            EXPECT_EQ(first, c.Y * 320 + c.X + shift) << "row " << c.Row;
        }
    }
}

TEST_F(TrailSceneTest, TheThirdCaptionSpansColumns1To312)
{
    SolidAtlas();
    Trail::TrailShift = 1;
    RunFrames(1, 40);
    // Twenty-six characters of 12 pixels starting at column 1 end at column 312. The shift has
    // dropped to 0 here, so the columns are not moved.
    EXPECT_EQ(VScreen1[90 * 320 + 312], TextColour / 2);
    EXPECT_EQ(VScreen1[90 * 320 + 313], 0);
    EXPECT_EQ(VScreen1[90 * 320 + 1], TextColour / 2);
    EXPECT_EQ(VScreen1[90 * 320 + 0], 0);
}

// A tetrahedron of size 300 around the origin as four faces starting at `first`; every other
// face of 0..faceCount is a single point and draws nothing.
static void TetrahedronAt(uint16_t first, uint16_t faceCount)
{
    const int16_t p[4][3] = {{300, 300, 300}, {-300, -300, 300}, {-300, 300, -300}, {300, -300, -300}};
    // PointCount and FaceCount hold the last index, not the number: 3 means the points 0 to 3. The
    // face loop below includes faceCount for the same reason.
    PointCount = 3;
    for (int i = 0; i < 4; i++) {
        PointX[i] = p[i][0];
        PointY[i] = p[i][1];
        PointZ[i] = p[i][2];
    }
    FaceCount = faceCount;
    const uint16_t faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (uint16_t f = 0; f <= faceCount; f++) {
        int t = f - first;
        bool real = t >= 0 && t < 4;
        FaceA[f] = real ? faces[t][0] : 0;
        FaceB[f] = real ? faces[t][1] : 0;
        FaceC[f] = real ? faces[t][2] : 0;
    }
}

static bool AnythingDrawn()
{
    for (int o = 0; o < 64000; o++)
        if (VScreen1[o] != 0) return true;
    return false;
}

TEST_F(TrailSceneTest, OnlyTheLast368FacesAreDrawnAndOnlyBeforeRow60)
{
    // AnythingDrawn looks for nonzero bytes, so VScreen2 gets a nonzero fill. SolidAtlas is not
    // called here: rows 30 and 59 carry captions, whose ink would count as drawn.
    std::memset(VScreen2, 200, 64000);
    // The lowest face drawn is FaceCount - 367: 1 for 368, 3 for 370 and 4 for 371.
    struct Case { uint16_t First, FaceCount, Row; bool Drawn; };
    const Case cases[] = {
        {365, 368, 0, true},    // the object's last faces
        {1, 368, 30, true},     // face 1 is the first of the last 368
        {0, 371, 30, false},    // faces 0..3 are below the last 368 when FaceCount is 371
        {0, 370, 30, true},     // face 3 is the first of the last 368 when FaceCount is 370
        {0, 100, 30, false},    // below 368 faces nothing at all is drawn
        {365, 368, 59, true},
        {365, 368, 60, false},
        {365, 368, 63, false},
    };
    for (const Case& c : cases) {
        TetrahedronAt(c.First, c.FaceCount);
        // The picture of the last frame stays in VScreen1, so without clearing it one case would
        // count as drawn in the next.
        ClearScreen(VScreen1);
        RunFrames(1, c.Row);
        EXPECT_EQ(AnythingDrawn(), c.Drawn) << "first " << c.First << " count " << c.FaceCount << " row " << c.Row;
    }
}

}  // namespace
