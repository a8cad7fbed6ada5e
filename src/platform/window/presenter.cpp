// The presenting core: the window, the thread that presents, and the hand-over between
// the show and that thread.
//
// A thread of its own presents, so that a present that waits for the display's refresh
// never holds the show's frame pace: the show hands each finished frame over and goes
// on, and the thread always takes the newest one. How the frame reaches the screen is
// the drawing path's (paths.h), chosen on that thread, which owns it from then on.
#include "platform/window/presenter.h"

#include <SDL.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/capture/png.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/window/canvas.h"
#include "platform/window/fullscreen.h"
#include "platform/window/keys.h"
#include "platform/window/paths.h"
#include "platform/window/present_log.h"
#include "platform/window/x_pixmaps.h"

static SDL_Window* Window;
static PresenterSettings Settings;
static bool IsFullscreen;

// Shared between the show's thread and the presenting thread, under HandOverLock.
static std::mutex HandOverLock;
static std::condition_variable HandOverWake;  // the presenting thread waits on it
static std::condition_variable PresentedWake;  // the show's thread waits on it
static DisplayFrame Published;
static uint64_t PublishedSerial, PublishedDrawnFrom;
static bool RedrawWanted, StopWanted;
static int PresentWaiters;  // in PresenterWaitForPresents
// The window's own changes, asked of the presenting thread: SDL answers a window event
// by working on the renderer, from whichever thread takes the event in, so only the
// thread that draws may take events in or change the window.
static int FullscreenToggles, ResizeWidth, ResizeHeight, WindowWidth, WindowHeight;
static int StartOutcome;  // 1: drawing, -1: no path opened, 0: not yet known
static std::string StartError, Description;
static std::atomic<uint64_t> PresentCount;
static std::atomic<uint32_t> SlowPresentMs;

// The presenting thread's own.
static std::thread PresentThread;
static const DrawingPath* Path;
static DisplayFrame Shown;

// A small picture of the show for the window list: three scanline bars under a flare.
static SDL_Surface* DrawIcon()
{
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return nullptr;
    uint32_t* p = static_cast<uint32_t*>(icon->pixels);
    int pitch = icon->pitch / 4;
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            uint32_t c = 0xFF101018;
            if (y >= 4 && y < 28 && (y & 1) == 0) {
                static const uint32_t Bars[3] = {0xFFE03030, 0xFF30D040, 0xFF3050F0};
                c = Bars[(y - 4) / 8];
            }
            int dx = x - 22, dy = y - 10, d2 = dx * dx + dy * dy;
            if (d2 < 40) {
                uint32_t v = uint32_t(255 - d2 * 4);
                c = 0xFF000000 | (v << 16) | (v << 8) | 0xFF;
            }
            p[y * pitch + x] = c;
        }
    }
    return icon;
}

void PresenterPrepare() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

static void SleepMs(uint32_t ms)
{
    timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {}
}

// A frame whose drawing began at `drawnFrom` reached the screen (see RecordShown). It
// counts even when it never did, so that no waiter waits for it.
static void NoteShown(uint64_t drawnFrom, uint64_t shownNs, bool timed = true)
{
    RecordShown(drawnFrom, shownNs, timed);
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        PresentCount++;
    }
    PresentedWake.notify_all();
}

// How a path that learns of the screen later reports: the token is the frame's drawnFrom.
static void PathShown(uint64_t drawnFrom, uint64_t shownNs) { NoteShown(drawnFrom, shownNs); }

std::string PresenterDescription()
{
    std::lock_guard<std::mutex> lock(HandOverLock);
    return Description;
}

// On the presenting thread: the window's changes asked for, then the window system's events
// into SDL's queue, where PresenterPoll takes them.
static void TakeWindowEvents()
{
    int toggles, width, height;
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        toggles = FullscreenToggles;
        width = ResizeWidth, height = ResizeHeight;
        FullscreenToggles = ResizeWidth = ResizeHeight = 0;
    }
    if (toggles & 1) {
        IsFullscreen = !IsFullscreen;
        SetFullscreen(Window, IsFullscreen);
        SDL_ShowCursor(IsFullscreen ? SDL_DISABLE : SDL_ENABLE);
    }
    if (width > 0) SDL_SetWindowSize(Window, width, height);
    SDL_PumpEvents();
    int w = 0, h = 0;
    SDL_GetWindowSize(Window, &w, &h);
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        WindowWidth = w, WindowHeight = h;
    }
    PresentedWake.notify_all();
}

