/*
 * Times CopyScreenInterleaved on an all-zero source with a fixed first argument, once the row
 * offsets are built.
 */
#include <benchmark/benchmark.h>

#include "video/screen.h"

static void BM_CopyScreenInterleaved(benchmark::State& state)
{
    BuildRowOffsets();
    static uint8_t source[64000];
    for (auto _ : state) {
        CopyScreenInterleaved(321, source);
        benchmark::DoNotOptimize(VgaMemory[0]);
    }
}
BENCHMARK(BM_CopyScreenInterleaved);
