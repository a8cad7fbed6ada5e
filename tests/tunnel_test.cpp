#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data_fixture.h"
#include "platform/host.h"
#include "scenes/scenes.h"
#include "scenes/tunnel.h"
#include "scripted_clock.h"
#include "sequencer/clock.h"
#include "video/font.h"
#include "video/palette.h"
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

// Every cell of a frame against the tunnel written out, over divisors that do and do not
// divide the largest squared distance and shifts of either sign: both textures vary in
// row and column, so a cell shows its texels only when all four indices are right.
TEST(TunnelCells, EveryCellFollowsItsDistanceAndAngle)
{
    struct Case {
        int16_t A;
        uint16_t D;
        uint8_t B, Z;
    };
    const Case cases[] = {{6, 144, 50, 85}, {-128, 48, 3, 250}, {127, 97, 255, 0}, {-1, 61, 17, 190}, {0, 96, 0, 26}};
    UseBuffers();
    BuildAnglePicture();
    std::memset(VScreen2, 0, 64000);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            LowTexture()[y * 320 + x] = uint8_t((y * 7 + x * 3 + (x >> 4)) & 15);
            HighTexture()[y * 320 + x] = uint8_t(((y * 5 + x * 11 + (y >> 3)) & 15) << 4);
        }
    for (const Case& c : cases) {
        DepthShift = c.A, DepthDivisor = c.D, HighAngleShift = c.B, LowAngleShift = c.Z;
        DrawTunnel(0);
        for (int y = 1; y <= 99; y++)
            for (int x = 1; x <= 159; x++) {
                int r2 = (x - 80) * (x - 80) + (y - 50) * (y - 50);
                int u = ((r2 / c.D + c.A) % 64 + 64) % 64, v = (r2 / 128) % 64;
                int g = AnglePicture()[(y + 50) * 320 + x + 80];
                uint8_t expected = uint8_t(LowTexture()[((2 * g + c.Z) % 64) * 320 + u] |
                                           HighTexture()[((g + c.B) % 64) * 320 + v]);
                ASSERT_EQ(VgaMemory[2 * (y * 320 + x)], expected) << "D " << c.D << " A " << c.A << " cell " << x << "," << y;
            }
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

namespace {

uint8_t Screen1[64000], Font[64000];

// A font atlas of solid ink: every glyph is a full 12 x 21 block.
void SolidFont()
{
    VScreen1 = Screen1;
    FontScreen = Font;
    std::memset(Font, 1, sizeof Font);
}

// Colour 127 exactly on the box of a text of `length` characters at (10, 10).
void ExpectCreditBox(int length, uint8_t outside, const char* what)
{
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            bool inText = y >= 10 && y <= 30 && x >= 10 && x < 10 + 12 * length;
            if (inText) {
                ASSERT_EQ(VgaMemory[y * 320 + x], TextColour) << what << " at " << x << "," << y;
            } else if (outside != 0xFF) {
                ASSERT_EQ(VgaMemory[y * 320 + x], outside) << what << " at " << x << "," << y;
            }
        }
}

}  // namespace

TEST(TunnelCredits, PositionsElevenToThirteenBelowRow32)
{
    struct Case {
        uint16_t Position, Row;
        int Length;  // 0: nothing drawn
    };
    const Case cases[] = {
        {11, 0, 24}, {11, 31, 24}, {11, 32, 0}, {12, 0, 14}, {12, 63, 0},
        {13, 31, 10}, {13, 32, 0}, {10, 0, 0}, {14, 0, 0},
    };
    for (const Case& c : cases) {
        UseBuffers();
        SolidFont();
        std::memset(VgaMemory, 0, VgaMemorySize);
        SongPosition = c.Position;
        PatternRow = c.Row;
        DrawCredits();
        std::string what = "position " + std::to_string(c.Position) + " row " + std::to_string(c.Row);
        ExpectCreditBox(c.Length, 0, what.c_str());
    }
}

// Colour 23h of every slot: high entry 32 is (8, 16, 32), low entry 3 is (1, 2, 4), so each
// output channel shows which source channels the two selectors took.
TEST(TunnelBank, ElevenLooksOfTheTwoLayers)
{
    std::memset(SourcePalette, 0, sizeof SourcePalette);
    const uint8_t low3[3] = {1, 2, 4}, high32[3] = {8, 16, 32}, full[3] = {63, 63, 63};
    std::memcpy(SourcePalette[3], low3, 3);
    std::memcpy(SourcePalette[32], high32, 3);
    std::memcpy(SourcePalette[5], full, 3);
    std::memcpy(SourcePalette[48], full, 3);
    FillTunnelBank();
    const uint8_t expected[BankSlots][3] = {
        {8, 16, 32}, {9, 18, 36}, {9, 16, 32}, {8, 16, 36}, {8, 18, 32}, {1, 2, 4},
        {10, 20, 32}, {16, 34, 9}, {16, 32, 8}, {34, 8, 20}, {8, 34, 8},
    };
    for (int slot = 0; slot < BankSlots; slot++)
        for (int ch = 0; ch < 3; ch++)
            EXPECT_EQ(PaletteBank[ch][0x23][slot], expected[slot][ch]) << "slot " << slot << " channel " << ch;
    // Slot 7, saturated: (0, 63, 63) + (63, 63, 63).
    for (int ch = 0; ch < 3; ch++) EXPECT_EQ(PaletteBank[ch][0x35][7], 63);
}

