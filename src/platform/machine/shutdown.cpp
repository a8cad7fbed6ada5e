// The shutdown order of every early exit.
#include <cstdio>
#include <cstdlib>

#include "platform/capture/capture.h"
#include "platform/host.h"
#include "platform/machine/console.h"
#include "platform/machine/keys.h"
#include "platform/machine/logs.h"
#include "platform/machine/report.h"
#include "platform/machine/shutdown.h"
#include "platform/window/presenter.h"

void QuitNow(int code)
{
    if (const char* why = KeysHangUp(); why && code == KeysQuitCode()) {
        ConsoleClearProgress();
        std::fprintf(stderr, "benice: %s\n", why);
    }
    RunFatalCleanup();
    HostShutdownDisplay();
    std::exit(code);
}

void HostQuit(int code) { QuitNow(code); }

// Linux numbers its errors as the report gives them.
int HostErrorCode(int error) { return error; }

void OutputFailed(const std::string& error)
{
    ConsoleClearProgress();
    std::fprintf(stderr, "benice: %s\n", error.c_str());
    QuitNow(1);
}

void HandleQuitRequests()
{
    int requests = KeysQuitRequests();
    if (requests == 0) return;
    // A capture cut short is no capture: it ends at the first request.
    if (CaptureActive()) QuitNow(KeysQuitCode());
    HostPressKey();
    if (requests >= 2) QuitNow(KeysQuitCode());
}

void HostShutdownDisplay()
{
    PresenterClose();
    ConsoleClearProgress();
    std::fflush(stdout);
    LogsFlush();
}
