/*
 * Computes a CRC-32 by table lookup, building the tables on first use, then folding 16-byte blocks
 * and finishing byte by byte.
 */
#include "platform/web/web.h"

// Sixteen bytes a step through sixteen tables: the checksum of every frame must not slow
// the virtual run down.
constexpr int Slices = 16;
// Tables[t][b] is the effect of byte b followed by t zero bytes.
static uint32_t Tables[Slices][256];

static void BuildTables()
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        Tables[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++)
        for (int t = 1; t < Slices; t++) Tables[t][i] = (Tables[t - 1][i] >> 8) ^ Tables[0][Tables[t - 1][i] & 0xFF];
}

uint32_t Crc32(const uint8_t* data, size_t length)
{
    // Entry 1 is nonzero once built, so it doubles as the flag.
    if (Tables[0][1] == 0) BuildTables();
    uint32_t c = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + Slices <= length; i += Slices) {
        const uint8_t* p = data + i;
        uint32_t first = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        uint32_t next = 0;
        // Byte 0 has 15 bytes after it in the block, hence table 15.
        for (int k = 0; k < 4; k++) next ^= Tables[Slices - 1 - k][(first >> (8 * k)) & 0xFF];
        for (int k = 4; k < Slices; k++) next ^= Tables[Slices - 1 - k][p[k]];
        c = next;
    }
    // Takes the last 0 to 15 bytes; empty input yields 0.
    for (; i < length; i++) c = Tables[0][(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
