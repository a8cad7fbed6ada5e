// Each frame is copied into a ring of slots, two for each worker, which bounds the memory.
// The files are finished out of order, so a failure keeps the frames before the one that
// failed and removes every one after it.
#include "platform/capture/frames.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/capture/file_io.h"
#include "platform/capture/png.h"
#include "platform/capture/progress.h"
#include "platform/capture/wav.h"

namespace {

constexpr uint32_t MaxPngWorkers = 16;

struct FrameSlot {
    DisplayFrame Frame;
    uint64_t Number;
    bool InUse;
    uint64_t Written, WrittenBytes;  // the last frame this slot carried to its file
};

// A worker for every processor: encoding takes ten times the show's own time, so the
// show's thread mostly waits for a free slot and a processor kept for it would idle.
uint32_t ChooseWorkerCount()
{
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return cpus < 1 ? 1 : uint32_t(cpus) < MaxPngWorkers ? uint32_t(cpus) : MaxPngWorkers;
}

class FramesSink final : public CaptureSink {
public:
    FramesSink(const std::string& dir, const std::string& shownAs)
        : Dir(dir), ShownAs(shownAs), Wav(dir + "/audio.wav")
    {
    }
    ~FramesSink() override { StopWorkers(); }
    bool Start(std::string& error);

    bool AudioFormat(const SoundFormat& format, std::string& error) override
    {
        AudioAnnounced = true;
        return Wav.Open(format, error);
    }
    bool TakeAudio(const uint8_t* frames, size_t count, std::string& error) override
    {
        return Wav.Write(frames, count, error);
    }
    bool WriteFrame(const DisplayFrame& frame, uint64_t number, std::string& error) override;
    bool Finish(bool success, std::string& error, void (*waiting)()) override;
    std::string Describe(bool complete, uint64_t showMs) const override;
    bool Active() const override { return true; }
    uint64_t FramesDone() const override
    {
        std::lock_guard<std::mutex> lock(Lock);
        return FramesWritten;
    }

private:
    std::string FramePath(uint64_t number) const;
    void Work();
    void StopWorkers();

    const std::string Dir, ShownAs;
    WavWriter Wav;
    bool AudioAnnounced = false;
    std::unique_ptr<FrameSlot[]> Slots;
    uint32_t SlotCount = 0, WorkerCount = 0;
    std::thread Workers[MaxPngWorkers];
    mutable std::mutex Lock;
    std::condition_variable SlotFreed, FrameQueued;
    uint64_t FramesQueued = 0, FramesTaken = 0;
    bool Closing = false;
    uint64_t FirstFailed = 0;  // number of the first frame that could not be written; 0: none
    std::string FailedError;
    bool FailureReported = false;
    uint64_t FramesWritten = 0, PngBytes = 0;
};

bool FramesSink::Start(std::string& error)
{
    uint32_t workers = ChooseWorkerCount();
    SlotCount = 2 * workers;
    Slots.reset(new (std::nothrow) FrameSlot[SlotCount]());
    if (!Slots) {
        error = "out of memory for the frames";
        return false;
    }
    // Fewer workers than asked for still write every frame.
    for (WorkerCount = 0; WorkerCount < workers; WorkerCount++) {
        try {
            Workers[WorkerCount] = std::thread(&FramesSink::Work, this);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (WorkerCount == 0) {
        error = "cannot start the frame writers";
        return false;
    }
    return true;
}

std::string FramesSink::FramePath(uint64_t number) const
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", (unsigned long long)number);
    return Dir + name;
}

void FramesSink::Work()
{
    // Quit requests are the show's to take.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::vector<uint8_t> png;
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        FrameQueued.wait(lock, [this] { return FramesTaken < FramesQueued || Closing; });
        if (FramesTaken == FramesQueued) return;
        FrameSlot& slot = Slots[FramesTaken++ % SlotCount];
        if (FirstFailed == 0 || slot.Number < FirstFailed) {
            lock.unlock();
            std::string error;
            bool ok = WriteFramePng(FramePath(slot.Number), slot.Frame, png, error);
            lock.lock();
            if (ok) {
                slot.Written = slot.Number;
                slot.WrittenBytes = png.size();
                FramesWritten++;
                PngBytes += png.size();
            } else if (FirstFailed == 0 || slot.Number < FirstFailed) {
                FirstFailed = slot.Number;
                FailedError = error;
            }
        }
        slot.InUse = false;
        SlotFreed.notify_all();
    }
}

// Lets the workers finish what is queued, then ends them.
void FramesSink::StopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(Lock);
        Closing = true;
    }
    FrameQueued.notify_all();
    for (uint32_t i = 0; i < WorkerCount; i++) Workers[i].join();
    WorkerCount = 0;
}

