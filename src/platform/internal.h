// What the pieces of the machine share among themselves; the show does not see this.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One picture as the adapter shows it: native size, palette indices, the DAC's 6-bit colours.
constexpr uint16_t FrameWidth = 320;
constexpr uint16_t FrameMaxHeight = 400;
struct DisplayFrame {
    uint16_t Width;
    uint16_t Height;  // 200 or 400
    uint8_t Pixels[FrameWidth * FrameMaxHeight];
    uint8_t Palette[256][3];
};

// The format the register file selects: 200 lines chained, or 400 unchained single-scan.
uint16_t DisplayHeight();
void SnapshotDisplay(DisplayFrame& frame);
// The default palette the BIOS loads at a mode set, in 6-bit values.
void DefaultVgaPalette(uint8_t palette[256][3]);

// 6-bit DAC value to 8 bits, so 63 becomes 255.
inline uint8_t Dac8(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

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
// none).
struct ScreenLines {
    int First, Last;
};
ScreenLines DrawPicture(const DisplayFrame& frame, const uint32_t colours[256], uint32_t* pixels, int pitchBytes,
                        int width, int height, PictureRect picture, bool borders, int firstRow = 0,
                        int lastRow = FrameMaxHeight - 1);

struct PresenterSettings {
    bool Fullscreen = false;
    ScaleMode Scale = ScaleMode::Sharp;
    bool Vsync = true;
    std::string Renderer;  // empty or "auto": chosen at start; else an SDL render driver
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
void HostOpenWindowIfLive();
// Screenshots go where benice was started.
extern std::string ScreenshotDirectory;

// Which keys the show sees. Modifiers, locks and the platform's hotkeys do not count.
enum class KeyUse : uint8_t { Ignored, Show, Screenshot, ToggleFullscreen };
KeyUse ClassifyKey(int32_t sdlKeycode, uint16_t sdlModifiers);

// Capture sinks of virtual time.
bool FramesSinkOpen(const std::string& dir, std::string& error);
// False when the frame could not be written; `error` says why.
bool FramesSinkWrite(const DisplayFrame& frame, uint64_t number, std::string& error);
bool RecordSinkOpen(const std::string& file, uint32_t fps, std::string& error);
// False when ffmpeg has stopped; `error` says why.
bool RecordSinkWrite(const DisplayFrame& frame, std::string& error);
bool RecordSinkActive();
// Ends the capture: a successful run finishes the files, any other exit removes the
// unfinished ones. False with `error` when finishing failed.
bool CaptureFinish(bool success, std::string& error);
void CaptureAudioFormat(uint32_t rate);
void CaptureAudio(const int16_t* frames, size_t count);
bool CaptureWantsAudio();

// The ffmpeg argument vectors: encoding the 320x400 RGB stream, then adding the audio.
std::vector<std::string> RecordVideoArguments(const std::string& container, uint32_t fps,
                                              const std::string& output);
std::vector<std::string> RecordMuxArguments(const std::string& container, const std::string& video,
                                            const std::string& audio, const std::string& output);
// mp4, mkv or webm from the file name's extension; empty when it is none of them.
std::string RecordContainer(const std::string& file);

// Progress line of a capture run.
std::string FormatProgress(uint16_t position, uint16_t row, uint64_t frames, uint64_t elapsedMs);
