#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/capture/chunks.h"

namespace {

// The first frame of each scene in the --seed 1 show (its trace), and its length: the
// one-frame pause before the picture that comes into focus among them.
const std::vector<int32_t> SeedOneScenes = {1, 548, 4286, 7537, 10763, 10764, 11569, 11737, 12913, 15064};
constexpr int32_t SeedOneFrames = 15203;

}  // namespace

TEST(ChunkPlan, SeedOneShowCutsAtItsScenesIntoEqualStretches)
{
    for (int32_t encoders : {1, 2, 7, 15, 64}) {
        SCOPED_TRACE(encoders);
        ChunkRule rule = ChunkRuleFor(SeedOneFrames, 70, encoders);
        std::vector<Chunk> chunks = PlanChunks(SeedOneScenes, SeedOneFrames, rule, true);
        ASSERT_FALSE(chunks.empty());
        // Frame 1 to the last, each once.
        int32_t next = 1;
        for (const Chunk& c : chunks) {
            EXPECT_EQ(c.First, next);
            EXPECT_GE(c.Frames, rule.Shortest) << c.First;
            EXPECT_LE(c.Frames, rule.Longest) << c.First;
            next = c.First + c.Frames;
        }
        EXPECT_EQ(next, SeedOneFrames + 1);
        // Every scene cut begins a chunk, but for the one frame's pause, which goes with the
        // scene after it.
        for (int32_t cut : SeedOneScenes) {
            bool begins = std::any_of(chunks.begin(), chunks.end(), [&](const Chunk& c) { return c.First == cut; });
            EXPECT_EQ(begins, cut != 10764) << cut;
        }
        // Four chunks an encoder, and one more at most for each scene, until chunks reach
        // two seconds.
        int32_t shares = std::min<int32_t>(4 * encoders, SeedOneFrames / 140);
        EXPECT_GE(int32_t(chunks.size()), shares);
        EXPECT_LE(int32_t(chunks.size()), shares + int32_t(SeedOneScenes.size()));
    }
}

TEST(ChunkPlan, ScenesSoFarGiveTheWholeShowsChunks)
{
    ChunkRule rule = ChunkRuleFor(SeedOneFrames, 70, 15);
    std::vector<Chunk> whole = PlanChunks(SeedOneScenes, SeedOneFrames, rule, true);
    for (size_t seen = 1; seen < SeedOneScenes.size(); seen++) {
        // the scenes begun so far, the last of them only begun
        std::vector<int32_t> begun(SeedOneScenes.begin(), SeedOneScenes.begin() + long(seen) + 1);
        std::vector<Chunk> sofar = PlanChunks(begun, begun.back() - 1, rule, false);
        ASSERT_LE(sofar.size(), whole.size());
        EXPECT_EQ(sofar.empty() ? 1 : sofar.back().First + sofar.back().Frames,
                  SeedOneScenes[seen] == 10764 ? 10763 : SeedOneScenes[seen]) << seen;
        for (size_t i = 0; i < sofar.size(); i++) {
            EXPECT_EQ(sofar[i].First, whole[i].First) << seen;
            EXPECT_EQ(sofar[i].Frames, whole[i].Frames) << seen;
        }
    }
}

TEST(ChunkPlan, OddScenesAndCountsStayInsideTheShow)
{
    ChunkRule rule = {10, 3};
    struct Case {
        std::vector<int32_t> scenes;
        int32_t frames;
        std::vector<int32_t> firsts, lengths;
    } cases[] = {
        {{1}, 25, {1, 9, 17}, {8, 8, 9}},                   // equal stretches, none over 10
        {{1, 5, 6, 20}, 21, {1, 5, 12, 20}, {4, 7, 8, 2}},  // a one-frame scene joins the next; the end closes a short one
        {{}, 4, {1}, {4}},                                  // no scene listed: one
        {{20, 3, 3, -5, 99}, 12, {1, 7}, {6, 6}},           // past the end, then out of order: one scene
        {{1, 2}, 0, {}, {}},                                // no frames
        {{1, 2}, -7, {}, {}},
    };
    // Not yet ended, a short stretch at the end is no chunk yet.
    std::vector<Chunk> open = PlanChunks({1, 5, 6}, 5, rule, false);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].Frames, 4);
    for (const Case& c : cases) {
        std::vector<Chunk> chunks = PlanChunks(c.scenes, c.frames, rule, true);
        std::vector<int32_t> firsts, lengths;
        for (const Chunk& k : chunks) {
            firsts.push_back(k.First);
            lengths.push_back(k.Frames);
        }
        EXPECT_EQ(firsts, c.firsts) << c.frames;
        EXPECT_EQ(lengths, c.lengths) << c.frames;
    }
}

TEST(ChunkPlan, RuleStaysUsableForAnyCounts)
{
    struct Case {
        int64_t frames;
        int32_t fps, encoders;
        int32_t longest, shortest;
    } cases[] = {
        {15203, 70, 15, 254, 70},                  // a quarter of each encoder's share
        {15203, 70, 0, 3801, 70},                  // no encoders counted: one
        {15203, 70, -3, 3801, 70},
        {0, 70, 15, 140, 70},                      // nothing to share: two seconds
        {100, 0, 4, 7, 1},                         // no rate: one frame a second
        {int64_t(1) << 40, 70, 1, INT32_MAX, 70},  // longer than a count can hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        ChunkRule rule = ChunkRuleFor(c.frames, c.fps, c.encoders);
        EXPECT_EQ(rule.Longest, c.longest);
        EXPECT_EQ(rule.Shortest, c.shortest);
    }
}
