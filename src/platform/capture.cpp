// Pictures and sound leaving the machine: PNG frames and screenshots, the WAV of the run,
// the video through ffmpeg, and the progress line of a capture run.
#include <fcntl.h>
#include <png.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/internal.h"

extern char** environ;

// PNG, encoded into memory and written out whole, so that a failed write has one place
// to be noticed and its reason is the system's own.
struct PngSettings {
    int Level;
    int Strategy;
};
// Screenshots are rare and kept small. Frames come by the thousand: over a whole show,
// run-length matching (whatever the level) took a quarter less time than the fastest
// level of the default strategy, for files 11% larger.
static const PngSettings ScreenshotPng = {6, Z_DEFAULT_STRATEGY};
static const PngSettings FramePng = {1, Z_RLE};

static void AppendPng(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        stored = false;
    }
    if (!stored) png_error(png, "out of memory for the PNG");
}

static void FlushNothing(png_structp) {}

// libpng's own handler prints its message on the terminal; it belongs in our error line.
[[noreturn]] static void KeepPngError(png_structp png, png_const_charp message)
{
    try {
        *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    } catch (...) {
    }
    png_longjmp(png, 1);
}

static void IgnorePngWarning(png_structp, png_const_charp) {}

static bool EncodePng(const DisplayFrame& frame, int scaleX, int scaleY, PngSettings settings,
                      std::vector<uint8_t>& out, std::string& error)
{
    uint8_t row[FrameWidth * 8];
    out.clear();
    if (scaleX < 1 || scaleX > 8 || scaleY < 1 || scaleY > 8 || frame.Width != FrameWidth || frame.Height < 1 ||
        frame.Height > FrameMaxHeight) {
        error = "unsupported picture size";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, KeepPngError, IgnorePngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for the PNG writer";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendPng, FlushNothing);
    png_set_compression_level(png, settings.Level);
    png_set_compression_strategy(png, settings.Strategy);
    uint32_t width = uint32_t(frame.Width) * uint32_t(scaleX), height = uint32_t(frame.Height) * uint32_t(scaleY);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; i++)
        palette[i] = {Dac8(frame.Palette[i][0]), Dac8(frame.Palette[i][1]), Dac8(frame.Palette[i][2])};
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (uint32_t y = 0; y < frame.Height; y++) {
        const uint8_t* source = frame.Pixels + y * frame.Width;
        for (uint32_t x = 0; x < width; x++) row[x] = source[x / uint32_t(scaleX)];
        for (int r = 0; r < scaleY; r++) png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// All of `bytes` into the open file `fd`, which is closed; false with errno set.
static bool WriteAllAndClose(int fd, const std::vector<uint8_t>& bytes)
{
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            int e = errno;
            close(fd);
            errno = e;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return close(fd) == 0;
}

static std::string CannotWrite(const std::string& path, int code)
{
    return "cannot write \"" + path + "\": " + std::strerror(code);
}

// The encoded picture as the file `path`: 0, or the system's reason, with the file that
// could not be finished removed.
static int WritePngFile(const std::string& path, int flags, const std::vector<uint8_t>& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (fd < 0) return errno;
    if (WriteAllAndClose(fd, bytes)) return 0;
    int e = errno;
    unlink(path.c_str());
    return e;
}

static bool WritePalettedPng(const std::string& path, const DisplayFrame& frame, int scaleX, int scaleY,
                             PngSettings settings, std::vector<uint8_t>& buffer, std::string& error)
{
    if (!EncodePng(frame, scaleX, scaleY, settings, buffer, error)) {
        error = "cannot write \"" + path + "\": " + error;
        return false;
    }
    int e = WritePngFile(path, O_TRUNC, buffer);
    if (e != 0) error = CannotWrite(path, e);
    return e == 0;
}

bool WritePalettedPng(const std::string& path, const DisplayFrame& frame, int scaleX, int scaleY, std::string& error)
{
    std::vector<uint8_t> buffer;
    return WritePalettedPng(path, frame, scaleX, scaleY, FramePng, buffer, error);
}

bool SaveScreenshot(const DisplayFrame& frame, const std::string& dir, std::string& savedName, std::string& error)
{
    int scaleY = frame.Height == 400 ? 3 : 6;
    std::vector<uint8_t> native, big;
    if (!EncodePng(frame, 1, 1, ScreenshotPng, native, error) || !EncodePng(frame, 5, scaleY, ScreenshotPng, big, error))
        return false;
    for (unsigned n = 1; n < 1000000; n++) {
        char name[64], bigName[64];
        std::snprintf(name, sizeof name, "benice-%04u.png", n);
        std::snprintf(bigName, sizeof bigName, "benice-%04u-1600x1200.png", n);
        std::string nativePath = dir + "/" + name, bigPath = dir + "/" + bigName;
        struct stat st;
        if (lstat(nativePath.c_str(), &st) == 0 || lstat(bigPath.c_str(), &st) == 0) continue;
        // Created exclusively, so that a name taken meanwhile is skipped, never overwritten.
        if (int e = WritePngFile(nativePath, O_EXCL, native); e != 0) {
            if (e == EEXIST) continue;
            error = CannotWrite(nativePath, e);
            return false;
        }
        if (int e = WritePngFile(bigPath, O_EXCL, big); e != 0) {
            unlink(nativePath.c_str());
            if (e == EEXIST) continue;
            error = CannotWrite(bigPath, e);
            return false;
        }
        savedName = nativePath;
        return true;
    }
    error = "no free screenshot name";
    return false;
}

// WAV files of the run: 16-bit stereo PCM. The sizes are filled in when the run ends from
// what reached the file, so that a file cut short still says truthfully what it holds.
struct WavFile {
    int Fd = -1;
    std::string Path;
    uint64_t FileBytes = 0;  // header included
    bool Failed = false;     // a write failed and was reported; nothing more is written
    bool Kept = false;       // closed with a header that matches its samples
};
static WavFile FramesWav, RecordWav;
static bool AudioAnnounced;
static uint32_t AudioRate;

static void PutLE(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * i));
}

