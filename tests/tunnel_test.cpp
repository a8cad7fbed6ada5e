#include <gtest/gtest.h>

#include <cstring>

#include "scenes/tunnel.h"
#include "video/screen.h"

using namespace Tunnel;

namespace {

uint8_t Screen2[64000], Screen3[64000];

void UseBuffers()
{
    VScreen2 = Screen2;
    VScreen3 = Screen3;
    BuildRowOffsets();
}

}  // namespace

TEST(TunnelCurves, FramesOne32And64)
{
    struct Expected {
        uint16_t Frame;
        int16_t A;
        uint16_t D;
        uint8_t B, Z;
    };
    const Expected checks[] = {{1, 6, 144, 50, 85}, {32, 128, 62, 109, 186}, {64, 0, 96, 117, 26}, {65, -6, 90, 116, 21}};
    LowAngleShift = 90;
    size_t next = 0;
    for (TunnelFrame = 1; TunnelFrame <= 65; TunnelFrame++) {
        StepTunnelCurves();
        if (TunnelFrame != checks[next].Frame) continue;
        const Expected& e = checks[next++];
        EXPECT_EQ(DepthShift, e.A) << "F = " << e.Frame;
        EXPECT_EQ(DepthDivisor, e.D) << "F = " << e.Frame;
        EXPECT_EQ(HighAngleShift, e.B) << "F = " << e.Frame;
        EXPECT_EQ(LowAngleShift, e.Z) << "F = " << e.Frame;
    }
    EXPECT_EQ(next, std::size(checks));
}

TEST(AnglePicture, QuadrantsAroundTheCentre)
{
    UseBuffers();
    // 128 is no angle value: the quarter-turn stays within 0..100 and 156..255.
    std::memset(VScreen3, 128, 64000);
    BuildAnglePicture();
    struct Case {
        int X, Y;
        uint8_t Value;
    };
    const Case cases[] = {
        {159, 99, 206}, {160, 99, 50}, {159, 100, 50}, {160, 100, 206}, {0, 99, 0},
        {0, 0, 220}, {319, 0, 36}, {0, 199, 36}, {319, 199, 220}, {159, 0, 156}, {160, 199, 156},
    };
    for (const Case& c : cases) EXPECT_EQ(VScreen3[c.Y * 320 + c.X], c.Value) << c.X << "," << c.Y;
    for (int i = 0; i < 64000; i++) ASSERT_NE(VScreen3[i], 128) << "pixel " << i << " never written";
}

// The centre cell has r2 = 0 and angle 206: only the texel at low row (2*206 + Z) mod 64,
// column A mod 64 and high row (206 + B) mod 64, column 0 is lit, so the cell shows it
// exactly when every index is right, the remainder of a negative A included.
TEST(TunnelCells, CentreCellUsesAngle206AndRadiusZero)
{
    struct Case {
        int16_t A;
        uint8_t B, Z;
        uint16_t Phase;
    };
    const Case cases[] = {{6, 50, 85, 1}, {-6, 118, 21, 0}, {128, 109, 186, 321}, {-128, 3, 250, 320}};
    for (const Case& c : cases) {
        UseBuffers();
        BuildAnglePicture();
        std::memset(VScreen2, 0, 64000);
        std::memset(VgaMemory, 0, VgaMemorySize);
        DepthShift = c.A;
        DepthDivisor = 96;
        HighAngleShift = c.B;
        LowAngleShift = c.Z;
        int lowRow = (2 * 206 + c.Z) % 64, highRow = (206 + c.B) % 64;
        int u = ((c.A % 64) + 64) % 64;
        LowTexture()[lowRow * 320 + u] = 0x09;
        HighTexture()[highRow * 320 + 0] = 0xA0;
        DrawTunnel(c.Phase);
        EXPECT_EQ(VgaMemory[2 * (50 * 320 + 80) + c.Phase], 0xA9) << "A " << c.A;
    }
}

// One pixel of every 2x2 block, rows and columns 0..1 untouched, nothing past 63999.
TEST(TunnelCells, WritesOnePixelPerBlockAtThePhase)
{
    const uint16_t phases[] = {1, 321, 320, 0};
    for (uint16_t phase : phases) {
        UseBuffers();
        BuildAnglePicture();
        std::memset(VScreen2, 0, 64000);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                LowTexture()[y * 320 + x] = 0x05;
                HighTexture()[y * 320 + x] = 0x30;
            }
        std::memset(VgaMemory, 0, VgaMemorySize);
        DepthShift = 6, DepthDivisor = 144, HighAngleShift = 50, LowAngleShift = 85;
        DrawTunnel(phase);
        int dx = phase % 320, dy = phase / 320;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                bool cell = x >= 2 && y >= 2 && x % 2 == dx && y % 2 == dy;
                ASSERT_EQ(VgaMemory[y * 320 + x], cell ? 0x35 : 0) << "phase " << phase << " at " << x << "," << y;
            }
        for (uint32_t o = 64000; o < VgaMemorySize; o++) ASSERT_EQ(VgaMemory[o], 0);
    }
}
