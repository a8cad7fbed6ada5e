// What can fail at once is found before the set-up screen asks anything: a live run with
// no display to open a window on, a data folder without the show's files.
#include <SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/launcher.h"

const char* const ShowDataFiles[ShowDataFileCount] = {
    "diger.mod",   "peace1.fo",    "phng5.img",  "phng5.pal",   "hippydat.img", "hippydat.pal",
    "flare1.img",  "vx-logo.img",  "vx-logo.pal", "envi14.img", "envi14.pal",   "hippy.img",
    "hippy.pal",   "materia2.img", "materia2.pal",
};

bool ShowDataFilesPresent()
{
    for (const char* name : ShowDataFiles)
        if (access(name, R_OK) != 0) return false;
    return true;
}

static bool Set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

static bool ReachesX()
{
    if (!Set("DISPLAY")) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display) XCloseDisplay(display);
    return display != nullptr;
}

// As the window will be opened: SDL takes what it finds, and its stand-ins show nothing.
int CheckDisplay(std::string& message)
{
    if (Set("SDL_VIDEODRIVER") || Set("WAYLAND_DISPLAY") || ReachesX()) return -1;
    bool works = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const char* driver = works ? SDL_GetCurrentVideoDriver() : nullptr;
    std::string error = works ? "" : SDL_GetError();
    works = works && driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (works) return -1;
    if (!Set("DISPLAY") || error.empty())
        message = "benice: cannot open a window: no display; use --headless, --frames or --record\n";
    else
        message = "benice: cannot open the window: " + error + " (--headless runs without one)\n";
    return 1;
}