static void WavHeader(uint8_t h[44], uint32_t rate, uint64_t frames)
{
    uint32_t data = uint32_t(frames * 4);
    std::memcpy(h, "RIFF", 4);
    PutLE(h + 4, 36 + data, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE(h + 16, 16, 4);
    PutLE(h + 20, 1, 2);         // PCM
    PutLE(h + 22, 2, 2);         // stereo
    PutLE(h + 24, rate, 4);
    PutLE(h + 28, rate * 4, 4);  // bytes a second
    PutLE(h + 32, 4, 2);         // bytes a frame
    PutLE(h + 34, 16, 2);        // bits
    std::memcpy(h + 36, "data", 4);
    PutLE(h + 40, data, 4);
}

static uint64_t WavFrames(const WavFile& wav) { return wav.FileBytes > 44 ? (wav.FileBytes - 44) / 4 : 0; }

static bool WavWrite(WavFile& wav, const uint8_t* p, size_t left, std::string& error)
{
    while (left > 0) {
        ssize_t n = write(wav.Fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            wav.Failed = true;
            error = CannotWrite(wav.Path, n == 0 ? EIO : errno);
            return false;
        }
        p += n;
        left -= size_t(n);
        wav.FileBytes += uint64_t(n);
    }
    return true;
}

static bool WavOpen(WavFile& wav, std::string& error)
{
    if (wav.Path.empty() || wav.Fd >= 0) return true;
    wav.Fd = open(wav.Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (wav.Fd < 0) {
        error = CannotWrite(wav.Path, errno);
        wav.Failed = true;
        return false;
    }
    uint8_t h[44];
    WavHeader(h, AudioRate, 0);
    return WavWrite(wav, h, sizeof h, error);
}

// Whole frames only, under a header that counts them. A file whose header cannot be
// written says nothing true, so it is removed.
static bool WavClose(WavFile& wav, std::string& error)
{
    if (wav.Fd < 0) return true;
    uint64_t frames = WavFrames(wav);
    uint8_t h[44];
    WavHeader(h, AudioRate, frames);
    int e = 0;
    if (wav.FileBytes != 44 + frames * 4 && ftruncate(wav.Fd, off_t(44 + frames * 4)) != 0) e = errno;
    ssize_t written = pwrite(wav.Fd, h, sizeof h, 0);
    bool headed = written == ssize_t(sizeof h);
    if (!headed) e = written < 0 ? errno : EIO;
    if (close(wav.Fd) != 0 && e == 0) e = errno;
    wav.Fd = -1;
    wav.Kept = headed;
    if (!headed) unlink(wav.Path.c_str());
    if (e == 0 || (wav.Failed && headed)) return true;
    error = CannotWrite(wav.Path, e);
    return false;
}

bool CaptureAudioFormat(uint32_t rate, std::string& error)
{
    if (AudioAnnounced) return true;
    AudioAnnounced = true;
    AudioRate = rate;
    return WavOpen(FramesWav, error) && WavOpen(RecordWav, error);
}

bool CaptureAudio(const int16_t* frames, size_t count, std::string& error)
{
    static uint8_t bytes[4096 * 4];
    for (WavFile* wav : {&FramesWav, &RecordWav}) {
        if (wav->Fd < 0 || wav->Failed) continue;
        for (size_t done = 0; done < count;) {
            size_t n = count - done < 4096 ? count - done : 4096;
            for (size_t i = 0; i < n * 2; i++) PutLE(bytes + 2 * i, uint16_t(frames[2 * done + i]), 2);
            if (!WavWrite(*wav, bytes, n * 4, error)) return false;
            done += n;
        }
    }
    return true;
}

// Frames. Worker threads encode and write them while the show runs on: each frame is
// copied into a ring of slots, two for each worker, which bounds the memory. The files
// are finished out of order, so a failure keeps the frames before the one that failed
// and removes every one after it.
constexpr uint32_t MaxPngWorkers = 16;
struct FrameSlot {
    DisplayFrame Frame;
    uint64_t Number;
    bool InUse;
    uint64_t Written, WrittenBytes;  // the last frame this slot carried to its file
};
static std::string FramesDir, FramesShownAs;
static FrameSlot* Slots;
static uint32_t SlotCount, WorkerCount;
static std::thread PngWorkers[MaxPngWorkers];
static std::mutex FramesLock;
static std::condition_variable SlotFreed, FrameQueued;
static uint64_t FramesQueued, FramesTaken;
static bool FramesClosing;
static uint64_t FirstFailed;  // number of the first frame that could not be written; 0: none
static std::string FailedError;
static bool FailureReported;
static uint64_t FramesWritten, PngBytes;

// One processor stays with the show, the others encode.
static uint32_t ChooseWorkerCount()
{
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return cpus <= 2 ? 1 : uint32_t(cpus - 1) < MaxPngWorkers ? uint32_t(cpus - 1) : MaxPngWorkers;
}

static std::string FramePath(uint64_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", (unsigned long long)number);
    return FramesDir + name;
}

static void FrameWorker()
{
    // Quit requests are the show's to take.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::vector<uint8_t> png;
    std::unique_lock<std::mutex> lock(FramesLock);
    for (;;) {
        FrameQueued.wait(lock, [] { return FramesTaken < FramesQueued || FramesClosing; });
        if (FramesTaken == FramesQueued) return;
        FrameSlot& slot = Slots[FramesTaken++ % SlotCount];
        if (FirstFailed == 0 || slot.Number < FirstFailed) {
            lock.unlock();
            std::string error;
            bool ok = WritePalettedPng(FramePath(slot.Number), slot.Frame, 1, 1, FramePng, png, error);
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

bool FramesSinkOpen(const std::string& dir, const std::string& shownAs, std::string& error)
{
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot make the frames directory \"" + dir + "\": " + std::strerror(errno);
        return false;
    }
    std::string probe = dir + "/audio.wav";
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) {
        error = "cannot write into \"" + dir + "\": " + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    unlink(probe.c_str());
    uint32_t workers = ChooseWorkerCount();
    SlotCount = 2 * workers;
    Slots = new (std::nothrow) FrameSlot[SlotCount]();
    if (!Slots) {
        error = "out of memory for the frames";
        return false;
    }
    // Fewer workers than asked for still write every frame.
    for (WorkerCount = 0; WorkerCount < workers; WorkerCount++) {
        try {
            PngWorkers[WorkerCount] = std::thread(FrameWorker);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (WorkerCount == 0) {
        error = "cannot start the frame writers";
        return false;
    }
    FramesDir = dir;
    FramesShownAs = shownAs;
    FramesWav.Path = probe;
    return true;
}

// Lets the workers finish what is queued, then ends them.
static void StopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(FramesLock);
        FramesClosing = true;
    }
    FrameQueued.notify_all();
    for (uint32_t i = 0; i < WorkerCount; i++) PngWorkers[i].join();
    WorkerCount = 0;
}

bool FramesSinkWrite(const DisplayFrame& frame, uint64_t number, std::string& error)
{
    if (FramesDir.empty() || !Slots) return true;
    std::unique_lock<std::mutex> lock(FramesLock);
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
// that failed. False with `error` for a failure not yet reported.
static bool FramesSinkFinish(std::string& error)
{
    if (FramesDir.empty() || !Slots) return true;
    StopWorkers();
    // Frames after a failed one are at most a ring behind it, so each is still the last
    // its slot carried.
    for (uint32_t i = 0; i < SlotCount && FirstFailed != 0; i++)
        if (Slots[i].Written > FirstFailed) {
            unlink(FramePath(Slots[i].Written).c_str());
            FramesWritten--;
            PngBytes -= Slots[i].WrittenBytes;
        }
    delete[] Slots;
    Slots = nullptr;
    if (FirstFailed == 0 || FailureReported) return true;
    FailureReported = true;
    error = FailedError;
    return false;
}

static std::string Minutes(uint64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", (unsigned long long)(ms / 60000),
                  (unsigned long long)(ms / 1000 % 60), (unsigned long long)(ms / 10 % 100));
    return text;
}

std::string FramesSinkSummary(bool complete, uint64_t showMs)
{
    if (FramesDir.empty()) return "";
    char size[32];
    uint64_t bytes = PngBytes + (FramesWav.Kept ? FramesWav.FileBytes : 0);
    std::snprintf(size, sizeof size, "%.1f MB", double(bytes) / 1e6);
    std::string frames = std::to_string(FramesWritten) + (FramesWritten == 1 ? " frame" : " frames");
    if (complete && (FramesWav.Kept || !AudioAnnounced))
        return "wrote " + FramesShownAs + ": " + frames + (AudioAnnounced ? " and audio.wav, " : ", ") + size + ", " +
               Minutes(showMs);
    if (FramesWritten == 0 && !FramesWav.Kept) return "";
    std::string audio = FramesWav.Kept ? " and audio.wav of " + Minutes(WavFrames(FramesWav) * 1000 / AudioRate) : ", no audio.wav";
    return "benice: incomplete frame set in " + FramesShownAs + ": " + frames + audio + ", " + size;
}

// Video through ffmpeg.
static std::string RecordFile, RecordKind, VideoTemp, MuxTemp;
static pid_t Encoder = -1;
static int EncoderInput = -1;
static uint8_t Rgb[320 * 400 * 3];

std::string RecordContainer(const std::string& file)
{
    size_t slash = file.rfind('/');
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = base.substr(dot + 1);
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "mp4" || ext == "mkv" || ext == "webm" ? ext : "";
}

static const char* MuxerName(const std::string& container)
{
    return container == "mkv" ? "matroska" : container == "webm" ? "webm" : "mp4";
}

std::vector<std::string> RecordVideoArguments(const std::string& container, uint32_t fps, const std::string& output)
{
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-y",
                                  "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", "320x400",
                                  "-framerate", std::to_string(fps), "-i", "pipe:0",
                                  // 320x400 to 1600x1200 is 5x3, and the 200-line frames come
                                  // with doubled rows: whole pixels either way.
                                  "-vf", "scale=1600:1200:flags=neighbor"};
    if (container == "webm")
        a.insert(a.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                           "-crf", "32", "-b:v", "0"});
    else
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20"});
    a.insert(a.end(), {"-pix_fmt", "yuv420p", "-f", MuxerName(container), output});
    return a;
}

std::vector<std::string> RecordMuxArguments(const std::string& container, const std::string& video,
                                            const std::string& audio, const std::string& output)
{
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
                                  "-i", video, "-i", audio, "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"};
    if (container == "webm")
        a.insert(a.end(), {"-c:a", "libopus", "-b:a", "160k", "-ar", "48000"});  // Opus has no 44.1 kHz
    else if (container == "mkv")
        a.insert(a.end(), {"-c:a", "flac"});
    else
        a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"});
    a.insert(a.end(), {"-f", MuxerName(container), output});
    return a;
}

// Starts `args` (looked up on PATH) with `input` as its standard input and its standard
// output discarded, in a process group of its own so the terminal's Ctrl-C stays ours.
static int Spawn(const std::vector<std::string>& args, int input, pid_t& pid)
{
    std::vector<char*> argv;
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    int e = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return e;
}

static int WaitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static std::string ExitText(int status) { return status > 128 ? "killed by signal " + std::to_string(status - 128) : "exit status " + std::to_string(status); }

static void RemoveTemps()
{
    for (const std::string* p : {&VideoTemp, &MuxTemp, &RecordWav.Path})
        if (!p->empty()) unlink(p->c_str());
}

bool RecordSinkOpen(const std::string& file, uint32_t fps, std::string& error)
{
    RecordKind = RecordContainer(file);
    pid_t probe;
    int e = Spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-version"}, -1, probe);
    if (e != 0) {
        error = "cannot run ffmpeg (" + std::string(std::strerror(e)) + "); --record needs the ffmpeg program";
        return false;
    }
    if (int status = WaitStatus(probe); status != 0) {
        error = "ffmpeg does not work (" + ExitText(status) + "); --record needs a working ffmpeg";
        return false;
    }
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot record into \"" + file + "\": it is a directory";
        return false;
    }
    // Everything is written under hidden names beside the file and renamed at the end, so
    // the asked name only ever holds a finished video.
    size_t slash = file.rfind('/');
    std::string dir = file.substr(0, slash), base = file.substr(slash + 1);
    std::string stem = dir + "/." + base + "." + std::to_string(getpid());
    VideoTemp = stem + ".video";
    int fd = open(VideoTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot record into \"" + file + "\": " + std::strerror(errno);
        VideoTemp.clear();
        return false;
    }
    close(fd);
    MuxTemp = stem + ".partial";
    RecordWav.Path = stem + ".wav";
    RecordFile = file;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        RemoveTemps();
        return false;
    }
    e = Spawn(RecordVideoArguments(RecordKind, fps, VideoTemp), fds[0], Encoder);
    close(fds[0]);
    if (e != 0) {
        close(fds[1]);
        Encoder = -1;
        error = std::string("cannot start ffmpeg: ") + std::strerror(e);
        RemoveTemps();
        return false;
    }
    EncoderInput = fds[1];
    return true;
}

