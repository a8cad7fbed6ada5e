#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>

#include "capture_helpers.h"
#include "platform/capture/capture.h"
#include "platform/capture/obu.h"
#include "platform/capture/record_format.h"

// An OBU with its size field: type, payload bytes; with an extension byte when `ext`.
static std::vector<uint8_t> Obu(int type, size_t payload, bool ext = false)
{
    std::vector<uint8_t> o = {uint8_t(type << 3 | (ext ? 0x04 : 0) | 0x02)};
    if (ext) o.push_back(0x28);
    for (size_t n = payload;;) {
        uint8_t b = uint8_t(n & 0x7F);
        n >>= 7;
        o.push_back(uint8_t(b | (n ? 0x80 : 0)));
        if (!n) break;
    }
    o.resize(o.size() + payload, 0x5A);
    return o;
}

TEST(ObuFrames, EveryTemporalUnitIsAFrameInPiecesOfAnySize)
{
    // Three frames: a sequence header and a frame of 300 bytes (a two-byte size), a frame
    // with an extension byte, an empty padding OBU and a last frame.
    std::vector<uint8_t> stream;
    std::vector<uint64_t> starts;
    for (auto parts : {std::vector<std::vector<uint8_t>>{Obu(2, 0), Obu(1, 12), Obu(6, 300)},
                       std::vector<std::vector<uint8_t>>{Obu(2, 0), Obu(6, 40, true), Obu(15, 0)},
                       std::vector<std::vector<uint8_t>>{Obu(2, 0), Obu(6, 129)}}) {
        starts.push_back(stream.size());
        for (const auto& p : parts) stream.insert(stream.end(), p.begin(), p.end());
    }
    for (size_t piece : {stream.size(), size_t(1), size_t(2), size_t(7), size_t(128)}) {
        SCOPED_TRACE(piece);
        ObuFrameCounter counter;
        for (size_t at = 0; at < stream.size(); at += piece)
            counter.Take(stream.data() + at, std::min(piece, stream.size() - at));
        EXPECT_EQ(counter.Frames(), 3u);
        EXPECT_EQ(counter.FrameStarts(), starts);
        EXPECT_TRUE(counter.Whole());
    }
    // Cut inside an OBU, an OBU without its size, the forbidden bit, what a stand-in
    // encoder that copies its RGB input would give: not a whole stream.
    std::vector<uint8_t> cut(stream.begin(), stream.end() - 5), noSize = {0x12, 0x00, 0x30, 1, 2, 3},
        forbidden = {0x12, 0x00, 0x92, 0x00}, rgb(3 * 320, 0xFF);
    for (const auto& bad : {cut, noSize, forbidden, rgb}) {
        ObuFrameCounter counter;
        counter.Take(bad.data(), bad.size());
        EXPECT_FALSE(counter.Whole()) << bad.size();
    }
}

// A frame of colour blocks that move with `n`, so that no two frames are alike.
static void MakeFrame(DisplayFrame& f, uint32_t n)
{
    f.Width = 320;
    f.Height = 200;
    for (int i = 0; i < 256; i++) {
        f.Palette[i][0] = uint8_t(i % 64);
        f.Palette[i][1] = uint8_t(i * 7 % 64);
        f.Palette[i][2] = uint8_t(63 - i % 64);
    }
    for (uint32_t y = 0; y < 200; y++)
        for (uint32_t x = 0; x < 320; x++) f.Pixels[y * 320 + x] = uint8_t((x + n) / 40 * 16 + y / 25 * 3);
}

static RecordSettings Small(const std::string& container)
{
    RecordSettings s;
    s.Container = container;
    s.Fps = 35;
    s.Width = 320;
    s.Height = 240;
    s.Quality = "fast";
    s.ShowFrames = 160;  // chunks of at most two seconds, 70 frames
    return s;
}

static bool NeverQuit() { return false; }

// `frames` frames with the scenes beginning at `scenes`, a tone beside them; the
// capture finished. False with `error` when it failed.
static bool RecordShow(uint32_t frames, const std::vector<uint32_t>& scenes, std::string& error, bool sound = true)
{
    static DisplayFrame frame;
    std::vector<int16_t> tone(2 * 44100 / 35);
    for (size_t i = 0; i < tone.size(); i++) tone[i] = int16_t(int(i * 7919 % 30000) - 15000);
    if (sound && !CaptureAudioFormat(44100, 16, 2, error)) return false;
    for (uint32_t n = 1; n <= frames; n++) {
        if (std::find(scenes.begin(), scenes.end(), n) != scenes.end()) CaptureSceneBegins();
        MakeFrame(frame, n);
        if (!RecordSinkWrite(frame, error) ||
            (sound && !CaptureAudio(reinterpret_cast<const uint8_t*>(tone.data()), tone.size() / 2, error))) {
            // As the run's exit does after a failure.
            std::string ignored;
            CaptureFinish(false, ignored);
            return false;
        }
    }
    return CaptureFinish(true, error);
}

