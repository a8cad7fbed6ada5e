// The module player: plays the loaded module tick by tick, each tick as long as its tempo
// says to the frame, steered by this module's rules where the library's own differ.
#pragma once
#include <cstdint>

struct MusicModuleType;

// Longest tick: 48000 Hz at tempo 32 is 3750 frames.
constexpr uint32_t MaxTickFrames = 8192;

// A row start, at the index (from MusicPlay) of its first sample.
struct RowStart {
    uint64_t Sample;
    uint32_t Serial;  // counts the row starts; 0 is the initial values before the first row
    uint16_t Speed, Tempo, Position, Pattern, Row, LoopCount;
};

// A tick as the player rendered it, or a stretch of silence. A tick's frames stay in the
// player's buffer until the player renders the next one.
struct Tick {
    const int16_t* Frames;  // null: silence
    uint32_t Count;
    bool StartsRow;
    RowStart Row;  // its sample and serial are given as it is taken
};

// Starts `module` at `rate` frames a second, after a lead-in of silence; false when the
// library's player would not start.
bool PlayerStart(MusicModuleType* module, uint32_t rate);
// The next tick, or the next piece of the lead-in. Only one thread at a time renders.
Tick PlayerRenderTick();
// The tick's frames, 16-bit stereo, into `out` (silence as zeros).
void CopyTick(const Tick& tick, int16_t* out);
void PlayerEnd();
// The module that PlayerStart started; null before and after PlayerEnd.
MusicModuleType* PlayerModule();
