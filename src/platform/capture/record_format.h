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
    int32_t Crf = -1;                      // -1: the quality's, or the container's default
    std::string Quality;                   // of AV1: fast, balanced or small; empty: small
    bool Lossless = false;                 // native 320x400 RGB, 4:3 display aspect (mkv)
    uint32_t AudioBits = 16, AudioChannels = 2;  // of the sound on descriptor 3
    uint32_t EncoderTimeout = 30;  // seconds the encoder may take nothing before it is given up; 0: no limit
    uint64_t ShowFrames = 0;       // about how long the show will be, for the chunks' length; 0: the whole show
};

// The whole show, closing screen included, at 70 frames a second.
constexpr uint32_t ShowSeconds = 218;

// The ffmpeg argument vector: the 320x400 RGB frames on standard input and, when
// `audioRate` is not 0, the sound at that rate on descriptor 3.
std::vector<std::string> RecordArguments(const RecordSettings& settings, uint32_t audioRate,
                                         const std::string& output);
// Whether the recording is encoded in chunks, each by an encoder of its own, joined at the
// end without re-encoding.
bool RecordInChunks(const RecordSettings& settings);
// One chunk's encoder: the chunk's RGB frames on standard input, the video alone as AV1
// OBUs on standard output.
std::vector<std::string> ChunkArguments(const RecordSettings& settings);
// The joiner: the chunks' OBUs one after the other on standard input, copied, and the
// sound (as for RecordArguments) encoded beside them.
std::vector<std::string> JoinArguments(const RecordSettings& settings, uint32_t audioRate, const std::string& output);
// Whether --quality knows `name`, and the names it knows, as "fast, balanced or small".
bool RecordHasQuality(const std::string& name);
std::string RecordQualities();

// mp4, mkv or webm from the file name's extension; empty when it is none of them.
std::string RecordContainer(const std::string& file);
// The highest --crf the container's encoder takes (mp4 for an unknown container).
int32_t RecordMaxCrf(const std::string& container, const std::string& codec);
// Whether `container` can be recorded with `codec`, and the codecs it can, as "av1 or h264".
bool RecordHasCodec(const std::string& container, const std::string& codec);
std::string RecordCodecs(const std::string& container);
// The codec a recording gets: `codec`, or the container's default when it is empty.
std::string RecordCodecOf(const std::string& container, const std::string& codec);

// Every frame goes to ffmpeg as 320x400 RGB; 200-line frames repeat each row.
constexpr size_t RecordFrameBytes = size_t(320) * 400 * 3;
// A frame of `height` (200 or 400) lines of 320 palette indices as those RGB bytes.
void RecordRgb(const uint8_t* pixels, uint32_t height, const uint8_t palette[256][3], uint8_t* rgb);
