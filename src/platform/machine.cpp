// The machine's services to the show on Linux: the frame boundary with its pacing, the
// pause, the keyboard and the console. The rest is in services.cpp.
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/host.h"
#include "platform/internal.h"
#include "platform/launcher.h"
#include "platform/machine.h"

// Time. Virtual time counts in units of 1/(Fps x 1000) s, so that a frame (1000 units) and
// a millisecond (Fps units) are both exact.
static bool Virtual;
static uint32_t Fps = 70;
static bool FpsMax;
static uint64_t VirtualUnits;
static uint64_t FrameCount;
static uint64_t LiveOrigin, FrameStart, NextDeadline, LastPresent;

// Keyboard and quit requests.
static bool KeyPressed;
static int64_t PressKeyAt = -1;
static std::atomic<int> SignalRequests;
static std::atomic<int> LastSignal;
static int WindowCloses;

static PresenterSettings WindowSettings;
static bool FpsDisplay;
static bool Capturing;  // frames or a recording take every frame
static bool Progress;
static uint64_t ProgressShown;
static FILE* Trace;
static std::string TracePath;
static FILE* Checksums;
static std::string ChecksumsPath;
static uint64_t LastFrameUnits;  // virtual time at the start of the latest frame
static bool DataDirGiven;
static void (*VirtualTimeFollower)();

static DisplayFrame Frame;
static std::string SoundDevice;
static HostSoundAnswers SoundAnswers;
static bool SoundAnswered;

uint64_t HostSteadyNanoseconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

