// The sound system's settings and the output mode they choose.
#include "music/settings.h"

MusicSettingsType MusicSettings;
const uint32_t MixingRates[MixingRateCount] = {11025, 22050, 32000, 44100, 48000};

void SettingsDefaults()
{
    MusicSettings = {};
    MusicSettings.Device = DeviceAutodetect;
    MusicSettings.MixingRate = 44100;
    MusicSettings.Bits = 16;
    MusicSettings.Channels = 2;
}

void SettingsFitOutputMode()
{
    if (MusicSettings.Bits != 8) MusicSettings.Bits = 16;
    if (MusicSettings.Channels != 1) MusicSettings.Channels = 2;
}

// 16-bit signed or 8-bit unsigned, little-endian, stereo or mono (the mean of the two sides).
uint32_t ConvertFrames(const int16_t* in, uint32_t frames, uint8_t* out)
{
    uint8_t* start = out;
    for (uint32_t i = 0; i < frames; i++) {
        int left = in[2 * i], right = in[2 * i + 1];
        int samples[2] = {left, right};
        if (MusicSettings.Channels == 1) samples[0] = (left + right) / 2;
        for (uint32_t c = 0; c < MusicSettings.Channels; c++) {
            if (MusicSettings.Bits == 8) {
                *out++ = uint8_t((samples[c] >> 8) + 128);
            } else {
                *out++ = uint8_t(samples[c]);
                *out++ = uint8_t(uint16_t(samples[c]) >> 8);
            }
        }
    }
    return uint32_t(out - start);
}
