// The sound system's operations (music.h) and its error exit. The work is done in the
// rooms beside: loading, player, ahead, clock, and the device.
#include "music/music.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "music/ahead.h"
#include "music/clock.h"
#include "music/device.h"
#include "music/loading.h"
#include "music/player.h"
#include "music/settings.h"
#include "platform/host.h"

static ModulePlayerType* CurrentPlayer;

// The host's Pause key: the device stops, and the clock with it, where the music was.
static void FollowPause(bool paused)
{
    static uint64_t pausedAt;
    if (paused) {
        DevicePause();
        pausedAt = HostSteadyNanoseconds();
        return;
    }
    uint64_t stood = HostSteadyNanoseconds() - pausedAt;
    ClockShift(stood);
    DeviceShiftClock(stood);
    DeviceStart();
}

static void FollowThePauseKey(bool follow) { HostSetPauseFollower(follow ? FollowPause : nullptr); }

// Shuts down whatever is running, without failing: used by the error exits and by the
// platform's fatal exits, so that no audio callback outlives the program.
static void MusicShutdown()
{
    FollowThePauseKey(false);
    DevicePause();
    ClockStop(false);
    CurrentPlayer = nullptr;
    DeviceClose();
    ClockClose();
}

// `openError`: the errno of a module file that could not be opened, or 0.
[[noreturn]] static void MusicExit(const char* prefix, const char* message, int openError = 0)
{
    MusicShutdown();
    HostSetFatalCleanup(nullptr);
    HostSetVirtualTimeFollower(nullptr);
    HostShutdownDisplay();
    std::fflush(stdout);
    std::fprintf(stderr, "%s%s\n", prefix, message);
    if (openError) HostDataFileHint(openError);
    std::exit(1);
}

[[noreturn]] static void MusicError(const char* message) { MusicExit("MIDAS Error: ", message); }

[[noreturn]] __attribute__((format(printf, 1, 2))) static void MusicErrorf(const char* format, ...)
{
    static char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    MusicError(message);
}

void MusicSetDefaults()
{
    SettingsDefaults();
    CurrentPlayer = nullptr;
}

void MusicInit()
{
    if (MusicOutput != OutputClosed) MusicError("Sound system already initialized");
    if (MusicSettings.MixingRate < 8000 || MusicSettings.MixingRate > 48000)
        MusicErrorf("Unsupported mixing rate %u Hz", unsigned(MusicSettings.MixingRate));
    SettingsFitOutputMode();
    uint32_t rate = MusicSettings.MixingRate;
    if (HostTimeIsVirtual()) {
        ClockOpen(OutputVirtual, rate);
        if (HostCapturesAudio()) HostCaptureAudioFormat(rate, MusicSettings.Bits, MusicSettings.Channels);
        HostSetVirtualTimeFollower(ClockFollowVirtualTime);
    } else if (MusicSettings.Device == DeviceNoSound) {
        ClockOpen(OutputSilent, rate);
    } else if (DeviceOpen(rate, TakeForDevice)) {
        ClockOpen(OutputDevice, rate);
    } else if (MusicSettings.Device == DeviceAutodetect) {
        ClockOpen(OutputSilent, rate);
        std::fflush(stdout);
        std::fputs("no sound device found: the show plays without sound\n", stderr);
    } else {
        MusicErrorf("Unable to open sound device \"%s\": %s", MusicSettings.DeviceName, DeviceError());
    }
    HostSetFatalCleanup(MusicShutdown);
}

MusicModuleType* MusicLoadModule(const char* fileName, ModulePlayerType* player, void*)
{
    if (MusicOutput == OutputClosed) MusicError("Sound system not initialized");
    if (!fileName || !player) MusicError("Invalid function parameter");
    LoadFailure failure = {};
    MusicModuleType* module = LoadModule(fileName, player, failure);
    if (!module) MusicExit("MIDAS Error: ", failure.Message, failure.OpenError);
    return module;
}

void MusicPlay(MusicModuleType* module, int)
{
    if (MusicOutput == OutputClosed) MusicError("Sound system not initialized");
    if (!ModuleIsLoaded(module)) MusicError("Invalid module handle");
    if (PlayerModule()) MusicError("A module is already being played");
    if (!ClockStart(module)) MusicError("Unable to start the module player");
    CurrentPlayer = module->Player;
    if (MusicOutput != OutputVirtual) FollowThePauseKey(true);
    // The device's lock comes before the clock's, as in its callback: so not inside ClockStart.
    DeviceStart();
}

void MusicStop(MusicModuleType* module)
{
    if (!module || module != PlayerModule()) MusicError("Module is not being played");
    FollowThePauseKey(false);
    DevicePause();
    ClockStop(true);
    CurrentPlayer = nullptr;
}

void MusicFreeModule(MusicModuleType* module)
{
    if (!ModuleIsLoaded(module)) MusicError("Invalid module handle");
    if (module == PlayerModule()) MusicStop(module);
    UnloadModule(module);
}

void MusicClose()
{
    if (MusicOutput == OutputClosed) MusicExit("FATAL MIDAS uninitialization failure: ", "Sound system not initialized");
    MusicShutdown();
    HostSetFatalCleanup(nullptr);
    HostSetVirtualTimeFollower(nullptr);
}

ModulePlayerType* MusicCurrentPlayer() { return CurrentPlayer; }
void MusicUsePlayerForTests(ModulePlayerType* player) { CurrentPlayer = player; }
void MusicRenderAheadForTests(bool ahead) { AheadChooseForTests(ahead); }
void MusicLetTheThreadFillTheRingForTests() { AheadWaitUntilFullForTests(); }
