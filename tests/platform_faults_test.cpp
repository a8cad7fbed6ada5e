// Faults of the world around a run: the display going away, signals, standard descriptors,
// odd files and places. Each ends in a clear line and the shutdown path, never a hang.
// The Pause key is here too, for the live runs under an X server of their own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "platform_helpers.h"

static const std::string Data = std::string(BENICE_SOURCE_DIR) + "/data";
static const std::string Benice = BENICE_BINARY;

// The sanitizer build's window is drawn without GL, whose driver leaves a block that
// cannot be named (as `make sanitize` plays its live show).
#if defined(__SANITIZE_ADDRESS__)
#define WINDOW_WITHOUT_GL "export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0\n"
#else
#define WINDOW_WITHOUT_GL ""
#endif
// An X server of its own for a live run: $X its process, DISPLAY set.
static const char* const OwnDisplay =
    "Xvfb -displayfd 3 -screen 0 1024x768x24 3>display >/dev/null 2>&1 & X=$!\n"
    "for i in $(seq 100); do [ -s display ] && break; sleep 0.1; done\n"
    "export DISPLAY=:$(cat display) SDL_AUDIODRIVER=dummy\n" WINDOW_WITHOUT_GL;
// Until the trace has shown a second of the show.
static const char* const AfterASecond = "for i in $(seq 400); do [ \"$(wc -l <t.csv)\" -gt 70 ] && break; sleep 0.05; done\n";
// Waits for the run in the background ($P), 30 s at most, and notes its exit status in out.txt.
static const char* const AwaitExit =
    "(sleep 30; kill -9 $P) >/dev/null 2>&1 & W=$!\n"
    "wait $P; echo \"exit $?\" >>out.txt\n"
    "kill $W 2>/dev/null; [ -n \"$X\" ] && kill $X 2>/dev/null; wait 2>/dev/null; true\n";

static std::string RunScript(const std::string& script)
{
    WriteFile("run.sh", script);
    RunCommand("sh run.sh");
    return ReadFile("out.txt");
}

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
        EnterScratchDir();
        std::string out = RunScript(std::string(OwnDisplay) + "export BENICE_PRESENT_LOG=present.txt\n" + Benice +
                                    " --data " + Data + " --trace t.csv " + c.Args + " </dev/null >out.txt 2>&1 & P=$!\n" +
                                    AfterASecond + c.Action + "\n" + AwaitExit);
        EXPECT_NE(out.find("benice: the display went away: " + std::string(c.Reason)), std::string::npos) << out;
        EXPECT_NE(out.find("exit 1\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("terminate"), std::string::npos) << out;
        ExpectWholeTrace(ReadFile("t.csv"));
        std::string present = ReadFile("present.txt");
        ASSERT_FALSE(present.empty());
        EXPECT_EQ(present.back(), '\n');
    }
}

// The sound as far as it went, with a header that counts it.
static void ExpectWholeWav(const std::string& path)
{
    std::string wav = ReadFile(path);
    ASSERT_GE(wav.size(), 44u) << path;
    uint32_t riff, data;
    std::memcpy(&riff, wav.data() + 4, 4);
    std::memcpy(&data, wav.data() + 40, 4);
    EXPECT_EQ(riff, wav.size() - 8);
    EXPECT_EQ(data, wav.size() - 44);
}

static bool LeftNothingOf(const std::string& name)
{
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().find(name) != std::string::npos) return false;
    return true;
}

