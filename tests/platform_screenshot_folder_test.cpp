// Where a screenshot of the live window goes: the user's pictures folder unless told.
#include <gtest/gtest.h>

#include <string>

#include "data_files.h"
#include "platform_helpers.h"

// Each case runs the program in a virtual X server with its home and configuration inside the
// scratch directory, presses F12 through xdotool, then looks for the two image files and the line
// on standard error that names both. The cases go from no configured pictures folder, to a
// configured one, to an option that overrides it.
TEST(Screenshots, GoIntoThePicturesFolderUnlessToldAndBothFilesAreNamed)
{
    if (RunCommand("command -v xdotool").Code != 0) GTEST_SKIP() << "xdotool is missing: not tried";
    std::string scratch = EnterScratchDir();
    const struct {
        const char* UserDirs;  // user-dirs.dirs, or null for none
        const char* Options;
        const char* Folder;  // under the scratch directory
    } cases[] = {
        {nullptr, "", "home/Pictures/benice"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", "", "home/Bilder/benice"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", "--screenshot-dir shots/here", "shots/here"},
    };
    for (const auto& c : cases) {
        // The configuration goes too, since a null UserDirs must find no user-dirs.dirs.
        RunCommand("rm -rf home shots config && mkdir -p home config");
        if (c.UserDirs) WriteFile("config/user-dirs.dirs", std::string(c.UserDirs) + "\n");
        std::string script = "HOME=" + scratch + "/home XDG_CONFIG_HOME=" + scratch +
                             "/config SDL_AUDIODRIVER=dummy " + BENICE_BINARY + " --data " + BENICE_SOURCE_DIR +
                             "/data --sound none " + c.Options + " </dev/null 2>err.txt & pid=$!; sleep 3; "
                             "w=$(xdotool search --sync --name \"^benice$\" | head -1); xdotool key --window $w F12; "
                             "sleep 1; kill -INT $pid; sleep 0.3; kill -INT $pid; wait $pid";
        // The single quotes leave $pid, $w and $(...) to the inner sh, so the script itself can't
        // contain a single quote.
        RunCommand("xvfb-run -a -s '-screen 0 1024x768x24' sh -c '" + script + "'");
        std::string folder = scratch + "/" + c.Folder;
        EXPECT_TRUE(FileExists(folder + "/benice-0001.png")) << c.Folder;
        EXPECT_TRUE(FileExists(folder + "/benice-0001-1600x1200.png")) << c.Folder;
        // The message gives the full path even where the option was relative: shots/here is
        // expected as the scratch directory plus /shots/here.
        EXPECT_NE(ReadFile("err.txt").find("benice: screenshot " + folder + "/benice-0001.png and " + folder +
                                           "/benice-0001-1600x1200.png"),
                  std::string::npos)
            << ReadFile("err.txt");
    }
}
