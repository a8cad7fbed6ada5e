// The window of the live show: the adapter's picture at 4:3, crisp at any size.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/internal.h"

static SDL_Window* Window;
static SDL_Renderer* Renderer;
static SDL_Texture* Native;     // the picture at its own size
static SDL_Texture* Prescaled;  // the picture at whole multiples, filtered from here
static uint16_t NativeHeight;
static int PrescaledWidth, PrescaledHeight;
static bool IsFullscreen;
static DisplayFrame Shown;
static uint32_t Argb[FrameWidth * FrameMaxHeight];

KeyUse ClassifyKey(int32_t key, uint16_t mod)
{
    switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE:
    case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
        return KeyUse::Ignored;
    case SDLK_RETURN: case SDLK_KP_ENTER:
        return (mod & KMOD_ALT) ? KeyUse::ToggleFullscreen : KeyUse::Show;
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

bool PresenterOpen(bool fullscreen, std::string& error)
{
    PresenterPrepare();
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // The largest multiple of 320x240 that leaves some of the desktop free.
    int scale = 3;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = 1;
        while (320 * (scale + 1) <= usable.w * 9 / 10 && 240 * (scale + 1) <= usable.h * 9 / 10) scale++;
    }
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    Window = SDL_CreateWindow("benice", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 240 * scale, flags);
    if (Window) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (Window && !Renderer) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
    if (!Window || !Renderer) {
        error = SDL_GetError();
        PresenterClose();
        return false;
    }
    SDL_SetWindowMinimumSize(Window, 160, 120);
    if (SDL_Surface* icon = DrawIcon()) {
        SDL_SetWindowIcon(Window, icon);
        SDL_FreeSurface(icon);
    }
    IsFullscreen = fullscreen;
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    std::memset(&Shown, 0, sizeof Shown);
    Shown.Width = FrameWidth;
    Shown.Height = 200;
    return true;
}

bool PresenterIsOpen() { return Window != nullptr; }

void PresenterClose()
{
    if (Prescaled) SDL_DestroyTexture(Prescaled);
    if (Native) SDL_DestroyTexture(Native);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    if (Window) {
        SDL_ShowCursor(SDL_ENABLE);
        SDL_DestroyWindow(Window);
    }
    bool wasOpen = Window || Renderer;
    Prescaled = Native = nullptr;
    Renderer = nullptr;
    Window = nullptr;
    NativeHeight = 0;
    PrescaledWidth = PrescaledHeight = 0;
    if (wasOpen || SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

static void Render()
{
    const DisplayFrame& frame = Shown;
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
    uint32_t count = uint32_t(frame.Width) * frame.Height;
    for (uint32_t i = 0; i < count; i++) Argb[i] = colours[frame.Pixels[i]];
    SDL_UpdateTexture(Native, nullptr, Argb, frame.Width * 4);

    // The biggest 4:3 rectangle of the window, centred; black bars around it.
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(Renderer, &ow, &oh);
    SDL_Rect dest{0, 0, ow, ow * 3 / 4};
    if (ow * 3 > oh * 4) dest = {0, 0, oh * 4 / 3, oh};
    dest.x = (ow - dest.w) / 2;
    dest.y = (oh - dest.h) / 2;

    // Whole-number nearest scaling to at least the window's size keeps every pixel the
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

void PresenterShow(const DisplayFrame& frame)
{
    if (!Renderer) return;
    std::memcpy(&Shown, &frame, sizeof Shown);
    Render();
}

static void ToggleFullscreen()
{
    IsFullscreen = !IsFullscreen;
    SDL_SetWindowFullscreen(Window, IsFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(IsFullscreen ? SDL_DISABLE : SDL_ENABLE);
}

void PresenterPoll(bool& key, int& closeRequests)
{
    if (!Window) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            closeRequests++;
        } else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            switch (ClassifyKey(e.key.keysym.sym, e.key.keysym.mod)) {
            case KeyUse::Show: key = true; break;
            case KeyUse::ToggleFullscreen: ToggleFullscreen(); break;
            case KeyUse::Screenshot: {
                std::string name, error;
                if (SaveScreenshot(Shown, ScreenshotDirectory.empty() ? "." : ScreenshotDirectory, name, error))
                    std::fprintf(stderr, "benice: screenshot %s\n", name.c_str());
                else
                    std::fprintf(stderr, "benice: no screenshot: %s\n", error.c_str());
                break;
            }
            case KeyUse::Ignored: break;
            }
        } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            Render();
        }
    }
}
