#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "platform/host.h"
#include "platform/internal.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform_helpers.h"
#include "video/screen.h"

static std::vector<std::string> ListDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

static void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    PortOut(0x3C8, index);
    PortOut(0x3C9, r);
    PortOut(0x3C9, g);
    PortOut(0x3C9, b);
}

// Files may grow to `bytes` and no further: a write past it fails with EFBIG, as a full
// disk fails with ENOSPC, instead of ending the process.
static void LimitFileSize(rlim_t bytes)
{
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(FramesSink, PngsCarryTheExactIndicesAndTheDacPalette)
{
    std::string dir = EnterScratchDir();
    LauncherOptions options;
    options.FramesDir = "out";
    std::string message;
    ASSERT_EQ(ConfigureMachine(options, message), -1) << message;

    BiosSetMode13h();
    for (uint32_t i = 0; i < 64000; i++) VgaMemory[i] = uint8_t(i % 253);
    SetDac(0, 0, 0, 0);
    SetDac(1, 63, 32, 1);
    SetDac(252, 16, 48, 15);
    KeyWaiting();

    SetUnchained400();
    for (uint32_t o = 0; o < 32000; o++) VgaMemory[o] = uint8_t(o / 80);
    KeyWaiting();
    std::string error;
    ASSERT_TRUE(CaptureFinish(true, error)) << error;

    EXPECT_EQ(ListDir(dir + "/out"), (std::vector<std::string>{"frame-000001.png", "frame-000002.png"}));
    PngImage a = ReadPng(dir + "/out/frame-000001.png");
    ASSERT_TRUE(a.Ok);
    ASSERT_EQ(a.Width, 320u);
    ASSERT_EQ(a.Height, 200u);
    for (uint32_t i = 0; i < 64000; i++) ASSERT_EQ(a.Pixels[i], i % 253) << i;
    ASSERT_EQ(a.Palette.size(), 256u);
    struct {
        int Index, R, G, B;
    } const colours[] = {{0, 0, 0, 0}, {1, 255, 130, 4}, {252, 65, 195, 60}, {40, 255, 0, 0}};
    for (const auto& c : colours) {
        EXPECT_EQ(a.Palette[c.Index].red, c.R) << c.Index;
        EXPECT_EQ(a.Palette[c.Index].green, c.G) << c.Index;
        EXPECT_EQ(a.Palette[c.Index].blue, c.B) << c.Index;
    }

    PngImage b = ReadPng(dir + "/out/frame-000002.png");
    ASSERT_TRUE(b.Ok);
    ASSERT_EQ(b.Height, 400u);
    for (uint32_t y = 0; y < 400; y += 7)
        for (uint32_t x = 0; x < 320; x++) ASSERT_EQ(b.At(x, y), uint8_t(y)) << x << "," << y;
    // The mode set cleared memory, so the unchained picture's lines 0..399 are all there is.
    EXPECT_EQ(b.Palette[1].red, 255);
}

TEST(FramesSink, AFrameThatCannotBeWrittenEndsTheRun)
{
    std::string dir = EnterScratchDir();
    EXPECT_EXIT(
        {
            LauncherOptions options;
            options.FramesDir = "out";
            std::string message;
            if (ConfigureMachine(options, message) != -1) std::_Exit(10);
            mkdir("out/frame-000002.png", 0755);  // taken by a directory
            BiosSetMode13h();
            // Frames are written behind the show: the failure may be seen frames later,
            // or only as the show ends, and it still ends the run.
            for (int i = 0; i < 50; i++) KeyWaiting();
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "^benice: cannot write \".*/out/frame-000002.png\": Is a directory\n"
        "benice: incomplete frame set in out: 1 frame, no audio.wav, 0.0 MB\n$");
    // The frames written after the failed one are gone; the directory in its way stays.
    EXPECT_EQ(ListDir(dir + "/out"), (std::vector<std::string>{"frame-000001.png", "frame-000002.png"}));
}

// Frames finish out of order: a later frame that fails first must not hide an earlier
// failure that is still being written.
TEST(FramesSink, TheReportNamesTheFirstFrameThatFailed)
{
    std::string dir = EnterScratchDir();
    EXPECT_EXIT(
        {
            LimitFileSize(16384);
            LauncherOptions options;
            options.FramesDir = "out";
            std::string message;
            if (ConfigureMachine(options, message) != -1) std::_Exit(10);
            // Frame 2 takes its time and fails on writing; the frames after it fail at once.
            for (int n = 3; n <= 40; n++) {
                char name[32];
                std::snprintf(name, sizeof name, "out/frame-%06d.png", n);
                mkdir(name, 0755);
            }
            BiosSetMode13h();
            uint32_t noise = 1;
            for (uint32_t n = 1; n <= 40; n++) {
                for (uint32_t i = 0; i < 64000; i++)
                    VgaMemory[i] = n == 2 ? uint8_t((noise = noise * 1664525u + 1013904223u) >> 24) : 0;
                KeyWaiting();
            }
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "^benice: cannot write \".*/out/frame-000002.png\": File too large\n"
        "benice: incomplete frame set in out: 1 frame, no audio.wav, 0.0 MB\n$");
}

TEST(FramesSink, EveryFrameOfALongRunHoldsItsOwnPicture)
{
    std::string dir = EnterScratchDir();
    LauncherOptions options;
    options.FramesDir = "out";
    std::string message;
    ASSERT_EQ(ConfigureMachine(options, message), -1) << message;
    BiosSetMode13h();
    const uint32_t frames = 300;
    for (uint32_t n = 1; n <= frames; n++) {
        for (uint32_t i = 0; i < 64000; i++) VgaMemory[i] = uint8_t(n + i / 320);
        SetDac(uint8_t(n), uint8_t(n % 64), 0, 0);
        KeyWaiting();
    }
    std::string error;
    ASSERT_TRUE(CaptureFinish(true, error)) << error;
    ASSERT_EQ(ListDir(dir + "/out").size(), frames);
    for (uint32_t n = 1; n <= frames; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "/out/frame-%06u.png", n);
        PngImage image = ReadPng(dir + name);
        ASSERT_TRUE(image.Ok) << name;
        for (uint32_t y = 0; y < 200; y += 13) ASSERT_EQ(image.At(7, y), uint8_t(n + y)) << name << " line " << y;
        ASSERT_EQ(image.Palette[n % 256].red, Dac8(uint8_t(n % 64))) << name;
    }
}

// The last line names the directory as the user gave it, with the bytes of every file
// in MB and the show's time at its last frame.
TEST(FramesSink, ACompleteSetEndsWithOneLineSayingWhatWasWritten)
{
    std::string dir = EnterScratchDir();
    RunResult r = RunCommand("cd " + dir + " && " + BENICE_BINARY + " --data " + BENICE_SOURCE_DIR +
                             "/data --frames out --press-key-at 1 --seed 1 --trace t.csv </dev/null");
    ASSERT_EQ(r.Code, 0) << r.Output;
    uint64_t bytes = 0, frames = 0;
    for (const std::string& name : ListDir(dir + "/out")) {
        bytes += ReadFile(dir + "/out/" + name).size();
        frames += name.rfind("frame-", 0) == 0;
    }
    std::string trace = ReadFile(dir + "/t.csv");
    size_t last = trace.rfind('\n', trace.size() - 2) + 1;
    size_t time = trace.find(',', last) + 1;
    ASSERT_EQ(std::stoull(trace.substr(last)), frames);
    uint64_t ms = std::stoull(trace.substr(time));
    char line[128];
    std::snprintf(line, sizeof line, "wrote out: %llu frames and audio.wav, %.1f MB, %llu:%02llu.%02llu\n",
                  (unsigned long long)frames, double(bytes) / 1e6, (unsigned long long)(ms / 60000),
                  (unsigned long long)(ms / 1000 % 60), (unsigned long long)(ms / 10 % 100));
    ASSERT_GE(r.Output.size(), std::strlen(line));
    EXPECT_EQ(r.Output.substr(r.Output.size() - std::strlen(line)), line) << r.Output;
    EXPECT_EQ(r.Output.find("wrote "), r.Output.size() - std::strlen(line)) << "said once";
}

TEST(FramesSink, AudioWavHoldsWhatWasCaptured)
{
    std::string dir = EnterScratchDir();
    LauncherOptions options;
    options.FramesDir = "out";
    std::string message;
    ASSERT_EQ(ConfigureMachine(options, message), -1) << message;
    ASSERT_TRUE(HostCapturesAudio());
    HostCaptureAudioFormat(22050);
    std::vector<int16_t> samples(2 * 5000);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = int16_t(i * 37 - 20000);
    HostCaptureAudio(samples.data(), 3000);
    HostCaptureAudio(samples.data() + 6000, 2000);
    std::string error;
    ASSERT_TRUE(CaptureFinish(true, error)) << error;

    std::string wav = ReadFile(dir + "/out/audio.wav");
    ASSERT_EQ(wav.size(), 44u + 5000 * 4);
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; i--) v = v << 8 | uint8_t(wav[at + i]);
        return v;
    };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le(4, 4), 36u + 20000);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(20, 2), 1u);      // PCM
    EXPECT_EQ(le(22, 2), 2u);      // stereo
    EXPECT_EQ(le(24, 4), 22050u);
    EXPECT_EQ(le(34, 2), 16u);
    EXPECT_EQ(le(40, 4), 20000u);
    EXPECT_EQ(0, std::memcmp(wav.data() + 44, samples.data(), 20000));
}

