// The music through a live sound device: SDL's dummy driver, and a PulseAudio server of
// the test's own that is killed mid-play and started again.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "music/clock.h"
#include "music_fixture.h"
#include "platform_helpers.h"

// The row the clock hands out, counted from the first: two patterns played round.
static uint64_t RowNow()
{
    PlayerInfo* info = nullptr;
    ModPlayer.MusicGetInfo(&info);
    return uint64_t(info->LoopCount) * 128 + info->Position * 64 + info->Row;
}

// In the scratch directory, which the module is saved in first.
static MusicModuleType* LoadLiveFixture()
{
    EXPECT_TRUE(modwriter::SaveModule(FixtureModule(2, {0, 1}), "diger.mod"));
    MusicSetDefaults();
    MusicInit();
    EXPECT_EQ(MusicOutput, OutputDevice);
    return MusicLoadModule("diger.mod", &ModPlayer, nullptr);
}

static void Sleep(uint64_t ms) { usleep(useconds_t(ms * 1000)); }

// Rows at 0.12 s each after the 0.12 s lead-in, by the steady clock since `startNs`.
static double RowsByTheClock(uint64_t startNs) { return (double(HostSteadyNanoseconds() - startNs) / 1e9 - 0.12) / 0.12; }

TEST(MusicDevice, PlaysStopsAndPlaysAgainWhileTheCallbackRuns)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EnterScratchDir();
    MusicModuleType* module = LoadLiveFixture();
    for (int play = 0; play < 3; play++) {
        SCOPED_TRACE(play);
        MusicPlay(module, 0);
        uint64_t start = HostSteadyNanoseconds();
        EXPECT_EQ(RowNow(), 0u);
        // The dummy driver takes a buffer at a time at the rate's pace (a busy machine may
        // keep its thread waiting): the rows go on, never back and never ahead of the time.
        uint64_t last = 0;
        while (last < 3 && HostSteadyNanoseconds() - start < 5000000000u) {
            uint64_t row = RowNow();
            EXPECT_GE(row, last);
            EXPECT_LT(double(row), RowsByTheClock(start) + 1);
            last = row;
            Sleep(5);
        }
        EXPECT_EQ(last, 3u);
        MusicStop(module);
    }
    MusicFreeModule(module);
    MusicClose();
}

// A PulseAudio server in `dir` with a null sink, as a child of the test.
struct SoundServer {
    std::string Dir;
    pid_t Pid = -1;

    std::string Address() const { return "unix:" + Dir + "/native"; }
    bool Answers() const { return RunCommand("PULSE_SERVER=" + Address() + " pactl info >/dev/null").Code == 0; }
    bool Start()
    {
        Pid = fork();
        if (Pid == 0) {
            setenv("HOME", Dir.c_str(), 1);
            setenv("PULSE_RUNTIME_PATH", Dir.c_str(), 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::string socket = "module-native-protocol-unix auth-anonymous=1 socket=" + Dir + "/native";
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--disable-shm=yes", "-L", socket.c_str(), "-L", "module-null-sink sink_name=null", nullptr);
            _exit(127);
        }
        for (int i = 0; i < 100; i++, Sleep(50))
            if (Answers()) return true;
        return false;
    }
    void Kill()
    {
        if (Pid <= 0) return;
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
        Pid = -1;
    }
    // Whether our stream plays on it.
    bool HasOurStream() const
    {
        std::string list = RunCommand("PULSE_SERVER=" + Address() + " pactl list sink-inputs").Output;
        return list.find("application.process.id = \"" + std::to_string(getpid()) + "\"") != std::string::npos;
    }
    ~SoundServer() { Kill(); }
};

TEST(MusicDevice, ASoundServerThatRestartsGetsTheStreamBackWithTheMusicWhereTheClockHasIt)
{
    if (RunCommand("command -v pulseaudio && command -v pactl").Code != 0)
        GTEST_SKIP() << "pulseaudio or pactl is not installed: the sound server's restart is not tried";
    SoundServer server;
    server.Dir = EnterScratchDir() + "/pulse";
    std::filesystem::create_directories(server.Dir);
    ASSERT_TRUE(server.Start());
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", server.Address().c_str(), 1);
    // What the sound system says goes to standard error: kept in a file.
    std::string said = server.Dir + "/stderr.txt";
    int saved = dup(STDERR_FILENO);
    int file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDERR_FILENO);
    close(file);

    MusicModuleType* module = LoadLiveFixture();
    MusicPlay(module, 0);
    // The poll of every frame, for `ms`: the rows never go back. The row reached.
    auto playFor = [&](uint64_t ms) {
        uint64_t until = HostSteadyNanoseconds() + ms * 1000000;
        uint64_t last = RowNow();
        while (HostSteadyNanoseconds() < until) {
            uint64_t row = RowNow();
            EXPECT_GE(row, last);
            last = row;
            Sleep(5);
        }
        return double(last);
    };
    // A null sink starts a stream with a latency of up to 2 s, which the clock, following
    // the ear, waits out at the first row; a busy machine may keep the polls waiting.
    double killed = playFor(2500);
    EXPECT_TRUE(server.HasOurStream());
    server.Kill();
    // Without a device the music goes on by the steady clock, a row every 0.12 s.
    uint64_t outage = HostSteadyNanoseconds();
    double returned = playFor(2000);
    double rows = double(HostSteadyNanoseconds() - outage) / 1e9 / 0.12;
    EXPECT_GT(returned - killed, rows / 2);
    EXPECT_LT(returned - killed, rows + 1);
    ASSERT_TRUE(server.Start());
    bool back = false;
    for (int i = 0; i < 6 && !back; i++) {
        playFor(500);
        back = server.HasOurStream();
    }
    EXPECT_TRUE(back) << "the stream did not come back to the server";
    // From where the clock had the music, once the new stream's latency is waited out.
    EXPECT_GT(playFor(4000), returned + 1 / 0.12);
    MusicStop(module);
    MusicFreeModule(module);
    MusicClose();

    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(ReadFile(said), "the sound device went away: the show goes on without sound until it is back\n");
}
