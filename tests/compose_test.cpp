/*
 * Checks the composed song from the outside and the parts that make it from the inside. The song
 * tests build the module in memory, turn it into bytes and play these through libxmp and
 * libopenmpt, comparing row times, loudness and peaks with fixed figures and with each other; one
 * test instead runs the composer as a separate process and compares its file with the committed
 * one. The instrument, notation and writer tests need no player: they compare sample data, parsed
 * cells and written bytes with exact values, and feed in faults that must throw. The tests share
 * only constants and helpers, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "levels.h"
#include "modwriter.h"
#include "render.h"
#include "score.h"
#include "song.h"

extern char** environ;

namespace {

constexpr int Positions = 29;
constexpr int Rate = 44100;
// A tick lasts 2.5 / 125 s = 20 ms, which is 882 frames at 44100 Hz, so a row is 5292 frames or
// 0.12 s. The figure holds only for this rate, speed and tempo.
constexpr size_t FramesPerRow = 6 * 882;  // speed 6, tempo 125 at 44100 Hz

std::vector<uint8_t> SongBytes() { return modwriter::WriteModule(compose::BuildSong()); }

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error, so callers have to check
    // for emptiness themselves.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Module headers hold 16-bit numbers with the high byte first: the bytes 0x01, 0x00 read as 256.
// Sample lengths and loops stored this way count words of two bytes.
unsigned Word(const std::vector<uint8_t>& b, size_t at) { return unsigned(b[at]) << 8 | b[at + 1]; }

compose::Rendering RenderSong()
{
    std::string error;
    compose::Rendering song = compose::RenderModule(SongBytes(), Rate, error);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a failure the caller still gets the rendering, so it asserts the number of rows
    // or levels before it indexes them.
    EXPECT_FALSE(song.Type.empty()) << error;
    return song;
}

}  // namespace

// ---- the song itself

TEST(Soundtrack, ComposerReproducesTheCommittedModule)
{
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("compose." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string out = (dir / "diger.mod").string();
    // The argument list has to end with a null pointer, and it points into `out`, which must stay
    // alive and unchanged until the process has been spawned.
    std::vector<char*> argv = {const_cast<char*>(COMPOSE_BINARY), out.data(), nullptr};
    pid_t pid;
    // posix_spawn returns the error number itself instead of setting errno, so 0 is the one good
    // result.
    ASSERT_EQ(posix_spawn(&pid, COMPOSE_BINARY, nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code means something only after a normal exit, so WIFEXITED is tested before
    // WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<uint8_t> made = ReadFile(out), committed = ReadFile(BENICE_SOURCE_DIR "/data/diger.mod");
    std::filesystem::remove_all(dir);
    // Without this, a composer that wrote nothing and a committed file that could not be read
    // would compare as equal.
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made == committed) << "data/diger.mod is stale: run `make assets`";
}

TEST(Soundtrack, LoadsAsProtrackerMK)
{
    std::vector<uint8_t> bytes = SongBytes();
    xmp_test_info test;
    ASSERT_EQ(xmp_test_module_from_memory(bytes.data(), long(bytes.size()), &test), 0);
    EXPECT_STREQ(test.type, "Amiga Protracker/Compatible");
    std::string error;
    EXPECT_EQ(compose::RenderModule(bytes, Rate, error).Type, "Protracker M.K.");

    // The header facts that keep players from taking it for an older tracker's.
    EXPECT_EQ(bytes[950], Positions);
    EXPECT_EQ(bytes[951], 0x7F);
    for (int i = Positions; i < 128; i++) EXPECT_EQ(bytes[952 + i], 0) << "order " << i;
    for (int s = 0; s < 31; s++) {
        // The 31 sample headers take 30 bytes each after the 20-byte title, so the last one ends
        // at 20 + 30 * 31 = 950, where the song length stands.
        size_t header = 20 + 30 * s;
        EXPECT_GE(Word(bytes, header + 28), 1u) << "loop length of sample " << s + 1;
        EXPECT_LE(bytes[header + 25], 64) << "volume of sample " << s + 1;
        // An empty slot has length 0 but still a loop length of 1, so the bounds check would fail
        // on it.
        if (Word(bytes, header + 22) > 0) {
            EXPECT_LE(Word(bytes, header + 26) + Word(bytes, header + 28), Word(bytes, header + 22));
        }
    }
}

TEST(Soundtrack, PlaysTwentyNinePositionsOfSixtyFourRowsInOrderAtOnePace)
{
    compose::Rendering song = RenderSong();
    ASSERT_EQ(song.Rows.size(), size_t(Positions * 64));
    // Rows are measured from the first one, so any lead-in before it in the rendering does not
    // matter.
    size_t first = song.Rows[0].Frame;
    for (size_t i = 0; i < song.Rows.size(); i++) {
        const compose::RowStart& row = song.Rows[i];
        ASSERT_EQ(row.Position, int(i / 64)) << "row start " << i;
        ASSERT_EQ(row.Row, int(i % 64)) << "row start " << i;
        ASSERT_EQ(row.Frame - first, i * FramesPerRow) << "row start " << i;
    }
    // 7.68 s a position, the last one included.
    for (int p = 1; p < Positions; p++)
        EXPECT_EQ(song.Rows[p * 64].Frame - song.Rows[(p - 1) * 64].Frame, size_t(768 * Rate / 100)) << p;
    // No row start follows the last position, so its length is taken to the end of the audio,
    // which also shows that the rendering stops at the wrap. The audio is interleaved stereo,
    // hence the halving: 338688 frames, or 64 rows of 5292.
    EXPECT_EQ(song.Audio.size() / 2 - song.Rows[28 * 64].Frame, size_t(768 * Rate / 100));
}

TEST(Soundtrack, EveryPositionCarriesSoundAndNothingClips)
{
    compose::Rendering song = RenderSong();
    std::vector<compose::Level> levels = compose::PositionLevels(song);
    ASSERT_EQ(levels.size(), size_t(Positions));
    for (const compose::Level& level : levels) {
        EXPECT_GT(level.RmsDb, -30.0) << "position " << level.Position;
        EXPECT_EQ(level.Clipped, 0u) << "position " << level.Position;
        EXPECT_LT(level.PeakDb, -1.0) << "position " << level.Position;
    }
}

// The set-up screen offers other rates and mono; none of them may clip either.
TEST(Soundtrack, NoOutputSettingClips)
{
    std::vector<uint8_t> bytes = SongBytes();
    const struct {
        int Rate, Format;
    } settings[] = {{11025, 0}, {22050, XMP_FORMAT_MONO}, {32000, 0}, {48000, 0}, {48000, XMP_FORMAT_MONO}};
    for (const auto& setting : settings) {
        xmp_context context = xmp_create_context();
        ASSERT_EQ(xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())), 0);
        ASSERT_EQ(xmp_start_player(context, setting.Rate, setting.Format), 0);
        xmp_set_player(context, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
        int peak = 0;
        xmp_frame_info frame;
        while (xmp_play_frame(context) == 0) {
            xmp_get_frame_info(context, &frame);
            // Leaves before the samples are looked at, so the peak covers exactly one pass.
            // Without the break libxmp would go on playing the song in a loop.
            if (frame.loop_count > 0) break;
            const int16_t* samples = static_cast<const int16_t*>(frame.buffer);
            // buffer_size counts bytes, so half of it is the number of 16-bit samples, in mono and
            // stereo alike. Widening to int first keeps the absolute value of -32768 in range.
            for (int i = 0; i < frame.buffer_size / 2; i++) peak = std::max(peak, std::abs(int(samples[i])));
        }
        EXPECT_EQ(frame.pos, 0) << "the pass ends where the song wraps";
        // One decibel below full scale is 32768 * 0.891, about 29204, rounded down here.
        EXPECT_LT(peak, 29200) << setting.Rate << " Hz, format " << setting.Format;  // 1 dB below full scale
        xmp_end_player(context);
        xmp_release_module(context);
        xmp_free_context(context);
    }
}

TEST(Soundtrack, OpenMptPlaysTheSameTimeline)
{
    std::vector<uint8_t> bytes = SongBytes();
    openmpt::module module(bytes);
    EXPECT_EQ(module.get_metadata("type"), "mod");
    ASSERT_EQ(module.get_num_orders(), Positions);
    for (int p = 0; p < Positions; p++) EXPECT_EQ(module.get_pattern_num_rows(module.get_order_pattern(p)), 64);
    EXPECT_NEAR(module.get_duration_seconds(), Positions * 7.68, 1e-6);
    for (int p = 0; p < Positions; p++)
        for (int r = 0; r < 64; r += 7) EXPECT_NEAR(module.set_position_order_row(p, r), p * 7.68 + r * 0.12, 1e-6);

    // And played through: each row is heard where libxmp puts it, to within one read.
    module.set_position_order_row(0, 0);
    // With no repeats the read at the song's end returns 0 frames, which is what ends the loop
    // below.
    module.set_repeat_count(0);
    const size_t chunk = 147;  // 1/300 s
    std::vector<float> buffer(chunk * 2);
    std::map<int, size_t> firstHeard;  // position * 64 + row -> frame
    std::vector<double> energy(Positions, 0.0), count(Positions, 0.0);
    size_t frames = 0;
    while (size_t got = module.read_interleaved_stereo(Rate, chunk, buffer.data())) {
        // Counted before the row is entered, so a row is given the frame at the end of the read
        // that first showed it. Row 1, due at 5292, may be entered as 5439, still within the
        // tolerance of one chunk.
        frames += got;
        int position = module.get_current_order();
        // emplace leaves an existing key alone, so the later reads within a row do not move its
        // first frame.
        firstHeard.emplace(position * 64 + module.get_current_row(), frames);
        // Has to come before `position` is used as an index into the sums.
        ASSERT_LT(position, Positions);
        for (size_t i = 0; i < got * 2; i++) energy[position] += double(buffer[i]) * buffer[i];
        count[position] += double(got * 2);
    }
    ASSERT_EQ(firstHeard.size(), size_t(Positions * 64));
    for (const auto& [key, frame] : firstHeard)
        EXPECT_NEAR(double(frame), double(key * FramesPerRow), double(chunk)) << "position " << key / 64 << " row " << key % 64;

    // Both players give the positions the same loudness, up to one overall gain: they read
    // the volumes, slides and vibratos alike.
    std::vector<compose::Level> xmp = compose::PositionLevels(RenderSong());
    ASSERT_EQ(xmp.size(), size_t(Positions));
    std::vector<double> offset(Positions);
    double mean = 0;
    for (int p = 0; p < Positions; p++) {
        // Ten times the logarithm of the mean square is the RMS level in dB, the same unit as
        // RmsDb. If one player were 6 dB louder throughout, every offset would be 6 and so would
        // the mean; a single position at 5 would lie 0.97 from the mean and fail.
        offset[p] = xmp[p].RmsDb - 10 * std::log10(energy[p] / count[p]);
        mean += offset[p] / Positions;
    }
    for (int p = 0; p < Positions; p++) EXPECT_NEAR(offset[p], mean, 0.75) << "position " << p;
}

// What the show waits for: the flares of the logo scene come on the hits.
TEST(Soundtrack, LogoPositionsHitEveryEighthRow)
{
    modwriter::Module song = compose::BuildSong();
    ASSERT_GE(song.Samples.size(), 5u);
    // Cells number samples from 1 and use 0 for none, so the index is raised by one and 0 is left
    // to mean not found.
    int hit = 0;
    for (size_t s = 0; s < song.Samples.size(); s++)
        if (song.Samples[s].Name == "hit") hit = int(s) + 1;
    ASSERT_NE(hit, 0);
    for (int p = 1; p <= 3; p++) {
        // Positions reach their patterns through the order list; a position number is not a
        // pattern number.
        const modwriter::Pattern& pattern = song.Patterns[song.Order[p]];
        for (int r = 0; r < 64; r++)
            EXPECT_EQ(pattern[r][0].Sample == hit, r % 8 == 0) << "position " << p << " row " << r;
    }

    // And they are heard: above the bass and the pads (a first difference weighs the highs),
    // the 10 ms after a hit row starts are far louder than the 10 ms before.
    compose::Rendering audio = RenderSong();
    // Sums over 441 frames, 10 ms, of both channels. The step back of two samples stays within the
    // same channel, so `from` must be at least 1; the windows used here start after position 0 and
    // satisfy that.
    auto energy = [&](size_t from) {
        double sum = 0;
        for (size_t s = from * 2; s < (from + 441) * 2; s++) {
            double d = double(audio.Audio[s]) - audio.Audio[s - 2];
            sum += d * d;
        }
        return sum;
    };
    for (int p = 1; p <= 3; p++)
        for (int r = 0; r < 64; r += 8) {
            size_t start = audio.Rows[p * 64 + r].Frame;
            // Four times the energy is a rise of about 6 dB.
            EXPECT_GT(energy(start), 4 * energy(start - 441)) << "position " << p << " row " << r;
        }
}

// A loop's end leads back into its start as the samples before the start lead into it,
// and a one-shot ends at silence: neither clicks.
TEST(Instruments, LoopsWrapSeamlesslyAndOneShotsEndSilent)
{
    modwriter::Module song = compose::BuildSong();
    int looped = 0;
    for (const modwriter::Sample& s : song.Samples) {
        ASSERT_GE(s.Data.size(), 2u) << s.Name;
        // A loop length of 0 marks a one-shot.
        if (s.LoopLength == 0) {
            EXPECT_LE(std::abs(s.Data.back()), 1) << s.Name;
            continue;
        }
        looped++;
        ASSERT_LE(s.LoopStart + s.LoopLength, s.Data.size()) << s.Name;
        // The comparison below reaches 16 samples back from the loop start, which must not run off
        // the front of the data.
        ASSERT_GE(s.LoopStart, 16u) << s.Name;
        uint32_t end = s.LoopStart + s.LoopLength;
        // With a loop from 100 of length 64, sample 163 is compared with 99, 162 with 98, and so
        // on. At the wrap 163 is followed by 100, just as 99 was on the way in. A difference of 1
        // is left for rounding.
        for (uint32_t k = 1; k <= 16; k++)
            ASSERT_LE(std::abs(s.Data[s.LoopStart - k] - s.Data[end - k]), 1) << s.Name << ", " << k << " before the wrap";
    }
    EXPECT_GE(looped, 4);  // bass, sub, pads, lead sustain
}

// ---- the score notation

namespace {

// The place in this list plus one is the sample number in the parsed cells: kick is 1, bass 8,
// lead 9. Reordering it breaks the expected cells below.
const std::vector<std::string> Keys = {"kick", "snare", "hat", "openhat", "hit", "tom", "riser", "bass", "lead"};

struct Parsed {
    std::vector<modwriter::Pattern> Patterns;
    std::vector<uint8_t> Order;
};

Parsed Parse(const std::string& text)
{
    Parsed out;
    compose::ParseScore(text, Keys, out.Patterns, out.Order);
    return out;
}

}  // namespace

TEST(ScoreNotation, WritesNotesDrumsEffectsTranspositionsAndRepeats)
{
    Parsed song = Parse(R"(
phrase riff   @bass A-1 . C#2/C20 /A02 | k*2 .*10   // a comment
phrase hold   @lead G-3 .*15
pattern b
  1 riff+2=30 riff-9 [ @lead B-3/037 .*15 ]*2
pattern a
  2 hold*4
  4 [ . ]*64
order a b a
)");
    ASSERT_EQ(song.Patterns.size(), 2u);
    EXPECT_EQ(song.Order, (std::vector<uint8_t>{0, 1, 0}));  // numbered as first played

    // Pattern `a` comes first although `b` is written first, because `a` opens the order.
    const modwriter::Pattern& a = song.Patterns[0];
    for (int r = 0; r < 64; r++) {
        EXPECT_EQ(a[r][1].Period, r % 16 == 0 ? 143 : 0) << r;  // G-3
        EXPECT_EQ(a[r][0].Period, 0) << r;
        EXPECT_EQ(a[r][3].Period, 0) << r;
    }
    EXPECT_EQ(a[0][1].Sample, 9);

    struct Expect {
        int Row;
        uint8_t Sample;
        uint16_t Period;
        uint8_t Effect, Param;
    };
    // Cells of channel 1 in pattern `b`: riff+2=30 fills rows 0 to 15, riff-9 rows 16 to 31, and
    // the bracketed lead phrase starts at 32 and 48. The volume after `=` is hexadecimal and
    // becomes effect C on notes without an effect of their own, so row 2 keeps C20 and row 3,
    // which has no note, keeps A02.
    const Expect cells[] = {
        {0, 8, 453, 0xC, 0x30},   // A-1 + 2 = B-1, given the volume
        {1, 0, 0, 0, 0},
        {2, 8, 360, 0xC, 0x20},   // C#2 + 2 = D#2, keeps its own effect
        {3, 0, 0, 0xA, 0x02},
        {4, 1, 214, 0xC, 0x30},   // the kick is never transposed
        {5, 1, 214, 0xC, 0x30},
        {6, 0, 0, 0, 0},
        {16, 8, 856, 0, 0},       // A-1 - 9 = C-1
        {18, 8, 678, 0xC, 0x20},  // C#2 - 9 = E-1
        {20, 1, 214, 0, 0},
        {32, 9, 113, 0x0, 0x37},  // arpeggio kept
        {48, 9, 113, 0x0, 0x37},
        {63, 0, 0, 0, 0},
    };
    for (const Expect& e : cells) {
        const modwriter::Cell& cell = song.Patterns[1][e.Row][0];
        EXPECT_EQ(cell.Sample, e.Sample) << "row " << e.Row;
        EXPECT_EQ(cell.Period, e.Period) << "row " << e.Row;
        EXPECT_EQ(cell.Effect, e.Effect) << "row " << e.Row;
        EXPECT_EQ(cell.Param, e.Param) << "row " << e.Row;
    }
}

TEST(ScoreNotation, RefusesFaultsWithTheirLine)
{
    const char* const full = "phrase bar .*16\n";
    struct Case {
        std::string Text, Message;
    };
    // Several texts also lack an order, yet expect the message about the phrase, so that fault has
    // to be reported first. Transposition is checked where a phrase is used: B-3 is a good note
    // until x+1 raises it. Volume 41 is hexadecimal for 65, one above the highest.
    const Case cases[] = {
        {"pattern p\n  1 bar*3\norder p\n", "line 3: channel 1 has 48 rows"},
        {"pattern p\n  1 bar*5\norder p\n", "has 80 rows"},
        {"pattern p\n  1 nope*4\norder p\n", "unknown phrase \"nope\""},
        {"phrase x @bass H-2 .*15\n", "bad note \"H-2\""},
        {"phrase x @bass E#2 .*15\n", "bad note \"E#2\""},
        {"phrase x @bass C-4 .*15\n", "bad note \"C-4\""},
        {"phrase x C-2 .*15\n", "before any @instrument"},
        {"phrase x @flute C-2\n", "unknown instrument \"flute\""},
        {"phrase x q .*15\n", "unknown drum \"q\""},
        {"phrase x @bass C-2/D00\n", "players disagree"},
        {"phrase x @bass C-2/B00\n", "players disagree"},
        {"phrase x @bass C-2/E61\n", "players disagree"},
        {"phrase x /F03\n", "players disagree"},
        {"phrase x @bass C-2/C4\n", "bad effect"},
        {"phrase x .*0\n", "bad repeat"},
        {"phrase x @bass B-3 .*15\npattern p\n  1 x+1*4\norder p\n", "outside C-1..B-3"},
        {"phrase x @bass C-1 .*15\npattern p\n  1 x-1*4\norder p\n", "outside C-1..B-3"},
        {"pattern p\n  1 bar=41*4\norder p\n", "bad volume"},
        {"pattern p\n  1 [ . .*63\norder p\n", "without \"]\""},
        {"pattern p\n  5 bar*4\norder p\n", "starts with its channel"},
        {"pattern p\n  1 bar*4\n  1 bar*4\norder p\n", "given twice"},
        {"phrase bar .*16\n", "defined twice"},
        {"pattern p\n  1 bar*4\norder q\n", "missing pattern \"q\""},
        {"pattern p\n  1 bar*4\npattern q\n  1 bar*4\norder p\n", "\"q\" is never played"},
        {"pattern p\n  1 bar*4\n", "no order"},
    };
    for (const Case& c : cases) {
        try {
            Parse(full + c.Text);
            // Does not end the test, so the remaining cases are still tried.
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const compose::ScoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what() << "\nfor: " << c.Text;
        }
    }
    EXPECT_THROW(Parse("C-2\n"), compose::ScoreError);  // outside any block
}

// ---- the module writer

namespace {

// A valid module that touches the writer's special cases: a title that is too long, an odd sample
// length, a negative finetune, a volume above 64, an empty slot between two used ones, and a note
// in the very last cell. The loop of 2 + 8 bytes fits only once the 9 bytes are padded to 10.
modwriter::Module SmallModule()
{
    modwriter::Module m;
    m.Title = "a title longer than twenty";
    modwriter::Sample looped;
    looped.Name = "looped";
    looped.Data = std::vector<int8_t>(9, 5);  // odd: padded
    looped.LoopStart = 2;
    looped.LoopLength = 8;
    looped.Finetune = -3;
    looped.Volume = 70;
    modwriter::Sample once;
    once.Name = "once";
    once.Data = {9, 9, 9, 9};
    m.Samples = {looped, modwriter::Sample{}, once};
    m.Patterns.resize(2);
    m.Patterns[1][63][3] = {3, 113, 0xC, 0x20};
    m.Order = {1, 0, 1};
    return m;
}

}  // namespace

TEST(ModWriter, WritesHeadersPatternsAndSamples)
{
    std::vector<uint8_t> b = modwriter::WriteModule(SmallModule());
    // A header of 1084 bytes, two patterns of 64 rows * 4 channels * 4 bytes, then 10 and 4 bytes
    // of samples; the empty slot adds none.
    ASSERT_EQ(b.size(), 1084u + 2 * 1024 + 10 + 4);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 20), "a title longer than ");
    // Looped sample: length 5 words, finetune nibble, volume capped, loop in words.
    EXPECT_EQ(Word(b, 20 + 22), 5u);
    // The finetune is a signed nibble, so -3 is stored as 16 - 3 = 13.
    EXPECT_EQ(b[20 + 24], 0x0D);
    EXPECT_EQ(b[20 + 25], 64);
    EXPECT_EQ(Word(b, 20 + 26), 1u);
    EXPECT_EQ(Word(b, 20 + 28), 4u);
    // Empty slot: silent, loop length 1.
    EXPECT_EQ(Word(b, 50 + 22), 0u);
    EXPECT_EQ(b[50 + 25], 0);
    EXPECT_EQ(Word(b, 50 + 28), 1u);
    // Unlooped: loop 0/1 and its first word zeroed.
    EXPECT_EQ(Word(b, 80 + 26), 0u);
    EXPECT_EQ(Word(b, 80 + 28), 1u);
    EXPECT_EQ(b[950], 3);
    EXPECT_EQ(b[951], 0x7F);
    EXPECT_EQ(b[952], 1);
    EXPECT_EQ(b[953], 0);
    EXPECT_EQ(b[954], 1);
    for (int i = 3; i < 128; i++) ASSERT_EQ(b[952 + i], 0);
    EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), "M.K.");
    // The last cell of pattern 1 starts 255 * 4 = 1020 bytes into it, right before the sample
    // data.
    size_t cell = 1084 + 1024 + (63 * 4 + 3) * 4;
    // The sample number is split: its high nibble shares this byte with the top bits of the
    // period, its low nibble shares the third byte with the effect. Sample 3 with effect C thus
    // gives 0x00 here and 0x3C there.
    EXPECT_EQ(b[cell], 0x00);
    EXPECT_EQ(b[cell + 1], 113);
    EXPECT_EQ(b[cell + 2], 0x3C);
    EXPECT_EQ(b[cell + 3], 0x20);
    size_t data = 1084 + 2 * 1024;
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + data, b.begin() + data + 10),
              (std::vector<uint8_t>{5, 5, 5, 5, 5, 5, 5, 5, 5, 0}));
    // Players go on repeating the first word of an unlooped sample, so it has to be silent.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + data + 10, b.end()), (std::vector<uint8_t>{0, 0, 9, 9}));
}

TEST(ModWriter, RefusesWhatPlayersWouldMisread)
{
    struct Case {
        const char* What;
        void (*Spoil)(modwriter::Module&);
    };
    // Each change breaks one rule of the small module. Order 1, 1 leaves pattern 0 unplayed, and 2
    // names a third pattern where there are two. A loop of 2 + 10 bytes passes the padded end at
    // 10, while 1 + 8 would fit and is refused for its odd start. A loop of 2 bytes is one word,
    // the length that marks an unlooped sample. Finetune 8 does not fit a signed nibble, which
    // ends at 7.
    const Case cases[] = {
        {"unused pattern", [](modwriter::Module& m) { m.Order = {1, 1}; }},
        {"missing pattern", [](modwriter::Module& m) { m.Order.push_back(2); }},
        {"no order", [](modwriter::Module& m) { m.Order.clear(); }},
        {"low period", [](modwriter::Module& m) { m.Patterns[0][0][0].Period = 107; }},
        {"high period", [](modwriter::Module& m) { m.Patterns[0][0][0].Period = 908; }},
        {"sample number", [](modwriter::Module& m) { m.Patterns[0][0][0].Sample = 32; }},
        {"loop past the end", [](modwriter::Module& m) { m.Samples[0].LoopLength = 10; }},
        {"odd loop", [](modwriter::Module& m) { m.Samples[0].LoopStart = 1; }},
        {"one-word loop", [](modwriter::Module& m) { m.Samples[0].LoopLength = 2; }},
        {"finetune", [](modwriter::Module& m) { m.Samples[0].Finetune = 8; }},
        {"32 samples", [](modwriter::Module& m) { m.Samples.resize(32, m.Samples[2]); }},
    };
    for (const Case& c : cases) {
        // A new module for each case, so the faults do not add up.
        modwriter::Module m = SmallModule();
        c.Spoil(m);
        EXPECT_THROW(modwriter::WriteModule(m), std::invalid_argument) << c.What;
    }
    // Shows that the throws above come from the changes and not from the module they start from.
    EXPECT_NO_THROW(modwriter::WriteModule(SmallModule()));
}
