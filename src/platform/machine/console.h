// The console beside the text the show writes: the progress line of a capture run,
// which gives way to any other text and comes back under it.
#pragma once
#include <cstdint>

// `fps` and `keyAt` (the --press-key-at frame, -1: none) let the time left see the end.
void ConsoleShowProgress(bool shown, uint32_t fps, int64_t keyAt);
bool ConsoleHasProgress();
// At a frame boundary: the line, at most ten times a second.
void ConsoleProgress(uint64_t frames, uint64_t nowNs, uint64_t originNs);
// The line again at `nowNs`, the show rendered: its encoding goes on.
void ConsoleProgressGoesOn(uint64_t nowNs);
void ConsoleClearProgress();
