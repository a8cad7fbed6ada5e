// The interactive set-up screen: the sound card first, then what that card needs.
#include "music/setup.h"

#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "music/device.h"
#include "music/music.h"
#include "music/settings.h"
#include "platform/host.h"

constexpr int MaxDevices = 30;
constexpr int MaxChoices = MaxDevices + 2;

static const char* const OutputModes[] = {"16-bit stereo", "16-bit mono", "8-bit stereo", "8-bit mono"};
static const uint8_t OutputBits[] = {16, 16, 8, 8};
static const uint8_t OutputChannels[] = {2, 1, 2, 1};

// The keys, in the longest form the terminal's width has room for.
static const char* const Footers[] = {
    "Up/Down: choose   Enter: accept   Esc: defaults",
    "Up/Down, Enter: accept, Esc: defaults",
    "Enter: accept  Esc: defaults",
};
constexpr int ItemWidth = 40;
constexpr int FirstItemRow = 5;

// Text that never runs past the right edge: a wrapped line would land on the next row.
static void PutText(int y, int x, const char* text)
{
    if (y >= 0 && y < LINES && x < COLS) mvaddnstr(y, x, text, COLS - x);
}

const char* SetupFooter(int columns)
{
    for (const char* footer : Footers)
        if (2 + int(std::strlen(footer)) <= columns) return footer;
    return Footers[std::size(Footers) - 1];
}

void DrawSetupList(const char* title, const char* const* items, int count, int selected)
{
    erase();
    attron(A_BOLD);
    PutText(1, 2, "MIDAS Sound System setup");
    attroff(A_BOLD);
    PutText(3, 2, title);
    // The rows between the title and the keys; a longer list scrolls to keep the choice in view.
    int footerRow = LINES > 2 ? LINES - 2 : 0;
    int visible = footerRow - FirstItemRow;
    if (visible < 1) visible = 1;
    int first = selected - visible + 1 > 0 ? selected - visible + 1 : 0;
    int width = COLS - 7;  // a space either side and one column spare at the right edge
    if (width > ItemWidth) width = ItemWidth;
    if (width < 1) width = 1;
    for (int i = first; i < count && i < first + visible; i++) {
        char line[ItemWidth + 3];
        std::snprintf(line, sizeof line, " %-*.*s ", width, width, items[i]);
        if (i == selected) attron(A_REVERSE);
        PutText(FirstItemRow + i - first, 4, line);
        if (i == selected) attroff(A_REVERSE);
    }
    if (first > 0) PutText(FirstItemRow, 2, "^");
    if (first + visible < count) PutText(FirstItemRow + visible - 1, 2, "v");
    PutText(footerRow, 2, SetupFooter(COLS));
}

// What the user wants besides a key: out (Ctrl-C, or a quit signal), with its signal.
constexpr int KeyQuit = -2;
static int QuitSignal;

// The next key, KeyQuit, or ERR once the terminal is gone. The wait is in short steps so
// that a quit signal is seen however it falls between them.
static int NextKey()
{
    for (;;) {
        if ((QuitSignal = HostQuitSignal()) != 0) return KeyQuit;
        int key = getch();
        if (key == 3) {  // Ctrl-C in raw mode
            QuitSignal = SIGINT;
            return KeyQuit;
        }
        if (key != ERR) return key;
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL))) return ERR;
    }
}

// One list; the index chosen with Enter, -1 for Esc, or KeyQuit.
static int Choose(const char* title, const char* const* items, int count, int selected)
{
    for (;;) {
        DrawSetupList(title, items, count, selected);
        refresh();
        switch (int key = NextKey()) {
        case KEY_UP: selected = (selected + count - 1) % count; break;
        case KEY_DOWN: selected = (selected + 1) % count; break;
        case KEY_HOME: selected = 0; break;
        case KEY_END: selected = count - 1; break;
        case '\n': case '\r': case KEY_ENTER: return selected;
        case 27: case ERR: return -1;  // Esc; the terminal gone
        case KeyQuit: return key;
        default: break;  // KEY_RESIZE among them: drawn again at the new size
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
    // The card of the settings so far (the last answers) is where the choice starts.
    int card = MusicSettings.Device == DeviceNoSound ? count - 1 : 0;
    for (int i = 1; i < count - 1; i++)
        if (MusicSettings.Device == DeviceNamed && std::strcmp(cards[i], MusicSettings.DeviceName) == 0) card = i;
    card = Choose("Select sound card:", cards, count, card);
    if (card < 0) return card;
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
    if (rate < 0) return rate;
    MusicSettings.MixingRate = MixingRates[rate];

    int mode = 0;
    for (int i = 0; i < 4; i++)
        if (OutputBits[i] == MusicSettings.Bits && OutputChannels[i] == MusicSettings.Channels) mode = i;
    mode = Choose("Select output mode:", OutputModes, 4, mode);
    if (mode < 0) return mode;
    MusicSettings.Bits = OutputBits[mode];
    MusicSettings.Channels = OutputChannels[mode];
    return 1;
}

int MusicSetupScreen()
{
    static char names[MaxDevices][128];
    const char* devices[MaxDevices];
    int deviceCount = DeviceNames(names, MaxDevices);
    for (int i = 0; i < deviceCount; i++) devices[i] = names[i];

    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) return 1;  // no usable terminal: keep the defaults
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    curs_set(0);
    set_escdelay(25);
    timeout(100);
    int result = SetupScreen(devices, deviceCount);
    endwin();
    delscreen(screen);
    // Nothing has started yet: the terminal is back as it was, and the program ends.
    if (result == KeyQuit) HostQuit(128 + QuitSignal);
    return result < 0 ? 0 : result;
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
    if (const HostSoundAnswers* last = HostSoundAnswersRemembered()) TakeAnswers(*last);
    if (!HostInteractive()) return 1;
    int result = MusicSetupScreen();
    if (result == 1) {
        const char* device = MusicSettings.Device == DeviceNamed    ? MusicSettings.DeviceName
                             : MusicSettings.Device == DeviceNoSound ? "none"
                                                                     : "auto";
        HostRememberSoundAnswers({device, MusicSettings.MixingRate, MusicSettings.Bits, MusicSettings.Channels});
    }
    return result;
}

int MusicDeviceNames(char (*names)[128], int max) { return DeviceNames(names, max); }
