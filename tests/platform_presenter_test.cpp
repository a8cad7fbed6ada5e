#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/host.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/window/picture.h"
#include "platform/window/presenter.h"
#include "platform_helpers.h"

// Colour i + 1 for index i, so that 0 is only ever the black around the picture.
static void IndexColours(uint32_t colours[256])
{
    for (uint32_t i = 0; i < 256; i++) colours[i] = i + 1;
}

// Lengths of the runs of equal values, and where the first starts.
static std::vector<int> Runs(const std::vector<uint32_t>& line, int& first)
{
    std::vector<int> runs;
    first = -1;
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == 0) continue;
        if (first < 0) first = int(i);
        if (runs.empty() || line[i] != line[i - 1]) runs.push_back(0);
        runs.back()++;
    }
    return runs;
}

TEST(Scaling, EverySourcePixelTheSameSizeAt4To3CentredOnBlack)
{
    struct {
        int Width, Height;
        uint16_t Rows;
        ScaleMode Mode;
    } const cases[] = {
        {960, 720, 200, ScaleMode::Sharp},    {960, 720, 400, ScaleMode::Integer},
        {641, 481, 200, ScaleMode::Sharp},    {641, 481, 400, ScaleMode::Integer},
        {1001, 333, 400, ScaleMode::Sharp},   {1001, 333, 200, ScaleMode::Integer},
        {333, 1001, 200, ScaleMode::Sharp},   {333, 1001, 400, ScaleMode::Integer},
        {1921, 1079, 400, ScaleMode::Sharp},  {1921, 1079, 200, ScaleMode::Integer},
        {3840, 2160, 200, ScaleMode::Sharp},  {3840, 2160, 400, ScaleMode::Integer},
        {161, 121, 200, ScaleMode::Sharp},    {161, 121, 400, ScaleMode::Integer},
    };
    static DisplayFrame frame;
    uint32_t colours[256];
    IndexColours(colours);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " from 320x" << c.Rows
                                        << (c.Mode == ScaleMode::Integer ? " integer" : " sharp"));
        // Neighbouring columns, and neighbouring rows, always differ.
        frame.Width = 320;
        frame.Height = c.Rows;
        for (int y = 0; y < c.Rows; y++)
            for (int x = 0; x < 320; x++) frame.Pixels[y * 320 + x] = uint8_t((3 * x + 7 * y) % 251);
        std::vector<uint32_t> screen(size_t(c.Width) * c.Height, 0xDEADu);
        PictureRect p = PicturePlacement(c.Width, c.Height, c.Mode);
        DrawPicture(frame, colours, screen.data(), c.Width * 4, c.Width, c.Height, p, true);

        // The picture as the screen shows it, found from the pixels alone.
        int left = c.Width, right = -1, top = c.Height, bottom = -1;
        for (int y = 0; y < c.Height; y++)
            for (int x = 0; x < c.Width; x++)
                if (screen[size_t(y) * c.Width + x] != 0) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        int w = right - left + 1, h = bottom - top + 1;
        ASSERT_GT(w, 0);
        EXPECT_LE(std::abs(w * 3 - h * 4), 4) << w << "x" << h;
        EXPECT_LE(std::abs(left - (c.Width - 1 - right)), 1);
        EXPECT_LE(std::abs(top - (c.Height - 1 - bottom)), 1);
        if (c.Mode == ScaleMode::Integer && c.Width >= 320 && c.Height >= 240) {
            int k = 1;
            while (320 * (k + 1) <= c.Width && 240 * (k + 1) <= c.Height) k++;
            EXPECT_EQ(w, 320 * k);
            EXPECT_EQ(h, 240 * k);
        } else {
            EXPECT_TRUE(w == c.Width || h == c.Height) << w << "x" << h;
        }

        // Every screen line through the picture: 320 columns, each within a pixel of the
        // others; every screen column: all the source rows, likewise. A picture smaller
        // than the source shows one screen pixel of as many as fit.
        int first = 0;
        for (int y = top; y <= bottom; y += 7) {
            std::vector<uint32_t> line(screen.begin() + ptrdiff_t(y) * c.Width, screen.begin() + ptrdiff_t(y + 1) * c.Width);
            std::vector<int> runs = Runs(line, first);
            ASSERT_EQ(runs.size(), size_t(std::min(320, w))) << "line " << y;
            EXPECT_EQ(first, left);
            auto [small, large] = std::minmax_element(runs.begin(), runs.end());
            EXPECT_LE(*large - *small, 1);
            if (c.Mode == ScaleMode::Integer && c.Width >= 320 && c.Height >= 240) {
                EXPECT_EQ(*small, *large);
            }
        }
        for (int x = left; x <= right; x += 13) {
            std::vector<uint32_t> column;
            for (int y = 0; y < c.Height; y++) column.push_back(screen[size_t(y) * c.Width + x]);
            std::vector<int> runs = Runs(column, first);
            ASSERT_EQ(runs.size(), size_t(std::min<int>(c.Rows, h))) << "column " << x;
            EXPECT_EQ(first, top);
            auto [small, large] = std::minmax_element(runs.begin(), runs.end());
            EXPECT_LE(*large - *small, 1);
        }
        // Colour through the palette; the corners show the corners.
        if (w < 320 || h < c.Rows) continue;
        EXPECT_EQ(screen[size_t(top) * c.Width + left], colours[frame.Pixels[0]]);
        EXPECT_EQ(screen[size_t(bottom) * c.Width + right], colours[frame.Pixels[(c.Rows - 1) * 320 + 319]]);
    }
}

