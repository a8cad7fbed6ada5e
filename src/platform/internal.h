// What the pieces of the machine share among themselves; the show does not see this.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/machine/adapter.h"
#include "platform/machine/deadline.h"
#include "platform/machine/memory.h"
#include "platform/machine/report.h"
#include "platform/machine/watch.h"

// 8-bit paletted PNG of the frame, each pixel repeated scaleX by scaleY times.
bool WritePalettedPng(const std::string& path, const DisplayFrame& frame, int scaleX, int scaleY,
                      std::string& error);
// The frame and its 1600x1200 upscale as benice-NNNN.png and benice-NNNN-1600x1200.png in
// `dir`, taking the first number whose names are both free. Gives the native name.
bool SaveScreenshot(const DisplayFrame& frame, const std::string& dir, std::string& savedName,
                    std::string& error);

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
enum class KeyUse : uint8_t { Ignored, Show, Screenshot, ToggleFullscreen, Pause };
KeyUse ClassifyKey(int32_t sdlKeycode, uint16_t sdlModifiers);

// Capture sinks of virtual time.
// `shownAs` is the directory as the user named it, for the summary.
bool FramesSinkOpen(const std::string& dir, const std::string& shownAs, std::string& error);
// Frames are written in the background; false once one could not be, `error` says why.
bool FramesSinkWrite(const DisplayFrame& frame, uint64_t number, std::string& error);
// The line that says what the frames directory holds once the capture has finished:
// "wrote DIR: ..." for a complete set, or what an incomplete one kept; empty for none.
std::string FramesSinkSummary(bool complete, uint64_t showMs);

// What --record makes.
struct RecordSettings {
    std::string Container;  // mp4, mkv or webm
    std::string Codec;      // av1 or h264; empty: the container's default
    uint32_t Fps = 70;
    uint32_t Width = 1600, Height = 1200;  // the upscaled picture
    int32_t Crf = -1;                      // -1: the container's default
    bool Lossless = false;                 // native 320x400 RGB, 4:3 display aspect (mkv)
    uint32_t AudioBits = 16, AudioChannels = 2;  // of the sound on descriptor 3
};
// `file` is where to write, `shownName` how the last line names it. `quitRequested` is
// asked whenever the encoder keeps the run waiting.
bool RecordSinkOpen(const std::string& file, const std::string& shownName, const RecordSettings& settings,
                    bool (*quitRequested)(), std::string& error);
// False when ffmpeg has stopped or a quit request came while it held the run; `error` says why.
bool RecordSinkWrite(const DisplayFrame& frame, std::string& error);
bool RecordSinkActive();
// The recording was given up for a quit request.
bool RecordSinkStopped();
// Ends the capture: a successful run finishes the files, any other exit removes the
// unfinished ones. False with `error` when finishing failed.
bool CaptureFinish(bool success, std::string& error);
// What a recording says last: FormatWrittenLine when finished, that nothing was written
// when a quit request stopped it; empty until then.
const std::string& RecordClosingLine();
// False when a WAV file could not be written; `error` names it and says why.
// The sound as the sound system mixes it: little-endian PCM frames of `bits` (8 unsigned or
// 16 signed) and `channels`.
bool CaptureAudioFormat(uint32_t rate, uint8_t bits, uint8_t channels, std::string& error);
bool CaptureAudio(const uint8_t* frames, size_t count, std::string& error);
bool CaptureWantsAudio();

// The ffmpeg argument vector: the 320x400 RGB frames on standard input and, when
// `audioRate` is not 0, 16-bit stereo sound at that rate on descriptor 3.
std::vector<std::string> RecordArguments(const RecordSettings& settings, uint32_t audioRate,
                                         const std::string& output);
// mp4, mkv or webm from the file name's extension; empty when it is none of them.
std::string RecordContainer(const std::string& file);
// The highest --crf the container's encoder takes (mp4 for an unknown container).
int32_t RecordMaxCrf(const std::string& container, const std::string& codec);
// Whether `container` can be recorded with `codec`, and the codecs it can, as "av1 or h264".
bool RecordHasCodec(const std::string& container, const std::string& codec);
std::string RecordCodecs(const std::string& container);
// "wrote PATH: 412.3 MB, 3:37.18, 15203 frames".
std::string FormatWrittenLine(const std::string& path, uint64_t bytes, uint64_t frames, uint32_t fps);

// Progress line of a capture run; `pace` keeps the last seconds for the time left.
struct ProgressPace {
    uint64_t Ms[48];  // a sample every 250 ms or more: ten seconds and some
    uint32_t Done[48];
    uint32_t Count, Next;
};
std::string FormatProgress(uint16_t position, uint16_t row, uint64_t frames, uint64_t elapsedMs, ProgressPace& pace);
