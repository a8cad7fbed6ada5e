// The per-frame logs named on the command line: --trace and --checksums, a CSV line a
// frame. A log that lost a line must not look complete, so every write is checked.
#pragma once
#include <cstdint>
#include <string>

#include "platform/frame.h"

// Either path may be empty: no such log. False with `message` (a line for stderr).
bool LogsOpen(const std::string& trace, const std::string& checksums, std::string& message);
bool LogsTrace();
bool LogsChecksums();
// A frame's line, its time in microseconds; false with `error` when it could not be
// written, and the log is closed.
bool LogsTraceLine(uint64_t frame, uint64_t microseconds, std::string& error);
bool LogsChecksumLine(uint64_t frame, uint64_t microseconds, const DisplayFrame& picture, std::string& error);
void LogsFlush();
// Closes both; false with `error` when what they hold could not be written.
bool LogsClose(std::string& error);
// "cannot write the WHAT "PATH": reason".
std::string WriteError(const char* what, const std::string& path, int code);
