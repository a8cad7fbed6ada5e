#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform_helpers.h"

namespace fs = std::filesystem;

// data/ is installed and served as it stands, so it holds what the show reads and nothing
// else: the show plays from a copy of it, and a copy without any one file is refused,
// naming that file.
TEST(ShowData, EveryFileInDataIsOneTheShowCannotDoWithout)
{
    const fs::path data = fs::path(BENICE_SOURCE_DIR) / "data";
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(data)) {
        EXPECT_TRUE(e.is_regular_file()) << e.path() << " is not a plain file";
        names.insert(e.path().filename().string());
    }
    ASSERT_FALSE(names.empty());

    const std::string scratch = EnterScratchDir();
    auto play = [&](const std::string& left_out) {
        const std::string dir = scratch + "/without-" + (left_out.empty() ? "nothing" : left_out);
        fs::create_directory(dir);
        for (const std::string& name : names)
            if (name != left_out) fs::copy_file(data / name, dir + "/" + name);
        return RunBenice("--data '" + dir + "' --headless --press-key-at 0");
    };

    RunResult all = play("");
    ASSERT_EQ(all.Code, 0) << all.Output;
    for (const std::string& name : names) {
        RunResult r = play(name);
        EXPECT_NE(r.Code, 0) << name << " is not read by the show";
        EXPECT_NE(r.Output.find("\"" + name + "\""), std::string::npos) << name << ": " << r.Output;
    }
}
