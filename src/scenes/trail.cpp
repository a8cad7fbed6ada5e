// The object turns in the middle of the screen and leaves a fading trail.
#include "scenes/trail.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

#include "assets/object.h"
#include "platform/machine.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"
#include "video/font.h"
#include "video/palette.h"
#include "video/screen.h"

namespace Trail {
uint16_t SceneFrame;
uint8_t FadeTick;
uint8_t FadeTarget;
uint16_t TrailShift;
uint16_t ObjectAngleA, ObjectAngleB, ObjectAngleC;
uint16_t ShadeAngleA, ShadeAngleB, ShadeAngleC;

struct Caption {
    uint16_t FirstRow, LastRow;
    int16_t X, Y;
    std::string_view Text;
};

// The third line carries the font's double-quote glyph as its sixth character.
static const Caption Captions[] = {
    {1, 15, 10, 38, "a state of mind..."},
    {16, 31, 10, 60, "is this the only level?"},
    {32, 47, 1, 81, "there\"s much to experience"},
    {48, 60, 10, 102, "this is a good start."},
};

void StartValues()
{
    SceneFrame = 0;
    FadeTick = 128;
    FadeTarget = 0;
    TrailShift = 26;
    ObjectAngleB = 256;
    ObjectAngleC = 0;
    ShadeAngleA = 256;
    ShadeAngleB = 256;
    ShadeAngleC = 1;
}

static void DrawObject()
{
    // Only the last 368 face records belong to this scene's object.
    const uint16_t firstExcluded = uint16_t(FaceCount - 368);
    for (uint16_t k = 0; k <= FaceCount; k++) {
        uint16_t f = DrawOrder[k];
        if (firstExcluded < f) DrawFace(f, VScreen1, VScreen2);
    }
}

void Frame()
{
    PollMusicClock();
    CameraDistance = int16_t(1700 - 20 * PatternRow);
    if (TrailShift > 0) TrailShift--;
    SceneFrame++;
    if (FadeTick % 31 == 0) FadeTarget = uint8_t(Random(8));
    FadePaletteStep(FadeTarget);
    SetDacColor(255, 63, 63, 63);
    FadeTick++;
    ScreenCentreY = 100;
    ScreenCentreX = 160;
    NearLimit = 760;
    ObjectAngleA = uint16_t(256 + std::lrint(32 * std::cos(SceneFrame * 16 * std::numbers::pi / 1024)));
    ObjectAngleB += 7;
    ShadeAngleB += 7;
    BuildRotation(ObjectAngleA & 1023, ObjectAngleB & 1023, ObjectAngleC & 1023);
    TransformPoints();
    BuildRotation(ShadeAngleA & 1023, ShadeAngleB & 1023, ShadeAngleC & 1023);
    ComputeShadeCoordinates(160, 100);
    BuildDrawOrder();
    if (PatternRow < 60) DrawObject();
    if (PatternRow == 15 || PatternRow == 31 || PatternRow == 47) TrailShift = 2;
    for (const Caption& caption : Captions)
        if (PatternRow >= caption.FirstRow && PatternRow <= caption.LastRow)
            DrawText(caption.X, caption.Y, caption.Text, VScreen1);
    TrailPass();
    CopyScreen(VScreen3, VgaMemory, 16000, 0);
}
}  // namespace Trail

// Every value moves TrailShift bytes up, the first TrailShift bytes keeping their own,
// and then fades where it landed: the trail blends in an eighth of the object, the
// object halves. Both read only the previous frame's values.
void TrailPass()
{
    const uint32_t s = std::min<uint32_t>(Trail::TrailShift, 64000);
    uint8_t* const object = VScreen1;
    uint8_t* const trail = VScreen3;
    std::memmove(object + s, object, 64000 - s);
    std::memmove(trail + s, trail, 64000 - s);
    for (uint32_t o = s; o < 64000; o++) {
        trail[o] = uint8_t((7 * trail[o] + object[o]) / 8);
        object[o] = uint8_t(object[o] / 2);
    }
}

void TrailObjectScene()
{
    Trail::StartValues();
    Randomize();
    do {
        Trail::Frame();
    } while (!(KeyWaiting() || SongPosition == 1));
}
