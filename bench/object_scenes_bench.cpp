// Frames per second of the two object scenes' frame loops with the show's own data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "assets/object.h"
#include "assets/readers.h"
#include "music/music.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "render3d/render3d.h"
#include "scenes/interleaved.h"
#include "scenes/trail.h"
#include "sequencer/clock.h"
#include "video/screen.h"

// The reading that FixedClock hands out on every poll. SetUpShow writes it before the timed loop
// and nothing here changes it afterwards, so each timed frame polls the same position and row.
static PlayerInfo Info;
static int FixedClock(PlayerInfo** info)
{
    *info = &Info;
    return 0;
}
static ModulePlayerType FixedPlayer = {FixedClock};

static bool SetUpShow(benchmark::State& state, uint16_t position, uint16_t row)
{
    // This must come before the loads: they use bare file names such as hippydat.img, which
    // resolve against the working directory.
    if (chdir(BENICE_SOURCE_DIR "/data") != 0) {
        state.SkipWithError("no data directory");
        return false;
    }
    HostBeginVirtual(70);
    // The benchmark library may call a benchmark function several times, so a buffer is allocated
    // only while its pointer is null and is reused after that.
    for (uint8_t** b : {&VScreen1, &VScreen2, &VScreen3, &FontScreen})
        if (!*b) *b = AllocateBlock();
    BuildRowOffsets();
    BuildTrigTables();
    LoadPicture("hippydat.img", FontScreen);
    Info.Position = position;
    Info.Row = row;
    MusicUsePlayerForTests(&FixedPlayer);
    return true;
}

static void BM_TrailFrame(benchmark::State& state)
{
    if (!SetUpShow(state, 0, 20)) return;
    LoadObject("peace1.fo");
    ScaleObject();
    ComputeNormals();
    // VScreen2 must already be allocated, which SetUpShow does; if that fails, the early return
    // above keeps this from running.
    LoadTextureFlipped("phng5.img", VScreen2);
    LoadPermutedBank("phng5.pal");
    Trail::StartValues();
    for (auto _ : state) Trail::Frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrailFrame);

static void BM_InterleavedFrame(benchmark::State& state)
{
    if (!SetUpShow(state, 17, 0)) return;
    Interleaved::SetUp();
    for (auto _ : state) Interleaved::Frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterleavedFrame);
