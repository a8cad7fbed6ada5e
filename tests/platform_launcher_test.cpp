/*
 * Checks the launcher at three levels: command lines parsed in this process, the built program run
 * with its exit code and output captured, and fatal errors raised in child processes by
 * EXPECT_EXIT. The parser tests go through Parse and expect -1 for a command line to run with, 0
 * when message holds text to print, and 2 for a refusal. Tests that run the program or touch files
 * enter a scratch directory first, because their relative names resolve against the working
 * directory. That directory belongs to the whole test process, and the last test moves it through
 * ConfigureMachine, so absolute paths are needed from there on.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "platform/host.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform_helpers.h"

// Parses args as if they followed the program's name on a command line. Results add to whatever
// options already holds, so callers pass a fresh struct for each command line; message receives
// the help, version or error text.
static int Parse(std::vector<const char*> args, LauncherOptions& options, std::string& message)
{
    // args is a copy, so the insertion leaves the caller's table row alone: c.Args[1] in a failure
    // message still means the row's own second entry, not its first.
    args.insert(args.begin(), "benice");
    return ParseLauncherOptions(int(args.size()), args.data(), options, message);
}

// Takes the accepted command lines in groups, since some options refuse to stand together. It also
// pins the value a field keeps when its option is not given.
TEST(Options, EveryOptionIsTaken)
{
    LauncherOptions o;
    std::string message;
    // Mixes the "--name value" and "--name=value" spellings on one line. The seed is 2^64 - 1, the
    // largest that fits 64 bits; one more is refused in BadCommandLinesExitTwoWithAClearMessage.
    ASSERT_EQ(Parse({"--data", "d", "--fps=35", "--seed", "18446744073709551615", "--frames", "f", "--trace=t.csv",
                     "--checksums", "c.csv", "--press-key-at", "0", "--fail-allocation", "2", "--record", "v.WebM",
                     "--encoder-timeout", "0", "--overwrite"},
                    o, message),
              -1)
        << message;
    EXPECT_EQ(o.DataDir, "d");
    EXPECT_EQ(o.Fps, 35u);
    EXPECT_TRUE(o.HasSeed);
    EXPECT_EQ(o.Seed, UINT64_MAX);
    EXPECT_EQ(o.FramesDir, "f");
    EXPECT_EQ(o.TraceFile, "t.csv");
    EXPECT_EQ(o.ChecksumsFile, "c.csv");
    // Zero is a real answer here, which is why the field holds -1 when the option is absent, as
    // checked for `none` below. EncoderTimeout follows the same rule.
    EXPECT_EQ(o.PressKeyAt, 0);
    EXPECT_EQ(o.FailAllocation, 2u);
    // The file type is recognised whatever the case of its letters, and the name is kept as typed.
    EXPECT_EQ(o.RecordFile, "v.WebM");
    EXPECT_EQ(o.EncoderTimeout, 0);
    EXPECT_TRUE(o.Overwrite);

    // Rows for --record and the options that go with it. A Crf of -1 and an empty Codec or Quality
    // mean "not given", and the size falls back to 1600 x 1200; rows that leave Quality out get ""
    // from its initializer. The highest accepted crf depends on the format: 63 passes for .mp4 and
    // .webm, while .mkv and h264 are tried at 51, with 52 refused for them further down. Some rows
    // put --record last, so checks that depend on the file type must not rely on the order of the
    // options.
    struct {
        std::vector<const char*> Args;
        uint32_t Width, Height;
        int32_t Crf;
        bool Lossless;
        const char* Codec;
        const char* Quality = "";
    } const records[] = {
        {{"--record", "a.mp4", "--quality", "fast", "--crf", "40"}, 1600, 1200, 40, false, "", "fast"},
        {{"--record", "a.webm", "--quality=balanced"}, 1600, 1200, -1, false, "", "balanced"},
        {{"--record", "a.mp4"}, 1600, 1200, -1, false, ""},
        {{"--record", "a.mp4", "--record-size", "2880x2160", "--crf=51"}, 2880, 2160, 51, false, ""},
        {{"--record-size", "320x240", "--record", "a.webm", "--crf", "63"}, 320, 240, 63, false, ""},
        {{"--record", "a.mkv", "--record-size=1440x1080", "--crf", "0"}, 1440, 1080, 0, false, ""},
        {{"--record", "a.mp4", "--crf", "63"}, 1600, 1200, 63, false, ""},
        {{"--record", "a.mkv", "--crf", "51"}, 1600, 1200, 51, false, ""},
        {{"--lossless", "--record", "a.MKV"}, 1600, 1200, -1, true, ""},
        {{"--record", "a.mp4", "--codec", "h264", "--crf", "51"}, 1600, 1200, 51, false, "h264"},
        {{"--codec=av1", "--record", "a.mp4"}, 1600, 1200, -1, false, "av1"},
        {{"--record", "a.webm", "--codec", "av1"}, 1600, 1200, -1, false, "av1"},
        {{"--record", "a.mkv", "--codec", "h264"}, 1600, 1200, -1, false, "h264"},
    };
    for (const auto& r : records) {
        // A fresh struct for each row, so that a size or codec from the row before cannot pass for
        // this row's result.
        LauncherOptions ro;
        ASSERT_EQ(Parse(r.Args, ro, message), -1) << message;
        EXPECT_EQ(ro.RecordWidth, r.Width);
        EXPECT_EQ(ro.RecordHeight, r.Height);
        EXPECT_EQ(ro.Crf, r.Crf);
        EXPECT_EQ(ro.Lossless, r.Lossless);
        // A codec that was not named stays empty; the parser does not fill in the one that the
        // file type implies.
        EXPECT_EQ(ro.Codec, r.Codec);
        EXPECT_EQ(ro.Quality, r.Quality);
    }

    // These two need a command line of their own: --fps max is refused with --headless, and
    // --fullscreen with --frames, which the first command line above contains.
    LauncherOptions live;
    ASSERT_EQ(Parse({"--fps", "max", "--fullscreen"}, live, message), -1) << message;
    EXPECT_TRUE(live.FpsMax);
    EXPECT_TRUE(live.Fullscreen);
    // The defaults, read after a command line that sets nothing but Headless. A changed default
    // shows up here.
    LauncherOptions none;
    ASSERT_EQ(Parse({"--headless"}, none, message), -1);
    EXPECT_TRUE(none.Headless);
    EXPECT_EQ(none.Fps, 70u);
    EXPECT_EQ(none.PressKeyAt, -1);
    EXPECT_FALSE(none.IntegerScale);
    EXPECT_TRUE(none.Vsync);
    EXPECT_EQ(none.Renderer, "");
    EXPECT_EQ(none.EncoderTimeout, -1);
    EXPECT_FALSE(none.Overwrite);
}

// Repeated options: the last one wins and must also undo the earlier one. "--fps display --fps
// max" has to clear FpsDisplay as well as set FpsMax, and "--fps max --fps 60" has to clear
// FpsMax. "--renderer auto" is stored as the empty string, the same as giving no renderer, so it
// cancels an earlier "software".
TEST(Options, WindowOptionsAreTaken)
{
    struct {
        std::vector<const char*> Args;
        bool FpsDisplay, FpsMax, IntegerScale, Vsync;
        const char* Renderer;
    } const cases[] = {
        {{"--fps", "display"}, true, false, false, true, ""},
        {{"--fps", "display", "--fps", "max"}, false, true, false, true, ""},
        {{"--fps", "max", "--fps", "60"}, false, false, false, true, ""},
        {{"--scale", "integer", "--vsync", "off"}, false, false, true, false, ""},
        {{"--scale=integer", "--scale=sharp", "--vsync=on"}, false, false, false, true, ""},
        {{"--renderer", "opengles2"}, false, false, false, true, "opengles2"},
        {{"--renderer", "software", "--renderer", "auto"}, false, false, false, true, ""},
    };
    for (const auto& c : cases) {
        LauncherOptions o;
        std::string message;
        ASSERT_EQ(Parse(c.Args, o, message), -1) << message;
        // Args[1] labels the failing row, so a row in this table needs at least two entries.
        EXPECT_EQ(o.FpsDisplay, c.FpsDisplay) << c.Args[1];
        EXPECT_EQ(o.FpsMax, c.FpsMax) << c.Args[1];
        EXPECT_EQ(o.IntegerScale, c.IntegerScale) << c.Args[1];
        EXPECT_EQ(o.Vsync, c.Vsync) << c.Args[1];
        EXPECT_EQ(o.Renderer, c.Renderer) << c.Args[1];
    }
}

// An empty Sound and a zero Rate, Bits or Channels mean that the question was not answered on the
// command line. --output takes its parts in either order and may leave one out: "stereo,8" gives 8
// bits and 2 channels, while "mono" gives 1 channel and leaves Bits at 0.
TEST(Options, SoundAnswersTakeWhatTheSetUpScreenOffers)
{
    struct {
        std::vector<const char*> Args;
        std::string Sound;
        uint32_t Rate;
        uint8_t Bits, Channels;
    } const cases[] = {
        {{"--rate", "11025"}, "", 11025, 0, 0},
        {{"--rate=48000", "--sound", "none"}, "none", 48000, 0, 0},
        {{"--output", "8,mono"}, "", 0, 8, 1},
        {{"--output=stereo,8"}, "", 0, 8, 2},
        {{"--output", "mono"}, "", 0, 0, 1},
        {{"--output", "16"}, "", 0, 16, 0},
        {{"--sound", "Built-in Audio Analog Stereo", "--headless"}, "Built-in Audio Analog Stereo", 0, 0, 0},
    };
    for (const auto& c : cases) {
        LauncherOptions o;
        std::string message;
        ASSERT_EQ(Parse(c.Args, o, message), -1) << message;
        EXPECT_EQ(o.Sound, c.Sound);
        EXPECT_EQ(o.Rate, c.Rate);
        EXPECT_EQ(o.Bits, c.Bits);
        EXPECT_EQ(o.Channels, c.Channels);
    }
}

TEST(Options, HelpListsEveryOptionAndKey)
{
    LauncherOptions o;
    std::string message;
    // 0 is both "stop here, nothing is wrong" and the exit status of the program itself for
    // --help, as the Launcher test below sees it.
    EXPECT_EQ(Parse({"-h"}, o, message), 0);
    EXPECT_EQ(message, LauncherHelp());
    EXPECT_EQ(Parse({"--help"}, o, message), 0);
    // Searches the text left in message by the --help call just above, so this loop has to stay
    // ahead of the --version call, which replaces it.
    for (const char* word : {"-h,", "F11", "Pause, p", "--screenshot-dir", "benice.conf", "SIGHUP", "--data", "--fps", "--fullscreen", "--seed", "--headless", "--frames", "--record", "--trace",
                             "--checksums", "--press-key-at", "--fail-allocation", "--scale", "--vsync", "--renderer", "display",
                             "--help", "--version", "Alt+Enter", "F12", "Ctrl+F5", "--record-size", "--crf", "--codec", "--quality", "--lossless",
                             "--sound", "--rate", "--output", "--encoder-timeout", "--overwrite"})
        EXPECT_NE(message.find(word), std::string::npos) << word;
    EXPECT_EQ(Parse({"--version"}, o, message), 0);
    EXPECT_EQ(message, "benice " BENICE_VERSION "\n");
}

// Refused command lines, most of them just past a limit or breaking one rule. The sizes show how
// the rules differ: 1600x1201 is not 4:3, 1604x1203 is 4:3 but has an odd height, and 3200x2400
// and 312x234 are 4:3 but lie beyond the largest and smallest sizes accepted above, 2880x2160 and
// 320x240. Other rows hold valid options in combinations that contradict each other.
TEST(Options, BadCommandLinesExitTwoWithAClearMessage)
{
    struct {
        std::vector<const char*> Args;
        const char* Message;
    } const cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unexpected argument '-x'"},
        {{"--renderer", "nosuch"}, "invalid value 'nosuch' for --renderer (auto, "},
        {{"show"}, "unexpected argument 'show'"},
        {{"--fps"}, "option '--fps' needs a value"},
        {{"--fps", "0"}, "invalid value '0' for --fps"},
        {{"--fps", "1001"}, "invalid value '1001' for --fps"},
        {{"--fps", "60x"}, "invalid value '60x' for --fps"},
        {{"--fps", "-5"}, "invalid value '-5' for --fps"},
        {{"--seed", "18446744073709551616"}, "invalid value '18446744073709551616' for --seed"},
        {{"--press-key-at", "+1"}, "invalid value '+1' for --press-key-at"},
        {{"--fail-allocation", "0"}, "invalid value '0' for --fail-allocation"},
        {{"--record", "show.avi"}, "invalid value 'show.avi' for --record"},
        {{"--record", ".mp4"}, "invalid value '.mp4' for --record"},
        {{"--data="}, "invalid value '' for --data"},
        {{"--headless=yes"}, "option '--headless' takes no value"},
        {{"--headless", "--fps", "max"}, "--fps max needs live time"},
        {{"--frames", "out", "--fullscreen"}, "--fullscreen needs the window"},
        {{"--headless", "--fps", "display"}, "--fps display needs live time"},
        {{"--scale", "smooth"}, "invalid value 'smooth' for --scale"},
        {{"--scale"}, "option '--scale' needs a value"},
        {{"--vsync", "yes"}, "invalid value 'yes' for --vsync"},
        {{"--renderer", ""}, "invalid value '' for --renderer"},
        {{"--renderer", "opengl,software"}, "invalid value 'opengl,software' for --renderer"},
        {{"--renderer", "../lib"}, "invalid value '../lib' for --renderer"},
        {{"--record", "a.mp4", "--record-size", "1600x1201"}, "invalid value '1600x1201' for --record-size"},
        {{"--record", "a.mp4", "--record-size", "1604x1203"}, "invalid value '1604x1203' for --record-size"},
        {{"--record", "a.mp4", "--record-size", "3200x2400"}, "invalid value '3200x2400' for --record-size"},
        {{"--record", "a.mp4", "--record-size", "312x234"}, "invalid value '312x234' for --record-size"},
        {{"--record", "a.mp4", "--record-size", "1600"}, "invalid value '1600' for --record-size"},
        {{"--record", "a.mp4", "--record-size", "x1200"}, "invalid value 'x1200' for --record-size"},
        {{"--record", "a.mkv", "--crf", "52"}, "invalid value '52' for --crf (0 to 51 for .mkv)"},
        {{"--record", "a.mp4", "--crf", "64"}, "invalid value '64' for --crf"},
        {{"--record", "a.webm", "--crf", "64"}, "invalid value '64' for --crf"},
        {{"--record", "a.mp4", "--crf", "-1"}, "invalid value '-1' for --crf"},
        {{"--crf", "20"}, "--record-size, --codec, --quality, --crf and --lossless go with --record"},
        {{"--lossless", "--headless"}, "--record-size, --codec, --quality, --crf and --lossless go with --record"},
        {{"--codec", "h264", "--frames", "d"}, "--record-size, --codec, --quality, --crf and --lossless go with --record"},
        {{"--quality", "fast"}, "--record-size, --codec, --quality, --crf and --lossless go with --record"},
        {{"--record", "a.mp4", "--quality", "best"}, "invalid value 'best' for --quality (small, balanced or fast)"},
        {{"--record", "a.mkv", "--quality", "fast"}, "--quality chooses the AV1 settings of .mp4 and .webm recordings"},
        {{"--record", "a.mp4", "--codec", "h264", "--quality", "small"}, "--quality chooses the AV1 settings"},
        {{"--record", "a.mp4", "--codec", "vp9"}, "invalid value 'vp9' for --codec (av1 or h264)"},
        {{"--record", "a.webm", "--codec", "h264"}, "invalid value 'h264' for --codec (av1 for .webm)"},
        {{"--record", "a.mkv", "--codec", "av1"}, "invalid value 'av1' for --codec (h264 for .mkv)"},
        {{"--record", "a.mp4", "--codec", "h264", "--crf", "52"}, "invalid value '52' for --crf (0 to 51 for h264)"},
        {{"--record", "a.mkv", "--lossless", "--codec", "h264"}, "--lossless records native-size .mkv files"},
        {{"--record", "a.mp4", "--lossless"}, "--lossless records native-size .mkv files"},
        {{"--record", "a.mkv", "--lossless", "--crf", "0"}, "--lossless records native-size .mkv files"},
        {{"--record", "a.mkv", "--lossless", "--record-size", "800x600"}, "--lossless records native-size .mkv files"},
        {{"--rate", "44101"}, "invalid value '44101' for --rate"},
        {{"--record", "a.mp4", "--encoder-timeout", "86401"}, "invalid value '86401' for --encoder-timeout"},
        {{"--frames", "d", "--encoder-timeout", "5"}, "--encoder-timeout goes with --record"},
        {{"--headless", "--overwrite"}, "--overwrite goes with --record or --frames"},
        {{"--rate", "8000"}, "invalid value '8000' for --rate"},
        {{"--rate", "044100x"}, "invalid value '044100x' for --rate"},
        {{"--rate="}, "invalid value '' for --rate"},
        {{"--output", "24"}, "invalid value '24' for --output"},
        {{"--output", "16,16"}, "invalid value '16,16' for --output"},
        {{"--output", "mono,stereo"}, "invalid value 'mono,stereo' for --output"},
        {{"--output", "16,"}, "invalid value '16,' for --output"},
        {{"--output", ",mono"}, "invalid value ',mono' for --output"},
        {{"--output", "16 mono"}, "invalid value '16 mono' for --output"},
        {{"--sound="}, "invalid value '' for --sound"},
    };
    for (const auto& c : cases) {
        LauncherOptions o;
        std::string message;
        EXPECT_EQ(Parse(c.Args, o, message), 2) << c.Message;
        // Message is matched as a part of the text, so a row may stop before a list that can vary,
        // such as the renderers after "(auto, ".
        EXPECT_NE(message.find(c.Message), std::string::npos) << message;
        // Whatever the mistake, the text must also point the user to --help.
        EXPECT_NE(message.find("--help"), std::string::npos) << message;
    }
}

// The same answers seen from outside: the parser's 2 and 0 must arrive as the exit status of the
// process, with the text in its output.
TEST(Launcher, CommandLineErrorsAndHelpFromTheProgram)
{
    EnterScratchDir();
    RunResult r = RunBenice("--frobnicate");
    EXPECT_EQ(r.Code, 2);
    EXPECT_NE(r.Output.find("unknown option '--frobnicate'"), std::string::npos) << r.Output;
    r = RunBenice("--data /nonexistent-benice-dir --headless");
    EXPECT_EQ(r.Code, 2);
    EXPECT_NE(r.Output.find("cannot change to the data directory \"/nonexistent-benice-dir\""), std::string::npos) << r.Output;
    r = RunBenice("--help");
    EXPECT_EQ(r.Code, 0);
    EXPECT_NE(r.Output.find("--record FILE"), std::string::npos);
}

// What would fail at once is said before the set-up screen asks anything: the program runs
// on a terminal of its own, where the screen would otherwise wait for keys.
TEST(Launcher, WhatFailsAtOnceComesBeforeTheSetUpScreen)
{
    // The program is started from a scratch directory, so the rows write DATA where this path to
    // the real data folder belongs.
    std::string data = std::string(BENICE_SOURCE_DIR) + "/data";
    struct {
        const char* Name;
        const char* Env;
        const char* Args;
        int Code;
        const char* Message;
    } const cases[] = {
        {"no display", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--data DATA", 1,
         "benice: cannot open a window: no display; use --headless, --frames or --record"},
        {"a bogus renderer in the environment", "env SDL_RENDER_DRIVER=bogus", "--data DATA", 2,
         "benice: SDL_RENDER_DRIVER names no renderer of this machine: 'bogus' ("},
        {"a bogus renderer on the command line", "env", "--data DATA --renderer nosuch", 2,
         "benice: invalid value 'nosuch' for --renderer (auto, "},
        {"no data files", "env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "", 1,
         "MIDAS Error: Unable to open file \"diger.mod\": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EnterScratchDir();
        std::string args = c.Args;
        // The "no data files" row has no DATA and keeps its arguments as they are; the program
        // then looks for its files in the empty scratch directory.
        if (size_t at = args.find("DATA"); at != std::string::npos) args.replace(at, 4, data);
        // script gives the program a terminal, and its -e option passes the program's exit status
        // on. Should the program wait for keys after all, timeout ends it after 20 seconds with
        // status 124, which matches no row.
        RunResult r = RunCommand("TERM=xterm timeout 20 script -qec \"" + std::string(c.Env) + " " + BENICE_BINARY +
                                 " " + args + "\" /dev/null </dev/null");
        EXPECT_EQ(r.Code, c.Code) << r.Output;
        EXPECT_NE(r.Output.find(c.Message), std::string::npos) << r.Output;
        // A right message is not enough: the set-up screen's question must not have appeared
        // before it.
        EXPECT_EQ(r.Output.find("Select sound card"), std::string::npos) << r.Output;
    }
}

// The launcher's list of the show's files is the data folder's: with them alone the show runs.
TEST(Launcher, TheShowsDataFilesAreTheDataFolder)
{
    std::string data = std::string(BENICE_SOURCE_DIR) + "/data/";
    EnterScratchDir();
    // Links just the listed files into the scratch directory. A name in the list without a file
    // fails at once, and a file that the show needs but the list lacks makes the run below fail.
    for (const char* name : ShowDataFiles) {
        ASSERT_TRUE(FileExists(data + name)) << name;
        ASSERT_EQ(symlink((data + name).c_str(), name), 0);
    }
    EXPECT_TRUE(ShowDataFilesPresent());
    RunResult r = RunBenice("--headless --press-key-at 10");
    EXPECT_EQ(r.Code, 0) << r.Output;
    // Removes the link, not the data file behind it. Taking the last entry proves that the check
    // reads the list to its end.
    unlink(ShowDataFiles[ShowDataFileCount - 1]);
    EXPECT_FALSE(ShowDataFilesPresent());
}

// Fails two different allocations, the first and a later one, and expects the same report from
// both. 1 is the lowest number the option takes, as 0 is refused.
TEST(Memory, FailedAllocationIsRuntimeError203)
{
    EnterScratchDir();
    for (const char* n : {"1", "4"}) {
        RunResult r = RunBenice(std::string("--headless --fail-allocation ") + n);
        EXPECT_EQ(r.Code, 203) << n;
        EXPECT_NE(r.Output.find("Runtime error 203"), std::string::npos) << r.Output;
    }
}

// Stands in for closing the sound system. It writes to stderr because EXPECT_EXIT matches its
// pattern against the child's stderr, which lets the tests check that the cleanup ran before the
// error text was printed.
static void MarkCleanup() { std::fputs("[sound closed]\n", stderr); }

// The exit status equals the code only where a status can carry it. Code 0 would look like
// success, and 300 would be cut to its low 8 bits, 300 - 256 = 44, so both end with 1. The printed
// text still shows the original code.
TEST(RunTimeErrorReport, ClosesTheSoundSystemFirstAndExitsWithTheCode)
{
    struct {
        int Code, Status;
    } const cases[] = {{2, 2}, {13, 13}, {203, 203}, {0, 1}, {300, 1}};
    for (const auto& c : cases) {
        // The statement runs in a child process, so the cleanup registered there and the exit do
        // not reach the next row or later tests. The marker stands first in the pattern, which
        // fixes the order of cleanup and report.
        EXPECT_EXIT(
            {
                HostSetFatalCleanup(MarkCleanup);
                RunTimeError(c.Code, "cannot open \"x.img\": No such file or directory");
            },
            testing::ExitedWithCode(c.Status),
            "\\[sound closed\\]\nRuntime error " + std::to_string(c.Code) + ": cannot open \"x.img\": No such file or directory\n");
    }
}

TEST(RunTimeErrorReport, AnyAllocationThatFailsEndsWithCode203)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer ends a failed allocation with its own report";
#else
    // ConfigureMachine runs before the failing request, and status 99 tells its own failure apart
    // from the expected 203. With a 64-bit size_t the request is about 2^62 bytes: impossible to
    // satisfy, yet below the vector's own length limit, so it is the allocation that fails and not
    // the vector's size check. The volatile size and the read of block[0] keep the compiler from
    // dropping the allocation.
    EXPECT_EXIT(
        {
            LauncherOptions options;
            std::string message;
            if (ConfigureMachine(options, message) != -1) std::_Exit(99);
            HostSetFatalCleanup(MarkCleanup);
            volatile size_t huge = SIZE_MAX / 4;  // more than any address space
            std::vector<char> block(huge);
            std::_Exit(block[0]);
        },
        testing::ExitedWithCode(203), "\\[sound closed\\]\nRuntime error 203: out of memory\n");
#endif
}

TEST(DataFiles, MissingAndUnreadableFilesAreReported)
{
    EnterScratchDir();
    // The length is given because the text starts with a zero byte; without it the string would
    // end there and the file would be empty.
    WriteFile("two.bin", std::string("\x00\xFF", 2));
    DataFile* f = OpenDataFile("two.bin");
    EXPECT_EQ(ReadDataByte(f), 0);
    // A byte of 0xFF must come back as 255 and not as -1, which is kept for the end of the file.
    EXPECT_EQ(ReadDataByte(f), 255);
    EXPECT_EQ(ReadDataByte(f), -1);
    CloseDataFile(f);
    // The exit code is the system's error number, here 2 for a missing file and below 21 for a
    // directory.
    EXPECT_EXIT(OpenDataFile("missing.img"), testing::ExitedWithCode(2),
                "Runtime error 2: cannot open \"missing.img\": No such file or directory");
    // A directory can be opened for reading on Linux and fails only when it is read. This reaches
    // the error path of ReadDataByte rather than that of OpenDataFile.
    mkdir("folder.pal", 0755);
    EXPECT_EXIT(
        {
            DataFile* d = OpenDataFile("folder.pal");
            ReadDataByte(d);
        },
        testing::ExitedWithCode(21), "Runtime error 21: cannot read \"folder.pal\": Is a directory");
}

// A block read goes on where single reads stopped, is short only at the end of the file,
// and fails as a single read does.
TEST(DataFiles, BlockReadsAndTheirFailure)
{
    EnterScratchDir();
    WriteFile("five.bin", std::string("\x01\x02\x03\x04\x05", 5));
    DataFile* f = OpenDataFile("five.bin");
    EXPECT_EQ(ReadDataByte(f), 1);
    uint8_t block[8] = {};
    // Single and block reads share one position: byte 1 is gone, so this block holds 2 and 3.
    EXPECT_EQ(ReadDataBytes(f, block, 2), 2u);
    EXPECT_EQ(block[0], 2);
    EXPECT_EQ(block[1], 3);
    // Asks for 8 with 5 - 3 = 2 bytes left. The short count is the caller's sign of the end, and
    // the bytes go to the start of the block, over the earlier ones.
    EXPECT_EQ(ReadDataBytes(f, block, 8), 2u);
    EXPECT_EQ(block[0], 4);
    EXPECT_EQ(block[1], 5);
    // At the end of the file a block read returns 0 and a single read -1; neither counts as an
    // error.
    EXPECT_EQ(ReadDataBytes(f, block, 8), 0u);
    EXPECT_EQ(ReadDataByte(f), -1);
    CloseDataFile(f);
    mkdir("folder.img", 0755);
    // The block read has to tell a failed read from the end of the file: a plain 0 here would make
    // a directory look like an empty file.
    EXPECT_EXIT(
        {
            DataFile* d = OpenDataFile("folder.img");
            ReadDataBytes(d, block, sizeof block);
        },
        testing::ExitedWithCode(21), "Runtime error 21: cannot read \"folder.img\": Is a directory");
}

// --data changes the directory the show reads from; the files the user names for output
// stay where the user started benice.
TEST(Launcher, OutputPathsAreSeenFromTheStartingDirectory)
{
    std::string start = EnterScratchDir();
    // ConfigureMachine has to find this folder, so it is made first. The output names are relative
    // on purpose, since an absolute path would come out the same from either directory.
    mkdir("data", 0755);
    LauncherOptions options;
    options.DataDir = "data";
    options.TraceFile = "trace.csv";
    options.ChecksumsFile = "checksums.csv";
    options.FramesDir = "frames";
    std::string message;
    // Changes the working directory of the test process itself, so the checks after it build their
    // paths from start.
    ASSERT_EQ(ConfigureMachine(options, message), -1) << message;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), start + "/data");
    // The files are there as soon as the machine is configured, before any show has run. This ties
    // their creation to the starting directory and not to the first write.
    EXPECT_TRUE(FileExists(start + "/trace.csv"));
    EXPECT_TRUE(FileExists(start + "/checksums.csv"));
    struct stat st;
    EXPECT_TRUE(stat((start + "/frames").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    // The other half of the rule: nothing may appear in the data folder, which is the current
    // directory by now.
    EXPECT_FALSE(FileExists(start + "/data/trace.csv"));
    EXPECT_FALSE(FileExists(start + "/data/checksums.csv"));
    EXPECT_FALSE(FileExists(start + "/data/frames"));
}
