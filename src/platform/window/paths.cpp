// The drawing paths and the choice among them; see paths.h.
#include "platform/window/paths.h"

#include <SDL.h>

#include <cstdlib>

// Each path's own file defines it.
extern const DrawingPath GpuTexturesPath, WindowTexturePath, PixmapsPath, WaylandPath, WindowSurfacePath,
    SoftwareRendererPath;

// Best first; the first that opens shows the show. Each path's Open knows what it is for:
// a renderer asked for by name goes to the texture paths, and where it fails the others
// follow; without a GPU, the one CPU pass into buffers that the display system shows at
// its refresh (X pixmaps, Wayland's shared memory), else into the window surface, which
// cannot wait for it; SDL's software renderer for windows of fewer than 32 bits a pixel;
// last, GL on a software rasteriser, which costs ten times the CPU but shows the picture.
static const struct {
    const char* Name;  // for BENICE_REFUSE_PATHS
    const DrawingPath* Path;
    const char* Driver;  // the SDL render driver this entry takes; null: the one asked for
} Paths[] = {
    {"window-texture", &WindowTexturePath, nullptr},
    {"textures", &GpuTexturesPath, nullptr},
    {"pixmaps", &PixmapsPath, nullptr},
    {"wayland", &WaylandPath, nullptr},
    {"surface", &WindowSurfacePath, nullptr},
    {"software", &SoftwareRendererPath, nullptr},
    {"opengl", &WindowTexturePath, "opengl"},
    {"opengles2", &WindowTexturePath, "opengles2"},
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

// Tests: BENICE_REFUSE_PATHS=pixmaps,wayland has those entries refuse, as a display
// system without them would.
static bool RefusedForTests(const char* name)
{
    const char* list = std::getenv("BENICE_REFUSE_PATHS");
    if (!list) return false;
    std::string names = std::string(",") + list + ",";
    return names.find(std::string(",") + name + ",") != std::string::npos;
}

const DrawingPath* OpenDrawingPath(SDL_Window* window, const PresenterSettings& settings, FrameShown shown,
                                   std::string& description, std::string& error)
{
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, settings.Vsync ? "1" : "0");
    // The window surface must be the window's own memory, not one more texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    PathWindow asked = Asked(window, settings, shown);
    // A renderer asked for by name first; where it cannot be made, whatever shows the window.
    PathWindow passes[2] = {asked, asked};
    passes[1].Asked = asked.Asked == RendererAsked::Driver ? RendererAsked::Best : asked.Asked;
    std::string passedOver;
    for (int pass = asked.Asked == RendererAsked::Driver ? 0 : 1; pass < 2; pass++) {
        for (const auto& entry : Paths) {
            if (pass == 0 && entry.Driver) continue;
            PathWindow request = passes[pass];
            if (entry.Driver) request.Asked = RendererAsked::Driver, request.Driver = entry.Driver;
            std::string why;
            bool opened = false;
            if (RefusedForTests(entry.Name)) why = std::string(entry.Name) + " refused (BENICE_REFUSE_PATHS)";
            else opened = entry.Path->Open(request, why);
            if (opened) {
                description = entry.Path->Describe();
                if (!passedOver.empty()) description += " (" + passedOver + ")";
                return entry.Path;
            }
            if (!why.empty() && passedOver.find(why) == std::string::npos)
                passedOver += (passedOver.empty() ? "" : "; ") + why;
        }
    }
    const char* system = SDL_GetCurrentVideoDriver();
    error = std::string("no drawing path opens on ") + (system ? system : "this display") + ": " +
            (passedOver.empty() ? "none applies" : passedOver);
    description = "no drawing path";
    return nullptr;
}
