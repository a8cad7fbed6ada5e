#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <thread>

#include "capture_helpers.h"
#include "platform/capture/capture.h"
#include "platform/capture/record_format.h"
#include "platform/host.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform_helpers.h"
#include "video/screen.h"

static bool Has(const std::vector<std::string>& a, std::vector<std::string> seq)
{
    return std::search(a.begin(), a.end(), seq.begin(), seq.end()) != a.end();
}


// In a child whose recording is open: `frames` frames of the show, then the capture
// finished; exits 0 when it finished well, 12 when not.
[[noreturn]] static void PlayFramesAndFinish(int frames)
{
    BiosSetMode13h();
    for (int i = 0; i < frames; i++) KeyWaiting();
    std::string error;
    std::_Exit(CaptureFinish(true, error) ? 0 : 12);
}
TEST(Record, FfmpegArgumentVectors)
{
    RecordSettings mkv;
    mkv.Container = "mkv";
    mkv.Fps = 35;
    std::vector<std::string> v = RecordArguments(mkv, 44100, "/d/.x.mkv.1.partial");
    EXPECT_EQ(v.front(), "ffmpeg");
    EXPECT_EQ(v.back(), "/d/.x.mkv.1.partial");
    EXPECT_TRUE(Has(v, {"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", "320x400", "-framerate", "35", "-i", "pipe:0"}));
    EXPECT_TRUE(Has(v, {"-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "pipe:3", "-map", "0:v:0", "-map", "1:a:0"}));
    // Without sound announced there is no second input at all.
    std::vector<std::string> silent = RecordArguments(mkv, 0, "o");
    EXPECT_FALSE(Has(silent, {"pipe:3"}));
    EXPECT_FALSE(Has(silent, {"-c:a"}));

    RecordSettings big = mkv, crf = mkv;
    big.Container = crf.Container = "mp4";
    big.Width = 2880;
    big.Height = 2160;
    crf.Crf = 17;
    RecordSettings lossless = mkv;
    lossless.Lossless = true;
    RecordSettings webm = crf;
    webm.Container = "webm";
    webm.Crf = 60;
    RecordSettings h264 = big;
    h264.Codec = "h264";
    const std::vector<std::string> tags = {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                                           "-color_range", "tv"};
    const std::string scaled = "scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,setsar=1";
    struct {
        const char* Name;
        RecordSettings Settings;
        std::vector<std::vector<std::string>> Has, HasNot;
    } const cases[] = {
        {"mp4", crf,
         {{"-c:v", "libsvtav1"}, {"-crf", "17"}, {"-pix_fmt", "yuv420p"}, {"-vf", scaled}, tags, {"-c:a", "aac"},
          {"-movflags", "+faststart"}, {"-f", "mp4", "o"}},
         {{"-crf", "23"}}},
        {"mp4 2880x2160", big,
         {{"-vf", "scale=2880:2160:flags=neighbor:out_color_matrix=bt709:out_range=tv,setsar=1"}, {"-crf", "43"}, {"-svtav1-params", "scm=1"}}, {}},
        {"mp4 h264", h264,
         {{"-c:v", "libx264", "-preset", "medium", "-tune", "psnr"}, {"-crf", "23"}, {"-pix_fmt", "yuv420p"}, tags,
          {"-c:a", "aac"}, {"-movflags", "+faststart"}, {"-f", "mp4", "o"}},
         {{"libsvtav1"}, {"-svtav1-params"}}},
        {"mkv keeps 4:4:4", mkv,
         {{"-c:v", "libx264"}, {"-crf", "23"}, {"-pix_fmt", "yuv444p"}, {"-vf", scaled}, tags, {"-c:a", "flac"}, {"-f", "matroska", "o"}},
         {{"-movflags"}, {"-tune"}}},
        {"webm", webm,
         {{"-c:v", "libsvtav1"}, {"-crf", "60"}, {"-svtav1-params", "scm=1"}, {"-pix_fmt", "yuv420p"}, tags,
          {"-c:a", "libopus", "-b:a", "160k", "-ar", "48000"}, {"-f", "webm", "o"}},
         {}},
        {"lossless", lossless,
         {{"-c:v", "libx264rgb", "-qp", "0"}, {"-pix_fmt", "rgb24"}, {"-aspect", "4:3"},
          {"-color_primaries", "bt709", "-color_trc", "iec61966-2-1", "-colorspace", "rgb", "-color_range", "pc"},
          {"-c:a", "flac"}, {"-f", "matroska", "o"}},
         {{"-vf"}, {"-crf"}, {"-c:v", "libx264"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = RecordArguments(c.Settings, 44100, "o");
        for (const auto& seq : c.Has) EXPECT_TRUE(Has(args, seq)) << c.Name << ": " << seq[0] << " " << seq.back();
        for (const auto& seq : c.HasNot) EXPECT_FALSE(Has(args, seq)) << c.Name << ": " << seq[0];
    }
    // AV1 in chunks: each chunk's encoder gets one thread and writes bare OBUs; the
    // joiner copies them at the frame rate and encodes the sound.
    RecordSettings fast = crf;
    fast.Crf = -1;
    fast.Quality = "fast";
    std::vector<std::string> chunk = ChunkArguments(fast);
    for (const auto& seq : std::vector<std::vector<std::string>>{
             {"-c:v", "libsvtav1", "-preset", "12", "-svtav1-params", "scm=1:lp=1"}, {"-crf", "38"}, tags,
             {"-framerate", "35", "-i", "pipe:0"}, {"-f", "obu", "pipe:1"}})
        EXPECT_TRUE(Has(chunk, seq)) << seq[0];
    EXPECT_FALSE(Has(chunk, {"pipe:3"}));
    EXPECT_FALSE(Has(chunk, {"-c:a"}));
    EXPECT_TRUE(Has(ChunkArguments(crf), {"-preset", "8"}));
    EXPECT_TRUE(Has(ChunkArguments(crf), {"-crf", "17"}));
    std::vector<std::string> join = JoinArguments(fast, 44100, "w");
    for (const auto& seq : std::vector<std::vector<std::string>>{
             {"-framerate", "35", "-f", "obu", "-i", "pipe:0"}, {"-i", "pipe:3", "-map", "0:v:0", "-map", "1:a:0"},
             {"-c:v", "copy"}, {"-c:a", "aac"}, {"-video_track_timescale", "35"}, {"-f", "mp4", "w"}})
        EXPECT_TRUE(Has(join, seq)) << seq[0];
    EXPECT_FALSE(Has(join, {"libsvtav1"}));
    EXPECT_FALSE(Has(JoinArguments(webm, 0, "w"), {"-video_track_timescale"}));
    EXPECT_FALSE(Has(JoinArguments(webm, 0, "w"), {"pipe:3"}));
    for (auto [settings, chunked] : std::vector<std::pair<RecordSettings, bool>>{
             {crf, true}, {webm, true}, {h264, false}, {mkv, false}, {lossless, false}})
        EXPECT_EQ(RecordInChunks(settings), chunked) << settings.Container << " " << settings.Codec;

    for (auto [file, kind] : std::vector<std::pair<std::string, std::string>>{
             {"a.mp4", "mp4"}, {"dir.mkv/A.MKV", "mkv"}, {"x.webm", "webm"}, {"x.mov", ""}, {"mp4", ""}, {"d.mp4/x", ""}})
        EXPECT_EQ(RecordContainer(file), kind) << file;
}

static int ConfigureRecording(const std::string& file, std::string& message, uint32_t fps = 70)
{
    LauncherOptions options;
    options.RecordFile = file;
    options.Fps = fps;
    return ConfigureMachine(options, message);
}

// Every failure of --record: a clear message, a non-zero exit, nothing under the asked
// name and no temporary file left beside it.
TEST(Record, FailuresBeforeTheShowLeaveNoFile)
{
    std::string dir = EnterScratchDir();
    mkdir("bin", 0755);
    mkdir("out", 0755);
    mkdir("broken", 0755);
    WriteFile("broken/ffmpeg", "#!/bin/sh\nexit 3\n", true);
    struct {
        const char* Name;
        std::string Path, Target, Message;
    } const cases[] = {
        {"missing", dir + "/bin", "out/show.mp4", "cannot run ffmpeg"},
        {"broken", dir + "/broken", "out/show.mp4", "ffmpeg does not work \\(exit status 3\\)"},
        {"no directory", "/usr/bin:/bin", "no-such-dir/show.mp4", "cannot record into \"" + dir + "/no-such-dir/show.mp4\""},
        {"a directory", "/usr/bin:/bin", "out/x.mkv", "it is a directory"},
    };
    mkdir("out/x.mkv", 0755);
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                setenv("PATH", c.Path.c_str(), 1);
                std::string message;
                int code = ConfigureRecording(c.Target, message);
                std::fputs(message.c_str(), stderr);
                std::exit(code);
            },
            testing::ExitedWithCode(1), c.Message)
            << c.Name;
        EXPECT_EQ(ListDir(dir + "/out"), std::vector<std::string>{"x.mkv"}) << c.Name;
    }
}

TEST(Record, FfmpegStoppingDuringTheShowLeavesNoFile)
{
    std::string dir = EnterScratchDir();
    mkdir("bin", 0755);
    // Passes the check, then refuses to encode, as an ffmpeg without the encoder does.
    WriteFile("bin/ffmpeg", "#!/bin/sh\nfor a; do [ \"$a\" = -version ] && exit 0; done\necho 'Unknown encoder' >&2\nexit 1\n", true);
    // The webm's joiner, waiting for its first chunk, and the mkv's one encoder; a second
    // of the show, at the pace of a live run.
    for (std::string file : {"show.webm", "show.mkv"}) {
        EXPECT_EXIT(
            {
                setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
                std::string message;
                if (ConfigureRecording(file, message) != -1) std::_Exit(10);
                BiosSetMode13h();
                for (int i = 0; i < 70; i++, usleep(14000)) KeyWaiting();
                std::_Exit(11);
            },
            testing::ExitedWithCode(1), "Unknown encoder(.|\n)*ffmpeg stopped while recording \\(exit status 1\\)")
            << file;
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{"bin"}) << file;
    }
}

TEST(Record, ShowBecomesA1600x1200VideoWithItsSound)
{
    std::string dir = EnterScratchDir();
    std::string message;
    ASSERT_EQ(ConfigureRecording("show.mkv", message, 35), -1) << message;
    HostCaptureAudioFormat(44100, 16, 2);
    std::vector<uint8_t> tone(4 * 44100 / 35);  // 16-bit little-endian stereo frames
    for (size_t i = 0; i < tone.size() / 2; i++) {
        uint16_t v = uint16_t((i / 2 % 100) * 300 - 15000);
        tone[2 * i] = uint8_t(v);
        tone[2 * i + 1] = uint8_t(v >> 8);
    }
    BiosSetMode13h();
    for (int i = 0; i < 20; i++) {
        for (uint32_t o = 0; o < 64000; o++) VgaMemory[o] = uint8_t(o / 320 + i);
        KeyWaiting();
        HostCaptureAudio(tone.data(), tone.size() / 4);
    }
    SetUnchained400();
    for (int i = 0; i < 15; i++) {
        KeyWaiting();
        HostCaptureAudio(tone.data(), tone.size() / 4);
    }
    // Nothing under the asked name until the run has ended well, and beside it one work
    // file only: the sound goes to the encoder with the frames, not into a file of its own.
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{".show.mkv." + std::to_string(getpid()) + ".partial"});
    std::string error;
    ASSERT_TRUE(CaptureFinish(true, error)) << error;
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"show.mkv"});

    RunResult video = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                 "stream=codec_name,width,height,nb_read_frames,r_frame_rate -of csv=p=0 show.mkv");
    EXPECT_EQ(video.Output, "h264,1600,1200,35/1,35\n");
    RunResult audio = RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
                                 "-of csv=p=0 show.mkv");
    EXPECT_EQ(audio.Output, "flac,44100,2\n");
    RunResult duration = RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 show.mkv");
    EXPECT_NEAR(std::atof(duration.Output.c_str()), 1.0, 0.03) << duration.Output;
}

