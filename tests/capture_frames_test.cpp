/*
 * Captured output is checked here by reading the written files back. A test configures a machine
 * with a frames directory, sets a video mode, fills video memory and calls KeyWaiting, and each
 * such call captures one frame. The order matters: the machine is configured before anything is
 * drawn, and the audio format is given before any samples. Runs that should succeed in-process
 * call CaptureFinish before their files are read, while runs that should end the process happen in
 * a death-test child, and the parent then inspects the scratch directory the child shared with it.
 * One test runs the built program itself and compares its closing line with the files it left.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "capture_helpers.h"
#include "platform/capture/capture.h"
#include "platform/host.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform_helpers.h"
#include "video/screen.h"

// The machine of a `--frames out` run: -1 when it is up, as ConfigureMachine says.
static int ConfigureFramesRun(std::string& message)
{
    LauncherOptions options;
    options.FramesDir = "out";
    return ConfigureMachine(options, message);
}

// The frames directory is made before the logs are opened, so the logs may go into it.
TEST(FramesSink, TheTraceAndChecksumsMayGoIntoTheFramesDirectory)
{
    // The relative "out" used below and dir + "/out" name the same directory, because the scratch
    // directory is also the working directory, which the child inherits.
    std::string dir = EnterScratchDir();
    // The body runs in a child process, so exiting there leaves the test running. _Exit(10) marks
    // a refused setup apart from the expected code, and std::exit, unlike _Exit, runs the exit
    // handlers.
    EXPECT_EXIT(
        {
            LauncherOptions options;
            options.FramesDir = "out";
            options.TraceFile = "out/t.csv";
            options.ChecksumsFile = "out/c.csv";
            std::string message;
            if (ConfigureMachine(options, message) != -1) std::_Exit(10);
            BiosSetMode13h();
            KeyWaiting();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // One KeyWaiting gives one row: frame 1 at time 0, with an empty scene.
    EXPECT_EQ(ReadFile(dir + "/out/t.csv"), "frame,time_ms,scene,position,row\n1,0.000,,0,0\n");
    std::string checksums = ReadFile(dir + "/out/c.csv");
    EXPECT_EQ(checksums.substr(0, checksums.find('\n') + 1), "frame,time_ms,scene,position,row,pixels_crc,dac_crc\n");
    // Two newlines are the header and the single frame's row.
    EXPECT_EQ(std::count(checksums.begin(), checksums.end(), '\n'), 2);
}

TEST(FramesSink, PngsCarryTheExactIndicesAndTheDacPalette)
{
    std::string dir = EnterScratchDir();
    std::string message;
    ASSERT_EQ(ConfigureFramesRun(message), -1) << message;

    BiosSetMode13h();
    for (uint32_t i = 0; i < 64000; i++) VgaMemory[i] = uint8_t(i % 253);
    SetDac(0, 0, 0, 0);
    // DAC components have 6 bits, 0 to 63. These are chosen so that the widening to 8 bits checked
    // below shows its exact rule.
    SetDac(1, 63, 32, 1);
    SetDac(252, 16, 48, 15);
    KeyWaiting();

    SetUnchained400();
    for (uint32_t o = 0; o < 32000; o++) VgaMemory[o] = uint8_t(o / 80);
    KeyWaiting();
    std::string error;
    // Finishing comes before any file is read, since frames are written behind the show and could
    // still be under way.
    ASSERT_TRUE(CaptureFinish(true, error)) << error;

    // No audio format was given, so there is no audio.wav in the list.
    EXPECT_EQ(ListDir(dir + "/out"), (std::vector<std::string>{"frame-000001.png", "frame-000002.png"}));
    PngImage a = ReadPng(dir + "/out/frame-000001.png");
    ASSERT_TRUE(a.Ok);
    ASSERT_EQ(a.Width, 320u);
    ASSERT_EQ(a.Height, 200u);
    for (uint32_t i = 0; i < 64000; i++) ASSERT_EQ(a.Pixels[i], i % 253) << i;
    ASSERT_EQ(a.Palette.size(), 256u);
    // The widening is v * 4 + v / 16: 32 gives 128 + 2 = 130 and 48 gives 192 + 3 = 195, where
    // scaling by 255 / 63 would round to 194. Entry 40 is never set here, so its red comes from
    // the palette the mode set loads.
    struct {
        int Index, R, G, B;
    } const colours[] = {{0, 0, 0, 0}, {1, 255, 130, 4}, {252, 65, 195, 60}, {40, 255, 0, 0}};
    for (const auto& c : colours) {
        EXPECT_EQ(a.Palette[c.Index].red, c.R) << c.Index;
        EXPECT_EQ(a.Palette[c.Index].green, c.G) << c.Index;
        EXPECT_EQ(a.Palette[c.Index].blue, c.B) << c.Index;
    }

    // The second picture has the same width but twice the lines. Its palette must still hold the
    // red given to entry 1 before the first frame, as the change to 400 lines leaves the DAC
    // alone.
    PngImage b = ReadPng(dir + "/out/frame-000002.png");
    ASSERT_TRUE(b.Ok);
    ASSERT_EQ(b.Height, 400u);
    // Steps of 7 still reach the last line, 399 = 57 * 7, where the expected value has wrapped to
    // 143.
    for (uint32_t y = 0; y < 400; y += 7)
        for (uint32_t x = 0; x < 320; x++) ASSERT_EQ(b.At(x, y), uint8_t(y)) << x << "," << y;
    // The mode set cleared memory, so the unchained picture's lines 0..399 are all there is.
    EXPECT_EQ(b.Palette[1].red, 255);
}

TEST(FramesSink, AFrameThatCannotBeWrittenEndsTheRun)
{
    // The directory standing in for frame 2 is made only after the machine is configured: "out"
    // exists from then on, and a directory already holding frame names would be refused at the
    // start.
    std::string dir = EnterScratchDir();
    EXPECT_EXIT(
        {
            std::string message;
            if (ConfigureFramesRun(message) != -1) std::_Exit(10);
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
    // A blank picture compresses to well under 16384 bytes, while 64000 bytes of noise cannot, so
    // only frame 2 runs into the limit. Later frames meet a directory of their own name and fail
    // without writing anything, most likely before frame 2 does. The report must still name frame
    // 2 and count the one good frame before it.
    std::string dir = EnterScratchDir();
    EXPECT_EXIT(
        {
            LimitFileSize(16384);
            std::string message;
            if (ConfigureFramesRun(message) != -1) std::_Exit(10);
            // Frame 2 takes its time and fails on writing; the frames after it fail at once.
            for (int n = 3; n <= 40; n++) {
                char name[32];
                std::snprintf(name, sizeof name, "out/frame-%06d.png", n);
                mkdir(name, 0755);
            }
            BiosSetMode13h();
            uint32_t noise = 1;
            for (uint32_t n = 1; n <= 40; n++) {
                // The generator steps only while frame 2 is drawn and starts from a fixed seed, so
                // the noise is the same in every run. The top byte is used because the low bits of
                // such a generator repeat after short periods.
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

// Neighbouring frames differ in every pixel and in one palette entry, so a frame written from
// memory that the show had already drawn over would be caught.
TEST(FramesSink, EveryFrameOfALongRunHoldsItsOwnPicture)
{
    std::string dir = EnterScratchDir();
    std::string message;
    ASSERT_EQ(ConfigureFramesRun(message), -1) << message;
    BiosSetMode13h();
    const uint32_t frames = 300;
    for (uint32_t n = 1; n <= frames; n++) {
        for (uint32_t i = 0; i < 64000; i++) VgaMemory[i] = uint8_t(n + i / 320);
        // With 300 frames the entry number wraps as well: frame 300 sets entry 44 to red 300 % 64
        // = 44.
        SetDac(uint8_t(n), uint8_t(n % 64), 0, 0);
        KeyWaiting();
    }
    std::string error;
    ASSERT_TRUE(CaptureFinish(true, error)) << error;
    // No audio format was given, so the directory holds the frames and nothing else.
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
        // The sum takes in audio.wav too, but only names starting with "frame-" are counted as
        // frames.
        bytes += ReadFile(dir + "/out/" + name).size();
        frames += name.rfind("frame-", 0) == 0;
    }
    std::string trace = ReadFile(dir + "/t.csv");
    // The search starts before the final newline, so it finds the one ending the row before the
    // last; the next character starts the last row.
    size_t last = trace.rfind('\n', trace.size() - 2) + 1;
    size_t time = trace.find(',', last) + 1;
    // stoull stops at the comma, so this reads the frame number of the last row, which must equal
    // the number of PNG files.
    ASSERT_EQ(std::stoull(trace.substr(last)), frames);
    uint64_t ms = std::stoull(trace.substr(time));
    char line[128];
    // Times are cut, not rounded: 61239 ms gives 1:01.23. A megabyte is 1000000 bytes.
    std::snprintf(line, sizeof line, "wrote out: %llu frames and audio.wav, %.1f MB, %llu:%02llu.%02llu\n",
                  (unsigned long long)frames, double(bytes) / 1e6, (unsigned long long)(ms / 60000),
                  (unsigned long long)(ms / 1000 % 60), (unsigned long long)(ms / 10 % 100));
    // Without this check a shorter output would make the unsigned subtraction below wrap, and
    // substr would throw.
    ASSERT_GE(r.Output.size(), std::strlen(line));
    EXPECT_EQ(r.Output.substr(r.Output.size() - std::strlen(line)), line) << r.Output;
    // The first "wrote " in the whole output must be the one that starts the last line.
    EXPECT_EQ(r.Output.find("wrote "), r.Output.size() - std::strlen(line)) << "said once";
}

TEST(FramesSink, AudioWavHoldsWhatWasCaptured)
{
    std::string dir = EnterScratchDir();
    std::string message;
    ASSERT_EQ(ConfigureFramesRun(message), -1) << message;
    ASSERT_TRUE(HostCapturesAudio());
    HostCaptureAudioFormat(22050, 16, 2);
    // A 16-bit stereo sample frame takes 4 bytes, so this is 5000 sample frames.
    std::vector<uint8_t> samples(4 * 5000);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = uint8_t(i * 37 + 11);
    // The count is in sample frames, not bytes: 3000 of them end at byte 12000, where the next
    // call goes on. The file must join both pieces without a gap.
    HostCaptureAudio(samples.data(), 3000);
    HostCaptureAudio(samples.data() + 12000, 2000);
    std::string error;
    ASSERT_TRUE(CaptureFinish(true, error)) << error;

    std::string wav = ReadFile(dir + "/out/audio.wav");
    ASSERT_EQ(wav.size(), 44u + 5000 * 4);
    // Reads a little-endian field from its highest byte down: 22050 is 0x5622, stored as 22 56.
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; i--) v = v << 8 | uint8_t(wav[at + i]);
        return v;
    };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 + 20000 - 8.
    EXPECT_EQ(le(4, 4), 36u + 20000);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(20, 2), 1u);      // PCM
    EXPECT_EQ(le(22, 2), 2u);      // stereo
    EXPECT_EQ(le(24, 4), 22050u);
    EXPECT_EQ(le(34, 2), 16u);
    EXPECT_EQ(le(40, 4), 20000u);
    EXPECT_EQ(0, std::memcmp(wav.data() + 44, samples.data(), 20000));
}

// Reads four bytes, so `at` + 3 must lie inside the string. The cast to uint8_t comes first
// because char may be signed, and a byte of 0x80 or more would then spread ones over the higher
// bits.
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
        // Zero matches no frame because the frames are counted from 1.
        uint32_t NoisyFrame;   // a frame that compresses badly; 0: none
        size_t AudioPerFrame;  // stereo sample frames captured after each frame
        std::string Message;
        // Empty means the names are not compared, as the number of frames that got written before
        // the audio failed can vary.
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
    // The audio case fails at a known length: 65536 - 44 leaves 65492 bytes, or 16373 sample
    // frames, which at 44100 Hz last 0.37 s. Each frame adds 10080 bytes, so the seventh piece
    // crosses the limit.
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
                if (HostCapturesAudio()) HostCaptureAudioFormat(44100, 16, 2);
                std::vector<int16_t> sound(2 * 2520, 1234);
                BiosSetMode13h();
                uint32_t noise = 1;
                for (uint32_t n = 1; n <= 400; n++) {
                    for (uint32_t i = 0; i < 64000; i++)
                        VgaMemory[i] = n == c.NoisyFrame ? uint8_t((noise = noise * 1664525u + 1013904223u) >> 24) : 0;
                    KeyWaiting();
                    if (c.AudioPerFrame) HostCaptureAudio(reinterpret_cast<const uint8_t*>(sound.data()), c.AudioPerFrame);
                }
                std::exit(0);
            },
            testing::ExitedWithCode(1), c.Message)
            << c.Name;
        // Without a frames directory there is no audio.wav to look at.
        if (c.Frames.empty()) continue;
        std::vector<std::string> names = ListDir(dir + "/out");
        if (!c.Kept.empty()) {
            EXPECT_EQ(names, c.Kept) << c.Name;
        }
        // audio.wav ends on a whole sample frame, and its header counts what it holds.
        std::string wav = ReadFile(dir + "/out/audio.wav");
        // The header must be complete before its fields at 4 and 40 are read. In the frame case it
        // is all there is, with a data size of 0.
        ASSERT_GE(wav.size(), 44u) << c.Name;
        EXPECT_EQ((wav.size() - 44) % 4, 0u) << c.Name;
        EXPECT_EQ(LittleEndian(wav, 4), wav.size() - 8) << c.Name;
        EXPECT_EQ(LittleEndian(wav, 40), wav.size() - 44) << c.Name;
    }
}

// With 8-bit mono a sample frame is one byte, so a writer that assumed 16-bit stereo would get
// both the header fields and the data length wrong.
TEST(FramesSink, AudioWavTakesTheOutputMode)
{
    std::string dir = EnterScratchDir();
    std::string message;
    ASSERT_EQ(ConfigureFramesRun(message), -1) << message;
    HostCaptureAudioFormat(11025, 8, 1);
    std::vector<uint8_t> samples(700);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = uint8_t(i * 13);
    HostCaptureAudio(samples.data(), 700);
    std::string error;
    ASSERT_TRUE(CaptureFinish(true, error)) << error;

    std::string wav = ReadFile(dir + "/out/audio.wav");
    ASSERT_EQ(wav.size(), 44u + 700);
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; i--) v = v << 8 | uint8_t(wav[at + i]);
        return v;
    };
    EXPECT_EQ(le(4, 4), 36u + 700);
    EXPECT_EQ(le(22, 2), 1u);       // mono
    EXPECT_EQ(le(24, 4), 11025u);
    EXPECT_EQ(le(28, 4), 11025u);   // bytes a second
    EXPECT_EQ(le(32, 2), 1u);       // bytes a frame
    EXPECT_EQ(le(34, 2), 8u);
    EXPECT_EQ(le(40, 4), 700u);
    EXPECT_EQ(0, std::memcmp(wav.data() + 44, samples.data(), 700));
}

// A quit request during --frames stops the run as it does a recording: the frames so far
// stay, said to be an incomplete set, with the exit of the quit.
TEST(FramesSink, AQuitRequestStopsTheRunAndSaysTheSetIsIncomplete)
{
    // The exit code is 128 plus the signal number: 2 for SIGINT, 15 for SIGTERM.
    struct {
        int Signal, Code;
    } const cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        std::string dir = EnterScratchDir();
        EXPECT_EXIT(
            {
                std::string message;
                if (ConfigureFramesRun(message) != -1) std::_Exit(10);
                HostCaptureAudioFormat(44100, 16, 2);
                static const int16_t sound[2 * 630] = {};
                BiosSetMode13h();
                // The show goes on until a key, as the show does.
                for (int n = 1; !KeyWaiting(); n++) {
                    // The frame is captured by the loop condition and its sound by the body, so
                    // five rounds give 5 * 630 = 3150 sample frames, 0.07 s at 44100 Hz.
                    HostCaptureAudio(reinterpret_cast<const uint8_t*>(sound), 630);
                    // The signal is sent after five frames; the next KeyWaiting captures the sixth
                    // and the run ends there, hence six frames but only five pieces of sound.
                    if (n == 5) kill(getpid(), c.Signal);
                }
                std::exit(0);
            },
            testing::ExitedWithCode(c.Code),
            "^benice: incomplete frame set in out: 6 frames and audio.wav of 0:00.07, 0.0 MB\n$")
            << c.Signal;
        std::vector<std::string> names = ListDir(dir + "/out");
        // Six frames and audio.wav, which sorts first.
        EXPECT_EQ(names.size(), 7u);
        EXPECT_EQ(names.front(), "audio.wav");
        EXPECT_EQ(names.back(), "frame-000006.png");
    }
}

// A directory that holds a frame set is refused unless --overwrite, which replaces the
// whole set: no frame of a longer earlier run stays behind the new one. Other files stay.
TEST(FramesSink, AnEarlierSetIsReplacedOnlyWhenAsked)
{
    // Kept in sorted order, because it is compared directly with what ListDir returns. The
    // seven-digit name belongs to a set too and must go with the rest, whereas in the last case
    // below "frame-1.png" and a .jpg do not count as frames.
    const std::vector<std::string> earlier = {"audio.wav", "frame-000001.png", "frame-000002.png", "frame-000009.png",
                                              "frame-1000000.png", "notes.txt"};
    struct {
        const char* Name;
        std::vector<std::string> Before;
        bool Overwrite;
        std::vector<std::string> After;  // empty: refused, the directory as it was
    } const cases[] = {
        {"an earlier set", earlier, false, {}},
        {"only its sound", {"audio.wav"}, false, {}},
        {"an earlier set, --overwrite", earlier, true,
         {"audio.wav", "frame-000001.png", "frame-000002.png", "frame-000003.png", "notes.txt"}},
        {"no set", {"frame-1.png", "frame-000001.jpg", "notes.txt"}, false,
         {"audio.wav", "frame-000001.jpg", "frame-000001.png", "frame-000002.png", "frame-000003.png", "frame-1.png",
          "notes.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string dir = EnterScratchDir();
        mkdir("out", 0755);
        // The same known content in every file shows later which ones were replaced and which were
        // left alone.
        for (const std::string& name : c.Before) WriteFile("out/" + name, "old");
        LauncherOptions options;
        options.FramesDir = "out";
        options.Overwrite = c.Overwrite;
        std::string said;
        // The child keeps each case's machine out of the test process. Code 11 tells a failed
        // finish from a refusal, which gives 1.
        int code = RunMachine(options, said, [](std::string& error) {
            HostCaptureAudioFormat(44100, 16, 2);
            BiosSetMode13h();
            for (int i = 0; i < 3; i++) KeyWaiting();
            return CaptureFinish(true, error) ? 0 : 11;
        });
        if (c.After.empty()) {
            EXPECT_EQ(code, 1);
            // The message gives the full path although the option was the relative "out".
            EXPECT_EQ(said, "benice: cannot write the frames into \"" + dir +
                                "/out\": it holds frames already; --overwrite replaces them\n");
            EXPECT_EQ(ListDir(dir + "/out"), c.Before);
            for (const std::string& name : c.Before) EXPECT_EQ(ReadFile("out/" + name), "old") << name;
        } else {
            EXPECT_EQ(code, 0) << said;
            EXPECT_EQ(ListDir(dir + "/out"), c.After);
            EXPECT_NE(ReadFile("out/frame-000001.png"), "old");
            EXPECT_EQ(ReadFile("out/notes.txt"), "old");
        }
    }
}
