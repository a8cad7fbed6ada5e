// Frames per second of the logo and tunnel frame loops on one core, without the clock.
#include <benchmark/benchmark.h>

#include "scenes/logo.h"
#include "scenes/tunnel.h"
#include "sequencer/clock.h"
#include "video/palette.h"
#include "video/screen.h"

static uint8_t Screen1[64000], Screen2[64000], Screen3[64000];

// Points the three global screens at static arrays and refills them from the same seed on each
// call, so a benchmark starts from identical pixels and palettes however often it is run.
static void UseFilledBuffers()
{
    VScreen1 = Screen1;
    VScreen2 = Screen2;
    VScreen3 = Screen3;
    BuildRowOffsets();
    uint32_t s = 12345;
    for (int i = 0; i < 64000; i++) {
        s = s * 1103515245u + 12345u;
        Screen1[i] = uint8_t(s >> 16);
        // The mask keeps these pixels in 0..15, and the low bit set on the next line means that no
        // pixel of Screen3 is zero.
        Screen2[i] = uint8_t(s >> 8) & 0x0F;
        Screen3[i] = uint8_t(s >> 24) | 1;
    }
    // The modulus keeps each channel in 0..63: entry 30 of channel 2 gives 30 * 5 = 150, stored as
    // 22.
    for (int k = 0; k <= 255; k++)
        for (int ch = 0; ch < 3; ch++) WorkPalette[k][ch] = SourcePalette[k][ch] = uint8_t((k * (ch + 3)) % 64);
}

// The logo's heaviest frames: positions 5..7 stamp all eight flares every frame.
static void BM_LogoFrame(benchmark::State& state)
{
    using namespace Logo;
    UseFilledBuffers();
    BuildFlareSine();
    SongPosition = uint16_t(state.range(0));
    PatternRow = 0;
    for (auto _ : state) {
        DrawLogoFrame();
        benchmark::DoNotOptimize(VgaMemory[4000]);
    }
    // One iteration is one frame, and kIsRate divides their number by the elapsed time.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogoFrame)->Arg(0)->Arg(5);

static void BM_TunnelFrame(benchmark::State& state)
{
    using namespace Tunnel;
    UseFilledBuffers();
    BuildAnglePicture();
    // The last index matches the 7 passed to FadePaletteStep in the loop.
    for (int c = 0; c <= 255; c++)
        for (int ch = 0; ch < 3; ch++) PaletteBank[ch][c][7] = uint8_t(c % 64);
    TunnelFrame = 0;
    LowAngleShift = 90;
    SongPosition = 0;
    for (auto _ : state) {
        TunnelFrame++;
        uint16_t phase = InterleavePhase(TunnelFrame);
        FadePaletteStep(7);
        StepTunnelCurves();
        DrawTunnel(phase);
        DrawCredits();
        benchmark::DoNotOptimize(VgaMemory[4000]);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TunnelFrame);
