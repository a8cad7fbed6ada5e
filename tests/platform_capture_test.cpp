/*
 * Checks what a run leaves on disk and says on the terminal: numbered PNG frames with audio.wav,
 * trace and checksum logs, screenshots, and videos made by ffmpeg. A capture test configures the
 * machine, sets a video mode, fills VgaMemory and the DAC, calls KeyWaiting once for each frame it
 * wants, hands over sound after announcing its format, and closes with CaptureFinish or the
 * process's exit. Runs that must end the process or need their own machine, environment or limits
 * happen in a child, and the parent then judges exit code, message and files. Relative names
 * depend on EnterScratchDir having made the scratch directory the current one. The remaining tests
 * compare argument lists and text lines without running anything.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <thread>

#include <algorithm>
#include <cstring>

#include "platform/host.h"
#include "platform/internal.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform_helpers.h"
#include "video/screen.h"

// Sorted, because readdir promises no order and callers compare whole lists. Hidden files are
// included, so a leftover work file shows up. A directory that cannot be opened gives the same
// empty list as an empty one.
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

// The index goes to 3C8h, then red, green and blue to 3C9h in that order. Components are six-bit,
// 0 to 63.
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
    // The default action of SIGXFSZ ends the process; with the signal ignored, write returns the
    // error instead.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit changes. The hard limit stays where it was, so the process can raise the
    // soft one again, as the screenshot test does after each case.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// The machine of a `--frames out` run: -1 when it is up, as ConfigureMachine says.
static int ConfigureFramesRun(std::string& message)
{
    LauncherOptions options;
    // A relative name, so the caller must have entered its scratch directory first.
    options.FramesDir = "out";
    return ConfigureMachine(options, message);
}

// The frames directory is made before the logs are opened, so the logs may go into it.
TEST(FramesSink, TheTraceAndChecksumsMayGoIntoTheFramesDirectory)
{
    std::string dir = EnterScratchDir();
    // std::exit runs the exit handlers, which is how this child finishes its logs without calling
    // CaptureFinish. std::_Exit skips them, and its code 10 marks a failed set-up apart from the
    // result under test.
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
    // One KeyWaiting gives one row: frame 1 at time zero, with an empty scene name.
    EXPECT_EQ(ReadFile(dir + "/out/t.csv"), "frame,time_ms,scene,position,row\n1,0.000,,0,0\n");
    std::string checksums = ReadFile(dir + "/out/c.csv");
    EXPECT_EQ(checksums.substr(0, checksums.find('\n') + 1), "frame,time_ms,scene,position,row,pixels_crc,dac_crc\n");
    // Two line ends mean the header and a single frame row; the checksum values themselves are not
    // compared.
    EXPECT_EQ(std::count(checksums.begin(), checksums.end(), '\n'), 2);
}

TEST(FramesSink, PngsCarryTheExactIndicesAndTheDacPalette)
{
    std::string dir = EnterScratchDir();
    std::string message;
    ASSERT_EQ(ConfigureFramesRun(message), -1) << message;

    BiosSetMode13h();
    // 253 does not divide the line width of 320, so neighbouring lines start at different indices
    // and a shifted line would show. Indices 0 to 252 occur.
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
    // Six bits become eight by repeating the top two bits at the bottom: 32 gives 128 + 2 = 130,
    // and 48 gives 192 + 3 = 195. Entry 40 is not set by the test; its pure red comes from the
    // palette that the mode set loads.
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
    // The directory that blocks frame 2 can be made only after ConfigureFramesRun, which creates
    // out. Opening a directory for writing fails whatever the user's permissions are. The report
    // counts one frame, the unbroken part of the set before the failure.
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
    // The size limit is set inside the child, so the test process keeps its own. Frames 3 to 40
    // fail on opening because directories hold their names, while frame 2 fails only after it has
    // been compressed and partly written.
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
                // Frame 2 takes the top byte of each state of a linear congruential generator.
                // Such noise hardly compresses, so its 64000 pixels pass the limit of 16384 bytes,
                // while the all-zero frames stay far below it. The generator advances in frame 2
                // alone.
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
    std::string message;
    ASSERT_EQ(ConfigureFramesRun(message), -1) << message;
    BiosSetMode13h();
    // More than 256 frames, so that both the pixel values and the palette index wrap round during
    // the run.
    const uint32_t frames = 300;
    for (uint32_t n = 1; n <= frames; n++) {
        for (uint32_t i = 0; i < 64000; i++) VgaMemory[i] = uint8_t(n + i / 320);
        // Each frame changes another entry, so a frame saved with a neighbour's palette would
        // show. Frame 300 sets entry 44 to red 44, which the PNG holds as 178.
        SetDac(uint8_t(n), uint8_t(n % 64), 0, 0);
        KeyWaiting();
    }
    std::string error;
    ASSERT_TRUE(CaptureFinish(true, error)) << error;
    // The count includes no audio.wav, because no sound format was announced.
    ASSERT_EQ(ListDir(dir + "/out").size(), frames);
    for (uint32_t n = 1; n <= frames; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "/out/frame-%06u.png", n);
        PngImage image = ReadPng(dir + name);
        ASSERT_TRUE(image.Ok) << name;
        // Line y of frame n holds n + y modulo 256, so a picture taken from the frame before or
        // after would be off by one.
        for (uint32_t y = 0; y < 200; y += 13) ASSERT_EQ(image.At(7, y), uint8_t(n + y)) << name << " line " << y;
        ASSERT_EQ(image.Palette[n % 256].red, Dac8(uint8_t(n % 64))) << name;
    }
}

// The last line names the directory as the user gave it, with the bytes of every file
// in MB and the show's time at its last frame.
TEST(FramesSink, ACompleteSetEndsWithOneLineSayingWhatWasWritten)
{
    std::string dir = EnterScratchDir();
    // This runs the built program itself. The size of the set depends on compression, so the
    // expected closing line is rebuilt below from the files and the trace rather than written out.
    RunResult r = RunCommand("cd " + dir + " && " + BENICE_BINARY + " --data " + BENICE_SOURCE_DIR +
                             "/data --frames out --press-key-at 1 --seed 1 --trace t.csv </dev/null");
    ASSERT_EQ(r.Code, 0) << r.Output;
    uint64_t bytes = 0, frames = 0;
    // The byte count covers each file in the directory, audio.wav included, while the frame count
    // takes only names that begin with "frame-".
    for (const std::string& name : ListDir(dir + "/out")) {
        bytes += ReadFile(dir + "/out/" + name).size();
        frames += name.rfind("frame-", 0) == 0;
    }
    std::string trace = ReadFile(dir + "/t.csv");
    // Starting the search at size - 2 steps over the final line end, so last is the start of the
    // last row. The time is the field after that row's first comma.
    size_t last = trace.rfind('\n', trace.size() - 2) + 1;
    size_t time = trace.find(',', last) + 1;
    ASSERT_EQ(std::stoull(trace.substr(last)), frames);
    // The conversion stops at the decimal point, so the time is in whole milliseconds, cut and not
    // rounded.
    uint64_t ms = std::stoull(trace.substr(time));
    char line[128];
    // 83456 ms would print as 1:23.45: minutes without a leading zero, then seconds and
    // hundredths, both cut. A megabyte is a million bytes.
    std::snprintf(line, sizeof line, "wrote out: %llu frames and audio.wav, %.1f MB, %llu:%02llu.%02llu\n",
                  (unsigned long long)frames, double(bytes) / 1e6, (unsigned long long)(ms / 60000),
                  (unsigned long long)(ms / 1000 % 60), (unsigned long long)(ms / 10 % 100));
    ASSERT_GE(r.Output.size(), std::strlen(line));
    EXPECT_EQ(r.Output.substr(r.Output.size() - std::strlen(line)), line) << r.Output;
    // If the first "wrote " in the output stands where the last line begins, the line was not said
    // earlier as well.
    EXPECT_EQ(r.Output.find("wrote "), r.Output.size() - std::strlen(line)) << "said once";
}

TEST(FramesSink, AudioWavHoldsWhatWasCaptured)
{
    std::string dir = EnterScratchDir();
    std::string message;
    ASSERT_EQ(ConfigureFramesRun(message), -1) << message;
    ASSERT_TRUE(HostCapturesAudio());
    HostCaptureAudioFormat(22050, 16, 2);
    // A stereo sample frame of 16-bit sound takes four bytes, so this holds 5000 of them.
    std::vector<uint8_t> samples(4 * 5000);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = uint8_t(i * 37 + 11);
    // The length counts sample frames, not bytes: 3000 frames are 12000 bytes, which is where the
    // second piece begins. Two pieces show that the file joins them without a gap.
    HostCaptureAudio(samples.data(), 3000);
    HostCaptureAudio(samples.data() + 12000, 2000);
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
    // The RIFF size leaves out its own eight leading bytes, so it is the 44-byte header less 8,
    // plus the 20000 bytes of sound.
    EXPECT_EQ(le(4, 4), 36u + 20000);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(20, 2), 1u);      // PCM
    EXPECT_EQ(le(22, 2), 2u);      // stereo
    EXPECT_EQ(le(24, 4), 22050u);
    EXPECT_EQ(le(34, 2), 16u);
    EXPECT_EQ(le(40, 4), 20000u);
    EXPECT_EQ(0, std::memcmp(wav.data() + 44, samples.data(), 20000));
}

// The cast to uint8_t comes first because char may be signed, and a byte of 80h or more would
// otherwise spread its sign over the higher bytes. The caller must make sure that four bytes exist
// from the given place on.
static uint32_t LittleEndian(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// Every output stream is checked: a write that fails ends the run through the shutdown
// path, naming the file and the system's reason, exit 1; what is kept is whole.
TEST(Outputs, AFailedWriteEndsTheRunWithThePathAndTheReason)
{
    // In the audio case the limit leaves 65536 - 44 = 65492 bytes of sound, or 16373 sample
    // frames, which at 44100 a second last 0.37 seconds. At 2520 sample frames, 10080 bytes, after
    // each frame, the seventh portion crosses the limit.
    struct {
        const char* Name;
        std::string Frames, Trace;
        rlim_t FileLimit;  // 0: none
        uint32_t NoisyFrame;   // a frame that compresses badly; 0: none
        size_t AudioPerFrame;  // stereo sample frames captured after each frame
        // A regular expression matched against the child's standard error. The anchors at both
        // ends mean that nothing else may be printed.
        std::string Message;
        // The exact listing of the frames directory. It is empty where the number of frames
        // finished before the failure can vary, and then the names are not compared.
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
                if (HostCapturesAudio()) HostCaptureAudioFormat(44100, 16, 2);
                std::vector<int16_t> sound(2 * 2520, 1234);
                BiosSetMode13h();
                uint32_t noise = 1;
                for (uint32_t n = 1; n <= 400; n++) {
                    // Frames count from 1, so a NoisyFrame of 0 matches none and the whole run
                    // stays black.
                    for (uint32_t i = 0; i < 64000; i++)
                        VgaMemory[i] = n == c.NoisyFrame ? uint8_t((noise = noise * 1664525u + 1013904223u) >> 24) : 0;
                    KeyWaiting();
                    // The buffer holds 2520 stereo frames, so AudioPerFrame must not be larger
                    // than that.
                    if (c.AudioPerFrame) HostCaptureAudio(reinterpret_cast<const uint8_t*>(sound.data()), c.AudioPerFrame);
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
        // The header fields below are read without a bounds check of their own, so a short file
        // has to stop the test here.
        ASSERT_GE(wav.size(), 44u) << c.Name;
        EXPECT_EQ((wav.size() - 44) % 4, 0u) << c.Name;
        // The sizes in the header must match the shortened file, not what the run had meant to
        // write: file size less 8 at offset 4, and less the 44-byte header at offset 40.
        EXPECT_EQ(LittleEndian(wav, 4), wav.size() - 8) << c.Name;
        EXPECT_EQ(LittleEndian(wav, 40), wav.size() - 44) << c.Name;
    }
}

TEST(Screenshot, AFailedWriteNamesTheFileAndLeavesNeither)
{
    std::string dir = EnterScratchDir();
    // Static storage starts zeroed, so the palette is black without being set.
    static DisplayFrame frame;
    frame.Width = 320;
    frame.Height = 200;
    for (uint32_t i = 0; i < 64000; i++) frame.Pixels[i] = uint8_t(i / 320 + i % 7);
    std::string name, error;
    ASSERT_TRUE(SaveScreenshot(frame, dir, name, error)) << error;
    // A first save without a limit measures the native picture. Used as the limit, that exact size
    // lets the first file through and stops the second, provided the large picture is bigger,
    // which the next check makes sure of.
    rlim_t nativeSize = ReadFile(dir + "/benice-0001.png").size();
    ASSERT_GT(ReadFile(dir + "/benice-0001-1600x1200.png").size(), nativeSize);
    // Both files must go, or the next save would take number 2 and the names expected below would
    // not match.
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
        // Put back at once, so that the limit covers the save alone and not what the checks or the
        // test framework may write.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(saved_) << c.Failing;
        EXPECT_EQ(error, "cannot write \"" + dir + "/" + c.Failing + "\": File too large");
        // In the second case the native picture was already complete; it has to be removed too,
        // since a pair is kept whole or not at all.
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{}) << c.Failing;
    }
    // LimitFileSize ran in the test process itself here, so the ignored signal is set back by
    // hand.
    signal(SIGXFSZ, SIG_DFL);
}

TEST(FramesSink, AudioWavTakesTheOutputMode)
{
    std::string dir = EnterScratchDir();
    std::string message;
    ASSERT_EQ(ConfigureFramesRun(message), -1) << message;
    // With 8-bit mono a sample frame is one byte, so 700 frames are 700 bytes and the byte rate
    // equals the sample rate.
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

TEST(Screenshot, NumberedNamesNeverOverwrite)
{
    std::string dir = EnterScratchDir();
    static DisplayFrame frame;
    frame.Width = 320;
    frame.Height = 200;
    // All 400 lines are filled at once; the first save uses the upper 200 and the second the whole
    // picture.
    for (uint32_t y = 0; y < 400; y++)
        for (uint32_t x = 0; x < 320; x++) frame.Pixels[y * 320 + x] = uint8_t(x + 3 * y);
    frame.Palette[5][0] = 63;
    // A number counts as taken when either file of its pair exists. Number 1 is blocked by the
    // native name and number 2 by the large one, so the first free number is 3.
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
        // Steps of 7 and 3 share no factor with the row scales 6 and 3 or the column scale 5, so
        // the samples fall on different places within the enlarged pixels, edges included.
        for (uint32_t y = 0; y < 1200; y += 7)
            for (uint32_t x = 0; x < 1600; x += 3) ASSERT_EQ(b.At(x, y), uint8_t(x / 5 + 3 * (y / rowScale))) << x << "," << y;
        EXPECT_EQ(b.Palette[5].red, 255);
    }
    PngImage tall = ReadPng("benice-0004.png");
    EXPECT_EQ(tall.Height, 400u);
    EXPECT_FALSE(SaveScreenshot(frame, dir + "/no-such-dir", name, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

// True when seq stands in the list as one unbroken run, which ties an option to the value right
// after it. Whole strings are compared, so "libx264" does not match "libx264rgb".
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
    // The picture arrives raw on descriptor 0 at 320x400 and the sound on descriptor 3; the two
    // maps put the video stream ahead of the audio stream.
    EXPECT_TRUE(Has(v, {"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", "320x400", "-framerate", "35", "-i", "pipe:0"}));
    EXPECT_TRUE(Has(v, {"-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "pipe:3", "-map", "0:v:0", "-map", "1:a:0"}));
    // Without sound announced there is no second input at all.
    std::vector<std::string> silent = RecordArguments(mkv, 0, "o");
    EXPECT_FALSE(Has(silent, {"pipe:3"}));
    EXPECT_FALSE(Has(silent, {"-c:a"}));

    // Each variant is a copy of an earlier one with a few fields changed, so the order of these
    // assignments matters. webm starts as crf and replaces its 17 by 60; h264 starts as big and so
    // keeps 2880x2160.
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
    // Nearest-neighbour scaling keeps pixel edges hard. 1600x1200 is already 4:3 with square
    // pixels, hence the sample aspect ratio of 1.
    const std::string scaled = "scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,setsar=1";
    struct {
        const char* Name;
        RecordSettings Settings;
        // Has lists runs that must occur and HasNot runs that must not. In the first case the
        // absent default of 23 shows that the user's 17 replaces it and is not merely added.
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
    // The kind comes from the ending of the last path part, in either case. A bare "mp4" has no
    // ending, and the dot in "d.mp4/x" belongs to the directory, so both give an empty kind.
    for (auto [file, kind] : std::vector<std::pair<std::string, std::string>>{
             {"a.mp4", "mp4"}, {"dir.mkv/A.MKV", "mkv"}, {"x.webm", "webm"}, {"x.mov", ""}, {"mp4", ""}, {"d.mp4/x", ""}})
        EXPECT_EQ(RecordContainer(file), kind) << file;
}

TEST(Record, ClosingLineGivesPathSizeAndLength)
{
    // Length is frames over rate, cut to hundredths: 15203 / 70 is 217.185 seconds, printed as
    // 3:37.18. Size is rounded to a tenth of a million bytes. Minutes run on past the hour, so
    // 126000 frames at 35 give 60:00.00.
    struct {
        const char* Path;
        uint64_t Bytes, Frames;
        uint32_t Fps;
        const char* Line;
    } const cases[] = {
        {"show.mp4", 412345678, 15203, 70, "wrote show.mp4: 412.3 MB, 3:37.18, 15203 frames"},
        {"../a b.mkv", 49999, 1, 70, "wrote ../a b.mkv: 0.0 MB, 0:00.01, 1 frames"},
        {"x.webm", 1050000, 35 * 3600, 35, "wrote x.webm: 1.1 MB, 60:00.00, 126000 frames"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatWrittenLine(c.Path, c.Bytes, c.Frames, c.Fps), c.Line);
}

// Returns -1 when the recording has started, otherwise the exit code for the process, with the
// reason in message.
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
        // PATH decides which ffmpeg is found: none in the empty bin, a script that exits with 3 in
        // broken, and the system's own in the last two cases, which must fail because of the
        // target instead.
        std::string Path, Target, Message;
    } const cases[] = {
        {"missing", dir + "/bin", "out/show.mp4", "cannot run ffmpeg"},
        {"broken", dir + "/broken", "out/show.mp4", "ffmpeg does not work \\(exit status 3\\)"},
        {"no directory", "/usr/bin:/bin", "no-such-dir/show.mp4", "cannot record into \"" + dir + "/no-such-dir/show.mp4\""},
        {"a directory", "/usr/bin:/bin", "out/x.mkv", "it is a directory"},
    };
    mkdir("out/x.mkv", 0755);
    for (const auto& c : cases) {
        // The child keeps the changed PATH away from the test process, and prints the message
        // itself so that it can be matched.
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
        // x.mkv is the directory made before the loop; anything beside it would be a leftover,
        // hidden names included.
        EXPECT_EQ(ListDir(dir + "/out"), std::vector<std::string>{"x.mkv"}) << c.Name;
    }
}

TEST(Record, FfmpegStoppingDuringTheShowLeavesNoFile)
{
    std::string dir = EnterScratchDir();
    mkdir("bin", 0755);
    // Passes the check, then refuses to encode, as an ffmpeg without the encoder does.
    WriteFile("bin/ffmpeg", "#!/bin/sh\nfor a; do [ \"$a\" = -version ] && exit 0; done\necho 'Unknown encoder' >&2\nexit 1\n", true);
    // The encoder's own complaint must reach the terminal ahead of the program's message. Code 11
    // would mean that a hundred frames went by without the dead encoder being noticed.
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
    // One video frame's worth of sound: 44100 / 35 = 1260 sample frames, 5040 bytes. The 20 + 15
    // frames below thus make exactly one second of both picture and sound.
    std::vector<uint8_t> tone(4 * 44100 / 35);  // 16-bit little-endian stereo frames
    for (size_t i = 0; i < tone.size() / 2; i++) {
        // i counts single samples, so i / 2 gives left and right the same value. The ramp climbs
        // from -15000 to 14700 and starts again after 100 sample frames.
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
    // The line count changes in the middle of the recording, and the video must still be one
    // stream of a single size with 35 frames.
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
            // Descriptor 2 is redirected before the machine is configured, so the encoder started
            // by it inherits the file and its output is caught as well.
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
            // Codes 10, 11 and 12 tell apart a failed redirection, set-up and finish when the
            // parent prints the status.
            std::_Exit(CaptureFinish(true, error) ? 0 : 12);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(FileExists("quiet.webm"));
        std::string said = ReadFile("stderr.txt");
        // Quiet means that nothing at all reached standard error, not just that the encoder's
        // report is missing.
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
    // The script passes the version check, then notes its process number. The exec that follows
    // keeps that number, so bin/pid names the sleeping or reading process itself.
    const std::string answer = "#!/bin/sh\nfor a; do [ \"$a\" = -version ] && exit 0; done\necho $$ >" + dir + "/bin/pid\n";
    struct {
        const char* Name;
        std::string Encoder;
        int Signal;
        bool ShowEnds;  // the show ends before the request; the encoder is being waited for
        // The shell convention of 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM
        // is 15 and gives 143.
        int Code;
    } const cases[] = {
        {"stalled, SIGINT", answer + "exec sleep 100000\n", SIGINT, false, 130},
        {"stalled, SIGTERM", answer + "exec sleep 100000\n", SIGTERM, false, 143},
        {"reading, SIGINT", answer + "exec cat >/dev/null\n", SIGINT, false, 130},
        {"stalled at the end", answer + "exec sleep 100000\n", SIGINT, true, 130},
    };
    for (const auto& c : cases) {
        WriteFile("bin/ffmpeg", c.Encoder, true);
        // Without this, the number left by the previous case could be taken for this one's
        // encoder.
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
                    // The signal comes from a second thread because the main one may by then be
                    // blocked on the encoder. When ShowEnds is set, 40 frames are drawn first and
                    // the signal is meant to arrive during the wait inside std::exit.
                    usleep(300000);
                    kill(getpid(), sig);
                }).detach();
                static const int16_t sound[2 * 630] = {};
                for (int i = 0; i < (c.ShowEnds ? 40 : 1000000); i++) {
                    KeyWaiting();
                    // 630 sample frames are the sound of one frame at the default rate: 44100 /
                    // 70.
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
        // A missing or empty file converts to 0, and kill with 0 would address the test's own
        // process group.
        ASSERT_GT(encoder, 0) << c.Name;
        bool gone = false;
        // Signal 0 delivers nothing and just asks whether the process exists; ESRCH means that it
        // does not. The end may take a moment to show, so this polls for up to about two seconds.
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
    // Forked and waited for at once, which gives the number of a process that has certainly ended.
    pid_t dead = fork();
    if (dead == 0) std::_Exit(0);
    waitpid(dead, nullptr, 0);
    // Killed but not yet waited for by its parent: gone as well.
    pid_t zombie = fork();
    if (zombie == 0) std::_Exit(0);
    // Field three of the stat file, right after the bracketed command name, is the process state,
    // and Z marks a zombie. The wait lasts about a second at most.
    for (int i = 0; i < 100 && ReadFile("/proc/" + std::to_string(zombie) + "/stat").find(") Z ") == std::string::npos; i++)
        usleep(10000);
    std::string d = std::to_string(dead), z = std::to_string(zombie), live = std::to_string(getppid());
    std::vector<std::string> stale = {".show.mp4." + d + ".partial", ".show.mp4." + d + ".video", ".show.mp4." + d + ".wav",
                                      ".show.mp4." + z + ".partial"};
    // Each name misses the pattern in one way: a live process (this test's parent), another
    // recording's name, an unknown ending, a number with a letter in front, no leading dot, and no
    // ending at all.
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
    // Finishing with false ends the recording as not completed, so the work file goes and show.mp4
    // is not made from it.
    EXPECT_TRUE(CaptureFinish(false, error));
    EXPECT_FALSE(FileExists(".show.mp4." + std::to_string(getpid()) + ".partial"));
    // Collected only now, because the entry had to remain a zombie while the recording was being
    // configured.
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
    // Builds the picture the encoder should have received: 320x400, eight bits a channel. A
    // 200-line frame uses y / 2, so each of its lines appears twice.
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
        // Blocks are 40 pixels wide, and a quarter of the picture's height, each band adding 8. In
        // a 200-line frame x 100, y 60, f 3 gives 2 + 8 + 3 = colour 13. Adding f moves the
        // colours on, so a lost or repeated frame would show.
        auto index = [f, tall](uint32_t x, uint32_t y) { return uint8_t((x / 40 + (y / (tall ? 100 : 50)) * 8 + f) % 16); };
        // In the unchained mode column o % 80 stands for four pixels from x = 4 * (o % 80). Block
        // edges lie at multiples of 40, so those four share one colour.
        if (tall)
            for (uint32_t o = 0; o < 32000; o++) VgaMemory[o] = index(o % 80 * 4, o / 80);
        else
            for (uint32_t o = 0; o < 64000; o++) VgaMemory[o] = index(o % 320, o / 320);
        KeyWaiting();
        // The vector holds left and right samples in turn, so half its size is the number of
        // sample frames.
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
        // Video fields in the order they are joined below: codec, pixel format, size, sample and
        // display aspect, range, matrix, transfer, primaries; then the audio line. The archive
        // keeps 320x400, and pixels of 5:3 make that 4:3: 320 * 5 / 3 is 533.3 to 400.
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
            // The same sound went out with each of the 8 + 6 frames, so the expected track is that
            // block 14 times over.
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
        // Splits at commas and line ends. When no separator is left, next becomes npos, the rest
        // is taken as the last field and the loop ends.
        for (size_t at = 0, next = 0; next != std::string::npos && at < video.Output.size(); at = next + 1) {
            next = video.Output.find_first_of(",\n", at);
            f.push_back(video.Output.substr(at, next == std::string::npos ? next : next - at));
        }
        // Fields up to f[9] are read below.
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
        // Passthrough keeps the decoded frames one to one; otherwise ffmpeg might repeat or drop
        // some to suit the timing, and the comparison would slip.
        ASSERT_EQ(RunCommand("ffmpeg -v error -i " + file + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 decoded.rgb").Code, 0);
        ASSERT_EQ(RunCommand("ffmpeg -v error -f rawvideo -pix_fmt rgb24 -video_size 320x400 -i exact.rgb -vf scale=" + size +
                             ":flags=neighbor -f rawvideo scaled.rgb")
                      .Code,
                  0);
        std::string decoded = ReadFile("decoded.rgb"), scaled = ReadFile("scaled.rgb");
        // Three bytes a pixel over 14 frames. The error loop below walks both strings by one
        // index, so their sizes have to agree first.
        ASSERT_EQ(decoded.size(), size_t(c.Width) * c.Height * 3 * 14);
        ASSERT_EQ(scaled.size(), decoded.size());
        if (c.Lossless) {
            EXPECT_TRUE(decoded == ReadFile("exact.rgb")) << "the archive is not the exact picture";
            ASSERT_EQ(RunCommand("ffmpeg -v error -i " + file + " -f s16le decoded.pcm").Code, 0);
            EXPECT_TRUE(ReadFile("decoded.pcm") == ReadFile("exact.pcm")) << "the archive's sound differs";
        } else {
            // Mean absolute difference for red, green and blue apart, as the bytes take turns. On
            // colours this strong, a mix-up of matrix or range would push a channel's mean well
            // past 2 levels of 255, and one common average could hide that.
            double error[3] = {};
            for (size_t i = 0; i < decoded.size(); i++)
                error[i % 3] += std::abs(int(uint8_t(decoded[i])) - int(uint8_t(scaled[i])));
            for (int ch = 0; ch < 3; ch++) EXPECT_LE(error[ch] / double(decoded.size() / 3), 2.0) << "channel " << ch;
        }
    }
}

// A position has 64 rows and the bar 20 cells: position 14, row 32 is 14.5 of 28, or 10.36 cells,
// shown as 10. Those 14.5 positions took ten seconds, so the remaining 13.5 need 9.3, shown as
// 0:09. Positions beyond 28 give a full bar and no time left.
TEST(Progress, LineShowsPositionFramesAndTimes)
{
    struct {
        uint16_t Position, Row;
        uint64_t Frames, ElapsedMs;
        const char* Line;
    } const cases[] = {
        {0, 0, 1, 0, "position  0/28 [--------------------] frame 1, elapsed 0:00, remaining -:--"},
        {7, 0, 4000, 10000, "position  7/28 [#####---------------] frame 4000, elapsed 0:10, remaining 0:30"},
        {14, 32, 9000, 61000, "position 14/28 [##########----------] frame 9000, elapsed 1:01, remaining 0:09"},
        {28, 0, 15000, 3725000, "position 28/28 [####################] frame 15000, elapsed 1:02:05, remaining 0:00"},
        {30, 99, 16000, 1000, "position 30/28 [####################] frame 16000, elapsed 0:01, remaining 0:00"},
    };
    // One call before each at position 0, at most ten seconds before: the time left is
    // the pace since then.
    for (const auto& c : cases) {
        ProgressPace pace{};
        // The test guards the subtraction, as the times are unsigned and a case below ten seconds
        // would wrap.
        FormatProgress(0, 0, 0, c.ElapsedMs > 10000 ? c.ElapsedMs - 10000 : 0, pace);
        EXPECT_EQ(FormatProgress(c.Position, c.Row, c.Frames, c.ElapsedMs, pace), c.Line);
    }
}

// The time left follows the pace of the last ten seconds, not the run's average.
TEST(Progress, TimeLeftFollowsTheRecentPace)
{
    // The time is the last word of the line, so the text after the last space is enough.
    auto remaining = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
    struct {
        const char* Name;
        uint32_t FastRowsPerSecond, FastSeconds, SlowRowsPerSecond, SlowSeconds;
        const char* Remaining;
    } const cases[] = {
        // 28*64 = 1792 rows. 20 s at 40 rows/s, then 30 s at 10: 692 rows left at 10/s;
        // the average says 0:31.
        {"slows down", 40, 20, 10, 30, "1:09"},
        // 60 s at 10 rows/s, then 10 s at 50: 692 left at 50/s; the average says 1:10.
        {"speeds up", 10, 60, 50, 10, "0:13"},
        {"stalls", 20, 30, 0, 11, "-:--"},
        {"not a second yet", 1000, 0, 0, 0, "-:--"},
    };
    for (const auto& c : cases) {
        ProgressPace pace{};
        std::string line;
        uint64_t ms = 0, rows = 0;
        // Ten calls a second feed the pace. rate / 10 is an integer division, so the rates in the
        // table must be multiples of 10 or rows would be lost.
        for (auto [rate, seconds] : {std::pair{c.FastRowsPerSecond, c.FastSeconds}, {c.SlowRowsPerSecond, c.SlowSeconds}})
            for (uint32_t step = 0; step < seconds * 10; step++, ms += 100) {
                line = FormatProgress(uint16_t(rows / 64), uint16_t(rows % 64), 0, ms, pace);
                rows += rate / 10;
            }
        // The loop reports before it adds, so the final rows need one more call: 1100 rows are
        // position 17, row 12. For the case with no seconds at all, this is the first and only
        // call.
        line = FormatProgress(uint16_t(rows / 64), uint16_t(rows % 64), 0, ms, pace);
        EXPECT_EQ(remaining(line), c.Remaining) << c.Name << ": " << line;
    }
}