// The AV1 encoder's set-up report would scroll the progress line away; a user who asks
// for it with SVT_LOG still gets it.
TEST(Record, TheEncoderKeepsTheTerminalQuietUnlessAsked)
{
    struct {
        const char* SvtLog;
        bool Talks;
    } const cases[] = {{nullptr, false}, {"3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SvtLog ? c.SvtLog : "unset");
        std::string dir = EnterScratchDir();
        pid_t child = fork();
        if (child == 0) {
            int log = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log < 0 || dup2(log, 2) < 0) std::_Exit(10);
            if (c.SvtLog)
                setenv("SVT_LOG", c.SvtLog, 1);
            else
                unsetenv("SVT_LOG");
            LauncherOptions options;
            options.RecordFile = "quiet.webm";
            options.Fps = 35;
            options.RecordWidth = 320, options.RecordHeight = 240;
            std::string message, error;
            if (ConfigureMachine(options, message) != -1) std::_Exit(11);
            PlayFramesAndFinish(5);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(FileExists("quiet.webm"));
        std::string said = ReadFile("stderr.txt");
        if (c.Talks)
            EXPECT_NE(said.find("Svt[info]"), std::string::npos) << said;
        else
            EXPECT_EQ(said, "");
    }
}

// A quit request while recording ends the recording at once: the encoder stopped, no work
// file left, the exit of a quit. It holds when the encoder has stopped reading (a write
// would block for ever) and when the show has ended and the encoder has the last frames.
TEST(Record, AQuitRequestEndsTheRecordingAndLeavesNothing)
{
    std::string dir = EnterScratchDir();
    mkdir("bin", 0755);
    mkdir("out", 0755);
    const std::string answer = "#!/bin/sh\nfor a; do [ \"$a\" = -version ] && exit 0; done\necho $$ >>" + dir + "/bin/pids\n";
    struct {
        const char* Name;
        std::string Encoder;
        int Signal;
        bool ShowEnds;  // the show ends before the request; the encoder is being waited for
        int Code;
    } const cases[] = {
        {"stalled, SIGINT", answer + "exec sleep 100000\n", SIGINT, false, 130},
        {"stalled, SIGTERM", answer + "exec sleep 100000\n", SIGTERM, false, 143},
        {"reading, SIGINT", answer + "exec cat >/dev/null\n", SIGINT, false, 130},
        {"stalled at the end", answer + "exec sleep 100000\n", SIGINT, true, 130},
    };
    // The mp4 in chunks (the chunks' encoders and the joiner), the mkv by one encoder.
    for (std::string file : {"out/show.mp4", "out/show.mkv"})
    for (const auto& c : cases) {
        SCOPED_TRACE(file);
        WriteFile("bin/ffmpeg", c.Encoder, true);
        unlink("bin/pids");
        EXPECT_EXIT(
            {
                setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
                std::string message;
                if (ConfigureRecording(file, message) != -1) std::_Exit(10);
                HostCaptureAudioFormat(44100, 16, 2);
                BiosSetMode13h();
                int sig = c.Signal;
                std::thread([sig] {
                    usleep(300000);
                    kill(getpid(), sig);
                }).detach();
                static const int16_t sound[2 * 630] = {};
                for (int i = 0; i < (c.ShowEnds ? 40 : 1000000); i++) {
                    KeyWaiting();
                    HostCaptureAudio(reinterpret_cast<const uint8_t*>(sound), 630);
                }
                if (c.ShowEnds) std::exit(0);
                std::_Exit(11);
            },
            testing::ExitedWithCode(c.Code), "benice: recording stopped: " + file + " not written")
            << c.Name;
        EXPECT_EQ(ListDir(dir + "/out"), std::vector<std::string>{}) << c.Name;
        // The encoders are gone too, not left behind reading or sleeping.
        std::istringstream pids(ReadFile("bin/pids"));
        int encoders = 0;
        for (std::string line; std::getline(pids, line); encoders++) {
            pid_t encoder = pid_t(std::atol(line.c_str()));
            bool gone = false;
            for (int i = 0; i < 100 && !gone; i++, usleep(20000)) gone = kill(encoder, 0) != 0 && errno == ESRCH;
            EXPECT_TRUE(gone) << c.Name << ": " << encoder;
        }
        EXPECT_GT(encoders, 0) << c.Name;
    }
}

// Work files of killed runs (".NAME.PID.*" whose process is gone) go at the next --record
// to the same place; a live run's, other names' and other files stay.
TEST(Record, StaleWorkFilesOfKilledRunsAreRemoved)
{
    std::string dir = EnterScratchDir();
    mkdir("bin", 0755);
    WriteFile("bin/ffmpeg", "#!/bin/sh\nexit 0\n", true);
    pid_t dead = fork();
    if (dead == 0) std::_Exit(0);
    waitpid(dead, nullptr, 0);
    // Killed but not yet waited for by its parent: gone as well.
    pid_t zombie = fork();
    if (zombie == 0) std::_Exit(0);
    for (int i = 0; i < 100 && ReadFile("/proc/" + std::to_string(zombie) + "/stat").find(") Z ") == std::string::npos; i++)
        usleep(10000);
    std::string d = std::to_string(dead), z = std::to_string(zombie), live = std::to_string(getppid());
    std::vector<std::string> stale = {".show.mp4." + d + ".partial", ".show.mp4." + d + ".video", ".show.mp4." + d + ".wav",
                                      ".show.mp4." + z + ".partial"};
    std::vector<std::string> kept = {".show.mp4." + live + ".partial", ".other.mp4." + d + ".partial",
                                     ".show.mp4." + d + ".txt", ".show.mp4.x" + d + ".partial", "show.mp4." + d + ".partial",
                                     ".show.mp4." + d};
    for (const auto& name : stale) WriteFile(name, "old");
    for (const auto& name : kept) WriteFile(name, "keep");
    setenv("PATH", (dir + "/bin").c_str(), 1);
    std::string message;
    ASSERT_EQ(ConfigureRecording("show.mp4", message), -1) << message;
    std::vector<std::string> expected = kept;
    expected.push_back("bin");
    expected.push_back(".show.mp4." + std::to_string(getpid()) + ".partial");  // this run's own
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListDir(dir), expected);
    std::string error;
    EXPECT_TRUE(CaptureFinish(false, error));
    EXPECT_FALSE(FileExists(".show.mp4." + std::to_string(getpid()) + ".partial"));
    waitpid(zombie, nullptr, 0);
}

