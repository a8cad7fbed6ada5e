// Module files: read whole, checked for what this player can play, loaded into the module
// player; and the table of loaded modules, so that a stale or foreign handle is refused.
#pragma once
#include <xmp.h>

#include <cstdint>

struct ModulePlayerType;

struct MusicModuleType {
    xmp_context Context;
    // A second player of the same module, one tick ahead: it tells the tempo of a tick
    // before that tick is rendered, so that its length can be set exactly. Only modules
    // that change their tempo have one.
    xmp_context Scout;
    ModulePlayerType* Player;
    uint16_t Channels;
    uint16_t FirstPattern;
};

// Why a module was not loaded: the error line's text, and the errno of a file that could
// not be opened (0 for any other reason).
struct LoadFailure {
    char Message[512];
    int OpenError;
};

// The module of `fileName`, or null with `failure` filled in.
MusicModuleType* LoadModule(const char* fileName, ModulePlayerType* player, LoadFailure& failure);
bool ModuleIsLoaded(const MusicModuleType* module);
// Frees a loaded module that no longer plays.
void UnloadModule(MusicModuleType* module);
