// The logo as a grid of red, green and blue scanline cells in the 320x400 mode, each
// cell easing toward the panned logo while light flares are added in on the beat.
#include "scenes/logo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/readers.h"
#include "platform/machine.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"
#include "video/palette.h"
#include "video/screen.h"

namespace Logo {

int16_t FlareSine[256];
uint8_t FlareDriftA, FlareDriftB;
uint8_t SpriteTick0, SpriteTick1, SpriteTick2, SpriteTick3;
// The set-up leaves these alone: they start from the zero of program start, which no
// other scene disturbs.
uint8_t FlareX0, FlareX1, FlareX2, FlareX3;
uint8_t FlareY0, FlareY1, FlareY2, FlareY3;
uint16_t LogoFrame;
int16_t LogoPanX, LogoPanY;

uint8_t* CellGrid() { return VScreen2; }
uint8_t* FlareSheet() { return VScreen3; }

// The grid's three ramps: red bytes 0..63, green bytes 64..127, blue bytes 128..191.
constexpr uint8_t GreenBase = 64;
constexpr uint8_t BlueBase = 128;

void BuildFlareSine()
{
    for (int i = 0; i <= 255; i++)
        FlareSine[i] = int16_t(std::nearbyint(22.0 * std::sin(2.0 * std::numbers::pi * i / 256.0)));
}

// From position 3 on, the logo's colours climb one unit a frame toward the logo palette.
void FadeInLogo()
{
    if (SongPosition <= 2) return;
    for (int k = 0; k <= 239; k++)
        for (int ch = 0; ch < 3; ch++)
            if (WorkPalette[k][ch] != SourcePalette[k][ch]) WorkPalette[k][ch]++;
}

void AdvanceFlareCounters()
{
    FlareX0 += 7;
    FlareX1 += 7;
    FlareX2 += 1;
    FlareX3 += 3;
    FlareY0 += 4;
    FlareY1 += 8;
    FlareY2 += 6;
    FlareY3 += 5;
    FlareDriftA++;
    FlareDriftB++;
    SpriteTick0++;
    SpriteTick1++;
    SpriteTick2++;
    SpriteTick3++;
    LogoFrame++;
}

// A Lissajous path: twice as fast across as up and down.
void PanLogoWindow()
{
    double n = LogoFrame;
    LogoPanX = int16_t(std::nearbyint(60.0 * std::sin(4.0 * std::numbers::pi * n / 360.0)) + 120);
    LogoPanY = int16_t(std::nearbyint(30.0 * std::cos(2.0 * std::numbers::pi * n / 360.0)) + 32);
}

// One scanline of cells a quarter of the way toward its targets, the channel's byte of
// each packed colour; the byte less its ramp base is the intensity.
static void EaseScanline(uint8_t* scanline, const uint32_t* target, int channel, uint8_t base)
{
    for (int x = 0; x < GridColumns; x++)
        scanline[x] = uint8_t((3 * uint8_t(scanline[x] - base) + uint8_t(target[x] >> (8 * channel))) / 4 + base);
}

// Every cell moves a quarter of the way toward the logo pixel under it. The colours of
// a row of cells are looked up first, one word each, so that each scanline eases in one
// straight run.
void DecayCells()
{
    uint32_t packed[256];
    for (int k = 0; k <= 255; k++)
        packed[k] = WorkPalette[k][0] | uint32_t(WorkPalette[k][1]) << 8 | uint32_t(WorkPalette[k][2]) << 16;
    uint8_t* grid = CellGrid();
    // Locals, since a store of a byte might otherwise change any of them.
    const uint8_t* const logo = VScreen1;
    const int16_t panX = LogoPanX, panY = LogoPanY;
    uint32_t target[GridColumns];
    for (int y = 0; y < GridCells; y++) {
        const uint8_t* logoRow = logo + RowOffset[y + panY] + panX;
        for (int x = 0; x < GridColumns; x++) target[x] = packed[logoRow[x]];
        EaseScanline(grid + RowOffset80[3 * y], target, 0, 0);
        EaseScanline(grid + RowOffset80[3 * y + 1], target, 1, GreenBase);
        EaseScanline(grid + RowOffset80[3 * y + 2], target, 2, BlueBase);
    }
}

// Which colour channel of the sprite pixel each grid channel receives, by mode.
static const uint8_t ModeAddends[6][3] = {
    {0, 0, 0},  // unused: mode 0 draws nothing
    {0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 0, 2}, {0, 1, 2},
};

static uint8_t SaturatingAdd(uint8_t byte, uint8_t base, uint8_t addend)
{
    uint16_t sum = uint16_t(uint16_t(byte) - base + addend);
    return uint8_t(std::min<uint16_t>(63, sum) + base);
}

// Narrows first..last to the steps whose cell (step + shift) / scale lies in low..high.
// A negative sum truncates to a cell of 0 at most, outside the range like any other.
static void ClipSteps(int& first, int& last, int shift, int scale, int low, int high)
{
    first = std::max(first, low * scale - shift);
    last = std::min(last, high * scale + scale - 1 - shift);
}

// Only cells in columns 2..77 and rows 2..130 take a stamp: the steps that reach the
// others are left out of the loops.
constexpr int FirstStampColumn = 2, LastStampColumn = 77;
constexpr int FirstStampRow = 2, LastStampRow = 130;

// The mode's addends of one sprite colour, added into the cell whose red byte is at red.
static inline void AddToCell(uint8_t* red, const uint8_t* colour, uint8_t pickRed, uint8_t pickGreen,
                             uint8_t pickBlue)
{
    red[0] = SaturatingAdd(red[0], 0, colour[pickRed]);
    red[GridColumns] = SaturatingAdd(red[GridColumns], GreenBase, colour[pickGreen]);
    red[2 * GridColumns] = SaturatingAdd(red[2 * GridColumns], BlueBase, colour[pickBlue]);
}

// The loops below keep the mode's picks in locals and multiply the row offsets out
// rather than read them from their tables: a store of a byte might change any of them,
// and they would be read again after each.

// Half width: sheet columns c + sx, sx = 2..60, and rows s / 2, s = 2..124, on cell
// ((sx + a + 50) / 2, (s + b + 70) / 2). Up to four reads meet on a cell; they add in
// this order.
static void StampHalfWidth(int16_t a, int16_t b, uint8_t c, const uint8_t* pick)
{
    int firstX = 2, lastX = 60, firstS = 2, lastS = 124;
    ClipSteps(firstX, lastX, a + 50, 2, FirstStampColumn, LastStampColumn);
    ClipSteps(firstS, lastS, b + 70, 2, FirstStampRow, LastStampRow);
    const uint8_t* sheet = FlareSheet();
    uint8_t* grid = CellGrid();
    const uint8_t pickRed = pick[0], pickGreen = pick[1], pickBlue = pick[2];
    for (int sx = firstX; sx <= lastX; sx++) {
        const uint8_t* column = sheet + c + sx;
        uint8_t* cells = grid + (sx + a + 50) / 2;
        for (int s = firstS; s <= lastS; s++) {
            uint8_t pixel = column[320 * (s / 2)];
            if (pixel != 0)
                AddToCell(cells + 3 * GridColumns * ((s + b + 70) / 2), WorkPalette[pixel], pickRed, pickGreen, pickBlue);
        }
    }
}

// Full width: every second sheet column c + 2 * sx, sx = 1..30, and rows sy = 1..62, on
// cell (sx + a + 25, sy + b + 35). No two reads meet on a cell, so the stamp may go a
// row at a time.
static void StampFullWidth(int16_t a, int16_t b, uint8_t c, const uint8_t* pick)
{
    int firstX = 1, lastX = 30, firstY = 1, lastY = 62;
    ClipSteps(firstX, lastX, a + 25, 1, FirstStampColumn, LastStampColumn);
    ClipSteps(firstY, lastY, b + 35, 1, FirstStampRow, LastStampRow);
    const uint8_t* sheet = FlareSheet();
    uint8_t* grid = CellGrid();
    const uint8_t pickRed = pick[0], pickGreen = pick[1], pickBlue = pick[2];
    for (int sy = firstY; sy <= lastY; sy++) {
        const uint8_t* pixels = sheet + 320 * sy + c;
        uint8_t* cells = grid + 3 * GridColumns * (sy + b + 35) + a + 25;
        for (int sx = firstX; sx <= lastX; sx++) {
            uint8_t pixel = pixels[2 * sx];
            if (pixel != 0) AddToCell(cells + sx, WorkPalette[pixel], pickRed, pickGreen, pickBlue);
        }
    }
}

void StampFlare(int16_t a, int16_t b, uint8_t c, uint8_t mode)
{
    if (mode == 1)
        StampHalfWidth(a, b, c, ModeAddends[mode]);
    else if (mode >= 2 && mode <= 5)
        StampFullWidth(a, b, c, ModeAddends[mode]);
}

// The beat set of positions 1..3 and the full set share eight placements.
static const uint8_t BeatModes[8] = {5, 4, 5, 4, 3, 4, 2, 1};
static const uint8_t FullSetModes[8] = {5, 2, 3, 4, 4, 3, 2, 5};

static void StampPlacement(int placement, uint8_t mode)
{
    const uint8_t across[8] = {
        FlareX0,
        uint8_t(FlareX1 + 32),
        uint8_t(FlareDriftA + FlareX2),
        uint8_t(FlareX3 + 96),
        uint8_t(FlareDriftB + FlareX3),
        uint8_t(FlareX2 + 160),
        uint8_t(FlareX1 + 192),
        uint8_t(FlareX0 + 224),
    };
    const uint8_t down[8] = {
        uint8_t(FlareY0 + 192),
        uint8_t(FlareDriftA + FlareY1),
        FlareY2,
        uint8_t(FlareY3 + 32),
        uint8_t(FlareY0 + 64),
        uint8_t(FlareY1 + 96),
        uint8_t(FlareY2 + 128),
        uint8_t(FlareDriftB + FlareY3),
    };
    const uint8_t tick[8] = {SpriteTick0, SpriteTick1, SpriteTick2, SpriteTick3,
                             SpriteTick3, SpriteTick2, SpriteTick1, SpriteTick0};
    // Each sprite shows for two frames before the next one of the four.
    uint8_t slot = uint8_t(((tick[placement] / 2) % 4) * 64);
    StampFlare(FlareSine[across[placement]], int16_t(2 * FlareSine[down[placement]]), slot, mode);
}

void StampFlares()
{
    if (SongPosition >= 1 && SongPosition <= 3) {
        if (PatternRow % 8 == 0 && PatternRow <= 56) StampPlacement(PatternRow / 8, BeatModes[PatternRow / 8]);
    } else if (SongPosition == 4 && PatternRow <= 31) {
        if (PatternRow % 4 == 0) StampPlacement(0, uint8_t(Random(6)));
    } else if (SongPosition >= 4 && SongPosition <= 7) {
        for (int p = 0; p < 8; p++) StampPlacement(p, FullSetModes[p]);
    }
}

}  // namespace Logo

