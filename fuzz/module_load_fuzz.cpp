// A module through loading alone: read, the pattern-break clamp, the player's loader and
// the show's checks, then freed. A refused module ends through the sound system's error
// exit, code 1; any other exit is a fault.
#include <cstdint>

#include "harness.h"
#include "music/music.h"

static const char* Path;
static MusicModuleType* Module;

static void Load() { Module = MusicLoadModule(Path, &ModPlayer, nullptr); }
static void Free() { MusicFreeModule(Module); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OpenSoundSystem();
    Path = WriteInput("diger.mod", data, size);
    if (!RunUntilExit(Load)) {
        if (LastExitCode() != 1) __builtin_trap();
        return 0;
    }
    if (!RunUntilExit(Free)) __builtin_trap();
    return 0;
}
