// The tunnel scene's own state and steps, open to its tests.
#pragma once
#include <cstdint>

namespace Tunnel {

uint8_t* AnglePicture();  // VScreen3
uint8_t* LowTexture();    // VScreen2 rows 0..63
uint8_t* HighTexture();   // VScreen2 rows 100..163

extern uint16_t TunnelFrame;
extern uint8_t FadeTarget;
extern int16_t DepthShift;
extern uint16_t DepthDivisor;
extern uint8_t HighAngleShift;
extern uint8_t LowAngleShift;

void BuildAnglePicture();
void FillTunnelBank();
void StepTunnelCurves();
void DrawTunnel(uint16_t phase);
void DrawCredits();
void SetUp();  // angle picture, textures, bank and counters of the first frame
void Frame();  // one frame; the end test is the scene's

}  // namespace Tunnel