TEST(Scaling, WithoutBordersOnlyTheLinesOfTheRowsAskedForAreWritten)
{
    static DisplayFrame frame;
    frame.Width = 320;
    frame.Height = 200;
    uint32_t colours[256];
    IndexColours(colours);
    const int w = 1000, h = 700;
    PictureRect p = PicturePlacement(w, h, ScaleMode::Sharp);
    struct {
        int First, Last;
    } const bands[] = {{0, 199}, {0, 0}, {199, 199}, {57, 58}, {120, 80}};
    for (const auto& band : bands) {
        std::vector<uint32_t> screen(size_t(w) * h, 0xDEADu);
        ScreenLines lines = DrawPicture(frame, colours, screen.data(), w * 4, w, h, p, false, band.First, band.Last);
        int top = h, bottom = -1;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The screen line's centre lies in a source row of the band: it is written.
                int source = int((int64_t(y - p.Y) * 2 + 1) * 200 / (2 * int64_t(p.H)));
                bool inside = x >= p.X && x < p.X + p.W && y >= p.Y && y < p.Y + p.H && source >= band.First &&
                              source <= band.Last;
                ASSERT_EQ(screen[size_t(y) * w + x], inside ? 1u : 0xDEADu) << band.First << ".." << band.Last << " at " << x << "," << y;
                if (inside) top = std::min(top, y), bottom = std::max(bottom, y);
            }
        EXPECT_EQ(lines.First, bottom < 0 ? 0 : top);
        EXPECT_EQ(lines.Last, bottom < 0 ? -1 : bottom);
    }
}

// A texture locked at a band of lines holds those lines alone: the band is known before
// drawing, and drawn there it is what a whole screen would show in those lines.
TEST(Scaling, ABandOfLinesIsKnownBeforeDrawingAndDrawsIntoABufferOfItsOwn)
{
    static DisplayFrame frame;
    frame.Width = 320;
    for (int i = 0; i < 320 * 400; i++) frame.Pixels[i] = uint8_t(i * 7 + i / 320);
    uint32_t colours[256];
    IndexColours(colours);
    struct {
        int Width, Height, Rows;
        ScaleMode Mode;
        bool Borders;
        int First, Last;
    } const cases[] = {
        {1000, 700, 200, ScaleMode::Sharp, false, 57, 58},  {1000, 700, 200, ScaleMode::Sharp, false, 0, 0},
        {1001, 757, 400, ScaleMode::Sharp, false, 399, 399}, {641, 479, 400, ScaleMode::Integer, false, 3, 250},
        {641, 479, 200, ScaleMode::Integer, true, 10, 20},   {333, 901, 200, ScaleMode::Sharp, false, 120, 80},
        {250, 190, 400, ScaleMode::Integer, false, 0, 399},
    };
    for (const auto& c : cases) {
        frame.Height = uint16_t(c.Rows);
        PictureRect p = PicturePlacement(c.Width, c.Height, c.Mode);
        std::vector<uint32_t> screen(size_t(c.Width) * c.Height, 0xDEADu);
        ScreenLines whole = DrawPicture(frame, colours, screen.data(), c.Width * 4, c.Width, c.Height, p, c.Borders, c.First, c.Last);
        ScreenLines known = PictureLines(p, c.Rows, c.Width, c.Height, c.Borders, c.First, c.Last);
        EXPECT_EQ(known.First, whole.First) << c.Width << "x" << c.Height;
        EXPECT_EQ(known.Last, whole.Last) << c.Width << "x" << c.Height;
        if (known.Last < known.First) continue;
        std::vector<uint32_t> band(size_t(c.Width) * (known.Last - known.First + 1), 0xDEADu);
        DrawPicture(frame, colours, band.data(), c.Width * 4, c.Width, c.Height, p, c.Borders, c.First, c.Last, known.First);
        EXPECT_TRUE(std::equal(band.begin(), band.end(), screen.begin() + ptrdiff_t(known.First) * c.Width))
            << c.Width << "x" << c.Height << " rows " << c.First << ".." << c.Last;
    }
}

