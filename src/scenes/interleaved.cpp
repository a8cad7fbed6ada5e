// The object close up at a quarter of the resolution, the last four frames woven together.
#include "scenes/interleaved.h"

#include <cmath>
#include <numbers>
#include <string_view>

#include "assets/object.h"
#include "assets/readers.h"
#include "platform/machine.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"
#include "video/font.h"
#include "video/palette.h"
#include "video/screen.h"

namespace Interleaved {
uint16_t SceneFrame;
// Wraps at 256, and besides the fade it paces the extra turn of ObjectAngleB and the weave phase.
uint8_t FadeTick;
uint8_t FadeTarget;
uint16_t ObjectAngleA, ObjectAngleB, ObjectAngleC;
uint16_t ShadeAngleA, ShadeAngleB, ShadeAngleC;
uint16_t Phase;

struct Word {
    uint16_t Position;
    int16_t X, Y;
    std::string_view Text;
};

static const Word Words[] = {
    {17, 0, 0, "love."},
    {18, 67, 76, "harmony."},
    {19, 52, 42, "peace."},
};

// Swings between centre - radius and centre + radius, rounded to the nearest integer rather than
// truncated.
static int16_t Curve(double centre, double radius, double (*wave)(double), double angle)
{
    return int16_t(std::lrint(centre + radius * wave(angle)));
}
static double Sin(double t) { return std::sin(t); }
static double Cos(double t) { return std::cos(t); }

void SetUp()
{
    LoadObject("peace1.fo");
    ScaleObject();
    ComputeNormals();
    LoadTexture("envi14.img");
    LoadPermutedBank("envi14.pal");
    ClearScreen(VScreen1);
    BlackOutDac();
    StartValues();
}

void StartValues()
{
    SceneFrame = 0;
    // 128 is no multiple of 63, so FadeTarget stays 0 until the tick reaches 189, in the 62nd
    // frame.
    FadeTick = 128;
    FadeTarget = 0;
    ObjectAngleA = 256;
    ObjectAngleB = 512;
    ObjectAngleC = 0;
    ShadeAngleA = 256;
    ShadeAngleB = 1;
    ShadeAngleC = 1;
}

static void DrawObject()
{
    // Up to position 16 only the last 368 face records are the object.
    const bool wholeObject = SongPosition >= 16;
    // FaceCount is the last index, not a count: with 1000, the excluded faces end at 632 and
    // 633..1000 are the 368 drawn.
    const uint16_t firstExcluded = uint16_t(FaceCount - 368);
    // Only the top-left 160 x 100 pixels reach the screen: the rest is left undrawn.
    ClipRight = 159, ClipBottom = 99;
    for (uint16_t k = 0; k <= FaceCount; k++) {
        uint16_t f = DrawOrder[k];
        uint16_t a = FaceA[f], b = FaceB[f], c = FaceC[f];
        // TransformPoints leaves a stale screen position on a point at or past NearLimit, so one
        // such corner drops the whole face.
        if (!(ViewZ[a] < NearLimit && ViewZ[b] < NearLimit && ViewZ[c] < NearLimit)) continue;
        if (!wholeObject && !(firstExcluded < f)) continue;
        DrawFace(f, VScreen1, VScreen2);
    }
    // The clip limits are shared by every user of the rasterizer, so the full screen is put back.
    ClipRight = 319, ClipBottom = 199;
}

void Frame()
{
    const double pi = std::numbers::pi;
    SceneFrame++;
    if (FadeTick % 63 == 0) FadeTarget = uint8_t(Random(8));
    FadePaletteStep(FadeTarget);
    FadeTick++;
    ScreenCentreY = Curve(50, 20, Cos, SceneFrame * 4 * pi / 360);
    ScreenCentreX = Curve(80, 20, Sin, SceneFrame * 4 * pi / 360);
    // Stays within 400..560, so four times it is at least 1600 and no point below the near limit
    // of 760 gives a zero divisor.
    CameraDistance = Curve(480, 80, Sin, SceneFrame * 2 * pi / 768);
    NearLimit = 760;
    // Negative angles survive the cast: -64 becomes 65472, and the mask below makes that 960, the
    // same angle.
    ObjectAngleC = uint16_t(Curve(0, 64, Sin, SceneFrame * 10 * pi / 1024));
    ObjectAngleA = uint16_t(Curve(256, 64, Cos, SceneFrame * 6 * pi / 1024));
    if ((FadeTick & 31) == 0) ObjectAngleB++;
    ObjectAngleB += 7;
    ClearScreen(VScreen1);
    BuildRotation(ObjectAngleA & 1023, ObjectAngleB & 1023, ObjectAngleC & 1023);
    TransformPoints();
    // There is one RotationMatrix, so this second build must wait until TransformPoints has used
    // the first.
    BuildRotation(ShadeAngleA & 1023, ShadeAngleB & 1023, ShadeAngleC & 1023);
    ComputeShadeCoordinates(100, 100);
    BuildDrawOrder();
    DrawObject();
    PollMusicClock();
    // 256 is a multiple of 4, so the four-frame cycle runs on unbroken when FadeTick wraps.
    Phase = InterleavePhase(FadeTick & 3);
    for (const Word& word : Words)
        if (SongPosition == word.Position) DrawText(word.X, word.Y, word.Text, VScreen1);
    CopyScreenInterleaved(Phase, VScreen1);
}
}  // namespace Interleaved

void InterleavedObjectScene()
{
    Interleaved::SetUp();
    Randomize();
    do {
        Interleaved::Frame();
    } while (!(KeyWaiting() || SongPosition == 20));
}
