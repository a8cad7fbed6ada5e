#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "music/music.h"
#include "platform/host.h"
#include "platform/machine.h"

// A one-pattern "M.K." module with a note on every channel of every row: the mixer's
// busiest case for four channels.
static std::vector<uint8_t> BusyModule()
{
    std::vector<uint8_t> m(1084, 0);
    auto word = [&](size_t at, unsigned v) {
        m[at] = uint8_t(v >> 8);
        m[at + 1] = uint8_t(v);
    };
    for (int s = 0; s < 31; s++) word(20 + s * 30 + 28, 1);
    word(20 + 22, 32);      // sample 1: 32 words
    m[20 + 25] = 64;        // volume
    word(20 + 28, 32);      // looped over all of it
    m[950] = 1;
    m[951] = 0x7F;
    std::copy_n("M.K.", 4, m.begin() + 1080);
    static const unsigned periods[] = {428, 339, 285, 214};
    for (int row = 0; row < 64; row++)
        for (int ch = 0; ch < 4; ch++) {
            unsigned period = periods[(row + ch) % 4];
            m.push_back(uint8_t(period >> 8));
            m.push_back(uint8_t(period));
            m.push_back(0x10);
            m.push_back(0);
        }
    for (int i = 0; i < 64; i++) m.push_back(uint8_t(i < 32 ? 100 : -100));
    return m;
}

// Virtual time at 70 frames a second, one clock poll a frame, as the show runs it: the
// show's thread rendering in lockstep (0) or taking what a thread renders ahead (1).
static void BM_MusicPoll(benchmark::State& state)
{
    static MusicModuleType* module;
    if (!module) {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / ("benice-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::string file = (dir / "busy.mod").string();
        std::vector<uint8_t> bytes = BusyModule();
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        HostBeginVirtual(70);
        MusicSetDefaults();
        MusicInit();
        module = MusicLoadModule(file.c_str(), &ModPlayer, nullptr);
    }
    MusicRenderAheadForTests(state.range(0) != 0);
    MusicPlay(module, 0);
    PlayerInfo* info = nullptr;
    for (auto _ : state) {
        KeyWaiting();
        ModPlayer.MusicGetInfo(&info);
        benchmark::DoNotOptimize(info->Row);
    }
    MusicStop(module);
    // Seconds of music per second of the show's thread's work.
    state.counters["x_real_time"] = benchmark::Counter(double(state.iterations()) / 70, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MusicPoll)->ArgName("ahead")->Arg(0)->Arg(1);
