// The sound as the sound system mixes it: what the WAV writer and the recording both take.
#pragma once
#include <cstdint>

// Little-endian PCM frames of `Bits` (8 unsigned or 16 signed) and `Channels`.
struct SoundFormat {
    uint32_t Rate = 0;  // 0 until the sound system has announced it
    uint32_t Bits = 16;
    uint32_t Channels = 2;
    uint32_t FrameBytes() const { return Bits / 8 * Channels; }
};
