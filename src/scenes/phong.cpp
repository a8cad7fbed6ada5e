// The shading picture through a rotating, zooming, rippling transform, a quarter of the
// screen per frame, its colours jumping between four channel orders.
#include "scenes/phong.h"

#include <algorithm>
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

// Division truncating toward zero, as the exact quotient of two 16-bit integers: a
// quotient that is not whole lies at least 1/|d| from every integer, and single
// precision errs by less than |n| / |d| * 2^-24 < 1/|d|, so it never reaches one.
static inline int16_t TruncatedQuotient(int16_t n, int16_t d)
{
    return int16_t(int32_t(float(n) / float(d)));
}

SourcePoint MapGridPoint(int16_t u, int16_t v, int16_t p, int16_t q, int16_t s, int16_t c, int16_t z)
{
    // Numerators kept to 16 bits: the wrap folds the picture into its facets.
    int16_t nx = int16_t((u + c) * p - (v + s) * q);
    int16_t ny = int16_t((u + s) * q + (v + c) * p);
    return {int16_t(160 + TruncatedQuotient(nx, z)), int16_t(100 + TruncatedQuotient(ny, z))};
}

// The smallest zoom: it keeps a mapped point within 205 of the centre (X in -44..364,
// Y in -104..304), so its offset within one screen's length of the screen.
constexpr int16_t LeastZoom = 160;

// Where the byte of a source point is read, and which of its bits it keeps. All of it
// in 32 bits, so that a run of points keeps one width throughout.
struct SourceRead {
    int32_t Offset;
    int32_t Keep;
};

// For a point the transform gives with a zoom of LeastZoom or more.
static inline SourceRead LocateSourceByte(SourcePoint point)
{
    const int32_t x = point.X, y = point.Y;
    const int32_t offset = y * 320 + x;
    const bool onPicture = (y >= 0) & (y <= 199) & (offset >= 0) & (offset <= 63999);
    // Off the picture the offset wraps round the screen, and the low six bits keep the
    // point inside the frame's colour range.
    const int32_t wrapped = offset < 0 ? offset + 64000 : offset > 63999 ? offset - 64000 : offset;
    return {wrapped, onPicture ? 0xFF : 63};
}

uint8_t PhongSourceByte(SourcePoint point)
{
    SourceRead read = LocateSourceByte(point);
    // A point the transform cannot give is kept on the screen too.
    return VScreen1[std::clamp(read.Offset, 0, 63999)] & read.Keep;
}

void DrawPhongFrame(uint16_t phase)
{
    int16_t s = OrbitSine[AngleIndex];
    int16_t c = OrbitSine[uint8_t(AngleIndex + 192)];
    // The table holds 160..400; the floor keeps every read on the screen whatever it holds.
    int16_t z = std::max(ZoomTable[ZoomIndex], LeastZoom);
    // The column ripple depends on u alone, so it is worked out once a frame.
    int16_t q[160];
    for (int16_t u = -80; u <= 79; u++) q[u + 80] = RippleColumn(u);
    // A grid row is mapped in one straight run, its reads located in another, then fetched.
    int16_t x[160], y[160];
    int32_t offset[160], keep[160];
    const uint8_t* const picture = VScreen1;
    const uint8_t range = RangeOffset;
    for (int16_t v = -50; v <= 49; v++) {
        int16_t p = RippleRow(v);
        for (int i = 0; i < 160; i++) {
            SourcePoint point = MapGridPoint(int16_t(i - 80), v, p, q[i], s, c, z);
            x[i] = point.X;
            y[i] = point.Y;
        }
        for (int i = 0; i < 160; i++) {
            SourceRead read = LocateSourceByte({x[i], y[i]});
            offset[i] = read.Offset;
            keep[i] = read.Keep;
        }
        uint8_t* row = VgaMemory + (v + 50) * 640 + phase;
        for (int i = 0; i < 160; i++) row[2 * i] = uint8_t((picture[offset[i]] & keep[i]) + range);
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
