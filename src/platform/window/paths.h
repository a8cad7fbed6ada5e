// The table of drawing paths in the order they are tried, and the choice among them:
// the first that opens on the window shows the show.
#pragma once
#include <string>

#include "platform/window/path.h"
#include "platform/window/settings.h"

// On the presenting thread, which owns the path from here to its Close. Null with `error`
// when no path opens; else `description` says how the picture reaches the screen and, in
// brackets, why the paths before it were passed over.
const DrawingPath* OpenDrawingPath(SDL_Window* window, const PresenterSettings& settings, FrameShown shown,
                                   std::string& description, std::string& error);
