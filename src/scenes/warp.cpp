// A 64 x 64 tile repeated over the screen and bent by two travelling waves, under the
// poem and then the greetings.
#include "scenes/warp.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "assets/readers.h"
#include "platform/machine.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"
#include "video/font.h"
#include "video/palette.h"
#include "video/screen.h"

int16_t WaveTable[256];
uint8_t WaveAmplitude;
int16_t WarpFrame;
uint8_t WarpPhaseA, WarpPhaseB;

struct WarpLine {
    uint16_t Position;
    uint16_t AfterRow;  // shown while PatternRow is above this
    int16_t Y;
    const char* Text;
};

static const WarpLine WarpLines[] = {
    {22, 0, 0, "  i know what peace is."},
    {22, 8, 22, "  i know what love is."},
    {22, 16, 44, " i know what harmony is."},
    {22, 24, 66, " i know what a dream is."},
    {22, 32, 88, "    i know what is."},
    {22, 40, 110, "  i know the price..."},
    {22, 48, 160, "   can you afford it?"},
    {23, 0, 0, "loving regards to..."},
    {23, 8, 22, "    morvane, tilbur,"},
    {23, 16, 44, "   dune riders, vesk,"},
    {23, 24, 66, "  jt, sornaki, krillo,"},
    {23, 32, 88, "   vrek, qlmt, orbint,"},
    {23, 40, 110, "  lime owls, fourwinds"},
    {23, 48, 132, "  gablers and to korvio"},
};

void BuildWaveTable(uint8_t amplitude)
{
    for (int i = 0; i <= 255; i++)
        WaveTable[i] = int16_t(std::lrint(amplitude * std::cos(2 * std::numbers::pi * i / 256)));
}

// The picture repeats every 256 columns: both waves are read at the column modulo 256,
// and 256 columns are a whole number of tile widths. A frame works out columns 0..255
// and copies the first 64 of them to columns 256..319.
constexpr uint16_t WarpPeriod = 256;

// The tile's 64 rows, each bent along itself by the second wave for every screen column.
// The second wave depends only on the column and the tile row, so a frame works each
// out once rather than once for every screen row that shows it.
static uint8_t BentTile[64][WarpPeriod];
// The wave table laid out twice over, so that 256 entries from any start read straight
// on without wrapping.
static int16_t WaveRun[256 + WarpPeriod];
// Where in BentTile each column of one screen row reads: its tile row's start plus the
// column, worked out for the whole row before the reads.
static uint16_t BentOffset[WarpPeriod];

void WarpPicture()
{
    // Locals, since a store of a byte might otherwise change any of them.
    const uint8_t* const tile = VScreen2;
    uint8_t* const picture = VScreen1;
    const uint8_t phaseA = WarpPhaseA, phaseB = WarpPhaseB;
    for (int i = 0; i < 256 + WarpPeriod; i++) WaveRun[i] = WaveTable[i & 255];
    for (uint16_t sy = 0; sy <= 63; sy++) {
        const int16_t* wave = WaveRun + uint8_t(sy / 2 + 192 + phaseB);
        const uint8_t* tileRow = tile + RowOffset[sy];
        for (uint16_t x = 0; x < WarpPeriod; x++) BentTile[sy][x] = tileRow[uint16_t(wave[x] + x) & 63];
    }
    const uint8_t* const bent = &BentTile[0][0];
    for (uint16_t y = 0; y <= 199; y++) {
        // The low bits of the sum: a wave pulling above the tile wraps to its bottom.
        const int16_t* wave = WaveRun + uint8_t(y + phaseA);
        for (uint16_t x = 0; x < WarpPeriod; x++) BentOffset[x] = uint16_t(((wave[x] + y) & 63) * WarpPeriod + x);
        uint8_t* row = picture + RowOffset[y];
        for (uint16_t x = 0; x < WarpPeriod; x++) row[x] = bent[BentOffset[x]];
    }
    // The repeats are copied once every row is written: a copy that read a row straight
    // after its bytes were stored would wait for the stores.
    for (uint16_t y = 0; y <= 199; y++) {
        uint8_t* row = picture + RowOffset[y];
        std::memcpy(row + WarpPeriod, row, 320 - WarpPeriod);
    }
}

void DrawWarpTexts()
{
    for (const WarpLine& line : WarpLines)
        if (SongPosition == line.Position && PatternRow > line.AfterRow) DrawText(10, line.Y, line.Text, VScreen1);
}

// One frame after the poll: the waves, the amplitude schedule, the fade, the picture, the texts.
void DrawWarpFrame()
{
    BuildWaveTable(WaveAmplitude);
    if (WarpFrame > 32 && WaveAmplitude != 15) WaveAmplitude++;
    WarpFrame++;
    FadePaletteStep(0);
    WarpPhaseA += 7;
    WarpPhaseB += 2;
    WarpPicture();
    DrawWarpTexts();
    CopyScreen(VScreen1, VgaMemory, 16000, 0);
}

// The tile, its palette bank and the counters the first frame starts from.
void SetUpWarpedPicture()
{
    BuildWaveTable(1);
    LoadPicture("hippy.img", VScreen2);
    LoadSourcePalette("hippy.pal");
    // The tile's sixteen colours serve as both layers, so every colour is a sum of two.
    for (int k = 0; k <= 15; k++)
        for (int channel = 0; channel <= 2; channel++) SourcePalette[16 * k][channel] = SourcePalette[k][channel];
    FillLayers({R, G, B}, {R, G, B});
    ComposePalette();
    StoreBankSlot(0);
    WarpPhaseA = 90;
    WarpPhaseB = 0;
    WarpFrame = 0;
    BlackOutDac();
    WaveAmplitude = 1;
}

void WarpedPictureScene()
{
    SetUpWarpedPicture();
    do {
        PollMusicClock();
        DrawWarpFrame();
    } while (!(KeyWaiting() || SongPosition == 24));
}