static uint32_t LittleEndian(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// Every output stream is checked: a write that fails ends the run through the shutdown
// path, naming the file and the system's reason, exit 1; what is kept is whole.
TEST(Outputs, AFailedWriteEndsTheRunWithThePathAndTheReason)
{
    struct {
        const char* Name;
        std::string Frames, Trace;
        rlim_t FileLimit;  // 0: none
        uint32_t NoisyFrame;   // a frame that compresses badly; 0: none
        size_t AudioPerFrame;  // stereo sample frames captured after each frame
        std::string Message;
        std::vector<std::string> Kept;
    } const cases[] = {
        {"trace on a full device", "", "/dev/full", 0, 0, 0,
         "^benice: cannot write the trace \"/dev/full\": No space left on device\n$", {}},
        {"audio past the size limit", "out", "", 65536, 0, 2520,
         "^benice: cannot write \".*/out/audio.wav\": File too large\n"
         "benice: incomplete frame set in out: [0-9]+ frames and audio.wav of 0:00.37, 0.[0-9] MB\n$",
         {}},
        {"a frame past the size limit", "out", "", 32768, 2, 0,
         "^benice: cannot write \".*/out/frame-000002.png\": File too large\n"
         "benice: incomplete frame set in out: 1 frame and audio.wav of 0:00.00, 0.0 MB\n$",
         {"audio.wav", "frame-000001.png"}},
    };
    for (const auto& c : cases) {
        std::string dir = EnterScratchDir();
        EXPECT_EXIT(
            {
                if (c.FileLimit) LimitFileSize(c.FileLimit);
                LauncherOptions options;
                options.Headless = true;
                options.FramesDir = c.Frames;
                options.TraceFile = c.Trace;
                std::string message;
                if (ConfigureMachine(options, message) != -1) std::_Exit(10);
                if (HostCapturesAudio()) HostCaptureAudioFormat(44100);
                std::vector<int16_t> sound(2 * 2520, 1234);
                BiosSetMode13h();
                uint32_t noise = 1;
                for (uint32_t n = 1; n <= 400; n++) {
                    for (uint32_t i = 0; i < 64000; i++)
                        VgaMemory[i] = n == c.NoisyFrame ? uint8_t((noise = noise * 1664525u + 1013904223u) >> 24) : 0;
                    KeyWaiting();
                    if (c.AudioPerFrame) HostCaptureAudio(sound.data(), c.AudioPerFrame);
                }
                std::exit(0);
            },
            testing::ExitedWithCode(1), c.Message)
            << c.Name;
        if (c.Frames.empty()) continue;
        std::vector<std::string> names = ListDir(dir + "/out");
        if (!c.Kept.empty()) {
            EXPECT_EQ(names, c.Kept) << c.Name;
        }
        // audio.wav ends on a whole sample frame, and its header counts what it holds.
        std::string wav = ReadFile(dir + "/out/audio.wav");
        ASSERT_GE(wav.size(), 44u) << c.Name;
        EXPECT_EQ((wav.size() - 44) % 4, 0u) << c.Name;
        EXPECT_EQ(LittleEndian(wav, 4), wav.size() - 8) << c.Name;
        EXPECT_EQ(LittleEndian(wav, 40), wav.size() - 44) << c.Name;
    }
}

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
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(saved_) << c.Failing;
        EXPECT_EQ(error, "cannot write \"" + dir + "/" + c.Failing + "\": File too large");
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{}) << c.Failing;
    }
    signal(SIGXFSZ, SIG_DFL);
}

