// What --record makes: the settings, the table of containers and codecs, and the ffmpeg
// argument vector that follows from them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RecordSettings {
    std::string Container;  // mp4, mkv or webm
    std::string Codec;      // av1 or h264; empty: the container's default
    uint32_t Fps = 70;
    uint32_t Width = 1600, Height = 1200;  // the upscaled picture
    int32_t Crf = -1;                      // -1: the container's default
    bool Lossless = false;                 // native 320x400 RGB, 4:3 display aspect (mkv)
    uint32_t AudioBits = 16, AudioChannels = 2;  // of the sound on descriptor 3
    uint32_t EncoderTimeout = 30;  // seconds the encoder may take nothing before it is given up; 0: no limit
};

// The ffmpeg argument vector: the 320x400 RGB frames on standard input and, when
// `audioRate` is not 0, the sound at that rate on descriptor 3.
std::vector<std::string> RecordArguments(const RecordSettings& settings, uint32_t audioRate,
                                         const std::string& output);
// mp4, mkv or webm from the file name's extension; empty when it is none of them.
std::string RecordContainer(const std::string& file);
// The highest --crf the container's encoder takes (mp4 for an unknown container).
int32_t RecordMaxCrf(const std::string& container, const std::string& codec);
// Whether `container` can be recorded with `codec`, and the codecs it can, as "av1 or h264".
bool RecordHasCodec(const std::string& container, const std::string& codec);
std::string RecordCodecs(const std::string& container);

// Every frame goes to ffmpeg as 320x400 RGB; 200-line frames repeat each row.
constexpr size_t RecordFrameBytes = size_t(320) * 400 * 3;
