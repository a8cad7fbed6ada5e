// What the pieces of the machine share among themselves; the show does not see this.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.h"

// The format the register file selects: 200 lines chained, or 400 unchained single-scan.
uint16_t DisplayHeight();
void SnapshotDisplay(DisplayFrame& frame);
// The default palette the BIOS loads at a mode set, in 6-bit values.
void DefaultVgaPalette(uint8_t palette[256][3]);

#include "platform/capture/png.h"

// How the window shows the picture: `Sharp` fills the biggest 4:3 rectangle, `Integer`
// takes the biggest whole multiple of 320x240 that fits; black around either.
enum class ScaleMode : uint8_t { Sharp, Integer };
struct PictureRect {
    int X, Y, W, H;
};
PictureRect PicturePlacement(int windowWidth, int windowHeight, ScaleMode mode);

// One pass from palette indices to the window's pixels: nearest source pixel, through
// `colours` (the palette in the window's pixel format). With `borders` set, everything
// is written, black around the picture; otherwise only the screen lines that show source
// rows `firstRow`..`lastRow`. Gives the first and last screen line written (last < first:
// none). `pixels` holds the lines from `pixelsFromLine` on: those that are written.
struct ScreenLines {
    int First, Last;
};
ScreenLines DrawPicture(const DisplayFrame& frame, const uint32_t colours[256], uint32_t* pixels, int pitchBytes,
                        int width, int height, PictureRect picture, bool borders, int firstRow = 0,
                        int lastRow = FrameMaxHeight - 1, int pixelsFromLine = 0);
// The screen lines DrawPicture writes, for a frame of `frameHeight` rows.
ScreenLines PictureLines(PictureRect picture, int frameHeight, int width, int height, bool borders, int firstRow,
                         int lastRow);

struct PresenterSettings {
    bool Fullscreen = false;
    ScaleMode Scale = ScaleMode::Sharp;
    bool Vsync = true;
    std::string Renderer;  // empty or "auto": chosen at start; else an SDL render driver
    std::string PresentLog;  // BENICE_PRESENT_LOG, seen from where benice was started
};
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
bool PresenterIsOpen();
// The drawing path and whether presents wait for the refresh, e.g. "opengl, drawn on the CPU, vsync on".
std::string PresenterDescription();
void HostOpenWindowIfLive();
// Screenshots go where benice was started.
extern std::string ScreenshotDirectory;

// Which keys the show sees. Modifiers, locks and the platform's hotkeys do not count.
enum class KeyUse : uint8_t { Ignored, Show, Screenshot, ToggleFullscreen };
KeyUse ClassifyKey(int32_t sdlKeycode, uint16_t sdlModifiers);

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
