// The music rendered ahead on a thread of its own, against the same music rendered in
// lockstep on the show's thread: the same hand-outs at every sample, the same sound, and
// a thread that ends with the play however the play ends.
#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "music/clock.h"
#include "music_fixture.h"

// Rows of one tick at tempo 255 (432 samples at 44100 Hz, 108 at 11025: more ticks than
// the ring has places), a break, a slow tempo, a pattern delay with a break and a jump
// back to the fast rows, round and round: tempo changes the player's second, scouting
// context has to see coming.
static modwriter::Module SteeredModule()
{
    return FixtureModule(4, {0, 1, 2, 3},
                         {{0, 0, 1, 0xF, 0x01}, {0, 0, 2, 0xF, 0xFF}, {1, 0, 1, 0xF, 0x01},
                          {1, 0, 2, 0xF, 0xFF}, {1, 10, 2, 0xD, 0x05}, {2, 40, 1, 0xF, 0x20},
                          {2, 40, 2, 0xF, 0x03}, {2, 45, 2, 0xE, 0xE3}, {2, 45, 3, 0xD, 0x16},
                          {3, 20, 3, 0xB, 0x01}});
}

using HandOut = std::tuple<uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t>;

// The hand-outs at `samples` of one play of the module at `rate`.
static std::vector<HandOut> HandOuts(bool ahead, uint32_t rate, const std::vector<uint64_t>& samples)
{
    MusicRenderAheadForTests(ahead);
    MusicModuleType* module = PlayFixture(SteeredModule(), rate);
    std::vector<HandOut> out;
    for (uint64_t s : samples) {
        PlayerInfo i = InfoAt(s);
        out.emplace_back(i.Channels, i.NewRow, i.Speed, i.Tempo, i.Position, i.Pattern, i.Row, i.LoopCount);
    }
    MusicStop(module);
    MusicFreeModule(module);
    MusicClose();
    return out;
}

TEST(MusicAhead, HandsOutWhatLockstepRenderingHandsOut)
{
    for (uint32_t rate : {44100u, 11025u}) {
        SCOPED_TRACE(rate);
        // Polls close together, polls twice on one sample, a jump past the whole ring and
        // one past more rows than are kept on record, then close together again.
        std::vector<uint64_t> samples;
        uint64_t s = 0;
        for (int i = 0; i < 400; i++) samples.push_back(s += 97 + i % 5 * 61);
        samples.push_back(s);
        samples.push_back(s += 40000);  // more than the ring holds
        for (int i = 0; i < 50; i++) samples.push_back(s += 300);
        samples.push_back(s += 1100 * 432);
        for (int i = 0; i < 200; i++) samples.push_back(s += 211);

        std::vector<HandOut> lockstep = HandOuts(false, rate, samples);
        std::vector<HandOut> ahead = HandOuts(true, rate, samples);
        ASSERT_EQ(ahead.size(), lockstep.size());
        for (size_t k = 0; k < samples.size(); k++) ASSERT_EQ(ahead[k], lockstep[k]) << "sample " << samples[k];
        // The plays went where the module steers them: every position, and round again.
        std::set<uint16_t> positions, tempos;
        for (const HandOut& h : lockstep) positions.insert(std::get<4>(h)), tempos.insert(std::get<3>(h));
        EXPECT_EQ(positions, (std::set<uint16_t>{0, 1, 2, 3}));
        EXPECT_EQ(tempos, (std::set<uint16_t>{125, 255, 32}));
        EXPECT_GT(std::get<7>(lockstep.back()), 1);
    }
}

// The frames of a play taken in pieces that fit no tick and no ring, the thread ahead
// as far as it goes after each.
static std::vector<int16_t> Frames(bool ahead, uint64_t total)
{
    MusicRenderAheadForTests(ahead);
    MusicModuleType* module = PlayFixture(SteeredModule());
    std::vector<int16_t> out(total * 2);
    const uint32_t pieces[] = {1, 881, 4096, 17, 12000, 431, 40000};
    for (uint64_t done = 0, k = 0; done < total; k++) {
        uint64_t n = std::min<uint64_t>(pieces[k % 7], total - done);
        TakeFrames(out.data() + done * 2, uint32_t(n));
        done += n;
        MusicLetTheThreadFillTheRingForTests();
    }
    MusicStop(module);
    MusicFreeModule(module);
    MusicClose();
    return out;
}

TEST(MusicAhead, GivesTheFramesLockstepRenderingGives)
{
    const uint64_t total = 20 * FixtureRate;
    std::vector<int16_t> lockstep = Frames(false, total), ahead = Frames(true, total);
    ASSERT_EQ(ahead.size(), lockstep.size());
    for (size_t k = 0; k < lockstep.size(); k++) ASSERT_EQ(ahead[k], lockstep[k]) << "frame " << k / 2;
    size_t sounding = 0;
    for (int16_t v : lockstep) sounding += v != 0;
    EXPECT_GT(sounding, lockstep.size() / 4);
}

TEST(MusicAhead, EveryWayThePlayEndsEndsItsThread)
{
    enum End { Stop, FreeWhilePlaying, CloseWhilePlaying };
    for (End end : {Stop, FreeWhilePlaying, CloseWhilePlaying}) {
        SCOPED_TRACE(int(end));
        MusicRenderAheadForTests(true);
        MusicModuleType* module = PlayFixture(SteeredModule());
        EXPECT_EQ(MusicThreads(), 1u);
        InfoAt(20000);  // in the middle, the ring full
        if (end == Stop) MusicStop(module);
        if (end == FreeWhilePlaying) MusicFreeModule(module);
        if (end == CloseWhilePlaying) MusicClose();
        EXPECT_EQ(MusicThreads(), 0u);
        if (end == Stop) MusicFreeModule(module);
        if (end != CloseWhilePlaying) MusicClose();
    }
}
