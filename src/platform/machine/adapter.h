// The display adapter as the host sees it: the picture format the registers select and
// the picture itself, palette included. The same on every host.
#pragma once
#include <cstdint>

#include "platform/frame.h"

// 200 lines chained, or 400 unchained single-scan.
uint16_t DisplayHeight();
void SnapshotDisplay(DisplayFrame& frame);
// The default palette the BIOS loads at a mode set, in 6-bit values.
void DefaultVgaPalette(uint8_t palette[256][3]);
