// The music clock against fixture modules in virtual time: which row is heard at which
// sample, across the lead-in, pace changes, breaks, jumps, delays and the song's wrap.
#include <cmath>
#include <set>
#include <utility>

#include "music/steady_line.h"
#include "music/settings.h"
#include "music_fixture.h"
#include "sequencer/clock.h"

// Start of the k-th row played, at speed 6 and tempo 125 throughout.
static uint64_t RowSample(uint64_t k) { return LeadInSamples + k * 6 * TickSamples; }

// A row that starts within one sample of `exact` (in samples from MusicPlay): a hand-out
// on the sample below it, then one on the sample above it that has a new row, this one.
static void ExpectRowStartNear(long double exact, uint16_t position, uint16_t row)
{
    uint64_t below = uint64_t(std::floor(exact)) - 1, above = uint64_t(std::ceil(exact));
    InfoAt(below);
    PlayerInfo info = InfoAt(above);
    EXPECT_EQ(info.NewRow, 1) << "sample " << above;
    EXPECT_EQ(info.Position, position) << "sample " << above;
    EXPECT_EQ(info.Row, row) << "sample " << above;
}

// The exact start of a row after `ticks` ticks at `tempo` from `start` (samples at `rate`).
static long double AfterTicks(long double start, uint32_t rate, uint64_t ticks, uint32_t tempo)
{
    return start + (long double)(rate) * 5 * ticks / (2 * tempo);
}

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
    // Order 1, 0: the pattern field follows the order list, not the position. The restart
    // byte does not change where the song goes on.
    struct {
        uint64_t K;
        uint16_t Position, Pattern, Row, LoopCount;
    } cases[] = {
        {63, 0, 1, 63, 0}, {64, 1, 0, 0, 0}, {127, 1, 0, 63, 0},
        {128, 0, 1, 0, 1}, {128 + 64, 1, 0, 0, 1}, {256, 0, 1, 0, 2},
    };
    for (uint8_t restart : {0x7F, 0x00, 0x01}) {
        SCOPED_TRACE(int(restart));
        modwriter::Module m = FixtureModule(2, {1, 0});
        m.Restart = restart;
        MusicModuleType* module = PlayFixture(m);
        for (const auto& c : cases) {
            PlayerInfo info = InfoAt(RowSample(c.K));
            EXPECT_EQ(info.Position, c.Position) << "row " << c.K;
            EXPECT_EQ(info.Pattern, c.Pattern) << "row " << c.K;
            EXPECT_EQ(info.Row, c.Row) << "row " << c.K;
            EXPECT_EQ(info.LoopCount, c.LoopCount) << "row " << c.K;
        }
        MusicStop(module);
        MusicFreeModule(module);
        MusicClose();
    }
}