namespace {

// Layers of one value each: every tunnel pixel is 35h.
class TunnelRun : public DataDirectory {
protected:
    void SetUp() override
    {
        DataDirectory::SetUp();
        UseBuffers();
        SolidFont();
        WritePicture("materia2.img", [](int, int) { return 5; });
        WritePicture("hippy.img", [](int, int) { return 3; });
        WritePalette("materia2.pal", [](int i, uint8_t rgb[3]) { rgb[0] = uint8_t(i % 64), rgb[1] = 40, rgb[2] = 20; });
        WritePalette("hippy.pal", [](int i, uint8_t rgb[3]) { rgb[0] = 10, rgb[1] = uint8_t(i % 64), rgb[2] = 30; });
        HostBeginVirtual(70);
    }
};

}  // namespace

TEST_F(TunnelRun, KeyWaitingDrawsOneFrameWithTheFirstCredit)
{
    HostPressKey();
    UseScriptedClock([](uint32_t) { return ClockReading{11, 0}; });
    TunnelScene();
    EXPECT_EQ(ScriptedClockPolls(), 1u);
    EXPECT_EQ(TunnelFrame, 1);
    EXPECT_EQ(FadeTarget, 7);
    EXPECT_EQ(DepthShift, 6);
    EXPECT_EQ(DepthDivisor, 144);
    EXPECT_EQ(HighAngleShift, 50);
    EXPECT_EQ(LowAngleShift, 85);

    // Top-right pixel of every block below and right of the first, the credit over it.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            if (y >= 10 && y <= 30 && x >= 10 && x < 10 + 12 * 24) continue;
            bool cell = x >= 2 && y >= 2 && x % 2 == 1 && y % 2 == 0;
            ASSERT_EQ(VgaMemory[y * 320 + x], cell ? 0x35 : 0) << x << "," << y;
        }
    ExpectCreditBox(24, 0xFF, "first frame");

    // One fade step from black toward slot 7.
    for (int c : {0x00, 0x35, 0x9A, 0xFE}) {
        std::vector<uint8_t> dac = DacColour(uint8_t(c));
        for (int ch = 0; ch < 3; ch++) EXPECT_EQ(dac[ch], PaletteBank[ch][c][7] > 0 ? 1 : 0) << "colour " << c;
    }
}

// A fresh target from 0..10 on every 64th frame, held in between; the scene ends on
// position 14 itself, not on a later one.
TEST_F(TunnelRun, NewFadeTargetEvery64FramesAndEndOnPosition14)
{
    const uint32_t frames = 64 * 200;
    bool seen[BankSlots] = {};
    uint8_t held = 7;
    UseScriptedClock([&](uint32_t poll) {
        EXPECT_EQ(TunnelFrame, poll + 1);
        if (TunnelFrame % 64 == 0) held = FadeTarget;
        EXPECT_EQ(FadeTarget, held) << "frame " << TunnelFrame;
        EXPECT_LT(FadeTarget, BankSlots);
        if (FadeTarget < BankSlots) seen[FadeTarget] = true;
        if (poll < frames) return ClockReading{13, 40};
        if (poll < frames + 3) return ClockReading{15, 0};
        return ClockReading{14, 0};
    });
    TunnelScene();
    EXPECT_EQ(ScriptedClockPolls(), frames + 4);
    for (int slot = 0; slot < BankSlots; slot++) EXPECT_TRUE(seen[slot]) << "slot " << slot << " never chosen";
}

// Frame 64 draws its target before it fades: slot 7 is made to hold the DAC's red where it
// stands after frame 1 and every other slot to pull it up, so only frame 64 can move it
// (unless the draw comes out 7 again).
TEST_F(TunnelRun, Frame64FadesTowardItsNewTarget)
{
    const uint8_t colour = 0x35;
    uint8_t held = 0;
    UseScriptedClock([&](uint32_t poll) {
        if (poll == 0) {
            held = DacColour(colour)[0];
            for (int slot = 0; slot < BankSlots; slot++) PaletteBank[0][colour][slot] = slot == 7 ? held : 63;
        }
        if (poll == 62) {
            EXPECT_EQ(DacColour(colour)[0], held);
        }
        if (poll == 63) {
            EXPECT_EQ(TunnelFrame, 64);
            EXPECT_EQ(DacColour(colour)[0], held + (FadeTarget != 7 ? 1 : 0)) << "target " << int(FadeTarget);
        }
        return ClockReading{poll < 63 ? uint16_t(0) : uint16_t(14), 0};
    });
    TunnelScene();
    EXPECT_EQ(ScriptedClockPolls(), 64u);
}
