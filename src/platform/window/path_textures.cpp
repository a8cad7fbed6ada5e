// Textures that the renderer scales: the picture at its own size, then at whole multiples
// by nearest pixels, filtered from there to the window, so every pixel stays the same size
// and only the edges soften. On a GPU; or in SDL's software renderer where the window's
// pixels are not 32 bits, which the one CPU pass would need.
#include <SDL.h>

#include "platform/window/canvas.h"
#include "platform/window/path.h"
#include "platform/window/renderer.h"

static SDL_Renderer* Renderer;
static SDL_Texture* Native;     // the picture at its own size
static SDL_Texture* Prescaled;  // the picture at whole multiples, filtered from here
static uint16_t NativeHeight;
static int PrescaledWidth, PrescaledHeight;
static ScaleMode Scale;
static bool Shows;  // the frame is in Native: Present shows it

static void Close()
{
    if (Prescaled) SDL_DestroyTexture(Prescaled);
    if (Native) SDL_DestroyTexture(Native);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    Prescaled = Native = nullptr;
    Renderer = nullptr;
    NativeHeight = 0;
    PrescaledWidth = PrescaledHeight = 0;
}

static bool OpenGpu(const PathWindow& window, std::string& why)
{
    if (window.Asked == RendererAsked::Software) return false;
    Renderer = MakeRenderer(window, why);
    if (!Renderer) return false;
    // Without a GPU our one pass is the cheapest by far: GL on a software rasteriser costs
    // ten times its CPU even to show our pixels 1:1.
    if (const char* rasteriser = CpuRasteriser(Renderer)) {
        SDL_RendererInfo info;
        std::string name = SDL_GetRendererInfo(Renderer, &info) == 0 ? info.name : "the renderer";
        why = name + (name == rasteriser ? "" : std::string(" on ") + rasteriser) + " draws on the CPU";
        Close();
        return false;
    }
    Scale = window.Scale;
    return true;
}

static bool OpenSoftware(const PathWindow& window, std::string& why)
{
    if (window.Asked == RendererAsked::Driver) return false;
    Renderer = SDL_CreateRenderer(window.Window, -1, SDL_RENDERER_SOFTWARE);
    if (!Renderer) why = std::string("no software renderer: ") + SDL_GetError();
    Scale = window.Scale;
    return Renderer != nullptr;
}

static Drawn Draw(const DisplayFrame& frame)
{
    Shows = false;
    if (NativeHeight != frame.Height) {
        if (Native) SDL_DestroyTexture(Native);
        Native = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame.Width, frame.Height);
        if (!Native) return Drawn::Ready;
        SDL_SetTextureScaleMode(Native, SDL_ScaleModeNearest);
        NativeHeight = frame.Height;
    }
    uint32_t colours[256];
    ArgbColours(frame, colours);
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(Native, nullptr, &texels, &pitch) != 0) return Drawn::Ready;
    for (int y = 0; y < frame.Height; y++) {
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
        const uint8_t* in = frame.Pixels + y * frame.Width;
        for (int x = 0; x < frame.Width; x++) out[x] = colours[in[x]];
    }
    SDL_UnlockTexture(Native);
    Shows = true;
    return Drawn::Ready;
}

static bool Present(uint64_t)
{
    if (!Shows) return true;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(Renderer, &ow, &oh);
    PictureRect p = PicturePlacement(ow, oh, Scale);
    SDL_Rect dest{p.X, p.Y, p.W, p.H};
    int width = FrameWidth, height = NativeHeight;
    SDL_RendererInfo info;
    int maxW = 4096, maxH = 4096;
    if (SDL_GetRendererInfo(Renderer, &info) == 0 && info.max_texture_width > 0) {
        maxW = info.max_texture_width;
        maxH = info.max_texture_height;
    }
    int kx = (dest.w + width - 1) / width, ky = (dest.h + height - 1) / height;
    while (kx > 1 && kx * width > maxW) kx--;
    while (ky > 1 && ky * height > maxH) ky--;
    if (kx < 1) kx = 1;
    if (ky < 1) ky = 1;
    int pw = kx * width, ph = ky * height;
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
    return true;
}

static void Forget() {}
static std::string Describe() { return DescribeRenderer(Renderer, "scaled by the renderer"); }

extern const DrawingPath GpuTexturesPath = {OpenGpu, Draw, Present, Forget, nullptr, nullptr, nullptr, Close, Describe};
extern const DrawingPath SoftwareRendererPath = {OpenSoftware, Draw, Present, Forget, nullptr, nullptr, nullptr, Close, Describe};
