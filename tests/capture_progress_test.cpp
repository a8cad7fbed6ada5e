#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/capture/progress.h"

TEST(Record, ClosingLineGivesPathSizeAndLength)
{
    struct {
        const char* Path;
        uint64_t Bytes, Frames;
        uint32_t Fps;
        const char* Line;
    } const cases[] = {
        {"show.mp4", 412345678, 15203, 70, "wrote show.mp4: 412.3 MB, 3:37.18, 15203 frames"},
        {"../a b.mkv", 49999, 1, 70, "wrote ../a b.mkv: 0.0 MB, 0:00.01, 1 frames"},
        {"x.webm", 1050000, 35 * 3600, 35, "wrote x.webm: 1.1 MB, 60:00.00, 126000 frames"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatWrittenLine(c.Path, c.Bytes, c.Frames, c.Fps), c.Line);
}

TEST(Progress, LineShowsPositionFramesAndTimes)
{
    struct {
        uint16_t Position, Row;
        uint64_t Frames, ElapsedMs;
        const char* Line;
    } const cases[] = {
        {0, 0, 1, 0, "position  0/28 [--------------------] frame 1, elapsed 0:00, remaining -:--"},
        {7, 0, 4000, 10000, "position  7/28 [#####---------------] frame 4000, elapsed 0:10, remaining 0:30"},
        {14, 32, 9000, 61000, "position 14/28 [##########----------] frame 9000, elapsed 1:01, remaining 0:09"},
        {28, 0, 15000, 3725000, "position 28/28 [####################] frame 15000, elapsed 1:02:05, remaining 0:00"},
        {30, 99, 16000, 1000, "position 30/28 [####################] frame 16000, elapsed 0:01, remaining 0:00"},
    };
    // One call before each at position 0, at most ten seconds before: the time left is
    // the pace since then.
    for (const auto& c : cases) {
        ProgressPace pace{};
        FormatProgress(0, 0, 0, c.ElapsedMs > 10000 ? c.ElapsedMs - 10000 : 0, pace);
        EXPECT_EQ(FormatProgress(c.Position, c.Row, c.Frames, c.ElapsedMs, pace), c.Line);
    }
}

// The time left follows the pace of the last ten seconds, not the run's average.
TEST(Progress, TimeLeftFollowsTheRecentPace)
{
    auto remaining = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
    struct {
        const char* Name;
        uint32_t FastRowsPerSecond, FastSeconds, SlowRowsPerSecond, SlowSeconds;
        const char* Remaining;
    } const cases[] = {
        // 28*64 = 1792 rows. 20 s at 40 rows/s, then 30 s at 10: 692 rows left at 10/s;
        // the average says 0:31.
        {"slows down", 40, 20, 10, 30, "1:09"},
        // 60 s at 10 rows/s, then 10 s at 50: 692 left at 50/s; the average says 1:10.
        {"speeds up", 10, 60, 50, 10, "0:13"},
        {"stalls", 20, 30, 0, 11, "-:--"},
        {"not a second yet", 1000, 0, 0, 0, "-:--"},
    };
    for (const auto& c : cases) {
        ProgressPace pace{};
        std::string line;
        uint64_t ms = 0, rows = 0;
        for (auto [rate, seconds] : {std::pair{c.FastRowsPerSecond, c.FastSeconds}, {c.SlowRowsPerSecond, c.SlowSeconds}})
            for (uint32_t step = 0; step < seconds * 10; step++, ms += 100) {
                line = FormatProgress(uint16_t(rows / 64), uint16_t(rows % 64), 0, ms, pace);
                rows += rate / 10;
            }
        line = FormatProgress(uint16_t(rows / 64), uint16_t(rows % 64), 0, ms, pace);
        EXPECT_EQ(remaining(line), c.Remaining) << c.Name << ": " << line;
    }
}
