// The pace of live frames, the same on every host.
#pragma once
#include <cstdint>

// The deadline of the next frame after `deadline`, in steady nanoseconds. After a long
// stall it starts afresh rather than rush to catch up.
inline uint64_t NextFrameDeadline(uint64_t deadline, uint64_t now, uint32_t fps)
{
    uint64_t period = 1000000000u / fps;
    deadline += period;
    return now > deadline + 4 * period ? now : deadline;
}
