// Frames per second of every scene's frame loop on the show's own data files, and of
// encoding those frames as PNGs for --frames. A frame is the scene's own procedure,
// with its clock poll and the key test that ends it, as the show runs it headless. The
// clock stands at the scene's busiest reading, so the figure is the scene's worst.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "assets/object.h"
#include "assets/readers.h"
#include "music/music.h"
#include "platform/capture/png.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine/adapter.h"
#include "render3d/render3d.h"
#include "scenes/dissolve.h"
#include "scenes/interleaved.h"
#include "scenes/logo.h"
#include "scenes/phong.h"
#include "scenes/trail.h"
#include "scenes/tunnel.h"
#include "scenes/warp.h"
#include "sequencer/clock.h"
#include "video/palette.h"
#include "video/screen.h"

namespace {

PlayerInfo Reading;
int PinnedClock(PlayerInfo** info)
{
    *info = &Reading;
    return 0;
}
ModulePlayerType PinnedPlayer = {PinnedClock};

struct Scene {
    const char* Name;
    uint16_t Position, Row;
    const char* Why;  // what makes this reading the busiest
    void (*SetUp)();
    void (*Frame)();
};

const Scene Scenes[] = {
    {"Trail", 0, 55, "the object at its largest, with a caption", [] { Trail::StartValues(); },
     [] { Trail::Frame(); }},
    {"Logo", 5, 0, "all eight flares stamped", Logo::SetUp,
     [] {
         PollMusicClock();
         Logo::DrawLogoFrame();
     }},
    {"Tunnel", 11, 0, "with a credit line", Tunnel::SetUp, Tunnel::Frame},
    {"Interleaved", 18, 0, "the whole object and the longest word", Interleaved::SetUp, Interleaved::Frame},
    {"Focus", 20, 0, "the widest jitter", SetUpPictureDissolve,
     [] {
         DrawFocusFrame();
         PollMusicClock();
     }},
    {"Dissolve", 21, 40, "every pixel of its part moved", SetUpPictureDissolve,
     [] {
         DrawDissolveFrame();
         PollMusicClock();
     }},
    {"Warp", 22, 49, "every line of the poem", SetUpWarpedPicture,
     [] {
         PollMusicClock();
         DrawWarpFrame();
     }},
    {"Phong", 24, 0, "every reading alike: a quarter of the screen", SetUpPhongPicture, PhongPictureFrame},
};

// The machine and the buffers as the show has them when its first scene starts.
bool StartShow(benchmark::State& state, const Scene& scene)
{
    if (chdir(BENICE_SOURCE_DIR "/data") != 0) {
        state.SkipWithError("no data directory");
        return false;
    }
    HostBeginVirtual(70);
    for (uint8_t** b : {&VScreen1, &VScreen2, &VScreen3, &FontScreen})
        if (!*b) *b = AllocateBlock();
    SetMode13h();
    BuildRowOffsets();
    LoadObject("peace1.fo");
    ScaleObject();
    ComputeNormals();
    LoadTextureFlipped("phng5.img", VScreen2);
    LoadPermutedBank("phng5.pal");
    BuildTrigTables();
    ClearScreen(VScreen3);
    ClearScreen(VScreen1);
    LoadPicture("hippydat.img", FontScreen);
    RandomState = 1;
    Reading.Position = scene.Position;
    Reading.Row = scene.Row;
    MusicUsePlayerForTests(&PinnedPlayer);
    scene.SetUp();
    // A few seconds of the scene first, so that fades, waves and trails are under way.
    for (int i = 0; i < 140; i++) {
        scene.Frame();
        KeyWaiting();
    }
    state.SetLabel("position " + std::to_string(scene.Position) + " row " + std::to_string(scene.Row) + ": " +
                   scene.Why);
    return true;
}

void FrameRate(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void SceneFrame(benchmark::State& state, const Scene& scene)
{
    if (!StartShow(state, scene)) return;
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(KeyWaiting());
    }
    FrameRate(state);
}

// The frame as --frames writes it: native size, the DAC as its palette.
void FramePng(benchmark::State& state, const Scene& scene)
{
    if (!StartShow(state, scene)) return;
    static DisplayFrame frame;
    SnapshotDisplay(frame);
    // In memory where the machine has it, so that the figure is the encoding, not the disk.
    const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string file = dir + "/benice-bench-frame-" + std::to_string(getpid()) + ".png";
    std::string error;
    for (auto _ : state) {
        if (!WritePalettedPng(file, frame, 1, 1, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::remove(file.c_str());
    FrameRate(state);
}

const bool Registered = [] {
    for (const Scene& scene : Scenes) {
        benchmark::RegisterBenchmark((std::string("BM_") + scene.Name + "Frame").c_str(), SceneFrame, scene)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_FramePng/") + scene.Name).c_str(), FramePng, scene)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
