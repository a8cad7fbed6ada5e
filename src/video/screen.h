// Frame buffers, the two display modes and transfers to display memory.
#pragma once
#include <cstdint>

#include "platform/machine.h"

extern uint8_t* VScreen1;
extern uint8_t* VScreen2;
extern uint8_t* VScreen3;
extern uint8_t* FontScreen;

extern uint16_t RowOffset[200];    // y * 320
extern uint16_t RowOffset80[400];  // y * 80

void BuildRowOffsets();

void SetMode13h();
void SetUnchained400();

void ClearScreen(uint8_t* buffer);
void CopyScreen(const uint8_t* source, uint8_t* destination, uint16_t count, uint16_t sourceOffset);
void CopyScreenInterleaved(uint16_t phase, const uint8_t* source);
uint16_t InterleavePhase(uint16_t n);
