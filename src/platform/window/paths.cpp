// The drawing paths and the choice among them; see paths.h.
#include "platform/window/paths.h"

#include <SDL.h>

#include <cstdlib>

// Each path's own file defines it.
extern const DrawingPath GpuTexturesPath, WindowTexturePath, PixmapsPath, WindowSurfacePath, SoftwareRendererPath;

// Best first. Each path's Open knows what it is for: the texture paths take a renderer
// asked for by name; without a GPU, pixmaps wait for the refresh where the window surface
// cannot; SDL's software renderer converts for windows of fewer than 32 bits a pixel.
static const DrawingPath* const Paths[] = {
    &WindowTexturePath, &GpuTexturesPath, &PixmapsPath, &WindowSurfacePath, &SoftwareRendererPath,
};

static PathWindow Asked(SDL_Window* window, const PresenterSettings& settings, FrameShown shown)
{
    PathWindow asked{window, settings.Scale, settings.Vsync, RendererAsked::Best, settings.Renderer, shown};
    if (asked.Driver.empty() || asked.Driver == "auto") {
        const char* variable = std::getenv("SDL_RENDER_DRIVER");
        asked.Driver = variable && *variable ? variable : "";
    }
    if (asked.Driver == "software") asked.Asked = RendererAsked::Software;
    else if (!asked.Driver.empty()) asked.Asked = RendererAsked::Driver;
    return asked;
}

const DrawingPath* OpenDrawingPath(SDL_Window* window, const PresenterSettings& settings, FrameShown shown,
                                   std::string& description, std::string& error)
{
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, settings.Vsync ? "1" : "0");
    // The window surface must be the window's own memory, not one more texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    PathWindow asked = Asked(window, settings, shown);
    std::string passedOver;
    for (const DrawingPath* path : Paths) {
        std::string why;
        if (path->Open(asked, why)) {
            description = path->Describe();
            if (!passedOver.empty()) description += " (" + passedOver + ")";
            return path;
        }
        if (why.empty()) continue;
        passedOver += (passedOver.empty() ? "" : "; ") + why;
        error = why;
    }
    description = "window surface, no vsync";
    return nullptr;
}
