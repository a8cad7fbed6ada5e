// Small fixture modules for the sound system's tests, and a virtual clock that can be
// set to any sample.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data_files.h"
#include "modwriter.h"
#include "music/music.h"
#include "music/settings.h"
#include "platform/host.h"
#include "platform/machine.h"

struct FixtureEffect {
    int Pattern, Row, Channel;
    uint8_t Effect, Param;
};

// `patterns` patterns played in `order`, a note at row 0 of each, and the given effects.
inline modwriter::Module FixtureModule(int patterns, std::vector<uint8_t> order,
                                       const std::vector<FixtureEffect>& effects = {})
{
    modwriter::Module m;
    m.Title = "fixture";
    modwriter::Sample s;
    s.Name = "square";
    for (int i = 0; i < 64; i++) s.Data.push_back(int8_t(i < 32 ? 60 : -60));
    s.LoopStart = 0;
    s.LoopLength = 64;
    m.Samples.push_back(s);
    m.Patterns.resize(size_t(patterns));
    for (auto& p : m.Patterns) p[0][0] = {1, modwriter::NotePeriod(2, 0), 0, 0};
    for (const FixtureEffect& e : effects) {
        modwriter::Cell& c = m.Patterns[size_t(e.Pattern)][size_t(e.Row)][size_t(e.Channel)];
        c.Effect = e.Effect;
        c.Param = e.Param;
    }
    m.Order = std::move(order);
    return m;
}


constexpr uint32_t FixtureRate = 44100;
constexpr uint64_t TickSamples = 882;        // 2.5 / 125 s at 44100 Hz
constexpr uint64_t LeadInSamples = 6 * TickSamples;  // 120 ms

// Virtual time with one frame per sample, so a test can stand on any sample. Samples
// count from the latest MusicPlay: virtual time runs on across the cases of a table.
inline uint64_t PlayBase;
inline uint32_t PlayRate = FixtureRate;
inline void BeginSampleClock() { HostBeginVirtual(PlayRate); }
inline void AdvanceToSample(uint64_t sample)
{
    sample += PlayBase;
    while (HostVirtualSamples(PlayRate) + PlayRate / 100 + 1 < sample) Pause(10);  // 10 ms: rate / 100 samples and a part
    while (HostVirtualSamples(PlayRate) < sample) KeyWaiting();
    ASSERT_EQ(HostVirtualSamples(PlayRate), sample);
}

// Saves the module as "diger.mod" in a fresh directory and starts playing it at `rate`.
inline MusicModuleType* PlayFixture(const modwriter::Module& module, uint32_t rate = FixtureRate)
{
    EnterScratchDir();
    EXPECT_TRUE(modwriter::SaveModule(module, "diger.mod"));
    PlayRate = rate;
    BeginSampleClock();
    MusicSetDefaults();
    MusicSettings.MixingRate = rate;
    MusicInit();
    MusicModuleType* handle = MusicLoadModule("diger.mod", &ModPlayer, nullptr);
    PlayBase = HostVirtualSamples(PlayRate);
    MusicPlay(handle, 0);
    return handle;
}

// The threads of this process that render the music ahead.
inline size_t MusicThreads()
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        n += std::getline(comm, name) && name == MusicThreadName;
    }
    return n;
}

inline PlayerInfo InfoAt(uint64_t sample)
{
    AdvanceToSample(sample);
    PlayerInfo* info = nullptr;
    EXPECT_EQ(ModPlayer.MusicGetInfo(&info), 0);
    return *info;
}
