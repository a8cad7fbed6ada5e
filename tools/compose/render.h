// Plays a module through libxmp the way the show's player does, tick by tick.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace compose {

struct RowStart {
    int Position, Row;
    size_t Frame;  // stereo frame at which the row's first tick begins
};

struct Rendering {
    std::string Type;             // libxmp's name for the format, e.g. "Protracker M.K."
    std::vector<int16_t> Audio;   // interleaved stereo, 16-bit
    std::vector<RowStart> Rows;
};

// One pass of the song at `rate` Hz, default amplification and ProTracker mode; stops
// where the player wraps to an earlier position. Empty Type and `error` set on failure.
// `solo` 0..3 mutes the other channels.
Rendering RenderModule(const std::vector<uint8_t>& bytes, int rate, std::string& error, int solo = -1);

bool WriteWav(const std::string& path, const std::vector<int16_t>& stereo, int rate);

}  // namespace compose
