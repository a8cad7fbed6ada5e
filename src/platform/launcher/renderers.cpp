// The render drivers this machine's SDL has, for --renderer and SDL_RENDER_DRIVER.
#include <SDL.h>
#include <strings.h>

#include "platform/launcher.h"

std::string RendererChoices(bool withAuto)
{
    std::string list = withAuto ? "auto" : "";
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0 || !info.name) continue;
        if (!list.empty()) list += ", ";
        list += info.name;
    }
    return list;
}

// SDL takes the hint's name in any case.
bool IsRenderer(const std::string& name, bool withAuto)
{
    if (withAuto && strcasecmp(name.c_str(), "auto") == 0) return true;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && strcasecmp(info.name, name.c_str()) == 0) return true;
    }
    return false;
}
