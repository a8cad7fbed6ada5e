// Full screen on an X server with no window manager (a kiosk, a bare server), where nobody
// answers SDL's request: the window itself covers the display, and comes back as it was.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data_files.h"
#include "platform_helpers.h"

static bool Have(const char* program) { return RunCommand(std::string("command -v ") + program).Code == 0; }

// The window's geometry, "WxH+X+Y", at the start and after each Alt+Enter.
static std::vector<std::string> Geometries(const std::string& options, int toggles)
{
    std::string script = "SDL_AUDIODRIVER=dummy " + std::string(BENICE_BINARY) + " --data " + BENICE_SOURCE_DIR +
                         "/data --sound none " + options + " </dev/null >/dev/null 2>&1 & pid=$!; sleep 3; "
                         "w=$(xdotool search --sync --name \"^benice$\" | head -1); "
                         "g() { xwininfo -id $w | awk \"/Absolute upper-left X/{x=\\$4} /Absolute upper-left Y/{y=\\$4} "
                         "/Width:/{wd=\\$2} /Height:/{h=\\$2} END{print wd \\\"x\\\" h \\\"+\\\" x \\\"+\\\" y}\"; }; g; "
                         "for i in $(seq " + std::to_string(toggles) + "); do xdotool key --window $w alt+Return; sleep 1.5; g; done; "
                         "kill -INT $pid; sleep 0.3; kill -INT $pid; wait $pid";
    RunResult r = RunCommand("xvfb-run -a -s '-screen 0 1920x1080x24' sh -c '" + script + "' 2>&1");
    std::vector<std::string> lines;
    std::istringstream in(r.Output);
    for (std::string line; std::getline(in, line);)
        if (line.find('x') != std::string::npos && line.find('+') != std::string::npos) lines.push_back(line);
    return lines;
}

TEST(Fullscreen, WithoutAWindowManagerTheWindowCoversTheDisplayAndComesBack)
{
    if (!Have("xdotool") || !Have("xwininfo")) GTEST_SKIP() << "xdotool or xwininfo is missing: not tried";
    EnterScratchDir();
    const struct {
        const char* Options;
        std::vector<std::string> Expected;
    } cases[] = {
        {"", {"1280x960+320+60", "1920x1080+0+0", "1280x960+320+60", "1920x1080+0+0"}},
        {"--fullscreen", {"1920x1080+0+0", "1280x960+320+60", "1920x1080+0+0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Geometries(c.Options, int(c.Expected.size()) - 1), c.Expected) << "options: " << c.Options;
}
