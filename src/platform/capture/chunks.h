// Where a recording made by several encoders at once cuts the show into chunks: each
// chunk starts on a key frame, so the chunks join into one video without re-encoding.
#pragma once
#include <cstdint>
#include <vector>

struct ChunkRule {
    int32_t Longest;   // no chunk is longer
    int32_t Shortest;  // a scene shorter than this goes with the scene after it
};

// The rule for a show of about `frames` frames at `fps` shared by `encoders` encoders:
// four chunks an encoder, as the end, where encoders run out of chunks and the last one
// runs alone, lasts about one chunk; never under two seconds, as each chunk pays for an
// encoder's start. A scene of under a second is no chunk of its own.
ChunkRule ChunkRuleFor(int64_t frames, int32_t fps, int32_t encoders);

struct Chunk {
    int32_t First, Frames;
};

// Frames 1..`frames` as chunks: every scene (from each of `sceneStarts`, ascending, to the
// next) cut into the fewest equal stretches no longer than the rule's longest. A scene
// alone decides its own chunks, so those of the scenes rendered so far (`ended` false: a
// short one at the end waits for the scene after it) are those of the whole show; a
// recording hands a scene's chunks out as soon as the next scene begins.
std::vector<Chunk> PlanChunks(const std::vector<int32_t>& sceneStarts, int32_t frames, const ChunkRule& rule,
                              bool ended);
