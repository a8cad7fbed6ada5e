// The present log and the screen delay; see present_log.h.
//
// Each line of the log is when a frame's drawing began and when it reached the screen (as
// the display system says where it does, else when its present returned), steady
// nanoseconds. Frames that never reached it have no line; the first frame's drawing, which
// the trace counts from, has a line of its own, "# first frame drawn at NS", since that
// frame may be one of them.
#include "platform/window/present_log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/host.h"

static FILE* Log;
static bool LogOrigin;  // its line is written
static std::atomic<uint64_t> FirstDrawnFrom;
constexpr int DelayHistory = 15;
static uint64_t Delays[DelayHistory];  // the presenting thread's
static uint32_t DelayCount;
static std::atomic<uint64_t> ScreenDelay;

void PresentLogOpen(const std::string& path)
{
    if (!path.empty() && !Log) Log = std::fopen(path.c_str(), "we");
    LogOrigin = false;
}

void PresentLogHeader(const std::string& description)
{
    if (Log) std::fprintf(Log, "# %s\n", description.c_str());
}

void PresentLogClose()
{
    if (Log) std::fclose(Log);
    Log = nullptr;
}

void PresentLogFirstDrawn(uint64_t drawnFromNs) { FirstDrawnFrom = drawnFromNs; }

void RecordShown(uint64_t drawnFrom, uint64_t shownNs, bool timed)
{
    if (Log && shownNs) {
        if (!LogOrigin) std::fprintf(Log, "# first frame drawn at %llu\n", (unsigned long long)FirstDrawnFrom.load());
        LogOrigin = true;
        std::fprintf(Log, "%llu %llu\n", (unsigned long long)drawnFrom, (unsigned long long)shownNs);
    }
    if (!timed || !shownNs) return;
    Delays[DelayCount++ % DelayHistory] = shownNs > drawnFrom ? shownNs - drawnFrom : 0;
    uint32_t n = std::min<uint32_t>(DelayCount, DelayHistory);
    uint64_t sorted[DelayHistory];
    std::copy(Delays, Delays + n, sorted);
    std::nth_element(sorted, sorted + n / 2, sorted + n);
    ScreenDelay = sorted[n / 2];
}

uint64_t LocalScreenTime(uint64_t shownNs)
{
    uint64_t now = HostSteadyNanoseconds();
    return shownNs && (shownNs > now || now - shownNs > 1000000000u) ? now : shownNs;
}

uint64_t ScreenDelayNs() { return ScreenDelay.load(); }

void ScreenDelayReset()
{
    ScreenDelay = 0;
    DelayCount = 0;
}