// A hang-up ends a run as SIGTERM ends a recording: at once, with a line that says why,
// the logs and the sound's header whole, no recording left behind, 128 + the signal.
TEST(Faults, HangUpsEndTheRunWithALineAndTheirExitStatus)
{
    enum Kind { Live, Frames, Record };
    struct {
        const char* Name;
        Kind What;
        const char* Args;
        const char* Launch;  // how the run starts: stdout a closed pipe, or a signal after a second
        const char* Line;
        int Code;
    } const cases[] = {
        {"live, SIGHUP", Live, "", "", "stopped by SIGHUP: the terminal hung up", 129},
        {"frames, SIGHUP", Frames, "--frames f", "", "stopped by SIGHUP: the terminal hung up", 129},
        {"record, SIGHUP", Record, "--record x.mkv --lossless", "", "stopped by SIGHUP: the terminal hung up", 129},
        {"frames into a closed pipe", Frames, "--frames f", "closed-pipe",
         "stopped by SIGPIPE: the reader of an output pipe went away", 141},
        {"live into a closed pipe", Live, "", "closed-pipe", "stopped by SIGPIPE: the reader of an output pipe went away",
         141},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EnterScratchDir();
        std::string run = Benice + " --data " + Data + " --trace t.csv " + c.Args;
        bool pipe = std::strcmp(c.Launch, "closed-pipe") == 0;
        // The pipe's reader is gone before the first write; the child gets SIGPIPE's default back.
        if (pipe) {
            run = "python3 -c 'import os, subprocess, sys; r, w = os.pipe(); os.close(r); "
                  "s = subprocess.run(sys.argv[1:], stdout=w).returncode; sys.exit(128 - s if s < 0 else s)' " + run;
        }
        std::string script = std::string(c.What == Live ? OwnDisplay : "") + run + " </dev/null " +
                             (pipe ? "2>out.txt" : ">out.txt 2>&1") + " & P=$!\n" +
                             (pipe ? "" : std::string(AfterASecond) + "kill -HUP $P\n") + AwaitExit;
        std::string out = RunScript(script);
        EXPECT_NE(out.find("benice: " + std::string(c.Line) + "\n"), std::string::npos) << out;
        ExpectWholeTrace(ReadFile("t.csv"));
        if (c.What == Frames) {
            ExpectWholeWav("f/audio.wav");
            EXPECT_NE(out.find("incomplete frame set"), std::string::npos) << out;
        }
        if (c.What == Record) {
            EXPECT_TRUE(LeftNothingOf("x.mkv"));
        }
        EXPECT_NE(out.find("exit " + std::to_string(c.Code) + "\n"), std::string::npos) << out;
    }
}

// Closed standard descriptors are held on /dev/null: the console's text goes nowhere,
// not into the first file opened, and a live run still ends.
TEST(Faults, ClosedStandardDescriptorsTakeNoFileOrSocket)
{
    struct {
        const char* Name;
        bool Live;
        const char* Args;
        const char* Closed;
        const char* File;
    } const cases[] = {
        {"headless, stdout", false, "--headless --press-key-at 100 --trace t.csv", ">&-", "t.csv"},
        {"frames, stdout", false, "--frames f --press-key-at 100", ">&-", "f/audio.wav"},
        {"live, all three", true, "--press-key-at 50 --trace t.csv", "<&- >&- 2>&-", "t.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EnterScratchDir();
        std::string out = RunScript(std::string(c.Live ? OwnDisplay : "") + "(" + Benice + " --data " + Data + " " +
                                    c.Args + " " + c.Closed + ") & P=$!\n" + AwaitExit);
        EXPECT_EQ(out, "exit 0\n");
        std::string file = ReadFile(c.File);
        EXPECT_EQ(file.find("points"), std::string::npos);
        if (std::string(c.File) == "t.csv") ExpectWholeTrace(file);
        else ExpectWholeWav(c.File);
    }
}

// A pipe or a device in a data file's place would hold the show or never end.
TEST(Faults, ADataFileThatIsNoRegularFileIsRefusedAtOnce)
{
    struct {
        const char* Name;
        const char* Make;
    } const kinds[] = {{"pipe", "mkfifo"}, {"device", "ln -s /dev/zero"}};
    for (const char* name : {"envi14.img", "phng5.pal", "peace1.fo"}) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(name) + " as a " + kind.Name);
            EnterScratchDir();
            RunCommand("mkdir d && for f in " + Data + "/*; do ln -s $f d/; done && rm d/" + name + " && " + kind.Make + " d/" + name);
            RunResult r = RunCommand("timeout 20 " + Benice + " --data d --headless </dev/null");
            EXPECT_EQ(r.Code, EINVAL) << r.Output;
            EXPECT_NE(r.Output.find("Runtime error 22: cannot open \"" + std::string(name) + "\": Not a regular file\n"),
                      std::string::npos)
                << r.Output;
        }
    }
}

