// How a run ends before its time: the shutdown order (the sound system's cleanup, the
// window, the terminal, the logs) and the exit status it leaves.
#pragma once
#include <string>

[[noreturn]] void QuitNow(int code);
// A capture or log that lost something: its line, exit 1.
[[noreturn]] void OutputFailed(const std::string& error);
// At a frame boundary: a quit request is a key; a second one, or the first while
// recording, ends the run.
void HandleQuitRequests();
