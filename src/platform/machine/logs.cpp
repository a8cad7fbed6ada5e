// The trace and checksums files.
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/machine/logs.h"
#include "platform/machine/watch.h"

namespace {
// Writes up to two CSV logs through stdio, each held in a static Log whose null File means it is
// off. LogsOpen sets them up, the line functions append a row per call, and LogsClose ends both. A
// write error closes that log and turns it off, so callers test LogsTrace or LogsChecksums before
// each line: the line functions use File unchecked.
struct Log {
    FILE* File = nullptr;
    std::string Path;
    const char* What;
};
}  // namespace

static Log Trace{nullptr, {}, "trace"};
static Log Checksums{nullptr, {}, "checksums"};

std::string WriteError(const char* what, const std::string& path, int code)
{
    return std::string("cannot write the ") + what + " \"" + path + "\": " + std::strerror(code);
}

static bool Open(Log& log, const std::string& path, const char* header, std::string& message)
{
    if (path.empty()) return true;
    log.Path = path;
    // An existing file is truncated; "e" keeps the descriptor from passing to programs the process
    // executes.
    log.File = std::fopen(path.c_str(), "we");
    if (!log.File) {
        message = "benice: " + WriteError(log.What, path, errno) + "\n";
        return false;
    }
    std::fputs(header, log.File);
    return true;
}

bool LogsOpen(const std::string& trace, const std::string& checksums, std::string& message)
{
    // A trace that fails to open stops here, so message holds the first failure only.
    return Open(Trace, trace, "frame,time_ms,scene,position,row\n", message) &&
           Open(Checksums, checksums, "frame,time_ms,scene,position,row,pixels_crc,dac_crc\n", message);
}

bool LogsTrace() { return Trace.File != nullptr; }
bool LogsChecksums() { return Checksums.File != nullptr; }

// Ends a line; a failed one closes the log.
static bool EndLine(Log& log, std::string& error)
{
    // The stream's error flag is sticky, so this also catches a failed fputs or fprintf earlier in
    // the line.
    if (std::fputc('\n', log.File) != EOF && !std::ferror(log.File)) return true;
    // Saved first, since fclose may change errno.
    int code = errno;
    std::fclose(log.File);
    log.File = nullptr;
    error = WriteError(log.What, log.Path, code);
    return false;
}

bool LogsTraceLine(uint64_t frame, uint64_t microseconds, std::string& error)
{
    std::fputs(TraceFields(frame, microseconds).c_str(), Trace.File);
    return EndLine(Trace, error);
}

static uint32_t Crc32(const void* bytes, size_t count)
{
    return uint32_t(crc32(crc32(0, nullptr, 0), static_cast<const Bytef*>(bytes), uInt(count)));
}

// The trace fields, then the CRC-32 of the frame's pixels and of its 768 DAC bytes.
bool LogsChecksumLine(uint64_t frame, uint64_t microseconds, const DisplayFrame& picture, std::string& error)
{
    std::fputs(TraceFields(frame, microseconds).c_str(), Checksums.File);
    std::fprintf(Checksums.File, ",%08x,%08x", Crc32(picture.Pixels, size_t(picture.Width) * picture.Height),
                 Crc32(picture.Palette, sizeof picture.Palette));
    return EndLine(Checksums, error);
}

void LogsFlush()
{
    // Needed before an _exit, which drops what stdio still buffers.
    if (Trace.File) std::fflush(Trace.File);
    if (Checksums.File) std::fflush(Checksums.File);
}

bool LogsClose(std::string& error)
{
    bool ok = true;
    for (Log* log : {&Trace, &Checksums}) {
        // Buffered lines may only reach the disk here, so fclose can be the first call to fail.
        // The loop still closes the other log; if both fail, error names the checksums.
        if (log->File && std::fclose(log->File) != 0) {
            error = WriteError(log->What, log->Path, errno);
            ok = false;
        }
        log->File = nullptr;
    }
    return ok;
}
