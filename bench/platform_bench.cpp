// What the machine adds to every frame: the boundary itself in virtual time and reading
// the picture out of the adapter.
#include <benchmark/benchmark.h>

#include "platform/frame.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine/adapter.h"
#include "video/screen.h"

static void FillPicture()
{
    // Smooth areas and edges, like the show's pictures rather than noise.
    for (uint32_t y = 0; y < 200; y++)
        for (uint32_t x = 0; x < 320; x++) VgaMemory[y * 320 + x] = uint8_t((x / 3) ^ (y / 5));
}

static void BM_FrameBoundaryHeadless(benchmark::State& state)
{
    HostBeginVirtual(70);
    for (auto _ : state) benchmark::DoNotOptimize(KeyWaiting());
}
BENCHMARK(BM_FrameBoundaryHeadless);

static void BM_Snapshot(benchmark::State& state)
{
    static DisplayFrame frame;
    HostBeginVirtual(70);
    BiosSetMode13h();
    if (state.range(0) == 400) SetUnchained400();
    FillPicture();
    for (auto _ : state) {
        SnapshotDisplay(frame);
        benchmark::DoNotOptimize(frame.Pixels[0]);
    }
}
BENCHMARK(BM_Snapshot)->Arg(200)->Arg(400);
