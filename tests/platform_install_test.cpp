#include <gtest/gtest.h>

#include "platform_helpers.h"

// `make install` into a scratch prefix: the launcher finds the program and hands it the
// installed data directory, unless the user names one.
TEST(Install, LauncherRunsTheProgramWithTheInstalledData)
{
    std::string binary = BENICE_BINARY;
    std::string build = binary.substr(0, binary.rfind('/'));
    std::string prefix = EnterScratchDir() + "/prefix";
    RunResult r = RunCommand("cmake --install '" + build + "' --prefix '" + prefix + "'");
    ASSERT_EQ(r.Code, 0) << r.Output;
    for (const char* f : {"/bin/benice", "/libexec/benice/benice", "/share/man/man6/benice.6"})
        EXPECT_TRUE(FileExists(prefix + f)) << f;

    // Whatever data/ holds, take it away so the launcher's choice shows in the message.
    RunCommand("rm -rf '" + prefix + "/share/benice'");
    mkdir("elsewhere", 0755);
    r = RunCommand("cd elsewhere && '" + prefix + "/bin/benice' --headless");
    EXPECT_EQ(r.Code, 2);
    EXPECT_NE(r.Output.find("cannot change to the data directory \"" + prefix + "/share/benice\""), std::string::npos)
        << r.Output;
    for (const char* given : {"--data /nonexistent-data", "--headless --data=/nonexistent-data"}) {
        r = RunCommand("'" + prefix + "/bin/benice' " + given);
        EXPECT_EQ(r.Code, 2);
        EXPECT_NE(r.Output.find("\"/nonexistent-data\""), std::string::npos) << r.Output;
    }
    r = RunCommand("'" + prefix + "/bin/benice' --version");
    EXPECT_EQ(r.Output, "benice " BENICE_VERSION "\n");

    // The manual page names every option.
    std::string page = ReadFile(prefix + "/share/man/man6/benice.6");
    for (const char* option : {"data", "fps", "fullscreen", "seed", "headless", "frames", "record", "trace",
                               "press\\-key\\-at", "fail\\-allocation", "help", "version"})
        EXPECT_NE(page.find(std::string("\\-\\-") + option), std::string::npos) << option;
}
