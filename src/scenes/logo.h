// The logo and flares scene's own state and steps, open to its tests.
#pragma once
#include <cstdint>

namespace Logo {

// 80 x 133 cells on 400 scanlines of 80 bytes: red, green and blue scanline per cell.
constexpr uint16_t GridColumns = 80;
constexpr uint16_t GridCells = 133;
uint8_t* CellGrid();    // VScreen2
uint8_t* FlareSheet();  // VScreen3

extern int16_t FlareSine[256];
extern uint8_t FlareX0, FlareX1, FlareX2, FlareX3;
extern uint8_t FlareY0, FlareY1, FlareY2, FlareY3;
extern uint8_t FlareDriftA, FlareDriftB;
extern uint8_t SpriteTick0, SpriteTick1, SpriteTick2, SpriteTick3;
extern uint16_t LogoFrame;
extern int16_t LogoPanX, LogoPanY;

void BuildFlareSine();
void FadeInLogo();
void AdvanceFlareCounters();
void PanLogoWindow();
void DecayCells();
void StampFlare(int16_t a, int16_t b, uint8_t c, uint8_t mode);
void StampFlares();
void SetUp();  // mode, pictures, palettes and counters of the first frame
void DrawLogoFrame();

}  // namespace Logo
