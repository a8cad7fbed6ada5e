// The display adapter: display memory, the registers that select the picture format, the DAC.
#include <cstring>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine/adapter.h"

uint8_t VgaMemory[VgaMemorySize];

static uint8_t SequencerIndex, CrtcIndex;
static uint8_t Sequencer[5];
static uint8_t Crtc[25];
static uint8_t MiscOutput;

static uint8_t Dac[256][3];
static uint8_t DacWriteIndex, DacReadIndex, DacWriteStep, DacReadStep;

// Register values of mode 13h as the BIOS programs them.
static const uint8_t Mode13hSequencer[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
static const uint8_t Mode13hCrtc[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                        0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x0E,
                                        0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
static const uint8_t Mode13hMisc = 0x63;

void PortOut(uint16_t port, uint8_t value)
{
    switch (port) {
    case 0x3C2: MiscOutput = value; break;
    case 0x3C4: SequencerIndex = value; break;
    case 0x3C5:
        if (SequencerIndex < sizeof Sequencer) Sequencer[SequencerIndex] = value;
        break;
    case 0x3D4: CrtcIndex = value; break;
    case 0x3D5:
        if (CrtcIndex < sizeof Crtc) Crtc[CrtcIndex] = value;
        break;
    case 0x3C7:
        DacReadIndex = value;
        DacReadStep = 0;
        break;
    case 0x3C8:
        DacWriteIndex = value;
        DacWriteStep = 0;
        break;
    case 0x3C9:
        Dac[DacWriteIndex][DacWriteStep] = value & 63;
        if (++DacWriteStep == 3) {
            DacWriteStep = 0;
            DacWriteIndex++;
        }
        break;
    default: break;
    }
}

void PortOutWord(uint16_t port, uint16_t value)
{
    PortOut(port, uint8_t(value));
    PortOut(uint16_t(port + 1), uint8_t(value >> 8));
}

uint8_t PortIn(uint16_t port)
{
    switch (port) {
    case 0x3CC: return MiscOutput;
    case 0x3C4: return SequencerIndex;
    case 0x3C5: return SequencerIndex < sizeof Sequencer ? Sequencer[SequencerIndex] : 0;
    case 0x3D4: return CrtcIndex;
    case 0x3D5: return CrtcIndex < sizeof Crtc ? Crtc[CrtcIndex] : 0;
    case 0x3C8: return DacWriteIndex;
    case 0x3C9: {
        uint8_t v = Dac[DacReadIndex][DacReadStep];
        if (++DacReadStep == 3) {
            DacReadStep = 0;
            DacReadIndex++;
        }
        return v;
    }
    default: return 0;
    }
}

void DefaultVgaPalette(uint8_t palette[256][3])
{
    // 0-15: the sixteen text colours; brown has half green instead of dark yellow.
    for (int i = 0; i < 16; i++) {
        uint8_t bright = (i & 8) ? 0x15 : 0;
        palette[i][0] = uint8_t(((i & 4) ? 0x2A : 0) + bright);
        palette[i][1] = uint8_t(((i & 2) ? 0x2A : 0) + bright);
        palette[i][2] = uint8_t(((i & 1) ? 0x2A : 0) + bright);
    }
    palette[6][1] = 0x15;

    // 16-31: a grey ramp.
    static const uint8_t Greys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                      0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    for (int i = 0; i < 16; i++) palette[16 + i][0] = palette[16 + i][1] = palette[16 + i][2] = Greys[i];

    // 32-247: nine hue circles of 24 colours, for three intensities by three saturations.
    // Each circle runs blue, magenta, red, yellow, green, cyan and back, with one channel
    // stepping through five levels while the others stay at the lowest or highest.
    static const uint8_t Levels[9][5] = {
        {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
        {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
        {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
    };
    // Per sixth of the circle: the rising (+1) or falling (-1) channel, starting from blue.
    static const struct { uint8_t Channel; int8_t Direction; } Sixths[6] = {
        {0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
    for (int ramp = 0; ramp < 9; ramp++) {
        const uint8_t* l = Levels[ramp];
        uint8_t level[3] = {0, 0, 4};  // r, g, b as level indices: blue
        int index = 32 + ramp * 24;
        for (int sixth = 0; sixth < 6; sixth++) {
            for (int step = 0; step < 4; step++) {
                for (int c = 0; c < 3; c++) palette[index][c] = l[level[c]];
                index++;
                level[Sixths[sixth].Channel] = uint8_t(level[Sixths[sixth].Channel] + Sixths[sixth].Direction);
            }
        }
    }

    // 248-255: black.
    for (int i = 248; i < 256; i++) palette[i][0] = palette[i][1] = palette[i][2] = 0;
}

void BiosSetMode13h()
{
    std::memcpy(Sequencer, Mode13hSequencer, sizeof Sequencer);
    std::memcpy(Crtc, Mode13hCrtc, sizeof Crtc);
    MiscOutput = Mode13hMisc;
    SequencerIndex = CrtcIndex = 0;
    std::memset(VgaMemory, 0, sizeof VgaMemory);
    DefaultVgaPalette(Dac);
    DacWriteIndex = DacReadIndex = DacWriteStep = DacReadStep = 0;
    HostOpenWindowIfLive();
}

uint16_t DisplayHeight()
{
    bool chained = Sequencer[4] & 0x08;
    bool singleScan = (Crtc[9] & 0x1F) == 0;
    return (!chained && singleScan) ? 400 : 200;
}

void SnapshotDisplay(DisplayFrame& frame)
{
    frame.Width = FrameWidth;
    frame.Height = DisplayHeight();
    bool chained = Sequencer[4] & 0x08;
    if (chained) {
        std::memcpy(frame.Pixels, VgaMemory, 320 * 200);
    } else {
        // Unchained, all four planes alike: each byte shows as four equal pixels, 80 a line.
        for (uint32_t y = 0; y < frame.Height; y++) {
            const uint8_t* line = VgaMemory + y * 80;
            uint8_t* out = frame.Pixels + y * 320;
            for (uint32_t cell = 0; cell < 80; cell++) {
                uint32_t four = line[cell] * 0x01010101u;
                std::memcpy(out + 4 * cell, &four, 4);
            }
        }
    }
    std::memcpy(frame.Palette, Dac, sizeof Dac);
}
