/*
 * Opens the window and takes it in and out of full screen, either by SDL's desktop full screen or,
 * on X11 without a window manager, by stretching a borderless window over the display. Covering
 * records that the second way is in force, and Windowed then holds the rectangle to go back to.
 * Leaving full screen goes by Covering, so it undoes the way that was used to enter.
 */
#include "platform/window/fullscreen.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

static bool Covering;  // the window covers the display by our own doing
static SDL_Rect Windowed;

// An EWMH window manager names its check window on the root; a bare server has none.
static bool XHasWindowManager()
{
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(nullptr, nullptr), xcb_disconnect);
    // xcb_connect returns an object even on failure, so the error is asked for here. Without an
    // answer a manager is assumed, which leaves full screen to SDL.
    if (xcb_connection_has_error(x.get())) return true;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(x.get(), xcb_intern_atom(x.get(), 1, sizeof name - 1, name), nullptr), std::free);
    // The atom is looked up without being created: if no client ever interned the name, no root
    // property can bear it.
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(x.get(), xcb_get_property(x.get(), 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        std::free);
    // One window id is 4 bytes; a missing property or one of another type has length 0.
    return property && xcb_get_property_value_length(property.get()) == 4;
}

static bool AnyoneAnswers()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::strcmp(driver, "x11") != 0 || XHasWindowManager();
}

SDL_Window* OpenWindow(const char* title, int w, int h, uint32_t flags, bool fullscreen)
{
    Covering = false;
    SDL_Rect display;
    if (fullscreen && !AnyoneAnswers() && SDL_GetDisplayBounds(0, &display) == 0) {
        // Made covering from the start: a bare server places a new window where asked,
        // but a move right after SDL has mapped it does not take.
        Covering = true;
        // On a 1920x1080 display at 0,0, a 1280x960 window would go back to 320,60.
        Windowed = {display.x + (display.w - w) / 2, display.y + (display.h - h) / 2, w, h};
        return SDL_CreateWindow(title, display.x, display.y, display.w, display.h, flags | SDL_WINDOW_BORDERLESS);
    }
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                            flags | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
}

void SetFullscreen(SDL_Window* window, bool on)
{
    // Tested before asking for a manager, so the old rectangle comes back even if one has started
    // since.
    if (Covering && !on) {
        Covering = false;
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, Windowed.w, Windowed.h);
        SDL_SetWindowPosition(window, Windowed.x, Windowed.y);
        return;
    }
    if (on && !AnyoneAnswers()) {
        SDL_Rect display;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &display) == 0) {
            Covering = true;
            // Read before the border and size change, which would overwrite the place to return
            // to.
            SDL_GetWindowPosition(window, &Windowed.x, &Windowed.y);
            SDL_GetWindowSize(window, &Windowed.w, &Windowed.h);
            SDL_SetWindowBordered(window, SDL_FALSE);
            SDL_SetWindowSize(window, display.w, display.h);
            SDL_SetWindowPosition(window, display.x, display.y);
            return;
        }
    }
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}
