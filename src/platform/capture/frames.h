// The --frames sink: a PNG for every frame and audio.wav in one directory, the frames
// encoded and written by worker threads while the show runs on.
#pragma once
#include <memory>
#include <string>

#include "platform/capture/sink.h"

// `shownAs` is the directory as the user named it, for the summary. Null with `error` when
// the directory cannot be made or written into, holds frames already and `replace` is not
// set (when set, they are removed), or no writer starts.
std::unique_ptr<CaptureSink> OpenFramesSink(const std::string& dir, const std::string& shownAs, bool replace,
                                            std::string& error);
