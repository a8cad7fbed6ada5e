#include "assets/readers.h"

// Placeholders until the readers are built.
void LoadPicture(const char*, uint8_t*) {}
void LoadPictureNegated(const char*) {}
void LoadPictureHalved(const char*) {}
void LoadNibbleTexture(const char*, uint16_t) {}
void LoadTexture(const char*) {}
void LoadTextureFlipped(const char*, uint8_t*) {}
void LoadLowLayerColours(const char*) {}
void LoadHighLayerColours(const char*) {}
void LoadSourcePalette(const char*) {}
void LoadWorkPalette(const char*) {}
void LoadDacPalette(const char*) {}
void LoadQuadPalette(const char*) {}
void LoadPermutedBank(const char*) {}