bool FramesSink::WriteFrame(const DisplayFrame& frame, uint64_t number, std::string& error)
{
    if (!Slots) return true;
    std::unique_lock<std::mutex> lock(Lock);
    FrameSlot& slot = Slots[FramesQueued % SlotCount];
    SlotFreed.wait(lock, [&] { return !slot.InUse || FirstFailed != 0; });
    if (FirstFailed != 0) {
        // A frame before it may still fail; the report names the first.
        lock.unlock();
        StopWorkers();
        error = FailedError;
        FailureReported = true;
        return false;
    }
    // The slot is the show's until it is queued, so the copy needs no lock.
    lock.unlock();
    slot.Frame.Width = frame.Width;
    slot.Frame.Height = frame.Height;
    size_t pixels = size_t(frame.Width) * frame.Height;
    std::memcpy(slot.Frame.Pixels, frame.Pixels, pixels < sizeof frame.Pixels ? pixels : sizeof frame.Pixels);
    std::memcpy(slot.Frame.Palette, frame.Palette, sizeof frame.Palette);
    slot.Number = number;
    lock.lock();
    slot.InUse = true;
    FramesQueued++;
    FrameQueued.notify_one();
    return true;
}

// Every queued frame is written, or the set is cut back to the frames before the first
// that failed; then audio.wav is closed.
bool FramesSink::Finish(bool, std::string& error, void (*)())
{
    bool ok = true;
    if (Slots) {
        StopWorkers();
        // Frames after a failed one are at most a ring behind it, so each is still the last
        // its slot carried.
        for (uint32_t i = 0; i < SlotCount && FirstFailed != 0; i++)
            if (Slots[i].Written > FirstFailed) {
                unlink(FramePath(Slots[i].Written).c_str());
                FramesWritten--;
                PngBytes -= Slots[i].WrittenBytes;
            }
        Slots.reset();
        if (FirstFailed != 0 && !FailureReported) {
            FailureReported = true;
            error = FailedError;
            ok = false;
        }
    }
    std::string wavError;
    if (!Wav.Close(wavError) && ok) {
        error = wavError;
        ok = false;
    }
    return ok;
}

std::string FramesSink::Describe(bool complete, uint64_t showMs) const
{
    std::string size = FormatMegabytes(PngBytes + (Wav.Kept() ? Wav.Bytes() : 0));
    std::string frames = std::to_string(FramesWritten) + (FramesWritten == 1 ? " frame" : " frames");
    if (complete && (Wav.Kept() || !AudioAnnounced))
        return "wrote " + ShownAs + ": " + frames + (AudioAnnounced ? " and audio.wav, " : ", ") + size + ", " +
               FormatLength(showMs);
    if (FramesWritten == 0 && !Wav.Kept()) return "";
    std::string audio = Wav.Kept() ? " and audio.wav of " + FormatLength(Wav.Frames() * 1000 / Wav.Format().Rate)
                                   : ", no audio.wav";
    return "benice: incomplete frame set in " + ShownAs + ": " + frames + audio + ", " + size;
}

// The names a frame set is made of: frame-NNNNNN.png (six digits or more) and audio.wav.
bool InFrameSet(const std::string& name)
{
    if (name == "audio.wav") return true;
    if (name.size() < 16 || name.compare(0, 6, "frame-") != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
        return false;
    return name.find_first_not_of("0123456789", 6) == name.size() - 4;
}

// Whether `dir` holds files of a frame set; with `remove`, they are removed.
bool HoldsFrameSet(const std::string& dir, bool remove)
{
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool holds = false;
    while (dirent* entry = readdir(d)) {
        if (!InFrameSet(entry->d_name)) continue;
        holds = true;
        if (!remove) break;
        unlinkat(dirfd(d), entry->d_name, 0);
    }
    closedir(d);
    return holds;
}

}  // namespace

std::unique_ptr<CaptureSink> OpenFramesSink(const std::string& dir, const std::string& shownAs, bool replace,
                                            std::string& error)
{
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot make the frames directory \"" + dir + "\": " + std::strerror(errno);
        return nullptr;
    }
    // A set of an earlier run is replaced whole, so no frame of it stays behind a shorter one.
    if (HoldsFrameSet(dir, replace) && !replace) {
        error = "cannot write the frames into \"" + dir + "\": it holds frames already; --overwrite replaces them";
        return nullptr;
    }
    std::string probe = dir + "/audio.wav";
    OwnedFd f(open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!f.IsOpen()) {
        error = "cannot write into \"" + dir + "\": " + std::strerror(errno);
        return nullptr;
    }
    f.Close();
    unlink(probe.c_str());
    auto sink = std::make_unique<FramesSink>(dir, shownAs);
    if (!sink->Start(error)) return nullptr;
    return sink;
}