// Where the display does not tell its refresh rate, --fps display paces at 60 and says so.
TEST(Presenting, FpsDisplayWithoutARefreshRateDrawsSixtyAFrameAndSaysSo)
{
    EnterScratchDir();
    RunResult r = RunBenice(std::string("--data ") + BENICE_SOURCE_DIR + "/data --fps display --sound none --press-key-at 40 --trace t.csv",
                            "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(r.Code, 0) << r.Output;
    EXPECT_NE(r.Output.find("the display does not tell its refresh rate; --fps display draws 60 frames a second"),
              std::string::npos) << r.Output;
    std::vector<double> ms;
    std::istringstream trace(ReadFile("t.csv"));
    std::string line;
    std::getline(trace, line);
    while (std::getline(trace, line)) ms.push_back(std::atof(line.substr(line.find(',') + 1).c_str()));
    ASSERT_GE(ms.size(), 30u);
    // Deadlines a sixtieth of a second apart. The median interval, since a busy machine
    // may stall one frame (and the pace then starts again from there); 70 a second would
    // be 14.3 ms.
    std::vector<double> intervals;
    for (size_t i = 2; i + 1 < ms.size(); i++) intervals.push_back(ms[i] - ms[i - 1]);
    std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
    EXPECT_NEAR(intervals[intervals.size() / 2], 1000.0 / 60, 0.5);
}

// Without a GPU on an X server, the frames go up as pixmaps that the server shows at its
// refresh (Xvfb's is a timer at 60 Hz): of the show's 70 frames a second, one reaches the
// screen a refresh, each after it was drawn. --vsync off keeps the window surface, which
// shows every frame as it comes, as does SDL's software renderer when asked for. The
// header says why GL was passed over: Mesa's llvmpipe rasters on the CPU.
TEST(Presenting, OnXWithoutAGpuFramesReachTheScreenAtTheRefresh)
{
    EnterScratchDir();
    const struct {
        const char* Options;
        const char* Header;
        double IntervalMs;
    } cases[] = {
        {"--vsync on", "# X pixmaps drawn on the CPU, presented at the refresh, vsync on (opengl on llvmpipe draws on the CPU)",
         1000.0 / 60},
        {"--vsync off", "# window surface, no vsync (opengl on llvmpipe draws on the CPU)", 1000.0 / 70},
        {"--renderer software",
         "# window surface, no vsync (SDL's software renderer asked for, which cannot wait for the refresh)", 1000.0 / 70},
    };
    for (const auto& c : cases) {
        // Looking for a GPU loads the GL driver, whose start-up block LeakSanitizer cannot
        // name once the driver is unloaded (the sanitizer build's own window runs without GL).
        RunResult r = RunCommand(std::string("xvfb-run -a -s '-screen 0 1024x768x24' env BENICE_PRESENT_LOG=p.txt SDL_AUDIODRIVER=dummy "
                                             "ASAN_OPTIONS=detect_leaks=0 ") +
                                 BENICE_BINARY + " --data " + BENICE_SOURCE_DIR + "/data --sound none " + c.Options +
                                 " --press-key-at 280 --trace t.csv </dev/null");
        ASSERT_EQ(r.Code, 0) << r.Output;
        std::istringstream log(ReadFile("p.txt"));
        std::string header;
        std::getline(log, header);
        EXPECT_EQ(header, c.Header) << c.Options;
        std::vector<std::pair<double, double>> presents;  // drawn, shown: ms
        for (std::string line; std::getline(log, line);) {
            unsigned long long drawn, shown;
            if (line[0] != '#' && std::istringstream(line) >> drawn >> shown) presents.push_back({drawn / 1e6, shown / 1e6});
        }
        // Those of the first scene, whose picture changes at every frame.
        ASSERT_GT(presents.size(), 200u) << c.Options;
        presents.resize(200);
        for (size_t i = 1; i < presents.size(); i++) {
            EXPECT_LE(presents[i].first, presents[i].second);
            EXPECT_LE(presents[i - 1].second, presents[i].second);
        }
        // The median, which a stalled frame on a busy machine does not move.
        std::vector<double> intervals;
        for (size_t i = 1; i < presents.size(); i++) intervals.push_back(presents[i].second - presents[i - 1].second);
        std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
        EXPECT_NEAR(intervals[intervals.size() / 2], c.IntervalMs, 0.8) << c.Options;
    }
}

static void BeginLive(uint32_t fps)
{
    LauncherOptions options;
    options.Fps = fps;
    BeginLiveRun(options);
}

TEST(Presenting, ASlowPresentLeavesTheShowsPaceExact)
{
    BeginLive(70);
    BiosSetMode13h();
    ASSERT_TRUE(PresenterIsOpen());
    // A present that waits 17 ms, longer than a frame of the show, as a 60 Hz display's.
    PresenterSlowPresentsForTests(17);
    const int frames = 141;
    uint64_t start = HostSteadyNanoseconds();
    std::vector<uint64_t> intervals;
    uint64_t last = start;
    for (int i = 0; i < frames; i++) {
        VgaMemory[0] = uint8_t(i);
        KeyWaiting();
        uint64_t now = HostSteadyNanoseconds();
        intervals.push_back(now - last);
        last = now;
    }
    uint64_t elapsed = HostSteadyNanoseconds() - start;
    uint64_t period = 1000000000u / 70;
    // Absolute deadlines: never faster; and no present in the way, so not 17 ms a frame.
    // The median interval, which one frame stalled on a busy machine does not move.
    EXPECT_GE(elapsed, frames * period);
    std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
    EXPECT_LT(intervals[intervals.size() / 2], period + 1000000u);
    uint64_t presented = PresenterPresentCount();
    EXPECT_GT(presented, 40u);
    EXPECT_LT(presented, uint64_t(frames) * 14 / 17 + 2);
    EXPECT_GE(PresenterScreenDelayNs(), 17000000u);
    RestoreStartupTextMode();
    EXPECT_FALSE(PresenterIsOpen());
}

// The window changes size on the presenting thread, which alone takes the window
// system's events in; the show asks and goes on.
TEST(Presenting, ResizesAreMadeByThePresentingThreadBetweenFrames)
{
    BeginLive(70);
    BiosSetMode13h();
    ASSERT_TRUE(PresenterIsOpen());
    const struct {
        int Width, Height;
    } sizes[] = {{1001, 757}, {640, 480}, {333, 901}};
    for (const auto& size : sizes) {
        VgaMemory[0]++;
        KeyWaiting();
        EXPECT_TRUE(PresenterResize(size.Width, size.Height)) << size.Width << "x" << size.Height;
        uint64_t shown = PresenterPresentCount();
        VgaMemory[0]++;
        KeyWaiting();
        PresenterWaitForPresents(shown);
    }
    EXPECT_FALSE(PresenterResize(0, 480));
    RestoreStartupTextMode();
    EXPECT_FALSE(PresenterIsOpen());
}

TEST(Presenting, ALiveRunWithNoDisplayStopsAtOnce)
{
    struct {
        const char* Environment;
        int Code;
        bool Refused;
    } const cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", 1, true},
        // The offscreen driver's GL keeps memory to the end, as in any SDL program: the
        // leak check is not this test's.
        {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0", 0, false},
        {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy", 0, false},
    };
    for (const auto& c : cases) {
        RunResult r = RunBenice("--data " BENICE_SOURCE_DIR "/data --press-key-at 1",
                                std::string(c.Environment) + " SDL_AUDIODRIVER=dummy");
        EXPECT_EQ(r.Code, c.Code) << c.Environment << "\n" << r.Output;
        bool refused = r.Output.find("benice: cannot open a window: no display; use --headless, --frames or --record\n") !=
                       std::string::npos;
        EXPECT_EQ(refused, c.Refused) << c.Environment << "\n" << r.Output;
    }
}
