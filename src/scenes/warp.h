// The warped picture tile: its state and frame steps, open to tests and benchmarks.
#pragma once
#include <cstdint>

extern int16_t WaveTable[256];
extern uint8_t WaveAmplitude;
extern int16_t WarpFrame;
extern uint8_t WarpPhaseA, WarpPhaseB;

void BuildWaveTable(uint8_t amplitude);
// VScreen1 := the 64 x 64 tile of VScreen2 bent by the two waves.
void WarpPicture();
// The lines of the poem or the greetings due at the latest clock reading.
void DrawWarpTexts();
void DrawWarpFrame();
// The tile, its palette bank and the counters of the first frame.
void SetUpWarpedPicture();
