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
