// The show on a Wayland compositor (weston on its X11 backend inside Xvfb, drawn by
// pixman: its headless backend has no seat, without which SDL does not start), and the
// choice of drawing path falling back from one that is refused to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/window/presenter.h"
#include "platform_helpers.h"

static bool HaveWeston() { return BENICE_WESTON[0] && access(BENICE_WESTON, X_OK) == 0; }

// benice with `options` and `environment` in a weston of 1200x900 (a window of 960x720),
// which the run ends. A weston that never starts listening fails the run with 99. With
// `reference`, weston's own presentation client runs first for 3 s (reference.txt).
static RunResult RunOnWeston(const std::string& options, const std::string& environment = "", bool reference = false)
{
    std::string westonDir = std::filesystem::path(BENICE_WESTON).parent_path();
    std::filesystem::create_directories("xdg");
    chmod("xdg", 0700);
    std::string script =
        "export XDG_RUNTIME_DIR=$PWD/xdg; " + std::string(BENICE_WESTON) +
        " --backend=x11-backend.so --use-pixman --socket=benice-test --width=1200 --height=900 "
        "--no-config --idle-time=0 >weston.log 2>&1 & w=$!; "
        "for i in $(seq 100); do [ -S xdg/benice-test ] && break; sleep 0.1; done; "
        "if [ -S xdg/benice-test ]; then " +
        (reference ? "WAYLAND_DISPLAY=benice-test timeout -s INT 3 " + westonDir + "/weston-presentation-shm -f >reference.txt 2>&1; " : "") +
        // libdecor's plugin and fontconfig keep blocks that LeakSanitizer cannot name once
        // the plugin is unloaded, as the GL driver's on X.
        "env WAYLAND_DISPLAY=benice-test SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " +
        environment + " " + BENICE_BINARY + " --data " + BENICE_SOURCE_DIR + "/data --sound none " + options +
        " </dev/null; rc=$?; else rc=99; fi; kill $w; wait $w; exit $rc";
    return RunCommand("xvfb-run -a -s '-screen 0 1400x1000x24' sh -c '" + script + "'");
}

struct Present {
    double DrawnMs, ShownMs;  // from the first frame's drawing
};

// The present log: its header, and each present from the first frame's drawing on.
static std::vector<Present> ReadPresents(const std::string& path, std::string& header)
{
    std::istringstream log(ReadFile(path));
    std::getline(log, header);
    std::vector<Present> presents;
    unsigned long long origin = 0;
    for (std::string line; std::getline(log, line);) {
        const std::string first = "# first frame drawn at ";
        if (line.rfind(first, 0) == 0) origin = std::stoull(line.substr(first.size()));
        unsigned long long drawn, shown;
        if (line[0] != '#' && std::istringstream(line) >> drawn >> shown)
            presents.push_back({(double(drawn) - double(origin)) / 1e6, (double(shown) - double(origin)) / 1e6});
    }
    return presents;
}

static double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

static double MedianInterval(const std::vector<Present>& presents)
{
    std::vector<double> intervals;
    for (size_t i = 1; i < presents.size(); i++) intervals.push_back(presents[i].ShownMs - presents[i - 1].ShownMs);
    return Median(intervals);
}

// The compositor's own time from one presentation to the next, as its presentation client
// measures it ("p2p 19470 us").
static double CompositorPeriodMs(const std::string& path)
{
    std::vector<double> periods;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("p2p ");
        if (at != std::string::npos) periods.push_back(std::atof(line.c_str() + at + 4) / 1000);
    }
    return Median(periods);
}

