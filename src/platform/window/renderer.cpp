// SDL's renderers for the texture paths; see renderer.h.
#include "platform/window/renderer.h"

#include <SDL.h>

#include <cstring>

SDL_Renderer* MakeRenderer(const PathWindow& window, std::string& why)
{
    uint32_t flags = SDL_RENDERER_TARGETTEXTURE | (window.Vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    SDL_Renderer* renderer = nullptr;
    if (window.Asked == RendererAsked::Driver) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, window.Driver.c_str());
        renderer = SDL_CreateRenderer(window.Window, -1, flags);
        if (!renderer) why = "renderer \"" + window.Driver + "\": " + SDL_GetError();
    } else {
        renderer = SDL_CreateRenderer(window.Window, -1, flags | SDL_RENDERER_ACCELERATED);
        if (!renderer) why = SDL_GetError();
    }
    return renderer;
}

bool RastersOnTheCpu(SDL_Renderer* renderer)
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

std::string DescribeRenderer(SDL_Renderer* renderer, const char* how)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return "window surface, no vsync";
    std::string text = std::string(info.name) + ", " + how;
    text += (info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync on" : ", vsync off";
    if (std::strncmp(info.name, "opengl", 6) == 0) text += " (swap interval " + std::to_string(SDL_GL_GetSwapInterval()) + ")";
    return text;
}