TEST(MusicClock, SpeedAndTempoChangesMoveTheNextRowStart)
{
    struct {
        uint8_t Param;
        uint16_t Speed, Tempo;
    } cases[] = {
        {0x03, 3, 125},
        {0x01, 1, 125},
        {0x96, 6, 150},  // a tick of 2.5 / 150 s, 735 samples
        {0x20, 6, 32},   // 3445.3 samples: the fraction is carried from tick to tick
        {0x7F, 6, 127},  // 868.1 samples
        {0xFF, 6, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Param));
        MusicModuleType* module = PlayFixture(FixtureModule(1, {0}, {{0, 0, 1, 0xF, c.Param}}));
        PlayerInfo info = InfoAt(LeadInSamples);
        EXPECT_EQ(info.Row, 0);
        EXPECT_EQ(info.Speed, c.Speed);
        EXPECT_EQ(info.Tempo, c.Tempo);
        for (uint16_t row : {1, 2, 63}) {
            ExpectRowStartNear(AfterTicks(LeadInSamples, FixtureRate, uint64_t(row) * c.Speed, c.Tempo), 0, row);
        }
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
        uint8_t Delay;  // a pattern delay on the breaking row: the row plays 1 + Delay times
    } cases[] = {{0x05, 5, 0}, {0x00, 0, 0}, {0x63, 63, 0}, {0x64, 63, 0}, {0x70, 63, 0}, {0x99, 63, 0},
                 {0x0F, 15, 0}, {0x05, 5, 2}, {0x00, 0, 1}, {0x63, 63, 15}, {0x99, 63, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Param) * 16 + c.Delay);
        std::vector<FixtureEffect> effects = {{0, 2, 3, 0xD, c.Param}};
        if (c.Delay) effects.push_back({0, 2, 2, 0xE, uint8_t(0xE0 | c.Delay)});
        MusicModuleType* module = PlayFixture(FixtureModule(2, {0, 1}, effects));
        // Every tick of the first four rows played: the rows in between never show.
        std::set<std::pair<uint16_t, uint16_t>> heard;
        for (uint64_t s = 0; s <= RowSample(3 + c.Delay); s += TickSamples) {
            PlayerInfo info = InfoAt(s);
            heard.insert({info.Position, info.Row});
        }
        std::set<std::pair<uint16_t, uint16_t>> expected = {{0, 0}, {0, 1}, {0, 2}, {1, c.Row}};
        EXPECT_EQ(heard, expected);
        PlayerInfo info = InfoAt(RowSample(3 + c.Delay));
        EXPECT_EQ(info.Position, 1);
        EXPECT_EQ(info.Row, c.Row);
        EXPECT_EQ(InfoAt(RowSample(4 + c.Delay)).Row, c.Row + 1 > 63 ? 0 : c.Row + 1);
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
        uint8_t Delay;  // a pattern delay on the jumping row
    } cases[] = {
        {2, 0x01, 1, 1, 0},  // backwards
        {0, 0x00, 0, 1, 0},  // the same position
        {0, 0x02, 2, 0, 0},  // forwards skips a position and is no loop
        {2, 0x01, 1, 1, 2},
        {0, 0x02, 2, 0, 1},
        {2, 0x05, 0, 1, 0},  // past the song's end: its start
        {2, 0x05, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pattern * 256 + c.Target * 16 + c.Delay);
        std::vector<FixtureEffect> effects = {{c.Pattern, 1, 2, 0xB, c.Target}};
        if (c.Delay) effects.push_back({c.Pattern, 1, 3, 0xE, uint8_t(0xE0 | c.Delay)});
        MusicModuleType* module = PlayFixture(FixtureModule(3, {0, 1, 2}, effects));
        uint64_t jumpRow = uint64_t(c.Pattern) * 64 + 1;
        PlayerInfo info = InfoAt(RowSample(jumpRow));
        EXPECT_EQ(info.Row, 1);
        EXPECT_EQ(info.LoopCount, 0);
        info = InfoAt(RowSample(jumpRow + 1 + c.Delay) - 1);
        EXPECT_EQ(info.Row, 1);
        info = InfoAt(RowSample(jumpRow + 1 + c.Delay));
        EXPECT_EQ(info.Position, c.Position);
        EXPECT_EQ(info.Row, 0);
        EXPECT_EQ(info.LoopCount, c.LoopCount);
        MusicStop(module);
        MusicFreeModule(module);
        MusicClose();
    }
}

