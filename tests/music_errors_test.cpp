// The sound system's error exit: one line, the sound system shut down, exit code 1.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "music/clock.h"
#include "music/settings.h"
#include "music_fixture.h"

static void WriteBytes(const char* name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

static std::vector<uint8_t> ValidModule() { return modwriter::WriteModule(FixtureModule(2, {0, 1})); }

// A module of another format that libxmp reads too, whose one pattern has 128 rows.
static std::vector<uint8_t> LongPatternModule()
{
    std::vector<uint8_t> b;
    auto text = [&](const std::string& t, size_t n) {
        for (size_t i = 0; i < n; i++) b.push_back(i < t.size() ? uint8_t(t[i]) : 0);
    };
    auto word = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) b.push_back(uint8_t(v >> (8 * i)));
    };
    text("Extended Module: ", 17);
    text("long", 20);
    b.push_back(0x1A);
    text("fixture", 20);
    word(0x0104, 2);
    word(276, 4);  // header size
    for (uint32_t v : {1, 0, 4, 1, 0, 1, 6, 125}) word(v, 2);  // length, restart, channels, patterns, instruments, flags, speed, tempo
    text("", 256);                                             // order list: pattern 0
    word(9, 4);  // pattern header size
    b.push_back(0);
    word(128, 2);  // rows
    word(0, 2);    // no packed data: every row empty
    return b;
}

static void LoadDiger()
{
    HostBeginVirtual(70);
    MusicSetDefaults();
    MusicInit();
    MusicLoadModule("diger.mod", &ModPlayer, nullptr);
}

