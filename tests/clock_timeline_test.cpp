// The music clock against fixture modules in virtual time: which row is heard at which
// sample, across the lead-in, pace changes, breaks, jumps, delays and the song's wrap.
#include <set>
#include <utility>

#include "music/settings.h"
#include "music_fixture.h"
#include "sequencer/clock.h"

// Start of the k-th row played, at speed 6 and tempo 125 throughout.
static uint64_t RowSample(uint64_t k) { return LeadInSamples + k * 6 * TickSamples; }

struct Heard {
    uint64_t Sample;
    uint16_t Position, Row, NewRow;
};

TEST(MusicClock, LeadInThenRowsAtTheirExactSamples)
{
    PlayFixture(FixtureModule(1, {0}));
    const Heard cases[] = {
        {0, 0, 0, 0},
        {LeadInSamples - 1, 0, 0, 0},
        {LeadInSamples, 0, 0, 1},  // the first row starts on the sixth tick
        {LeadInSamples + 1, 0, 0, 0},
        {RowSample(1) - 1, 0, 0, 0},
        {RowSample(1), 0, 1, 1},
        {RowSample(1), 0, 1, 0},  // a second hand-out in the same row
        {RowSample(5) + 17, 0, 5, 1},  // rows skipped between hand-outs still flag a new row
    };
    for (const Heard& c : cases) {
        PlayerInfo info = InfoAt(c.Sample);
        EXPECT_EQ(info.Position, c.Position) << "sample " << c.Sample;
        EXPECT_EQ(info.Row, c.Row) << "sample " << c.Sample;
        EXPECT_EQ(info.NewRow, c.NewRow) << "sample " << c.Sample;
        EXPECT_EQ(info.Speed, 6);
        EXPECT_EQ(info.Tempo, 125);
        EXPECT_EQ(info.Channels, 4);
    }
}

TEST(MusicClock, PollMusicClockCopiesTheHeardPair)
{
    MusicModuleType* module = PlayFixture(FixtureModule(2, {0, 1}));
    EXPECT_EQ(MusicCurrentPlayer(), &ModPlayer);
    PollMusicClock();
    EXPECT_EQ(SongPosition, 0);
    EXPECT_EQ(PatternRow, 0);
    AdvanceToSample(RowSample(64 + 9) + 3);
    PollMusicClock();
    EXPECT_EQ(SongPosition, 1);
    EXPECT_EQ(PatternRow, 9);
    PollMusicClock();
    EXPECT_EQ(SongPosition, 1);
    EXPECT_EQ(PatternRow, 9);
    MusicStop(module);
    EXPECT_EQ(MusicCurrentPlayer(), nullptr);
}

TEST(MusicClock, SongWrapsToPositionZeroAndCountsTheLoop)
{
    // Order 1, 0: the pattern field follows the order list, not the position.
    PlayFixture(FixtureModule(2, {1, 0}));
    struct {
        uint64_t K;
        uint16_t Position, Pattern, Row, LoopCount;
    } cases[] = {
        {63, 0, 1, 63, 0}, {64, 1, 0, 0, 0}, {127, 1, 0, 63, 0},
        {128, 0, 1, 0, 1}, {128 + 64, 1, 0, 0, 1}, {256, 0, 1, 0, 2},
    };
    for (const auto& c : cases) {
        PlayerInfo info = InfoAt(RowSample(c.K));
        EXPECT_EQ(info.Position, c.Position) << "row " << c.K;
        EXPECT_EQ(info.Pattern, c.Pattern) << "row " << c.K;
        EXPECT_EQ(info.Row, c.Row) << "row " << c.K;
        EXPECT_EQ(info.LoopCount, c.LoopCount) << "row " << c.K;
    }
}

TEST(MusicClock, SpeedAndTempoChangesMoveTheNextRowStart)
{
    struct {
        uint8_t Param;
        uint64_t RowLength;
        uint16_t Speed, Tempo;
    } cases[] = {
        {0x03, 3 * 882, 3, 125},
        {0x01, 882, 1, 125},
        {0x96, 6 * 735, 6, 150},  // a tick of 2.5 / 150 s
        {0x20, 6 * 3445, 6, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Param));
        MusicModuleType* module = PlayFixture(FixtureModule(1, {0}, {{0, 0, 1, 0xF, c.Param}}));
        PlayerInfo info = InfoAt(LeadInSamples + c.RowLength - 1);
        EXPECT_EQ(info.Row, 0);
        EXPECT_EQ(info.Speed, c.Speed);
        EXPECT_EQ(info.Tempo, c.Tempo);
        info = InfoAt(LeadInSamples + c.RowLength);
        EXPECT_EQ(info.Row, 1);
        EXPECT_EQ(info.NewRow, 1);
        info = InfoAt(LeadInSamples + 2 * c.RowLength);
        EXPECT_EQ(info.Row, 2);
        MusicStop(module);
        MusicFreeModule(module);
        MusicClose();
    }
}