// Saturated colours in big blocks, where a wrong conversion matrix shows most: frames of
// 200 lines, then of 400. Gives each frame's exact 320x400 RGB (200-line rows doubled).
static std::vector<std::vector<uint8_t>> RecordColourBlocks(int frames200, int frames400, const std::vector<int16_t>& sound)
{
    static const uint8_t colours[16][3] = {{63, 0, 0},   {0, 63, 0},   {0, 0, 63},   {63, 63, 0},  {0, 63, 63}, {63, 0, 63},
                                           {63, 63, 63}, {32, 32, 32}, {20, 0, 0},   {0, 20, 0},   {0, 0, 20},  {63, 32, 0},
                                           {10, 40, 63}, {40, 63, 10}, {0, 0, 0},    {50, 20, 40}};
    for (int i = 0; i < 16; i++) SetDac(uint8_t(i), colours[i][0], colours[i][1], colours[i][2]);
    std::vector<std::vector<uint8_t>> exact;
    auto keep = [&](uint32_t lines, auto index) {
        std::vector<uint8_t> rgb;
        for (uint32_t y = 0; y < 400; y++)
            for (uint32_t x = 0; x < 320; x++) {
                uint8_t i = index(x, lines == 200 ? y / 2 : y);
                for (int c = 0; c < 3; c++) rgb.push_back(Dac8(colours[i][c]));
            }
        exact.push_back(rgb);
    };
    for (int f = 0; f < frames200 + frames400; f++) {
        if (f == frames200) SetUnchained400();
        bool tall = f >= frames200;
        auto index = [f, tall](uint32_t x, uint32_t y) { return uint8_t((x / 40 + (y / (tall ? 100 : 50)) * 8 + f) % 16); };
        if (tall)
            for (uint32_t o = 0; o < 32000; o++) VgaMemory[o] = index(o % 80 * 4, o / 80);
        else
            for (uint32_t o = 0; o < 64000; o++) VgaMemory[o] = index(o % 320, o / 320);
        KeyWaiting();
        HostCaptureAudio(reinterpret_cast<const uint8_t*>(sound.data()), sound.size() / 2);
        keep(tall ? 400 : 200, index);
    }
    return exact;
}

