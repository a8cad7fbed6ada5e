// The interactive set-up screen: the sound card first, then what that card needs.
#include <SDL.h>
#include <curses.h>

#include <cstdio>
#include <cstring>

#include "music/music.h"
#include "music/settings.h"
#include "platform/host.h"

constexpr int MaxDevices = 30;
constexpr int MaxChoices = MaxDevices + 2;

static const char* const OutputModes[] = {"16-bit stereo", "16-bit mono", "8-bit stereo", "8-bit mono"};
static const uint8_t OutputBits[] = {16, 16, 8, 8};
static const uint8_t OutputChannels[] = {2, 1, 2, 1};

static void DrawFrame(const char* title)
{
    erase();
    attron(A_BOLD);
    mvaddstr(1, 2, "MIDAS Sound System setup");
    attroff(A_BOLD);
    mvaddstr(3, 2, title);
    mvaddstr(LINES > 2 ? LINES - 2 : 0, 2, "Up/Down: choose   Enter: accept   Esc: cancel");
}

// One list; the index chosen with Enter, or -1 for Esc.
static int Choose(const char* title, const char* const* items, int count, int selected)
{
    for (;;) {
        DrawFrame(title);
        for (int i = 0; i < count; i++) {
            if (i == selected) attron(A_REVERSE);
            mvprintw(5 + i, 4, " %-40.40s ", items[i]);
            if (i == selected) attroff(A_REVERSE);
        }
        refresh();
        int key = getch();
        switch (key) {
        case KEY_UP: selected = (selected + count - 1) % count; break;
        case KEY_DOWN: selected = (selected + 1) % count; break;
        case KEY_HOME: selected = 0; break;
        case KEY_END: selected = count - 1; break;
        case '\n': case '\r': case KEY_ENTER: return selected;
        case 27: case 3: case ERR: return -1;  // Esc; Ctrl-C in raw mode; input gone
        default: break;
        }
    }
}

static int SetupScreen(const char* const* devices, int deviceCount)
{
    // Sound card: Autodetect, every output device, No sound.
    const char* cards[MaxChoices];
    int count = 0;
    cards[count++] = "Autodetect";
    for (int i = 0; i < deviceCount; i++) cards[count++] = devices[i];
    cards[count++] = "No sound";
    int card = Choose("Select sound card:", cards, count, 0);
    if (card < 0) return 0;
    if (card == 0) {
        MusicSettings.Device = DeviceAutodetect;
    } else if (card == count - 1) {
        MusicSettings.Device = DeviceNoSound;
        return 1;  // nothing more to ask without a card
    } else {
        MusicSettings.Device = DeviceNamed;
        std::strncpy(MusicSettings.DeviceName, cards[card], sizeof MusicSettings.DeviceName - 1);
    }

    char rateText[MixingRateCount][16];
    const char* rates[MixingRateCount];
    int rate = 0;
    for (int i = 0; i < MixingRateCount; i++) {
        std::snprintf(rateText[i], sizeof rateText[i], "%u Hz", unsigned(MixingRates[i]));
        rates[i] = rateText[i];
        if (MixingRates[i] == MusicSettings.MixingRate) rate = i;
    }
    rate = Choose("Select mixing rate:", rates, MixingRateCount, rate);
    if (rate < 0) return 0;
    MusicSettings.MixingRate = MixingRates[rate];

    int mode = 0;
    for (int i = 0; i < 4; i++)
        if (OutputBits[i] == MusicSettings.Bits && OutputChannels[i] == MusicSettings.Channels) mode = i;
    mode = Choose("Select output mode:", OutputModes, 4, mode);
    if (mode < 0) return 0;
    MusicSettings.Bits = OutputBits[mode];
    MusicSettings.Channels = OutputChannels[mode];
    return 1;
}

int MusicSetupScreen()
{
    static char names[MaxDevices][128];
    const char* devices[MaxDevices];
    int deviceCount = 0;
    int quiet = MusicQuietBegin();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        int n = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < n && deviceCount < MaxDevices; i++) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            if (!name) continue;
            std::strncpy(names[deviceCount], name, sizeof names[0] - 1);
            devices[deviceCount] = names[deviceCount];
            deviceCount++;
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    MusicQuietEnd(quiet);

    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) return 1;  // no usable terminal: keep the defaults
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    curs_set(0);
    set_escdelay(25);
    int result = SetupScreen(devices, deviceCount);
    endwin();
    delscreen(screen);
    return result;
}

// The answers given on the command line instead of the screen's; the rest keep the defaults.
static void TakeAnswers(const HostSoundAnswers& answers)
{
    if (answers.Device) {
        if (std::strcmp(answers.Device, "auto") == 0) {
            MusicSettings.Device = DeviceAutodetect;
        } else if (std::strcmp(answers.Device, "none") == 0) {
            MusicSettings.Device = DeviceNoSound;
        } else {
            MusicSettings.Device = DeviceNamed;
            std::snprintf(MusicSettings.DeviceName, sizeof MusicSettings.DeviceName, "%s", answers.Device);
        }
    }
    if (answers.Rate) MusicSettings.MixingRate = answers.Rate;
    if (answers.Bits) MusicSettings.Bits = answers.Bits;
    if (answers.Channels) MusicSettings.Channels = answers.Channels;
}

int MusicSetup()
{
    if (const HostSoundAnswers* answers = HostSoundAnswersGiven()) {
        TakeAnswers(*answers);
        return 1;
    }
    return HostInteractive() ? MusicSetupScreen() : 1;
}