// Without a GPU the frames go up as shared-memory buffers at the compositor's frame
// callbacks: of the show's 70 frames a second one reaches the screen at each of the
// compositor's refreshes, as often as its own client's frames do, each one the show drew,
// after it was drawn. --vsync off hands every frame over at once; the compositor still
// shows one a refresh, whole.
TEST(Wayland, TheShowPlaysInAWindowAndEachRefreshShowsAFrameTheShowDrew)
{
    if (!HaveWeston()) GTEST_SKIP() << "weston is missing: the show on Wayland is not tried (make deps installs it)";
    EnterScratchDir();
    const struct {
        const char* Options;
        const char* Header;
    } cases[] = {
        {"", "# Wayland shared-memory buffers drawn on the CPU, presented at the refresh, vsync on"},
        {"--vsync off", "# Wayland shared-memory buffers drawn on the CPU, vsync off"},
    };
    for (const auto& c : cases) {
        RunResult r = RunOnWeston(std::string(c.Options) + " --press-key-at 350 --trace t.csv", "BENICE_PRESENT_LOG=p.txt", true);
        ASSERT_EQ(r.Code, 0) << c.Options << "\n" << r.Output << ReadFile("weston.log");
        std::string header;
        std::vector<Present> presents = ReadPresents("p.txt", header);
        EXPECT_EQ(header.rfind(c.Header, 0), 0u) << header;
        std::vector<double> drawn;  // the trace's frame times
        std::istringstream trace(ReadFile("t.csv"));
        std::string line;
        std::getline(trace, line);
        while (std::getline(trace, line)) drawn.push_back(std::atof(line.substr(line.find(',') + 1).c_str()));
        // Those of the first scene, whose picture changes at every frame: three seconds.
        ASSERT_GT(presents.size(), 150u) << c.Options;
        presents.resize(150);
        for (size_t i = 0; i < presents.size(); i++) {
            const Present& p = presents[i];
            auto near = std::lower_bound(drawn.begin(), drawn.end(), p.DrawnMs - 0.002);
            EXPECT_TRUE(near != drawn.end() && std::fabs(*near - p.DrawnMs) < 0.002) << "no frame drawn at " << p.DrawnMs;
            EXPECT_LE(p.DrawnMs, p.ShownMs);
            if (i) {
                EXPECT_LT(presents[i - 1].DrawnMs, p.DrawnMs);
                EXPECT_LE(presents[i - 1].ShownMs, p.ShownMs);
            }
        }
        // The median, which a stalled frame on a busy machine does not move: never shorter
        // than the output's 60 Hz, nor a refresh passed over, which would make it twice the
        // compositor's own period. Weston's X11 output repaints about every 20 ms rather than
        // at its 60 Hz, longer on a busy machine and for a window bigger than its client's.
        double period = CompositorPeriodMs("reference.txt");
        ASSERT_GT(period, 0) << ReadFile("reference.txt");
        double median = MedianInterval(presents);
        EXPECT_GT(median, 1000.0 / 60 - 0.8) << c.Options;
        EXPECT_LT(median, period * 1.5) << c.Options << ", weston's own client: " << period << " ms";
    }
}

static RunResult RunOnX(const std::string& options, const std::string& environment)
{
    return RunCommand("xvfb-run -a -s '-screen 0 1024x768x24' env SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " +
                      environment + " " + BENICE_BINARY + " --data " + BENICE_SOURCE_DIR + "/data --sound none " +
                      options + " </dev/null");
}

// A path that cannot open gives way to the next, and the present log's header says which
// was taken and why the ones before it were passed over; with none left, the run stops
// naming the display system and what it tried.
TEST(Wayland, ARefusedPathGivesWayToTheNextAndTheLogSaysWhy)
{
    if (!HaveWeston()) GTEST_SKIP() << "weston is missing: the fallback on Wayland is not tried (make deps installs it)";
    EnterScratchDir();
    const struct {
        bool OnWayland;
        const char* Refused;
        int Code;
        const char* Header;  // its start; or, for a run that stops, its message
        std::vector<const char*> Reasons;
    } cases[] = {
        {true, "wayland", 0, "# opengl, drawn on the CPU, vsync on",
         {"wayland refused (BENICE_REFUSE_PATHS)", "no window surface", "no software renderer: "}},
        {true, "wayland,opengl", 0, "# opengles2, drawn on the CPU, vsync on", {"opengl refused (BENICE_REFUSE_PATHS)"}},
        {true, "wayland,opengl,opengles2", 1, "benice: cannot open the window: no drawing path opens on wayland: ",
         {"wayland refused", "opengl refused", "opengles2 refused", "no window surface"}},
        {false, "pixmaps", 0, "# window surface, no vsync (", {"opengl on llvmpipe draws on the CPU", "pixmaps refused"}},
        {false, "pixmaps,surface", 0, "# software, scaled by the renderer, vsync ", {"surface refused"}},
        {false, "textures,pixmaps,surface,software", 0, "# opengl, drawn on the CPU, vsync on", {"software refused"}},
    };
    for (const auto& c : cases) {
        std::remove("p.txt");
        std::string environment = std::string("BENICE_PRESENT_LOG=p.txt BENICE_REFUSE_PATHS=") + c.Refused;
        RunResult r = c.OnWayland ? RunOnWeston("--press-key-at 30", environment) : RunOnX("--press-key-at 30", environment);
        ASSERT_EQ(r.Code, c.Code) << c.Refused << "\n" << r.Output;
        std::string said = r.Output;
        if (c.Code == 0) std::getline(std::istringstream(ReadFile("p.txt")), said);
        EXPECT_NE(said.find(c.Header), std::string::npos) << c.Refused << ": " << said;
        for (const char* reason : c.Reasons) EXPECT_NE(said.find(reason), std::string::npos) << reason << " in " << said;
    }
}

