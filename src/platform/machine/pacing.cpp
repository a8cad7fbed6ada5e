// The frame boundary with its pacing, the pause, and the live window's opening.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/capture/capture.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine/adapter.h"
#include "platform/machine/console.h"
#include "platform/machine/deadline.h"
#include "platform/machine/display_loss.h"
#include "platform/machine/keys.h"
#include "platform/machine/logs.h"
#include "platform/machine/pacing.h"
#include "platform/machine/shutdown.h"
#include "platform/machine/sinks.h"
#include "platform/machine/watch.h"
#include "platform/window/presenter.h"

// Virtual time counts in units of 1/(Fps x 1000) s, so that a frame (1000 units) and a
// millisecond (Fps units) are both exact.
static bool Virtual;
static uint32_t Fps = 70;
static bool FpsMax;
static bool FpsDisplay;
static bool Capturing;
static uint64_t VirtualUnits;
static uint64_t FrameCount;
static uint64_t LiveOrigin, FrameStart, NextDeadline, LastPresent;
static uint64_t LastFrameUnits;  // virtual time at the start of the latest frame
static void (*VirtualTimeFollower)();
static void (*PauseFollower)(bool paused);
static uint64_t PausedNs;  // all the time the show stood still so far
static bool AskNothing;  // no set-up screen
static PresenterSettings WindowSettings;
static DisplayFrame Frame;

void PacingConfigure(const PacingSettings& settings, const PresenterSettings& window)
{
    Fps = settings.Fps;
    FpsMax = settings.FpsMax;
    FpsDisplay = settings.FpsDisplay;
    Capturing = settings.Capturing;
    WindowSettings = window;
}

void PacingStart() { LiveOrigin = HostSteadyNanoseconds(); }
uint64_t PacingLastFrameMs() { return LastFrameUnits / Fps; }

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
        if (KeysQuitSignals() >= 2) return;
    }
}

// Milliseconds with three decimals, from virtual units or live nanoseconds.
static uint64_t Microseconds(uint64_t nanosecondsOrUnits)
{
    return Virtual ? nanosecondsOrUnits * 1000 / Fps : nanosecondsOrUnits / 1000;
}

static void WriteLogs(uint64_t nanosecondsOrUnits, bool snapshot)
{
    std::string error;
    if (LogsTrace() && !LogsTraceLine(FrameCount, Microseconds(nanosecondsOrUnits), error)) OutputFailed(error);
    if (snapshot) SnapshotDisplay(Frame);
    if (LogsChecksums() && !LogsChecksumLine(FrameCount, Microseconds(nanosecondsOrUnits), Frame, error))
        OutputFailed(error);
}

// The window's input at a frame boundary, and what the quit requests and the display say.
static void TakeInput()
{
    bool key = false;
    int closes = 0;
    PresenterPoll(key, closes);
    if (key) HostPressKey();
    KeysAddWindowCloses(closes);
    DisplayLossCheck();
}

// The show stands where it is, its music with it, until the Pause key comes again or a
// key or quit request ends the wait. Its time does not count: the trace, the pace and
// the show's own pauses go on as if there had been none.
static void StandStill()
{
    uint64_t from = HostSteadyNanoseconds();
    if (PauseFollower) PauseFollower(true);
    while (KeysPaused() && !KeysWaiting()) {
        SleepUntil(HostSteadyNanoseconds() + 1000000000u / 60);
        TakeInput();
        HandleQuitRequests();
    }
    KeysResumed();
    if (PauseFollower) PauseFollower(false);
    uint64_t now = HostSteadyNanoseconds();
    PausedNs += now - from;
    LiveOrigin += now - from;
    NextDeadline = now;
}

// Where a frame of the show ends: hand the picture on, take input, keep the pace.
static void FrameBoundary()
{
    FrameCount++;
    KeysAtFrame(FrameCount);

    if (Virtual) {
        LastFrameUnits = VirtualUnits;
        SinksAtFrame(PacingLastFrameMs());
        WriteLogs(VirtualUnits, Capturing || LogsChecksums());
        if (Capturing) {
            // A recording in chunks cuts the show where its scenes begin.
            static std::string stage;
            if (stage != WatchedStage()) {
                stage = WatchedStage();
                CaptureSceneBegins();
            }
            std::string error;
            if (!FramesSinkWrite(Frame, FrameCount, error) || !RecordSinkWrite(Frame, error)) {
                if (RecordSinkStopped()) QuitNow(KeysQuitCode());
                OutputFailed(error);
            }
        }
        if (ConsoleHasProgress()) ConsoleProgress(FrameCount, HostSteadyNanoseconds(), LiveOrigin);
        VirtualUnits += 1000;
        HandleQuitRequests();
        return;
    }

    uint64_t now = HostSteadyNanoseconds();
    if (FrameCount == 1) LiveOrigin = FrameStart = NextDeadline = now;
    WriteLogs(FrameStart - LiveOrigin, LogsChecksums());
    if (PresenterIsOpen()) {
        // Without pacing, frames come faster than any display shows them.
        if (!FpsMax || now - LastPresent >= 1000000000u / 120) {
            SnapshotDisplay(Frame);
            PresenterShow(Frame, FrameStart);
            LastPresent = now;
        }
        TakeInput();
    }
    HandleQuitRequests();
    if (KeysPaused()) StandStill();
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
    return KeysWaiting();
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
    // A stand-still meanwhile moves the end as far.
    uint64_t end = HostSteadyNanoseconds() + uint64_t(milliseconds) * 1000000u - PausedNs;
    bool wasMax = FpsMax;
    uint32_t fps = Fps;
    if (FpsMax) {
        // The screen still wants refreshing while the show waits.
        FpsMax = false;
        Fps = 70;
    }
    while (HostSteadyNanoseconds() + 1000000000u / Fps <= end + PausedNs) FrameBoundary();
    SleepUntil(end + PausedNs);
    FpsMax = wasMax;
    Fps = fps;
}

void HostBeginVirtual(uint32_t fps)
{
    Virtual = true;
    Fps = fps ? fps : 70;
    FpsMax = false;
    KeysClear();  // a run begins with no key waiting, whatever the one before left
}

bool HostTimeIsVirtual() { return Virtual; }

uint64_t HostVirtualSamples(uint32_t rate) { return VirtualUnits * rate / (uint64_t(Fps) * 1000); }

void HostSetVirtualTimeFollower(void (*follow)()) { VirtualTimeFollower = follow; }
void HostSetPauseFollower(void (*follow)(bool paused)) { PauseFollower = follow; }

void PacingAskNothing() { AskNothing = true; }

bool HostInteractive() { return !Virtual && !AskNothing && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

uint64_t HostScreenDelayNanoseconds() { return Virtual ? 0 : PresenterScreenDelayNs(); }

void HostOpenWindowIfLive()
{
    if (Virtual || PresenterIsOpen()) return;
    std::string error;
    bool noDisplay = false;
    DisplayLossWatch();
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
