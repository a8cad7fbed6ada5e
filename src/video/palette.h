// The palette engine: DAC access, the in-memory palettes, the bank and the fade.
#pragma once
#include <cstdint>

// Entries are (red, green, blue); display values are 0..63, the arrays do not mask.
extern uint8_t WorkPalette[256][3];
extern uint8_t SourcePalette[256][3];
extern uint8_t ComposedPalette[256][3];
// Channel-major: PaletteBank[channel][colour][slot], so the eleven slots of one colour
// and channel lie next to each other.
constexpr int BankSlots = 11;
extern uint8_t PaletteBank[3][256][BankSlots];

// A channel selector names, for the output red, green and blue in turn, the source
// channel it takes, or zero.
enum ChannelSource : uint8_t { Zero = 0, R = 1, G = 2, B = 3 };
struct ChannelSelector {
    ChannelSource Red, Green, Blue;
};

void SetDacColor(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void BlackOutDac();
void FadePaletteStep(uint8_t slot);
void ComposePalette();
void StoreBankSlot(uint8_t slot);
void FillLayers(ChannelSelector low, ChannelSelector high);
