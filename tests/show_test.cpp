// The whole program against the show's own data: the sequence, its ends and its failures.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform_helpers.h"

namespace {

const std::string Data = std::string(BENICE_SOURCE_DIR) + "/data";

// The time_ms column has no field here; ReadTrace reads past it.
struct TraceLine {
    int Frame;
    std::string Scene;
    int Position, Row;
};

// Checks the header with EXPECT, so a wrong header is reported but the lines below it are still
// read. A line with too few fields leaves an empty string, on which std::stoi throws and so fails
// the test.
std::vector<TraceLine> ReadTrace(const std::string& path)
{
    std::vector<TraceLine> lines;
    std::istringstream in(ReadFile(path));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "frame,time_ms,scene,position,row");
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string frame, time, scene, position, row;
        std::getline(fields, frame, ',');
        std::getline(fields, time, ',');
        std::getline(fields, scene, ',');
        std::getline(fields, position, ',');
        std::getline(fields, row, ',');
        lines.push_back({std::stoi(frame), scene, std::stoi(position), std::stoi(row)});
    }
    return lines;
}

// The scenes in the order they ran, each with its frames.
std::vector<std::pair<std::string, std::vector<TraceLine>>> Runs(const std::vector<TraceLine>& trace)
{
    std::vector<std::pair<std::string, std::vector<TraceLine>>> runs;
    for (const TraceLine& t : trace) {
        // A new run starts when the scene name differs from that of the line before. Grouping is
        // by neighbours only: trail, trail, logo, trail would give three runs, so a scene that
        // came back would show up as an extra entry and break the run counts below.
        if (runs.empty() || runs.back().first != t.Scene) runs.push_back({t.Scene, {}});
        runs.back().second.push_back(t);
    }
    return runs;
}

// A copy of the show's data with one file left out or replaced.
std::string DataWith(const std::string& file, const std::string* content)
{
    std::string dir = EnterScratchDir();
    for (const char* name : {"diger.mod", "peace1.fo", "phng5.img", "phng5.pal", "envi14.img", "envi14.pal",
                             "vx-logo.img", "vx-logo.pal", "flare1.img", "materia2.img", "materia2.pal",
                             "hippy.img", "hippy.pal", "hippydat.img", "hippydat.pal"}) {
        // With a null content the file is skipped and so missing from the copy; otherwise content
        // is written under its name. A name that is not in the list matches nothing and gives a
        // complete copy.
        if (name == file) {
            if (content) WriteFile(dir + "/" + name, *content);
            continue;
        }
        WriteFile(dir + "/" + name, ReadFile(Data + "/" + name));
    }
    return dir;
}

TEST(WholeShow, AKeyDuringLoadingGivesEveryStageOneFrameThenTwoSecondsOfClosing)
{
    std::string dir = EnterScratchDir();
    RunResult r = RunBenice("--data " + Data + " --headless --press-key-at 0 --trace " + dir + "/trace.csv");
    ASSERT_EQ(r.Code, 0) << r.Output;
    auto runs = Runs(ReadTrace(dir + "/trace.csv"));
    const std::vector<std::string> order = {"trail", "logo", "tunnel", "interleaved", "wait20",
                                            "focus", "dissolve", "warp", "phong", "closing"};
    // Has to be an ASSERT, because the loop below indexes runs by the positions in order.
    ASSERT_EQ(runs.size(), order.size());
    // Stops one short of the end: closing is the one scene that runs for longer than a single
    // frame and is checked on its own below.
    for (size_t i = 0; i + 1 < order.size(); i++) {
        EXPECT_EQ(runs[i].first, order[i]);
        EXPECT_EQ(runs[i].second.size(), 1u) << order[i];
    }
    EXPECT_EQ(runs.back().first, "closing");
    EXPECT_NEAR(double(runs.back().second.size()), 140.0, 1.0);  // 2000 ms at 70 frames a second
}

TEST(WholeShow, EachSceneEndsOnTheFirstFrameThatSeesItsEndPoint)
{
    std::string dir = EnterScratchDir();
    RunResult r = RunBenice("--data " + Data + " --headless --seed 1 --trace " + dir + "/trace.csv");
    ASSERT_EQ(r.Code, 0) << r.Output;
    auto runs = Runs(ReadTrace(dir + "/trace.csv"));
    // Reached tells whether a trace line lies at the scene's end point. Most scenes end on a
    // position alone; logo, focus and dissolve also need a row, so focus at position 21 ends on
    // row 32 or later, and dissolve at the same position on row 52 or later.
    struct End { const char* Scene; bool (*Reached)(int position, int row); };
    const End ends[] = {
        {"trail", [](int p, int) { return p == 1; }},
        {"logo", [](int p, int r) { return p == 7 && r > 60; }},
        {"tunnel", [](int p, int) { return p == 14; }},
        {"interleaved", [](int p, int) { return p == 20; }},
        {"wait20", [](int p, int) { return p == 20; }},
        {"focus", [](int p, int r) { return p == 21 && r > 31; }},
        {"dissolve", [](int p, int r) { return p == 21 && r > 51; }},
        {"warp", [](int p, int) { return p == 24; }},
        {"phong", [](int p, int) { return p == 28; }},
    };
    // Nine scenes with an end point, and closing, which has none in the table, make ten runs.
    ASSERT_EQ(runs.size(), std::size(ends) + 1);
    for (size_t i = 0; i < std::size(ends); i++) {
        const auto& [scene, frames] = runs[i];
        EXPECT_EQ(scene, ends[i].Scene);
        // No frame but the last may have reached the end point, and the last one must have.
        // Together the two checks prove that the scene stopped on the first frame that saw it,
        // neither earlier nor later. Runs puts at least one line in each run, so size() - 1 and
        // back() are valid.
        for (size_t k = 0; k + 1 < frames.size(); k++)
            ASSERT_FALSE(ends[i].Reached(frames[k].Position, frames[k].Row)) << scene << " frame " << frames[k].Frame;
        EXPECT_TRUE(ends[i].Reached(frames.back().Position, frames.back().Row)) << scene;
    }
    EXPECT_EQ(runs.back().first, "closing");
    // The interleaved scene ends on position 20 itself, so the wait costs one poll.
    EXPECT_EQ(runs[4].second.size(), 1u);
}

