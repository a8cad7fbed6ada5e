/*
 * Saves a made-up screen picture into a scratch directory and checks the two PNGs that share each
 * number, one at native size and one at 1600x1200. The first test caps the process's file size so
 * that one write fails, and expects neither file to remain. The second occupies some names
 * beforehand, then compares the enlarged pixels with the formula that filled the frame.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "capture_helpers.h"
#include "platform/capture/png.h"
#include "platform_helpers.h"

TEST(Screenshot, AFailedWriteNamesTheFileAndLeavesNeither)
{
    std::string dir = EnterScratchDir();
    static DisplayFrame frame;
    frame.Width = 320;
    frame.Height = 200;
    for (uint32_t i = 0; i < 64000; i++) frame.Pixels[i] = uint8_t(i / 320 + i % 7);
    std::string name, error;
    ASSERT_TRUE(SaveScreenshot(frame, dir, name, error)) << error;
    rlim_t nativeSize = ReadFile(dir + "/benice-0001.png").size();
    ASSERT_GT(ReadFile(dir + "/benice-0001-1600x1200.png").size(), nativeSize);
    unlink("benice-0001.png");
    unlink("benice-0001-1600x1200.png");

    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct {
        rlim_t Limit;
        std::string Failing;
    } const cases[] = {
        {0, "benice-0001.png"},
        {nativeSize, "benice-0001-1600x1200.png"},  // the native picture fits, the large one does not
    };
    for (const auto& c : cases) {
        LimitFileSize(c.Limit);
        error.clear();
        bool saved_ = SaveScreenshot(frame, dir, name, error);
        // The limit covers the whole process, so it is lifted before the expectations, whose
        // output may go to a file.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(saved_) << c.Failing;
        EXPECT_EQ(error, "cannot write \"" + dir + "/" + c.Failing + "\": File too large");
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{}) << c.Failing;
    }
    // Writing past the limit raises SIGXFSZ, whose default action kills the process; that default
    // returns only once the limit is gone.
    signal(SIGXFSZ, SIG_DFL);
}

TEST(Screenshot, NumberedNamesNeverOverwrite)
{
    std::string dir = EnterScratchDir();
    static DisplayFrame frame;
    frame.Width = 320;
    frame.Height = 200;
    // All 400 rows are filled although Height is 200, because the second save raises only Height.
    for (uint32_t y = 0; y < 400; y++)
        for (uint32_t x = 0; x < 320; x++) frame.Pixels[y * 320 + x] = uint8_t(x + 3 * y);
    frame.Palette[5][0] = 63;
    // Either name being taken uses up its number: 1 goes by the native name, 2 by the large one
    // alone, so the first save gets 3.
    WriteFile("benice-0001.png", "mine");
    WriteFile("benice-0002-1600x1200.png", "mine too");

    std::string name, error;
    ASSERT_TRUE(SaveScreenshot(frame, dir, name, error)) << error;
    EXPECT_EQ(name, dir + "/benice-0003.png");
    frame.Height = 400;
    ASSERT_TRUE(SaveScreenshot(frame, dir, name, error)) << error;
    EXPECT_EQ(name, dir + "/benice-0004.png");
    EXPECT_EQ(ReadFile("benice-0001.png"), "mine");
    EXPECT_EQ(ReadFile("benice-0002-1600x1200.png"), "mine too");
    EXPECT_FALSE(FileExists("benice-0002.png"));

    // 200 lines scale 5x6, 400 lines 5x3.
    for (auto [big, rowScale] : {std::pair{"benice-0003-1600x1200.png", 6u}, std::pair{"benice-0004-1600x1200.png", 3u}}) {
        PngImage b = ReadPng(big);
        ASSERT_TRUE(b.Ok) << big;
        EXPECT_EQ(b.Width, 1600u);
        EXPECT_EQ(b.Height, 1200u);
        // At x 1599, y 1197 with rowScale 6, the source is column 319, row 199: 319 + 597 = 916,
        // stored as 148.
        for (uint32_t y = 0; y < 1200; y += 7)
            for (uint32_t x = 0; x < 1600; x += 3) ASSERT_EQ(b.At(x, y), uint8_t(x / 5 + 3 * (y / rowScale))) << x << "," << y;
        EXPECT_EQ(b.Palette[5].red, 255);
    }
    PngImage tall = ReadPng("benice-0004.png");
    EXPECT_EQ(tall.Height, 400u);
    EXPECT_FALSE(SaveScreenshot(frame, dir + "/no-such-dir", name, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}
