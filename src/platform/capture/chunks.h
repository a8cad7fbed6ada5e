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
// four chunks an encoder, so that the last to finish keeps the others waiting for a
// quarter of one encoder's share at most; never under two seconds, where a key frame a
// chunk would cost more than the balance gains. A scene of under a second is no chunk.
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