// Started from a directory whose path is longer than a path may be: the relative outputs
// still go where they were asked, not into the data directory.
TEST(Faults, RelativeOutputsOfADeepStartingDirectoryGoWhereAsked)
{
    std::string top = EnterScratchDir();
    RunCommand("mkdir d && for f in " + Data + "/*; do ln -s $f d/; done");
    std::string run = Benice + " --data " + top + "/d --headless --seed 1 --press-key-at 3 --trace t.csv --frames f </dev/null";
    ASSERT_EQ(RunCommand(run).Code, 0);
    std::string shallow = ReadFile("t.csv");
    std::string name(200, 'a');
    for (int i = 0; i < 22; i++) {
        ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
        ASSERT_EQ(chdir(name.c_str()), 0);
    }
    RunResult r = RunCommand(run);
    EXPECT_EQ(r.Code, 0) << r.Output;
    EXPECT_EQ(ReadFile("t.csv"), shallow);
    EXPECT_EQ(ReadFile("f/frame-000001.png"), ReadFile(top + "/f/frame-000001.png"));
    EXPECT_FALSE(FileExists(top + "/d/t.csv"));
    EXPECT_FALSE(FileExists(top + "/d/f"));
}

// What the launcher says itself is a write like any other.
TEST(Faults, HelpAndVersionOntoAFullDeviceFail)
{
    for (const char* arg : {"--help", "--version"}) {
        RunResult r = RunCommand("{ " + Benice + " " + arg + " </dev/null >/dev/full; }");
        EXPECT_EQ(r.Code, 1) << arg;
        EXPECT_EQ(r.Output, "benice: cannot write to standard output: No space left on device\n") << arg;
    }
}

struct TraceRow {
    double Ms;
    int Row;  // position * 64 + row
};

static std::vector<TraceRow> ReadTrace(const std::string& path)
{
    std::vector<TraceRow> rows;
    std::istringstream lines(ReadFile(path));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        double ms = 0;
        unsigned frame = 0, position = 0, row = 0;
        char scene[32];
        if (std::sscanf(line.c_str(), "%u,%lf,%31[^,],%u,%u", &frame, &ms, scene, &position, &row) == 5)
            rows.push_back({ms, int(position * 64 + row)});
    }
    return rows;
}

// The Pause key, then p: picture and music stand still together, and the show goes on
// where it was. Its trace counts no time for the pause, and its rows go on from where
// they stood: three seconds of music left out would show as a jump of some 25 rows.
TEST(Pause, ThePictureAndTheMusicStandStillTogetherAndGoOnWhereTheyWere)
{
    EnterScratchDir();
    std::string out = RunScript(std::string(OwnDisplay) + "start=$(date +%s%N)\n" + Benice + " --data " + Data +
                                " --press-key-at 420 --trace t.csv </dev/null >>out.txt 2>&1 & P=$!\n" + AfterASecond +
                                "xdotool search --name '^benice$' key Pause; sleep 3\n"
                                "xdotool search --name '^benice$' key p\n" + AwaitExit +
                                "echo \"took $(( ($(date +%s%N) - start) / 1000000 ))\" >>out.txt\n");
    EXPECT_NE(out.find("exit 0\n"), std::string::npos) << out;
    std::vector<TraceRow> rows = ReadTrace("t.csv");
    ASSERT_GT(rows.size(), 420u);
    rows.resize(420);  // up to the key
    int took = 0;
    std::sscanf(out.c_str() + out.find("took "), "took %d", &took);
    EXPECT_GT(took, rows.back().Ms + 2500) << out;
    for (size_t i = 1; i < rows.size(); i++) {
        EXPECT_LT(rows[i].Ms - rows[i - 1].Ms, 1500) << i;
        EXPECT_LE(rows[i].Row - rows[i - 1].Row, 12) << i;
    }
    EXPECT_GT(rows.back().Row - rows.front().Row, 20);
}
