// The sound device on Linux: an SDL audio device, whose callback is the timer interrupt.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "music/device.h"
#include "music/settings.h"
#include "music/steady_line.h"
#include "platform/host.h"

static SDL_AudioDeviceID Device;
static DeviceSource Source;
static uint32_t Rate;
static uint32_t DeviceBufferFrames;
// What the driver itself holds beyond SDL's buffer, where no sound server can be asked.
static uint32_t DriverBufferFrames;

// The latest hand-over, written by the callback and read by the clock's polls.
static std::mutex HandOverLock;
static uint64_t CallbackNs;
static DeviceTake Taken;
static bool CallbackSeen;
// The clock polls' own.
static uint64_t LastHeard;
static SteadyLine Line;
static bool Started;  // between DeviceStart and DevicePause
// A device that went away (its sound server stopped) is closed, and opened again as soon
// as it can be, tried every RetryNs; meanwhile the heard sample is bridged.
constexpr uint64_t RetryNs = 1000000000;
static bool Lost, Bridging;
static uint64_t LostNs, LostHeard, NextTryNs;

// The sound card's interrupt: fills the device's buffer and never waits for the show.
static void AudioCallback(void*, Uint8* stream, int length)
{
    static int16_t chunk[ChunkFrames * 2];
    uint32_t bytesPerFrame = (MusicSettings.Bits == 8 ? 1u : 2u) * MusicSettings.Channels;
    uint32_t frames = uint32_t(length) / bytesPerFrame;
    // Silence first: all of it when nothing plays, and any stray bytes past the last frame.
    std::memset(stream, MusicSettings.Bits == 8 ? 0x80 : 0, size_t(length));
    DeviceTake after = {};
    while (frames > 0) {
        uint32_t n = frames < ChunkFrames ? frames : ChunkFrames;
        if (!Source(chunk, n, after)) return;
        stream += ConvertFrames(chunk, n, stream);
        frames -= n;
    }
    uint64_t now = HostSteadyNanoseconds();
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        CallbackNs = now;
        Taken = after;
        CallbackSeen = true;
    }
    HostAudioHandedOver(now);
}

// While the sound library looks for devices its own complaints (the audio driver's, on
// standard error) go nowhere: what matters is said by the sound system itself.
static int QuietBegin()
{
    std::fflush(stderr);
    int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
    return saved;
}

static void QuietEnd(int saved)
{
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

int DeviceNames(char (*names)[128], int max)
{
    int count = 0;
    int quiet = QuietBegin();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        int n = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < n && count < max; i++) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            if (!name) continue;
            std::snprintf(names[count], sizeof names[count], "%s", name);
            count++;
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    QuietEnd(quiet);
    return count;
}

static bool OpenDevice()
{
    // The audio drivers complain on standard error when there is no device; the sound
    // system says so itself, in one line.
    int quiet = QuietBegin();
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
    QuietEnd(quiet);
    if (!opened) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && (!std::strcmp(driver, "pulseaudio") || !std::strcmp(driver, "pipewire"))) HostWatchSoundServer();
    // SDL's ALSA backend asks for two periods of its buffer's size, and writes the next
    // buffer only once one of them has played out: as a callback ends, the device is full.
    // SDL does not hand out its handle to ask the device itself.
    DriverBufferFrames = driver && !std::strcmp(driver, "alsa") ? 2 * DeviceBufferFrames : 0;
    return true;
}

