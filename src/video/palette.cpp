#include "video/palette.h"

uint8_t WorkPalette[256][3];
uint8_t SourcePalette[256][3];
uint8_t ComposedPalette[256][3];
uint8_t PaletteBank[3][256][BankSlots];

// Placeholders until the palette engine is built.
void SetDacColor(uint8_t, uint8_t, uint8_t, uint8_t) {}
void BlackOutDac() {}
void FadePaletteStep(uint8_t) {}
void ComposePalette() {}
void StoreBankSlot(uint8_t) {}
void FillLayers(ChannelSelector, ChannelSelector) {}
