// The --record sink: the run's frames and sound through ffmpeg into one file, written
// under a hidden work name and renamed when complete.
#pragma once
#include <memory>
#include <string>

#include "platform/capture/record_format.h"
#include "platform/capture/sink.h"

// `file` is where to write, replacing a file there only when `replace`; `shownName` is how
// the last line names it. `quitRequested` is asked whenever the encoder keeps the run
// waiting. Null with `error` when ffmpeg does not work or the file cannot be made.
std::unique_ptr<CaptureSink> OpenRecordSink(const std::string& file, const std::string& shownName,
                                            const RecordSettings& settings, bool replace, bool (*quitRequested)(),
                                            std::string& error);
