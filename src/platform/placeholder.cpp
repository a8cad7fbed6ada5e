// Placeholder machine until the platform is built: no window, time stands still,
// and a key is always waiting, so the show runs each scene once.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "platform/machine.h"

uint8_t VgaMemory[VgaMemorySize];

void PortOut(uint16_t, uint8_t) {}
void PortOutWord(uint16_t, uint16_t) {}
uint8_t PortIn(uint16_t) { return 0; }
void BiosSetMode13h() { std::memset(VgaMemory, 0, sizeof VgaMemory); }
bool KeyWaiting() { return true; }
void Pause(uint32_t) {}
uint8_t* AllocateBlock() { return static_cast<uint8_t*>(std::calloc(1, BlockSize)); }
void FreeBlock(uint8_t* block) { std::free(block); }
void Randomize() {}
uint16_t Random(uint16_t) { return 0; }
void SetTextMode3() {}
void RestoreStartupTextMode() {}
void ConsoleWrite(const char* text) { std::fputs(text, stdout); }
DataFile* OpenDataFile(const char*) { return nullptr; }
int ReadDataByte(DataFile*) { return -1; }
void CloseDataFile(DataFile*) {}
void RunTimeError(int code, const char* what)
{
    std::printf("Runtime error %d: %s\n", code, what);
    std::exit(code);
}
void TraceWatch(const uint16_t*, const uint16_t*, const char* const*) {}

bool HostTimeIsVirtual() { return true; }
uint64_t HostVirtualSamples(uint32_t) { return 0; }
uint64_t HostSteadyNanoseconds() { return 0; }
void HostCaptureAudioFormat(uint32_t) {}
void HostCaptureAudio(const int16_t*, size_t) {}
bool HostCapturesAudio() { return false; }
bool HostInteractive() { return false; }
void HostSetFatalCleanup(void (*)()) {}
void HostShutdownDisplay() {}
