// Key presses and quit requests.
#include <signal.h>

#include <atomic>

#include "platform/host.h"
#include "platform/machine/keys.h"

static bool KeyPressed;
static int64_t PressKeyAt = -1;
static std::atomic<int> SignalRequests;
static std::atomic<int> LastSignal;
static int WindowCloses;
static bool Paused;

void KeysPressAt(int64_t frame)
{
    PressKeyAt = frame;
    if (frame == 0) KeyPressed = true;
}

void KeysAtFrame(uint64_t frame)
{
    if (PressKeyAt >= 0 && frame == uint64_t(PressKeyAt)) KeyPressed = true;
}

void KeysClear() { KeyPressed = false; }
bool KeysWaiting() { return KeyPressed; }
void HostPressKey() { KeyPressed = true; }
void HostTogglePause() { Paused = !Paused; }
bool KeysPaused() { return Paused; }
void KeysResumed() { Paused = false; }

void KeysAddWindowCloses(int closes) { WindowCloses += closes; }
int KeysQuitRequests() { return SignalRequests.load() + WindowCloses; }
int KeysQuitSignals() { return SignalRequests.load(); }
bool KeysQuitRequested() { return KeysQuitRequests() > 0; }
int KeysQuitCode() { return SignalRequests.load() ? 128 + LastSignal.load() : 0; }
int HostQuitSignal() { return SignalRequests.load() ? LastSignal.load() : 0; }

static bool IsHangUp(int signal) { return signal == SIGHUP || signal == SIGPIPE; }

static void OnSignal(int signal)
{
    LastSignal = signal;
    // No one is left to see the show: a hang-up ends the run at once, as a second request.
    int requests = SignalRequests += IsHangUp(signal) ? 2 : 1;
    // The shutdown's own writes into a closed pipe are told by their errors.
    if (signal == SIGPIPE) ::signal(SIGPIPE, SIG_IGN);
    // A third request is not waited for: the default action ends the program.
    else if (requests >= 2 && !IsHangUp(signal)) ::signal(signal, SIG_DFL);
}

void KeysCatchQuitSignals(bool pipes)
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    if (pipes) sigaction(SIGPIPE, &action, nullptr);
}

const char* KeysHangUp()
{
    if (!SignalRequests.load()) return nullptr;
    switch (LastSignal.load()) {
    case SIGHUP: return "stopped by SIGHUP: the terminal hung up";
    case SIGPIPE: return "stopped by SIGPIPE: the reader of an output pipe went away";
    default: return nullptr;
    }
}