TEST(WholeShow, AMissingOrDamagedModuleEndsWithTheSoundSystemsLineBeforeTheObjectIsRead)
{
    const std::string garbage(4000, '\x55');
    // The null pointer stands for the missing module and garbage for the damaged one. The cast is
    // needed because the braced list must have a single element type, and a bare nullptr has a
    // different type from &garbage.
    for (const std::string* content : {static_cast<const std::string*>(nullptr), &garbage}) {
        std::string dir = DataWith("diger.mod", content);
        RunResult r = RunBenice("--data " + dir + " --headless");
        EXPECT_EQ(r.Code, 1) << r.Output;
        EXPECT_NE(r.Output.find("MIDAS Error: "), std::string::npos) << r.Output;
        // The word "points" in the output is taken as the sign that the object was loaded, so its
        // absence shows that the module failed first.
        EXPECT_EQ(r.Output.find("points"), std::string::npos) << "the object was read: " << r.Output;
    }
}

TEST(WholeShow, AMissingPictureEndsWithTheRunTimeErrorReport)
{
    std::string dir = DataWith("phng5.img", nullptr);
    RunResult r = RunBenice("--data " + dir + " --headless");
    // The exit code is the same number as in the run-time error line, here 2.
    EXPECT_EQ(r.Code, 2) << r.Output;
    EXPECT_NE(r.Output.find("Runtime error 2: cannot open \"phng5.img\""), std::string::npos) << r.Output;
}

// Started in the wrong folder, the user learns where the show looked and how to name the
// right one; a --data of the user's own, or a file that is there but will not open, needs
// no such line.
TEST(WholeShow, AMissingDataFileWithoutDataSaysWhereTheShowLooked)
{
    // The cases cross three conditions. The hint is expected only when the file is missing and no
    // --data was given; with --data, or with a file that exists but cannot be opened, the error
    // line stands without it. A module failure exits with 1, the others with the number of their
    // run-time error.
    const struct {
        const char* File;
        bool Loop;  // the file is a link to itself: there, but it cannot be opened
        bool DataGiven;
        int Code;
        const char* Line;
        bool Hint;
    } cases[] = {
        {"diger.mod", false, false, 1, "MIDAS Error: Unable to open file \"diger.mod\": No such file or directory", true},
        {"phng5.img", false, false, 2, "Runtime error 2: cannot open \"phng5.img\": No such file or directory", true},
        {"hippy.pal", false, false, 2, "Runtime error 2: cannot open \"hippy.pal\": No such file or directory", true},
        {"phng5.img", false, true, 2, "Runtime error 2: cannot open \"phng5.img\": No such file or directory", false},
        {"diger.mod", false, true, 1, "MIDAS Error: Unable to open file \"diger.mod\": No such file or directory", false},
        {"phng5.img", true, false, 40, "Runtime error 40: cannot open \"phng5.img\": Too many levels of symbolic links", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + (c.Loop ? " loop" : "") + (c.DataGiven ? " with --data" : ""));
        std::string dir = DataWith(c.File, nullptr);
        if (c.Loop) {
            // Both names are relative, so the link is made in the current directory and points to
            // itself. DataWith has left the real file out, otherwise symlink would fail because
            // the name exists.
            ASSERT_EQ(symlink(c.File, c.File), 0);
        }
        char cwd[4096];
        // The expected hint is built from the working directory the system reports, which the
        // started program inherits, and not from the string in dir.
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        RunResult r = RunBenice(std::string(c.DataGiven ? "--data " + dir : "") + " --headless --press-key-at 1");
        EXPECT_EQ(r.Code, c.Code) << r.Output;
        const std::string hint = std::string("benice: looked for the data files in ") + cwd +
                                 "; --data DIR names the data folder\n";
        if (c.Hint) {
            // The error line, its line break and the hint are searched as one string, so the hint
            // must follow directly on the error.
            EXPECT_NE(r.Output.find(c.Line + std::string("\n") + hint), std::string::npos) << r.Output;
        } else {
            EXPECT_NE(r.Output.find(c.Line), std::string::npos) << r.Output;
            EXPECT_EQ(r.Output.find("looked for the data files"), std::string::npos) << r.Output;
        }
    }
}

TEST(WholeShow, AFailedBufferAllocationEndsWithRunTimeError203)
{
    // Two different allocations are made to fail, to show that the outcome does not depend on
    // which one it is.
    for (const char* n : {"1", "4"}) {
        RunResult r = RunBenice("--data " + Data + " --headless --fail-allocation " + n);
        EXPECT_EQ(r.Code, 203) << r.Output;
        EXPECT_NE(r.Output.find("Runtime error 203"), std::string::npos) << r.Output;
        // No MIDAS text may appear, neither an error of the sound system nor any other line of it.
        EXPECT_EQ(r.Output.find("MIDAS"), std::string::npos) << r.Output;
    }
}

}  // namespace
