// The machine's services to the show in a web page. The frame boundary hands control back
// to the browser (the show's loops stay as they are: the stack is saved and resumed), the
// canvas shows the frames and the page's keys reach the keyboard.
#include <emscripten.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine/adapter.h"
#include "platform/machine/deadline.h"
#include "platform/machine/memory.h"
#include "platform/machine/watch.h"
#include "platform/web/web.h"

// Time, as on Linux: virtual time counts in units of 1/(Fps x 1000) s.
static bool Virtual;
static uint32_t Fps = 70;
static uint64_t VirtualUnits;
static uint64_t FrameCount;
static uint64_t LiveOrigin, FrameStart, NextDeadline, LastYield;

static bool KeyPressed;
static int64_t PressKeyAt = -1;
static bool Checksums;
static bool ScreenOpen;

static DisplayFrame Frame;
static uint32_t Rgba[FrameWidth * FrameMaxHeight];

// Gives the browser its turn: resumes after `ms` milliseconds, or at once for 0.
EM_JS(void, js_yield, (double ms), {
    Asyncify.handleSleep(function(wakeUp) { Module.beniceYield(ms, wakeUp); });
});
EM_JS(void, js_present, (const uint32_t* rgba, int width, int height), {
    Module.benicePresent(rgba, width, height);
});
EM_JS(void, js_screen, (int open), { Module.beniceScreen(open); });
EM_JS(void, js_frame_line, (const char* line), { Module.beniceFrameLine(UTF8ToString(line)); });
// Live: the trace fields of the frame on the screen, for the page and its tests.
EM_JS(void, js_frame_status, (const char* line), { Module.beniceFrameStatus(UTF8ToString(line)); });

uint64_t HostSteadyNanoseconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

static void Present()
{
    SnapshotDisplay(Frame);
    uint32_t colours[256];
    for (int i = 0; i < 256; i++)
        colours[i] = 0xFF000000u | uint32_t(Dac8(Frame.Palette[i][2])) << 16 |
                     uint32_t(Dac8(Frame.Palette[i][1])) << 8 | Dac8(Frame.Palette[i][0]);
    uint32_t count = uint32_t(Frame.Width) * Frame.Height;
    for (uint32_t i = 0; i < count; i++) Rgba[i] = colours[Frame.Pixels[i]];
    js_present(Rgba, Frame.Width, Frame.Height);
}

static void WriteChecksumLine()
{
    SnapshotDisplay(Frame);
    char crcs[32];
    std::snprintf(crcs, sizeof crcs, ",%08x,%08x", unsigned(Crc32(Frame.Pixels, size_t(Frame.Width) * Frame.Height)),
                  unsigned(Crc32(&Frame.Palette[0][0], sizeof Frame.Palette)));
    std::string line = TraceFields(FrameCount, VirtualUnits * 1000 / Fps) + crcs;
    js_frame_line(line.c_str());
}

static void SleepUntil(uint64_t deadline)
{
    uint64_t now = HostSteadyNanoseconds();
    js_yield(deadline > now ? double(deadline - now) / 1e6 : 0);
}

// Where a frame of the show ends: hand the picture on, take input, keep the pace.
static void FrameBoundary()
{
    FrameCount++;
    if (PressKeyAt >= 0 && FrameCount == uint64_t(PressKeyAt)) KeyPressed = true;

    if (Virtual) {
        if (Checksums) WriteChecksumLine();
        VirtualUnits += 1000;
        // As fast as it can, but the page stays responsive and shows how far it got.
        uint64_t now = HostSteadyNanoseconds();
        if (now - LastYield >= 250000000u) {
            if (ScreenOpen) Present();
            js_yield(0);
            LastYield = HostSteadyNanoseconds();
        }
        return;
    }

    uint64_t now = HostSteadyNanoseconds();
    if (FrameCount == 1) LiveOrigin = FrameStart = NextDeadline = now;
    if (ScreenOpen) {
        Present();
        js_frame_status(TraceFields(FrameCount, (FrameStart - LiveOrigin) / 1000).c_str());
    }
    // A hidden tab is a long stall.
    NextDeadline = NextFrameDeadline(NextDeadline, now, Fps);
    SleepUntil(NextDeadline);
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
    while (HostSteadyNanoseconds() + 1000000000u / Fps <= end) FrameBoundary();
    SleepUntil(end);
}

// Console: the page's console; "text mode" hides the canvas.
void SetTextMode3() {}

void RestoreStartupTextMode()
{
    ScreenOpen = false;
    js_screen(0);
}

void ConsoleWrite(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Services to the sound system.
void HostBeginVirtual(uint32_t fps)
{
    Virtual = true;
    Fps = fps ? fps : 70;
}

void HostPressKey() { KeyPressed = true; }
bool HostTimeIsVirtual() { return Virtual; }

uint64_t HostVirtualSamples(uint32_t rate) { return VirtualUnits * rate / (uint64_t(Fps) * 1000); }

void HostCaptureAudioFormat(uint32_t, uint8_t, uint8_t) {}
void HostCaptureAudio(const uint8_t*, size_t) {}
bool HostCapturesAudio() { return false; }
bool HostInteractive() { return false; }
// The page brings its own data files: there is no folder to point the viewer at.
void HostDataFileHint(int) {}
// Nothing is recorded in the page.
void HostSetVirtualTimeFollower(void (*)()) {}
// The page has no Pause key.
void HostSetPauseFollower(void (*)(bool)) {}

// The browser's C library numbers its errors its own way; the report gives Linux's.
int HostErrorCode(int error)
{
    static const struct { int Here, Linux; } Codes[] = {
        {EPERM, 1},   {ENOENT, 2},  {EIO, 5},     {ENXIO, 6},   {EBADF, 9},   {EAGAIN, 11},
        {ENOMEM, 12}, {EACCES, 13}, {EBUSY, 16},  {ENODEV, 19}, {ENOTDIR, 20}, {EISDIR, 21},
        {EINVAL, 22}, {ENFILE, 23}, {EMFILE, 24}, {EFBIG, 27},  {ENOSPC, 28}, {EROFS, 30},
        {ERANGE, 34}, {ENAMETOOLONG, 36}, {ELOOP, 40}, {EOVERFLOW, 75},
    };
    for (const auto& c : Codes)
        if (c.Here == error) return c.Linux;
    return error;
}

void HostShutdownDisplay()
{
    RestoreStartupTextMode();
    std::fflush(stdout);
}

// The canvas stands in for the window; in virtual time it shows how far the run got.
void HostOpenWindowIfLive()
{
    ScreenOpen = true;
    js_screen(1);
}

void WebConfigure(const WebOptions& options)
{
    Fps = options.Fps;
    SetRandomSeed(options.HasSeed, options.Seed);
    PressKeyAt = options.PressKeyAt;
    Checksums = options.Virtual;
    if (options.Virtual) HostBeginVirtual(options.Fps);
    if (PressKeyAt == 0) KeyPressed = true;
    LastYield = HostSteadyNanoseconds();
}

extern "C" EMSCRIPTEN_KEEPALIVE void WebPressKey() { HostPressKey(); }
