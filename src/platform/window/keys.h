// Which of the window's keys the show sees; the others are the window's own hotkeys.
#pragma once
#include <cstdint>

// Modifiers, locks and the platform's hotkeys do not count.
enum class KeyUse : uint8_t { Ignored, Show, Screenshot, ToggleFullscreen, Pause };
KeyUse ClassifyKey(int32_t sdlKeycode, uint16_t sdlModifiers);