static void CloseDevice()
{
    if (!Device) return;
    HostStopWatchingSoundServer();
    SDL_CloseAudioDevice(Device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Device = 0;
}

bool DeviceOpen(uint32_t rate, DeviceSource source)
{
    Rate = rate;
    Source = source;
    Lost = Bridging = false;
    return OpenDevice();
}

const char* DeviceError() { return SDL_GetError(); }

void DeviceStart()
{
    Started = true;
    if (Device) SDL_PauseAudioDevice(Device, 0);
}

void DevicePause()
{
    Started = false;
    if (Device) SDL_PauseAudioDevice(Device, 1);
}

void DeviceClose()
{
    CloseDevice();
    Lost = Bridging = false;
}

// From the moment the device went away to the first hand-over of the one opened anew, the
// heard sample goes on at the steady pace from where it was.
static uint64_t BridgedSample(uint64_t nowNs)
{
    return LostHeard + (nowNs > LostNs ? (nowNs - LostNs) / 1000 * Rate / 1000000 : 0);
}

// No later than what has been rendered, and never back.
static uint64_t Settle(uint64_t heard, uint64_t produced)
{
    if (heard > produced) heard = produced;
    if (heard < LastHeard) heard = LastHeard;
    LastHeard = heard;
    return heard;
}

// While there is no device, what it would have played is dropped as its time comes, a
// buffer ahead as a device would be, so that the rows go on being put on record.
static void DropWhatWouldHavePlayed(uint64_t nowNs)
{
    DeviceTake after;
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        after = Taken;
    }
    uint64_t until = BridgedSample(nowNs) + DeviceBufferFrames;
    while (after.Given < until) {
        uint64_t left = until - after.Given;
        if (!Source(nullptr, uint32_t(left < ChunkFrames ? left : ChunkFrames), after)) return;
        std::lock_guard<std::mutex> lock(HandOverLock);
        Taken = after;
    }
}

void DeviceTend()
{
    if (!Started) return;
    uint64_t now = HostSteadyNanoseconds();
    if (!Lost) {
        if (!Device || SDL_GetAudioDeviceStatus(Device) != SDL_AUDIO_STOPPED) return;
        // Its sound server went away, or the device itself: SDL's device stays dead.
        LostNs = now;
        LostHeard = LastHeard;
        Lost = Bridging = true;
        NextTryNs = now + RetryNs;
        CloseDevice();
        std::fflush(stdout);
        std::fputs("the sound device went away: the show goes on without sound until it is back\n", stderr);
    }
    DropWhatWouldHavePlayed(now);
    if (now < NextTryNs) return;
    NextTryNs = now + RetryNs;
    if (!OpenDevice()) return;
    Lost = false;
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        CallbackSeen = false;
    }
    Line.Forget();  // the new stream's readings lie on a line of their own
    SDL_PauseAudioDevice(Device, 0);
}

void DeviceShiftClock(uint64_t ns)
{
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        CallbackNs += ns;
    }
    Line.Shift(ns);
    LostNs += ns;
}

void DeviceResetClock()
{
    std::lock_guard<std::mutex> lock(HandOverLock);
    CallbackSeen = false;
    Taken = {};
    LastHeard = 0;
    Line.Forget();
    // A play that starts while the device is away is bridged from its start.
    Bridging = Lost;
    LostNs = HostSteadyNanoseconds();
    LostHeard = 0;
}

uint64_t DeviceHeardSample()
{
    uint64_t nowNs = HostSteadyNanoseconds();
    uint64_t callbackNs;
    DeviceTake taken;
    bool seen;
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        seen = CallbackSeen;
        callbackNs = CallbackNs;
        taken = Taken;
    }
    if (Bridging && (Lost || !seen)) return Settle(BridgedSample(nowNs), taken.Produced);
    Bridging = false;
    if (!seen) return 0;
    // What the device still holds: the buffer last handed to it, played out since, and
    // whatever the sound server keeps behind it. A frame drawn now is seen a little later,
    // so it shows what will be heard then.
    uint64_t since = nowNs > callbackNs ? (nowNs - callbackNs) / 1000 * Rate / 1000000 : 0;
    uint64_t buffer = DeviceBufferFrames;
    uint64_t server = HostOutputHeldNanoseconds() / 1000 * Rate / 1000000;
    uint64_t held = buffer + server + DriverBufferFrames;
    uint64_t ahead = HostScreenDelayNanoseconds() / 1000 * Rate / 1000000;
    uint64_t raw = (taken.Given > held ? taken.Given - held : 0) + (since < buffer ? since : buffer);
    return Settle(Line.Heard(Rate, nowNs, raw) + ahead, taken.Produced);
}
