// The sound device on Linux: an SDL audio device, whose callback is the timer interrupt.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "music/device.h"
#include "music/settings.h"
#include "platform/host.h"

static SDL_AudioDeviceID Device;
static uint32_t DeviceBufferFrames;
// What the driver itself holds beyond SDL's buffer, where no sound server can be asked.
static uint32_t DriverBufferFrames;
static uint64_t CallbackNs, LastHeard;
static bool CallbackSeen;
// The steady times at which sample 0 was heard, by the recent readings.
constexpr uint32_t OriginHistory = 63;
static uint64_t Origins[OriginHistory];
static uint32_t OriginCount;

// The sound card's interrupt: fills the device's buffer and never waits for the show.
static void AudioCallback(void*, Uint8* stream, int length)
{
    static int16_t chunk[ChunkFrames * 2];
    std::lock_guard<std::recursive_mutex> lock(PlayerLock);
    uint32_t bytesPerFrame = (MusicSettings.Bits == 8 ? 1u : 2u) * MusicSettings.Channels;
    uint32_t frames = uint32_t(length) / bytesPerFrame;
    // Silence first: all of it when nothing plays, and any stray bytes past the last frame.
    std::memset(stream, MusicSettings.Bits == 8 ? 0x80 : 0, size_t(length));
    if (!PlayingModule) return;
    while (frames > 0) {
        uint32_t n = frames < ChunkFrames ? frames : ChunkFrames;
        TakeFrames(chunk, n);
        stream += ConvertFrames(chunk, n, stream);
        frames -= n;
    }
    CallbackNs = HostSteadyNanoseconds();
    CallbackSeen = true;
    HostAudioHandedOver(CallbackNs);
}

int MusicQuietBegin()
{
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
    return saved;
}

void MusicQuietEnd(int saved)
{
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

bool DeviceOpen()
{
    // The audio drivers complain on standard error when there is no device; the sound
    // system says so itself, in one line.
    int quiet = MusicQuietBegin();
    bool opened = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want = {}, have = {};
        want.freq = int(Rate);
        want.format = MusicSettings.Bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = MusicSettings.Channels;
        want.samples = 256;
        while (want.samples < Rate / 50) want.samples *= 2;  // about one tick
        want.callback = AudioCallback;
        const char* name = MusicSettings.Device == DeviceNamed ? MusicSettings.DeviceName : nullptr;
        Device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
        if (Device) DeviceBufferFrames = have.samples;
        else SDL_QuitSubSystem(SDL_INIT_AUDIO);
        opened = Device != 0;
    }
    MusicQuietEnd(quiet);
    if (!opened) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && (!std::strcmp(driver, "pulseaudio") || !std::strcmp(driver, "pipewire"))) HostWatchSoundServer();
    // SDL's ALSA backend asks for two periods of its buffer's size, and writes the next
    // buffer only once one of them has played out: as a callback ends, the device is full.
    // SDL does not hand out its handle to ask the device itself.
    DriverBufferFrames = driver && !std::strcmp(driver, "alsa") ? 2 * DeviceBufferFrames : 0;
    return true;
}

const char* DeviceError() { return SDL_GetError(); }

void DeviceStart()
{
    if (Device) SDL_PauseAudioDevice(Device, 0);
}

void DevicePause()
{
    if (Device) SDL_PauseAudioDevice(Device, 1);
}

void DeviceClose()
{
    if (Device) {
        HostStopWatchingSoundServer();
        SDL_CloseAudioDevice(Device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        Device = 0;
    }
}

void DeviceShiftClock(uint64_t ns)
{
    std::lock_guard<std::recursive_mutex> lock(PlayerLock);
    CallbackNs += ns;
    for (uint64_t& origin : Origins) origin += ns;
}

void DeviceResetClock()
{
    CallbackSeen = false;
    LastHeard = 0;
    OriginCount = 0;
}

// The server takes the stream in blocks of its own (a few milliseconds), and SDL's
// callback comes at one of them: a reading from the buffer's hand-over alone is off by
// up to a block, frame by frame. Where the line through the recent readings lies, less so.
uint64_t SteadyHeardSample(uint64_t nowNs, uint64_t raw)
{
    if (raw == 0) return 0;  // the stream has not begun: no line yet
    uint64_t played = raw * 1000000000u / Rate;
    Origins[OriginCount++ % OriginHistory] = nowNs > played ? nowNs - played : 0;
    uint32_t n = std::min(OriginCount, OriginHistory);
    uint64_t sorted[OriginHistory];
    std::copy(Origins, Origins + n, sorted);
    std::nth_element(sorted, sorted + n / 2, sorted + n);
    uint64_t origin = sorted[n / 2];
    return nowNs > origin ? (nowNs - origin) * Rate / 1000000000u : 0;
}

uint64_t DeviceHeardSample()
{
    uint64_t nowNs = HostSteadyNanoseconds();
    if (!CallbackSeen) return 0;
    // What the device still holds: the buffer last handed to it, played out since, and
    // whatever the sound server keeps behind it. A frame drawn now is seen a little later,
    // so it shows what will be heard then.
    uint64_t since = nowNs > CallbackNs ? (nowNs - CallbackNs) / 1000 * Rate / 1000000 : 0;
    uint64_t buffer = DeviceBufferFrames;
    uint64_t server = HostOutputHeldNanoseconds() / 1000 * Rate / 1000000;
    uint64_t held = buffer + server + DriverBufferFrames;
    uint64_t ahead = HostScreenDelayNanoseconds() / 1000 * Rate / 1000000;
    uint64_t raw = (Given > held ? Given - held : 0) + (since < buffer ? since : buffer);
    uint64_t heard = SteadyHeardSample(nowNs, raw) + ahead;
    if (heard > Produced) heard = Produced;
    if (heard < LastHeard) heard = LastHeard;
    LastHeard = heard;
    return heard;
}
