// The interactive set-up screen, on which MusicSetup lets the user choose the settings.
#pragma once

// The set-up screen on the terminal of stdin and stdout, whatever HostInteractive says:
// 1 when completed with Enter, 0 when cancelled with Esc (the choices made so far stay).
// Ctrl-C, or a quit signal while it is up, gives the terminal back and ends the program
// with 128 + the signal.
int MusicSetupScreen();
// One page of the screen on the current curses screen, fitted to its size.
void DrawSetupList(const char* title, const char* const* items, int count, int selected);
// The line of keys that fits `columns`.
const char* SetupFooter(int columns);
