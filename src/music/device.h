// Between the module player (music.cpp) and the host's sound device: the device opens at
// the player's rate, takes frames from the player in its own time, and says which sample
// is being heard. Only music/ includes this header.
#pragma once
#include <cstdint>
#include <mutex>

struct MusicModuleType;

constexpr uint32_t ChunkFrames = 4096;

// The player's side, for the device.
extern std::recursive_mutex PlayerLock;  // held while the device takes frames
extern MusicModuleType* PlayingModule;   // null: the device plays silence
extern uint32_t Rate;                    // frames a second
extern uint64_t Given;                   // frames handed on since MusicPlay
extern uint64_t Produced;                // frames rendered since MusicPlay
// The next `frames` frames, 16-bit signed stereo, into `out` (null: dropped).
void TakeFrames(int16_t* out, uint32_t frames);
// The mixer's 16-bit stereo frames in the output mode of MusicSettings; the bytes written.
uint32_t ConvertFrames(const int16_t* in, uint32_t frames, uint8_t* out);

// The device's side: MusicSettings say which device and format.
bool DeviceOpen();
const char* DeviceError();  // why DeviceOpen failed
void DeviceStart();
void DevicePause();
void DeviceClose();
void DeviceResetClock();    // at MusicPlay: nothing heard yet
void DeviceShiftClock(uint64_t ns);  // the device stood still for `ns`: its readings move on as far
uint64_t DeviceHeardSample();
// The sample heard at `nowNs` on a steady line through the recent readings `raw` (the
// same sample count, read off the device's last buffer), which jump by the sound
// server's blocks; forgets the line at DeviceResetClock.
uint64_t SteadyHeardSample(uint64_t nowNs, uint64_t raw);