// Each format as a user meets it: the streams and their tags as ffprobe sees them, and
// every frame decoded by ffmpeg, which honours the tags, against the exact picture.
TEST(Record, EveryFormatCarriesItsTagsAndTheExactColours)
{
    struct {
        const char* File;
        uint32_t Width, Height;
        bool Lossless;
        const char* Codec;
        const char* Streams;
    } const cases[] = {
        {"show.mp4", 1600, 1200, false, "", "av1,yuv420p,1600,1200,1:1,4:3,tv,bt709,bt709,bt709\naac,44100,2\n"},
        {"h264.mp4", 800, 600, false, "h264", "h264,yuv420p,800,600,1:1,4:3,tv,bt709,bt709,bt709\naac,44100,2\n"},
        {"show.mkv", 1600, 1200, false, "", "h264,yuv444p,1600,1200,1:1,4:3,tv,bt709,bt709,bt709\nflac,44100,2\n"},
        {"show.webm", 640, 480, false, "", "av1,yuv420p,640,480,1:1,4:3,tv,bt709,bt709,bt709\nopus,48000,2\n"},
        {"archive.mkv", 320, 400, true, "", "h264,gbrp,320,400,5:3,4:3,pc,gbr,iec61966-2-1,bt709\nflac,44100,2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        std::string dir = EnterScratchDir();
        // A fresh machine for each recording.
        pid_t child = fork();
        if (child == 0) {
            LauncherOptions options;
            options.RecordFile = c.File;
            options.Fps = 35;
            if (!c.Lossless) options.RecordWidth = c.Width, options.RecordHeight = c.Height;
            options.Lossless = c.Lossless;
            options.Codec = c.Codec;
            std::string message, error;
            if (ConfigureMachine(options, message) != -1) std::_Exit(10);
            HostCaptureAudioFormat(44100, 16, 2);
            std::vector<int16_t> sound(2 * 44100 / 35);
            for (size_t i = 0; i < sound.size(); i++) sound[i] = int16_t(int(i * 7919 % 30000) - 15000);
            BiosSetMode13h();
            std::vector<std::vector<uint8_t>> exact = RecordColourBlocks(8, 6, sound);
            if (!CaptureFinish(true, error)) std::_Exit(11);
            std::string pictures, samples;
            for (const auto& f : exact) pictures.append(f.begin(), f.end());
            for (int i = 0; i < 14; i++) samples.append(reinterpret_cast<const char*>(sound.data()), sound.size() * 2);
            WriteFile("exact.rgb", pictures);
            WriteFile("exact.pcm", samples);
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::string file = dir + "/" + c.File;
        // ffprobe's order: codec, width, height, sar, dar, pixel format, range, matrix, transfer, primaries.
        RunResult video = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt,width,"
                                     "height,sample_aspect_ratio,display_aspect_ratio,color_range,color_space,"
                                     "color_transfer,color_primaries -of csv=p=0 " + file);
        std::vector<std::string> f;
        for (size_t at = 0, next = 0; next != std::string::npos && at < video.Output.size(); at = next + 1) {
            next = video.Output.find_first_of(",\n", at);
            f.push_back(video.Output.substr(at, next == std::string::npos ? next : next - at));
        }
        ASSERT_GE(f.size(), 10u) << video.Output;
        RunResult audio = RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,"
                                     "channels -of csv=p=0 " + file);
        EXPECT_EQ(f[0] + "," + f[5] + "," + f[1] + "," + f[2] + "," + f[3] + "," + f[4] + "," + f[6] + "," + f[7] + "," +
                      f[8] + "," + f[9] + "\n" + audio.Output,
                  c.Streams);
        RunResult count = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                     "stream=nb_read_frames -of csv=p=0 " + file);
        EXPECT_EQ(count.Output, "14\n");

        // Decoded to RGB at the recorded size as ffmpeg reads the tags; the exact frames
        // scaled nearest to that size.
        std::string size = std::to_string(c.Width) + "x" + std::to_string(c.Height);
        ASSERT_EQ(RunCommand("ffmpeg -v error -i " + file + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 decoded.rgb").Code, 0);
        ASSERT_EQ(RunCommand("ffmpeg -v error -f rawvideo -pix_fmt rgb24 -video_size 320x400 -i exact.rgb -vf scale=" + size +
                             ":flags=neighbor -f rawvideo scaled.rgb")
                      .Code,
                  0);
        std::string decoded = ReadFile("decoded.rgb"), scaled = ReadFile("scaled.rgb");
        ASSERT_EQ(decoded.size(), size_t(c.Width) * c.Height * 3 * 14);
        ASSERT_EQ(scaled.size(), decoded.size());
        if (c.Lossless) {
            EXPECT_TRUE(decoded == ReadFile("exact.rgb")) << "the archive is not the exact picture";
            ASSERT_EQ(RunCommand("ffmpeg -v error -i " + file + " -f s16le decoded.pcm").Code, 0);
            EXPECT_TRUE(ReadFile("decoded.pcm") == ReadFile("exact.pcm")) << "the archive's sound differs";
        } else {
            double error[3] = {};
            for (size_t i = 0; i < decoded.size(); i++)
                error[i % 3] += std::abs(int(uint8_t(decoded[i])) - int(uint8_t(scaled[i])));
            for (int ch = 0; ch < 3; ch++) EXPECT_LE(error[ch] / double(decoded.size() / 3), 2.0) << "channel " << ch;
        }
    }
}

// A stand-in ffmpeg: passes the check, notes its process id in bin/pid, then runs `body`.
static std::string StandIn(const std::string& dir, const std::string& body)
{
    return "#!/bin/sh\nfor a; do [ \"$a\" = -version ] && exit 0; out=$a; done\necho $$ >" + dir + "/bin/pid\n" + body;
}

static bool EncoderGone(const std::string& dir)
{
    pid_t encoder = pid_t(std::atol(ReadFile(dir + "/bin/pid").c_str()));
    bool gone = false;
    for (int i = 0; i < 100 && !gone && encoder > 0; i++, usleep(20000)) gone = kill(encoder, 0) != 0 && errno == ESRCH;
    return gone;
}

// How ffmpeg ended is told as it was: its own exit status, 255 (its answer to SIGTERM)
// included, or the signal that killed it; nothing is left behind.
TEST(Record, HowFfmpegEndedIsToldAsItWas)
{
    std::string dir = EnterScratchDir();
    mkdir("bin", 0755);
    mkdir("out", 0755);
    struct {
        const char* Name;
        std::string Encoder;
        int Frames;  // before the show ends; 0: the check fails first
        bool SoundAfter;  // two seconds of sound after the last frame
        std::string Message;
    } const cases[] = {
        {"fails the check", "#!/bin/sh\nexit 255\n", 0, false, "ffmpeg does not work \\(exit status 255\\)"},
        {"ends during the show", StandIn(dir, "exit 255\n"), 100000, false,
         "ffmpeg stopped while recording \\(exit status 255\\)"},
        {"killed during the show", StandIn(dir, "kill -KILL $$\n"), 100000, false,
         "ffmpeg stopped while recording \\(killed by signal 9\\)"},
        {"fails at the end", StandIn(dir, "cat >/dev/null\nexit 255\n"), 20, false,
         "ffmpeg failed while encoding \".*/out/show.mkv\" \\(exit status 255\\)"},
        {"stops taking the sound after the last frame", StandIn(dir, "exec cat >/dev/null 3<&-\n"), 3, true,
         "ffmpeg stopped while recording \\(exit status 0\\)"},
    };
    for (const auto& c : cases) {
        WriteFile("bin/ffmpeg", c.Encoder, true);
        unlink("bin/pid");
        EXPECT_EXIT(
            {
                setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
                std::string message;
                if (int code = ConfigureRecording("out/show.mkv", message); code != -1) {
                    std::fputs(message.c_str(), stderr);
                    std::exit(code);
                }
                if (c.SoundAfter) HostCaptureAudioFormat(44100, 16, 2);
                BiosSetMode13h();
                for (int i = 0; i < c.Frames; i++) KeyWaiting();
                // Once the stand-in has let go of the sound's pipe.
                auto holdsSound = [&] {
                    std::string pid = ReadFile(dir + "/bin/pid");
                    return pid.empty() || FileExists("/proc/" + pid.substr(0, pid.size() - 1) + "/fd/3");
                };
                for (int i = 0; c.SoundAfter && i < 200 && holdsSound(); i++) usleep(10000);
                static const int16_t sound[2 * 630] = {};
                for (int i = 0; c.SoundAfter && i < 140; i++) HostCaptureAudio(reinterpret_cast<const uint8_t*>(sound), 630);
                std::exit(0);
            },
            testing::ExitedWithCode(1), c.Message)
            << c.Name;
        EXPECT_EQ(ListDir(dir + "/out"), std::vector<std::string>{}) << c.Name;
    }
}

// An encoder that takes nothing for the set time, during the show or at its end, or that
// has everything and works no more, is given up: one line, exit 1, the encoder stopped
// and no file left. One that is slow but keeps taking is waited for.
TEST(Record, AStalledEncoderIsGivenUp)
{
    std::string dir = EnterScratchDir();
    mkdir("bin", 0755);
    mkdir("out", 0755);
    const std::string frame = std::to_string(RecordFrameBytes);
    const std::string sound = "cat <&3 >/dev/null &\n";  // for the stand-ins that read it
    struct {
        const char* Name;
        std::string Encoder;
        int Frames;
        int Code;
        std::string Message;
        std::vector<std::string> Kept;
    } const cases[] = {
        {"never reads", StandIn(dir, "exec sleep 100000\n"), 100000, 1,
         "^benice: ffmpeg stopped taking frames for 1 s\n$", {}},
        {"stopped", StandIn(dir, "kill -STOP $$\n"), 100000, 1, "^benice: ffmpeg stopped taking frames for 1 s\n$", {}},
        {"stops reading before the end", StandIn(dir, "head -c $((3 * " + frame + ")) >/dev/null\nexec sleep 100000\n"), 15,
         1, "^benice: ffmpeg stopped taking frames for 1 s\n$", {}},
        {"hangs after the end", StandIn(dir, sound + "cat >/dev/null\nexec sleep 100000\n"), 15, 1,
         "^benice: ffmpeg stopped working for 1 s\n$", {}},
        // Closes the sound's pipe and waits for the end of the frames, which it gets.
        {"stops reading the sound", StandIn(dir, "exec cat >/dev/null 3<&-\n"), 100000, 1,
         "^benice: ffmpeg stopped while recording \\(exit status 0\\)\n$", {}},
        {"slow but steady",
         StandIn(dir, sound + "while [ \"$(head -c " + frame + " | wc -c)\" -gt 0 ]; do sleep 0.3; done\n"), 20, 0,
         "^wrote out/show.mkv: 0.0 MB, 0:00.28, 20 frames\n$", {"show.mkv"}},
    };
    for (const auto& c : cases) {
        WriteFile("bin/ffmpeg", c.Encoder, true);
        unlink("bin/pid");
        EXPECT_EXIT(
            {
                setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
                LauncherOptions options;
                options.RecordFile = "out/show.mkv";
                options.EncoderTimeout = 1;
                std::string message;
                if (ConfigureMachine(options, message) != -1) std::_Exit(10);
                HostCaptureAudioFormat(44100, 16, 2);
                static const int16_t sound[2 * 630] = {};
                BiosSetMode13h();
                for (int i = 0; i < c.Frames; i++) {
                    KeyWaiting();
                    HostCaptureAudio(reinterpret_cast<const uint8_t*>(sound), 630);
                }
                std::exit(0);
            },
            testing::ExitedWithCode(c.Code), c.Message)
            << c.Name;
        EXPECT_EQ(ListDir(dir + "/out"), c.Kept) << c.Name;
        EXPECT_TRUE(EncoderGone(dir)) << c.Name;
        unlink("out/show.mkv");
    }
}

// The hidden work name has room for the process id and its suffix whatever the length of
// the name asked for: up to 235 bytes of the name are kept, cut at a whole UTF-8
// character. Work files of killed runs under the cut name are found too.
TEST(Record, ALongNameGetsAWorkNameThatFits)
{
    std::string dir = EnterScratchDir();
    mkdir("bin", 0755);
    WriteFile("bin/ffmpeg", StandIn(dir, "exec cat >\"$out\"\n"), true);
    pid_t dead = fork();
    if (dead == 0) std::_Exit(0);
    waitpid(dead, nullptr, 0);
    const std::string euro = "\xE2\x82\xAC";  // bytes 234 to 236 of the second name
    struct {
        std::string File, Kept;
    } const cases[] = {
        {std::string(240, 'a') + ".mkv", std::string(235, 'a')},
        {std::string(234, 'b') + euro + std::string(14, 'c') + ".mkv", std::string(234, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.size());
        std::string stale = "." + c.Kept + "." + std::to_string(dead) + ".partial";
        WriteFile(stale, "old");
        pid_t child = fork();
        if (child == 0) {
            setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
            std::string message, error;
            if (ConfigureRecording(c.File, message) != -1) std::_Exit(10);
            std::string work = "." + c.Kept + "." + std::to_string(getpid()) + ".partial";
            if (ListDir(".") != std::vector<std::string>{work, "bin"}) std::_Exit(11);  // the stale one gone
            PlayFramesAndFinish(3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::vector<std::string> kept = {"bin", c.File};
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(ListDir("."), kept);
        EXPECT_EQ(ReadFile(c.File).size(), 3 * RecordFrameBytes);
        unlink(c.File.c_str());
    }
}

// A file under the asked name is kept unless --overwrite says otherwise, also one that
// comes while the show is recorded.
TEST(Record, AnExistingFileIsReplacedOnlyWhenAsked)
{
    std::string dir = EnterScratchDir();
    mkdir("bin", 0755);
    WriteFile("bin/ffmpeg", StandIn(dir, "exec cat >\"$out\"\n"), true);
    setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
    struct {
        const char* Name;
        bool Overwrite, Before, During;
        std::string Message;  // empty: recorded
    } const cases[] = {
        {"there before", false, true, false, "cannot record into \"" + dir + "/show.mkv\": it exists; --overwrite replaces it"},
        {"there before, --overwrite", true, true, false, ""},
        {"came during the show", false, false, true, "cannot write \"" + dir + "/show.mkv\": File exists"},
        {"came during the show, --overwrite", true, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Before) WriteFile("show.mkv", "mine");
        LauncherOptions options;
        options.RecordFile = "show.mkv";
        options.Overwrite = c.Overwrite;
        std::string said;
        int code = RunMachine(options, said, [&c](std::string& error) {
            BiosSetMode13h();
            for (int i = 0; i < 3; i++) KeyWaiting();
            if (c.During) WriteFile("show.mkv", "mine");
            return CaptureFinish(true, error) ? 0 : 1;
        });
        if (c.Message.empty()) {
            EXPECT_EQ(code, 0) << said;
            EXPECT_EQ(ReadFile("show.mkv").size(), 3 * RecordFrameBytes);
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_NE(said.find(c.Message), std::string::npos) << said;
            EXPECT_EQ(ReadFile("show.mkv"), "mine");
        }
        EXPECT_EQ(ListDir("."), (std::vector<std::string>{"bin", "show.mkv"}));
        unlink("show.mkv");
    }
}

// The encoder inherits its two streams and nothing that the run holds open: not the
// frames directory's files, not the logs, not the other ends of its pipes.
TEST(Record, TheEncoderInheritsOnlyItsStreams)
{
    std::string dir = EnterScratchDir();
    mkdir("bin", 0755);
    WriteFile("bin/ffmpeg",
              StandIn(dir, "fds=$(for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink $f)\"; done)\necho \"$fds\" >" +
                               dir + "/fds.txt\nexec cat >/dev/null\n"),
              true);
    EXPECT_EXIT(
        {
            setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
            LauncherOptions options;
            options.RecordFile = "show.mkv";
            options.FramesDir = "out";
            options.TraceFile = "t.csv";
            options.ChecksumsFile = "c.csv";
            std::string message;
            if (ConfigureMachine(options, message) != -1) std::_Exit(10);
            HostCaptureAudioFormat(44100, 16, 2);
            BiosSetMode13h();
            for (int i = 0; i < 5; i++) KeyWaiting();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::string fds = ReadFile("fds.txt");
    EXPECT_EQ(fds.rfind("0 pipe:", 0), 0u) << fds;
    EXPECT_NE(fds.find("\n3 pipe:"), std::string::npos) << fds;
    // The shell holds its script open; nothing else of ours may be there.
    std::istringstream lines(fds);
    for (std::string line; std::getline(lines, line);) {
        bool script = line.find(dir + "/bin/ffmpeg") != std::string::npos;
        EXPECT_TRUE(script || line.find(dir) == std::string::npos) << line;
    }
}
