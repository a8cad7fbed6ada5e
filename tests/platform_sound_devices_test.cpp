// --sound against a sound server of the test's own, with one output of a known name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/launcher.h"
#include "platform_helpers.h"

namespace {
// Starts a private PulseAudio server with one null sink and points this process and its children
// at it through the environment. The test then asks ChooseSoundDevice for names in various
// spellings, for the listing and for a name that doesn't exist, and compares the listing with what
// the program itself prints. The server must outlive these calls, so it is a local of the test,
// killed by its destructor.
struct OwnSoundServer {
    std::string Dir;
    bool Up = false;
    OwnSoundServer()
    {
        Dir = EnterScratchDir() + "/pulse";
        std::string env = "HOME=" + Dir + " PULSE_RUNTIME_PATH=" + Dir + " XDG_RUNTIME_DIR=" + Dir;
        // With -n the server skips its usual start-up script, so the sinks and the socket come
        // from this one.
        WriteFile("default.pa", "load-module module-null-sink sink_name=benice_test "
                                "sink_properties=\"device.description='Benice Test Sink'\"\n"
                                "load-module module-native-protocol-unix socket=" + Dir + "/native\n");
        RunCommand("mkdir -m 700 " + Dir + " && " + env + " pulseaudio -n -F default.pa --daemonize=yes "
                   "--exit-idle-time=-1 --use-pid-file=yes --log-target=file:" + Dir + "/log.txt");
        setenv("PULSE_SERVER", ("unix:" + Dir + "/native").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        // The daemon may not answer at once: up to 50 tries, 100 ms apart, about 5 s in all. The
        // comma expression sleeps and yields false, so the loop goes on.
        for (int i = 0; i < 50 && !Up; i++) Up = RunCommand("pactl info >/dev/null").Code == 0 || (usleep(100000), false);
    }
    // The same HOME and runtime path as at the start, so that --kill finds this server's pid file
    // and not the user's.
    ~OwnSoundServer() { RunCommand("HOME=" + Dir + " PULSE_RUNTIME_PATH=" + Dir + " pulseaudio --kill"); }
};
}  // namespace

TEST(SoundDevices, TheSetUpScreensLabelsSdlsNamesAndTheServersTakenInAnyCase)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.Up) << ReadFile(server.Dir + "/log.txt");
    struct {
        const char* Asked;
        const char* Device;
    } const cases[] = {
        {"auto", "auto"},         {"Autodetect", "auto"},   {"AUTODETECT", "auto"},
        {"none", "none"},         {"no sound", "none"},     {"No Sound", "none"},
        {"Benice Test Sink", "Benice Test Sink"},           {"benice test sink", "Benice Test Sink"},
        {"benice_test", "Benice Test Sink"},                {"BENICE_TEST", "Benice Test Sink"},
    };
    for (const auto& c : cases) {
        std::string device, message;
        // -1 means a device was chosen; the listing returns 0 and an unknown name 2.
        EXPECT_EQ(ChooseSoundDevice(c.Asked, device, message), -1) << c.Asked << ": " << message;
        EXPECT_EQ(device, c.Device) << c.Asked;
    }

    std::string device, message;
    EXPECT_EQ(ChooseSoundDevice("help", device, message), 0);
    for (const char* line : {"  Autodetect  (auto)\n", "  Benice Test Sink  (benice_test)\n", "  No sound  (none)\n"})
        EXPECT_NE(message.find(line), std::string::npos) << line << message;
    // Kept, as the next call writes its error into message.
    std::string listing = message;
    // Only the start of "Benice Test Sink": part of a name is no match.
    EXPECT_EQ(ChooseSoundDevice("Benice Test", device, message), 2);
    EXPECT_NE(message.find("invalid value 'Benice Test' for --sound"), std::string::npos) << message;
    // The error repeats the listing from its second line on.
    EXPECT_NE(message.find(listing.substr(listing.find('\n') + 1)), std::string::npos) << message;

    // From the command line, in any run.
    RunResult r = RunBenice("--sound help --headless");
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Output, listing);
}
