#include "video/screen.h"

#include <bit>
#include <cstring>

uint8_t* VScreen1;
uint8_t* VScreen2;
uint8_t* VScreen3;
uint8_t* FontScreen;

uint16_t RowOffset[200];
uint16_t RowOffset80[400];

void BuildRowOffsets()
{
    for (uint16_t y = 0; y <= 199; y++) RowOffset[y] = uint16_t(y * 320);
    for (uint16_t y = 0; y <= 399; y++) RowOffset80[y] = uint16_t(y * 80);
}

void SetMode13h()
{
    BiosSetMode13h();
}

void SetUnchained400()
{
    PortOutWord(0x3C4, 0x0604);  // memory mode: chain-4 off, odd/even off
    PortOutWord(0x3C4, 0x0F02);  // map mask: all four planes
    // With all planes enabled, 32000 word stores clear 64000 addresses of each plane.
    for (uint32_t i = 0; i < 32000; i++) {
        VgaMemory[2 * i] = 0;
        VgaMemory[2 * i + 1] = 0;
    }
    PortOut(0x3C2, 0xA3);        // misc output: sync polarities for 400 lines
    PortOutWord(0x3D4, 0x4009);  // maximum scan line: one scan line per row
    PortOutWord(0x3D4, 0x0014);  // underline location: doubleword addressing off
    PortOutWord(0x3D4, 0xE317);  // mode control: byte addressing
}

void ClearScreen(uint8_t* buffer)
{
    std::memset(buffer, 0, 64000);
}

void CopyScreen(const uint8_t* source, uint8_t* destination, uint16_t count, uint16_t sourceOffset)
{
    std::memcpy(destination, source + sourceOffset, uint32_t(count) * 4);
}

// Pixel s goes to byte 2 s + phase, which is byte phase % 2 of the byte pair s + phase / 2.
// Each pair is written whole, its other byte as it was: a row of pairs then copies as
// words, many at a time.
void CopyScreenInterleaved(uint16_t phase, const uint8_t* source)
{
    static_assert(std::endian::native == std::endian::little, "the first byte of a pair is its low byte");
    const uint16_t shift = (phase % 2) * 8, keep = uint16_t(0xFF00 >> shift);
    for (uint16_t y = 0; y <= 99; y++) {
        const uint8_t* in = source + RowOffset[y];
        uint8_t* out = VgaMemory + 2 * (uint32_t(RowOffset[y]) + phase / 2);
        for (uint16_t x = 0; x <= 159; x++) {
            uint16_t pair;
            std::memcpy(&pair, out + 2 * x, 2);
            pair = uint16_t((pair & keep) | in[x] << shift);
            std::memcpy(out + 2 * x, &pair, 2);
        }
    }
}

uint16_t InterleavePhase(uint16_t n)
{
    static const uint16_t Phases[4] = {0, 1, 321, 320};
    return Phases[n % 4];
}
