// The server takes the stream in blocks of its own, and SDL's callback comes at one of
// them: a reading from the buffer's hand-over alone is off by up to a block, frame by
// frame. Where the line through the recent readings lies, less so.
#include "music/steady_line.h"

#include <algorithm>

uint64_t SteadyLine::Heard(uint32_t rate, uint64_t nowNs, uint64_t raw)
{
    if (raw == 0) return 0;  // the stream has not begun: no line yet
    uint64_t played = raw * 1000000000u / rate;
    Origins[Count++ % History] = nowNs > played ? nowNs - played : 0;
    uint32_t n = std::min(Count, History);
    uint64_t sorted[History];
    std::copy(Origins, Origins + n, sorted);
    std::nth_element(sorted, sorted + n / 2, sorted + n);
    uint64_t origin = sorted[n / 2];
    return nowNs > origin ? (nowNs - origin) * rate / 1000000000u : 0;
}
