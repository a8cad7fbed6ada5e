// The show's clock values and stage, as the trace and the progress line see them.
#include <cstdio>

#include "platform/machine.h"
#include "platform/machine/watch.h"

// Borrowed, not copied: what these point to is read afresh at each query and must outlive the last
// one.
static const uint16_t* WatchPosition;
static const uint16_t* WatchRow;
// One level more, so that a new stage name shows without another TraceWatch call.
static const char* const* WatchStage;

void TraceWatch(const uint16_t* position, const uint16_t* row, const char* const* stage)
{
    WatchPosition = position;
    WatchRow = row;
    WatchStage = stage;
}

std::string TraceFields(uint64_t frame, uint64_t microseconds)
{
    char line[128];
    // The remainder is padded to three digits: 14005 microseconds give 14.005. An overlong stage
    // name is cut at the buffer's end, losing the fields after it.
    std::snprintf(line, sizeof line, "%llu,%llu.%03llu,%s,%u,%u", (unsigned long long)frame,
                  (unsigned long long)(microseconds / 1000), (unsigned long long)(microseconds % 1000),
                  WatchStage && *WatchStage ? *WatchStage : "", WatchPosition ? *WatchPosition : 0u,
                  WatchRow ? *WatchRow : 0u);
    return line;
}

uint16_t WatchedPosition() { return WatchPosition ? *WatchPosition : 0; }
uint16_t WatchedRow() { return WatchRow ? *WatchRow : 0; }
const char* WatchedStage() { return WatchStage && *WatchStage ? *WatchStage : ""; }