// Draws and presents the frame taken over; `drawnFrom` 0: a redraw of the last one.
static void PresentFrame(uint64_t drawnFrom)
{
    // A redraw is for a window that lost its pixels: all of it goes again.
    if (!drawnFrom) Path->Forget();
    bool reportedLater = true;
    switch (Path->Draw(Shown)) {
    case Drawn::Ready: reportedLater = !Path->Present(drawnFrom); break;
    case Drawn::AlreadyShown: if (drawnFrom) NoteShown(drawnFrom, HostSteadyNanoseconds(), false); break;
    case Drawn::Dropped: if (drawnFrom) NoteShown(drawnFrom, 0); break;
    }
    if (uint32_t ms = SlowPresentMs.load()) SleepMs(ms);
    if (!reportedLater && drawnFrom) NoteShown(drawnFrom, HostSteadyNanoseconds());
}

static void PresentLoop()
{
    uint64_t shownSerial = 0;
    for (;;) {
        uint64_t drawnFrom;
        TakeWindowEvents();
        {
            std::unique_lock<std::mutex> lock(HandOverLock);
            // Events come in at every frame, and a few times a second while no frame does.
            auto wanted = [&] { return StopWanted || RedrawWanted || PublishedSerial != shownSerial || FullscreenToggles || ResizeWidth; };
            // The screen's word that a frame is on it is taken in at each frame; between
            // frames only when someone waits for it, or a frame waits for it to go up.
            auto listen = [&] {
                return (Path->Holding && Path->Holding()) || (Path->Pending && PresentWaiters > 0 && Path->Pending());
            };
            bool woke = HandOverWake.wait_for(lock, std::chrono::milliseconds(listen() ? 4 : 50), wanted);
            while (!woke && listen()) {
                lock.unlock();
                Path->TakeEvents();
                lock.lock();
                woke = HandOverWake.wait_for(lock, std::chrono::milliseconds(4), wanted);
            }
            if (!woke) continue;
            if (StopWanted) break;
            if (FullscreenToggles || ResizeWidth) continue;
            bool fresh = PublishedSerial != shownSerial;
            RedrawWanted = false;
            // Before the first frame there is nothing to show again.
            if (!fresh && PublishedSerial == 0) continue;
            shownSerial = PublishedSerial;
            drawnFrom = fresh ? PublishedDrawnFrom : 0;
            CopyFrame(Shown, Published);
        }
        PresentFrame(drawnFrom);
    }
}

// The presenting thread, from the choice of its drawing path to that path's end.
static void PresentThreadMain()
{
    std::string description, error;
    Path = OpenDrawingPath(Window, Settings, PathShown, description, error);
    {
        // Told under the lock, so that the opener, once it sees the outcome, may go on.
        std::lock_guard<std::mutex> lock(HandOverLock);
        Description = description;
        StartError = error;
        StartOutcome = Path ? 1 : -1;
        PresentedWake.notify_all();
    }
    if (Path) {
        PresentLoop();
        Path->Close();
        Path = nullptr;
    }
    // SDL keeps per-thread state (its error message) for threads it did not start too.
    SDL_TLSCleanup();
}

static bool IsStandIn(const char* driver) { return driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")); }

static bool UserAsked(const char* driver)
{
    const char* variable = std::getenv("SDL_VIDEODRIVER");
    if (!variable) return false;
    std::string list = variable;
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool PresenterOpen(const PresenterSettings& settings, std::string& error, bool& noDisplay)
{
    PresenterPrepare();
    noDisplay = false;
    Settings = settings;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        noDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
        return false;
    }
    // SDL falls back to drivers that show nothing; a live show there would play unseen.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (IsStandIn(driver) && !UserAsked(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        noDisplay = true;
        error = "no display";
        return false;
    }
    // The largest multiple of 320x240 that leaves some of the desktop free.
    int scale = 3;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = 1;
        while (320 * (scale + 1) <= usable.w * 9 / 10 && 240 * (scale + 1) <= usable.h * 9 / 10) scale++;
    }
    Window = OpenWindow("benice", 320 * scale, 240 * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI,
                        settings.Fullscreen);
    if (!Window) {
        error = SDL_GetError();
        PresenterClose();
        return false;
    }
    SDL_SetWindowMinimumSize(Window, 160, 120);
    if (SDL_Surface* icon = DrawIcon()) {
        SDL_SetWindowIcon(Window, icon);
        SDL_FreeSurface(icon);
    }
    IsFullscreen = settings.Fullscreen;
    SDL_ShowCursor(settings.Fullscreen ? SDL_DISABLE : SDL_ENABLE);
    std::memset(&Published, 0, sizeof Published);
    Published.Width = FrameWidth;
    Published.Height = 200;
    PublishedSerial = 0;
    StopWanted = RedrawWanted = false;
    FullscreenToggles = ResizeWidth = ResizeHeight = WindowWidth = WindowHeight = 0;
    StartOutcome = 0;
    PresentCount = 0;
    ScreenDelayReset();
    PresentLogOpen(settings.PresentLog);

    // The drawing path belongs to the thread that draws with it, from its creation on.
    PresentThread = std::thread(PresentThreadMain);
    std::unique_lock<std::mutex> lock(HandOverLock);
    PresentedWake.wait(lock, [] { return StartOutcome != 0; });
    bool drawing = StartOutcome > 0;
    if (!drawing) error = StartError;
    std::string description = Description;
    lock.unlock();
    PresentLogHeader(description);
    if (!drawing) {
        PresenterClose();
        return false;
    }
    return true;
}

