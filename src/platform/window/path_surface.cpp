// The window surface: the one CPU pass straight into the window's own memory, which SDL
// puts on screen as it comes, without waiting for the refresh. Only the changed lines go.
#include <SDL.h>

#include "platform/window/canvas.h"
#include "platform/window/path.h"

static SDL_Window* Window;
static ScaleMode Scale;
static CanvasMemory Memory;
static bool Whole;          // all of the window goes to the screen
static SDL_Rect Lines;      // else these lines, when h > 0

static SDL_Surface* WindowSurface()
{
    SDL_Surface* surface = SDL_GetWindowSurface(Window);
    return surface && surface->format->BytesPerPixel == 4 ? surface : nullptr;
}

static bool Open(const PathWindow& window, std::string& why)
{
    if (window.Asked == RendererAsked::Driver) return false;
    Window = window.Window;
    Scale = window.Scale;
    Memory.Canvas = nullptr;
    SDL_ClearError();
    SDL_Surface* surface = SDL_GetWindowSurface(Window);
    const char* error = SDL_GetError();
    if (!surface) why = std::string("no window surface") + (*error ? ": " : " on this display system") + error;
    // A window of 8, 16 or 24 bits a pixel is SDL's software renderer's to convert.
    else if (surface->format->BytesPerPixel != 4) why = "the window surface is not of 32-bit pixels";
    return WindowSurface() != nullptr;
}

static Drawn Draw(const DisplayFrame& frame)
{
    Whole = false;
    Lines.h = 0;
    SDL_Surface* surface = WindowSurface();
    CanvasChange change;
    if (!surface || !ChangedRows(frame, {surface, surface->format, surface->w, surface->h}, Scale, Memory, change))
        return Drawn::Ready;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    ScreenLines lines = DrawPicture(frame, change.Colours, static_cast<uint32_t*>(surface->pixels), surface->pitch,
                                    surface->w, surface->h, change.Picture, change.Borders, change.First, change.Last);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    Whole = change.Borders;
    if (lines.Last >= lines.First) Lines = {change.Picture.X, lines.First, change.Picture.W, lines.Last - lines.First + 1};
    return Drawn::Ready;
}

static bool Present(uint64_t)
{
    if (Whole) SDL_UpdateWindowSurface(Window);
    else if (Lines.h > 0) SDL_UpdateWindowSurfaceRects(Window, &Lines, 1);
    return true;
}

static void Forget() { Memory.Canvas = nullptr; }
static void Close() { Memory.Canvas = nullptr; }
static std::string Describe() { return "window surface, no vsync"; }

extern const DrawingPath WindowSurfacePath = {Open, Draw, Present, Forget, nullptr, nullptr, nullptr, Close, Describe};
