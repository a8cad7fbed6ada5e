#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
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

// The time left is the work still to do at the capture's pace: its positions weigh what
// a recording spends on them, and the frames count as the capture finishes them.
TEST(Progress, LineShowsPositionFramesAndTimes)
{
    struct {
        uint16_t Position, Row;
        uint64_t Frames, Done, ElapsedMs;
        const char* Line;
    } const cases[] = {
        {0, 0, 1, 1, 0, "position  0/28 [--------------------] frame 1, elapsed 0:00, remaining -:--"},
        {7, 0, 4000, 4000, 10000, "position  7/28 [#####---------------] frame 4000, elapsed 0:10, remaining 0:15"},
        // The encoder half a scene behind the show: its pace is the run's.
        {7, 0, 4000, 2000, 10000, "position  7/28 [#####---------------] frame 4000, elapsed 0:10, remaining 0:54"},
        {14, 32, 9000, 9000, 61000, "position 14/28 [##########----------] frame 9000, elapsed 1:01, remaining 0:02"},
        {28, 0, 15000, 15000, 3725000, "position 28/28 [####################] frame 15000, elapsed 1:02:05, remaining 0:00"},
        {30, 99, 16000, 16000, 1000, "position 30/28 [####################] frame 16000, elapsed 0:01, remaining 0:00"},
    };
    // One call before each at position 0, at most ten seconds before: the time left is
    // the pace since then.
    for (const auto& c : cases) {
        ProgressPace pace{};
        FormatProgress(0, 0, 0, 0, c.ElapsedMs > 10000 ? c.ElapsedMs - 10000 : 0, pace);
        EXPECT_EQ(FormatProgress(c.Position, c.Row, c.Frames, c.Done, c.ElapsedMs, pace), c.Line);
    }
}

// A run of the show in wall time: `seconds[p]` for song position p (538 frames at 70 frames
// a second), the closing screen's 141 frames at the pace of the last; a key before frame
// `keyAt` (-1: none) ends it as the show does. Gives the time left that the line says
// and the true one, every second from the first minute to the last.
struct TimeLeft {
    uint64_t ElapsedMs;
    int64_t ShownMs, TrueMs;
};
static std::vector<TimeLeft> RunWithTimeLeft(const std::vector<double>& seconds, int64_t keyAt)
{
    struct Step {
        double Ms;
        uint64_t Frame;
        uint32_t Rows;
    };
    // Wall time, frame and row at each frame boundary.
    std::vector<Step> steps;
    double ms = 0;
    uint32_t rows = 0, closingFrames = 0;
    for (uint64_t frame = 1; closingFrames < 141; frame++) {
        uint32_t position = rows / 64;
        bool closing = position >= 28 || (keyAt >= 0 && int64_t(frame) > keyAt);
        ms += 1000.0 * seconds[closing ? 27 : position] / 538;
        if (!closing) rows = uint32_t(frame * 64 / 538);
        steps.push_back({ms, frame, rows});
        closingFrames += closing;
    }
    std::vector<TimeLeft> seen;
    ProgressPace pace(70, keyAt);
    double end = steps.back().Ms;
    size_t at = 0;
    for (uint64_t now = 0; now < uint64_t(end); now += 100) {
        while (at + 1 < steps.size() && steps[at + 1].Ms <= double(now)) at++;
        const Step& s = steps[at];
        std::string line = FormatProgress(uint16_t(s.Rows / 64), uint16_t(s.Rows % 64), s.Frame, s.Frame, now, pace);
        std::string left = line.substr(line.rfind(' ') + 1);
        int64_t shown = -1;
        if (left != "-:--") {
            unsigned a = 0, b = 0, c = 0;
            int n = std::sscanf(left.c_str(), "%u:%u:%u", &a, &b, &c);
            shown = n == 3 ? int64_t(a * 3600 + b * 60 + c) * 1000 : int64_t(a * 60 + b) * 1000;
        }
        if (now % 1000 == 0) seen.push_back({now, shown, int64_t(end) - int64_t(now)});
    }
    return seen;
}

// The seconds each song position took in a whole-show AV1 recording.
static const std::vector<double> RecordedSeconds = {46, 25, 37, 54, 75, 66, 38, 22, 54, 68, 39, 49, 48, 40,
                                                    23, 15, 22, 25, 25, 22, 13, 19, 27, 6,  3,  1,  1,  1};

// The time left holds steady while the pace swings from scene to scene, 1 to 75 s a song
// position, and each scene takes 30% more or less than it did in that recording: after
// the first minute and until the last, within a fifth of the truth.
TEST(Progress, TimeLeftHoldsSteadyWhileThePaceSwings)
{
    std::vector<double> seconds = RecordedSeconds;
    for (size_t p = 0; p < seconds.size(); p++) seconds[p] *= p % 2 ? 1.3 : 0.7;
    std::vector<TimeLeft> seen = RunWithTimeLeft(seconds, -1);
    ASSERT_GT(seen.size(), 600u);
    for (const TimeLeft& t : seen) {
        if (t.ElapsedMs < 60000 || t.TrueMs < 60000) continue;
        ASSERT_GE(t.ShownMs, 0) << t.ElapsedMs;
        EXPECT_NEAR(double(t.ShownMs), double(t.TrueMs), 0.2 * double(t.TrueMs)) << "at " << t.ElapsedMs / 1000 << " s";
    }
}

// A --press-key-at key ends the show sooner: the time left counts to that end, not the
// whole show's.
TEST(Progress, TimeLeftCountsToTheKeysEarlyEnd)
{
    // Twice as fast as that recording.
    std::vector<double> seconds = RecordedSeconds;
    for (double& s : seconds) s /= 2;
    std::vector<TimeLeft> seen = RunWithTimeLeft(seconds, 3000);
    ASSERT_GT(seen.size(), 80u);
    for (const TimeLeft& t : seen) {
        if (t.ElapsedMs < 20000) continue;
        EXPECT_NEAR(double(t.ShownMs), double(t.TrueMs), 2000.0) << "at " << t.ElapsedMs / 1000 << " s";
    }
}

TEST(Progress, NoTimeLeftBeforeASecondOfProgress)
{
    ProgressPace pace{};
    std::string line = FormatProgress(0, 0, 0, 0, 0, pace);
    line = FormatProgress(1, 0, 538, 538, 900, pace);
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), "-:--") << line;
}

// A recording in chunks: the show is rendered long before it is encoded, and the encoders,
// side by side on a stretch of it, finish its frames at a steady pace whatever their song
// position; the time left follows the frames.
TEST(Progress, TimeLeftOfARecordingInChunksFollowsItsFrames)
{
    ProgressPace pace(70, -1);
    pace.FramesAlike = true;
    std::string line;
    for (uint64_t s = 0; s <= 100; s++) line = FormatProgress(28, 0, 15203, s * 76, s * 1000, pace);
    // 15,344 frames with the closing screen, 7,600 done at 76 a second.
    EXPECT_EQ(line, "position 28/28 [####################] frame 15203, elapsed 1:40, remaining 1:41");
}