// The show cut at its scenes and within the long one, encoded by two encoders at once,
// joined into one file: every frame there once at its time, a key frame at each join
// and nowhere else, a clean decode, the sound beside it, the colours of the picture.
TEST(ChunkedRecord, ScenesBecomeChunksJoinedIntoOneVideo)
{
    for (const char* container : {"mp4", "webm"}) {
        SCOPED_TRACE(container);
        std::string dir = EnterScratchDir();
        std::string file = dir + "/show." + container;
        pid_t child = fork();
        if (child == 0) {
            cpu_set_t two;
            CPU_ZERO(&two);
            CPU_SET(0, &two);
            CPU_SET(1, &two);
            sched_setaffinity(0, sizeof two, &two);
            std::string error;
            // Scenes of 50, 100 (two chunks) and 10 frames: the last, however short, ends the show.
            if (!RecordSinkOpen(file, "show", Small(container), false, NeverQuit, error) ||
                !RecordShow(160, {51, 151}, error)) {
                std::fputs(error.c_str(), stderr);
                std::_Exit(1);
            }
            static DisplayFrame frame;
            std::vector<uint8_t> rgb(RecordFrameBytes);
            FILE* f = std::fopen("exact.rgb", "wb");
            for (uint32_t n = 1; n <= 160; n++) {
                MakeFrame(frame, n);
                RecordRgb(frame.Pixels, frame.Height, frame.Palette, rgb.data());
                std::fwrite(rgb.data(), 1, rgb.size(), f);
            }
            std::fclose(f);
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"exact.rgb", std::string("show.") + container}));

        RunResult frames = RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time,key_frame "
                                      "-of csv=p=0 " + file);
        std::istringstream lines(frames.Output);
        std::vector<int> keys;
        int n = 0;
        // The webm starts its picture where the Opus encoder's delay ends (6.5 ms) and
        // keeps whole milliseconds.
        double start = -1;
        for (std::string line; std::getline(lines, line); n++) {
            double t = std::atof(line.c_str() + line.find(',') + 1);
            if (start < 0) start = t;
            EXPECT_LT(start, 0.0075);
            EXPECT_NEAR(t - start, n / 35.0, 0.0011) << "frame " << n;
            if (line[0] == '1') keys.push_back(n);
        }
        EXPECT_EQ(n, 160);
        EXPECT_EQ(keys, (std::vector<int>{0, 50, 100, 150}));
        // Every frame decoded (ffprobe's warnings are the decoder's and the demuxer's alone).
        RunResult decode = RunCommand("ffprobe -v warning -show_frames -of csv " + file + " 2>&1 >/dev/null");
        EXPECT_EQ(decode.Code, 0);
        EXPECT_EQ(decode.Output, "");
        ASSERT_EQ(RunCommand("ffmpeg -v error -i " + file + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 decoded.rgb").Code, 0);
        RunResult streams = RunCommand("ffprobe -v error -show_entries stream=codec_name,color_space,color_range "
                                       "-of csv=p=0 " + file);
        EXPECT_EQ(streams.Output, std::string("av1,tv,bt709\n") + (std::string(container) == "mp4" ? "aac" : "opus") + "\n");
        RunResult length = RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 " +
                                      file + " || true");
        double seconds = std::atof(length.Output.c_str());
        if (length.Output.find("N/A") == std::string::npos) {
            EXPECT_NEAR(seconds, 160 / 35.0, 0.05);
        }

        ASSERT_EQ(RunCommand("ffmpeg -v error -f rawvideo -pix_fmt rgb24 -video_size 320x400 -i exact.rgb -vf "
                             "scale=320:240:flags=neighbor -f rawvideo scaled.rgb")
                      .Code,
                  0);
        std::string decoded = ReadFile("decoded.rgb"), scaled = ReadFile("scaled.rgb");
        ASSERT_EQ(decoded.size(), size_t(320) * 240 * 3 * 160);
        ASSERT_EQ(scaled.size(), decoded.size());
        double error = 0;
        for (size_t i = 0; i < decoded.size(); i++) error += std::abs(int(uint8_t(decoded[i])) - int(uint8_t(scaled[i])));
        EXPECT_LE(error / double(decoded.size()), 6.0);
    }
}

