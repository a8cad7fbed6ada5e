// Placeholder machine until the platform is built: virtual time only, no window, no
// capture; the DAC and the files work as the show expects.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/machine.h"

uint8_t VgaMemory[VgaMemorySize];

static uint8_t Dac[256][3];
// Reading and writing keep separate positions. Each step runs 0 to 2 within an entry, and the
// 8-bit indexes wrap from 255 to 0, so they cannot leave the table.
static uint8_t DacWriteIndex, DacReadIndex, DacWriteStep, DacReadStep;
static uint32_t Fps = 70;
static uint64_t Frames, PausedMs;
static bool KeyPressed;
static uint64_t RandomState = 0x9E3779B97F4A7C15ull;
static void (*FatalCleanup)();

void PortOut(uint16_t port, uint8_t value)
{
    if (port == 0x3C8) {
        DacWriteIndex = value;
        DacWriteStep = 0;
    } else if (port == 0x3C7) {
        DacReadIndex = value;
        DacReadStep = 0;
    } else if (port == 0x3C9) {
        // DAC components have six bits: 63 is the brightest, and 64 would be stored as 0. After
        // index 5, three writes fill entry 5 and the fourth starts entry 6.
        Dac[DacWriteIndex][DacWriteStep] = value & 63;
        if (++DacWriteStep == 3) {
            DacWriteStep = 0;
            DacWriteIndex++;
        }
    }
}
void PortOutWord(uint16_t port, uint16_t value)
{
    PortOut(port, uint8_t(value));
    PortOut(uint16_t(port + 1), uint8_t(value >> 8));
}
uint8_t PortIn(uint16_t port)
{
    if (port != 0x3C9) return 0;
    uint8_t v = Dac[DacReadIndex][DacReadStep];
    if (++DacReadStep == 3) {
        DacReadStep = 0;
        DacReadIndex++;
    }
    return v;
}
void BiosSetMode13h() { std::memset(VgaMemory, 0, sizeof VgaMemory); }
// Each call counts as one frame and so moves the virtual clock; a second call within a frame would
// add time.
bool KeyWaiting()
{
    Frames++;
    return KeyPressed;
}
void Pause(uint32_t ms) { PausedMs += ms; }
uint8_t* AllocateBlock()
{
    uint8_t* block = static_cast<uint8_t*>(std::calloc(1, BlockSize));
    // RunTimeError does not return, so callers never receive null.
    if (!block) RunTimeError(203, "out of memory for a 64000-byte block");
    return block;
}
void FreeBlock(uint8_t* block) { std::free(block); }
void Randomize() {}
uint16_t Random(uint16_t n)
{
    RandomState ^= RandomState << 13;
    RandomState ^= RandomState >> 7;
    RandomState ^= RandomState << 17;
    return n <= 1 ? 0 : uint16_t((RandomState >> 32) % n);
}
void SetTextMode3() {}
void RestoreStartupTextMode() {}
void ConsoleWrite(const char* text) { std::fputs(text, stdout); }

struct DataFile {
    FILE* File;
    std::string Name;
};
DataFile* OpenDataFile(const char* name)
{
    FILE* f = std::fopen(name, "rb");
    if (!f) {
        // Saved first, because building the text below may change errno.
        int code = errno;
        std::string what = std::string("cannot open \"") + name + "\": " + std::strerror(code);
        RunTimeError(code, what.c_str());
    }
    return new DataFile{f, name};
}
int ReadDataByte(DataFile* file)
{
    int c = std::getc(file->File);
    if (c == EOF && std::ferror(file->File)) {
        // The code becomes the exit status, so an errno of 0 is replaced to keep a failure from
        // looking like success.
        int code = errno ? errno : 5;
        std::string what = "cannot read \"" + file->Name + "\": " + std::strerror(code);
        RunTimeError(code, what.c_str());
    }
    return c == EOF ? -1 : c;
}
void CloseDataFile(DataFile* file)
{
    std::fclose(file->File);
    delete file;
}
// The cleanup runs before anything is printed, and stdout is flushed so that earlier console text
// comes out ahead of the report.
void RunTimeError(int code, const char* what)
{
    if (FatalCleanup) FatalCleanup();
    std::fflush(stdout);
    std::fprintf(stderr, "Runtime error %d: %s\n", code, what);
    std::exit(code);
}
void TraceWatch(const uint16_t*, const uint16_t*, const char* const*) {}

// Must not be zero: HostVirtualSamples divides by it.
void HostBeginVirtual(uint32_t fps) { Fps = fps; }
void HostPressKey() { KeyPressed = true; }
bool HostTimeIsVirtual() { return true; }
// Total samples since the start, not since the last call. Frames and pauses share a single
// division, so rounding does not build up. At 70 frames per second and 44100 Hz, 7 frames and a
// 100 ms pause give 4410 each, 8820 in all.
uint64_t HostVirtualSamples(uint32_t rate)
{
    return (Frames * rate * 1000 + PausedMs * rate * Fps) / (uint64_t(Fps) * 1000);
}
uint64_t HostSteadyNanoseconds() { return 0; }
void HostCaptureAudioFormat(uint32_t) {}
void HostCaptureAudio(const int16_t*, size_t) {}
bool HostCapturesAudio() { return false; }
bool HostInteractive() { return false; }
void HostSetFatalCleanup(void (*cleanup)()) { FatalCleanup = cleanup; }
void HostShutdownDisplay() {}
