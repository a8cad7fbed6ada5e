// Window pixmaps in shared memory, which the X server shows at the display's refresh
// (its Present extension): a picture drawn on the CPU that never tears, for the price of
// our one pass. A pixmap presented while an earlier one still waits for the same refresh
// takes its place, so each refresh shows the newest frame. Presenting thread only.
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/present.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

#include "platform/window/x_pixmaps.h"

namespace {
struct SharedPixmap {
    xcb_pixmap_t Id;
    xcb_shm_seg_t Segment;
    uint32_t* Memory;
    bool Busy;  // queued or on screen: the server may still read it
};
struct Queued {
    uint32_t Serial;
    uint64_t Token;
};
}  // namespace

static xcb_connection_t* Connection;
static std::atomic<void (*)(const char*)> Lost;
static xcb_window_t Target;
static xcb_special_event_t* Events;
static xcb_present_event_t EventId;
static uint8_t WindowDepth;
static SharedPixmap Pixmaps[PixmapCount];
static int PixmapWidth, PixmapHeight;
static uint32_t Serial, Completed, Generation;
constexpr int QueuedCapacity = 16;
static Queued QueuedTokens[QueuedCapacity];

static bool Fail(std::string& why, const char* reason)
{
    why = reason;
    PixmapsClose();
    return false;
}

// The window's pixels must be 32-bit words of 8-bit red, green and blue, as the pass writes
// them. A window that GL was tried on may have a DirectColor visual; SDL gives it a linear ramp.
static bool TakesOurPixels(xcb_visualid_t visual, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(Connection);
    bool words = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) words = f.data->bits_per_pixel == 32;
    if (!words) return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
                           v.data->red_mask == 0xFF0000 &&
                           v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
    return false;
}

bool PixmapsOnX(SDL_Window* sdlWindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(sdlWindow, &info) && info.subsystem == SDL_SYSWM_X11;
}

bool PixmapsOpen(SDL_Window* sdlWindow, std::string& why)
{
    why.clear();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return Fail(why, "not an X window");
    // A connection of our own: SDL's is read by SDL's event pump.
    Connection = xcb_connect(DisplayString(info.info.x11.display), nullptr);
    xcb_window_t window = xcb_window_t(info.info.x11.window);
    if (xcb_connection_has_error(Connection)) return Fail(why, "cannot reach the X server");
    Target = window;
    xcb_shm_query_version_reply_t* shm = xcb_shm_query_version_reply(Connection, xcb_shm_query_version(Connection), nullptr);
    bool sharedPixmaps = shm && shm->shared_pixmaps;
    std::free(shm);
    if (!sharedPixmaps) return Fail(why, "no shared-memory pixmaps (MIT-SHM)");
    xcb_present_query_version_reply_t* present = xcb_present_query_version_reply(
        Connection, xcb_present_query_version(Connection, XCB_PRESENT_MAJOR_VERSION, XCB_PRESENT_MINOR_VERSION), nullptr);
    bool hasPresent = present != nullptr;
    std::free(present);
    if (!hasPresent) return Fail(why, "no Present extension");
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(Connection, xcb_get_window_attributes(Connection, window), nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, window), nullptr);
    bool ours = attributes && geometry && TakesOurPixels(attributes->visual, geometry->depth);
    if (geometry) WindowDepth = geometry->depth;
    std::free(attributes);
    std::free(geometry);
    if (!ours) return Fail(why, "the window's pixels are not 8-bit RGB words");
    EventId = xcb_generate_id(Connection);
    Events = xcb_register_for_special_xge(Connection, &xcb_present_id, EventId, nullptr);
    xcb_void_cookie_t selected = xcb_present_select_input_checked(
        Connection, EventId, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY | XCB_PRESENT_EVENT_MASK_IDLE_NOTIFY);
    if (xcb_generic_error_t* error = xcb_request_check(Connection, selected)) {
        std::free(error);
        return Fail(why, "the X server will not present to the window");
    }
    return true;
}

static void FreePixmaps()
{
    bool talking = !xcb_connection_has_error(Connection);
    for (SharedPixmap& p : Pixmaps) {
        if (!p.Memory) continue;
        // The server keeps a pixmap it still shows until it is done with it.
        if (talking) {
            xcb_free_pixmap(Connection, p.Id);
            xcb_shm_detach(Connection, p.Segment);
        }
        shmdt(p.Memory);
        p = SharedPixmap{};
    }
    PixmapWidth = PixmapHeight = 0;
    if (talking) xcb_flush(Connection);
}

