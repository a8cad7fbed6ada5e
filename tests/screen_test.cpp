/*
 * Checks the copies from a source picture to VGA memory, and the phase offsets that the
 * interleaved copy steps through. Memory is filled with 55h before each run, so bytes outside the
 * expected range are seen to stay unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "video/screen.h"

// Four interleaved copies of one source, one per phase, rebuild the picture at full size.
TEST(InterleavedCopy, FourPhasesCoverEveryPixel)
{
    BuildRowOffsets();
    static uint8_t source[64000];
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) source[y * 320 + x] = uint8_t((x < 160 && y < 100) ? x * 3 + y : 0xEE);
    std::memset(VgaMemory, 0x55, VgaMemorySize);
    // The four phases start at offsets 1, 321, 320 and 0, one for each pixel of a 2 by 2 block.
    for (uint16_t n = 1; n <= 4; n++) CopyScreenInterleaved(InterleavePhase(n), source);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(VgaMemory[y * 320 + x], source[(y / 2) * 320 + x / 2]) << x << "," << y;
    for (uint32_t o = 64000; o < VgaMemorySize; o++) ASSERT_EQ(VgaMemory[o], 0x55);
}

TEST(InterleavedCopy, PhaseCycle)
{
    const uint16_t expected[] = {0, 1, 321, 320, 0, 1};
    for (uint16_t n = 0; n < 6; n++) EXPECT_EQ(InterleavePhase(n), expected[n]);
}

// One unchained screen is 8000 words: exactly 32000 bytes move, from the source offset on.
TEST(CopyScreen, CopiesCountWordsFromTheOffsetAndNothingMore)
{
    static uint8_t source[64000];
    for (uint32_t i = 0; i < 64000; i++) source[i] = uint8_t(i * 7 + i / 256);
    const struct {
        uint16_t Count, Offset;
    } cases[] = {{8000, 0}, {16000, 0}, {1, 5}, {8000, 32000}};
    for (const auto& c : cases) {
        std::memset(VgaMemory, 0x55, VgaMemorySize);
        CopyScreen(source, VgaMemory, c.Count, c.Offset);
        const uint32_t bytes = uint32_t(c.Count) * 4;
        for (uint32_t o = 0; o < VgaMemorySize; o++)
            ASSERT_EQ(VgaMemory[o], o < bytes ? source[c.Offset + o] : 0x55) << c.Count << "@" << c.Offset << " byte " << o;
    }
}
