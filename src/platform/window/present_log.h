// What reached the screen and when: the present log, for timing the screen from outside,
// and the running median of the screen delay that the music clock counts.
#pragma once
#include <cstdint>
#include <string>

// BENICE_PRESENT_LOG: a line per frame presented, after a header that says how.
void PresentLogOpen(const std::string& path);
void PresentLogHeader(const std::string& description);
void PresentLogClose();
// The show's thread: the first frame's drawing began then, which the trace counts from.
void PresentLogFirstDrawn(uint64_t drawnFromNs);
// The presenting thread: a frame whose drawing began at `drawnFrom` reached the screen at
// `shownNs`, or (`timed` false) was what the screen showed already, which tells nothing of
// the screen's delay; `shownNs` 0: it never reached the screen.
void RecordShown(uint64_t drawnFrom, uint64_t shownNs, bool timed);
// A display system's time of the screen, taken as now where it cannot be ours: ahead of
// now, or more than a second behind (another machine's clock).
uint64_t LocalScreenTime(uint64_t shownNs);
// The median of the last delays from a frame's drawing to the screen; 0 before any.
uint64_t ScreenDelayNs();
void ScreenDelayReset();