// Refused by what the file is, before a byte of it is read: a pipe would hold the show,
// a device or a huge file would never end or fill the memory.
TEST(MusicErrors, AModuleFileThatIsNoRegularFileOrTooLargeIsRefusedUnread)
{
    constexpr off_t Largest = 1084 + 128 * 1024 + 31 * 131072;  // header, patterns, samples
    const struct {
        const char* Name;
        std::function<void()> Make;
        const char* Message;
    } cases[] = {
        {"directory", [] { mkdir("diger.mod", 0755); }, "^MIDAS Error: Unable to read file \"diger.mod\": Is a directory\n$"},
        {"pipe", [] { mkfifo("diger.mod", 0644); }, "^MIDAS Error: Unable to read file \"diger.mod\": Not a regular file\n$"},
        {"device", [] { EXPECT_EQ(symlink("/dev/zero", "diger.mod"), 0); },
         "^MIDAS Error: Unable to read file \"diger.mod\": Not a regular file\n$"},
        {"one byte too large",
         [] {
             WriteBytes("diger.mod", ValidModule());
             EXPECT_EQ(truncate("diger.mod", Largest + 1), 0);
         },
         "^MIDAS Error: Unable to read file \"diger.mod\": Too large for a module\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EnterScratchDir();
        c.Make();
        EXPECT_EXIT(
            {
                alarm(10);  // a read that waits is a failure too
                LoadDiger();
            },
            testing::ExitedWithCode(1), c.Message);
    }
    // The largest a module can be still loads.
    EnterScratchDir();
    WriteBytes("diger.mod", ValidModule());
    ASSERT_EQ(truncate("diger.mod", Largest), 0);
    LoadDiger();
    MusicClose();
}

TEST(MusicErrors, BadModuleFilesEndWithTheErrorLine)
{
    std::vector<uint8_t> truncated = ValidModule();
    truncated.resize(1084 + 100);  // the header, and not even one pattern
    // The patterns whole, the sample's bytes missing, and an invert loop that would write them.
    std::vector<uint8_t> sampleCutOff = modwriter::WriteModule(FixtureModule(1, {0}, {{0, 0, 0, 0xE, 0xFF}}));
    sampleCutOff.resize(1084 + 1024);
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool Write;
        const char* Message;
    } cases[] = {
        {"missing", {}, false,
         "^MIDAS Error: Unable to open file \"diger.mod\": No such file or directory\n"
         "benice: looked for the data files in /[^\n]*; --data DIR names the data folder\n$"},
        {"empty", {}, true, "^MIDAS Error: Unknown module format \"diger.mod\"\n$"},
        {"garbage", std::vector<uint8_t>(3000, 0x55), true, "^MIDAS Error: [^\n]*\"diger.mod\"\n$"},
        {"truncated", truncated, true, "^MIDAS Error: [^\n]*\"diger.mod\"\n$"},
        {"patterns past row 63", LongPatternModule(), true, "^MIDAS Error: Invalid module file \"diger.mod\"\n$"},
        {"sample bytes cut off", sampleCutOff, true, "^MIDAS Error: Corrupted module file \"diger.mod\"\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EnterScratchDir();
        if (c.Write) WriteBytes("diger.mod", c.Bytes);
        EXPECT_EXIT(LoadDiger(), testing::ExitedWithCode(1), c.Message);
    }
}

TEST(MusicErrors, OperationsOutOfOrderEndWithTheErrorLine)
{
    EnterScratchDir();
    WriteBytes("diger.mod", ValidModule());
    HostBeginVirtual(70);
    const struct {
        const char* Name;
        std::function<void()> Run;
        const char* Message;
    } cases[] = {
        {"load before init", [] { MusicLoadModule("diger.mod", &ModPlayer, nullptr); },
         "^MIDAS Error: Sound system not initialized\n$"},
        {"init twice", [] { MusicSetDefaults(); MusicInit(); MusicInit(); },
         "^MIDAS Error: Sound system already initialized\n$"},
        {"stop without play",
         [] {
             LoadDiger();
             MusicStop(nullptr);
         },
         "^MIDAS Error: Module is not being played\n$"},
        {"play a freed module",
         [] {
             MusicSetDefaults();
             MusicInit();
             MusicModuleType* m = MusicLoadModule("diger.mod", &ModPlayer, nullptr);
             MusicFreeModule(m);
             MusicPlay(m, 0);
         },
         "^MIDAS Error: Invalid module handle\n$"},
        {"play twice",
         [] {
             MusicSetDefaults();
             MusicInit();
             MusicModuleType* m = MusicLoadModule("diger.mod", &ModPlayer, nullptr);
             MusicPlay(m, 0);
             MusicPlay(m, 0);
         },
         "^MIDAS Error: A module is already being played\n$"},
        {"close without init", [] { MusicClose(); },
         "^FATAL MIDAS uninitialization failure: Sound system not initialized\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EXIT(c.Run(), testing::ExitedWithCode(1), c.Message);
    }
}

TEST(MusicErrors, RunTimeErrorClosesThePlayingSoundSystem)
{
    EnterScratchDir();
    WriteBytes("diger.mod", ValidModule());
    auto run = [] {
        HostBeginVirtual(70);
        MusicSetDefaults();
        MusicInit();
        MusicRenderAheadForTests(true);
        MusicPlay(MusicLoadModule("diger.mod", &ModPlayer, nullptr), 0);
        // The thread that renders the music ahead ended with it, not at the exit.
        std::atexit([] {
            if (!MusicCurrentPlayer() && MusicOutput == OutputClosed && MusicThreads() == 0)
                std::fputs("sound system closed\n", stderr);
        });
        RunTimeError(2, "cannot open \"x\"");
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(2), "Runtime error 2: [^\n]*\nsound system closed\n$");
}

// The whole show: a missing or damaged module ends it at loading, before any other file.
TEST(MusicErrors, ShowWithoutAPlayableModuleExitsOneAtLoading)
{
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "damaged" : "missing");
        EnterScratchDir();
        if (present) WriteBytes("diger.mod", std::vector<uint8_t>(2000, 0x7A));
        std::string command = std::string(BENICE_BINARY) + " --headless > out.txt 2> err.txt";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::ifstream err("err.txt");
        std::stringstream text;
        text << err.rdbuf();
        std::string line = text.str();
        EXPECT_EQ(line.rfind("MIDAS Error: ", 0), 0u) << line;
        EXPECT_NE(line.find("diger.mod"), std::string::npos) << line;
        // One line, and nothing after it but, for a missing file, where it was looked for.
        size_t end = line.find('\n');
        if (!present) {
            std::string rest = line.substr(end + 1);
            EXPECT_EQ(rest.rfind("benice: looked for the data files in /", 0), 0u) << line;
            end += rest.find('\n') + 1;
        }
        EXPECT_EQ(end, line.size() - 1) << line;
        EXPECT_EQ(line.find("peace1.fo"), std::string::npos) << line;
    }
}
