// Brings the machine up as the command line says: where the files are, how time runs,
// the window, the capture sinks and logs, and the set-up screen's answers.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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


void HostDataFileHint(int error)
{
    if (error != ENOENT || DataDirGiven) return;
    char cwd[4096];
    std::fprintf(stderr, "benice: looked for the data files in %s; --data DIR names the data folder\n",
                 getcwd(cwd, sizeof cwd) ? cwd : "the current directory");
}

// Where benice was started, as a path that still leads there after --data. A path too
// long to open by (4096 bytes and more, with the names under it) goes through a
// descriptor of the directory, held for the run.
namespace {
struct StartingDirectory {
    int Fd = -1;
    ~StartingDirectory()
    {
        if (Fd >= 0) close(Fd);
    }
    std::string Path()
    {
        char* cwd = getcwd(nullptr, 0);
        std::string path = cwd ? cwd : "";
        std::free(cwd);
        if (!path.empty() && path.size() < PATH_MAX / 2) return path;
        if (Fd < 0) Fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        std::string held = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(Fd);
        if (Fd >= 0 && access(held.c_str(), F_OK) == 0) return held;
        return path.empty() ? "." : path;
    }
};
}  // namespace
static StartingDirectory Start;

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
                            .Quality = options.Quality, .Lossless = options.Lossless};
    // A key ends the show early: its chunks follow the shorter show.
    if (options.PressKeyAt >= 0) settings.ShowFrames = uint64_t(options.PressKeyAt) + 8 + 2 * uint64_t(options.Fps);
    if (options.EncoderTimeout >= 0) settings.EncoderTimeout = uint32_t(options.EncoderTimeout);
    return settings;
}

int ConfigureMachine(const LauncherOptions& options, std::string& message)
{
    std::set_new_handler(OutOfMemory);
    std::string start = Start.Path();
    // Paths the user gave name places seen from where benice was started, not from --data.
    std::string frames = Absolute(options.FramesDir, start);
    std::string record = Absolute(options.RecordFile, start);
    std::string trace = Absolute(options.TraceFile, start);
    std::string checksums = Absolute(options.ChecksumsFile, start);

    if (!options.DataDir.empty() && chdir(options.DataDir.c_str()) != 0) {
        message = "benice: cannot change to the data directory \"" + options.DataDir + "\": " + std::strerror(errno) + "\n";
        return 2;
    }

    bool live = !options.Headless && frames.empty() && record.empty();
    // SDL would take any other renderer silently instead.
    if (const char* asked = std::getenv("SDL_RENDER_DRIVER"); live && options.Renderer.empty() && asked && *asked &&
                                                               !IsRenderer(asked, false)) {
        message = std::string("benice: SDL_RENDER_DRIVER names no renderer of this machine: '") + asked + "' (" +
                  RendererChoices(false) + ")\n";
        return 2;
    }

    DataDirGiven = !options.DataDir.empty();
    PresenterPrepare();
    PresenterSettings window;
    window.Fullscreen = options.Fullscreen;
    window.Scale = options.IntegerScale ? ScaleMode::Integer : ScaleMode::Sharp;
    window.Vsync = options.Vsync;
    window.Renderer = options.Renderer;
    std::string pictures = PicturesFolder();
    window.ScreenshotDir = !options.ScreenshotDir.empty() ? Absolute(options.ScreenshotDir, start)
                           : !pictures.empty()            ? pictures
                                                          : start;
    if (const char* log = std::getenv("BENICE_PRESENT_LOG"); log && *log) window.PresentLog = Absolute(log, start);
    PacingSettings pacing;
    pacing.Fps = options.Fps;
    pacing.FpsMax = options.FpsMax;
    pacing.FpsDisplay = options.FpsDisplay;
    pacing.Capturing = !frames.empty() || !record.empty();
    PacingConfigure(pacing, window);
    SetRandomSeed(options.HasSeed, options.Seed);
    SetFailingAllocation(options.FailAllocation);
    if (int code = TakeSoundAnswers(options, live, message); code >= 0) return code;
    if (options.Headless || pacing.Capturing) HostBeginVirtual(options.Fps);
    // What would fail at once is said before the set-up screen asks anything.
    if (live && !HostSoundAnswersGiven() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        if (int code = CheckDisplay(message); code >= 0) return code;
        // Without its files the show ends as soon as it starts: no questions first.
        if (!ShowDataFilesPresent()) PacingAskNothing();
    }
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

    // A recording's encoder pipe is watched by its writes' errors alone.
    KeysCatchQuitSignals(record.empty());
    return -1;
}
