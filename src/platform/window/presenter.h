// The window of the live show: it opens at the first mode set, and a thread of its own
// presents each finished frame through one of the drawing paths (paths.h).
#pragma once
#include <cstdint>
#include <string>

#include "platform/frame.h"
#include "platform/window/picture.h"
#include "platform/window/settings.h"

// Window of the live show; it opens at the first mode set. A run with no display (only
// SDL's offscreen or dummy driver, which the user did not ask for) is refused: `noDisplay`.
bool PresenterOpen(const PresenterSettings& settings, std::string& error, bool& noDisplay);
// Before anything starts SDL: our own handlers keep SIGINT and SIGTERM.
void PresenterPrepare();
// Hands the frame, whose drawing began at `drawnFromNs` (steady clock), to the presenting
// thread and returns at once; the screen shows the newest frame handed on.
void PresenterShow(const DisplayFrame& frame, uint64_t drawnFromNs);
// The display's refresh rate in frames a second, 0 when it does not say.
uint32_t PresenterRefreshRate();
// From the start of a frame's drawing to its appearance: a running median, 0 before any.
uint64_t PresenterScreenDelayNs();
// Frames that reached the screen so far.
uint64_t PresenterPresentCount();
// Tests: every present takes `milliseconds` longer, as a present that waits for a refresh.
void PresenterSlowPresentsForTests(uint32_t milliseconds);
// Benchmarks: waits until more than `count` frames have reached the screen.
void PresenterWaitForPresents(uint64_t count);
// Benchmarks: the window at this size; false when the window manager would not have it.
bool PresenterResize(int width, int height);
// Handles the window's own hotkeys; reports whether a key that counts came and how often
// the window was asked to close.
void PresenterPoll(bool& key, int& closeRequests);
void PresenterClose();
// The display's connection is dead: from here on PresenterClose lets the window go without
// a word to it, and leaves the presenting thread, which may be stuck in it, where it is.
void PresenterDisplayGone();
// Who hears that one of the window's own connections (the X pixmaps') lost the display.
void PresenterWhenDisplayLost(void (*lost)(const char* reason));
bool PresenterIsOpen();
// The drawing path and whether presents wait for the refresh, e.g. "opengl, drawn on the CPU, vsync on".
std::string PresenterDescription();