TEST(MusicClock, PatternBreakGoesStraightToItsRowAtMost63)
{
    struct {
        uint8_t Param;
        uint16_t Row;
    } cases[] = {{0x05, 5}, {0x00, 0}, {0x63, 63}, {0x64, 63}, {0x70, 63}, {0x99, 63}, {0x0F, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Param));
        MusicModuleType* module = PlayFixture(FixtureModule(2, {0, 1}, {{0, 2, 3, 0xD, c.Param}}));
        // Every tick of the first four rows played: the rows in between never show.
        std::set<std::pair<uint16_t, uint16_t>> heard;
        for (uint64_t s = 0; s <= RowSample(3); s += TickSamples) {
            PlayerInfo info = InfoAt(s);
            heard.insert({info.Position, info.Row});
        }
        std::set<std::pair<uint16_t, uint16_t>> expected = {{0, 0}, {0, 1}, {0, 2}, {1, c.Row}};
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(InfoAt(RowSample(4)).Row, c.Row + 1 > 63 ? 0 : c.Row + 1);
        MusicStop(module);
        MusicFreeModule(module);
        MusicClose();
    }
}

TEST(MusicClock, PositionJumpToTheSameOrAnEarlierPositionIsALoop)
{
    struct {
        int Pattern;
        uint8_t Target;
        uint16_t Position, LoopCount;
    } cases[] = {
        {2, 0x01, 1, 1},  // backwards
        {0, 0x00, 0, 1},  // the same position
        {0, 0x02, 2, 0},  // forwards skips a position and is no loop
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pattern * 16 + c.Target);
        MusicModuleType* module = PlayFixture(FixtureModule(3, {0, 1, 2}, {{c.Pattern, 1, 2, 0xB, c.Target}}));
        uint64_t jumpRow = uint64_t(c.Pattern) * 64 + 1;
        PlayerInfo info = InfoAt(RowSample(jumpRow));
        EXPECT_EQ(info.Row, 1);
        EXPECT_EQ(info.LoopCount, 0);
        info = InfoAt(RowSample(jumpRow + 1));
        EXPECT_EQ(info.Position, c.Position);
        EXPECT_EQ(info.Row, 0);
        EXPECT_EQ(info.LoopCount, c.LoopCount);
        MusicStop(module);
        MusicFreeModule(module);
        MusicClose();
    }
}

TEST(MusicClock, PatternDelayRepeatsTheRowWithoutANewRowStart)
{
    PlayFixture(FixtureModule(1, {0}, {{0, 1, 2, 0xE, 0xE2}}));
    EXPECT_EQ(InfoAt(RowSample(1)).NewRow, 1);
    PlayerInfo info = InfoAt(RowSample(1) + 7 * TickSamples);  // inside the first repeat
    EXPECT_EQ(info.Row, 1);
    EXPECT_EQ(info.NewRow, 0);
    uint64_t rowTwo = RowSample(1) + 3 * 6 * TickSamples;
    info = InfoAt(rowTwo - 1);
    EXPECT_EQ(info.Row, 1);
    EXPECT_EQ(info.NewRow, 0);
    info = InfoAt(rowTwo);
    EXPECT_EQ(info.Row, 2);
    EXPECT_EQ(info.NewRow, 1);
}

TEST(MusicClock, EveryMixingRateTimesRowsByItsOwnTick)
{
    struct {
        uint32_t Rate;
        uint64_t Tick;  // rounded down, as the mixer does
    } cases[] = {{11025, 220}, {22050, 441}, {32000, 640}, {44100, 882}, {48000, 960}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rate);
        EnterScratchDir();
        ASSERT_TRUE(modwriter::SaveModule(FixtureModule(1, {0}), "diger.mod"));
        HostBeginVirtual(c.Rate);
        MusicSetDefaults();
        MusicSettings.MixingRate = c.Rate;
        MusicInit();
        MusicModuleType* module = MusicLoadModule("diger.mod", &ModPlayer, nullptr);
        MusicPlay(module, 0);
        PlayerInfo* info = nullptr;
        uint64_t base = HostVirtualSamples(c.Rate);
        for (uint64_t s : {6 * c.Tick - 1, 6 * c.Tick, 12 * c.Tick - 1, 12 * c.Tick}) {
            while (HostVirtualSamples(c.Rate) < base + s) KeyWaiting();
            ModPlayer.MusicGetInfo(&info);
            EXPECT_EQ(info->Row, s < 12 * c.Tick ? 0 : 1) << "sample " << s;
            EXPECT_EQ(info->NewRow, s % (6 * c.Tick) == 0 ? 1 : 0) << "sample " << s;
        }
        MusicStop(module);
        MusicFreeModule(module);
        MusicClose();
    }
}

TEST(MusicClock, LongRunsWithoutPollsKeepTime)
{
    // Far more rows than the player keeps on record, heard after one long silence.
    PlayFixture(FixtureModule(2, {0, 1}));
    const uint64_t k = 1100;
    PlayerInfo info = InfoAt(RowSample(k) + 100);
    EXPECT_EQ(info.Position, (k / 64) % 2);
    EXPECT_EQ(info.Row, k % 64);
    EXPECT_EQ(info.LoopCount, k / 128);
    info = InfoAt(RowSample(k + 1));
    EXPECT_EQ(info.Row, (k + 1) % 64);
    EXPECT_EQ(info.NewRow, 1);
}