TEST(Screenshot, NumberedNamesNeverOverwrite)
{
    std::string dir = EnterScratchDir();
    static DisplayFrame frame;
    frame.Width = 320;
    frame.Height = 200;
    for (uint32_t y = 0; y < 400; y++)
        for (uint32_t x = 0; x < 320; x++) frame.Pixels[y * 320 + x] = uint8_t(x + 3 * y);
    frame.Palette[5][0] = 63;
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
        for (uint32_t y = 0; y < 1200; y += 7)
            for (uint32_t x = 0; x < 1600; x += 3) ASSERT_EQ(b.At(x, y), uint8_t(x / 5 + 3 * (y / rowScale))) << x << "," << y;
        EXPECT_EQ(b.Palette[5].red, 255);
    }
    PngImage tall = ReadPng("benice-0004.png");
    EXPECT_EQ(tall.Height, 400u);
    EXPECT_FALSE(SaveScreenshot(frame, dir + "/no-such-dir", name, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

TEST(Record, FfmpegArgumentVectors)
{
    std::vector<std::string> v = RecordVideoArguments("mkv", 35, "/d/.x.video");
    auto has = [&](const std::vector<std::string>& a, std::vector<std::string> seq) {
        return std::search(a.begin(), a.end(), seq.begin(), seq.end()) != a.end();
    };
    EXPECT_EQ(v.front(), "ffmpeg");
    EXPECT_EQ(v.back(), "/d/.x.video");
    EXPECT_TRUE(has(v, {"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", "320x400", "-framerate", "35", "-i", "pipe:0"}));
    EXPECT_TRUE(has(v, {"-vf", "scale=1600:1200:flags=neighbor"}));
    struct {
        const char* Container;
        std::vector<std::string> Video, Audio;
        const char* Muxer;
    } const cases[] = {
        {"mp4", {"-c:v", "libx264"}, {"-c:a", "aac"}, "mp4"},
        {"mkv", {"-c:v", "libx264"}, {"-c:a", "flac"}, "matroska"},
        {"webm", {"-c:v", "libvpx-vp9"}, {"-c:a", "libopus"}, "webm"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> video = RecordVideoArguments(c.Container, 70, "out");
        std::vector<std::string> mux = RecordMuxArguments(c.Container, "v", "a.wav", "out");
        EXPECT_TRUE(has(video, c.Video)) << c.Container;
        EXPECT_TRUE(has(video, {"-f", c.Muxer, "out"})) << c.Container;
        EXPECT_TRUE(has(mux, {"-i", "v", "-i", "a.wav", "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"})) << c.Container;
        EXPECT_TRUE(has(mux, c.Audio)) << c.Container;
        EXPECT_TRUE(has(mux, {"-f", c.Muxer, "out"})) << c.Container;
    }
    EXPECT_TRUE(has(RecordMuxArguments("webm", "v", "a", "o"), {"-ar", "48000"}));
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
    HostCaptureAudioFormat(44100);
    std::vector<int16_t> tone(2 * 44100 / 35);
    for (size_t i = 0; i < tone.size(); i++) tone[i] = int16_t((i / 2 % 100) * 300 - 15000);
    BiosSetMode13h();
    for (int i = 0; i < 20; i++) {
        for (uint32_t o = 0; o < 64000; o++) VgaMemory[o] = uint8_t(o / 320 + i);
        KeyWaiting();
        HostCaptureAudio(tone.data(), tone.size() / 2);
    }
    SetUnchained400();
    for (int i = 0; i < 15; i++) {
        KeyWaiting();
        HostCaptureAudio(tone.data(), tone.size() / 2);
    }
    // Nothing under the asked name until the run has ended well.
    EXPECT_FALSE(FileExists("show.mkv"));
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

TEST(Progress, LineShowsPositionFramesAndTimes)
{
    struct {
        uint16_t Position, Row;
        uint64_t Frames, ElapsedMs;
        const char* Line;
    } const cases[] = {
        {0, 0, 1, 0, "position  0/28 [--------------------] frame 1, elapsed 0:00, remaining -:--"},
        {7, 0, 4000, 10000, "position  7/28 [#####---------------] frame 4000, elapsed 0:10, remaining 0:30"},
        {14, 32, 9000, 61000, "position 14/28 [##########----------] frame 9000, elapsed 1:01, remaining 0:56"},
        {28, 0, 15000, 3725000, "position 28/28 [####################] frame 15000, elapsed 1:02:05, remaining 0:00"},
        {30, 99, 16000, 1000, "position 30/28 [####################] frame 16000, elapsed 0:01, remaining 0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatProgress(c.Position, c.Row, c.Frames, c.ElapsedMs), c.Line);
}
