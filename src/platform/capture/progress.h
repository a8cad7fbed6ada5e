// What a capture run says on the terminal: the progress line with its time left while it
// runs, and the sizes and lengths its closing lines give.
#pragma once
#include <cstdint>
#include <string>

// `pace` keeps the last seconds for the time left.
struct ProgressPace {
    uint64_t Ms[48];  // a sample every 250 ms or more: ten seconds and some
    uint32_t Done[48];
    uint32_t Count, Next;
};
std::string FormatProgress(uint16_t position, uint16_t row, uint64_t frames, uint64_t elapsedMs, ProgressPace& pace);

// "3:37.18": minutes, seconds and hundredths.
std::string FormatLength(uint64_t ms);
// "412.3 MB".
std::string FormatMegabytes(uint64_t bytes);
// "wrote PATH: 412.3 MB, 3:37.18, 15203 frames".
std::string FormatWrittenLine(const std::string& path, uint64_t bytes, uint64_t frames, uint32_t fps);
