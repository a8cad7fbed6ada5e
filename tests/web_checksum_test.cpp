// The web page's frame checksum must be zlib's CRC-32, or its lines cannot be compared
// with the Linux program's.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/web/web.h"

TEST(WebChecksum, IsTheStandardCrc32)
{
    const char* check = "123456789";
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check), std::strlen(check)), 0xCBF43926u);
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

TEST(WebChecksum, AgreesWithZlibAroundTheStepLength)
{
    // Lengths on both sides of the 16-byte step, and a frame's length of both formats.
    std::vector<uint8_t> data(320 * 400 + 8);  // room for the largest length at every offset
    uint32_t x = 12345;
    for (uint8_t& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    for (size_t length : {1u, 3u, 15u, 16u, 17u, 31u, 32u, 33u, 255u, 64000u, 128000u}) {
        for (size_t offset : {0u, 1u, 7u}) {
            uint32_t expected = uint32_t(crc32(0, data.data() + offset, uInt(length)));
            EXPECT_EQ(Crc32(data.data() + offset, length), expected) << "length " << length << " offset " << offset;
        }
    }
}
