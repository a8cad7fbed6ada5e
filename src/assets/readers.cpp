#include "assets/readers.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "video/palette.h"
#include "video/screen.h"

AssetFile OpenAssetFile(const char* name)
{
    AssetFile f{OpenDataFile(name), -1, false};
    for (int n = 1; n <= 6; n++) {
        int b = ReadDataByte(f.File);
        if (b < 0) {
            f.AtEnd = true;
            break;
        }
        if (b == 0x0D || b == 0x1A) {
            f.Held = b;
            break;
        }
    }
    return f;
}

void CloseAssetFile(AssetFile& f)
{
    CloseDataFile(f.File);
    f.File = nullptr;
}

void ReadAssetBytes(AssetFile& f, uint8_t* buffer, uint32_t count)
{
    uint32_t done = 0;
    if (count > 0 && f.Held >= 0) buffer[done++] = ReadAssetByte(f);
    if (!f.AtEnd && done < count) {
        size_t n = ReadDataBytes(f.File, buffer + done, count - done);
        f.AtEnd = n < count - done;
        done += uint32_t(n);
    }
    std::memset(buffer + done, 0x1A, count - done);
}

// A picture's rows, for the readers that change the bytes before they store them. Each
// row is changed in place, where the compiler works on many bytes at once even in the
// sanitizer build (which checks every access otherwise), then copied out whole.
static uint8_t Rows[200][320];

static void ReadRows(const char* name, uint32_t count)
{
    AssetFile f = OpenAssetFile(name);
    ReadAssetBytes(f, &Rows[0][0], count * 320);
    CloseAssetFile(f);
}

static void ReadAssetTriple(AssetFile& f, uint8_t& a, uint8_t& b, uint8_t& c)
{
    a = ReadAssetByte(f);
    b = ReadAssetByte(f);
    c = ReadAssetByte(f);
}

static void SetEntry(uint8_t* entry, uint8_t r, uint8_t g, uint8_t b)
{
    entry[0] = r;
    entry[1] = g;
    entry[2] = b;
}

void LoadPicture(const char* name, uint8_t* buffer)
{
    AssetFile f = OpenAssetFile(name);
    ReadAssetBytes(f, buffer, BlockSize);
    CloseAssetFile(f);
}

void LoadPictureNegated(const char* name)
{
    ReadRows(name, 200);
    for (uint32_t y = 0; y <= 199; y++) {
        for (uint8_t& b : Rows[y]) b = uint8_t(256 - b);
        std::memcpy(VScreen3 + y * 320, Rows[y], 320);
    }
}

void LoadPictureHalved(const char* name)
{
    ReadRows(name, 200);
    for (uint32_t y = 0; y <= 199; y++) {
        for (uint8_t& b : Rows[y]) b = b / 2;
        std::memcpy(VScreen1 + y * 320, Rows[y], 320);
    }
}

// Offset 0 gives the low-nibble layer, any other offset the high-nibble layer; the two
// are ORed into one colour index. Only the top half of the picture is read.
void LoadNibbleTexture(const char* name, uint16_t offset)
{
    ReadRows(name, 100);
    for (uint32_t y = 0; y <= 99; y++)
        for (uint8_t& b : Rows[y]) b = offset == 0 ? (b > 15 ? 15 : b) : uint8_t(b << 4);
    // An offset past 32000 would run off the buffer; those pixels are dropped.
    if (offset < BlockSize) std::memcpy(VScreen2 + offset, Rows, std::min<uint32_t>(32000, BlockSize - offset));
}

// A 256 x 200 texture from the left 256 columns of each picture row; no texel is ever 0.
static void ReadTexture(const char* name, uint8_t* buffer, bool flipped)
{
    ReadRows(name, 200);
    for (uint32_t y = 0; y <= 199; y++) {
        for (uint8_t& b : Rows[y]) b = b == 0 ? 1 : b;
        std::memcpy(buffer + (flipped ? 199 - y : y) * 256, Rows[y], 256);
    }
}