// A pattern delay only makes the row last longer: a break and a jump on the delayed row
// go where they would go without it, whichever order the row holds them in.
TEST(MusicClock, PatternDelayKeepsWhereTheRowsBreakAndJumpGo)
{
    struct {
        std::vector<FixtureEffect> Effects;  // on row 2 of the first pattern
        uint16_t Position, Row;
    } cases[] = {
        {{{0, 2, 1, 0xD, 0x05}}, 1, 5},
        {{{0, 2, 1, 0xB, 0x02}}, 2, 0},
        {{{0, 2, 1, 0xD, 0x05}, {0, 2, 2, 0xB, 0x02}}, 2, 0},  // a later jump drops the break's row
        {{{0, 2, 1, 0xB, 0x02}, {0, 2, 2, 0xD, 0x05}}, 2, 5},
        {{{0, 2, 1, 0xB, 0x00}, {0, 2, 2, 0xD, 0x12}}, 0, 12},
    };
    for (const auto& c : cases) {
        for (uint8_t delay : {0, 1, 4}) {
            SCOPED_TRACE(int(c.Row) * 256 + c.Position * 16 + delay);
            std::vector<FixtureEffect> effects = c.Effects;
            if (delay) effects.push_back({0, 2, 3, 0xE, uint8_t(0xE0 | delay)});
            MusicModuleType* module = PlayFixture(FixtureModule(3, {0, 1, 2}, effects));
            EXPECT_EQ(InfoAt(RowSample(3 + delay) - 1).Row, 2);
            PlayerInfo info = InfoAt(RowSample(3 + delay));
            EXPECT_EQ(info.Position, c.Position);
            EXPECT_EQ(info.Row, c.Row);
            info = InfoAt(RowSample(4 + delay));
            EXPECT_EQ(info.Position, c.Position);
            EXPECT_EQ(info.Row, c.Row + 1);
            MusicStop(module);
            MusicFreeModule(module);
            MusicClose();
        }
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

TEST(MusicClock, EveryMixingRateStartsRowsAtTheirExactTime)
{
    // Rows of 120 ms from a lead-in of 120 ms: 1323 samples at 11025 Hz, not 6 x 220.
    for (uint32_t rate : MixingRates) {
        SCOPED_TRACE(rate);
        MusicModuleType* module = PlayFixture(FixtureModule(2, {0, 1}), rate);
        for (uint64_t k : {0, 1, 2, 63, 64, 100, 127}) ExpectRowStartNear((long double)(rate) * 12 * (k + 1) / 100, uint16_t(k / 64), uint16_t(k % 64));
        MusicStop(module);
        MusicFreeModule(module);
        MusicClose();
    }
}

TEST(MusicClock, EveryTempoAtEveryRateStartsRowsAtTheirExactTime)
{
    // One tick a row, and every row a new tempo: 32 on row 0, 33 on row 1, ... 255.
    std::vector<FixtureEffect> effects = {{0, 0, 1, 0xF, 0x01}};
    for (int t = 32; t <= 255; t++) effects.push_back({(t - 32) / 64, (t - 32) % 64, 2, 0xF, uint8_t(t)});
    for (uint32_t rate : MixingRates) {
        SCOPED_TRACE(rate);
        MusicModuleType* module = PlayFixture(FixtureModule(4, {0, 1, 2, 3}, effects), rate);
        long double start = AfterTicks(0, rate, 6, 125);
        for (int t = 32; t <= 255; t++) {
            ExpectRowStartNear(start, uint16_t((t - 32) / 64), uint16_t((t - 32) % 64));
            EXPECT_EQ(InfoAt(uint64_t(std::ceil(start))).Tempo, t);
            start = AfterTicks(start, rate, 1, uint32_t(t));
        }
        ExpectRowStartNear(start, 3, 224 - 192);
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

// Readings of a device's clock that jump by a sound server's blocks: each is off the true
// line by up to a block either way. The steady clock lies on the line, follows it when it
// moves (a stall of the stream) and forgets it at a new MusicPlay.
TEST(MusicClock, SteadyLineThroughReadingsThatJumpByTheServersBlocks)
{
    const uint32_t Rate = 44100;
    SteadyLine line;
    const uint64_t start = 5000000000u, frame = 1000000000u / 70, block = 5000000;
    uint64_t origin = start - 1000000000u;
    auto truth = [&](uint64_t now) { return (now - origin) * Rate / 1000000000u; };
    uint32_t noise = 12345;
    double largestRaw = 0, largestSteady = 0;
    uint64_t now = start;
    auto reading = [&] {
        noise = noise * 1103515245u + 12345u;
        int64_t off = int64_t(noise >> 8) % int64_t(block) - int64_t(block / 2);  // -2.5..2.5 ms
        uint64_t raw = uint64_t(int64_t(truth(now)) + off * int64_t(Rate) / 1000000000);
        uint64_t steady = line.Heard(Rate, now, raw);
        now += frame;
        return std::pair{std::fabs(double(int64_t(raw - truth(now - frame)))), std::fabs(double(int64_t(steady - truth(now - frame))))};
    };
    struct {
        const char* What;
        uint64_t Shift;  // the line moves later by this much first
        int Settle;      // readings first: the history turns over
    } const phases[] = {{"first readings", 0, 63}, {"a steady stream", 0, 0}, {"after a 50 ms stall", 50000000, 63}};
    for (const auto& p : phases) {
        origin += p.Shift;
        for (int i = 0; i < p.Settle; i++) reading();
        largestSteady = 0;
        for (int i = 0; i < 200; i++) {
            auto [raw, steady] = reading();
            largestRaw = std::max(largestRaw, raw);
            largestSteady = std::max(largestSteady, steady);
        }
        EXPECT_LT(largestSteady, Rate * 0.00125) << p.What;  // within a quarter of a block
    }
    EXPECT_GT(largestRaw, Rate * 0.002);  // the readings themselves: up to half a block

    // A new play starts a new line at once.
    line.Forget();
    EXPECT_EQ(line.Heard(Rate, now, 0), 0u);
    EXPECT_EQ(line.Heard(Rate, now, 4410), 4410u);
}
