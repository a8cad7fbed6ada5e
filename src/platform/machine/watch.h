// What the per-frame trace reports of the show: the clock values and the stage that
// TraceWatch named, as one line's fields. The same on every host.
#pragma once
#include <cstdint>
#include <string>

// frame,time_ms,scene,position,row, without the line's end.
std::string TraceFields(uint64_t frame, uint64_t microseconds);
uint16_t WatchedPosition();
uint16_t WatchedRow();
// The stage the show is in; empty before it names one.
const char* WatchedStage();
