/*
 * Builds palettes in memory and moves the DAC towards them gradually. FillLayers picks channels
 * from SourcePalette into WorkPalette, ComposePalette adds the two nibble layers, and
 * StoreBankSlot keeps the result in a slot that FadePaletteStep later heads for. The steps pass
 * data through global arrays, so they must run in that order. ComposePalette also writes the DAC,
 * so a scene that starts dark calls BlackOutDac afterwards.
 */
#include "video/palette.h"

#include "platform/machine.h"

uint8_t WorkPalette[256][3];
uint8_t SourcePalette[256][3];
uint8_t ComposedPalette[256][3];
uint8_t PaletteBank[3][256][BankSlots];

constexpr uint16_t DacReadIndex = 0x3C7;
constexpr uint16_t DacWriteIndex = 0x3C8;
constexpr uint16_t DacData = 0x3C9;

void SetDacColor(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    // The DAC takes the index first, then red, green and blue in turn through one data port.
    PortOut(DacWriteIndex, index);
    PortOut(DacData, r);
    PortOut(DacData, g);
    PortOut(DacData, b);
}

void BlackOutDac()
{
    for (uint16_t i = 0; i <= 255; i++) SetDacColor(uint8_t(i), 0, 0, 0);
}

// There is no shadow copy of the DAC: the current colour is read back every time, so
// whatever else wrote the DAC is faded from where it stands. Colour 255 is left alone.
void FadePaletteStep(uint8_t slot)
{
    if (slot >= BankSlots) return;
    for (uint16_t i = 0; i <= 254; i++) {
        uint8_t c[3];
        PortOut(DacReadIndex, uint8_t(i));
        c[0] = PortIn(DacData);
        c[1] = PortIn(DacData);
        c[2] = PortIn(DacData);
        // Each channel moves by at most one per call, so going from 0 to 63 takes 63 calls.
        for (int ch = 0; ch < 3; ch++)
            if (PaletteBank[ch][i][slot] < c[ch]) c[ch]--;
        for (int ch = 0; ch < 3; ch++)
            if (PaletteBank[ch][i][slot] > c[ch]) c[ch]++;
        SetDacColor(uint8_t(i), c[0], c[1], c[2]);
    }
}

void ComposePalette()
{
    for (uint16_t c = 0; c <= 255; c++) {
        const uint8_t* high = WorkPalette[c & 0xF0];
        const uint8_t* low = WorkPalette[c & 0x0F];
        for (int ch = 0; ch < 3; ch++) {
            // Colour 0x35 adds entries 0x30 and 0x05; channel values 40 and 30 make 70, which is
            // held at 63.
            uint16_t s = uint16_t(high[ch] + low[ch]);
            ComposedPalette[c][ch] = uint8_t(s > 63 ? 63 : s);
        }
        SetDacColor(uint8_t(c), ComposedPalette[c][0], ComposedPalette[c][1], ComposedPalette[c][2]);
    }
}

void StoreBankSlot(uint8_t slot)
{
    if (slot >= BankSlots) return;
    for (uint16_t c = 0; c <= 255; c++)
        for (int ch = 0; ch < 3; ch++) PaletteBank[ch][c][slot] = ComposedPalette[c][ch];
}

static uint8_t SelectChannel(const uint8_t* entry, ChannelSource source)
{
    switch (source) {
    case R: return entry[0];
    case G: return entry[1];
    case B: return entry[2];
    default: return 0;
    }
}

static void SelectEntry(uint8_t index, ChannelSelector selector)
{
    const uint8_t* source = SourcePalette[index];
    WorkPalette[index][0] = SelectChannel(source, selector.Red);
    WorkPalette[index][1] = SelectChannel(source, selector.Green);
    WorkPalette[index][2] = SelectChannel(source, selector.Blue);
}

// Entry 0 belongs to both layers; the high selection is applied last and wins.
void FillLayers(ChannelSelector low, ChannelSelector high)
{
    for (uint8_t k = 0; k <= 15; k++) {
        SelectEntry(k, low);
        SelectEntry(uint8_t(16 * k), high);
    }
}
