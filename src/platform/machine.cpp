// The machine's services to the show: the frame boundary with its pacing, the pause, the
// keyboard, the console, memory blocks, random numbers, data files and the error report.
#include <signal.h>
#include <time.h>
#include <unistd.h>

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

static bool Fullscreen;
static bool Capturing;  // frames or a recording take every frame
static bool Progress;
static uint64_t ProgressShown;
static FILE* Trace;
static const uint16_t* WatchPosition;
static const uint16_t* WatchRow;
static const char* const* WatchStage;

static void (*FatalCleanup)();
static uint64_t Allocations, FailAllocation;
static bool HasSeed;
static uint64_t Seed;
static uint64_t RandomState;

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
    if (FatalCleanup) FatalCleanup();
    HostShutdownDisplay();
    std::exit(code);
}

static void HandleQuitRequests()
{
    int signals = SignalRequests.load();
    if (signals + WindowCloses == 0) return;
    KeyPressed = true;
    if (signals + WindowCloses >= 2) QuitNow(signals ? 128 + LastSignal.load() : 0);
}

static void OnSignal(int signal)
{
    LastSignal = signal;
    // A third request is not waited for: the default action ends the program.
    if (++SignalRequests >= 2) ::signal(signal, SIG_DFL);
}

static void WriteTraceLine(uint64_t startNanosecondsOrUnits)
{
    // Milliseconds with three decimals, from virtual units or live nanoseconds.
    uint64_t micro = Virtual ? startNanosecondsOrUnits * 1000 / Fps : startNanosecondsOrUnits / 1000;
    std::fprintf(Trace, "%llu,%llu.%03llu,%s,%u,%u\n", (unsigned long long)FrameCount,
                 (unsigned long long)(micro / 1000), (unsigned long long)(micro % 1000),
                 WatchStage && *WatchStage ? *WatchStage : "", WatchPosition ? *WatchPosition : 0u,
                 WatchRow ? *WatchRow : 0u);
}

static void ShowProgress()
{
    uint64_t now = HostSteadyNanoseconds();
    if (ProgressShown && now - ProgressShown < 100000000u) return;
    ProgressShown = now;
    std::string line = FormatProgress(WatchPosition ? *WatchPosition : 0, WatchRow ? *WatchRow : 0,
                                      FrameCount, (now - LiveOrigin) / 1000000u);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
}