bool RecordSinkActive() { return EncoderInput >= 0; }

bool RecordSinkWrite(const DisplayFrame& frame, std::string& error)
{
    if (EncoderInput < 0) return true;
    uint8_t colours[256][3];
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) colours[i][c] = Dac8(frame.Palette[i][c]);
    // Every frame goes out at 320x400; 200-line frames repeat each row.
    int repeat = frame.Height == 200 ? 2 : 1;
    uint8_t* out = Rgb;
    for (uint32_t y = 0; y < frame.Height; y++) {
        const uint8_t* line = frame.Pixels + y * frame.Width;
        for (int r = 0; r < repeat; r++)
            for (uint32_t x = 0; x < 320; x++, out += 3) std::memcpy(out, colours[line[x]], 3);
    }
    const uint8_t* p = Rgb;
    size_t left = sizeof Rgb;
    while (left > 0) {
        ssize_t n = write(EncoderInput, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(EncoderInput);
            EncoderInput = -1;
            int status = WaitStatus(Encoder);
            Encoder = -1;
            error = "ffmpeg stopped while recording (" + ExitText(status) + ")";
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

bool CaptureWantsAudio() { return !FramesDir.empty() || !RecordFile.empty(); }

bool CaptureFinish(bool success, std::string& error)
{
    bool framesOk = FramesSinkFinish(error);
    std::string wavError;
    if (!WavClose(FramesWav, wavError) && framesOk) {
        framesOk = false;
        error = wavError;
    }
    bool recordWavOk = WavClose(RecordWav, wavError);
    if (RecordFile.empty()) return framesOk;
    std::string file = RecordFile;
    RecordFile.clear();
    int status = 0;
    if (EncoderInput >= 0) close(EncoderInput), EncoderInput = -1;
    if (Encoder > 0) status = WaitStatus(Encoder), Encoder = -1;
    if (!success) {
        RemoveTemps();
        return framesOk;
    }
    if (!recordWavOk) {
        RemoveTemps();
        error = wavError;
        return false;
    }
    if (status != 0) {
        RemoveTemps();
        error = "ffmpeg failed while encoding \"" + file + "\" (" + ExitText(status) + ")";
        return false;
    }
    std::string finished = VideoTemp;
    if (AudioAnnounced) {
        pid_t mux;
        int e = Spawn(RecordMuxArguments(RecordKind, VideoTemp, RecordWav.Path, MuxTemp), -1, mux);
        status = e != 0 ? 127 : WaitStatus(mux);
        if (status != 0) {
            RemoveTemps();
            error = "ffmpeg failed while adding the sound to \"" + file + "\" (" + ExitText(status) + ")";
            return false;
        }
        finished = MuxTemp;
    }
    if (rename(finished.c_str(), file.c_str()) != 0) {
        error = "cannot write \"" + file + "\": " + std::strerror(errno);
        RemoveTemps();
        return false;
    }
    RemoveTemps();
    return true;
}

// Progress.
static std::string Clock(uint64_t ms)
{
    uint64_t s = ms / 1000;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", (unsigned long long)(s / 3600),
                      (unsigned long long)(s / 60 % 60), (unsigned long long)(s % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", (unsigned long long)(s / 60), (unsigned long long)(s % 60));
    return text;
}

std::string FormatProgress(uint16_t position, uint16_t row, uint64_t frames, uint64_t elapsedMs)
{
    // The show ends at song position 28.
    const uint32_t total = 28 * 64;
    uint32_t done = uint32_t(position) * 64 + (row > 63 ? 63 : row);
    if (done > total) done = total;
    char bar[21];
    uint32_t filled = done * 20 / total;
    for (uint32_t i = 0; i < 20; i++) bar[i] = i < filled ? '#' : '-';
    bar[20] = 0;
    std::string remaining = done == 0 ? "-:--" : Clock(elapsedMs * (total - done) / done);
    char text[160];
    std::snprintf(text, sizeof text, "position %2u/28 [%s] frame %llu, elapsed %s, remaining %s", position, bar,
                  (unsigned long long)frames, Clock(elapsedMs).c_str(), remaining.c_str());
    return text;
}
