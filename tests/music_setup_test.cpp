// The set-up screen: driven through a pseudo-terminal with the keys a user would type.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vector>

#include "music/settings.h"
#include "music_fixture.h"
#include "platform/launcher.h"

TEST(MusicSetup, WithoutATerminalKeepsTheSettingsAndCompletes)
{
    HostBeginVirtual(70);  // virtual time never shows the screen
    MusicSetDefaults();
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
        {{"--sound", "Card 2", "--rate", "32000", "--output", "mono"}, DeviceNamed, 32000, 16, 1, "Card 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        std::vector<const char*> args = {"benice"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        LauncherOptions options;
        std::string message;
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
    const struct {
        uint8_t Device;
        int Code;
        const char* Stderr;
    } cases[] = {
        {DeviceAutodetect, 0, "^no sound device found: the show plays without sound\n$"},
        {DeviceNamed, 1, "^MIDAS Error: Unable to open sound device \"Card 9\": [^\n]*\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Device));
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
    int Result;
    unsigned Device, Rate, Bits, Channels;
    std::string Screen;  // everything the screen wrote, terminal controls included
};

// Runs the screen in a child on a pseudo-terminal, types `keys` once it is up, and
// reports what the child's settings ended as.
static ScreenResult RunScreen(const std::string& keys)
{
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        alarm(20);
        close(report[0]);
        setenv("TERM", "xterm", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        MusicSetDefaults();
        int result = MusicSetupScreen();
        dprintf(report[1], "%d %u %u %u %u", result, unsigned(MusicSettings.Device), unsigned(MusicSettings.MixingRate),
                unsigned(MusicSettings.Bits), unsigned(MusicSettings.Channels));
        _exit(0);
    }
    close(report[1]);
    ScreenResult r{-1, 0, 0, 0, 0, ""};
    bool typed = false;
    for (;;) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // the child closed the terminal
        r.Screen.append(buffer, size_t(n));
        if (!typed && r.Screen.find("Select sound card:") != std::string::npos) {
            EXPECT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
            typed = true;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    char text[128] = {};
    ssize_t n = read(report[0], text, sizeof text - 1);
    close(report[0]);
    close(master);
    if (n > 0) std::sscanf(text, "%d %u %u %u %u", &r.Result, &r.Device, &r.Rate, &r.Bits, &r.Channels);
    return r;
}

TEST(MusicSetup, KeysChooseTheCardThenWhatItNeeds)
{
    const std::string Up = "\033OA", Down = "\033OB", Enter = "\r", Esc = "\033";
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
        EXPECT_EQ(r.Result, c.Result);
        EXPECT_EQ(r.Device, c.Device);
        EXPECT_EQ(r.Rate, c.Rate);
        EXPECT_EQ(r.Bits, c.Bits);
        EXPECT_EQ(r.Channels, c.Channels);
        // The terminal is handed back: the screen left the alternate screen again.
        EXPECT_NE(r.Screen.rfind("\033[?1049l"), std::string::npos);
    }
}
