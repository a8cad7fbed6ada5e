// The set-up screen: driven through a pseudo-terminal with the keys a user would type.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curses.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "music/clock.h"
#include "music/settings.h"
#include "music/setup.h"
#include "music_fixture.h"
#include "platform/launcher.h"

// Under virtual time the set-up goes through without asking: it returns 1, leaves the settings as
// they stand and starts no player.
TEST(MusicSetup, WithoutATerminalKeepsTheSettingsAndCompletes)
{
    HostBeginVirtual(70);  // virtual time never shows the screen
    MusicSetDefaults();
    // The rate is set away from its default of 44100, so a set-up that reset the settings would be
    // noticed.
    MusicSettings.MixingRate = 22050;
    EXPECT_EQ(MusicSetup(), 1);
    EXPECT_EQ(MusicSettings.Device, DeviceAutodetect);
    EXPECT_EQ(MusicSettings.MixingRate, 22050u);
    MusicSetDefaults();
    EXPECT_EQ(MusicSettings.MixingRate, 44100u);
    EXPECT_EQ(MusicSettings.Bits, 16);
    EXPECT_EQ(MusicSettings.Channels, 2);
    EXPECT_EQ(MusicCurrentPlayer(), nullptr);
}

// Answers on the command line stand for the screen's, on a terminal too; the rest keep
// their defaults.
TEST(MusicSetup, CommandLineAnswersReplaceTheScreen)
{
    struct {
        std::vector<const char*> Args;
        unsigned Device, Rate, Bits, Channels;
        const char* DeviceName;
    } const cases[] = {
        {{"--rate", "11025"}, DeviceAutodetect, 11025, 16, 2, ""},
        {{"--sound", "none"}, DeviceNoSound, 44100, 16, 2, ""},
        {{"--sound", "auto", "--output", "8,mono"}, DeviceAutodetect, 44100, 8, 1, ""},
        // A name is one the machine has, in any case: SDL's dummy driver has one device.
        {{"--sound", "system audio output device", "--rate", "32000", "--output", "mono"}, DeviceNamed, 32000, 16, 1,
         "System audio output device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        std::vector<const char*> args = {"benice"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        LauncherOptions options;
        std::string message;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(ParseLauncherOptions(int(args.size()), args.data(), options, message), -1) << message;
        ASSERT_EQ(ConfigureMachine(options, message), -1) << message;
        int master = -1;
        pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0) {
            // A live run on a terminal, where the screen would come up.
            alarm(20);
            setenv("TERM", "xterm", 1);
            MusicSetDefaults();
            bool shown = HostInteractive();
            int result = MusicSetup();
            std::printf("%d %d %u %u %u %u [%s]\n", shown, result, unsigned(MusicSettings.Device),
                        unsigned(MusicSettings.MixingRate), unsigned(MusicSettings.Bits),
                        unsigned(MusicSettings.Channels), MusicSettings.DeviceName);
            std::fflush(stdout);
            _exit(0);
        }
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = read(master, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
        close(master);
        waitpid(child, nullptr, 0);
        char expected[256];
        std::snprintf(expected, sizeof expected, "1 1 %u %u %u %u [%s]", c.Device, c.Rate, c.Bits, c.Channels, c.DeviceName);
        EXPECT_EQ(out.substr(0, out.find('\r')), expected);  // nothing of the screen before it
    }
}

// With no device the driver's own complaints stay off the terminal: one line says it.
TEST(MusicSetup, WithoutASoundDeviceOneLineSaysTheShowIsSilent)
{
    // With autodetection MusicInit returns and falls back to silent output, so the statement ends
    // with 0. With a named card MusicInit has to end the process itself with 1, a code the
    // statement's own exit cannot give; 2 would mean that some output was opened.
    const struct {
        uint8_t Device;
        int Code;
        // The pattern is anchored at both ends, so extra text from the driver before or after the
        // one line makes it fail.
        const char* Stderr;
    } cases[] = {
        {DeviceAutodetect, 0, "^no sound device found: the show plays without sound\n$"},
        {DeviceNamed, 1, "^MIDAS Error: Unable to open sound device \"Card 9\": [^\n]*\n$"},
    };
    for (const auto& c : cases) {
        // A uint8_t would be streamed as a character, hence the conversion.
        SCOPED_TRACE(int(c.Device));
        // The statement runs in a child process, so the environment and settings it changes do not
        // reach later tests.
        EXPECT_EXIT(
            {
                // A driver that finds no card and says so at length on standard error.
                setenv("SDL_AUDIODRIVER", "alsa", 1);
                setenv("ALSA_CONFIG_PATH", "/nonexistent-benice/alsa.conf", 1);
                MusicSetDefaults();
                MusicSettings.Device = c.Device;
                std::strcpy(MusicSettings.DeviceName, "Card 9");
                MusicInit();
                std::_Exit(MusicOutput == OutputSilent ? 0 : 2);
            },
            testing::ExitedWithCode(c.Code), c.Stderr);
    }
}

struct ScreenResult {
    // A child killed by a signal counts as 128 plus the signal number, as in a shell.
    int Status;  // the child's exit status
    // It stays -1 when the child ended without reporting, which is how a caller tells that the
    // set-up never returned.
    int Result;
    unsigned Device, Rate, Bits, Channels;
    std::string Screen;  // everything the screen wrote, terminal controls included
    std::string Report;  // what the child wrote to the pipe
};

// Runs `body` in a child on a pseudo-terminal of `columns` x `rows`; once the child has
// written `ready`, types `keys` or sends it `signal`. The child reports through the pipe
// it is given.
static ScreenResult RunOnTerminal(const std::function<void(int report)>& body, const std::string& keys,
                                  int signal = 0, unsigned short columns = 80, unsigned short rows = 24,
                                  const char* ready = "Select sound card:")
{
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    int master = -1;
    winsize size = {rows, columns, 0, 0};
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        alarm(20);
        close(report[0]);
        setenv("TERM", "xterm", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // A live run on a terminal checks for a display before the screen.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        body(report[1]);
        _exit(0);
    }
    close(report[1]);
    ScreenResult r{-1, -1, 0, 0, 0, 0, "", ""};
    bool typed = false;
    for (;;) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // the child closed the terminal
        r.Screen.append(buffer, size_t(n));
        if (!typed && r.Screen.find(ready) != std::string::npos) {
            if (signal) kill(child, signal);
            else EXPECT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
            typed = true;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char text[4096];
    for (ssize_t n; (n = read(report[0], text, sizeof text)) > 0;) r.Report.append(text, size_t(n));
    close(report[0]);
    close(master);
    std::sscanf(r.Report.c_str(), "%d %u %u %u %u", &r.Result, &r.Device, &r.Rate, &r.Bits, &r.Channels);
    return r;
}

// The screen as the show runs it, with the machine's own signal handling in place.
static ScreenResult RunScreen(const std::string& keys, int signal = 0)
{
    ScreenResult r = RunOnTerminal(
        [](int report) {
            LauncherOptions options;
            std::string message;
            // 99 is a status no case expects, so a failed configuration is not mistaken for a
            // result of the screen.
            if (ConfigureMachine(options, message) != -1) _exit(99);
            MusicSetDefaults();
            int result = MusicSetupScreen();
            // This is reached only if the screen returns. dprintf writes straight to the pipe, so
            // the _exit that follows loses nothing.
            dprintf(report, "%d %u %u %u %u", result, unsigned(MusicSettings.Device),
                    unsigned(MusicSettings.MixingRate), unsigned(MusicSettings.Bits),
                    unsigned(MusicSettings.Channels));
        },
        keys, signal);
    return r;
}

// The arrows are the sequences terminfo lists for xterm's keypad mode, matching the TERM set in
// the child. Esc is also the first byte of both.
const std::string Up = "\033OA", Down = "\033OB", Enter = "\r", Esc = "\033", CtrlC = "\003";

TEST(MusicSetup, KeysChooseTheCardThenWhatItNeeds)
{
    // In "rate and mode" the first Enter takes the card, Down moves from 44100 to 48000, and one
    // Up from 16-bit stereo lands on 8-bit mono. Leaving with Esc gives 0 but does not undo
    // earlier answers: two Ups make the rate 22050, and it stays.
    const struct {
        const char* Name;
        std::string Keys;
        int Result;
        unsigned Device, Rate, Bits, Channels;
    } cases[] = {
        {"Enter throughout keeps the defaults", Enter + Enter + Enter, 1, DeviceAutodetect, 44100, 16, 2},
        {"Esc at once", Esc, 0, DeviceAutodetect, 44100, 16, 2},
        {"No sound asks nothing more", Up + Enter, 1, DeviceNoSound, 44100, 16, 2},
        {"rate and mode", Enter + Down + Enter + Up + Enter, 1, DeviceAutodetect, 48000, 8, 1},
        {"Esc at the mode keeps the rate", Enter + Up + Up + Enter + Esc, 0, DeviceAutodetect, 22050, 16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ScreenResult r = RunScreen(c.Keys);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Result, c.Result);
        EXPECT_EQ(r.Device, c.Device);
        EXPECT_EQ(r.Rate, c.Rate);
        EXPECT_EQ(r.Bits, c.Bits);
        EXPECT_EQ(r.Channels, c.Channels);
        // The terminal is handed back: the screen left the alternate screen again.
        EXPECT_NE(r.Screen.rfind("\033[?1049l"), std::string::npos);
    }
}

// Ctrl-C there means the user wants out: no show, no sound, the terminal as it was.
TEST(MusicSetup, CtrlCOrAQuitSignalEndsTheProgramWithTheTerminalRestored)
{
    // The statuses are 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143. Ctrl-C typed as a key must end the same way as SIGINT.
    const struct {
        const char* Name;
        std::string Keys;
        int Signal, Status;
    } cases[] = {
        {"Ctrl-C at the card", CtrlC, 0, 130},
        {"Ctrl-C at the mixing rate", Enter + Down + CtrlC, 0, 130},
        {"SIGINT", "", SIGINT, 130},
        {"SIGTERM", "", SIGTERM, 143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ScreenResult r = RunScreen(c.Keys, c.Signal);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Result, -1) << "the set-up returned as if to go on";
        size_t left = r.Screen.rfind("\033[?1049l");
        ASSERT_NE(left, std::string::npos);
        // The last switch back must follow the last switch to the alternate screen. If the screen
        // was never entered, rfind gives npos, the largest value, and the check fails too.
        EXPECT_GT(left, r.Screen.rfind("\033[?1049h"));
        // The cursor is shown again.
        EXPECT_NE(r.Screen.find("\033[?25h", left - 20), std::string::npos) << r.Screen.substr(left);
    }
}

// The page at several sizes, read back from the curses screen, row by row.
TEST(MusicSetup, EveryPageFitsTheTerminalWithItsKeysOnOneLine)
{
    // Being static, the labels can be used in the lambda below without a capture.
    static const char* const Rates[] = {"11025 Hz", "22050 Hz", "32000 Hz", "44100 Hz", "48000 Hz"};
    const struct {
        unsigned short Columns, Rows;
        int Selected;
    } cases[] = {{80, 24, 4}, {40, 10, 0}, {40, 10, 4}, {40, 10, 2}, {30, 8, 4}, {12, 5, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Columns) + "x" + std::to_string(c.Rows) + ", item " + std::to_string(c.Selected));
        int selected = c.Selected;
        ScreenResult r = RunOnTerminal(
            [selected](int report) {
                // newterm returns null on failure where initscr would end the program, so the
                // child can report it with a status of its own.
                SCREEN* screen = newterm(nullptr, stdout, stdin);
                if (!screen) _exit(98);
                DrawSetupList("Select mixing rate:", Rates, 5, selected);
                std::string rows;
                for (int y = 0; y < LINES; y++) {
                    char line[512] = {};
                    // The row is read back from curses' own copy of the screen, blanks included,
                    // so the checks need not interpret terminal controls.
                    mvinnstr(y, 0, line, COLS);
                    rows += std::string(line) + "\n";
                }
                endwin();
                delscreen(screen);
                (void)!write(report, rows.data(), rows.size());
            },
            "", 0, c.Columns, c.Rows, "\033[?1049h");
        std::vector<std::string> rows;
        std::istringstream in(r.Report);
        for (std::string line; std::getline(in, line);) rows.push_back(line);
        // This also catches a child that failed before reporting, since its report holds no rows.
        ASSERT_EQ(rows.size(), c.Rows);

        const std::string footer = SetupFooter(c.Columns);
        // The keys stand on the last row but one: row 22 of 24, counted from 0.
        const int footerRow = c.Rows - 2;
        // On a blank row find_last_not_of gives npos, and adding 1 wraps to 0, so the whole string
        // is erased.
        auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
        if (c.Columns >= 2 + footer.size()) {
            EXPECT_EQ(trimmed(rows[size_t(footerRow)]), "  " + footer);
        } else {
            // When the footer does not fit after the indent of two, it must be cut at the edge: 12
            // columns show its first 10 characters.
            EXPECT_EQ(rows[size_t(footerRow)].substr(2), footer.substr(0, c.Columns - 2u));
        }
        if (c.Columns >= 30) {
            EXPECT_NE(rows[size_t(footerRow)].find("Esc: defaults"), std::string::npos);
        }
        EXPECT_EQ(trimmed(rows.back()), "") << "something ran onto the last row";
        // At 12 x 5 the footer is on row 3, so no item could reach row 5. At 30 x 8 only row 5 is
        // left above the footer on row 6, and the chosen item must be there.
        if (c.Rows >= 8) {
            int found = -1;
            for (int y = 0; y < footerRow; y++)
                if (rows[size_t(y)].find(Rates[c.Selected]) != std::string::npos) found = y;
            EXPECT_GE(found, 5) << "the chosen item is not in view";
        }
    }
}
