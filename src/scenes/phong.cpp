// The shading picture through a rotating, zooming, rippling transform, a quarter of the
// screen per frame, its colours jumping between four channel orders.
#include "scenes/phong.h"

#include <cmath>
#include <numbers>

#include "assets/readers.h"
#include "platform/machine.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"
#include "video/screen.h"

int16_t OrbitSine[256];
int16_t ZoomTable[256];
int16_t RippleSine[256];
int16_t RippleCosine[256];
int16_t PhongFrame;
uint8_t AngleIndex, ZoomIndex, RipplePhaseV, RipplePhaseU, RangeOffset;

void BuildPhongTables()
{
    for (int i = 0; i <= 255; i++) {
        double turn = 2 * std::numbers::pi * i / 256;
        OrbitSine[i] = int16_t(std::lrint(64 * std::sin(turn)));
        ZoomTable[i] = int16_t(std::lrint(120 * std::cos(turn)) + 280);
        RippleSine[i] = int16_t(std::lrint(240 * std::sin(i / 40.58)));
        RippleCosine[i] = int16_t(std::lrint(240 * std::cos(i / 40.58)));
    }
}

int16_t RippleRow(int16_t v)
{
    return int16_t(32 * v + RippleSine[uint8_t(RipplePhaseV + 4 * v)]);
}

int16_t RippleColumn(int16_t u)
{
    return int16_t(32 * u + RippleCosine[uint8_t(RipplePhaseU + 4 * u)]);
}

SourcePoint MapGridPoint(int16_t u, int16_t v, int16_t p, int16_t q, int16_t s, int16_t c, int16_t z)
{
    // Numerators kept to 16 bits: the wrap folds the picture into its facets.
    int16_t nx = int16_t((u + c) * p - (v + s) * q);
    int16_t ny = int16_t((u + s) * q + (v + c) * p);
    return {int16_t(160 + nx / z), int16_t(100 + ny / z)};
}

uint8_t PhongSourceByte(SourcePoint point)
{
    int32_t offset = int32_t(point.Y) * 320 + point.X;
    if (point.Y >= 0 && point.Y <= 199 && offset >= 0 && offset <= 63999) return VScreen1[offset];
    // Off the picture the offset wraps round the screen, and the low six bits keep the
    // point inside the frame's colour range.
    int32_t wrapped = offset % 64000;
    if (wrapped < 0) wrapped += 64000;
    return VScreen1[wrapped] & 63;
}

void DrawPhongFrame(uint16_t phase)
{
    int16_t s = OrbitSine[AngleIndex];
    int16_t c = OrbitSine[uint8_t(AngleIndex + 192)];
    int16_t z = ZoomTable[ZoomIndex];
    for (int16_t v = -50; v <= 49; v++) {
        int16_t p = RippleRow(v);
        uint8_t* row = VgaMemory + (v + 50) * 640 + phase;
        for (int16_t u = -80; u <= 79; u++) {
            uint8_t b = PhongSourceByte(MapGridPoint(u, v, p, RippleColumn(u), s, c, z));
            row[(u + 80) * 2] = uint8_t(b + RangeOffset);
        }
    }
}

// The tables, the picture and the counters the first frame starts from.
void SetUpPhongPicture()
{
    BuildPhongTables();
    RipplePhaseU = 0;
    RipplePhaseV = 0;
    PhongFrame = 0;
    Randomize();
    LoadQuadPalette("phng5.pal");
    LoadPictureHalved("phng5.img");
    RangeOffset = 0;
}

void PhongPictureFrame()
{
    PollMusicClock();
    PhongFrame++;
    if (PhongFrame == 4) PhongFrame = 0;
    uint16_t phase = InterleavePhase(uint16_t(PhongFrame));
    ZoomIndex++;
    if (PhongFrame == 0) RangeOffset = uint8_t(64 * Random(4));
    RipplePhaseU += 2;
    RipplePhaseV += 1;
    AngleIndex += 3;
    DrawPhongFrame(phase);
}

void PhongPictureScene()
{
    SetUpPhongPicture();
    do {
        PhongPictureFrame();
    } while (!(KeyWaiting() || SongPosition == 28));
}
