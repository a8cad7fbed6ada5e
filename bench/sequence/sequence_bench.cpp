// The whole show in virtual time at 70 frames a second with empty scenes: the sequence,
// the music and the machine alone. Reported: how many times faster than real time it runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>

#include "platform/host.h"
#include "sequencer/runshow.h"

static void BM_WholeShowVirtual70(benchmark::State& state)
{
    if (chdir(BENICE_SOURCE_DIR "/data") != 0) {
        state.SkipWithError("no data directory");
        return;
    }
    for (auto _ : state) {
        HostBeginVirtual(70);
        auto start = std::chrono::steady_clock::now();
        RunShow();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double show = double(HostVirtualSamples(1000)) / 1000.0;
        state.counters["show_s"] = show;
        state.counters["x_realtime"] = show / wall;
    }
}
BENCHMARK(BM_WholeShowVirtual70)->Iterations(1)->Unit(benchmark::kSecond);