using namespace Logo;

// One frame after the poll: fade, counters, pan, decay, stamps, then the cells to the screen.
void Logo::DrawLogoFrame()
{
    FadeInLogo();
    AdvanceFlareCounters();
    PanLogoWindow();
    DecayCells();
    StampFlares();
    CopyScreen(CellGrid(), VgaMemory, 8000, 0);
}

// The mode, the pictures, the palettes and the counters the first frame starts from.
void Logo::SetUp()
{
    BuildFlareSine();
    SetMode13h();
    SetUnchained400();
    ClearScreen(VScreen1);
    ClearScreen(VgaMemory);

    for (auto& entry : WorkPalette) entry[0] = entry[1] = entry[2] = 0;
    BlackOutDac();

    LoadPicture("vx-logo.img", VScreen1);
    LoadWorkPalette("vx-logo.pal");
    LoadPictureNegated("flare1.img");

    // The logo palette becomes the fade-in target; the flare ramps at 240..255 stay lit.
    for (int k = 0; k <= 255; k++)
        for (int ch = 0; ch < 3; ch++) SourcePalette[k][ch] = WorkPalette[k][ch];
    for (int k = 0; k <= 239; k++) WorkPalette[k][0] = WorkPalette[k][1] = WorkPalette[k][2] = 0;

    for (uint8_t i = 0; i <= 63; i++) {
        SetDacColor(i, i, 0, 0);
        SetDacColor(uint8_t(GreenBase + i), 0, i, 0);
        SetDacColor(uint8_t(BlueBase + i), 0, 0, i);
        SetDacColor(uint8_t(192 + i), 0, 0, 0);
    }

    // All cells black; scanline 399 belongs to no cell and stays 0.
    static const uint8_t Black[3] = {0, GreenBase, BlueBase};
    for (int s = 0; s <= 399; s++) {
        for (int x = 0; x < GridColumns; x++) {
            CellGrid()[RowOffset80[s] + x] = Black[s % 3];
            VgaMemory[RowOffset80[s] + x] = Black[s % 3];
        }
    }

    SpriteTick0 = 0;
    SpriteTick1 = 4;
    SpriteTick2 = 8;
    SpriteTick3 = 12;
    FlareDriftA = 192;
    FlareDriftB = 0;
}

void LogoFlaresScene()
{
    Logo::SetUp();
    do {
        PollMusicClock();
        DrawLogoFrame();
    } while (!(KeyWaiting() || (SongPosition == 7 && PatternRow > 60)));

    SetMode13h();
    ClearScreen(VgaMemory);
    ClearScreen(VScreen2);
}
