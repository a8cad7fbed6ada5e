// Faults of the world around a run: the display going away, signals, standard descriptors,
// odd files and places. Each ends in a clear line and the shutdown path, never a hang.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform_helpers.h"

static const std::string Data = std::string(BENICE_SOURCE_DIR) + "/data";

// Every line of a trace is whole: five fields and its end.
static void ExpectWholeTrace(const std::string& trace)
{
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
}

// A live show under an X server of its own, until it has drawn a while; then the display
// goes away under it.
TEST(Faults, TheDisplayGoingAwayEndsTheRunWithALineAndExitOne)
{
    struct {
        const char* Name;
        const char* Action;
        const char* Args;
        const char* Reason;
    } const cases[] = {
        {"X server killed", "kill -9 $X", "", "the connection to X server"},
        {"X server killed, window surface", "kill -9 $X", "--vsync off", "the connection to X server"},
        {"window destroyed", "xdotool search --name '^benice$' windowclose", "", "the window was destroyed"},
        {"client killed", "xdotool search --name '^benice$' windowkill", "", "the connection to X server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string dir = EnterScratchDir();
        std::string script =
            "Xvfb -displayfd 3 -screen 0 1024x768x24 3>display >/dev/null 2>&1 & X=$!\n"
            "for i in $(seq 100); do [ -s display ] && break; sleep 0.1; done\n"
            "export DISPLAY=:$(cat display) SDL_AUDIODRIVER=dummy BENICE_PRESENT_LOG=present.txt\n" +
            std::string(BENICE_BINARY) + " --data " + Data + " --trace t.csv " + c.Args +
            " </dev/null >out.txt 2>&1 & P=$!\n"
            "for i in $(seq 200); do [ \"$(wc -l <t.csv)\" -gt 70 ] && break; sleep 0.05; done\n" +
            c.Action + "\n"
            "(sleep 30; kill -9 $P) >/dev/null 2>&1 & W=$!\n"
            "wait $P; echo \"exit $?\" >>out.txt\n"
            "kill $W $X 2>/dev/null; wait $X 2>/dev/null; true\n";
        WriteFile("run.sh", script);
        RunCommand("sh run.sh");
        std::string out = ReadFile("out.txt");
        EXPECT_NE(out.find("benice: the display went away: " + std::string(c.Reason)), std::string::npos) << out;
        EXPECT_NE(out.find("exit 1\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("terminate"), std::string::npos) << out;
        ExpectWholeTrace(ReadFile("t.csv"));
        std::string present = ReadFile("present.txt");
        ASSERT_FALSE(present.empty());
        EXPECT_EQ(present.back(), '\n');
    }
}
