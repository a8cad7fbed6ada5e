// Threads: the show's (WriteFrame, TakeAudio, Finish) renders into the frame store and
// plans the chunks; one thread an encoder takes the planned chunks in the show's order,
// each through its own ffmpeg, and keeps its output; the joining thread hands the
// finished chunks, in order, and the sound to the joiner. Only the show's thread asks
// whether a quit was requested; the others stop when the recording is given up.
#include "platform/capture/chunked_record.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/capture/chunks.h"
#include "platform/capture/encoder.h"
#include "platform/capture/frame_store.h"
#include "platform/capture/obu.h"
#include "platform/capture/progress.h"
#include "platform/capture/work_file.h"

// An AV1 encoder of one thread at 1600x1200 holds about 450 MB, and its share of the
// frames waiting for it about 70 MB more; the rest of the machine keeps 500 MB.
static uint64_t FreeMemory()
{
    FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) return 0;
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) break;
    std::fclose(f);
    return uint64_t(kb) * 1024;
}

// How many encoders a recording of `width` x `height` runs at once: one a processor this
// process may use, as many as the free memory holds.
static int32_t ChunkEncoders(uint32_t width, uint32_t height)
{
    cpu_set_t set;
    int32_t count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    uint64_t each = 170000000 + uint64_t(350000000) * width * height / (1600 * 1200), free = FreeMemory();
    if (free > 500000000) count = std::min<int64_t>(count, std::max<int64_t>(1, (free - 500000000) / each));
    return std::max(count, 1);
}

namespace {

struct ChunkOutput {
    std::vector<uint8_t> Bytes;
    std::vector<uint64_t> FrameStarts;
};

class ChunkedRecordSink final : public CaptureSink {
public:
    ChunkedRecordSink(const std::string& file, const std::string& shownName, const RecordSettings& settings,
                      bool replace, bool (*quitRequested)())
        : Settings(settings), Path(file), Shown(shownName), Replace(replace), QuitRequested(quitRequested),
          Encoders(ChunkEncoders(settings.Width, settings.Height)),
          Rule(ChunkRuleFor(settings.ShowFrames ? settings.ShowFrames : uint64_t(ShowSeconds) * settings.Fps,
                            int32_t(settings.Fps), Encoders)),
          Store(2 * uint64_t(Encoders) * uint64_t(Rule.Longest))
    {
    }
    ~ChunkedRecordSink() override { Abandon(); }
    bool Open(std::string& error);

    bool AudioFormat(const SoundFormat& format, std::string& error) override;
    bool TakeAudio(const uint8_t* frames, size_t count, std::string& error) override;
    void SceneBegins() override;
    bool WriteFrame(const DisplayFrame& frame, uint64_t number, std::string& error) override;
    bool Finish(bool success, std::string& error, void (*waiting)()) override;
    std::string Describe(bool, uint64_t) const override { return ClosingLine; }
    bool Active() const override { return Recording; }
    uint64_t FramesDone() const override { return Encoded.load(); }
    bool Stopped() const override { return StoppedByQuit; }
    // Encoders side by side on a stretch of the show finish its frames at a steady pace,
    // not at one encoder's cost of each song position (measured: the time left by that
    // cost was a third of the truth half way).
    bool FramesAlike() const override { return true; }

private:
    void Start();
    void Plan(bool ended);
    void Encode();
    void Join();
    bool EncodeChunk(const Chunk& chunk, ChunkOutput& output, std::string& error);
    void Fail(const std::string& why);
    std::string Failure();
    void Abandon();
    std::string Frames(const Chunk& chunk) const;

