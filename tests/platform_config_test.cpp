// The config file: the set-up screen's last answers and the window's options, each given
// way to by its command-line option; a broken line named and skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "platform_helpers.h"

// A config home of the test's own, holding `text` as the config file.
static std::string WriteConfig(const std::string& text)
{
    // The relative paths below resolve inside this directory, so it has to be entered before the
    // config file is made.
    std::string home = EnterScratchDir();
    // Both variables belong to the whole process and outlive the test. Each call sets them again,
    // which also undoes the unsetenv calls of the test without a home.
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    RunCommand("mkdir -p config/benice");
    WriteFile("config/benice/benice.conf", text);
    return home + "/config/benice/benice.conf";
}

// Parses the arguments first and applies the config file second, the order that lets ApplyConfig
// fill only what the command line left open. A result of -1 from the parser means there is no exit
// status to end with and the run would go on.
static LauncherOptions Configured(std::vector<const char*> args, std::string& warnings)
{
    args.insert(args.begin(), "benice");
    LauncherOptions options;
    std::string message;
    EXPECT_EQ(ParseLauncherOptions(int(args.size()), args.data(), options, message), -1) << message;
    ApplyConfig(options, warnings);
    return options;
}

TEST(Config, SettingsTakenWhereTheCommandLineGaveNoneAndBrokenLinesSkipped)
{
    std::string path = WriteConfig("# a comment\n"
                                   "fullscreen = on\n"
                                   "scale=integer\n"
                                   "  vsync = off  \n"
                                   "renderer = software\n"
                                   "screenshot-dir = ~/shots\n"
                                   "rate = 22050\n"
                                   "output = 8,mono\n"
                                   "sound = none\n"
                                   "bogus = 1\n"
                                   "just words\n"
                                   "vsync = sometimes\n"
                                   "renderer = nosuch\n");
    std::string warnings;
    LauncherOptions o = Configured({}, warnings);
    EXPECT_TRUE(o.Fullscreen);
    EXPECT_TRUE(o.IntegerScale);
    EXPECT_FALSE(o.Vsync);
    EXPECT_EQ(o.Renderer, "software");
    // The leading ~ becomes HOME, which WriteConfig pointed at the scratch directory.
    EXPECT_EQ(o.ScreenshotDir, std::string(std::getenv("HOME")) + "/shots");
    // The answers are where the set-up screen starts, not answers that skip it.
    EXPECT_EQ(o.Sound, "");
    EXPECT_EQ(o.Rate, 0u);
    EXPECT_EQ(o.Last.Sound, "none");
    EXPECT_EQ(o.Last.Rate, 22050u);
    EXPECT_EQ(o.Last.Bits, 8u);
    EXPECT_EQ(o.Last.Channels, 1u);
    EXPECT_TRUE(o.RememberAnswers);
    for (const std::string line : {":10: unknown setting 'bogus'; the line is skipped\n",
                                   ":11: not a setting (name = value); the line is skipped\n",
                                   ":12: invalid value 'sometimes' for --vsync (on or off); the line is skipped\n",
                                   ":13: invalid value 'nosuch' for --renderer"})
        EXPECT_NE(warnings.find("benice: " + path + line), std::string::npos) << line << warnings;
    // One line end for each broken line: the searches above would not notice a fifth warning, this
    // count does.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 4) << warnings;

    // Each option given on the command line wins over its line.
    warnings.clear();
    // The same file is still in place. "auto" comes out as an empty renderer name, yet it must
    // still beat the file's "software", so an empty value alone cannot mean that the option was
    // not given.
    LauncherOptions given = Configured({"--scale", "sharp", "--vsync=on", "--renderer", "auto", "--rate", "44100"}, warnings);
    EXPECT_FALSE(given.IntegerScale);
    EXPECT_TRUE(given.Vsync);
    EXPECT_EQ(given.Renderer, "");
    EXPECT_EQ(given.Rate, 44100u);
    EXPECT_TRUE(given.Fullscreen);
}

TEST(Config, NoFileOrNoHomeIsNoError)
{
    std::string warnings;
    WriteConfig("");
    // The directory and both variables remain, so this half covers a missing file; the half after
    // unsetenv covers having no path at all.
    unlink("config/benice/benice.conf");
    LauncherOptions o = Configured({}, warnings);
    EXPECT_EQ(warnings, "");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(ConfigPath(), "");
    o = Configured({}, warnings);
    EXPECT_FALSE(o.RememberAnswers);
    EXPECT_EQ(warnings, "");
}

TEST(Config, TheAnswersAreRememberedInTheirOwnLinesTheRestKept)
{
    std::string path = WriteConfig("# mine\nrate = 11025\nscale = integer\n");
    std::string warnings, error;
    Configured({}, warnings);
    ASSERT_TRUE(RememberSoundAnswers("Benice Test Sink", 48000, 16, 2, error)) << error;
    // The rate is replaced where it stood, while sound and output, which had no line yet, are
    // added at the end.
    EXPECT_EQ(ReadFile(path), "# mine\nrate = 48000\nscale = integer\nsound = Benice Test Sink\noutput = 16,stereo\n");
    // A config home that does not exist yet is made.
    RunCommand("rm -rf config");
    Configured({}, warnings);
    ASSERT_TRUE(RememberSoundAnswers("none", 22050, 8, 1, error)) << error;
    LauncherOptions o = Configured({}, warnings);
    EXPECT_EQ(o.Last.Sound, "none");
    EXPECT_EQ(o.Last.Rate, 22050u);
    EXPECT_EQ(o.Last.Bits, 8u);
    EXPECT_EQ(o.Last.Channels, 1u);
    EXPECT_EQ(warnings, "");
}

// On a terminal: the screen starts at the last answers, so Enter throughout plays as
// last time, and what was chosen is remembered.
TEST(Config, TheSetUpScreenStartsAtTheLastAnswers)
{
    // The doubled backslash leaves \r for the shell's printf, which turns it into Enter. With
    // sound "none" a single Enter is enough, and the rate and output never asked for are still
    // written, as 44100 and 16,stereo.
    struct {
        const char* Config;
        const char* Keys;
        const char* After;
    } const cases[] = {
        {"rate = 22050\noutput = 8,mono\n", "\\r\\r\\r", "rate = 22050\noutput = 8,mono\nsound = auto\n"},
        {"sound = none\n", "\\r", "sound = none\nrate = 44100\noutput = 16,stereo\n"},
    };
    std::string data = std::string(BENICE_SOURCE_DIR) + "/data";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Config);
        std::string path = WriteConfig(c.Config);
        // script gives the program a pseudo-terminal, and its -e passes on the program's exit
        // status. The sleep lets the set-up screen come up before the keys arrive, and timeout
        // ends a run that hangs.
        RunResult r = RunCommand("(sleep 2; printf '" + std::string(c.Keys) + "') | TERM=xterm SDL_VIDEODRIVER=dummy "
                                 "SDL_AUDIODRIVER=dummy timeout 60 script -qec '" + BENICE_BINARY + " --data " + data +
                                 " --press-key-at 1' /dev/null");
        EXPECT_EQ(r.Code, 0) << r.Output;
        EXPECT_NE(r.Output.find("Select sound card"), std::string::npos) << r.Output;
        EXPECT_EQ(ReadFile(path), c.After);
    }
}