// Stand-in encoders: `chunk` runs for a chunk's encoder (its output on pipe:1), `join`
// for the joiner; each notes its process id in bin/pids.
static void StandIns(const std::string& dir, const std::string& chunk, const std::string& join)
{
    mkdir((dir + "/bin").c_str(), 0755);
    WriteFile(dir + "/bin/ffmpeg",
              "#!/bin/sh\nchunk=\nfor a; do [ \"$a\" = -version ] && exit 0; [ \"$a\" = pipe:1 ] && chunk=1; done\n"
              "echo $$ >>" + dir + "/bin/pids\nif [ -n \"$chunk\" ]; then\n" + chunk + "\nelse\n" + join + "\nfi\n",
              true);
    setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
}

// Every stand-in that ran has gone.
static bool StandInsGone(const std::string& dir)
{
    std::istringstream pids(ReadFile(dir + "/bin/pids"));
    int count = 0;
    for (std::string line; std::getline(pids, line); count++) {
        pid_t pid = pid_t(std::atol(line.c_str()));
        bool gone = false;
        for (int i = 0; i < 100 && !gone; i++, usleep(20000)) gone = kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone) return false;
    }
    return count > 0;
}

static std::atomic<bool> QuitNow;
static bool Quit() { return QuitNow.load(); }

// A chunk's encoder or the joiner that fails, gives what is no video, or a quit request
// while the chunks are encoded: one line that says so, every encoder stopped, nothing left.
TEST(ChunkedRecord, AFailureOrAQuitLeavesNoFileAndNoEncoder)
{
    // One temporal unit for each frame read: a chunk as the joiner can count it.
    const std::string frames = "while [ \"$(head -c " + std::to_string(RecordFrameBytes) +
                               " | wc -c)\" -gt 0 ]; do printf '\\022\\000'; done";
    const std::string joins = "cat >/dev/null";
    struct {
        const char* Name;
        std::string Chunk, Join;
        bool Quits;
        std::string Message;  // a regular expression
    } const cases[] = {
        {"a chunk fails", "cat >/dev/null; exit 1", joins, false,
         "^ffmpeg failed while encoding frames [0-9]+-[0-9]+ of \".*/show.mp4\" \\(exit status 1\\)$"},
        {"a chunk gives its input back", "exec cat", joins, false,
         "^ffmpeg gave [0-9]+ frames and a broken stream for the [0-9]+ frames [0-9]+-[0-9]+ of \".*/show.mp4\"$"},
        {"a chunk gives too few frames", "head -c 1 >/dev/null; printf '\\022\\000'; cat >/dev/null", joins, false,
         "^ffmpeg gave 1 frames for the [0-9]+ frames [0-9]+-[0-9]+ of \".*/show.mp4\"$"},
        {"the joiner fails", frames, joins + "; exit 3", false,
         "^ffmpeg failed while joining the chunks of \".*/show.mp4\" \\(exit status 3\\)$"},
        {"the joiner stops reading", frames, "exit 0", false, "^ffmpeg stopped while recording \\(exit status 0\\)$"},
        {"a quit while the chunks encode", "exec sleep 100000", joins, true, ""},
    };
    // As a recording run does: a pipe the encoder has closed is an error, not the end.
    signal(SIGPIPE, SIG_IGN);
    std::string path = getenv("PATH");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string dir = EnterScratchDir();
        StandIns(dir, c.Chunk, c.Join);
        QuitNow = false;
        std::thread quitter;
        if (c.Quits) quitter = std::thread([] {
            usleep(500000);
            QuitNow = true;
        });
        std::string error;
        ASSERT_TRUE(RecordSinkOpen(dir + "/show.mp4", "show.mp4", Small("mp4"), false, Quit, error)) << error;
        // Without sound: a process announces it once, and these recordings share one.
        bool recorded = RecordShow(160, {51, 151}, error, false);
        if (quitter.joinable()) quitter.join();
        if (c.Quits) {
            EXPECT_TRUE(recorded) << error;
            EXPECT_TRUE(RecordSinkStopped());
            EXPECT_EQ(RecordClosingLine(), "benice: recording stopped: show.mp4 not written");
        } else {
            EXPECT_FALSE(recorded);
            EXPECT_TRUE(testing::internal::RE::FullMatch(error, testing::internal::RE(c.Message))) << error;
        }
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{"bin"});
        EXPECT_TRUE(StandInsGone(dir));
    }
    setenv("PATH", path.c_str(), 1);
}

// A run that ends before its first frame has no chunk to join: the joiner's failure is
// said, and nothing waits for a chunk that will never come.
TEST(ChunkedRecord, NoFramesEndsInAFailureNotAWait)
{
    std::string dir = EnterScratchDir();
    std::string error;
    ASSERT_TRUE(RecordSinkOpen(dir + "/show.mp4", "show.mp4", Small("mp4"), false, NeverQuit, error)) << error;
    EXPECT_FALSE(CaptureFinish(true, error));
    EXPECT_NE(error.find("ffmpeg failed while joining the chunks of \"" + dir + "/show.mp4\""), std::string::npos) << error;
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{});
}
