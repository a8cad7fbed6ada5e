// The window of the live show: the adapter's picture at 4:3, crisp at any size.
//
// A thread of its own presents, so that a present that waits for the display's refresh
// never holds the show's frame pace: the show hands each finished frame over and goes
// on, and the thread always takes the newest one. Where a GPU scales, the picture goes
// up as a texture; where the pixels are made on the CPU anyway (SDL's software renderer,
// GL on a software rasteriser), we draw the window's pixels ourselves in one pass.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/host.h"
#include "platform/internal.h"
#include "platform/machine/display_loss.h"
#include "platform/pixmaps.h"

static SDL_Window* Window;
static PresenterSettings Settings;
static bool IsFullscreen;

// Shared between the show's thread and the presenting thread, under HandOverLock.
static std::mutex HandOverLock;
static std::condition_variable HandOverWake;
static DisplayFrame Published;
static uint64_t PublishedSerial, PublishedDrawnFrom;
static bool RedrawWanted, StopWanted;
static int PresentWaiters;  // in PresenterWaitForPresents
// The window's own changes, asked of the presenting thread: SDL answers a window event
// by working on the renderer, from whichever thread takes the event in, so only the
// thread that draws may take events in or change the window.
static int FullscreenToggles, ResizeWidth, ResizeHeight, WindowWidth, WindowHeight;
static std::thread PresentThread;
static std::atomic<uint64_t> ScreenDelay, PresentCount, FirstDrawnFrom;
static std::atomic<uint32_t> SlowPresentMs;
static std::condition_variable PresentedWake;
// BENICE_PRESENT_LOG names a file that gets a line per frame presented: when its drawing
// began and when it reached the screen (as the X server says for pixmaps, else when its
// present returned), steady nanoseconds, for timing the screen from outside. Frames that
// never reached it have no line; the first frame's drawing, which the trace counts from,
// has a line of its own, "# first frame drawn at NS", since that frame may be one of them.
static FILE* PresentLog;
static bool PresentLogOrigin;  // its line is written

// The presenting thread's own.
static SDL_Renderer* Renderer;  // null: the window surface, drawn by DrawPicture
static SDL_Texture* Native;     // the picture at its own size
static SDL_Texture* Prescaled;  // the picture at whole multiples, filtered from here
// Where the renderer rasters on the CPU, but is the one way to wait for the refresh: we
// draw the window's pixels into a texture of the window's size, shown 1:1.
static bool CpuDrawn;
static SDL_Texture* WindowTexture;
static int WindowTextureWidth, WindowTextureHeight;
// Without a GPU on X: the window's pixels drawn into pixmaps that the server shows at the refresh.
static bool PixmapsShown;
static SDL_PixelFormat* Argb8888;
static uint16_t NativeHeight;
static int PrescaledWidth, PrescaledHeight;
static DisplayFrame Shown;
// What a canvas holds, so that only what changed is drawn again.
struct CanvasMemory {
    const void* Canvas;  // null: nothing known, all of it goes again
    PictureRect Picture;
    DisplayFrame Drawn;
};
static CanvasMemory WindowMemory;  // the window surface or the window texture
static CanvasMemory PixmapMemory[PixmapCount];
static DisplayFrame OnScreen;  // the last frame a pixmap was presented with
constexpr int DelayHistory = 15;
static uint64_t Delays[DelayHistory];
static uint32_t DelayCount;

KeyUse ClassifyKey(int32_t key, uint16_t mod)
{
    switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE:
    case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
        return KeyUse::Ignored;
    case SDLK_RETURN: case SDLK_KP_ENTER:
        return (mod & KMOD_ALT) ? KeyUse::ToggleFullscreen : KeyUse::Show;
    case SDLK_F11:
        return KeyUse::ToggleFullscreen;
    case SDLK_PAUSE: case SDLK_p:
        return KeyUse::Pause;
    case SDLK_F12:
        return KeyUse::Screenshot;
    case SDLK_F5:
        return (mod & KMOD_CTRL) ? KeyUse::Screenshot : KeyUse::Show;
    default:
        return KeyUse::Show;
    }
}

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

