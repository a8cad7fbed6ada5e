// The live frame boundary as a window takes it: the picture read out of the adapter and
// handed over, then the presenting thread's conversion, scaling, upload and present, per
// frame, in CPU time of the whole process. It needs a display (the Makefile gives it one
// under Xvfb when there is none).
#include <benchmark/benchmark.h>
#include <SDL.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#include "platform/frame.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine/adapter.h"
#include "platform/window/presenter.h"

// The paths a machine may take: the choice at start without vsync, SDL's software renderer
// (drawn by our own pass into the window surface), GL, which without a GPU shows the same
// pass from a texture, and the choice at start with vsync, which on X without a GPU draws
// the pass into pixmaps that the server shows at the refresh. That one waits for each
// refresh, so it runs a fixed number of frames.
static const char* const Paths[] = {"auto", "software", "opengl", "vsync"};
constexpr int VsyncPath = 3;

static void BM_PresentFrame(benchmark::State& state)
{
    const char* path = Paths[state.range(0)];
    int width = int(state.range(1)), height = int(state.range(2));
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    // One window per path for the whole run: the benchmark calls this again and again.
    static int openPath = -1;
    static bool closeAtExit = false;
    if (openPath != int(state.range(0))) {
        PresenterClose();
        openPath = -1;
        PresenterSettings settings;
        settings.Renderer = state.range(0) == VsyncPath || std::string(path) == "auto" ? "" : path;
        settings.Vsync = state.range(0) == VsyncPath;  // else the present's own cost, not the wait for a refresh
        std::string error;
        bool noDisplay = false;
        if (!PresenterOpen(settings, error, noDisplay)) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (!closeAtExit) std::atexit(PresenterClose);
        closeAtExit = true;
        openPath = int(state.range(0));
    }
    if (!PresenterResize(width, height)) {
        state.SkipWithError("the window did not take the size");
        return;
    }
    static DisplayFrame frame;
    HostBeginVirtual(70);
    BiosSetMode13h();
    for (uint32_t y = 0; y < 200; y++)
        for (uint32_t x = 0; x < 320; x++) VgaMemory[y * 320 + x] = uint8_t((x / 3) ^ (y / 5));
    uint64_t frames = 0;
    bool key = false;
    int closes = 0;
    for (auto _ : state) {
        // Every row new each time, as in most of the show's scenes: none can be skipped.
        for (uint32_t i = 0; i < 64000; i++) VgaMemory[i]++;
        SnapshotDisplay(frame);
        uint64_t shown = PresenterPresentCount();
        PresenterShow(frame, HostSteadyNanoseconds());
        PresenterPoll(key, closes);
        PresenterWaitForPresents(shown);
        frames++;
    }
    state.SetLabel(std::string(path) + " " + std::to_string(width) + "x" + std::to_string(height) + ": " +
                   PresenterDescription());
}
// Every path at every window size.
static void PresentCases(benchmark::internal::Benchmark* b, bool vsync)
{
    for (int path = 0; path < int(std::size(Paths)); path++)
        if ((path == VsyncPath) == vsync)
            for (auto [width, height] : {std::pair{640, 480}, {960, 720}, {1600, 1200}, {3840, 2160}})
                b->Args({path, width, height});
}
BENCHMARK(BM_PresentFrame)
    ->Apply([](benchmark::internal::Benchmark* b) { PresentCases(b, false); })
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentFrame)
    ->Apply([](benchmark::internal::Benchmark* b) { PresentCases(b, true); })
    ->Iterations(180)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
