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

// Window of the live show; it opens at the first mode set.
bool PresenterOpen(bool fullscreen, std::string& error);
// Before anything starts SDL: our own handlers keep SIGINT and SIGTERM.
void PresenterPrepare();
void PresenterShow(const DisplayFrame& frame);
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

// What --record makes.
struct RecordSettings {
    std::string Container;  // mp4, mkv or webm
    uint32_t Fps = 70;
    uint32_t Width = 1600, Height = 1200;  // the upscaled picture
    int32_t Crf = -1;                      // -1: the container's default
    bool Lossless = false;                 // native 320x400 RGB, 4:3 display aspect (mkv)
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
void CaptureAudioFormat(uint32_t rate);
void CaptureAudio(const int16_t* frames, size_t count);
bool CaptureWantsAudio();

// The ffmpeg argument vector: the 320x400 RGB frames on standard input and, when
// `audioRate` is not 0, 16-bit stereo sound at that rate on descriptor 3.
std::vector<std::string> RecordArguments(const RecordSettings& settings, uint32_t audioRate,
                                         const std::string& output);
int32_t RecordDefaultCrf(const std::string& container);
// mp4, mkv or webm from the file name's extension; empty when it is none of them.
std::string RecordContainer(const std::string& file);
// "wrote PATH: 412.3 MB, 3:37.18, 15203 frames".
std::string FormatWrittenLine(const std::string& path, uint64_t bytes, uint64_t frames, uint32_t fps);

// Progress line of a capture run; `pace` keeps the last seconds for the time left.
struct ProgressPace {
    uint64_t Ms[48];  // a sample every 250 ms or more: ten seconds and some
    uint32_t Done[48];
    uint32_t Count, Next;
};
std::string FormatProgress(uint16_t position, uint16_t row, uint64_t frames, uint64_t elapsedMs, ProgressPace& pace);