static void SleepUntil(uint64_t deadline)
{
    timespec t{time_t(deadline / 1000000000u), long(deadline % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        if (SignalRequests.load() >= 2) return;
    }
}

static void ClearProgress()
{
    if (Progress && ProgressShown) {
        std::fputs("\r\033[K", stderr);
        ProgressShown = 0;
    }
}

[[noreturn]] static void QuitNow(int code)
{
    RunFatalCleanup();
    HostShutdownDisplay();
    std::exit(code);
}

// A capture or trace that lost something must not look complete.
[[noreturn]] static void OutputFailed(const std::string& error)
{
    ClearProgress();
    std::fprintf(stderr, "benice: %s\n", error.c_str());
    QuitNow(1);
}

static std::string WriteError(const char* what, const std::string& path, int code)
{
    return std::string("cannot write the ") + what + " \"" + path + "\": " + std::strerror(code);
}

// Ends a line of a per-frame log; a log that lost lines must not look complete.
static void EndLogLine(FILE*& file, const char* what, const std::string& path)
{
    if (std::fputc('\n', file) != EOF && !std::ferror(file)) return;
    int code = errno;
    std::fclose(file);
    file = nullptr;
    OutputFailed(WriteError(what, path, code));
}

static bool QuitRequested() { return SignalRequests.load() + WindowCloses > 0; }

static int QuitCode() { return SignalRequests.load() ? 128 + LastSignal.load() : 0; }

static void HandleQuitRequests()
{
    int signals = SignalRequests.load();
    if (signals + WindowCloses == 0) return;
    // A capture cut short is no capture: it ends at the first request.
    if (CaptureActive()) QuitNow(QuitCode());
    KeyPressed = true;
    if (signals + WindowCloses >= 2) QuitNow(QuitCode());
}

static void OnSignal(int signal)
{
    LastSignal = signal;
    // A third request is not waited for: the default action ends the program.
    if (++SignalRequests >= 2) ::signal(signal, SIG_DFL);
}

// The fields of a trace line, without its end.
static void WriteFrameFields(FILE* file, uint64_t startNanosecondsOrUnits)
{
    // Milliseconds with three decimals, from virtual units or live nanoseconds.
    uint64_t micro = Virtual ? startNanosecondsOrUnits * 1000 / Fps : startNanosecondsOrUnits / 1000;
    std::fputs(TraceFields(FrameCount, micro).c_str(), file);
}

static void WriteTraceLine(uint64_t startNanosecondsOrUnits)
{
    WriteFrameFields(Trace, startNanosecondsOrUnits);
    EndLogLine(Trace, "trace", TracePath);
}

static uint32_t Crc32(const void* bytes, size_t count)
{
    return uint32_t(crc32(crc32(0, nullptr, 0), static_cast<const Bytef*>(bytes), uInt(count)));
}

// The trace fields, then the CRC-32 of the frame's pixels and of its 768 DAC bytes.
static void WriteChecksumLine(uint64_t startNanosecondsOrUnits, const DisplayFrame& frame)
{
    WriteFrameFields(Checksums, startNanosecondsOrUnits);
    std::fprintf(Checksums, ",%08x,%08x", Crc32(frame.Pixels, size_t(frame.Width) * frame.Height),
                 Crc32(frame.Palette, sizeof frame.Palette));
    EndLogLine(Checksums, "checksums", ChecksumsPath);
}

static void ShowProgress()
{
    uint64_t now = HostSteadyNanoseconds();
    if (ProgressShown && now - ProgressShown < 100000000u) return;
    ProgressShown = now;
    static ProgressPace pace(Fps, PressKeyAt);
    std::string line = FormatProgress(WatchedPosition(), WatchedRow(), FrameCount, CaptureFramesDone(),
                                      (now - LiveOrigin) / 1000000u, pace);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
}

// Where a frame of the show ends: hand the picture on, take input, keep the pace.
static void FrameBoundary()
{
    FrameCount++;
    if (PressKeyAt >= 0 && FrameCount == uint64_t(PressKeyAt)) KeyPressed = true;

    if (Virtual) {
        LastFrameUnits = VirtualUnits;
        if (Trace) WriteTraceLine(VirtualUnits);
        if (Capturing || Checksums) SnapshotDisplay(Frame);
        if (Checksums) WriteChecksumLine(VirtualUnits, Frame);
        if (Capturing) {
            std::string error;
            if (!FramesSinkWrite(Frame, FrameCount, error) || !RecordSinkWrite(Frame, error)) {
                if (RecordSinkStopped()) QuitNow(QuitCode());
                OutputFailed(error);
            }
        }
        if (Progress) ShowProgress();
        VirtualUnits += 1000;
        HandleQuitRequests();
        return;
    }

    uint64_t now = HostSteadyNanoseconds();
    if (FrameCount == 1) LiveOrigin = FrameStart = NextDeadline = now;
    if (Trace) WriteTraceLine(FrameStart - LiveOrigin);
    if (Checksums) {
        SnapshotDisplay(Frame);
        WriteChecksumLine(FrameStart - LiveOrigin, Frame);
    }
    if (PresenterIsOpen()) {
        // Without pacing, frames come faster than any display shows them.
        if (!FpsMax || now - LastPresent >= 1000000000u / 120) {
            SnapshotDisplay(Frame);
            PresenterShow(Frame, FrameStart);
            LastPresent = now;
        }
        bool key = false;
        int closes = 0;
        PresenterPoll(key, closes);
        KeyPressed |= key;
        WindowCloses += closes;
    }
    HandleQuitRequests();
    if (!FpsMax) {
        NextDeadline = NextFrameDeadline(NextDeadline, HostSteadyNanoseconds(), Fps);
        SleepUntil(NextDeadline);
        HandleQuitRequests();
    }
    FrameStart = HostSteadyNanoseconds();
}

bool KeyWaiting()
{
    FrameBoundary();
    return KeyPressed;
}

void Pause(uint32_t milliseconds)
{
    if (Virtual) {
        uint64_t end = VirtualUnits + uint64_t(milliseconds) * Fps;
        while (end - VirtualUnits >= 1000) {
            FrameBoundary();
            // The encoder takes frames and sound in time order: the sound keeps up.
            if (VirtualTimeFollower && RecordSinkActive()) VirtualTimeFollower();
        }
        VirtualUnits = end;
        return;
    }
    uint64_t end = HostSteadyNanoseconds() + uint64_t(milliseconds) * 1000000u;
    bool wasMax = FpsMax;
    uint32_t fps = Fps;
    if (FpsMax) {
        // The screen still wants refreshing while the show waits.
        FpsMax = false;
        Fps = 70;
    }
    while (HostSteadyNanoseconds() + 1000000000u / Fps <= end) FrameBoundary();
    SleepUntil(end);
    FpsMax = wasMax;
    Fps = fps;
}

// Console. The text screen is the user's own terminal: the show adds its lines to what
// is there and never clears it, so that nothing the user had, scrollback included, is
// lost. The set-up screen, the one full page of text, keeps to the alternate screen, and
// leaving it is what removes it.
void SetTextMode3() { std::fflush(stdout); }

void RestoreStartupTextMode()
{
    PresenterClose();
    ClearProgress();
    std::fflush(stdout);
}

void ConsoleWrite(const char* text)
{
    // The progress line comes back under the text at the next frame.
    ClearProgress();
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void HostDataFileHint(int error)
{
    if (error != ENOENT || DataDirGiven) return;
    char cwd[4096];
    std::fprintf(stderr, "benice: looked for the data files in %s; --data DIR names the data folder\n",
                 getcwd(cwd, sizeof cwd) ? cwd : "the current directory");
}

// Services to the sound system and the launcher.
void HostBeginVirtual(uint32_t fps)
{
    Virtual = true;
    Fps = fps ? fps : 70;
    FpsMax = false;
    KeyPressed = false;  // a run begins with no key waiting, whatever the one before left
}

void HostPressKey() { KeyPressed = true; }
bool HostTimeIsVirtual() { return Virtual; }

uint64_t HostVirtualSamples(uint32_t rate)
{
    return VirtualUnits * rate / (uint64_t(Fps) * 1000);
}

void HostCaptureAudioFormat(uint32_t rate, uint8_t bits, uint8_t channels)
{
    std::string error;
    if (!CaptureAudioFormat(rate, bits, channels, error)) OutputFailed(error);
}

void HostCaptureAudio(const uint8_t* frames, size_t count)
{
    std::string error;
    if (!CaptureAudio(frames, count, error)) OutputFailed(error);
}
bool HostCapturesAudio() { return CaptureWantsAudio(); }

int HostErrorCode(int error) { return error; }

bool HostInteractive() { return !Virtual && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }
const HostSoundAnswers* HostSoundAnswersGiven() { return SoundAnswered ? &SoundAnswers : nullptr; }

int HostQuitSignal() { return SignalRequests.load() ? LastSignal.load() : 0; }
void HostQuit(int code) { QuitNow(code); }
void HostSetVirtualTimeFollower(void (*follow)()) { VirtualTimeFollower = follow; }

void HostShutdownDisplay()
{
    PresenterClose();
    ClearProgress();
    std::fflush(stdout);
    if (Trace) std::fflush(Trace);
    if (Checksums) std::fflush(Checksums);
}

void HostOpenWindowIfLive()
{
    if (Virtual || PresenterIsOpen()) return;
    std::string error;
    bool noDisplay = false;
    if (!PresenterOpen(WindowSettings, error, noDisplay)) {
        if (noDisplay)
            std::fputs("benice: cannot open a window: no display; use --headless, --frames or --record\n", stderr);
        else
            std::fprintf(stderr, "benice: cannot open the window: %s (--headless runs without one)\n", error.c_str());
        QuitNow(1);
    }
    if (FpsDisplay) {
        uint32_t rate = PresenterRefreshRate();
        if (!rate) std::fputs("benice: the display does not tell its refresh rate; --fps display draws 60 frames a second\n", stderr);
        Fps = rate ? rate : 60;
    }
}

uint64_t HostScreenDelayNanoseconds() { return Virtual ? 0 : PresenterScreenDelayNs(); }

// End of the run: finish or discard what the capture sinks have written.
static void AtExit(int status, void*)
{
    ClearProgress();
    std::string traceError;
    if (Trace && std::fclose(Trace) != 0) traceError = WriteError("trace", TracePath, errno);
    Trace = nullptr;
    if (Checksums && std::fclose(Checksums) != 0) traceError = WriteError("checksums", ChecksumsPath, errno);
    Checksums = nullptr;
    // Encoding the last frames and adding the sound take a moment; say what is going on.
    bool finishing = Progress && status == 0 && RecordSinkActive();
    if (finishing) std::fputs("benice: finishing the video...", stderr);
    bool recording = RecordSinkActive();
    std::string error;
    bool finished = CaptureFinish(status == 0, error);
    const std::string& written = RecordClosingLine();
    if (finishing) std::fputs("\r\033[K", stderr);
    if (!finished) std::fprintf(stderr, "benice: %s\n", error.c_str());
    if (!traceError.empty()) std::fprintf(stderr, "benice: %s\n", traceError.c_str());
    std::string summary = FramesSinkSummary(status == 0 && finished, LastFrameUnits / Fps);
    if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
    // A run that already failed keeps its own exit status.
    if ((!finished || !traceError.empty()) && status == 0) {
        std::fflush(stdout);
        _exit(1);
    }
    if (!written.empty()) std::fprintf(stderr, "%s\n", written.c_str());
    // A quit while the encoder was finishing still leaves no file.
    if (recording && status == 0 && RecordSinkStopped()) {
        std::fflush(stdout);
        _exit(QuitCode());
    }
}

static std::string Absolute(const std::string& path, const std::string& base)
{
    if (path.empty() || path[0] == '/') return path;
    return base + "/" + path;
}

std::string ScreenshotDirectory;

// Whatever runs out of memory, in our code or a library's, ends as a 64000-byte block does.
[[noreturn]] static void OutOfMemory() { RunTimeError(203, "out of memory"); }

// A per-frame log named on the command line, with its header line; none when `path` is empty.
static bool OpenLog(FILE*& file, std::string& shownPath, const std::string& path, const char* what,
                    const char* header, std::string& message)
{
    if (path.empty()) return true;
    shownPath = path;
    file = std::fopen(path.c_str(), "w");
    if (!file) {
        message = "benice: " + WriteError(what, path, errno) + "\n";
        return false;
    }
    std::fputs(header, file);
    return true;
}

int ConfigureMachine(const LauncherOptions& options, std::string& message)
{
    std::set_new_handler(OutOfMemory);
    char cwd[4096];
    std::string start = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // Paths the user gave name places seen from where benice was started, not from --data.
    ScreenshotDirectory = start;
    std::string frames = Absolute(options.FramesDir, start);
    std::string record = Absolute(options.RecordFile, start);
    std::string trace = Absolute(options.TraceFile, start);
    std::string checksums = Absolute(options.ChecksumsFile, start);

    if (!options.DataDir.empty() && chdir(options.DataDir.c_str()) != 0) {
        message = "benice: cannot change to the data directory \"" + options.DataDir + "\": " + std::strerror(errno) + "\n";
        return 2;
    }

    DataDirGiven = !options.DataDir.empty();
    Fps = options.Fps;
    FpsMax = options.FpsMax;
    WindowSettings.Fullscreen = options.Fullscreen;
    WindowSettings.Scale = options.IntegerScale ? ScaleMode::Integer : ScaleMode::Sharp;
    WindowSettings.Vsync = options.Vsync;
    WindowSettings.Renderer = options.Renderer;
    if (const char* log = std::getenv("BENICE_PRESENT_LOG"); log && *log) WindowSettings.PresentLog = Absolute(log, start);
    FpsDisplay = options.FpsDisplay;
    HasSeed = options.HasSeed;
    Seed = options.Seed;
    PressKeyAt = options.PressKeyAt;
    FailAllocation = options.FailAllocation;
    SoundDevice = options.Sound;
    SoundAnswers = {SoundDevice.empty() ? nullptr : SoundDevice.c_str(), options.Rate, options.Bits, options.Channels};
    SoundAnswered = !SoundDevice.empty() || options.Rate || options.Bits || options.Channels;
    if (options.Headless || !frames.empty() || !record.empty()) HostBeginVirtual(options.Fps);
    if (PressKeyAt == 0) KeyPressed = true;

    on_exit(AtExit, nullptr);
    if (!frames.empty() && !FramesSinkOpen(frames, options.FramesDir, options.Overwrite, message)) {
        message = "benice: " + message + "\n";
        return 1;
    }
    if (!record.empty()) {
        ::signal(SIGPIPE, SIG_IGN);
        RecordSettings settings;
        settings.Container = RecordContainer(record);
        settings.Fps = options.Fps;
        settings.Width = options.RecordWidth;
        settings.Height = options.RecordHeight;
        settings.Crf = options.Crf;
        settings.Codec = options.Codec;
        settings.Lossless = options.Lossless;
        if (options.EncoderTimeout >= 0) settings.EncoderTimeout = uint32_t(options.EncoderTimeout);
        if (!RecordSinkOpen(record, options.RecordFile, settings, options.Overwrite, QuitRequested, message)) {
            message = "benice: " + message + "\n";
            return 1;
        }
    }
    // After the frames directory is made, so that a trace may go into it.
    if (!OpenLog(Trace, TracePath, trace, "trace", "frame,time_ms,scene,position,row\n", message) ||
        !OpenLog(Checksums, ChecksumsPath, checksums, "checksums",
                 "frame,time_ms,scene,position,row,pixels_crc,dac_crc\n", message))
        return 1;
    Capturing = !frames.empty() || !record.empty();
    Progress = Capturing && isatty(STDERR_FILENO);
    LiveOrigin = HostSteadyNanoseconds();

    PresenterPrepare();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return -1;
}