void LoadTexture(const char* name) { ReadTexture(name, VScreen2, false); }

void LoadTextureFlipped(const char* name, uint8_t* buffer) { ReadTexture(name, buffer, true); }

void LoadLowLayerColours(const char* name)
{
    AssetFile f = OpenAssetFile(name);
    for (uint16_t k = 0; k <= 15; k++) {
        uint8_t a, b, c;
        ReadAssetTriple(f, a, b, c);
        SetEntry(SourcePalette[k], a, uint8_t(63 - b), uint8_t(63 - c));
    }
    CloseAssetFile(f);
}

void LoadHighLayerColours(const char* name)
{
    AssetFile f = OpenAssetFile(name);
    for (uint16_t k = 0; k <= 15; k++) {
        uint8_t a, b, c;
        ReadAssetTriple(f, a, b, c);
        SetEntry(SourcePalette[16 * k], c, b, a);
    }
    CloseAssetFile(f);
}

void LoadSourcePalette(const char* name)
{
    AssetFile f = OpenAssetFile(name);
    for (uint16_t i = 0; i <= 255; i++) {
        uint8_t a, b, c;
        ReadAssetTriple(f, a, b, c);
        SetEntry(SourcePalette[i], a, b, c);
    }
    CloseAssetFile(f);
}

// The ramps at 240..255 are for the flares, which are composed in memory; the screen
// keeps the file's own colours there.
void LoadWorkPalette(const char* name)
{
    AssetFile f = OpenAssetFile(name);
    for (uint16_t i = 0; i <= 255; i++) {
        uint8_t a, b, c;
        ReadAssetTriple(f, a, b, c);
        SetEntry(WorkPalette[i], a, b, c);
        SetDacColor(uint8_t(i), a, b, c);
    }
    CloseAssetFile(f);
    for (uint16_t j = 0; j <= 7; j++) {
        SetEntry(WorkPalette[240 + j], uint8_t(3 * j), 0, 0);
        SetEntry(WorkPalette[248 + j], uint8_t(5 * j + 23), uint8_t(8 * j), uint8_t(8 * j));
    }
}

void LoadDacPalette(const char* name)
{
    AssetFile f = OpenAssetFile(name);
    for (uint16_t i = 0; i <= 255; i++) {
        uint8_t a, b, c;
        ReadAssetTriple(f, a, b, c);
        SetDacColor(uint8_t(i), a, b, c);
    }
    CloseAssetFile(f);
}

// 128 colours squeezed onto 64: each DAC colour is written twice, the odd triple last.
void LoadQuadPalette(const char* name)
{
    AssetFile f = OpenAssetFile(name);
    for (uint16_t t = 0; t <= 127; t++) {
        uint8_t a, b, c;
        ReadAssetTriple(f, a, b, c);
        uint8_t j = uint8_t(t / 2);
        SetDacColor(j, a, b, c);
        SetDacColor(uint8_t(j + 64), b, a, c);
        SetDacColor(uint8_t(j + 128), c, b, a);
        SetDacColor(uint8_t(j + 192), b, c, a);
    }
    CloseAssetFile(f);
}

void LoadPermutedBank(const char* name)
{
    AssetFile f = OpenAssetFile(name);
    for (uint16_t i = 0; i <= 255; i++) {
        uint8_t r, g, b;
        ReadAssetTriple(f, r, g, b);
        if (i == 0) r = g = b = 0;
        if (i == 255) r = g = b = 255;
        const uint8_t slots[8][3] = {
            {r, g, b}, {r, b, g}, {g, r, b}, {g, b, r}, {b, g, r}, {b, r, g}, {b, b, r}, {r, b, b},
        };
        for (int slot = 0; slot <= 7; slot++)
            for (int ch = 0; ch < 3; ch++) PaletteBank[ch][i][slot] = slots[slot][ch];
        SetDacColor(uint8_t(i), r, g, b);
    }
    CloseAssetFile(f);
}
