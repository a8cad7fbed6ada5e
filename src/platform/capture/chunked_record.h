// A recording encoded in chunks: the show cut at its scenes (and within them) into
// chunks that begin on a key frame, each encoded by an encoder of its own, as many at
// once as there are processors, and joined in the show's order by one more ffmpeg that
// copies them and encodes the sound beside them into the work file. The chunks wait in
// memory, so the disk holds only the output.
#pragma once
#include <memory>
#include <string>

#include "platform/capture/record_format.h"
#include "platform/capture/sink.h"

// As OpenRecordSink, for the settings RecordInChunks takes.
std::unique_ptr<CaptureSink> OpenChunkedRecordSink(const std::string& file, const std::string& shownName,
                                                   const RecordSettings& settings, bool replace,
                                                   bool (*quitRequested)(), std::string& error);
