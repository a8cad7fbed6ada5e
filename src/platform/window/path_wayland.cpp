// Without a GPU on Wayland: the one CPU pass into shared-memory buffers attached to the
// window's own surface. A frame goes up when the compositor asks for the next one (its
// frame callback) into a buffer it has let go of; a newer frame that comes first takes
// the waiting one's place, so each refresh shows the newest finished frame and the show
// never waits. The compositor's presentation feedback says when each reached the screen.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

#include "platform/host.h"
#include "platform/window/canvas.h"
#include "platform/window/path.h"
#include "platform/window/present_log.h"
#include "presentation-time-client-protocol.h"

// The request of the same name hides the type.
using Feedback = struct wp_presentation_feedback;

namespace {
struct ShmBuffer {
    wl_buffer* Buffer;  // null: a free slot
    uint32_t* Memory;
    size_t Bytes;
    int Width, Height;
    bool Busy;     // attached: the compositor may read it until it lets go
    bool Retired;  // of another size: destroyed once let go
    CanvasMemory Held;
};
}  // namespace

constexpr int BuffersPerSize = 3;  // one on screen, one on its way there, one drawn
constexpr int BufferSlots = 6;     // and those of the last size, still held
constexpr int FeedbackSlots = 8;
static ShmBuffer Buffers[BufferSlots];
static wl_display* Compositor;
static wl_event_queue* Queue;  // ours, apart from SDL's
static wl_registry* Registry;
static wl_shm* Shm;
static wp_presentation* Presentation;
static clockid_t PresentationClock;
static wl_surface* Surface;  // SDL's surface, wrapped onto our queue
static wl_callback* FrameCallback;  // asked for, not yet done
static Feedback* Feedbacks[FeedbackSlots];
static SDL_Window* SdlWindow;
static ScaleMode Scale;
static bool Paced;  // vsync: at most a frame a frame callback
static FrameShown Shown;
static DisplayFrame Waiting, OnScreen;  // the frame that goes up next, and the last one that went
static int OnScreenWidth, OnScreenHeight;  // of the surface's buffer
static uint64_t WaitingToken;
static bool HasWaiting, Whole;  // Whole: all of the surface is new

static void Report(uint64_t token, uint64_t shownNs)
{
    if (token) Shown(token, LocalScreenTime(shownNs));
}

static void DestroyBuffer(ShmBuffer& b)
{
    if (b.Buffer) wl_buffer_destroy(b.Buffer);
    if (b.Memory) munmap(b.Memory, b.Bytes);
    b = ShmBuffer{};
}

static void Released(void* data, wl_buffer*)
{
    ShmBuffer& b = *static_cast<ShmBuffer*>(data);
    b.Busy = false;
    if (b.Retired) DestroyBuffer(b);
}
static const wl_buffer_listener BufferListener = {Released};

