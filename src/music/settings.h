// The sound system's settings, edited by MusicSetDefaults and MusicSetup and used by
// MusicInit, and the output mode they choose. Only music/, the launcher's options and
// the tests include this header.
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

// MusicSetDefaults' settings.
void SettingsDefaults();
// At MusicInit: any output mode but 8-bit and mono is taken as 16-bit and stereo.
void SettingsFitOutputMode();

// The output devices' names as the set-up screen lists them, at most `max`; how many.
int MusicDeviceNames(char (*names)[128], int max);

// The frames the output paths convert at a time.
constexpr uint32_t ChunkFrames = 4096;
// The mixer's 16-bit stereo frames in the output mode of MusicSettings; the bytes written.
uint32_t ConvertFrames(const int16_t* in, uint32_t frames, uint8_t* out);
