// The frames of an AV1 stream as ffmpeg's obu muxer writes it: OBUs each with its size,
// every temporal unit (one shown frame) led by a temporal delimiter. A chunk's encoder
// is known to have encoded a frame when its unit comes out, and to have finished the
// chunk when every frame's has.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class ObuFrameCounter {
public:
    // The next bytes of the stream, in pieces of any size.
    void Take(const uint8_t* data, size_t size);
    uint64_t Frames() const { return Count; }
    // Where each frame's temporal unit begins in the stream.
    const std::vector<uint64_t>& FrameStarts() const { return Starts; }
    // The stream so far is whole OBUs with their sizes, nothing else.
    bool Whole() const { return !Broken && At == Header; }

private:
    enum Part { Header, Extension, Size, Payload };
    Part At = Header;
    bool HasExtension = false, Broken = false;
    uint64_t Left = 0, Count = 0, Offset = 0;
    std::vector<uint64_t> Starts;
    uint32_t Shift = 0;
};
