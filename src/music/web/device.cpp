// The sound device in a web page: the page's audio context pulls the frames (a worklet
// fed ahead from here, or a script processor called on time), and the set-up screen is
// the page's start panel.
#include <emscripten.h>

#include "music/device.h"
#include "music/music.h"
#include "music/settings.h"

static DeviceSource Source;
static uint32_t Rate;
static bool Opened, Running;
static uint64_t AnchorSample, LastHeard;
static uint64_t Given;  // frames handed to the page so far
static double AnchorTime;  // audio context time at which sample AnchorSample plays
static bool AnchorSeen;
static float Output[2][ChunkFrames];
// The last frames handed out, tagged with their first sample and the clock they count
// on (blocks still queued from before DeviceResetClock must not move the new clock).
static uint32_t Epoch;
static double FilledFrom = -1;  // Epoch x 2^44 + first sample; -1: silence
constexpr double EpochUnit = 17592186044416.0;  // 2^44

// The start panel's choices: sound on or off, and the mixing rate.
EM_JS(int, js_sound_rate, (), { return Module.beniceSoundRate(); });
// A processor that asks for `frames` frames at a time, as two planes `stride` floats apart.
EM_JS(int, js_audio_open, (int rate, int frames, int stride), { return Module.beniceAudioOpen(rate, frames, stride); });
EM_JS(void, js_audio_close, (), { Module.beniceAudioClose(); });
// Audio context time of the sample now reaching the ear: the context's clock less the
// latency of the context and of the output behind it.
EM_JS(double, js_audio_heard_time, (), { return Module.beniceAudioHeardTime(); });

int MusicSetup()
{
    int rate = js_sound_rate();
    if (rate <= 0) {
        MusicSettings.Device = DeviceNoSound;
    } else {
        MusicSettings.MixingRate = uint32_t(rate);
    }
    return 1;
}

bool DeviceOpen(uint32_t rate, DeviceSource source)
{
    Rate = rate;
    Source = source;
    Opened = js_audio_open(int(Rate), int(ChunkFrames / 2), int(ChunkFrames)) != 0;
    Running = false;
    return Opened;
}

const char* DeviceError() { return "the page has no audio output"; }
void DeviceStart() { Running = Opened; }
void DevicePause() { Running = false; }

void DeviceClose()
{
    if (Opened) js_audio_close();
    Opened = Running = false;
}

// The page's audio context does not go away.
void DeviceTend() {}
// The page has no Pause key: its clock never stands still.
void DeviceShiftClock(uint64_t) {}

void DeviceResetClock()
{
    Epoch = (Epoch + 1) % 256;
    AnchorSeen = false;
    LastHeard = 0;
    Given = 0;
}

uint64_t DeviceHeardSample()
{
    if (!AnchorSeen) return 0;
    double ahead = (js_audio_heard_time() - AnchorTime) * Rate;
    int64_t heard = int64_t(AnchorSample) + int64_t(ahead);
    uint64_t h = heard > 0 ? uint64_t(heard) : 0;
    if (h > Given) h = Given;
    if (h < LastHeard) h = LastHeard;
    LastHeard = h;
    return h;
}

// The audio context plays the frames tagged `tag` (WebAudioFilledFrom) from its time `time`.
extern "C" EMSCRIPTEN_KEEPALIVE void WebAudioPlayed(double tag, double time)
{
    if (!Running || tag < 0 || uint32_t(tag / EpochUnit) != Epoch) return;
    AnchorSample = uint64_t(tag - Epoch * EpochUnit);
    AnchorTime = time;
    AnchorSeen = true;
}

// The sound card's interrupt: the page asks for `frames` frames that start playing at
// `playbackTime` (negative: not known yet, WebAudioPlayed says it later); they come back
// as two planes of floats.
extern "C" EMSCRIPTEN_KEEPALIVE float* WebAudioFill(int frames, double playbackTime)
{
    static int16_t chunk[ChunkFrames * 2];
    uint32_t n = frames > 0 && uint32_t(frames) <= ChunkFrames ? uint32_t(frames) : 0;
    DeviceTake after;
    FilledFrom = -1;
    if (!Running || !Source(chunk, n, after)) {
        for (uint32_t i = 0; i < n; i++) Output[0][i] = Output[1][i] = 0;
        return &Output[0][0];
    }
    Given = after.Given;
    FilledFrom = Epoch * EpochUnit + double(Given - n);
    if (playbackTime >= 0) WebAudioPlayed(FilledFrom, playbackTime);
    for (uint32_t i = 0; i < n; i++) {
        float left = chunk[2 * i] / 32768.0f, right = chunk[2 * i + 1] / 32768.0f;
        if (MusicSettings.Channels == 1) left = right = (left + right) / 2;
        Output[0][i] = left;
        Output[1][i] = right;
    }
    return &Output[0][0];
}

extern "C" EMSCRIPTEN_KEEPALIVE double WebAudioFilledFrom() { return FilledFrom; }