static bool MakeBuffer(ShmBuffer& b, int width, int height)
{
    size_t bytes = size_t(width) * size_t(height) * 4;
    int fd = memfd_create("benice-window", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* memory = ftruncate(fd, off_t(bytes)) == 0 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(Shm, fd, int32_t(bytes));
    b.Buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory; the compositor has its own descriptor by now.
    wl_shm_pool_destroy(pool);
    close(fd);
    b.Memory = static_cast<uint32_t*>(memory);
    b.Bytes = bytes;
    b.Width = width, b.Height = height;
    b.Held.Canvas = nullptr;
    wl_buffer_add_listener(b.Buffer, &BufferListener, &b);
    return true;
}

// A buffer of the window's size that the compositor has let go of; those of another size
// go as soon as it lets go of them.
static ShmBuffer* FreeBuffer(int width, int height)
{
    int ofSize = 0;
    ShmBuffer* free = nullptr;
    for (ShmBuffer& b : Buffers) {
        if (!b.Buffer) continue;
        if (b.Width != width || b.Height != height) {
            if (b.Busy) b.Retired = true;
            else DestroyBuffer(b);
            continue;
        }
        ofSize++;
        if (!b.Busy && !free) free = &b;
    }
    if (free || ofSize >= BuffersPerSize) return free;
    for (ShmBuffer& b : Buffers)
        if (!b.Buffer) return MakeBuffer(b, width, height) ? &b : nullptr;
    return nullptr;
}

static void Forget()
{
    for (ShmBuffer& b : Buffers) b.Held.Canvas = nullptr;
    Whole = true;
}

static void ForgetFeedback(Feedback* feedback)
{
    for (Feedback*& f : Feedbacks)
        if (f == feedback) f = nullptr;
    wp_presentation_feedback_destroy(feedback);
}

static void SyncOutput(void*, Feedback*, wl_output*) {}

static void Presented(void* token, Feedback* feedback, uint32_t secondsHigh, uint32_t secondsLow,
                      uint32_t nanoseconds, uint32_t, uint32_t, uint32_t, uint32_t)
{
    ForgetFeedback(feedback);
    uint64_t ns = ((uint64_t(secondsHigh) << 32 | secondsLow) * 1000000000u) + nanoseconds;
    // Onto the steady clock, where the compositor's is another.
    if (PresentationClock != CLOCK_MONOTONIC) {
        timespec theirs, ours;
        clock_gettime(PresentationClock, &theirs);
        clock_gettime(CLOCK_MONOTONIC, &ours);
        ns += uint64_t(ours.tv_sec - theirs.tv_sec) * 1000000000u + uint64_t(ours.tv_nsec - theirs.tv_nsec);
    }
    Report(uint64_t(uintptr_t(token)), ns);
}

static void Discarded(void* token, Feedback* feedback)
{
    ForgetFeedback(feedback);
    Report(uint64_t(uintptr_t(token)), 0);
}
static const wp_presentation_feedback_listener FeedbackListener = {SyncOutput, Presented, Discarded};

static void CommitWaiting();

static void FrameDone(void*, wl_callback* callback, uint32_t)
{
    wl_callback_destroy(callback);
    FrameCallback = nullptr;
    CommitWaiting();
}
static const wl_callback_listener FrameListener = {FrameDone};

// Screen lines first..last of the buffer are new.
static void Damage(int first, int last)
{
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(SdlWindow, &w, &h);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(Surface)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(Surface, 0, first, w, last - first + 1);
        return;
    }
    // Surface coordinates: the whole width, the lines scaled as the window is.
    int sw = 0, sh = 0;
    SDL_GetWindowSize(SdlWindow, &sw, &sh);
    if (h <= 0 || sh <= 0) return;
    wl_surface_damage(Surface, 0, first * sh / h, sw, ((last + 1) * sh + h - 1) / h - first * sh / h);
}

// The waiting frame onto the surface, once the compositor has asked for the next and has
// let go of a buffer.
static void CommitWaiting()
{
    if (!HasWaiting || (Paced && FrameCallback)) return;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(SdlWindow, &w, &h);
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return;
    ShmBuffer* b = FreeBuffer(w, h);
    if (!b) return;
    if (w != OnScreenWidth || h != OnScreenHeight) Whole = true;
    CanvasChange change;
    if (ChangedRows(Waiting, {b, nullptr, w, h}, Scale, b->Held, change))
        DrawPicture(Waiting, change.Colours, b->Memory, w * 4, w, h, change.Picture, change.Borders, change.First,
                    change.Last);
    // What differs from the surface as it stands, which need not be what the buffer held.
    int first, last;
    if (Whole) {
        Damage(0, h - 1);
    } else if (DifferingRows(OnScreen, Waiting, first, last)) {
        ScreenLines lines = PictureLines(change.Picture, Waiting.Height, w, h, false, first, last);
        if (lines.Last >= lines.First) Damage(lines.First, lines.Last);
    }
    wl_surface_attach(Surface, b->Buffer, 0, 0);
    if (Paced) {
        FrameCallback = wl_surface_frame(Surface);
        wl_callback_add_listener(FrameCallback, &FrameListener, nullptr);
    }
    if (Presentation) {
        Feedback* feedback = wp_presentation_feedback(Presentation, Surface);
        Feedback** slot = nullptr;
        for (Feedback*& f : Feedbacks)
            if (!f && !slot) slot = &f;
        if (slot) {
            *slot = feedback;
            wp_presentation_feedback_add_listener(feedback, &FeedbackListener, reinterpret_cast<void*>(uintptr_t(WaitingToken)));
        } else {
            // More presents on their way than a compositor ever holds: this one goes untimed.
            wp_presentation_feedback_destroy(feedback);
            Report(WaitingToken, 0);
        }
    }
    wl_surface_commit(Surface);
    wl_display_flush(Compositor);
    b->Busy = true;
    CopyFrame(OnScreen, Waiting);
    OnScreenWidth = w, OnScreenHeight = h;
    HasWaiting = Whole = false;
    // Without the compositor's word, a frame counts as shown once it is handed over.
    if (!Presentation) Report(WaitingToken, HostSteadyNanoseconds());
}

