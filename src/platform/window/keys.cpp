// The window's keys; see keys.h.
#include "platform/window/keys.h"

#include <SDL.h>

KeyUse ClassifyKey(int32_t key, uint16_t mod)
{
    switch (key) {
    // Pressing Alt on the way to Alt+Enter must not itself count as a key for the show.
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE:
    case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
        return KeyUse::Ignored;
    case SDLK_RETURN: case SDLK_KP_ENTER:
        // Either Alt will do; Enter without it belongs to the show.
        return (mod & KMOD_ALT) ? KeyUse::ToggleFullscreen : KeyUse::Show;
    case SDLK_F11:
        return KeyUse::ToggleFullscreen;
    case SDLK_PAUSE: case SDLK_p:
        return KeyUse::Pause;
    case SDLK_F12:
        return KeyUse::Screenshot;
    case SDLK_F5:
        // Only with Ctrl is F5 a hotkey; alone it reaches the show.
        return (mod & KMOD_CTRL) ? KeyUse::Screenshot : KeyUse::Show;
    default:
        return KeyUse::Show;
    }
}