// A weston inside an Xvfb for this test process, ended with the test.
struct WestonForTheProcess {
    pid_t Group = 0;
    bool Start(const std::string& socket)
    {
        std::filesystem::create_directories("xdg");
        chmod("xdg", 0700);
        FILE* p = popen(("setsid sh -c 'exec xvfb-run -a -s \"-screen 0 1400x1000x24\" env XDG_RUNTIME_DIR=$PWD/xdg " +
                         std::string(BENICE_WESTON) + " --backend=x11-backend.so --use-pixman --socket=" + socket +
                         " --width=1200 --height=900 --no-config --idle-time=0' >weston.log 2>&1 </dev/null & echo $!")
                            .c_str(),
                        "r");
        if (!p || std::fscanf(p, "%d", &Group) != 1) Group = 0;
        if (p) pclose(p);
        for (int i = 0; i < 100 && Group; i++) {
            if (FileExists("xdg/" + socket)) return true;
            usleep(100000);
        }
        return false;
    }
    ~WestonForTheProcess()
    {
        if (Group > 0) kill(-Group, SIGTERM);
    }
};

// The window changes size on the presenting thread; each new size takes new buffers
// (those of the old size go once the compositor lets go of them), and frames go on
// reaching the screen at every size.
TEST(Wayland, EachNewSizeTakesNewBuffersAndFramesGoOnReachingTheScreen)
{
    if (!HaveWeston()) GTEST_SKIP() << "weston is missing: resizing on Wayland is not tried (make deps installs it)";
#if defined(__SANITIZE_ADDRESS__)
    // In this process the leak check cannot be left out for libdecor's unnamed blocks.
    GTEST_SKIP() << "the sanitizer build leaves out the in-process Wayland window (libdecor's blocks)";
#endif
    EnterScratchDir();
    WestonForTheProcess weston;
    ASSERT_TRUE(weston.Start("benice-sizes")) << ReadFile("weston.log");
    setenv("XDG_RUNTIME_DIR", (std::filesystem::current_path() / "xdg").c_str(), 1);
    setenv("WAYLAND_DISPLAY", "benice-sizes", 1);
    setenv("SDL_VIDEODRIVER", "wayland", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LauncherOptions options;
    options.Fps = 70;
    std::string message;
    ASSERT_EQ(ConfigureMachine(options, message), -1) << message;
    BiosSetMode13h();
    ASSERT_TRUE(PresenterIsOpen());
    EXPECT_EQ(PresenterDescription().rfind("Wayland shared-memory buffers", 0), 0u) << PresenterDescription();
    const struct {
        int Width, Height;
    } sizes[] = {{1001, 757}, {640, 480}, {333, 901}, {640, 480}};
    for (const auto& size : sizes) {
        EXPECT_TRUE(PresenterResize(size.Width, size.Height)) << size.Width << "x" << size.Height;
        for (int i = 0; i < 3; i++) {
            uint64_t shown = PresenterPresentCount();
            VgaMemory[0]++;
            KeyWaiting();
            PresenterWaitForPresents(shown);
        }
    }
    EXPECT_GT(PresenterScreenDelayNs(), 0u);
    RestoreStartupTextMode();
    EXPECT_FALSE(PresenterIsOpen());
}
