/*
 * Sizes chunks from the show's length and the encoder count, then cuts the scenes to that size,
 * holding no state between calls.
 */
#include "platform/capture/chunks.h"

#include <algorithm>
#include <limits>

ChunkRule ChunkRuleFor(int64_t frames, int32_t fps, int32_t encoders)
{
    constexpr int64_t ChunksPerEncoder = 4;
    int64_t rate = std::max<int64_t>(fps, 1), share = ChunksPerEncoder * std::max<int32_t>(encoders, 1);
    // Rounded up, then held to two seconds: 900 frames at 30 fps for 8 encoders give 29, raised to
    // 60.
    int64_t longest = std::max<int64_t>((std::max<int64_t>(frames, 0) + share - 1) / share, 2 * rate);
    return {int32_t(std::min<int64_t>(longest, std::numeric_limits<int32_t>::max())), int32_t(rate)};
}

std::vector<Chunk> PlanChunks(const std::vector<int32_t>& sceneStarts, int32_t frames, const ChunkRule& rule,
                              bool ended)
{
    std::vector<Chunk> chunks;
    if (frames < 1) return chunks;
    int64_t longest = std::max(rule.Longest, 1);
    int64_t first = 1, end = int64_t(frames) + 1;  // first: of the scene, with short ones just before it
    for (size_t i = 0; i <= sceneStarts.size(); i++) {
        // Clamping turns a start that is out of order or past the end into an empty scene, skipped
        // below.
        int64_t next = i < sceneStarts.size() ? std::clamp<int64_t>(sceneStarts[i], first, end) : end;
        // The show's end closes whatever is open, however short.
        if (next == first || ((next < end || !ended) && next - first < rule.Shortest)) continue;
        int64_t length = next - first, parts = (length + longest - 1) / longest;
        for (int64_t p = 0; p < parts; p++) {
            // Both bounds come from the whole length, so neighbours meet without gap or overlap:
            // 10 frames with a longest of 4 become 3, 3 and 4.
            int64_t from = first + length * p / parts, to = first + length * (p + 1) / parts;
            chunks.push_back({int32_t(from), int32_t(to - from)});
        }
        first = next;
    }
    return chunks;
}
