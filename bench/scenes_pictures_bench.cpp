// Frames per second of the three picture scenes' frame loops, without the clock poll and
// the key test (the machine paces those, not the scene).
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/machine.h"
#include "scenes/dissolve.h"
#include "scenes/phong.h"
#include "scenes/warp.h"
#include "sequencer/clock.h"
#include "video/palette.h"
#include "video/screen.h"

namespace {

// The allocation and the fill happen on the first call only, so the benchmarks share these blocks
// and a later one starts from whatever earlier frames left in them.
void PictureBuffers()
{
    BuildRowOffsets();
    static bool allocated = false;
    if (allocated) return;
    allocated = true;
    VScreen1 = AllocateBlock();
    VScreen2 = AllocateBlock();
    FontScreen = AllocateBlock();
    for (uint32_t o = 0; o < 64000; o++) {
        // At offset 100 this is 700 >> 3 = 87, and the mask leaves 23, so the values stay in
        // 0..63.
        VScreen1[o] = uint8_t(o * 7 >> 3) & 63;
        VScreen2[o] = uint8_t(o * 13);
        // The leftmost 84 columns hold only 0 or 1, switching every seven bytes; the columns to
        // their right hold the low byte of o * 5.
        FontScreen[o] = uint8_t(o % 320 < 84 ? (o / 7) & 1 : o * 5);
    }
}

// Called after the loop, when iterations() holds the number of frames drawn.
void Rate(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FocusFrame(benchmark::State& state)
{
    PictureBuffers();
    PatternRow = 0;  // the widest jitter
    for (auto _ : state) {
        DrawFocusFrame();
        benchmark::DoNotOptimize(VgaMemory[0]);
    }
    Rate(state);
}
BENCHMARK(BM_FocusFrame);

void BM_DissolveFrame(benchmark::State& state)
{
    PictureBuffers();
    for (auto _ : state) {
        DrawDissolveFrame();
        benchmark::DoNotOptimize(VgaMemory[0]);
    }
    Rate(state);
}
BENCHMARK(BM_DissolveFrame);

// The busiest frame: amplitude 15 and all seven lines of the poem.
void BM_WarpFrame(benchmark::State& state)
{
    PictureBuffers();
    SongPosition = 22;
    PatternRow = 49;
    WaveAmplitude = 15;
    WarpFrame = 48;
    for (auto _ : state) {
        DrawWarpFrame();
        benchmark::DoNotOptimize(VgaMemory[0]);
    }
    Rate(state);
}
BENCHMARK(BM_WarpFrame);

void BM_PhongFrame(benchmark::State& state)
{
    PictureBuffers();
    BuildPhongTables();
    uint16_t frame = 0;
    for (auto _ : state) {
        frame++;
        // These counters are not reset here, so when the library calls the function again to
        // settle its iteration count they carry on, while frame restarts at 0.
        ZoomIndex++;
        RipplePhaseU += 2;
        RipplePhaseV += 1;
        AngleIndex += 3;
        DrawPhongFrame(InterleavePhase(frame));
        benchmark::DoNotOptimize(VgaMemory[0]);
    }
    Rate(state);
}
BENCHMARK(BM_PhongFrame);

}  // namespace
