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

void KeysAddWindowCloses(int closes) { WindowCloses += closes; }
int KeysQuitRequests() { return SignalRequests.load() + WindowCloses; }
int KeysQuitSignals() { return SignalRequests.load(); }
bool KeysQuitRequested() { return KeysQuitRequests() > 0; }
int KeysQuitCode() { return SignalRequests.load() ? 128 + LastSignal.load() : 0; }
int HostQuitSignal() { return SignalRequests.load() ? LastSignal.load() : 0; }

static void OnSignal(int signal)
{
    LastSignal = signal;
    // A third request is not waited for: the default action ends the program.
    if (++SignalRequests >= 2) ::signal(signal, SIG_DFL);
}

void KeysCatchQuitSignals()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
