// What a capture run says on the terminal: the progress line with its time left while it
// runs, and the sizes and lengths its closing lines give.
#pragma once
#include <cstdint>
#include <string>

// What the line knows of the run, and samples of its pace so far for the time left.
struct ProgressPace {
    // `fps` of the show's virtual time; `keyAt` the frame a --press-key-at key comes
    // before, -1 for none.
    explicit ProgressPace(uint32_t fps = 70, int64_t keyAt = -1) : Fps(fps), KeyAt(keyAt) {}
    uint32_t Fps;
    int64_t KeyAt;
    // (elapsed, work finished) at least SpacingMs apart, the whole run in at most 64:
    // when they are full, every other one goes and the spacing doubles.
    uint64_t Ms[64];
    double Work[64];
    uint32_t Count = 0;
    uint64_t SpacingMs = 250;
    uint64_t EndFrame = 0;  // the frame the music ended at; 0: not yet
    // Every frame weighs the same, not what one encoder spends on its song position.
    bool FramesAlike = false;
};
// `frames` have been made by the show, `done` of them finished by the capture (written,
// or taken by the encoder): the time left is counted from the capture's pace.
std::string FormatProgress(uint16_t position, uint16_t row, uint64_t frames, uint64_t done, uint64_t elapsedMs,
                           ProgressPace& pace);

// "3:37.18": minutes, seconds and hundredths.
std::string FormatLength(uint64_t ms);
// "412.3 MB".
std::string FormatMegabytes(uint64_t bytes);
// "wrote PATH: 412.3 MB, 3:37.18, 15203 frames".
std::string FormatWrittenLine(const std::string& path, uint64_t bytes, uint64_t frames, uint32_t fps);
