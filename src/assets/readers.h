// Readers of the picture and palette files: each a fixed recipe of count, transform
// and destination over one common reading procedure.
#pragma once
#include <cstdint>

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
