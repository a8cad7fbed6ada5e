// Xlib's fatal handlers, replaced. Its input/output error handler must not return (Xlib
// exits when it does), so the thread that met the loss waits here while the show's thread
// takes the shutdown path at its next frame boundary; should that thread never get there,
// the waiting one ends the run itself.
#include <X11/Xlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/host.h"
#include "platform/machine/console.h"
#include "platform/machine/display_loss.h"
#include "platform/machine/logs.h"
#include "platform/machine/report.h"
#include "platform/machine/sinks.h"
#include "platform/window/presenter.h"

static std::atomic<bool> Gone, Said;
static char Reason[256];
static std::atomic_flag ReasonTaken = ATOMIC_FLAG_INIT;
static std::thread::id ShowThread;
constexpr int GiveUpAfterSeconds = 5;

void DisplayWentAway(const char* reason)
{
    if (!ReasonTaken.test_and_set()) {
        std::snprintf(Reason, sizeof Reason, "%s", reason);
        Gone = true;
    }
}

static void Say()
{
    if (Said.exchange(true)) return;
    ConsoleClearProgress();
    std::fprintf(stderr, "benice: the display went away: %s\n", Reason);
}

// The shutdown order without exit(): the libraries' own ends would ask the dead
// connection, whose lock the waiting thread holds.
void DisplayLossCheck()
{
    if (!Gone.load()) return;
    Say();
    RunFatalCleanup();
    HostShutdownDisplay();
    int code = SinksFinish(1);
    std::fflush(stdout);
    _exit(code);
}

static void WaitForTheShutdown()
{
    if (std::this_thread::get_id() == ShowThread) DisplayLossCheck();
    timespec t{GiveUpAfterSeconds, 0};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
    Say();
    LogsFlush();
    _exit(1);
}

static int OnConnectionLost(Display* display)
{
    int code = errno;
    char reason[192];
    // Xlib leaves errno as the last call had it: only a connection's own errors tell.
    bool told = code == ECONNRESET || code == EPIPE || code == ETIMEDOUT || code == ENETDOWN ||
                code == ENETUNREACH || code == EHOSTUNREACH || code == ECONNABORTED;
    std::snprintf(reason, sizeof reason, "the connection to X server \"%s\" broke (%s)", DisplayString(display),
                  told ? std::strerror(code) : "closed by the server");
    PresenterDisplayGone();
    DisplayWentAway(reason);
    WaitForTheShutdown();
    return 0;
}

// An error that reaches here was expected by nobody: the ones SDL expects it catches
// itself. Most often the window was destroyed under us.
static int OnProtocolError(Display* display, XErrorEvent* error)
{
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof text);
    char reason[192];
    bool window = error->error_code == BadWindow || error->error_code == BadDrawable;
    std::snprintf(reason, sizeof reason, "%s (%s)", window ? "the window was destroyed" : "an X request failed", text);
    DisplayWentAway(reason);
    return 0;
}

void DisplayLossWatch()
{
    ShowThread = std::this_thread::get_id();
    PresenterWhenDisplayLost(DisplayWentAway);
    XSetIOErrorHandler(OnConnectionLost);
    XSetErrorHandler(OnProtocolError);
}
