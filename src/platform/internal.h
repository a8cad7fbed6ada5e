// What the pieces of the machine share among themselves; the show does not see this.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/window/keys.h"
#include "platform/window/picture.h"
#include "platform/window/presenter.h"

// The format the register file selects: 200 lines chained, or 400 unchained single-scan.
uint16_t DisplayHeight();
void SnapshotDisplay(DisplayFrame& frame);
// The default palette the BIOS loads at a mode set, in 6-bit values.
void DefaultVgaPalette(uint8_t palette[256][3]);

#include "platform/capture/png.h"

void HostOpenWindowIfLive();
// Screenshots go where benice was started.
extern std::string ScreenshotDirectory;

#include "platform/capture/capture.h"
#include "platform/capture/progress.h"
#include "platform/capture/record_format.h"

// Shared by every host (services.cpp): what the launcher sets, the trace line's fields
// (frame,time_ms,scene,position,row), the watched clock values, and the cleanup that
// RunTimeError runs first.
extern uint64_t FailAllocation;
extern bool HasSeed;
extern uint64_t Seed;
std::string TraceFields(uint64_t frame, uint64_t microseconds);
uint16_t WatchedPosition();
uint16_t WatchedRow();
void RunFatalCleanup();
// Live pacing: the deadline of the next frame, in steady nanoseconds.
uint64_t NextFrameDeadline(uint64_t deadline, uint64_t now, uint32_t fps);
