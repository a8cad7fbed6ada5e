// The trail object scene's own state, visible to its tests.
#pragma once
#include <cstdint>

namespace Trail {
extern uint16_t SceneFrame;
extern uint8_t FadeTick;
extern uint8_t FadeTarget;
extern uint16_t TrailShift;
extern uint16_t ObjectAngleA, ObjectAngleB, ObjectAngleC;
extern uint16_t ShadeAngleA, ShadeAngleB, ShadeAngleC;

void StartValues();
void Frame();  // one frame, steps 1..17; the end test is the scene's
}  // namespace Trail

void TrailPass();
