// Pictures and sound leaving the machine: PNG frames and screenshots, the WAV of the run,
// the video through ffmpeg, and the progress line of a capture run.
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/internal.h"

extern char** environ;

// PNG.
static bool WritePng(FILE* file, const DisplayFrame& frame, int scaleX, int scaleY, int level, std::string& error)
{
    static uint8_t row[FrameWidth * 8];
    if (scaleX < 1 || scaleX > 8 || scaleY < 1 || scaleY > 8 || frame.Width != FrameWidth || frame.Height < 1 ||
        frame.Height > FrameMaxHeight) {
        error = "unsupported picture size";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for the PNG writer";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "the PNG could not be written";
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, level);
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
    if (std::fflush(file) != 0 || std::ferror(file)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool WritePalettedPng(const std::string& path, const DisplayFrame& frame, int scaleX, int scaleY, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    bool ok = WritePng(file, frame, scaleX, scaleY, 1, error);
    if (std::fclose(file) != 0 && ok) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

static FILE* CreateNew(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd < 0 ? nullptr : fdopen(fd, "wb");
}

bool SaveScreenshot(const DisplayFrame& frame, const std::string& dir, std::string& savedName, std::string& error)
{
    for (unsigned n = 1; n < 1000000; n++) {
        char name[64], big[64];
        std::snprintf(name, sizeof name, "benice-%04u.png", n);
        std::snprintf(big, sizeof big, "benice-%04u-1600x1200.png", n);
        std::string nativePath = dir + "/" + name, bigPath = dir + "/" + big;
        struct stat st;
        if (lstat(nativePath.c_str(), &st) == 0 || lstat(bigPath.c_str(), &st) == 0) continue;
        // Created exclusively, so that a name taken meanwhile is skipped, never overwritten.
        FILE* a = CreateNew(nativePath);
        if (!a) {
            if (errno == EEXIST) continue;
            error = "cannot write \"" + nativePath + "\": " + std::strerror(errno);
            return false;
        }
        FILE* b = CreateNew(bigPath);
        if (!b) {
            int e = errno;
            std::fclose(a);
            unlink(nativePath.c_str());
            if (e == EEXIST) continue;
            error = "cannot write \"" + bigPath + "\": " + std::strerror(e);
            return false;
        }
        int scaleY = frame.Height == 400 ? 3 : 6;
        bool ok = WritePng(a, frame, 1, 1, 6, error) && WritePng(b, frame, 5, scaleY, 6, error);
        // Both files are closed whatever happened to the other.
        bool closedA = std::fclose(a) == 0;
        bool closedB = std::fclose(b) == 0;
        ok = ok && closedA && closedB;
        if (!ok) {
            unlink(nativePath.c_str());
            unlink(bigPath.c_str());
            if (error.empty()) error = std::strerror(errno);
            return false;
        }
        savedName = nativePath;
        return true;
    }
    error = "no free screenshot name";
    return false;
}

// WAV files of the run: PCM as the sound system mixes it, the sizes filled in when the run ends.
struct WavFile {
    FILE* File = nullptr;
    std::string Path;
    uint64_t Frames = 0;
};
static WavFile FramesWav, RecordWav;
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

static void WavOpen(WavFile& wav)
{
    if (wav.Path.empty() || wav.File) return;
    wav.File = std::fopen(wav.Path.c_str(), "wb");
    if (!wav.File) return;
    uint8_t h[44];
    WavHeader(h, AudioRate, 0);
    std::fwrite(h, 1, sizeof h, wav.File);
}

static void WavClose(WavFile& wav)
{
    if (!wav.File) return;
    uint8_t h[44];
    WavHeader(h, AudioRate, wav.Frames);
    std::fseek(wav.File, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, wav.File);
    std::fclose(wav.File);
    wav.File = nullptr;
}

void CaptureAudioFormat(uint32_t rate, uint8_t bits, uint8_t channels)
{
    if (AudioAnnounced) return;
    AudioAnnounced = true;
    AudioRate = rate;
    AudioBits = bits == 8 ? 8 : 16;
    AudioChannels = channels == 1 ? 1 : 2;
    WavOpen(FramesWav);
    WavOpen(RecordWav);
}

void CaptureAudio(const uint8_t* frames, size_t count)
{
    for (WavFile* wav : {&FramesWav, &RecordWav}) {
        if (!wav->File) continue;
        std::fwrite(frames, AudioFrameBytes(), count, wav->File);
        wav->Frames += count;
    }
}

// Frames.
static std::string FramesDir;

bool FramesSinkOpen(const std::string& dir, std::string& error)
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
    FramesDir = dir;
    FramesWav.Path = probe;
    return true;
}

bool FramesSinkWrite(const DisplayFrame& frame, uint64_t number, std::string& error)
{
    if (FramesDir.empty()) return true;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", (unsigned long long)number);
    return WritePalettedPng(FramesDir + name, frame, 1, 1, error);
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
    WavClose(FramesWav);
    WavClose(RecordWav);
    if (RecordFile.empty()) return true;
    std::string file = RecordFile;
    RecordFile.clear();
    int status = 0;
    if (EncoderInput >= 0) close(EncoderInput), EncoderInput = -1;
    if (Encoder > 0) status = WaitStatus(Encoder), Encoder = -1;
    if (!success) {
        RemoveTemps();
        return true;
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
