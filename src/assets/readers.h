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
uint8_t ReadAssetByte(AssetFile& file);
void CloseAssetFile(AssetFile& file);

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