    RecordSettings Settings;
    const std::string Path, Shown;
    const bool Replace;
    bool (*QuitRequested)();
    const int32_t Encoders;
    const ChunkRule Rule;
    WorkFile Work;
    FrameStore Store;
    bool Recording = false, Started = false, StoppedByQuit = false;
    // Set once the recording is given up: every encoder stops.
    std::atomic<bool> GivenUp{false};
    std::function<bool()> Abandoned = [this] { return GivenUp.load(); };
    SoundFormat Sound;  // Rate 0: no sound announced before the encoders started
    uint64_t Rendered = 0;
    std::vector<int32_t> SceneStarts;
    std::vector<std::thread> Threads;
    std::atomic<uint64_t> Encoded{0};
    std::string ClosingLine;

    // Under Lock: the chunks planned so far, in the show's order, how many an encoder
    // has taken, the outputs of those done, and how the recording stands.
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<Chunk> Chunks;
    size_t Taken = 0;
    std::vector<std::unique_ptr<ChunkOutput>> Outputs;
    bool Ended = false, Joined = false;
    std::string FirstFailure;
    std::vector<uint8_t> Samples;  // the sound, all of it
};

bool ChunkedRecordSink::Open(std::string& error)
{
    if (!EncoderWorks(error) || !BeginRecording(Work, Path, Replace, error)) return false;
    Recording = true;
    return true;
}

std::string ChunkedRecordSink::Frames(const Chunk& c) const
{
    return "frames " + std::to_string(c.First) + "-" + std::to_string(c.First + c.Frames - 1) + " of \"" + Path + "\"";
}

// The encoders start when the sound's format is known, or with the first frame when no
// sound has been announced by then (a run without sound).
void ChunkedRecordSink::Start()
{
    if (Started) return;
    Started = true;
    for (int32_t i = 0; i < Encoders; i++) Threads.emplace_back([this] { Encode(); });
    Threads.emplace_back([this] { Join(); });
}

bool ChunkedRecordSink::AudioFormat(const SoundFormat& format, std::string&)
{
    if (!Recording || Started) return true;
    Sound = format;
    Settings.AudioBits = format.Bits;
    Settings.AudioChannels = format.Channels;
    Start();
    return true;
}

bool ChunkedRecordSink::TakeAudio(const uint8_t* frames, size_t count, std::string&)
{
    if (!Recording || Sound.Rate == 0) return true;
    std::lock_guard<std::mutex> hold(Lock);
    Samples.insert(Samples.end(), frames, frames + count * Sound.FrameBytes());
    Changed.notify_all();
    return true;
}

// The chunks of the scenes that have ended, or of the whole show once it has.
void ChunkedRecordSink::Plan(bool ended)
{
    std::vector<Chunk> plan = PlanChunks(SceneStarts, int32_t(Rendered), Rule, ended);
    std::lock_guard<std::mutex> hold(Lock);
    for (size_t i = Chunks.size(); i < plan.size(); i++) {
        Chunks.push_back(plan[i]);
        Outputs.emplace_back();
    }
    Ended = ended;
    Store.Planned(Chunks.empty() ? 1 : uint64_t(Chunks.back().First + Chunks.back().Frames));
    Changed.notify_all();
}

// The next frame begins a scene: the scenes before it are planned (a short one waits for
// the scene after it).
void ChunkedRecordSink::SceneBegins()
{
    if (!Recording || Rendered == 0) return;
    Plan(false);
    SceneStarts.push_back(int32_t(Rendered + 1));
}

bool ChunkedRecordSink::WriteFrame(const DisplayFrame& frame, uint64_t, std::string& error)
{
    if (!Recording) return true;
    Start();
    error = Failure();
    if (!error.empty()) return false;
    if (!Store.Put(Rendered + 1, frame, QuitRequested)) {
        error = Failure();
        if (error.empty()) {
            StoppedByQuit = true;
            error = "stopped";
        }
        return false;
    }
    Rendered++;
    return true;
}

void ChunkedRecordSink::Fail(const std::string& why)
{
    std::lock_guard<std::mutex> hold(Lock);
    if (FirstFailure.empty() && !GivenUp) FirstFailure = why;
    GivenUp = true;
    Store.GiveUp();
    Changed.notify_all();
}

std::string ChunkedRecordSink::Failure()
{
    std::lock_guard<std::mutex> hold(Lock);
    return FirstFailure;
}

// One encoder's thread: chunks in the show's order until none is left.
void ChunkedRecordSink::Encode()
{
    for (;;) {
        size_t index;
        Chunk chunk;
        {
            std::unique_lock<std::mutex> hold(Lock);
            Changed.wait(hold, [&] { return GivenUp || Taken < Chunks.size() || Ended; });
            if (GivenUp || Taken == Chunks.size()) return;
            index = Taken++;
            chunk = Chunks[index];
        }
        auto output = std::make_unique<ChunkOutput>();
        std::string error;
        if (!EncodeChunk(chunk, *output, error)) {
            if (!Abandoned()) Fail(error);
            return;
        }
        std::lock_guard<std::mutex> hold(Lock);
        Outputs[index] = std::move(output);
        Changed.notify_all();
    }
}

bool ChunkedRecordSink::EncodeChunk(const Chunk& chunk, ChunkOutput& output, std::string& error)
{
    Encoder ffmpeg(Abandoned, Settings.EncoderTimeout);
    ObuFrameCounter counter;
    // Frames count as encoded as their units come out (no more than the chunk's).
    auto take = [&](const uint8_t* data, size_t size) {
        uint64_t before = std::min<uint64_t>(counter.Frames(), uint64_t(chunk.Frames));
        output.Bytes.insert(output.Bytes.end(), data, data + size);
        counter.Take(data, size);
        Encoded += std::min<uint64_t>(counter.Frames(), uint64_t(chunk.Frames)) - before;
    };
    std::vector<uint8_t> rgb(RecordFrameBytes);
    bool fed = ffmpeg.Start(ChunkArguments(Settings), false, take);
    for (int32_t i = 0; fed && i < chunk.Frames; i++) {
        StoredFrame frame;
        if (!Store.Take(uint64_t(chunk.First + i), frame)) return false;
        RecordRgb(frame.Pixels.data(), frame.Height, frame.Palette, rgb.data());
        fed = ffmpeg.Put(EncoderStream::Video, rgb.data(), rgb.size());
    }
    int status = 0;
    if (!fed || !ffmpeg.Finish(status)) {
        error = ffmpeg.Failure().empty() ? "ffmpeg stopped while recording" : ffmpeg.Failure();
        return false;
    }
    if (status != 0) {
        error = "ffmpeg failed while encoding " + Frames(chunk) + " (" + ExitText(status) + ")";
        return false;
    }
    if (!counter.Whole() || counter.Frames() != uint64_t(chunk.Frames)) {
        error = "ffmpeg gave " + std::to_string(counter.Frames()) + " frames" + (counter.Whole() ? "" : " and a broken stream") +
                " for the " + std::to_string(chunk.Frames) + " " + Frames(chunk);
        return false;
    }
    output.FrameStarts = counter.FrameStarts();
    return true;
}

// The joining thread: each chunk once it and those before it are done, frame by frame
// with the sound up to each frame's end, so that neither of the joiner's inputs waits
// for the other.
void ChunkedRecordSink::Join()
{
    Encoder joiner(Abandoned, Settings.EncoderTimeout);
    bool withSound = Sound.Rate != 0;
    if (!joiner.Start(JoinArguments(Settings, Sound.Rate, Work.Path()), withSound)) {
        Fail(joiner.Failure());
        return;
    }
    size_t soundSent = 0;
    // The sound up to sample frame `end` (all of it when `end` is past the end).
    auto sendSound = [&](uint64_t end) {
        std::vector<uint8_t> part;
        {
            std::lock_guard<std::mutex> hold(Lock);
            size_t upTo = std::min<uint64_t>(Samples.size(), end * Sound.FrameBytes());
            if (upTo > soundSent) part.assign(Samples.begin() + soundSent, Samples.begin() + upTo);
        }
        soundSent += part.size();
        return part.empty() || joiner.Put(EncoderStream::Audio, part.data(), part.size());
    };
    bool ok = true;
    for (size_t index = 0; ok; index++) {
        std::unique_ptr<ChunkOutput> output;
        Chunk chunk;
        // A joiner that ends while it waits is said at once, not at the next chunk.
        for (bool ready = false; !ready;) {
            std::unique_lock<std::mutex> hold(Lock);
            ready = Changed.wait_for(hold, std::chrono::milliseconds(100), [&] {
                return GivenUp || (index < Outputs.size() && Outputs[index]) || (Ended && index == Chunks.size());
            });
            if (GivenUp) return;
            if (!ready) {
                hold.unlock();
                if (!joiner.Running()) {
                    Fail(joiner.Failure());
                    return;
                }
                continue;
            }
            if (index == Chunks.size()) break;  // every chunk is joined
            output = std::move(Outputs[index]);
            chunk = Chunks[index];
        }
        if (!output) break;
        const std::vector<uint64_t>& starts = output->FrameStarts;
        for (size_t f = 0; ok && f < starts.size(); f++) {
            uint64_t end = f + 1 < starts.size() ? starts[f + 1] : output->Bytes.size();
            ok = joiner.Put(EncoderStream::Video, output->Bytes.data() + starts[f], size_t(end - starts[f]));
            uint64_t shown = uint64_t(chunk.First) + f;
            if (ok && withSound) ok = sendSound(shown * Sound.Rate / Settings.Fps);
        }
    }
    int status = 0;
    if (ok && withSound) ok = sendSound(UINT64_MAX / 8);
    if (!ok || !joiner.Finish(status)) {
        if (!Abandoned()) Fail(joiner.Failure().empty() ? "ffmpeg stopped while recording" : joiner.Failure());
        return;
    }
    if (status != 0) {
        Fail("ffmpeg failed while joining the chunks of \"" + Path + "\" (" + ExitText(status) + ")");
        return;
    }
    std::lock_guard<std::mutex> hold(Lock);
    Joined = true;
    Changed.notify_all();
}

// Every encoder and the joiner stopped and waited for, nothing of the recording kept.
void ChunkedRecordSink::Abandon()
{
    {
        std::lock_guard<std::mutex> hold(Lock);
        GivenUp = true;
        Changed.notify_all();
    }
    Store.GiveUp();
    for (std::thread& t : Threads) t.join();
    Threads.clear();
    Work.Remove();
    if (Recording && QuitRequested && QuitRequested()) ClosingLine = "benice: recording stopped: " + Shown + " not written";
    Recording = false;
}

bool ChunkedRecordSink::Finish(bool success, std::string& error, void (*waiting)())
{
    if (!Recording) return true;
    if (!success) {
        Abandon();
        return true;
    }
    Start();
    Plan(true);
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(Lock);
            Changed.wait_for(hold, std::chrono::milliseconds(100), [&] { return Joined || !FirstFailure.empty(); });
            if (Joined || !FirstFailure.empty()) break;
        }
        if (QuitRequested && QuitRequested()) {
            StoppedByQuit = true;
            Abandon();
            return true;
        }
        if (waiting) waiting();
    }
    error = Failure();
    if (!error.empty()) {
        Abandon();
        return false;
    }
    for (std::thread& t : Threads) t.join();
    Threads.clear();
    uint64_t bytes = 0;
    if (!EndRecording(Work, Path, Replace, bytes, error)) {
        Abandon();
        return false;
    }
    Recording = false;
    ClosingLine = FormatWrittenLine(Shown, bytes, Rendered, Settings.Fps);
    return true;
}

}  // namespace

std::unique_ptr<CaptureSink> OpenChunkedRecordSink(const std::string& file, const std::string& shownName,
                                                   const RecordSettings& settings, bool replace,
                                                   bool (*quitRequested)(), std::string& error)
{
    auto sink = std::make_unique<ChunkedRecordSink>(file, shownName, settings, replace, quitRequested);
    if (!sink->Open(error)) return nullptr;
    return sink;
}
