// A drawing path: one way of bringing the picture into the window, as a table of
// operations that the presenting thread alone calls, from Open to Close.
#pragma once
#include <cstdint>
#include <string>

#include "platform/frame.h"
#include "platform/window/picture.h"

struct SDL_Window;

// How a path that learns of the screen later tells that the frame presented with `token`
// reached it at `shownNs` (steady clock), or, with 0, that it never will.
using FrameShown = void (*)(uint64_t token, uint64_t shownNs);

// What the user asked of the renderer: the best there is, SDL's software renderer, or an
// SDL render driver by name.
enum class RendererAsked : uint8_t { Best, Software, Driver };

// What a path is given to open with: it keeps what it needs.
struct PathWindow {
    SDL_Window* Window;
    ScaleMode Scale;
    bool Vsync;
    RendererAsked Asked;
    std::string Driver;  // for RendererAsked::Driver
    FrameShown Shown;
};

// What Draw made of a frame.
enum class Drawn : uint8_t {
    Ready,         // Present shows it
    AlreadyShown,  // the screen shows this very picture: nothing to present
    Dropped,       // no room to draw it in time: left out
};

struct DrawingPath {
    // Takes the window; false when this path cannot show it, with why, for the present log
    // (empty: nothing worth saying, e.g. a path for another display system).
    bool (*Open)(const PathWindow& window, std::string& why);
    // Draws the frame into what Present shows next.
    Drawn (*Draw)(const DisplayFrame& frame);
    // Shows what Draw made. True: it is on screen now; false: `Shown` will say when, with `token`.
    bool (*Present)(uint64_t token);
    // The window lost its pixels: all of it goes again.
    void (*Forget)();
    // Between frames, for paths that learn of the screen later (else null): whether the
    // screen still owes word of a present (taken in while someone waits for presents),
    // whether a frame waits for the screen's word to go up (taken in whoever waits), and
    // taking that word in.
    bool (*Pending)();
    bool (*Holding)();
    void (*TakeEvents)();
    void (*Close)();
    // How the picture reaches the screen, e.g. "opengl, drawn on the CPU, vsync on (swap interval 1)".
    std::string (*Describe)();
};
