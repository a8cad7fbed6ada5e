// The machine's services that are the same on every host: memory blocks, random numbers,
// data files, the run-time error report and what the per-frame trace watches.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/internal.h"
#include "platform/machine.h"

uint64_t FailAllocation;
bool HasSeed;
uint64_t Seed;

static void (*FatalCleanup)();
static uint64_t Allocations;
uint64_t RandomState;
static const uint16_t* WatchPosition;
static const uint16_t* WatchRow;
static const char* const* WatchStage;

// Memory.
uint8_t* AllocateBlock()
{
    Allocations++;
    uint8_t* block = Allocations == FailAllocation ? nullptr : static_cast<uint8_t*>(std::calloc(1, BlockSize));
    if (!block) RunTimeError(203, "out of memory for a 64000-byte block");
    return block;
}

void FreeBlock(uint8_t* block) { std::free(block); }

// Random numbers: the generator itself is inline in machine.h.
void Randomize()
{
    if (HasSeed) {
        RandomState = Seed;
        return;
    }
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    RandomState = uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}


// Data files.
struct DataFile {
    FILE* File;
    std::string Name;
};

[[noreturn]] static void ErrorReport(int code, const char* what, int openError)
{
    RunFatalCleanup();
    HostShutdownDisplay();
    code = HostErrorCode(code);
    std::fprintf(stderr, "Runtime error %d: %s\n", code, what);
    if (openError) HostDataFileHint(openError);
    // An exit status holds 1 to 255; anything else still must not read as success.
    std::exit(code >= 1 && code <= 255 ? code : 1);
}

DataFile* OpenDataFile(const char* name)
{
    FILE* f = std::fopen(name, "rb");
    if (!f) {
        int code = errno;
        std::string what = std::string("cannot open \"") + name + "\": " + std::strerror(code);
        ErrorReport(code, what.c_str(), code);
    }
    return new DataFile{f, name};
}

[[noreturn]] static void ReadFailed(DataFile* file)
{
    int code = errno ? errno : EIO;
    std::string what = "cannot read \"" + file->Name + "\": " + std::strerror(code);
    CloseDataFile(file);  // the report exits; nothing of the file may outlive it
    RunTimeError(code, what.c_str());
}

int ReadDataByte(DataFile* file)
{
    int c = std::getc(file->File);
    if (c == EOF && std::ferror(file->File)) ReadFailed(file);
    return c == EOF ? -1 : c;
}

size_t ReadDataBytes(DataFile* file, uint8_t* buffer, size_t count)
{
    size_t n = std::fread(buffer, 1, count, file->File);
    if (n < count && std::ferror(file->File)) ReadFailed(file);
    return n;
}

void CloseDataFile(DataFile* file)
{
    std::fclose(file->File);
    delete file;
}

void RunTimeError(int code, const char* what) { ErrorReport(code, what, 0); }

void TraceWatch(const uint16_t* position, const uint16_t* row, const char* const* stage)
{
    WatchPosition = position;
    WatchRow = row;
    WatchStage = stage;
}


std::string TraceFields(uint64_t frame, uint64_t microseconds)
{
    char line[128];
    std::snprintf(line, sizeof line, "%llu,%llu.%03llu,%s,%u,%u", (unsigned long long)frame,
                  (unsigned long long)(microseconds / 1000), (unsigned long long)(microseconds % 1000),
                  WatchStage && *WatchStage ? *WatchStage : "", WatchPosition ? *WatchPosition : 0u,
                  WatchRow ? *WatchRow : 0u);
    return line;
}

uint16_t WatchedPosition() { return WatchPosition ? *WatchPosition : 0; }
uint16_t WatchedRow() { return WatchRow ? *WatchRow : 0; }

uint64_t NextFrameDeadline(uint64_t deadline, uint64_t now, uint32_t fps)
{
    uint64_t period = 1000000000u / fps;
    deadline += period;
    // After a long stall start afresh rather than rush to catch up.
    return now > deadline + 4 * period ? now : deadline;
}

void HostSetFatalCleanup(void (*cleanup)()) { FatalCleanup = cleanup; }

void RunFatalCleanup()
{
    if (FatalCleanup) FatalCleanup();
}