// Where a frame of the show ends: hand the picture on, take input, keep the pace.
static void FrameBoundary()
{
    FrameCount++;
    if (PressKeyAt >= 0 && FrameCount == uint64_t(PressKeyAt)) KeyPressed = true;

    if (Virtual) {
        if (Trace) WriteTraceLine(VirtualUnits);
        if (Capturing) {
            SnapshotDisplay(Frame);
            // A capture that lost a frame must not look complete.
            std::string error;
            if (!FramesSinkWrite(Frame, FrameCount, error) || !RecordSinkWrite(Frame, error)) {
                ClearProgress();
                std::fprintf(stderr, "benice: %s\n", error.c_str());
                QuitNow(1);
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
    if (PresenterIsOpen()) {
        // Without pacing, frames come faster than any display shows them.
        if (!FpsMax || now - LastPresent >= 1000000000u / 120) {
            SnapshotDisplay(Frame);
            PresenterShow(Frame);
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
        uint64_t period = 1000000000u / Fps;
        NextDeadline += period;
        now = HostSteadyNanoseconds();
        // After a long stall start afresh rather than rush to catch up.
        if (now > NextDeadline + 4 * period) NextDeadline = now;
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
        while (end - VirtualUnits >= 1000) FrameBoundary();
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

// Memory.
uint8_t* AllocateBlock()
{
    Allocations++;
    uint8_t* block = Allocations == FailAllocation ? nullptr : static_cast<uint8_t*>(std::calloc(1, BlockSize));
    if (!block) RunTimeError(203, "out of memory for a 64000-byte block");
    return block;
}

void FreeBlock(uint8_t* block) { std::free(block); }

// Random numbers: a 64-bit mixing generator, good from any seed including the zero start.
void Randomize()
{
    if (HasSeed) {
        RandomState = Seed;
        return;
    }
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    RandomState = uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

uint16_t Random(uint16_t n)
{
    uint64_t z = (RandomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    if (n <= 1) return 0;
    return uint16_t(((z >> 32) * n) >> 32);
}

// Console.
static void ClearTerminal()
{
    if (isatty(STDOUT_FILENO)) std::fputs("\033[H\033[2J", stdout);
    std::fflush(stdout);
}

void SetTextMode3() { ClearTerminal(); }

void RestoreStartupTextMode()
{
    PresenterClose();
    ClearProgress();
    ClearTerminal();
}

void ConsoleWrite(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Data files.
struct DataFile {
    FILE* File;
    std::string Name;
};

DataFile* OpenDataFile(const char* name)
{
    FILE* f = std::fopen(name, "rb");
    if (!f) {
        int code = errno;
        std::string what = std::string("cannot open \"") + name + "\": " + std::strerror(code);
        RunTimeError(code, what.c_str());
    }
    return new DataFile{f, name};
}

int ReadDataByte(DataFile* file)
{
    int c = std::getc(file->File);
    if (c == EOF && std::ferror(file->File)) {
        int code = errno ? errno : EIO;
        std::string what = "cannot read \"" + file->Name + "\": " + std::strerror(code);
        CloseDataFile(file);  // the report exits; nothing of the file may outlive it
        RunTimeError(code, what.c_str());
    }
    return c == EOF ? -1 : c;
}

void CloseDataFile(DataFile* file)
{
    std::fclose(file->File);
    delete file;
}

void RunTimeError(int code, const char* what)
{
    if (FatalCleanup) FatalCleanup();
    HostShutdownDisplay();
    std::fprintf(stderr, "Runtime error %d: %s\n", code, what);
    // An exit status holds 1 to 255; anything else still must not read as success.
    std::exit(code >= 1 && code <= 255 ? code : 1);
}

void TraceWatch(const uint16_t* position, const uint16_t* row, const char* const* stage)
{
    WatchPosition = position;
    WatchRow = row;
    WatchStage = stage;
}

// Services to the sound system and the launcher.
void HostBeginVirtual(uint32_t fps)
{
    Virtual = true;
    Fps = fps ? fps : 70;
    FpsMax = false;
}

void HostPressKey() { KeyPressed = true; }
bool HostTimeIsVirtual() { return Virtual; }

uint64_t HostVirtualSamples(uint32_t rate)
{
    return VirtualUnits * rate / (uint64_t(Fps) * 1000);
}

void HostCaptureAudioFormat(uint32_t rate, uint8_t bits, uint8_t channels) { CaptureAudioFormat(rate, bits, channels); }
void HostCaptureAudio(const uint8_t* frames, size_t count) { CaptureAudio(frames, count); }
bool HostCapturesAudio() { return CaptureWantsAudio(); }

bool HostInteractive() { return !Virtual && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }
const HostSoundAnswers* HostSoundAnswersGiven() { return SoundAnswered ? &SoundAnswers : nullptr; }

void HostSetFatalCleanup(void (*cleanup)()) { FatalCleanup = cleanup; }

void HostShutdownDisplay()
{
    PresenterClose();
    ClearProgress();
    std::fflush(stdout);
    if (Trace) std::fflush(Trace);
}

void HostOpenWindowIfLive()
{
    if (Virtual || PresenterIsOpen()) return;
    std::string error;
    if (!PresenterOpen(Fullscreen, error)) {
        std::fprintf(stderr, "benice: cannot open the window: %s (--headless runs without one)\n", error.c_str());
        QuitNow(1);
    }
}

// End of the run: finish or discard what the capture sinks have written.
static void AtExit(int status, void*)
{
    ClearProgress();
    if (Trace) std::fclose(Trace), Trace = nullptr;
    // Encoding the last frames and adding the sound take a moment; say what is going on.
    bool finishing = Progress && status == 0 && RecordSinkActive();
    if (finishing) std::fputs("benice: finishing the video...", stderr);
    std::string error;
    bool finished = CaptureFinish(status == 0, error);
    if (finishing) std::fputs("\r\033[K", stderr);
    if (!finished) {
        std::fprintf(stderr, "benice: %s\n", error.c_str());
        std::fflush(stdout);
        _exit(1);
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

    if (!options.DataDir.empty() && chdir(options.DataDir.c_str()) != 0) {
        message = "benice: cannot change to the data directory \"" + options.DataDir + "\": " + std::strerror(errno) + "\n";
        return 2;
    }

    Fps = options.Fps;
    FpsMax = options.FpsMax;
    Fullscreen = options.Fullscreen;
    HasSeed = options.HasSeed;
    Seed = options.Seed;
    PressKeyAt = options.PressKeyAt;
    FailAllocation = options.FailAllocation;
    SoundDevice = options.Sound;
    SoundAnswers = {SoundDevice.empty() ? nullptr : SoundDevice.c_str(), options.Rate, options.Bits, options.Channels};
    SoundAnswered = !SoundDevice.empty() || options.Rate || options.Bits || options.Channels;
    if (options.Headless || !frames.empty() || !record.empty()) HostBeginVirtual(options.Fps);
    if (PressKeyAt == 0) KeyPressed = true;

    if (!trace.empty()) {
        Trace = std::fopen(trace.c_str(), "w");
        if (!Trace) {
            message = "benice: cannot write the trace \"" + trace + "\": " + std::strerror(errno) + "\n";
            return 1;
        }
        std::fputs("frame,time_ms,scene,position,row\n", Trace);
    }
    on_exit(AtExit, nullptr);
    if (!frames.empty() && !FramesSinkOpen(frames, message)) {
        message = "benice: " + message + "\n";
        return 1;
    }
    if (!record.empty()) {
        ::signal(SIGPIPE, SIG_IGN);
        if (!RecordSinkOpen(record, options.Fps, message)) {
            message = "benice: " + message + "\n";
            return 1;
        }
    }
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
