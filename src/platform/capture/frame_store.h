// The frames of a recording in chunks between the show, which renders each once and far
// ahead of the encoders, and the chunk's encoder that takes it. The show waits while the
// store is full, unless every frame there is still without a chunk: those wait for their
// scene to end, and nothing else would make room.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/frame.h"

struct StoredFrame {
    uint16_t Height = 0;
    uint8_t Palette[256][3];
    std::vector<uint8_t> Pixels;  // Height lines of 320
};

class FrameStore {
public:
    explicit FrameStore(uint64_t frames) : Cap(frames) {}
    // Keeps frame `number` (from 1, in order). Waits while the store is full, asking
    // `stop` between waits; false when it says so or the store was given up.
    bool Put(uint64_t number, const DisplayFrame& frame, bool (*stop)());
    // Frames before `end` now have a chunk.
    void Planned(uint64_t end);
    // Frame `number` once it is there, handed over; false when the store was given up.
    bool Take(uint64_t number, StoredFrame& frame);
    // Every wait ends, and every later call fails.
    void GiveUp();

private:
    std::mutex Lock;
    std::condition_variable Changed;
    std::map<uint64_t, StoredFrame> Frames;
    const uint64_t Cap;
    uint64_t PlannedEnd = 1;
    bool GivenUp = false;
};
