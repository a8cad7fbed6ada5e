// The keyboard the show tests and the quit requests (Ctrl-C, SIGTERM, SIGHUP, closing the
// window) that stand in for a key, counted as they come.
#pragma once
#include <cstdint>

// A key arrives just before frame boundary `frame`; 0: during loading, -1: never.
void KeysPressAt(int64_t frame);
// At each frame boundary, numbered from 1.
void KeysAtFrame(uint64_t frame);
void KeysClear();
// Between two presses of the Pause key; KeysResumed ends it.
bool KeysPaused();
void KeysResumed();
bool KeysWaiting();
void KeysAddWindowCloses(int closes);
// Quit signals and window closes so far, and the signals alone.
int KeysQuitRequests();
int KeysQuitSignals();
bool KeysQuitRequested();
// 128 + the last quit signal, or 0 when only the window was closed.
int KeysQuitCode();
// SIGINT, SIGTERM and SIGHUP (and SIGPIPE with `pipes`) become quit requests from here
// on; a hang-up (SIGHUP, SIGPIPE) ends the run at once.
void KeysCatchQuitSignals(bool pipes);
// After a hang-up, the line that says why the run stopped; null otherwise.
const char* KeysHangUp();
