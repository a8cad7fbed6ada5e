// What the window is asked for: the launcher fills it in, the presenter and its drawing
// paths read it.
#pragma once
#include <string>

#include "platform/window/picture.h"

struct PresenterSettings {
    bool Fullscreen = false;
    ScaleMode Scale = ScaleMode::Sharp;
    bool Vsync = true;
    std::string Renderer;  // empty or "auto": chosen at start; else an SDL render driver
    std::string PresentLog;  // BENICE_PRESENT_LOG, seen from where benice was started
    std::string ScreenshotDir = ".";  // where benice was started
};
