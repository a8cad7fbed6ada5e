// The sound system: settings, set-up screen, sound device and the module player.
// Every operation that fails ends the program through the sound system's error exit.
#pragma once
#include <cstdint>

// What the module player hands out about the row that is being heard.
struct PlayerInfo {
    uint16_t Channels;
    uint16_t NewRow;      // set at each new row, cleared by each hand-out
    uint16_t Speed;       // ticks per row
    uint16_t Tempo;
    uint16_t Position;    // song position (order-list index)
    uint16_t Pattern;     // the order-list entry at that position
    uint16_t Row;         // pattern row
    uint16_t LoopCount;   // wraps to an earlier position so far
    void* ChannelInfo;
};

struct ModulePlayerType {
    // Stores the address of the player's PlayerInfo in *info; returns 0 (success).
    int (*MusicGetInfo)(PlayerInfo** info);
};
extern ModulePlayerType ModPlayer;

struct MusicModuleType;  // a loaded module

void MusicSetDefaults();
int MusicSetup();        // 1: completed with Enter, 0: cancelled with Esc
void MusicInit();
MusicModuleType* MusicLoadModule(const char* fileName, ModulePlayerType* player, void* sampleCallback);
void MusicPlay(MusicModuleType* module, int additionalChannels);
void MusicStop(MusicModuleType* module);
void MusicFreeModule(MusicModuleType* module);
void MusicClose();

// The player that MusicPlay made current; null before MusicPlay and after MusicStop.
ModulePlayerType* MusicCurrentPlayer();

// Tests only: make `player` current without any module, so a test can script the clock.
void MusicUsePlayerForTests(ModulePlayerType* player);
// Tests only: from the next MusicPlay in virtual time, render ahead on a thread of its own
// (true) or on the show's thread as each tick is reached (false), whatever the processors.
void MusicRenderAheadForTests(bool ahead);
// The name of the thread that renders ahead, as the system shows it.
constexpr const char* MusicThreadName = "music ahead";
// Tests only: waits until the thread that renders ahead has filled its ring.
void MusicLetTheThreadFillTheRingForTests();
