// The music's clock: the frames taken from the player and where each row starts among
// them, the sample being heard, and the row that the clock poll hands out for it.
#pragma once
#include <cstdint>

// How MusicInit decided to play: what MusicGetInfo measures the heard sample by.
enum MusicOutputKind : uint8_t {
    OutputClosed,   // before MusicInit, after MusicClose
    OutputDevice,   // an audio device; heard = given to it minus what it still holds
    OutputSilent,   // no sound: the steady clock
    OutputVirtual,  // virtual time, rendered ahead (or in lockstep) and captured
};
extern uint8_t MusicOutput;  // set by ClockOpen and ClockClose only

// At MusicInit, once the output is chosen; at the shutdown, OutputClosed.
void ClockOpen(uint8_t output, uint32_t rate);
void ClockClose();
// Starts the player on `module` (false when it would not start), with nothing heard yet
// and the first row's values as the hand-out.
struct MusicModuleType;
bool ClockStart(MusicModuleType* module);
// Ends the player, if it plays. `catchUp`: the capture runs up to the moment the music
// stops (not so in the shutdown of an error exit).
void ClockStop(bool catchUp);
// Live time: the show stood still for `ns` (the Pause key); the music stands with it.
void ClockShift(uint64_t ns);

// The next `frames` frames, 16-bit signed stereo, into `out` (null: dropped).
void TakeFrames(int16_t* out, uint32_t frames);
// The device's way to the frames (a DeviceSource).
struct DeviceTake;
bool TakeForDevice(int16_t* out, uint32_t frames, DeviceTake& after);
// The virtual time follower: a recording's sound follows virtual time through a Pause.
void ClockFollowVirtualTime();