bool PresenterIsOpen() { return Window != nullptr; }

static std::atomic<bool> DisplayGone;
void PresenterDisplayGone() { DisplayGone = true; }

void PresenterWhenDisplayLost(void (*lost)(const char* reason)) { PixmapsWhenLost(lost); }

void PresenterClose()
{
    if (DisplayGone.load()) {
        if (PresentThread.joinable()) PresentThread.detach();
        PresentLogClose();
        Window = nullptr;
        return;
    }
    if (PresentThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(HandOverLock);
            StopWanted = true;
        }
        HandOverWake.notify_one();
        PresentThread.join();
    }
    PresentLogClose();
    if (Window) {
        SDL_ShowCursor(SDL_ENABLE);
        SDL_DestroyWindow(Window);
    }
    bool wasOpen = Window != nullptr;
    Window = nullptr;
    if (wasOpen || SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void PresenterShow(const DisplayFrame& frame, uint64_t drawnFromNs)
{
    if (!Window) return;
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        CopyFrame(Published, frame);
        PublishedSerial++;
        PublishedDrawnFrom = drawnFromNs ? drawnFromNs : 1;
        if (PublishedSerial == 1) PresentLogFirstDrawn(PublishedDrawnFrom);
    }
    HandOverWake.notify_one();
}

uint32_t PresenterRefreshRate()
{
    SDL_DisplayMode mode;
    int display = Window ? SDL_GetWindowDisplayIndex(Window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0 || mode.refresh_rate <= 0) return 0;
    return uint32_t(mode.refresh_rate);
}

static void Redraw()
{
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        RedrawWanted = true;
    }
    HandOverWake.notify_one();
}

uint64_t PresenterScreenDelayNs() { return ScreenDelayNs(); }
uint64_t PresenterPresentCount() { return PresentCount.load(); }
void PresenterSlowPresentsForTests(uint32_t milliseconds) { SlowPresentMs = milliseconds; }

void PresenterWaitForPresents(uint64_t count)
{
    std::unique_lock<std::mutex> lock(HandOverLock);
    PresentWaiters++;
    PresentedWake.wait(lock, [&] { return PresentCount.load() > count || !PresentThread.joinable(); });
    PresentWaiters--;
}

bool PresenterResize(int width, int height)
{
    if (!Window || width <= 0 || height <= 0) return false;
    std::unique_lock<std::mutex> lock(HandOverLock);
    ResizeWidth = width, ResizeHeight = height;
    HandOverWake.notify_one();
    // The new size counts once the window system has answered.
    bool taken = PresentedWake.wait_for(lock, std::chrono::seconds(2), [&] {
        return !ResizeWidth && WindowWidth == width && WindowHeight == height;
    });
    lock.unlock();
    if (taken) Redraw();
    return taken;
}

static void ToggleFullscreen()
{
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        FullscreenToggles++;
    }
    HandOverWake.notify_one();
}

static void Screenshot()
{
    static DisplayFrame shot;
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        std::memcpy(&shot, &Published, sizeof shot);
    }
    std::string name, error;
    if (MakeScreenshotFolder(Settings.ScreenshotDir, error) && SaveScreenshot(shot, Settings.ScreenshotDir, name, error))
        std::fprintf(stderr, "benice: screenshot %s and %s\n", name.c_str(), UpscaledScreenshotName(name).c_str());
    else
        std::fprintf(stderr, "benice: no screenshot: %s\n", error.c_str());
}

void PresenterPoll(bool& key, int& closeRequests)
{
    if (!Window) return;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (e.type == SDL_QUIT) {
            closeRequests++;
        } else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            switch (ClassifyKey(e.key.keysym.sym, e.key.keysym.mod)) {
            case KeyUse::Show: key = true; break;
            case KeyUse::ToggleFullscreen: ToggleFullscreen(); break;
            case KeyUse::Pause: HostTogglePause(); break;
            case KeyUse::Screenshot: Screenshot(); break;
            case KeyUse::Ignored: break;
            }
        } else if (e.type == SDL_WINDOWEVENT &&
                   (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            Redraw();
        }
    }
}
