// Without a GPU on X: the one CPU pass into pixmaps that the server shows at its next
// refresh, so nothing tears and each refresh shows the newest frame. A frame counts as
// shown when the server says it is.
#include <SDL.h>

#include "platform/window/canvas.h"
#include "platform/window/path.h"
#include "platform/window/present_log.h"
#include "platform/window/x_pixmaps.h"

static SDL_Window* Window;
static ScaleMode Scale;
static FrameShown Shown;
static CanvasMemory Memory[PixmapCount];
static uint32_t Generation;    // of the pixmaps that Memory knows
static DisplayFrame OnScreen;  // the last frame a pixmap was presented with
static PixmapTarget Target;    // the pixmap drawn, presented next

static void Forget()
{
    for (CanvasMemory& m : Memory) m.Canvas = nullptr;
    OnScreen.Height = 0;
}

static void NoteShown(uint64_t token, uint64_t shownNs)
{
    // The server's clock is ours when it runs on this machine; another machine's is not.
    if (token) Shown(token, LocalScreenTime(shownNs));
}

static bool Open(const PathWindow& window, std::string& why)
{
    if (!window.Vsync || window.Asked == RendererAsked::Driver || !PixmapsOnX(window.Window)) return false;
    if (window.Asked == RendererAsked::Software) {
        why = "SDL's software renderer asked for, which cannot wait for the refresh";
        return false;
    }
    if (!PixmapsOpen(window.Window, why)) {
        why = "no X pixmaps: " + why;
        return false;
    }
    Window = window.Window;
    Scale = window.Scale;
    Shown = window.Shown;
    Forget();
    return true;
}

static Drawn Draw(const DisplayFrame& frame)
{
    // The picture the screen shows already; not one still on its way there, which would
    // count this frame as shown before it.
    if (!PixmapsPending() && SameFrame(OnScreen, frame)) return Drawn::AlreadyShown;
    int w = 0, h = 0;
    SDL_GetWindowSize(Window, &w, &h);
    if (!PixmapsAcquire(w, h, Target, NoteShown)) return Drawn::Dropped;
    if (Target.Generation != Generation) {
        for (CanvasMemory& m : Memory) m.Canvas = nullptr;
        Generation = Target.Generation;
    }
    CanvasChange change;
    if (ChangedRows(frame, {Target.Pixels, nullptr, w, h}, Scale, Memory[Target.Index], change))
        DrawPicture(frame, change.Colours, Target.Pixels, Target.PitchBytes, w, h, change.Picture, change.Borders,
                    change.First, change.Last);
    CopyFrame(OnScreen, frame);  // presented next
    return Drawn::Ready;
}

static bool Present(uint64_t token)
{
    PixmapsPresent(Target, token);
    return false;
}

static void TakeEvents() { PixmapsTakeEvents(NoteShown); }

static void Close()
{
    PixmapsClose();
    Forget();
}

static std::string Describe() { return "X pixmaps drawn on the CPU, presented at the refresh, vsync on"; }

extern const DrawingPath PixmapsPath = {Open, Draw, Present, Forget, PixmapsPending, nullptr, TakeEvents, Close, Describe};
