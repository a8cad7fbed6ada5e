/*
 * Checks which keys count as a key press for the show, first through ClassifyKey alone and then
 * through a live window. Push queues SDL events, and KeyWaiting handles them, saving screenshots
 * on the way. A live run has to be begun before the mode set, which opens the window;
 * RestoreStartupTextMode closes it.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/window/keys.h"
#include "platform/window/presenter.h"
#include "platform_helpers.h"

TEST(Keys, ModifiersAndHotkeysDoNotCount)
{
    struct {
        SDL_Keycode Key;
        uint16_t Mod;
        KeyUse Use;
    } const cases[] = {
        {SDLK_a, 0, KeyUse::Show},
        {SDLK_ESCAPE, 0, KeyUse::Show},
        {SDLK_SPACE, KMOD_SHIFT, KeyUse::Show},
        {SDLK_RETURN, 0, KeyUse::Show},
        {SDLK_F5, 0, KeyUse::Show},
        {SDLK_LSHIFT, KMOD_LSHIFT, KeyUse::Ignored},
        {SDLK_RCTRL, KMOD_RCTRL, KeyUse::Ignored},
        {SDLK_LALT, KMOD_LALT, KeyUse::Ignored},
        {SDLK_RGUI, 0, KeyUse::Ignored},
        {SDLK_CAPSLOCK, 0, KeyUse::Ignored},
        {SDLK_NUMLOCKCLEAR, 0, KeyUse::Ignored},
        {SDLK_RETURN, KMOD_LALT, KeyUse::ToggleFullscreen},
        {SDLK_KP_ENTER, KMOD_RALT, KeyUse::ToggleFullscreen},
        {SDLK_F11, 0, KeyUse::ToggleFullscreen},
        {SDLK_f, 0, KeyUse::Show},
        {SDLK_SPACE, 0, KeyUse::Show},
        {SDLK_PAUSE, 0, KeyUse::Pause},
        {SDLK_p, 0, KeyUse::Pause},
        {SDLK_F12, 0, KeyUse::Screenshot},
        {SDLK_F5, KMOD_LCTRL, KeyUse::Screenshot},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyKey(c.Key, c.Mod), c.Use) << SDL_GetKeyName(c.Key);
}

// The key-down waits in SDL's queue until the test calls KeyWaiting.
static void Push(SDL_Keycode key, uint16_t mod = 0, uint8_t repeat = 0)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
}

static void BeginLive()
{
    LauncherOptions options;
    options.FpsMax = true;
    options.ScreenshotDir = ".";  // the scratch directory, not the tester's pictures
    BeginLiveRun(options);
}

TEST(Window, OpensAtTheModeSetAndTakesOnlyRealKeys)
{
    BeginLive();
    EXPECT_FALSE(PresenterIsOpen());
    BiosSetMode13h();
    ASSERT_TRUE(PresenterIsOpen());
    for (uint32_t i = 0; i < 64000; i++) VgaMemory[i] = uint8_t(i);
    EXPECT_FALSE(KeyWaiting());

    Push(SDLK_F12);
    EXPECT_FALSE(KeyWaiting());
    PngImage shot = ReadPng("benice-0001.png");
    ASSERT_TRUE(shot.Ok);
    // Pixel 5 of row 1 is byte 320 + 5 = 325, which the fill above set to 325 - 256 = 69.
    EXPECT_EQ(shot.At(5, 1), uint8_t(325));
    EXPECT_TRUE(FileExists("benice-0001-1600x1200.png"));
    Push(SDLK_F5, KMOD_LCTRL);
    Push(SDLK_LSHIFT, KMOD_LSHIFT);
    Push(SDLK_RETURN, KMOD_LALT);
    Push(SDLK_RETURN, KMOD_LALT);
    Push(SDLK_x, 0, 1);  // auto-repeat of a key that went down before the window had focus
    EXPECT_FALSE(KeyWaiting());
    EXPECT_TRUE(FileExists("benice-0002.png"));

    Push(SDLK_x);
    EXPECT_TRUE(KeyWaiting());
    // Asking does not use the key up: with no new event queued, the answer is still yes.
    EXPECT_TRUE(KeyWaiting());
    RestoreStartupTextMode();
    EXPECT_FALSE(PresenterIsOpen());
}

TEST(Window, CloseCountsAsAKeyAndASecondCloseQuits)
{
    // Quitting ends the process, so this runs in a child. Code 10 means the first close was not
    // taken as a key, 11 that KeyWaiting returned after the second; the expected 0 has to come
    // from an exit before that return.
    EXPECT_EXIT(
        {
            BeginLive();
            BiosSetMode13h();
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            if (!KeyWaiting()) std::_Exit(10);
            SDL_PushEvent(&quit);
            KeyWaiting();
            std::_Exit(11);
        },
        testing::ExitedWithCode(0), "");
}
