#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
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
    EXPECT_EXIT(
        {
            setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
            std::string message;
            if (ConfigureRecording("show.webm", message) != -1) std::_Exit(10);
            BiosSetMode13h();
            for (int i = 0; i < 100; i++) KeyWaiting();
            std::_Exit(11);
        },
        testing::ExitedWithCode(1), "Unknown encoder(.|\n)*ffmpeg stopped while recording \\(exit status 1\\)");
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"bin"});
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
            BiosSetMode13h();
            for (int i = 0; i < 5; i++) KeyWaiting();
            std::_Exit(CaptureFinish(true, error) ? 0 : 12);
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
    const std::string answer = "#!/bin/sh\nfor a; do [ \"$a\" = -version ] && exit 0; done\necho $$ >" + dir + "/bin/pid\n";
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
    for (const auto& c : cases) {
        WriteFile("bin/ffmpeg", c.Encoder, true);
        unlink("bin/pid");
        EXPECT_EXIT(
            {
                setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
                std::string message;
                if (ConfigureRecording("out/show.mp4", message) != -1) std::_Exit(10);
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
            testing::ExitedWithCode(c.Code), "benice: recording stopped: out/show.mp4 not written")
            << c.Name;
        EXPECT_EQ(ListDir(dir + "/out"), std::vector<std::string>{}) << c.Name;
        // The encoder is gone too, not left behind reading or sleeping.
        pid_t encoder = pid_t(std::atol(ReadFile("bin/pid").c_str()));
        ASSERT_GT(encoder, 0) << c.Name;
        bool gone = false;
        for (int i = 0; i < 100 && !gone; i++, usleep(20000)) gone = kill(encoder, 0) != 0 && errno == ESRCH;
        EXPECT_TRUE(gone) << c.Name;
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
