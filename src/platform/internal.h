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
bool RecordSinkOpen(const std::string& file, uint32_t fps, std::string& error);
// False when ffmpeg has stopped; `error` says why.
bool RecordSinkWrite(const DisplayFrame& frame, std::string& error);
bool RecordSinkActive();
// Ends the capture: a successful run finishes the files, any other exit removes the
// unfinished ones. False with `error` when finishing failed.
bool CaptureFinish(bool success, std::string& error);
void CaptureAudioFormat(uint32_t rate, uint8_t bits, uint8_t channels);
void CaptureAudio(const uint8_t* frames, size_t count);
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
