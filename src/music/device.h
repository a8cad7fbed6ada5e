// The sound device: plays the clock's frames in its own time and says which sample is
// being heard. One file per host: sdl_device.cpp natively, web/device.cpp in the page.
#pragma once
#include <cstdint>

// What has been taken from the player once a device's frames are in: the frames handed
// on and the frames rendered since MusicPlay.
struct DeviceTake {
    uint64_t Given, Produced;
};
// The next `frames` frames, 16-bit signed stereo, into `out` (null: dropped); false, with
// nothing taken, while no module plays. Called on the device's own thread, or on the
// show's while there is no device.
using DeviceSource = bool (*)(int16_t* out, uint32_t frames, DeviceTake& after);

// Opens the device of MusicSettings at `rate`, paused; it plays silence until it starts,
// and then `source`'s frames. Not called with the source's lock held (nor are Start,
// Pause and Close): the device's lock comes first.
bool DeviceOpen(uint32_t rate, DeviceSource source);
const char* DeviceError();  // why DeviceOpen failed
void DeviceStart();
void DevicePause();
void DeviceClose();
void DeviceResetClock();    // at MusicPlay: nothing heard yet
void DeviceShiftClock(uint64_t ns);  // the device stood still for `ns`: its readings move on as far
uint64_t DeviceHeardSample();
// At every clock poll, outside the source's lock: a device that went away (its sound
// server stopped) is opened again once it can be, the music's clock going on meanwhile.
void DeviceTend();
// The names of the output devices, at most `max`; how many.
int DeviceNames(char (*names)[128], int max);
