// A renderer that rasters on the CPU (GL on llvmpipe) but is the one way asked for to
// wait for the refresh: the one CPU pass into a texture of the window's size, shown 1:1.
// Only the lines drawn go up again.
#include <SDL.h>

#include "platform/window/canvas.h"
#include "platform/window/path.h"
#include "platform/window/renderer.h"

static SDL_Renderer* Renderer;
static SDL_Texture* Texture;
static int TextureWidth, TextureHeight;
static ScaleMode Scale;
static CanvasMemory Memory;
static bool Shows;  // the texture is the window's size: Present shows it

static void Close()
{
    if (Texture) SDL_DestroyTexture(Texture);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    Texture = nullptr;
    Renderer = nullptr;
    TextureWidth = TextureHeight = 0;
    Memory.Canvas = nullptr;
}

static bool Open(const PathWindow& window, std::string& why)
{
    if (window.Asked != RendererAsked::Driver) return false;
    Renderer = MakeRenderer(window, why);
    if (!Renderer) return false;
    // A GPU scales the picture itself: the texture path's.
    if (!CpuRasteriser(Renderer)) {
        Close();
        return false;
    }
    Scale = window.Scale;
    return true;
}

static Drawn Draw(const DisplayFrame& frame)
{
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(Renderer, &ow, &oh);
    Shows = false;
    if (ow <= 0 || oh <= 0) return Drawn::Ready;
    if (!Texture || ow != TextureWidth || oh != TextureHeight) {
        if (Texture) SDL_DestroyTexture(Texture);
        Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, ow, oh);
        if (!Texture) return Drawn::Ready;
        Memory.Canvas = nullptr;  // a new texture holds nothing yet, wherever it lies
        TextureWidth = ow;
        TextureHeight = oh;
    }
    Shows = true;
    CanvasChange change;
    if (!ChangedRows(frame, {Texture, nullptr, ow, oh}, Scale, Memory, change)) return Drawn::Ready;
    ScreenLines lines = PictureLines(change.Picture, frame.Height, ow, oh, change.Borders, change.First, change.Last);
    SDL_Rect rect{0, lines.First, ow, lines.Last - lines.First + 1};
    void* pixels = nullptr;
    int pitch = 0;
    if (lines.Last >= lines.First && SDL_LockTexture(Texture, &rect, &pixels, &pitch) == 0) {
        DrawPicture(frame, change.Colours, static_cast<uint32_t*>(pixels), pitch, ow, oh, change.Picture, change.Borders,
                    change.First, change.Last, lines.First);
        SDL_UnlockTexture(Texture);
    }
    return Drawn::Ready;
}

static bool Present(uint64_t)
{
    if (!Shows) return true;
    SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
    SDL_RenderPresent(Renderer);
    return true;
}

static void Forget() { Memory.Canvas = nullptr; }
static std::string Describe() { return DescribeRenderer(Renderer, "drawn on the CPU"); }

extern const DrawingPath WindowTexturePath = {Open, Draw, Present, Forget, nullptr, nullptr, nullptr, Close, Describe};