PictureRect PicturePlacement(int ow, int oh, ScaleMode mode)
{
    PictureRect r{0, 0, ow, ow * 3 / 4};
    if (ow * 3 > oh * 4) r = {0, 0, oh * 4 / 3, oh};
    int k = std::min(ow / 320, oh / 240);
    if (mode == ScaleMode::Integer && k >= 1) r = {0, 0, 320 * k, 240 * k};
    r.X = (ow - r.W) / 2;
    r.Y = (oh - r.H) / 2;
    return r;
}

// The source row under the centre of screen line y.
static int SourceRow(int y, PictureRect picture, int frameHeight)
{
    return int((int64_t(y - picture.Y) * 2 + 1) * frameHeight / (2 * int64_t(picture.H)));
}

ScreenLines PictureLines(PictureRect picture, int frameHeight, int width, int height, bool borders, int firstRow, int lastRow)
{
    ScreenLines lines{0, -1};
    if (picture.W <= 0 || picture.H <= 0 || width <= 0 || height <= 0 || frameHeight <= 0) return lines;
    if (borders) return {0, height - 1};
    int y0 = std::max(picture.Y, 0), y1 = std::min(picture.Y + picture.H, height);
    for (int y = y0; y < y1; y++) {
        int source = SourceRow(y, picture, frameHeight);
        if (source < firstRow) continue;
        if (source > lastRow) break;
        if (lines.Last < lines.First) lines.First = y;
        lines.Last = y;
    }
    return lines;
}

ScreenLines DrawPicture(const DisplayFrame& frame, const uint32_t colours[256], uint32_t* pixels, int pitchBytes,
                        int width, int height, PictureRect picture, bool borders, int firstRow, int lastRow,
                        int pixelsFromLine)
{
    if (frame.Width > FrameWidth || frame.Height > FrameMaxHeight) return {0, -1};
    if (borders) firstRow = 0, lastRow = frame.Height - 1;
    ScreenLines written = PictureLines(picture, frame.Height, width, height, borders, firstRow, lastRow);
    if (written.Last < written.First) return written;
    int x0 = std::max(picture.X, 0), x1 = std::min(picture.X + picture.W, width);
    int y0 = std::max(picture.Y, 0), y1 = std::min(picture.Y + picture.H, height);
    // Each screen pixel takes the source pixel under its centre, so each source column
    // is a run of screen pixels: RunEnd[c] is where the run of column c stops.
    static int RunEnd[FrameWidth];
    int x = x0;
    for (int c = 0; c < frame.Width; c++) {
        while (x < x1 && (int64_t(x - picture.X) * 2 + 1) * frame.Width / (2 * int64_t(picture.W)) <= c) x++;
        RunEnd[c] = x;
    }
    auto line = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + int64_t(y - pixelsFromLine) * pitchBytes);
    };
    int lastSource = -1;
    const uint32_t* built = nullptr;
    for (int y = std::max(y0, written.First); y < y1 && y <= written.Last; y++) {
        uint32_t* out = line(y);
        int source = SourceRow(y, picture, frame.Height);
        if (source == lastSource) {
            std::memcpy(out + x0, built + x0, size_t(x1 - x0) * 4);
        } else {
            const uint8_t* in = frame.Pixels + source * frame.Width;
            uint32_t* o = out + x0;
            for (int c = 0; c < frame.Width; c++) {
                uint32_t v = colours[in[c]];
                uint32_t* end = out + RunEnd[c];
                while (o < end) *o++ = v;
            }
            lastSource = source;
            built = out;
        }
        // Black is 0 in every 32-bit window format: no alpha is shown.
        if (borders) {
            std::fill(out, out + x0, 0u);
            std::fill(out + x1, out + width, 0u);
        }
    }
    if (borders) {
        for (int y = 0; y < y0; y++) std::fill(line(y), line(y) + width, 0u);
        for (int y = y1; y < height; y++) std::fill(line(y), line(y) + width, 0u);
    }
    return written;
}

static void SleepMs(uint32_t ms)
{
    timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {}
}

