// Writes four-channel ProTracker "M.K." modules: samples, patterns, order list.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modwriter {

struct Sample {
    std::string Name;
    std::vector<int8_t> Data;   // padded to an even length when written
    uint8_t Volume = 64;        // 0..64
    int8_t Finetune = 0;        // -8..7
    uint32_t LoopStart = 0;     // in bytes, even
    uint32_t LoopLength = 0;    // in bytes, even, not 2; 0 = not looped
};

struct Cell {
    uint8_t Sample = 0;         // 1..31, 0 = none
    uint16_t Period = 0;        // 0 = no note
    uint8_t Effect = 0;
    uint8_t Param = 0;
};

constexpr int Rows = 64;
constexpr int Channels = 4;
using Pattern = std::array<std::array<Cell, Channels>, Rows>;  // [row][channel]

struct Module {
    std::string Title;
    std::vector<Sample> Samples;    // at most 31; slot k + 1 is Samples[k]
    std::vector<Pattern> Patterns;  // at most 64
    std::vector<uint8_t> Order;     // 1..128 entries
    uint8_t Restart = 0x7F;         // the restart byte; 7Fh keeps older trackers' rules away
};

// Period of a note at finetune 0; octave 1..3, semitone 0 (C) .. 11 (B).
uint16_t NotePeriod(int octave, int semitone);

// The file image. Unlooped samples get loop start 0, loop length 1 word and their first
// two bytes zeroed; empty slots loop length 1 and volume 0; the restart byte is 7Fh unless set.
// These keep players from taking the file for an older tracker's.
std::vector<uint8_t> WriteModule(const Module& module);
bool SaveModule(const Module& module, const std::string& path);

}  // namespace modwriter
