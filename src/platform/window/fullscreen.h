// Full screen and back. Without a window manager (a kiosk, a bare X server) nobody answers
// SDL's request for the desktop-sized state, so the window is made to cover the display.
#pragma once
#include <SDL.h>

// The window of w x h in the middle of the display, or full screen.
SDL_Window* OpenWindow(const char* title, int w, int h, uint32_t flags, bool fullscreen);
// On the presenting thread, which alone touches the window once it is open.
void SetFullscreen(SDL_Window* window, bool on);
