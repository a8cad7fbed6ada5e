// The keyboard the show tests and the quit requests (Ctrl-C, SIGTERM, closing the window)
// that stand in for a key, counted as they come.
#pragma once
#include <cstdint>

// A key arrives just before frame boundary `frame`; 0: during loading, -1: never.
void KeysPressAt(int64_t frame);
// At each frame boundary, numbered from 1.
void KeysAtFrame(uint64_t frame);
void KeysClear();
bool KeysWaiting();
void KeysAddWindowCloses(int closes);
// Quit signals and window closes so far, and the signals alone.
int KeysQuitRequests();
int KeysQuitSignals();
bool KeysQuitRequested();
// 128 + the last quit signal, or 0 when only the window was closed.
int KeysQuitCode();
// SIGINT and SIGTERM become quit requests from here on.
void KeysCatchQuitSignals();
