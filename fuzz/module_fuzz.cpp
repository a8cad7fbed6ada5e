// A module through the sound system as the show drives it: load (with the pattern-break
// clamp), play in virtual time, a few hundred ticks of clock polls, stop and free.
#include <cstdint>

#include "harness.h"
#include "music/music.h"
#include "platform/machine.h"

static MusicModuleType* Module;
static const char* Path;

static void Load() { Module = MusicLoadModule(Path, &ModPlayer, nullptr); }
static void Play() { MusicPlay(Module, 0); }

// About 300 ticks at the initial tempo, polled once a frame as the scenes poll.
static void Listen()
{
    for (int frame = 0; frame < 420; frame++) {
        Pause(14);
        PlayerInfo* info = nullptr;
        ModPlayer.MusicGetInfo(&info);
        // The scenes take the row for 0..63 (the trail's camera, the dissolve's jitter).
        if (info->Row > 63) __builtin_trap();
    }
}

static void StopAndFree()
{
    MusicStop(Module);
    MusicFreeModule(Module);
    Module = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OpenSoundSystem();
    Path = WriteInput("diger.mod", data, size);
    Module = nullptr;
    if (!RunUntilExit(Load)) {
        // A refused module ends through the sound system's error exit, code 1.
        if (LastExitCode() != 1) __builtin_trap();
        return 0;
    }
    if (RunUntilExit(Play) && RunUntilExit(Listen)) RunUntilExit(StopAndFree);
    // A module that an exit left loaded is released, as the ending process would.
    OpenSoundSystem();
    if (Module) RunUntilExit([] { MusicFreeModule(Module); });
    return 0;
}