// SDL's software renderer, or GL drawn by the CPU: both make every pixel on the CPU.
static bool RastersOnTheCpu(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if ((info.flags & SDL_RENDERER_SOFTWARE) || std::strcmp(info.name, "software") == 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned int GlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(GlRenderer)) : nullptr;
    if (!name) return false;
    static const char* const Rasterisers[] = {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast", "SwiftShader"};
    for (const char* r : Rasterisers)
        if (std::strstr(name, r)) return true;
    return false;
}

// Pixmaps to the window, where the server can show them at the refresh; PixmapNote
// says why not otherwise.
static std::string PixmapNote;
static bool OpenPixmaps()
{
    if (!PixmapsOpen(Window, PixmapNote)) {
        PixmapNote = "no X pixmaps: " + PixmapNote;
        return false;
    }
    if (!Argb8888) Argb8888 = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    if (!Argb8888) PixmapsClose();
    return Argb8888 != nullptr;
}

// On the presenting thread, which owns the renderer from here on. False: no way to draw.
static bool ChooseRenderer(std::string& error)
{
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, Settings.Vsync ? "1" : "0");
    // The window surface must be the window's own memory, not one more texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::string asked = Settings.Renderer;
    if (asked.empty() || asked == "auto") {
        const char* variable = std::getenv("SDL_RENDER_DRIVER");
        asked = variable && *variable ? variable : "";
    }
    uint32_t flags = SDL_RENDERER_TARGETTEXTURE | (Settings.Vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (asked.empty()) {
        Renderer = SDL_CreateRenderer(Window, -1, flags | SDL_RENDERER_ACCELERATED);
        // Without a GPU our one pass is the cheapest by far: GL on a software rasteriser
        // costs ten times its CPU even to show our pixels 1:1. X can still wait for the
        // refresh with pixmaps; the window surface cannot.
        if (Renderer && RastersOnTheCpu(Renderer)) {
            SDL_DestroyRenderer(Renderer);
            Renderer = nullptr;
        }
        if (!Renderer && Settings.Vsync) PixmapsShown = OpenPixmaps();
        if (PixmapsShown) return true;
    } else if (asked == "software") {
        if (Settings.Vsync) PixmapNote = "SDL's software renderer asked for, which cannot wait for the refresh";
    } else {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, asked.c_str());
        Renderer = SDL_CreateRenderer(Window, -1, flags);
        if (!Renderer) {
            error = "renderer \"" + asked + "\": " + SDL_GetError();
            return false;
        }
        // Its rasteriser would scale no better than our one pass, only dearer.
        CpuDrawn = RastersOnTheCpu(Renderer);
    }
    if (Renderer) return true;
    SDL_Surface* surface = SDL_GetWindowSurface(Window);
    if (surface && surface->format->BytesPerPixel == 4) return true;
    // A window of 8, 16 or 24 bits a pixel: SDL's software renderer converts.
    Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
    if (!Renderer) error = SDL_GetError();
    return Renderer != nullptr;
}

static std::string Description;

// How the picture reaches the screen, and whether presents wait for the refresh, as SDL
// and GL say once the renderer is made.
static void Describe()
{
    Description = "window surface, no vsync";
    if (PixmapsShown) Description = "X pixmaps drawn on the CPU, presented at the refresh, vsync on";
    else if (!PixmapNote.empty()) Description += " (" + PixmapNote + ")";
    if (!Renderer) return;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(Renderer, &info) != 0) return;
    Description = std::string(info.name) + (CpuDrawn ? ", drawn on the CPU" : ", scaled by the renderer");
    Description += (info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync on" : ", vsync off";
    if (std::strncmp(info.name, "opengl", 6) == 0) Description += " (swap interval " + std::to_string(SDL_GL_GetSwapInterval()) + ")";
}

std::string PresenterDescription()
{
    std::lock_guard<std::mutex> lock(HandOverLock);
    return Description;
}

static void ForgetCanvases()
{
    WindowMemory.Canvas = nullptr;
    for (CanvasMemory& m : PixmapMemory) m.Canvas = nullptr;
    OnScreen.Height = 0;
}