// The compositor's answers on our queue, as far as they have come.
static void Dispatch()
{
    if (!Compositor || wl_display_get_error(Compositor)) return;
    while (wl_display_prepare_read_queue(Compositor, Queue) != 0)
        if (wl_display_dispatch_queue_pending(Compositor, Queue) < 0) return;
    wl_display_flush(Compositor);
    pollfd fd{wl_display_get_fd(Compositor), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0) wl_display_read_events(Compositor);
    else wl_display_cancel_read(Compositor);
    wl_display_dispatch_queue_pending(Compositor, Queue);
}

static void Clock(void*, wp_presentation*, uint32_t clock) { PresentationClock = clockid_t(clock); }
static const wp_presentation_listener PresentationListener = {Clock};

static void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (!std::strcmp(interface, wl_shm_interface.name)) {
        Shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (!std::strcmp(interface, wp_presentation_interface.name)) {
        Presentation = static_cast<wp_presentation*>(wl_registry_bind(registry, name, &wp_presentation_interface, 1));
        wp_presentation_add_listener(Presentation, &PresentationListener, nullptr);
    }
}
static void GlobalRemoved(void*, wl_registry*, uint32_t) {}
static const wl_registry_listener RegistryListener = {Global, GlobalRemoved};

static void Close()
{
    if (!Compositor) return;
    for (Feedback*& f : Feedbacks)
        if (f) wp_presentation_feedback_destroy(f), f = nullptr;
    if (FrameCallback) wl_callback_destroy(FrameCallback);
    FrameCallback = nullptr;
    if (Surface) {
        // The window goes without our buffers before they go.
        wl_surface_attach(Surface, nullptr, 0, 0);
        wl_surface_commit(Surface);
        wl_proxy_wrapper_destroy(Surface);
    }
    Surface = nullptr;
    for (ShmBuffer& b : Buffers) DestroyBuffer(b);
    if (Presentation) wp_presentation_destroy(Presentation);
    if (Shm) wl_shm_destroy(Shm);
    if (Registry) wl_registry_destroy(Registry);
    Presentation = nullptr, Shm = nullptr, Registry = nullptr;
    wl_display_flush(Compositor);
    if (Queue) wl_event_queue_destroy(Queue);
    Queue = nullptr;
    Compositor = nullptr;
    HasWaiting = false;
    OnScreenWidth = OnScreenHeight = 0;
}

static bool Open(const PathWindow& window, std::string& why)
{
    if (window.Asked == RendererAsked::Driver) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window.Window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    Compositor = info.info.wl.display;
    Queue = wl_display_create_queue(Compositor);
    // Our objects answer on our queue, which SDL's event pump does not dispatch.
    auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(Compositor));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), Queue);
    Registry = wl_display_get_registry(display);
    wl_proxy_wrapper_destroy(display);
    PresentationClock = CLOCK_MONOTONIC;
    wl_registry_add_listener(Registry, &RegistryListener, nullptr);
    // The globals, then what they say of themselves (the presentation clock).
    for (int i = 0; i < 2; i++)
        if (wl_display_roundtrip_queue(Compositor, Queue) < 0) {
            why = "no Wayland buffers: the compositor does not answer";
            Close();
            return false;
        }
    if (!Shm) {
        why = "no Wayland buffers: the compositor shares no memory (wl_shm)";
        Close();
        return false;
    }
    Surface = static_cast<wl_surface*>(wl_proxy_create_wrapper(info.info.wl.surface));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(Surface), Queue);
    SdlWindow = window.Window;
    Scale = window.Scale;
    Paced = window.Vsync;
    Shown = window.Shown;
    Forget();
    return true;
}

static bool Pending()
{
    for (Feedback* f : Feedbacks)
        if (f) return true;
    return HasWaiting;
}

static Drawn Draw(const DisplayFrame& frame)
{
    // The picture the screen shows already; not one still on its way there, which would
    // count this frame as shown before it.
    if (!Pending() && !Whole && SameFrame(OnScreen, frame)) return Drawn::AlreadyShown;
    CopyFrame(Waiting, frame);
    return Drawn::Ready;
}

static bool Present(uint64_t token)
{
    // A frame still waiting is passed over for this newer one.
    if (HasWaiting) Report(WaitingToken, 0);
    HasWaiting = true;
    WaitingToken = token;
    Dispatch();
    CommitWaiting();
    return false;
}

static bool Holding() { return HasWaiting; }
static void TakeEvents() { Dispatch(); }

static std::string Describe()
{
    return Paced ? "Wayland shared-memory buffers drawn on the CPU, presented at the refresh, vsync on"
                 : "Wayland shared-memory buffers drawn on the CPU, vsync off";
}

extern const DrawingPath WaylandPath = {Open, Draw, Present, Forget, Pending, Holding, TakeEvents, Close, Describe};
