/*
 * Checks the virtual clock and what hangs on it: sample counts, injected keys, the frame trace,
 * seeding, quit signals and console text. A test starts virtual time with HostBeginVirtual or a
 * headless ConfigureMachine; from then on a KeyWaiting call passes one frame boundary, and Pause
 * adds its milliseconds and passes the boundaries that fall inside. This state belongs to the
 * process, so tests that end the program or need a fresh start for each case run in the child
 * process of a death test.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>

#include "platform/host.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform_helpers.h"

TEST(VirtualTime, FramesAndPausesAdvanceExactly)
{
    HostBeginVirtual(70);
    EXPECT_EQ(HostVirtualSamples(44100), 0u);
    KeyWaiting();
    EXPECT_EQ(HostVirtualSamples(44100), 630u);  // 44100 / 70
    for (int i = 0; i < 69; i++) KeyWaiting();
    EXPECT_EQ(HostVirtualSamples(44100), 44100u);
    Pause(2000);
    // One second has passed and the pause adds two, so the count is three seconds at whatever rate
    // the caller names.
    EXPECT_EQ(HostVirtualSamples(48000), 3u * 48000);
    // A pause that is not a whole number of frames still counts exactly.
    Pause(3);
    EXPECT_EQ(HostVirtualSamples(1000), 3003u);
    KeyWaiting();
    // At 70000 Hz a millisecond is 70 samples and a frame is 1000, both whole, so a pause rounded
    // to frames or a frame rounded to milliseconds would show here.
    EXPECT_EQ(HostVirtualSamples(70000), 3003u * 70 + 1000);
}

TEST(VirtualTime, RoundsDownBetweenSamples)
{
    HostBeginVirtual(60);
    KeyWaiting();  // 1/60 s
    EXPECT_EQ(HostVirtualSamples(11025), 183u);  // 183.75
    EXPECT_TRUE(HostTimeIsVirtual());
    EXPECT_FALSE(HostInteractive());
}

TEST(Keyboard, InjectedKeyWaitsFromTheNextCallAndStays)
{
    HostBeginVirtual(70);
    EXPECT_FALSE(KeyWaiting());
    HostPressKey();
    for (int i = 0; i < 3; i++) EXPECT_TRUE(KeyWaiting());
}

// --press-key-at N: a key arrives just before frame boundary N, whether that boundary is a
// frame of a scene or one inside a pause.
TEST(Keyboard, PressKeyAtCountsFrameBoundaries)
{
    struct {
        int64_t At;
        int FirstTrue;  // index of the first KeyWaiting that sees it, 1-based; 0: before any
    } const cases[] = {{0, 1}, {1, 1}, {3, 3}, {9, 9}};
    EnterScratchDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.At);
        // For At = 9 the pause takes boundaries 1 to 7 (100 ms at 70 Hz), so n starts at 7;
        // KeyWaiting is false at boundary 8 and true at 9, where n + 1 = 9. Exit code 100 means
        // the set-up failed, 1 a wrong count.
        ASSERT_EXIT(
            {
                LauncherOptions options;
                options.Headless = true;
                options.PressKeyAt = c.At;
                std::string message;
                if (ConfigureMachine(options, message) != -1) std::_Exit(100);
                if (c.At == 9) Pause(100);  // boundaries 1..7 inside the pause
                int n = c.At == 9 ? 7 : 0;
                while (!KeyWaiting()) n++;
                std::_Exit(n + 1 == c.FirstTrue ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(Trace, OneLinePerFrameBoundaryWithTheWatchedClock)
{
    std::string dir = EnterScratchDir();
    LauncherOptions options;
    options.Headless = true;
    options.TraceFile = "trace.csv";
    std::string message;
    ASSERT_EQ(ConfigureMachine(options, message), -1) << message;
    // TraceWatch is given addresses and the values are read at later boundaries, so these must
    // stay alive; being static also starts the two numbers at the 0 that the first line expects.
    static uint16_t position, row;
    static const char* stage = "trail";
    TraceWatch(&position, &row, &stage);
    KeyWaiting();
    position = 3;
    row = 61;
    KeyWaiting();
    stage = "closing";
    Pause(30);  // two frames of 1/70 s, then the remainder without a frame
    KeyWaiting();
    HostShutdownDisplay();
    EXPECT_EQ(ReadFile(dir + "/trace.csv"),
              "frame,time_ms,scene,position,row\n"
              "1,0.000,trail,0,0\n"
              "2,14.285,trail,3,61\n"
              "3,28.571,closing,3,61\n"
              "4,42.857,closing,3,61\n"
              "5,58.571,closing,3,61\n");
}

TEST(Random, RangeAndSeeding)
{
    for (uint16_t n : {0, 1}) EXPECT_EQ(Random(n), 0);
    bool seen[7] = {};
    // With 1000 draws the chance of missing one of seven values is negligible, so a gap means a
    // range error.
    for (int i = 0; i < 1000; i++) {
        uint16_t v = Random(7);
        ASSERT_LT(v, 7);
        seen[v] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);

    LauncherOptions options;
    options.Headless = true;
    options.HasSeed = true;
    options.Seed = 12345;
    std::string message;
    EnterScratchDir();
    ASSERT_EQ(ConfigureMachine(options, message), -1);
    auto draw = [] {
        Randomize();
        std::vector<uint16_t> v;
        for (int i = 0; i < 16; i++) v.push_back(Random(60000));
        return v;
    };
    std::vector<uint16_t> first = draw();
    EXPECT_EQ(draw(), first);
    // Two runs of one repeated constant would also compare equal, so the sequence has to vary.
    EXPECT_NE(std::set<uint16_t>(first.begin(), first.end()).size(), 1u);
}

// Writes to stderr because a death test matches its pattern against that stream.
static void MarkCleanup() { std::fputs("[sound closed]\n", stderr); }

// Ctrl-C or SIGTERM: the first is a key, the second ends at once through the shutdown path.
TEST(Keyboard, SecondQuitSignalEndsThroughTheShutdownPath)
{
    EnterScratchDir();
    // The status is 128 plus the signal number, 2 or 15. ExitedWithCode accepts only a normal
    // exit, so the process must end itself and not be killed by the signal.
    for (auto [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        EXPECT_EXIT(
            {
                LauncherOptions options;
                options.Headless = true;
                std::string message;
                if (ConfigureMachine(options, message) != -1) std::_Exit(10);
                HostSetFatalCleanup(MarkCleanup);
                if (KeyWaiting()) std::_Exit(11);
                raise(signal);
                if (!KeyWaiting()) std::_Exit(12);
                raise(signal);
                KeyWaiting();
                std::_Exit(13);
            },
            testing::ExitedWithCode(status), "\\[sound closed\\]");
    }
}

TEST(Console, TextGoesToStdoutWithoutTerminalCodesWhenNotATerminal)
{
    std::string dir = EnterScratchDir();
    // Closing stdout flushes it before the file is read back. The comparison is exact, so a single
    // byte added by either text mode call fails it.
    EXPECT_EXIT(
        {
            if (!std::freopen((dir + "/out.txt").c_str(), "w", stdout)) std::_Exit(10);
            SetTextMode3();
            ConsoleWrite("239 points, 463 faces\n");
            ConsoleWrite("\n");
            RestoreStartupTextMode();
            std::fclose(stdout);
            std::_Exit(ReadFile(dir + "/out.txt") == "239 points, 463 faces\n\n" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
