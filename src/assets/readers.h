// Readers of the picture and palette files: each a fixed recipe of count, transform
// and destination over one common reading procedure.
#pragma once
#include <cstdint>

#include "platform/machine.h"

// The reading procedure every picture, palette and object file goes through: a header
// of up to six bytes is skipped, stopping short before a 0Dh or 1Ah, which then is the
// first data byte; past the end of the file every byte reads as 1Ah.
struct AssetFile {
    DataFile* File;
    int Held;  // the byte that cut the header short, or -1
    bool AtEnd;
};
AssetFile OpenAssetFile(const char* name);
void CloseAssetFile(AssetFile& file);

// Past the end of the file every read gives 1Ah, the end-of-file mark: a short file is
// completed with it, not refused. Inline, so that the readers' loops keep the file's
// state in registers.
inline uint8_t ReadAssetByte(AssetFile& f)
{
    if (f.Held >= 0) {
        uint8_t b = uint8_t(f.Held);
        f.Held = -1;
        return b;
    }
    if (f.AtEnd) return 0x1A;
    int b = ReadDataByte(f.File);
    if (b < 0) {
        f.AtEnd = true;
        return 0x1A;
    }
    return uint8_t(b);
}

// The next `count` bytes, as that many reads of ReadAssetByte would give them.
void ReadAssetBytes(AssetFile& f, uint8_t* buffer, uint32_t count);

void LoadPicture(const char* name, uint8_t* buffer);
void LoadPictureNegated(const char* name);
void LoadPictureHalved(const char* name);
void LoadNibbleTexture(const char* name, uint16_t offset);
void LoadTexture(const char* name);
void LoadTextureFlipped(const char* name, uint8_t* buffer);
void LoadLowLayerColours(const char* name);
void LoadHighLayerColours(const char* name);
void LoadSourcePalette(const char* name);
void LoadWorkPalette(const char* name);
void LoadDacPalette(const char* name);
void LoadQuadPalette(const char* name);
void LoadPermutedBank(const char* name);
