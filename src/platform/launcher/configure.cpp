// Brings the machine up as the command line says: where the files are, how time runs,
// the window, the capture sinks and logs, and the set-up screen's answers.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/capture/capture.h"
#include "platform/capture/record_format.h"
#include "platform/host.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/machine/console.h"
#include "platform/machine/keys.h"
#include "platform/machine/logs.h"
#include "platform/machine/memory.h"
#include "platform/machine/pacing.h"
#include "platform/machine/sinks.h"
#include "platform/window/picture.h"
#include "platform/window/presenter.h"

static bool DataDirGiven;
static std::string SoundDevice;
static HostSoundAnswers SoundAnswers;
static bool SoundAnswered;


const HostSoundAnswers* HostSoundAnswersGiven() { return SoundAnswered ? &SoundAnswers : nullptr; }

void HostDataFileHint(int error)
{
    if (error != ENOENT || DataDirGiven) return;
    char cwd[4096];
    std::fprintf(stderr, "benice: looked for the data files in %s; --data DIR names the data folder\n",
                 getcwd(cwd, sizeof cwd) ? cwd : "the current directory");
}

static std::string Absolute(const std::string& path, const std::string& base)
{
    if (path.empty() || path[0] == '/') return path;
    return base + "/" + path;
}

// Whatever runs out of memory, in our code or a library's, ends as a 64000-byte block does.
[[noreturn]] static void OutOfMemory() { RunTimeError(203, "out of memory"); }

static RecordSettings Recording(const LauncherOptions& options, const std::string& record)
{
    RecordSettings settings{.Container = RecordContainer(record), .Codec = options.Codec, .Fps = options.Fps,
                            .Width = options.RecordWidth, .Height = options.RecordHeight, .Crf = options.Crf,
                            .Lossless = options.Lossless};
    if (options.EncoderTimeout >= 0) settings.EncoderTimeout = uint32_t(options.EncoderTimeout);
    return settings;
}

int ConfigureMachine(const LauncherOptions& options, std::string& message)
{
    std::set_new_handler(OutOfMemory);
    char cwd[4096];
    std::string start = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // Paths the user gave name places seen from where benice was started, not from --data.
    std::string frames = Absolute(options.FramesDir, start);
    std::string record = Absolute(options.RecordFile, start);
    std::string trace = Absolute(options.TraceFile, start);
    std::string checksums = Absolute(options.ChecksumsFile, start);

    if (!options.DataDir.empty() && chdir(options.DataDir.c_str()) != 0) {
        message = "benice: cannot change to the data directory \"" + options.DataDir + "\": " + std::strerror(errno) + "\n";
        return 2;
    }

    DataDirGiven = !options.DataDir.empty();
    PresenterSettings window;
    window.Fullscreen = options.Fullscreen;
    window.Scale = options.IntegerScale ? ScaleMode::Integer : ScaleMode::Sharp;
    window.Vsync = options.Vsync;
    window.Renderer = options.Renderer;
    window.ScreenshotDir = start;
    if (const char* log = std::getenv("BENICE_PRESENT_LOG"); log && *log) window.PresentLog = Absolute(log, start);
    PacingSettings pacing;
    pacing.Fps = options.Fps;
    pacing.FpsMax = options.FpsMax;
    pacing.FpsDisplay = options.FpsDisplay;
    pacing.Capturing = !frames.empty() || !record.empty();
    PacingConfigure(pacing, window);
    SetRandomSeed(options.HasSeed, options.Seed);
    SetFailingAllocation(options.FailAllocation);
    SoundDevice = options.Sound;
    SoundAnswers = {SoundDevice.empty() ? nullptr : SoundDevice.c_str(), options.Rate, options.Bits, options.Channels};
    SoundAnswered = !SoundDevice.empty() || options.Rate || options.Bits || options.Channels;
    if (options.Headless || pacing.Capturing) HostBeginVirtual(options.Fps);
    KeysPressAt(options.PressKeyAt);

    SinksFinishAtExit();
    if (!frames.empty() && !FramesSinkOpen(frames, options.FramesDir, options.Overwrite, message)) {
        message = "benice: " + message + "\n";
        return 1;
    }
    if (!record.empty()) {
        ::signal(SIGPIPE, SIG_IGN);
        if (!RecordSinkOpen(record, options.RecordFile, Recording(options, record), options.Overwrite, KeysQuitRequested,
                            message)) {
            message = "benice: " + message + "\n";
            return 1;
        }
    }
    // After the frames directory is made, so that a trace may go into it.
    if (!LogsOpen(trace, checksums, message)) return 1;
    ConsoleShowProgress(pacing.Capturing && isatty(STDERR_FILENO), options.Fps, options.PressKeyAt);
    PacingStart();

    PresenterPrepare();
    KeysCatchQuitSignals();
    return -1;
}