static void ReleaseRenderer()
{
    if (PixmapsShown) PixmapsClose();
    PixmapsShown = false;
    if (WindowTexture) SDL_DestroyTexture(WindowTexture);
    WindowTexture = nullptr;
    WindowTextureWidth = WindowTextureHeight = 0;
    CpuDrawn = false;
    if (Prescaled) SDL_DestroyTexture(Prescaled);
    if (Native) SDL_DestroyTexture(Native);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    Prescaled = Native = nullptr;
    Renderer = nullptr;
    NativeHeight = 0;
    PrescaledWidth = PrescaledHeight = 0;
    ForgetCanvases();
}

// The window's pixels, wherever they are kept: the window surface or a texture of its size.
struct Canvas {
    const void* Identity;  // a new one has no black borders yet
    SDL_PixelFormat* Format;
    int Width, Height;
};

// The rows of the picture that differ from what the canvas holds, and the colours; false
// when nothing is to be drawn. `memory` is what the canvas holds, kept up to date here.
static bool ChangedRows(const DisplayFrame& frame, const Canvas& canvas, CanvasMemory& memory, PictureRect& picture,
                        bool& borders, int& first, int& last, uint32_t colours[256])
{
    DisplayFrame& drawn = memory.Drawn;
    picture = PicturePlacement(canvas.Width, canvas.Height, Settings.Scale);
    // The black around the picture stays on the canvas; only a new canvas or a new place
    // needs it again, and only then does the whole window go over.
    borders = canvas.Identity != memory.Canvas || std::memcmp(&picture, &memory.Picture, sizeof picture) != 0;
    first = 0, last = frame.Height - 1;
    if (!borders && drawn.Height == frame.Height && std::memcmp(drawn.Palette, frame.Palette, sizeof drawn.Palette) == 0) {
        auto same = [&](int row) { return std::memcmp(drawn.Pixels + row * frame.Width, frame.Pixels + row * frame.Width, frame.Width) == 0; };
        while (first <= last && same(first)) first++;
        while (last >= first && same(last)) last--;
        if (first > last) return false;
    }
    for (int i = 0; i < 256; i++)
        colours[i] = SDL_MapRGB(canvas.Format, Dac8(frame.Palette[i][0]), Dac8(frame.Palette[i][1]), Dac8(frame.Palette[i][2]));
    memory.Canvas = canvas.Identity;
    memory.Picture = picture;
    drawn.Width = frame.Width;
    drawn.Height = frame.Height;
    std::memcpy(drawn.Pixels, frame.Pixels, size_t(frame.Width) * frame.Height);
    std::memcpy(drawn.Palette, frame.Palette, sizeof drawn.Palette);
    return true;
}

static void DrawToSurface(const DisplayFrame& frame)
{
    SDL_Surface* surface = SDL_GetWindowSurface(Window);
    if (!surface || surface->format->BytesPerPixel != 4) return;
    PictureRect picture;
    bool borders;
    int first, last;
    uint32_t colours[256];
    if (!ChangedRows(frame, {surface, surface->format, surface->w, surface->h}, WindowMemory, picture, borders, first, last,
                     colours))
        return;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    ScreenLines lines = DrawPicture(frame, colours, static_cast<uint32_t*>(surface->pixels), surface->pitch, surface->w,
                                    surface->h, picture, borders, first, last);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (borders) {
        SDL_UpdateWindowSurface(Window);
    } else if (lines.Last >= lines.First) {
        SDL_Rect rect{picture.X, lines.First, picture.W, lines.Last - lines.First + 1};
        SDL_UpdateWindowSurfaceRects(Window, &rect, 1);
    }
}

