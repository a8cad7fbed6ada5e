// The interleaved object scene's own state, visible to its tests.
#pragma once
#include <cstdint>

namespace Interleaved {
extern uint16_t SceneFrame;
extern uint8_t FadeTick;
extern uint8_t FadeTarget;
extern uint16_t ObjectAngleA, ObjectAngleB, ObjectAngleC;
extern uint16_t ShadeAngleA, ShadeAngleB, ShadeAngleC;
extern uint16_t Phase;

void SetUp();        // loads the object, texture and palette, then StartValues
void StartValues();
void Frame();  // one frame, steps 1..16; the end test is the scene's
}  // namespace Interleaved
