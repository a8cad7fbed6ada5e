// A device's heard sample on a steady line through its recent readings, which jump by
// the sound server's blocks (a few milliseconds) as it takes the stream.
#pragma once
#include <cstdint>

struct SteadyLine {
    // The sample heard at `nowNs` at `rate`, from a reading `raw` of the same count.
    uint64_t Heard(uint32_t rate, uint64_t nowNs, uint64_t raw);
    void Forget() { Count = 0; }
    // The device stood still for `ns`: every reading moves on as far.
    void Shift(uint64_t ns)
    {
        for (uint32_t i = 0; i < Count && i < History; i++) Origins[i] += ns;
    }

    // The steady times at which sample 0 was heard, by the recent readings.
    static constexpr uint32_t History = 63;
    uint64_t Origins[History];
    uint32_t Count = 0;
};