// As DrawToSurface, into a texture of the window's size that the renderer shows 1:1 and
// presents at the refresh. Only the lines drawn go up again.
static void DrawToWindowTexture(const DisplayFrame& frame)
{
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(Renderer, &ow, &oh);
    if (ow <= 0 || oh <= 0) return;
    if (!WindowTexture || ow != WindowTextureWidth || oh != WindowTextureHeight) {
        if (WindowTexture) SDL_DestroyTexture(WindowTexture);
        WindowTexture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, ow, oh);
        if (!Argb8888) Argb8888 = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
        if (!WindowTexture || !Argb8888) return;
        WindowMemory.Canvas = nullptr;  // a new texture holds nothing yet, wherever it lies
        WindowTextureWidth = ow;
        WindowTextureHeight = oh;
    }
    PictureRect picture;
    bool borders;
    int first, last;
    uint32_t colours[256];
    if (ChangedRows(frame, {WindowTexture, Argb8888, ow, oh}, WindowMemory, picture, borders, first, last, colours)) {
        ScreenLines lines = PictureLines(picture, frame.Height, ow, oh, borders, first, last);
        SDL_Rect rect{0, lines.First, ow, lines.Last - lines.First + 1};
        void* pixels = nullptr;
        int pitch = 0;
        if (lines.Last >= lines.First && SDL_LockTexture(WindowTexture, &rect, &pixels, &pitch) == 0) {
            DrawPicture(frame, colours, static_cast<uint32_t*>(pixels), pitch, ow, oh, picture, borders, first, last,
                        lines.First);
            SDL_UnlockTexture(WindowTexture);
        }
    }
    SDL_RenderCopy(Renderer, WindowTexture, nullptr, nullptr);
    SDL_RenderPresent(Renderer);
}

static void DrawWithTextures(const DisplayFrame& frame)
{
    if (NativeHeight != frame.Height) {
        if (Native) SDL_DestroyTexture(Native);
        Native = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame.Width, frame.Height);
        if (!Native) return;
        SDL_SetTextureScaleMode(Native, SDL_ScaleModeNearest);
        NativeHeight = frame.Height;
    }
    uint32_t colours[256];
    for (int i = 0; i < 256; i++)
        colours[i] = 0xFF000000u | uint32_t(Dac8(frame.Palette[i][0])) << 16 | uint32_t(Dac8(frame.Palette[i][1])) << 8 |
                     Dac8(frame.Palette[i][2]);
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(Native, nullptr, &texels, &pitch) != 0) return;
    for (int y = 0; y < frame.Height; y++) {
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
        const uint8_t* in = frame.Pixels + y * frame.Width;
        for (int x = 0; x < frame.Width; x++) out[x] = colours[in[x]];
    }
    SDL_UnlockTexture(Native);

    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(Renderer, &ow, &oh);
    PictureRect p = PicturePlacement(ow, oh, Settings.Scale);
    SDL_Rect dest{p.X, p.Y, p.W, p.H};

    // Whole-number nearest scaling to at least the picture's size keeps every pixel the
    // same size; the filtered step down from there only softens the edges.
    SDL_RendererInfo info;
    int maxW = 4096, maxH = 4096;
    if (SDL_GetRendererInfo(Renderer, &info) == 0 && info.max_texture_width > 0) {
        maxW = info.max_texture_width;
        maxH = info.max_texture_height;
    }
    int kx = (dest.w + frame.Width - 1) / frame.Width, ky = (dest.h + frame.Height - 1) / frame.Height;
    while (kx > 1 && kx * frame.Width > maxW) kx--;
    while (ky > 1 && ky * frame.Height > maxH) ky--;
    if (kx < 1) kx = 1;
    if (ky < 1) ky = 1;
    int pw = kx * frame.Width, ph = ky * frame.Height;
    if (!Prescaled || pw != PrescaledWidth || ph != PrescaledHeight) {
        if (Prescaled) SDL_DestroyTexture(Prescaled);
        Prescaled = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pw, ph);
        if (Prescaled) SDL_SetTextureScaleMode(Prescaled, SDL_ScaleModeLinear);
        PrescaledWidth = pw;
        PrescaledHeight = ph;
    }
    if (Prescaled && SDL_SetRenderTarget(Renderer, Prescaled) == 0) {
        SDL_RenderCopy(Renderer, Native, nullptr, nullptr);
        SDL_SetRenderTarget(Renderer, nullptr);
    }
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    SDL_RenderCopy(Renderer, Prescaled ? Prescaled : Native, nullptr, &dest);
    SDL_RenderPresent(Renderer);
}

