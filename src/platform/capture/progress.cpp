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

// Time left at the pace of the last ten seconds: the encoder's speed changes from scene
// to scene, so the whole run's average misleads.
static int64_t RemainingMs(ProgressPace& pace, uint64_t elapsedMs, uint32_t done, uint32_t total)
{
    constexpr uint32_t Slots = sizeof pace.Ms / sizeof pace.Ms[0];
    uint32_t newest = (pace.Next + Slots - 1) % Slots;
    if (pace.Count == 0 || elapsedMs >= pace.Ms[newest] + 250) {
        pace.Ms[pace.Next] = elapsedMs;
        pace.Done[pace.Next] = done;
        pace.Next = (pace.Next + 1) % Slots;
        if (pace.Count < Slots) pace.Count++;
    }
    if (done >= total) return 0;
    // The oldest sample of the last ten seconds.
    uint32_t from = (pace.Next + Slots - pace.Count) % Slots;
    while (pace.Ms[from] + 10000 < elapsedMs) from = (from + 1) % Slots;
    if (done <= pace.Done[from] || elapsedMs < pace.Ms[from] + 1000) return -1;
    return int64_t(uint64_t(total - done) * (elapsedMs - pace.Ms[from]) / (done - pace.Done[from]));
}

std::string FormatProgress(uint16_t position, uint16_t row, uint64_t frames, uint64_t elapsedMs, ProgressPace& pace)
{
    // The show ends at song position 28.
    const uint32_t total = 28 * 64;
    uint32_t done = uint32_t(position) * 64 + (row > 63 ? 63 : row);
    if (done > total) done = total;
    char bar[21];
    uint32_t filled = done * 20 / total;
    for (uint32_t i = 0; i < 20; i++) bar[i] = i < filled ? '#' : '-';
    bar[20] = 0;
    int64_t left = RemainingMs(pace, elapsedMs, done, total);
    std::string remaining = left < 0 ? "-:--" : Clock(uint64_t(left));
    char text[160];
    std::snprintf(text, sizeof text, "position %2u/28 [%s] frame %llu, elapsed %s, remaining %s", position, bar,
                  (unsigned long long)frames, Clock(elapsedMs).c_str(), remaining.c_str());
    return text;
}
