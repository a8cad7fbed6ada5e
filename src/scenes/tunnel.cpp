// A tunnel seen head-on: one texture mapped by angle and depth into the low nibble, the
// other into the high nibble, so the palette colours the two layers apart.
#include "scenes/tunnel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "assets/readers.h"
#include "platform/machine.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"
#include "video/font.h"
#include "video/palette.h"
#include "video/screen.h"

namespace Tunnel {

uint16_t TunnelFrame;
uint8_t FadeTarget;
int16_t DepthShift;
uint16_t DepthDivisor;
uint8_t HighAngleShift;
uint8_t LowAngleShift;

uint8_t* AnglePicture() { return VScreen3; }
uint8_t* LowTexture() { return VScreen2; }
uint8_t* HighTexture() { return VScreen2 + 32000; }

static int Nearest(double v) { return int(std::nearbyint(v)); }

// One quadrant's angles, mirrored into the other three about the screen centre.
void BuildAnglePicture()
{
    uint8_t* angle = AnglePicture();
    for (int y = 1; y <= 100; y++) {
        for (int x = 1; x <= 160; x++) {
            uint8_t a = uint8_t(Nearest(64.0 * std::atan(double(y) / double(x))));
            uint8_t mirrored = uint8_t(256 - a);
            int left = 160 - x, right = 319 - left;
            int top = 100 - y, bottom = 199 - top;
            angle[RowOffset[top] + left] = mirrored;
            angle[RowOffset[top] + right] = a;
            angle[RowOffset[bottom] + left] = a;
            angle[RowOffset[bottom] + right] = mirrored;
        }
    }
}

struct BankLook {
    ChannelSelector Low, High;
};
static const BankLook BankLooks[BankSlots] = {
    {{Zero, Zero, Zero}, {R, G, B}},
    {{R, G, B}, {R, G, B}},
    {{R, Zero, Zero}, {R, G, B}},
    {{Zero, Zero, B}, {R, G, B}},
    {{Zero, G, Zero}, {R, G, B}},
    {{R, G, B}, {Zero, Zero, Zero}},
    {{G, B, Zero}, {R, G, B}},
    {{Zero, G, R}, {G, B, R}},
    {{Zero, Zero, Zero}, {G, B, R}},
    {{G, Zero, B}, {B, R, G}},
    {{Zero, G, Zero}, {R, B, R}},
};

void FillTunnelBank()
{
    for (uint8_t slot = 0; slot < BankSlots; slot++) {
        FillLayers(BankLooks[slot].Low, BankLooks[slot].High);
        ComposePalette();
        StoreBankSlot(slot);
    }
}

void StepTunnelCurves()
{
    double f = TunnelFrame;
    const double pi = std::numbers::pi;
    DepthShift = int16_t(Nearest(128.0 * std::sin(4.0 * f * pi / 256.0)));
    DepthDivisor = uint16_t(96 + Nearest(48.0 * std::cos(10.0 * f * pi / 256.0)));
    HighAngleShift = uint8_t(Nearest(48.0 * std::cos(2.0 * pi * f / 360.0)) + Nearest(96.0 * std::sin(2.0 * f * pi / 256.0)));
    LowAngleShift = uint8_t(LowAngleShift - 5);
}

// Half resolution: cell (x, y) is one pixel of the 2x2 block at (2x, 2y), chosen by phase.
// The largest squared distance from the centre (80, 50) of a cell the tunnel draws.
constexpr int MaxSquaredDistance = 79 * 79 + 49 * 49;

void DrawTunnel(uint16_t phase)
{
    // The low layer's column for every squared distance: the quotient by the divisor
    // holds for runs of the divisor's length, so a frame fills the runs rather than
    // divides at every cell.
    static uint8_t DepthColumn[MaxSquaredDistance + 1];
    const int divisor = DepthDivisor;
    for (int start = 0, quotient = 0; start <= MaxSquaredDistance; start += divisor, quotient++)
        std::memset(DepthColumn + start, (quotient + DepthShift) & 63,
                    std::min(divisor, MaxSquaredDistance + 1 - start));

    // Each angle's texture rows this frame, laid out by angle, so that a cell reads its
    // texels straight from its angle and columns.
    static uint8_t LowByAngle[256][64], HighByAngle[256][64];
    const uint8_t* low = LowTexture();
    const uint8_t* high = HighTexture();
    for (int g = 0; g <= 255; g++) {
        std::memcpy(LowByAngle[g], low + RowOffset[(2 * g + LowAngleShift) & 63], 64);
        std::memcpy(HighByAngle[g], high + RowOffset[(g + HighAngleShift) & 63], 64);
    }

    const uint8_t* angle = AnglePicture();
    for (int y = 99; y >= 1; y--) {
        const uint8_t* angleRow = angle + RowOffset[y + 50] + 80;
        uint8_t* out = VgaMemory + 2 * RowOffset[y] + phase;
        for (int x = 159; x >= 1; x--) {
            unsigned r2 = unsigned((x - 80) * (x - 80) + (y - 50) * (y - 50));
            int u = DepthColumn[r2];
            int v = (r2 / 128) & 63;
            uint8_t g = angleRow[x];
            out[2 * x] = uint8_t(LowByAngle[g][u] | HighByAngle[g][v]);
        }
    }
}

struct Credit {
    uint16_t Position;
    const char* Text;
};
static const Credit Credits[] = {
    {11, "coding- tarnvik, mulbray"},
    {12, "graphincs- zep"},
    {13, "music- kro"},
};

void DrawCredits()
{
    if (PatternRow >= 32) return;
    for (const Credit& credit : Credits)
        if (SongPosition == credit.Position) DrawText(10, 10, credit.Text, VgaMemory);
}

}  // namespace Tunnel

using namespace Tunnel;

// The angle picture, both textures, the bank and the counters the first frame starts from.
void Tunnel::SetUp()
{
    BuildAnglePicture();

    LoadNibbleTexture("hippy.img", 32000);
    LoadNibbleTexture("materia2.img", 0);
    LoadLowLayerColours("materia2.pal");
    LoadHighLayerColours("hippy.pal");

    FillTunnelBank();

    TunnelFrame = 0;
    FadeTarget = 7;
    HighAngleShift = 0;
    LowAngleShift = 90;

    BlackOutDac();
}

void Tunnel::Frame()
{
    TunnelFrame++;
    uint16_t phase = InterleavePhase(TunnelFrame);
    if (TunnelFrame % 64 == 0) FadeTarget = uint8_t(Random(11));
    FadePaletteStep(FadeTarget);
    StepTunnelCurves();
    DrawTunnel(phase);
    PollMusicClock();
    DrawCredits();
}

void TunnelScene()
{
    Tunnel::SetUp();
    do {
        Tunnel::Frame();
    } while (!(KeyWaiting() || SongPosition == 14));
}
