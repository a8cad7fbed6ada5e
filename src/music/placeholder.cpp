// Placeholder sound system until the real one is built: silent, the clock stands at 0.
#include "music/music.h"

// MusicPlay and MusicStop only switch the current-player pointer, and ModPlayer hands out one
// shared, zero-initialised record that nothing here writes to.
static PlayerInfo Info;
static int GetInfo(PlayerInfo** info)
{
    *info = &Info;
    return 0;
}
ModulePlayerType ModPlayer = {GetInfo};
static ModulePlayerType* Current;
static int Dummy;

void MusicSetDefaults() {}
int MusicSetup() { return 1; }
void MusicInit() {}
// A non-null handle for any file name; it must not be dereferenced, as only an int lies behind it.
MusicModuleType* MusicLoadModule(const char*, ModulePlayerType*, void*) { return reinterpret_cast<MusicModuleType*>(&Dummy); }
void MusicPlay(MusicModuleType*, int) { Current = &ModPlayer; }
void MusicStop(MusicModuleType*) { Current = nullptr; }
void MusicFreeModule(MusicModuleType*) {}
void MusicClose() {}
ModulePlayerType* MusicCurrentPlayer() { return Current; }
void MusicUsePlayerForTests(ModulePlayerType* player) { Current = player; }