// A frame whose drawing began at `drawnFrom` reached the screen at `shownNs`; or was what
// the screen showed already (`timed` false), which tells nothing of the screen's delay.
// Without `shownNs` it never reached the screen; it counts, so that no waiter waits for it.
static void NoteShown(uint64_t drawnFrom, uint64_t shownNs, bool timed = true)
{
    if (PresentLog && shownNs) {
        if (!PresentLogOrigin) std::fprintf(PresentLog, "# first frame drawn at %llu\n", (unsigned long long)FirstDrawnFrom.load());
        PresentLogOrigin = true;
        std::fprintf(PresentLog, "%llu %llu\n", (unsigned long long)drawnFrom, (unsigned long long)shownNs);
    }
    if (timed && shownNs) {
        Delays[DelayCount++ % DelayHistory] = shownNs > drawnFrom ? shownNs - drawnFrom : 0;
        uint32_t n = std::min<uint32_t>(DelayCount, DelayHistory);
        uint64_t sorted[DelayHistory];
        std::copy(Delays, Delays + n, sorted);
        std::nth_element(sorted, sorted + n / 2, sorted + n);
        ScreenDelay = sorted[n / 2];
    }
    {
        std::lock_guard<std::mutex> lock(HandOverLock);
        PresentCount++;
    }
    PresentedWake.notify_all();
}

static void NotePixmapShown(uint64_t drawnFrom, uint64_t shownNs)
{
    uint64_t now = HostSteadyNanoseconds();
    // The server's clock is ours when it runs on this machine; another machine's is not.
    if (shownNs && (shownNs > now || now - shownNs > 1000000000u)) shownNs = now;
    if (drawnFrom) NoteShown(drawnFrom, shownNs);
}

