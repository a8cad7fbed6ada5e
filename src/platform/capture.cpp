// Pictures and sound leaving the machine: PNG frames and screenshots, the WAV of the run,
// the video through ffmpeg, and the progress line of a capture run.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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
#include <cstdlib>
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

// WAV files of the run: PCM as the sound system mixes it. The sizes are filled in when the
// run ends from what reached the file, so that a file cut short still says truthfully what
// it holds.
struct WavFile {
    int Fd = -1;
    std::string Path;
    uint64_t FileBytes = 0;  // header included
    bool Failed = false;     // a write failed and was reported; nothing more is written
    bool Kept = false;       // closed with a header that matches its samples
};
static WavFile FramesWav;
static bool AudioAnnounced;
static uint32_t AudioRate;
static uint32_t AudioBits = 16, AudioChannels = 2;

static void PutLE(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * i));
}

static uint32_t AudioFrameBytes() { return AudioBits / 8 * AudioChannels; }

static void WavHeader(uint8_t h[44], uint32_t rate, uint64_t frames)
{
    uint32_t data = uint32_t(frames * AudioFrameBytes());
    std::memcpy(h, "RIFF", 4);
    PutLE(h + 4, 36 + data, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE(h + 16, 16, 4);
    PutLE(h + 20, 1, 2);         // PCM
    PutLE(h + 22, AudioChannels, 2);
    PutLE(h + 24, rate, 4);
    PutLE(h + 28, rate * AudioFrameBytes(), 4);  // bytes a second
    PutLE(h + 32, AudioFrameBytes(), 2);         // bytes a frame
    PutLE(h + 34, AudioBits, 2);
    std::memcpy(h + 36, "data", 4);
    PutLE(h + 40, data, 4);
}

static uint64_t WavFrames(const WavFile& wav) { return wav.FileBytes > 44 ? (wav.FileBytes - 44) / AudioFrameBytes() : 0; }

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
    uint64_t whole = 44 + frames * AudioFrameBytes();
    if (wav.FileBytes != whole && ftruncate(wav.Fd, off_t(whole)) != 0) e = errno;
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

static void RecordAudioFormat(uint32_t rate);
static void RecordAudio(const uint8_t* frames, size_t count);

bool CaptureAudioFormat(uint32_t rate, uint8_t bits, uint8_t channels, std::string& error)
{
    if (AudioAnnounced) return true;
    AudioAnnounced = true;
    AudioRate = rate;
    AudioBits = bits == 8 ? 8 : 16;
    AudioChannels = channels == 1 ? 1 : 2;
    RecordAudioFormat(rate);
    return WavOpen(FramesWav, error);
}

bool CaptureAudio(const uint8_t* frames, size_t count, std::string& error)
{
    RecordAudio(frames, count);
    if (FramesWav.Fd < 0 || FramesWav.Failed) return true;
    return WavWrite(FramesWav, frames, count * AudioFrameBytes(), error);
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

// A worker for every processor: encoding takes ten times the show's own time, so the
// show's thread mostly waits for a free slot and a processor kept for it would idle.
static uint32_t ChooseWorkerCount()
{
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return cpus < 1 ? 1 : uint32_t(cpus) < MaxPngWorkers ? uint32_t(cpus) : MaxPngWorkers;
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

// Video through ffmpeg: the frames on its standard input, the sound on a second pipe,
// the file written once under a hidden work name and renamed when complete.
static RecordSettings Record;
static std::string RecordPath, RecordShown, WorkFile;
static bool RecordOpen, EncoderStarted;
static pid_t Encoder = -1;
static uint32_t RecordRate;  // 0 until the sound's format is known
static uint64_t RecordFrames;
static std::string RecordFailure, RecordWritten;
static bool (*QuitRequested)();

// What waits for the encoder to take it: a byte ring per pipe, written without blocking,
// so that neither stream can hold up the other and a stalled encoder never holds the run.
struct Outlet {
    int Fd;
    uint8_t* Data;
    size_t Size, Head, Count;
};
constexpr size_t RgbFrameBytes = size_t(FrameWidth) * FrameMaxHeight * 3;
static uint8_t VideoRing[RgbFrameBytes * 16], AudioRing[1 << 20];
static Outlet VideoOut{-1, VideoRing, sizeof VideoRing, 0, 0}, AudioOut{-1, AudioRing, sizeof AudioRing, 0, 0};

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

// What each container gets, chosen by measurement (bench/record-settings.sh). AV1 with
// its screen-content tools keeps the mp4 and the webm at half the size H.264 needs for
// the same luma PSNR, in about the same time; H.264 stays for the players that lack AV1.
// The mkv keeps full colour resolution, since the logo's one-line colour cells do not
// survive 4:2:0. A container's first row is its default.
struct RecordFormat {
    const char* Container;
    const char* Codec;
    std::vector<std::string> Video;
    int32_t Crf, MaxCrf;
    const char* PixelFormat;
    std::vector<std::string> Audio, Muxer;
};
static const std::vector<std::string> Av1 = {"-c:v", "libsvtav1", "-preset", "8", "-svtav1-params", "scm=1"};
static const std::vector<std::string> Mp4Audio = {"-c:a", "aac", "-b:a", "192k"};
static const std::vector<std::string> Mp4Muxer = {"-movflags", "+faststart", "-f", "mp4"};
static const RecordFormat RecordFormats[] = {
    {"mp4", "av1", Av1, 43, 63, "yuv420p", Mp4Audio, Mp4Muxer},
    {"mp4", "h264", {"-c:v", "libx264", "-preset", "medium", "-tune", "psnr"}, 23, 51, "yuv420p", Mp4Audio, Mp4Muxer},
    {"mkv", "h264", {"-c:v", "libx264", "-preset", "medium"}, 23, 51, "yuv444p", {"-c:a", "flac"}, {"-f", "matroska"}},
    {"webm", "av1", Av1, 43, 63, "yuv420p", {"-c:a", "libopus", "-b:a", "160k", "-ar", "48000"},
     {"-f", "webm"}},  // Opus has no 44.1 kHz
};

// The row for `container` and `codec` (empty: the container's default); null for none.
static const RecordFormat* FindFormat(const std::string& container, const std::string& codec)
{
    for (const RecordFormat& f : RecordFormats)
        if (container == f.Container && (codec.empty() || codec == f.Codec)) return &f;
    return nullptr;
}

static const RecordFormat& FormatOf(const std::string& container, const std::string& codec)
{
    const RecordFormat* f = FindFormat(container, codec);
    return f ? *f : RecordFormats[0];
}

std::string RecordCodecs(const std::string& container)
{
    std::string names;
    for (const RecordFormat& f : RecordFormats)
        if (container == f.Container) names += (names.empty() ? "" : " or ") + std::string(f.Codec);
    return names;
}

bool RecordHasCodec(const std::string& container, const std::string& codec)
{
    return FindFormat(container, codec) != nullptr;
}

int32_t RecordMaxCrf(const std::string& container, const std::string& codec)
{
    return FormatOf(container, codec).MaxCrf;
}

std::vector<std::string> RecordArguments(const RecordSettings& s, uint32_t audioRate, const std::string& output)
{
    const RecordFormat& format = FormatOf(s.Container, s.Codec);
    // The inputs are raw with their formats given: ffmpeg is not to wait for seconds of
    // one before it reads the other.
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
                                  "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0",
                                  "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", "320x400",
                                  "-framerate", std::to_string(s.Fps), "-i", "pipe:0"};
    if (audioRate)
        a.insert(a.end(), {"-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0",
                           "-f", s.AudioBits == 8 ? "u8" : "s16le", "-ar", std::to_string(audioRate),
                           "-ac", std::to_string(s.AudioChannels), "-i", "pipe:3", "-map", "0:v:0", "-map", "1:a:0"});
    if (s.Lossless) {
        // The picture as it is: RGB at 320x400, shown 4:3 (each pixel 5:3). Lossless H.264
        // predicts from earlier frames and is two thirds the size of an intra-only codec.
        a.insert(a.end(), {"-c:v", "libx264rgb", "-qp", "0", "-preset", "medium", "-pix_fmt", "rgb24",
                           "-aspect", "4:3", "-color_primaries", "bt709", "-color_trc", "iec61966-2-1",
                           "-colorspace", "rgb", "-color_range", "pc"});
    } else {
        // Whole pixels, converted with the matrix the stream is tagged with.
        std::string size = std::to_string(s.Width) + ":" + std::to_string(s.Height);
        a.insert(a.end(), {"-vf", "scale=" + size + ":flags=neighbor:out_color_matrix=bt709:out_range=tv,setsar=1"});
        a.insert(a.end(), format.Video.begin(), format.Video.end());
        a.insert(a.end(), {"-crf", std::to_string(s.Crf >= 0 ? s.Crf : format.Crf), "-pix_fmt", format.PixelFormat,
                           "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                           "-color_range", "tv"});
    }
    if (audioRate) a.insert(a.end(), format.Audio.begin(), format.Audio.end());
    a.insert(a.end(), format.Muxer.begin(), format.Muxer.end());
    a.push_back(output);
    return a;
}

// Starts `args` (looked up on PATH) with `video` as its standard input and `audio` as its
// descriptor 3 (either may be -1), its standard output discarded, in a process group of
// its own so the terminal's Ctrl-C stays ours.
static int Spawn(const std::vector<std::string>& args, int video, int audio, pid_t& pid)
{
    std::vector<char*> argv;
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (video >= 0)
        posix_spawn_file_actions_adddup2(&actions, video, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (audio >= 0) posix_spawn_file_actions_adddup2(&actions, audio, 3);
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
    // The AV1 encoder writes its set-up on the terminal unless told to keep to errors.
    std::vector<char*> env;
    bool svtLog = false;
    for (char** v = environ; *v; v++) {
        env.push_back(*v);
        svtLog = svtLog || std::strncmp(*v, "SVT_LOG=", 8) == 0;
    }
    static char quiet[] = "SVT_LOG=1";
    if (!svtLog) env.push_back(quiet);
    env.push_back(nullptr);
    int e = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), env.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return e;
}

static int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

static int WaitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    return ExitCode(status);
}

static std::string ExitText(int status) { return status > 128 ? "killed by signal " + std::to_string(status - 128) : "exit status " + std::to_string(status); }

static void CloseOutlet(Outlet& o)
{
    if (o.Fd >= 0) close(o.Fd);
    o.Fd = -1;
    o.Head = o.Count = 0;
}

// The encoder is stopped, nothing of the recording is kept.
static void AbandonRecording()
{
    CloseOutlet(VideoOut);
    CloseOutlet(AudioOut);
    if (Encoder > 0) {
        kill(-Encoder, SIGKILL);
        WaitStatus(Encoder);
        Encoder = -1;
    }
    if (!WorkFile.empty()) unlink(WorkFile.c_str());
    WorkFile.clear();
    RecordOpen = false;
    if (QuitRequested && QuitRequested()) RecordWritten = "benice: recording stopped: " + RecordShown + " not written";
}

// The first failure is kept; the run ends at the next frame.
static void RecordFails(const std::string& why)
{
    if (RecordFailure.empty()) RecordFailure = why;
    CloseOutlet(VideoOut);
    CloseOutlet(AudioOut);
}

static void EncoderGone()
{
    int status = Encoder > 0 ? WaitStatus(Encoder) : 127;
    Encoder = -1;
    RecordFails("ffmpeg stopped while recording (" + ExitText(status) + ")");
}

// Writes what the outlet holds until the pipe is full. False when the encoder is gone.
static bool Drain(Outlet& o)
{
    while (o.Count > 0 && o.Fd >= 0) {
        size_t chunk = o.Count < o.Size - o.Head ? o.Count : o.Size - o.Head;
        ssize_t n = write(o.Fd, o.Data + o.Head, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        if (n <= 0) return false;
        o.Head = (o.Head + size_t(n)) % o.Size;
        o.Count -= size_t(n);
    }
    return true;
}

// Both pipes written as far as they take; false (the failure kept) when the encoder has
// gone or a quit request came.
static bool Feed()
{
    if (!Drain(VideoOut) || !Drain(AudioOut)) {
        EncoderGone();
        return false;
    }
    if (QuitRequested && QuitRequested()) {
        RecordFails("stopped");
        return false;
    }
    return true;
}

// Until a pipe with something waiting takes more. A signal ends the wait early; the
// timeout covers one that came just before it.
static void AwaitPipes()
{
    pollfd fds[2];
    nfds_t count = 0;
    for (Outlet* out : {&VideoOut, &AudioOut})
        if (out->Fd >= 0 && out->Count > 0) fds[count++] = {out->Fd, POLLOUT, 0};
    poll(fds, count, 100);
}

// Waits until `o` has room for `need` bytes, feeding both pipes meanwhile.
static bool MakeRoom(Outlet& o, size_t need)
{
    while (o.Fd >= 0 && o.Size - o.Count < need) {
        if (!Feed()) return false;
        if (o.Size - o.Count >= need) break;
        AwaitPipes();
    }
    return o.Fd >= 0;
}

// Hands over the rest and closes each pipe as soon as it is empty: the encoder may want
// the end of one before it reads the rest of the other.
static bool FeedToTheEnd()
{
    for (;;) {
        if (!Feed()) return false;
        for (Outlet* o : {&VideoOut, &AudioOut})
            if (o->Count == 0) CloseOutlet(*o);
        if (VideoOut.Fd < 0 && AudioOut.Fd < 0) return true;
        AwaitPipes();
    }
}

static bool Put(Outlet& o, const uint8_t* data, size_t size)
{
    while (size > 0) {
        size_t n = size < o.Size ? size : o.Size;
        if (!MakeRoom(o, n)) return false;
        for (size_t done = 0; done < n;) {
            size_t at = (o.Head + o.Count) % o.Size;
            size_t chunk = n - done < o.Size - at ? n - done : o.Size - at;
            std::memcpy(o.Data + at, data + done, chunk);
            o.Count += chunk;
            done += chunk;
        }
        data += n;
        size -= n;
    }
    if (!Drain(o)) {
        EncoderGone();
        return false;
    }
    return true;
}

// A pipe whose end of ours does not block; both ends stay clear of descriptors 0 to 9,
// so that the child's dup2 onto 0 and 3 always takes effect.
static bool MakePipe(int& readEnd, int& writeEnd)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
    writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    close(fds[0]);
    close(fds[1]);
    if (readEnd < 0 || writeEnd < 0 || fcntl(writeEnd, F_SETFL, O_NONBLOCK) != 0) {
        if (readEnd >= 0) close(readEnd);
        if (writeEnd >= 0) close(writeEnd);
        return false;
    }
    return true;
}

// The encoder starts when the sound's format is known, or with the first frame when no
// sound has been announced by then (a run without sound).
static bool StartEncoder()
{
    if (EncoderStarted) return RecordFailure.empty();
    EncoderStarted = true;
    int videoRead = -1, audioRead = -1;
    if (!MakePipe(videoRead, VideoOut.Fd) || (RecordRate && !MakePipe(audioRead, AudioOut.Fd))) {
        if (videoRead >= 0) close(videoRead);
        RecordFails(std::string("cannot start ffmpeg: ") + std::strerror(errno));
        return false;
    }
    int e = Spawn(RecordArguments(Record, RecordRate, WorkFile), videoRead, audioRead, Encoder);
    close(videoRead);
    if (audioRead >= 0) close(audioRead);
    if (e != 0) {
        Encoder = -1;
        RecordFails(std::string("cannot start ffmpeg: ") + std::strerror(e));
        return false;
    }
    return true;
}

// A killed process that its parent has not yet waited for is gone all the same.
static bool ProcessLives(pid_t pid)
{
    if (kill(pid, 0) != 0 && errno == ESRCH) return false;
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return true;
    char state = 0;
    // pid (name) state ...: the name may hold spaces and parentheses, so read past the last ')'.
    char line[512];
    size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    if (const char* close = std::strrchr(line, ')')) state = close[1] == ' ' ? close[2] : 0;
    return state != 'Z';
}

// Work files of a run that was killed: `.NAME.PID.SUFFIX` beside the file, whose process
// is gone. Those of a live run are left alone.
static void RemoveStaleWorkFiles(const std::string& dir, const std::string& base)
{
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::string prefix = "." + base + ".";
    while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string rest = name.substr(prefix.size());
        size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string::npos || dot > 9) continue;
        std::string number = rest.substr(0, dot), suffix = rest.substr(dot + 1);
        if (number.find_first_not_of("0123456789") != std::string::npos) continue;
        if (suffix != "partial" && suffix != "video" && suffix != "wav") continue;
        pid_t pid = pid_t(std::atol(number.c_str()));
        if (pid <= 0 || pid == getpid() || ProcessLives(pid)) continue;
        unlink((dir + "/" + name).c_str());
    }
    closedir(d);
}

bool RecordSinkOpen(const std::string& file, const std::string& shownName, const RecordSettings& settings,
                    bool (*quitRequested)(), std::string& error)
{
    Record = settings;
    QuitRequested = quitRequested;
    pid_t probe;
    int e = Spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-version"}, -1, -1, probe);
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
    size_t slash = file.rfind('/');
    std::string dir = file.substr(0, slash), base = file.substr(slash + 1);
    RemoveStaleWorkFiles(dir, base);
    WorkFile = dir + "/." + base + "." + std::to_string(getpid()) + ".partial";
    int fd = open(WorkFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot record into \"" + file + "\": " + std::strerror(errno);
        WorkFile.clear();
        return false;
    }
    close(fd);
    RecordPath = file;
    RecordShown = shownName;
    RecordOpen = true;
    return true;
}

bool RecordSinkActive() { return RecordOpen; }

static void RecordAudioFormat(uint32_t rate)
{
    if (!RecordOpen || EncoderStarted) return;
    RecordRate = rate;
    Record.AudioBits = AudioBits;
    Record.AudioChannels = AudioChannels;
    StartEncoder();
}

static void RecordAudio(const uint8_t* frames, size_t count)
{
    if (!RecordOpen || AudioOut.Fd < 0) return;
    Put(AudioOut, frames, count * AudioFrameBytes());
}

bool RecordSinkWrite(const DisplayFrame& frame, std::string& error)
{
    if (!RecordOpen) return true;
    if (StartEncoder() && VideoOut.Fd >= 0) {
        static uint8_t rgb[RgbFrameBytes];
        uint8_t colours[256][3];
        for (int i = 0; i < 256; i++)
            for (int c = 0; c < 3; c++) colours[i][c] = Dac8(frame.Palette[i][c]);
        // Every frame goes out at 320x400; 200-line frames repeat each row.
        int repeat = frame.Height == 200 ? 2 : 1;
        uint8_t* out = rgb;
        for (uint32_t y = 0; y < frame.Height; y++) {
            const uint8_t* line = frame.Pixels + y * frame.Width;
            for (int r = 0; r < repeat; r++)
                for (uint32_t x = 0; x < 320; x++, out += 3) std::memcpy(out, colours[line[x]], 3);
        }
        if (Put(VideoOut, rgb, sizeof rgb)) RecordFrames++;
    }
    if (RecordFailure.empty() && VideoOut.Fd < 0) RecordFails("ffmpeg stopped while recording");
    error = RecordFailure;
    return RecordFailure.empty();
}

bool RecordSinkStopped() { return RecordFailure == "stopped"; }

std::string FormatWrittenLine(const std::string& path, uint64_t bytes, uint64_t frames, uint32_t fps)
{
    char size[32];
    std::snprintf(size, sizeof size, ": %.1f MB, ", double(bytes) / 1e6);
    return "wrote " + path + size + Minutes(fps ? frames * 1000 / fps : 0) + ", " + std::to_string(frames) + " frames";
}

// A successful run hands the encoder the rest and renames its file; any other exit stops
// the encoder and removes the work file.
static bool RecordFinish(bool success, std::string& error, std::string& written)
{
    if (!RecordOpen) return true;
    if (!success || !RecordFailure.empty() || !StartEncoder()) {
        AbandonRecording();
        return true;
    }
    if (!FeedToTheEnd()) {
        AbandonRecording();
        if (RecordFailure == "stopped") return true;
        error = RecordFailure;
        return false;
    }
    // The encoder has the last frames to encode; a quit request meanwhile still stops it.
    int status = 0;
    for (;;) {
        pid_t done = waitpid(Encoder, &status, WNOHANG);
        if (done == Encoder || (done < 0 && errno != EINTR)) break;
        if (QuitRequested && QuitRequested()) {
            RecordFailure = "stopped";
            AbandonRecording();
            return true;
        }
        timespec pause{0, 20000000};
        nanosleep(&pause, nullptr);
    }
    Encoder = -1;
    if (ExitCode(status) != 0) {
        AbandonRecording();
        error = "ffmpeg failed while encoding \"" + RecordPath + "\" (" + ExitText(ExitCode(status)) + ")";
        return false;
    }
    struct stat st {};
    if (rename(WorkFile.c_str(), RecordPath.c_str()) != 0 || stat(RecordPath.c_str(), &st) != 0) {
        error = "cannot write \"" + RecordPath + "\": " + std::strerror(errno);
        AbandonRecording();
        return false;
    }
    WorkFile.clear();
    RecordOpen = false;
    written = FormatWrittenLine(RecordShown, uint64_t(st.st_size), RecordFrames, Record.Fps);
    return true;
}

bool CaptureWantsAudio() { return !FramesDir.empty() || RecordOpen; }

bool CaptureFinish(bool success, std::string& error)
{
    bool framesOk = FramesSinkFinish(error);
    std::string wavError;
    if (!WavClose(FramesWav, wavError) && framesOk) {
        framesOk = false;
        error = wavError;
    }
    std::string recordError;
    bool recordOk = RecordFinish(success, recordError, RecordWritten);
    if (!recordOk && framesOk) error = recordError;
    return framesOk && recordOk;
}

const std::string& RecordClosingLine() { return RecordWritten; }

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

// Time left at the pace of the last ten seconds: the encoder's speed changes from scene
// to scene, so the whole run's average misleads.
static int64_t RemainingMs(ProgressPace& pace, uint64_t elapsedMs, uint32_t done, uint32_t total)
{
    constexpr uint32_t Slots = sizeof pace.Ms / sizeof pace.Ms[0];
    uint32_t newest = (pace.Next + Slots - 1) % Slots;
    if (pace.Count == 0 || elapsedMs >= pace.Ms[newest] + 250) {
        pace.Ms[pace.Next] = elapsedMs;
        pace.Done[pace.Next] = done;
        pace.Next = (pace.Next + 1) % Slots;
        if (pace.Count < Slots) pace.Count++;
    }
    if (done >= total) return 0;
    // The oldest sample of the last ten seconds.
    uint32_t from = (pace.Next + Slots - pace.Count) % Slots;
    while (pace.Ms[from] + 10000 < elapsedMs) from = (from + 1) % Slots;
    if (done <= pace.Done[from] || elapsedMs < pace.Ms[from] + 1000) return -1;
    return int64_t(uint64_t(total - done) * (elapsedMs - pace.Ms[from]) / (done - pace.Done[from]));
}

std::string FormatProgress(uint16_t position, uint16_t row, uint64_t frames, uint64_t elapsedMs, ProgressPace& pace)
{
    // The show ends at song position 28.
    const uint32_t total = 28 * 64;
    uint32_t done = uint32_t(position) * 64 + (row > 63 ? 63 : row);
    if (done > total) done = total;
    char bar[21];
    uint32_t filled = done * 20 / total;
    for (uint32_t i = 0; i < 20; i++) bar[i] = i < filled ? '#' : '-';
    bar[20] = 0;
    int64_t left = RemainingMs(pace, elapsedMs, done, total);
    std::string remaining = left < 0 ? "-:--" : Clock(uint64_t(left));
    char text[160];
    std::snprintf(text, sizeof text, "position %2u/28 [%s] frame %llu, elapsed %s, remaining %s", position, bar,
                  (unsigned long long)frames, Clock(elapsedMs).c_str(), remaining.c_str());
    return text;
}
