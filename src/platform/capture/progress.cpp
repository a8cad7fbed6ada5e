#include "platform/capture/progress.h"

#include <cstdio>

std::string FormatLength(uint64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", (unsigned long long)(ms / 60000),
                  (unsigned long long)(ms / 1000 % 60), (unsigned long long)(ms / 10 % 100));
    return text;
}

std::string FormatMegabytes(uint64_t bytes)
{
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", double(bytes) / 1e6);
    return size;
}

std::string FormatWrittenLine(const std::string& path, uint64_t bytes, uint64_t frames, uint32_t fps)
{
    return "wrote " + path + ": " + FormatMegabytes(bytes) + ", " + FormatLength(fps ? frames * 1000 / fps : 0) + ", " +
           std::to_string(frames) + " frames";
}

static std::string Clock(uint64_t ms)
{
    uint64_t s = ms / 1000;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", (unsigned long long)(s / 3600),
                      (unsigned long long)(s / 60 % 60), (unsigned long long)(s % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", (unsigned long long)(s / 60), (unsigned long long)(s % 60));
    return text;
}

// Seconds each song position took in a whole-show recording (AV1, 1600x1200, seed 1),
// and the closing screen after them: the encoder's work follows what the picture does,
// and the last positions, whose pictures hardly change, cost next to nothing.
static const uint8_t PositionCost[29] = {46, 25, 37, 54, 75, 66, 38, 22, 54, 68, 39, 49, 48, 40, 23,
                                         15, 22, 25, 25, 22, 13, 19, 27, 6,  3,  1,  1,  1,  1};

// The work of the run's first `frames` frames in those units, `perPosition` frames to a
// song position; frames after a key (`keyAt`, -1: none) are of the closing screen.
static double WorkOf(double frames, double perPosition, int64_t keyAt)
{
    double key = keyAt >= 0 && double(keyAt) < frames ? double(keyAt) : frames;
    double work = 0;
    for (uint32_t p = 0; p < 28 && key > 0; p++, key -= perPosition)
        work += PositionCost[p] * (key < perPosition ? key : perPosition) / perPosition;
    double closing = frames - (keyAt >= 0 && double(keyAt) < frames ? double(keyAt) : 28 * perPosition);
    return work + (closing > 0 ? PositionCost[28] * closing / perPosition : 0);
}

// The frames the run will have: the music's rows so far, at the frames each took, and
// the closing screen's two seconds after the last; a key ends the show sooner, with one
// frame for each scene left (eight at most) before the closing screen.
static uint64_t ExpectedFrames(uint32_t rows, uint64_t frames, ProgressPace& pace)
{
    const uint32_t Rows = 28 * 64;
    const uint64_t closing = 2 * uint64_t(pace.Fps) + 1;
    uint64_t total = 0;
    if (rows >= Rows && pace.EndFrame == 0) pace.EndFrame = frames;
    if (pace.EndFrame)
        total = pace.EndFrame + closing;
    else if (rows > 0)
        total = frames * Rows / rows + closing;
    if (pace.KeyAt >= 0 && (total == 0 || uint64_t(pace.KeyAt) + 8 + closing < total))
        total = uint64_t(pace.KeyAt) + 8 + closing;
    return total;
}

// Keeps the sample, thinning the older ones so that the whole run fits.
static void TakeSample(ProgressPace& pace, uint64_t elapsedMs, double work)
{
    constexpr uint32_t Slots = sizeof pace.Ms / sizeof pace.Ms[0];
    if (pace.Count > 0 && elapsedMs < pace.Ms[pace.Count - 1] + pace.SpacingMs) return;
    if (pace.Count == Slots) {
        for (uint32_t i = 0; i < Slots / 2; i++) {
            pace.Ms[i] = pace.Ms[2 * i];
            pace.Work[i] = pace.Work[2 * i];
        }
        pace.Count = Slots / 2;
        pace.SpacingMs *= 2;
    }
    pace.Ms[pace.Count] = elapsedMs;
    pace.Work[pace.Count] = work;
    pace.Count++;
}

// Time left: the work still to do, at the pace the capture has finished work over the
// later half of the run (two minutes at least). Counted in frames alone, the estimate
// swung threefold with the scenes; a shorter stretch swings with each scene's own cost
// left over; the later half follows a machine that has become slower or faster.
static int64_t RemainingMs(ProgressPace& pace, uint32_t rows, uint64_t frames, uint64_t done, uint64_t elapsedMs)
{
    uint64_t total = ExpectedFrames(rows, frames, pace);
    double perPosition = pace.EndFrame ? double(pace.EndFrame) / 28 : rows ? double(frames) * 64 / rows : 0;
    auto workOf = [&](double f) { return pace.FramesAlike ? f : WorkOf(f, perPosition, pace.KeyAt); };
    double work = perPosition > 0 ? workOf(double(done)) : 0;
    TakeSample(pace, elapsedMs, work);
    if (total > 0 && done >= total) return 0;
    uint64_t window = elapsedMs / 2 > 120000 ? elapsedMs / 2 : 120000;
    uint32_t from = 0;
    while (from + 1 < pace.Count && pace.Ms[from] + window < elapsedMs) from++;
    if (total == 0 || work <= pace.Work[from] || elapsedMs < pace.Ms[from] + 1000) return -1;
    double left = workOf(double(total)) - work;
    return int64_t(left * double(elapsedMs - pace.Ms[from]) / (work - pace.Work[from]));
}

std::string FormatProgress(uint16_t position, uint16_t row, uint64_t frames, uint64_t done, uint64_t elapsedMs,
                           ProgressPace& pace)
{
    // The show ends at song position 28.
    const uint32_t total = 28 * 64;
    uint32_t rows = uint32_t(position) * 64 + (row > 63 ? 63 : row);
    if (rows > total) rows = total;
    char bar[21];
    uint32_t filled = rows * 20 / total;
    for (uint32_t i = 0; i < 20; i++) bar[i] = i < filled ? '#' : '-';
    bar[20] = 0;
    int64_t left = RemainingMs(pace, rows, frames, done, elapsedMs);
    std::string remaining = left < 0 ? "-:--" : Clock(uint64_t(left));
    char text[160];
    std::snprintf(text, sizeof text, "position %2u/28 [%s] frame %llu, elapsed %s, remaining %s", position, bar,
                  (unsigned long long)frames, Clock(elapsedMs).c_str(), remaining.c_str());
    return text;
}