// As DrawToSurface, into a pixmap that the server shows at the next refresh. The frame
// counts as shown when the server says it is.
static void DrawToPixmaps(const DisplayFrame& frame, uint64_t drawnFrom)
{
    size_t bytes = size_t(frame.Width) * frame.Height;
    if (drawnFrom && OnScreen.Height == frame.Height && std::memcmp(OnScreen.Pixels, frame.Pixels, bytes) == 0 &&
        std::memcmp(OnScreen.Palette, frame.Palette, sizeof OnScreen.Palette) == 0) {
        NoteShown(drawnFrom, HostSteadyNanoseconds(), false);
        return;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(Window, &w, &h);
    PixmapTarget target;
    if (!PixmapsAcquire(w, h, target, NotePixmapShown)) {
        if (drawnFrom) NoteShown(drawnFrom, 0);
        return;
    }
    static uint32_t generation;
    if (target.Generation != generation) {
        for (CanvasMemory& m : PixmapMemory) m.Canvas = nullptr;
        generation = target.Generation;
    }
    PictureRect picture;
    bool borders;
    int first, last;
    uint32_t colours[256];
    if (ChangedRows(frame, {target.Pixels, Argb8888, w, h}, PixmapMemory[target.Index], picture, borders, first, last,
                    colours))
        DrawPicture(frame, colours, target.Pixels, target.PitchBytes, w, h, picture, borders, first, last);
    PixmapsPresent(target, drawnFrom);
    OnScreen.Width = frame.Width;
    OnScreen.Height = frame.Height;
    std::memcpy(OnScreen.Pixels, frame.Pixels, bytes);
    std::memcpy(OnScreen.Palette, frame.Palette, sizeof OnScreen.Palette);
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
        SDL_SetWindowFullscreen(Window, IsFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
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
            // The server's word that a pixmap is on screen is taken in at each frame; between
            // frames only when someone waits for it.
            auto listen = [&] { return PixmapsShown && PresentWaiters > 0 && PixmapsPending(); };
            bool woke = HandOverWake.wait_for(lock, std::chrono::milliseconds(listen() ? 4 : 50), wanted);
            while (!woke && listen()) {
                lock.unlock();
                PixmapsTakeEvents(NotePixmapShown);
                lock.lock();
                woke = HandOverWake.wait_for(lock, std::chrono::milliseconds(4), wanted);
            }
            if (!woke) continue;
            if (StopWanted) break;
            if (FullscreenToggles || ResizeWidth) continue;
            bool fresh = PublishedSerial != shownSerial;
            // Before the first frame there is nothing to show again.
            if (!fresh && PublishedSerial == 0) {
                RedrawWanted = false;
                continue;
            }
            RedrawWanted = false;
            shownSerial = PublishedSerial;
            drawnFrom = fresh ? PublishedDrawnFrom : 0;
            Shown.Width = Published.Width;
            Shown.Height = Published.Height;
            std::memcpy(Shown.Pixels, Published.Pixels, size_t(Published.Width) * Published.Height);
            std::memcpy(Shown.Palette, Published.Palette, sizeof Shown.Palette);
        }
        // A redraw is for a window that lost its pixels: all of it goes again.
        if (!drawnFrom) ForgetCanvases();
        if (PixmapsShown) {
            DrawToPixmaps(Shown, drawnFrom);
            if (uint32_t ms = SlowPresentMs.load()) SleepMs(ms);
            continue;
        }
        if (CpuDrawn)
            DrawToWindowTexture(Shown);
        else if (Renderer)
            DrawWithTextures(Shown);
        else
            DrawToSurface(Shown);
        if (uint32_t ms = SlowPresentMs.load()) SleepMs(ms);
        if (drawnFrom) NoteShown(drawnFrom, HostSteadyNanoseconds());
    }
    ReleaseRenderer();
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
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (settings.Fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    Window = SDL_CreateWindow("benice", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 240 * scale, flags);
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
    ScreenDelay = 0;
    PresentCount = 0;
    DelayCount = 0;

    if (!settings.PresentLog.empty() && !PresentLog) PresentLog = std::fopen(settings.PresentLog.c_str(), "w");
    PresentLogOrigin = false;

    // The renderer belongs to the thread that draws with it, from its creation on.
    std::mutex startLock;
    std::condition_variable started;
    int outcome = 0;  // 1: drawing, -1: failed
    std::string startError;
    PresentThread = std::thread([&] {
        bool ok = ChooseRenderer(startError);
        {
            std::lock_guard<std::mutex> lock(HandOverLock);
            Describe();
        }
        {
            std::lock_guard<std::mutex> lock(startLock);
            outcome = ok ? 1 : -1;
        }
        started.notify_one();
        if (ok) PresentLoop();
        else ReleaseRenderer();
        // SDL keeps per-thread state (its error message) for threads it did not start too.
        SDL_TLSCleanup();
    });
    std::unique_lock<std::mutex> lock(startLock);
    started.wait(lock, [&] { return outcome != 0; });
    lock.unlock();
    if (PresentLog) std::fprintf(PresentLog, "# %s\n", PresenterDescription().c_str());
    if (outcome < 0) {
        error = startError;
        PresenterClose();
        return false;
    }
    return true;
}

bool PresenterIsOpen() { return Window != nullptr; }

void PresenterClose()
{
    if (DisplayConnectionLost()) {
        // Nothing may be asked of a dead connection; the thread that met its loss stays put.
        if (PresentThread.joinable()) PresentThread.detach();
        if (PresentLog) std::fclose(PresentLog), PresentLog = nullptr;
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
    if (PresentLog) std::fclose(PresentLog), PresentLog = nullptr;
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
        Published.Width = frame.Width;
        Published.Height = frame.Height;
        std::memcpy(Published.Pixels, frame.Pixels, size_t(frame.Width) * frame.Height);
        std::memcpy(Published.Palette, frame.Palette, sizeof Published.Palette);
        PublishedSerial++;
        PublishedDrawnFrom = drawnFromNs ? drawnFromNs : 1;
        if (PublishedSerial == 1) FirstDrawnFrom = PublishedDrawnFrom;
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

uint64_t PresenterScreenDelayNs() { return ScreenDelay.load(); }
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
            case KeyUse::Screenshot: {
                static DisplayFrame shot;
                {
                    std::lock_guard<std::mutex> lock(HandOverLock);
                    std::memcpy(&shot, &Published, sizeof shot);
                }
                std::string name, error;
                if (SaveScreenshot(shot, ScreenshotDirectory.empty() ? "." : ScreenshotDirectory, name, error))
                    std::fprintf(stderr, "benice: screenshot %s\n", name.c_str());
                else
                    std::fprintf(stderr, "benice: no screenshot: %s\n", error.c_str());
                break;
            }
            case KeyUse::Ignored: break;
            }
        } else if (e.type == SDL_WINDOWEVENT &&
                   (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            Redraw();
        }
    }
}
