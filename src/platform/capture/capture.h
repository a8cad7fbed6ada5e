// The capture front that the machine calls: it opens the sinks of a virtual run (the
// --frames directory, the --record file), hands each of them the frames and the sound,
// and finishes them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/capture/record_format.h"
#include "platform/frame.h"

// `shownAs` is the directory as the user named it, for the summary. A directory that holds
// frames already is refused unless `replace`, which removes them.
bool FramesSinkOpen(const std::string& dir, const std::string& shownAs, bool replace, std::string& error);
// Frames are written in the background; false once one could not be, `error` says why.
bool FramesSinkWrite(const DisplayFrame& frame, uint64_t number, std::string& error);
// The line that says what the frames directory holds once the capture has finished:
// "wrote DIR: ..." for a complete set, or what an incomplete one kept; empty for none.
std::string FramesSinkSummary(bool complete, uint64_t showMs);

// `file` is where to write, replacing a file there only when `replace`; `shownName` is how
// the last line names it. `quitRequested` is asked whenever the encoder keeps the run waiting.
bool RecordSinkOpen(const std::string& file, const std::string& shownName, const RecordSettings& settings,
                    bool replace, bool (*quitRequested)(), std::string& error);
// False when ffmpeg has stopped or a quit request came while it held the run; `error` says why.
bool RecordSinkWrite(const DisplayFrame& frame, std::string& error);
bool RecordSinkActive();
// The recording was given up for a quit request.
bool RecordSinkStopped();
// What a recording says last: FormatWrittenLine when finished, that nothing was written
// when a quit request stopped it; empty until then.
std::string RecordClosingLine();

// The next frame is the first of a scene of the show.
void CaptureSceneBegins();
// Ends the capture: a successful run finishes the files, any other exit removes the
// unfinished ones. False with `error` when finishing failed. `waiting`, when given, is
// called every tenth of a second while a recording is being finished.
bool CaptureFinish(bool success, std::string& error, void (*waiting)() = nullptr);
// The sound as the sound system mixes it: little-endian PCM frames of `bits` (8 unsigned or
// 16 signed) and `channels`. False when a WAV file could not be written; `error` names it
// and says why.
bool CaptureAudioFormat(uint32_t rate, uint8_t bits, uint8_t channels, std::string& error);
bool CaptureAudio(const uint8_t* frames, size_t count, std::string& error);
bool CaptureWantsAudio();
// A capture is under way: a quit request ends the run at once, since a capture cut short
// is no capture.
bool CaptureActive();
// Frames every sink under way has finished: written, taken or encoded by the encoder.
uint64_t CaptureFramesDone();
// Whether those frames take about the same time each (a recording in chunks).
bool CaptureFramesAlike();