static bool MakePixmaps(int width, int height)
{
    FreePixmaps();
    size_t bytes = size_t(width) * size_t(height) * 4;
    for (SharedPixmap& p : Pixmaps) {
        int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) break;
        void* memory = shmat(id, nullptr, 0);
        if (memory == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            break;
        }
        p.Segment = xcb_generate_id(Connection);
        xcb_generic_error_t* error = xcb_request_check(Connection, xcb_shm_attach_checked(Connection, p.Segment, uint32_t(id), 0));
        // Once both sides hold it, the segment goes when the last lets go, however we end.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(memory);
            break;
        }
        p.Memory = static_cast<uint32_t*>(memory);
        p.Id = xcb_generate_id(Connection);
        xcb_shm_create_pixmap(Connection, p.Id, Target, uint16_t(width), uint16_t(height), WindowDepth, p.Segment, 0);
        p.Busy = false;
    }
    if (!Pixmaps[PixmapCount - 1].Memory) {
        FreePixmaps();
        return false;
    }
    PixmapWidth = width, PixmapHeight = height;
    Generation++;
    return true;
}

void PixmapsTakeEvents(void (*shown)(uint64_t token, uint64_t shownNs))
{
    if (!Connection) return;
    while (xcb_generic_event_t* event = xcb_poll_for_special_event(Connection, Events)) {
        auto* generic = reinterpret_cast<xcb_present_generic_event_t*>(event);
        if (generic->evtype == XCB_PRESENT_EVENT_IDLE_NOTIFY) {
            auto* idle = reinterpret_cast<xcb_present_idle_notify_event_t*>(event);
            for (SharedPixmap& p : Pixmaps)
                if (p.Memory && p.Id == idle->pixmap) p.Busy = false;
        } else if (generic->evtype == XCB_PRESENT_EVENT_COMPLETE_NOTIFY) {
            auto* complete = reinterpret_cast<xcb_present_complete_notify_event_t*>(event);
            const Queued& q = QueuedTokens[complete->serial % QueuedCapacity];
            Completed = complete->serial;
            bool onScreen = complete->mode != XCB_PRESENT_COMPLETE_MODE_SKIP;
            if (complete->kind == XCB_PRESENT_COMPLETE_KIND_PIXMAP && q.Serial == complete->serial)
                shown(q.Token, onScreen ? complete->ust * 1000 : 0);
        }
        std::free(event);
    }
}

void PixmapsWhenLost(void (*lost)(const char* reason)) { Lost = lost; }

bool PixmapsAcquire(int width, int height, PixmapTarget& target, void (*shown)(uint64_t, uint64_t))
{
    if (!Connection || width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
    if (xcb_connection_has_error(Connection)) {
        if (auto lost = Lost.load()) lost("the pixmaps' connection to the X server broke");
        return false;
    }
    if ((width != PixmapWidth || height != PixmapHeight) && !MakePixmaps(width, height)) return false;
    // A frame and a bit at the slowest refresh; past that the frame is left out.
    for (int wait = 0; wait < 5; wait++) {
        PixmapsTakeEvents(shown);
        for (int i = 0; i < PixmapCount; i++) {
            if (Pixmaps[i].Busy) continue;
            target = {Pixmaps[i].Memory, width * 4, width, height, i, Generation};
            return true;
        }
        pollfd fd{xcb_get_file_descriptor(Connection), POLLIN, 0};
        poll(&fd, 1, 8);
        if (xcb_connection_has_error(Connection)) return false;
    }
    return false;
}

void PixmapsPresent(const PixmapTarget& target, uint64_t token)
{
    SharedPixmap& p = Pixmaps[target.Index];
    Serial++;
    QueuedTokens[Serial % QueuedCapacity] = {Serial, token};
    // No target refresh, no update region: at the next refresh, in place of any older
    // pixmap still waiting for it.
    xcb_present_pixmap(Connection, Target, p.Id, Serial, 0, 0, 0, 0, 0, 0, 0, XCB_PRESENT_OPTION_NONE, 0, 0, 0, 0,
                       nullptr);
    xcb_flush(Connection);
    p.Busy = true;
}

bool PixmapsPending() { return Connection && Completed != Serial; }

void PixmapsClose()
{
    if (!Connection) return;
    FreePixmaps();
    if (Events) xcb_unregister_for_special_event(Connection, Events);
    Events = nullptr;
    xcb_disconnect(Connection);
    Connection = nullptr;
}
