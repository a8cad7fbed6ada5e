// Window pixmaps that the X server shows at the display's refresh; see x_pixmaps.cpp.
#pragma once
#include <cstdint>
#include <string>

constexpr int PixmapCount = 3;  // one on screen, one waiting for the refresh, one being drawn

struct PixmapTarget {
    uint32_t* Pixels;
    int PitchBytes, Width, Height;
    int Index;            // 0..PixmapCount-1: which pixmap, for what it already holds
    uint32_t Generation;  // new whenever the pixmaps are made anew, empty
};

struct SDL_Window;
// The window is on X: a window elsewhere is another path's.
bool PixmapsOnX(SDL_Window* window);
// False, with why, when the window is not an X window, or its server cannot present
// pixmaps of our pixel format to it.
bool PixmapsOpen(SDL_Window* window, std::string& why);
// A pixmap of width x height that the server no longer reads, waiting a little for one.
// Presents that reached the screen meanwhile are passed to `shown` (see PixmapsTakeEvents).
// Who hears that the pixmaps' connection broke (from the presenting thread).
void PixmapsWhenLost(void (*lost)(const char* reason));
bool PixmapsAcquire(int width, int height, PixmapTarget& target, void (*shown)(uint64_t token, uint64_t shownNs));
// Shows the pixmap at the next refresh; `token` comes back through `shown` once it is on screen.
void PixmapsPresent(const PixmapTarget& target, uint64_t token);
// Each present that reached the screen since the last call, with the steady time it did,
// and each passed over for a newer one, with 0.
void PixmapsTakeEvents(void (*shown)(uint64_t token, uint64_t shownNs));
// A present has not reached the screen yet, nor been passed over.
bool PixmapsPending();
void PixmapsClose();
