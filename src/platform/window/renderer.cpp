// SDL's renderers for the texture paths; see renderer.h.
#include "platform/window/renderer.h"

#include <SDL.h>

#include <cstring>

// Makes an SDL renderer for a window, then answers questions about it from what SDL and the driver
// report, not from what was asked for. No state is kept here: the caller holds the renderer and
// passes it back in. For GL renderers the answers come from the context current on the calling
// thread, so ask there.
SDL_Renderer* MakeRenderer(const PathWindow& window, std::string& why)
{
    uint32_t flags = SDL_RENDERER_TARGETTEXTURE | (window.Vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    SDL_Renderer* renderer = nullptr;
    // Over SDL_RENDER_DRIVER, which was taken for the one asked for.
    bool named = window.Asked == RendererAsked::Driver;
    // Set on both branches, so a driver named in an earlier call cannot linger into this one.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, named ? window.Driver.c_str() : "", SDL_HINT_OVERRIDE);
    if (named) {
        renderer = SDL_CreateRenderer(window.Window, -1, flags);
        if (!renderer) why = "renderer \"" + window.Driver + "\": " + SDL_GetError();
    } else {
        // The accelerated flag makes SDL fail rather than settle for its software renderer; a
        // named driver goes without it, so "software" can be asked for.
        renderer = SDL_CreateRenderer(window.Window, -1, flags | SDL_RENDERER_ACCELERATED);
        if (!renderer) why = std::string("no accelerated renderer: ") + SDL_GetError();
    }
    return renderer;
}

const char* CpuRasteriser(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return "an unknown renderer";
    if ((info.flags & SDL_RENDERER_SOFTWARE) || std::strcmp(info.name, "software") == 0) return "software";
    // The prefix takes in "opengles2" as well as "opengl".
    if (std::strncmp(info.name, "opengl", 6) != 0) return nullptr;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned int GlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(GlRenderer)) : nullptr;
    // A GL that gives no name counts as a GPU.
    if (!name) return nullptr;
    static const char* const Rasterisers[] = {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast", "SwiftShader"};
    for (const char* r : Rasterisers)
        if (std::strstr(name, r)) return r;
    return nullptr;
}

std::string DescribeRenderer(SDL_Renderer* renderer, const char* how)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return "window surface, no vsync";
    std::string text = std::string(info.name) + ", " + how;
    // Read back from the renderer, since a driver may not grant the vsync requested.
    text += (info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync on" : ", vsync off";
    if (std::strncmp(info.name, "opengl", 6) == 0) text += " (swap interval " + std::to_string(SDL_GL_GetSwapInterval()) + ")";
    return text;
}
