// The sound system's settings, edited by MusicSetDefaults and MusicSetup and used by
// MusicInit. Only music/, the launcher's options and the tests include this header.
#pragma once
#include <cstdint>

enum MusicDeviceChoice : uint8_t {
    DeviceAutodetect,  // the host's default output; no sound when there is none
    DeviceNamed,       // one output device, by name; failing to open it is an error
    DeviceNoSound,     // play silently, the clock still runs
};

struct MusicSettingsType {
    uint8_t Device;            // MusicDeviceChoice
    char DeviceName[128];      // for DeviceNamed
    uint32_t MixingRate;       // one of MixingRates
    uint8_t Bits;              // 16 or 8
    uint8_t Channels;          // 2 (stereo) or 1 (mono)
};
extern MusicSettingsType MusicSettings;

constexpr int MixingRateCount = 5;
extern const uint32_t MixingRates[MixingRateCount];

// The set-up screen on the terminal of stdin and stdout, whatever HostInteractive says:
// 1 when completed with Enter, 0 when cancelled with Esc (the choices made so far stay).
// Ctrl-C, or a quit signal while it is up, gives the terminal back and ends the program
// with 128 + the signal.
int MusicSetupScreen();
// One page of the screen on the current curses screen, fitted to its size.
void DrawSetupList(const char* title, const char* const* items, int count, int selected);
// The line of keys that fits `columns`.
const char* SetupFooter(int columns);

// How MusicInit decided to play: what MusicGetInfo measures the heard sample by.
enum MusicOutputKind : uint8_t {
    OutputClosed,   // before MusicInit, after MusicClose
    OutputDevice,   // an audio device; heard = given to it minus what it still holds
    OutputSilent,   // no sound: the steady clock
    OutputVirtual,  // virtual time, rendered ahead (or in lockstep) and captured
};
extern uint8_t MusicOutput;

// While the sound library looks for devices its own complaints (the audio driver's, on
// standard error) go nowhere: what matters is said by the sound system itself.
int MusicQuietBegin();         // the saved standard error, or -1
void MusicQuietEnd(int saved);
