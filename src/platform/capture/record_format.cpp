#include "platform/capture/record_format.h"

#include <cstring>

#include "platform/frame.h"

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
// the same luma PSNR; H.264 stays for the players that lack AV1. The mkv keeps full
// colour resolution, since the logo's one-line colour cells do not survive 4:2:0. A
// container's first row is its default. AV1 is encoded in chunks: one encoder fills only
// a few processors at the presets that give the size, and its chunks join without
// re-encoding; x264 fills them all by itself.
struct RecordFormat {
    const char* Container;
    const char* Codec;
    std::vector<std::string> Video;  // AV1's preset and rate factor come from its quality
    int32_t Crf, MaxCrf;
    const char* PixelFormat;
    std::vector<std::string> Audio, Muxer;
    bool InChunks;
};
static const std::vector<std::string> Mp4Audio = {"-c:a", "aac", "-b:a", "192k"};
static const std::vector<std::string> Mp4Muxer = {"-movflags", "+faststart", "-f", "mp4"};
static const RecordFormat RecordFormats[] = {
    {"mp4", "av1", {"-c:v", "libsvtav1"}, -1, 63, "yuv420p", Mp4Audio, Mp4Muxer, true},
    {"mp4", "h264", {"-c:v", "libx264", "-preset", "medium", "-tune", "psnr"}, 23, 51, "yuv420p", Mp4Audio, Mp4Muxer,
     false},
    {"mkv", "h264", {"-c:v", "libx264", "-preset", "medium"}, 23, 51, "yuv444p", {"-c:a", "flac"}, {"-f", "matroska"},
     false},
    {"webm", "av1", {"-c:v", "libsvtav1"}, -1, 63, "yuv420p", {"-c:a", "libopus", "-b:a", "160k", "-ar", "48000"},
     {"-f", "webm"}, true},  // Opus has no 44.1 kHz
};

// AV1's settings by what matters most, from the whole-show rows of bench/record-settings.md:
// small keeps the size and quality the recording had (602 MB, 37.06 dB PSNR-Y), balanced
// is at the same quality for a fifth more size in about half the time, fast is within
// the show's length on 15 processors at about twice the size. The first is the default.
struct Av1Quality {
    const char* Name;
    const char* Preset;
    int32_t Crf;
};
static const Av1Quality Qualities[] = {{"small", "8", 43}, {"balanced", "10", 42}, {"fast", "12", 38}};

static const Av1Quality& QualityOf(const std::string& name)
{
    for (const Av1Quality& q : Qualities)
        if (name == q.Name) return q;
    return Qualities[0];
}

bool RecordHasQuality(const std::string& name)
{
    for (const Av1Quality& q : Qualities)
        if (name == q.Name) return true;
    return false;
}

std::string RecordQualities()
{
    std::string names;
    size_t n = sizeof Qualities / sizeof Qualities[0];
    for (size_t i = 0; i < n; i++) names += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + Qualities[i].Name;
    return names;
}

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

std::string RecordCodecOf(const std::string& container, const std::string& codec)
{
    return FormatOf(container, codec).Codec;
}

bool RecordHasCodec(const std::string& container, const std::string& codec)
{
    return FindFormat(container, codec) != nullptr;
}

int32_t RecordMaxCrf(const std::string& container, const std::string& codec)
{
    return FormatOf(container, codec).MaxCrf;
}

bool RecordInChunks(const RecordSettings& s) { return !s.Lossless && FormatOf(s.Container, s.Codec).InChunks; }

// The inputs are raw with their formats given: ffmpeg is not to wait for seconds of one
// before it reads the other.
static const std::vector<std::string> Start = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y"};
static const std::vector<std::string> NoProbe = {"-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0"};

static void Append(std::vector<std::string>& a, const std::vector<std::string>& b) { a.insert(a.end(), b.begin(), b.end()); }

static void FramesInput(std::vector<std::string>& a, const RecordSettings& s)
{
    Append(a, NoProbe);
    Append(a, {"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", "320x400", "-framerate", std::to_string(s.Fps),
               "-i", "pipe:0"});
}

static void SoundInput(std::vector<std::string>& a, const RecordSettings& s, uint32_t audioRate)
{
    Append(a, NoProbe);
    Append(a, {"-f", s.AudioBits == 8 ? "u8" : "s16le", "-ar", std::to_string(audioRate), "-ac",
               std::to_string(s.AudioChannels), "-i", "pipe:3", "-map", "0:v:0", "-map", "1:a:0"});
}

// Whole pixels, converted with the matrix the stream is tagged with.
static void Video(std::vector<std::string>& a, const RecordSettings& s, bool oneThread)
{
    const RecordFormat& format = FormatOf(s.Container, s.Codec);
    std::string size = std::to_string(s.Width) + ":" + std::to_string(s.Height);
    Append(a, {"-vf", "scale=" + size + ":flags=neighbor:out_color_matrix=bt709:out_range=tv,setsar=1"});
    Append(a, format.Video);
    int32_t crf = format.Crf;
    if (std::string(format.Codec) == "av1") {
        // A chunk's encoder has a processor to itself: one thread costs least.
        const Av1Quality& q = QualityOf(s.Quality);
        Append(a, {"-preset", q.Preset, "-svtav1-params", oneThread ? "scm=1:lp=1" : "scm=1"});
        crf = q.Crf;
    }
    Append(a, {"-crf", std::to_string(s.Crf >= 0 ? s.Crf : crf), "-pix_fmt", format.PixelFormat, "-color_primaries",
               "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv"});
}

std::vector<std::string> RecordArguments(const RecordSettings& s, uint32_t audioRate, const std::string& output)
{
    const RecordFormat& format = FormatOf(s.Container, s.Codec);
    std::vector<std::string> a = Start;
    FramesInput(a, s);
    if (audioRate) SoundInput(a, s, audioRate);
    if (s.Lossless) {
        // The picture as it is: RGB at 320x400, shown 4:3 (each pixel 5:3). Lossless H.264
        // predicts from earlier frames and is two thirds the size of an intra-only codec.
        Append(a, {"-c:v", "libx264rgb", "-qp", "0", "-preset", "medium", "-pix_fmt", "rgb24", "-aspect", "4:3",
                   "-color_primaries", "bt709", "-color_trc", "iec61966-2-1", "-colorspace", "rgb", "-color_range", "pc"});
    } else {
        Video(a, s, false);
    }
    if (audioRate) Append(a, format.Audio);
    Append(a, format.Muxer);
    a.push_back(output);
    return a;
}

std::vector<std::string> ChunkArguments(const RecordSettings& s)
{
    std::vector<std::string> a = Start;
    FramesInput(a, s);
    Video(a, s, true);
    Append(a, {"-f", "obu", "pipe:1"});
    return a;
}

std::vector<std::string> JoinArguments(const RecordSettings& s, uint32_t audioRate, const std::string& output)
{
    const RecordFormat& format = FormatOf(s.Container, s.Codec);
    std::vector<std::string> a = Start;
    // The chunks carry no times of their own; each frame is 1/fps.
    Append(a, NoProbe);
    Append(a, {"-framerate", std::to_string(s.Fps), "-f", "obu", "-i", "pipe:0"});
    if (audioRate) SoundInput(a, s, audioRate);
    Append(a, {"-c:v", "copy"});
    if (audioRate) Append(a, format.Audio);
    // The mp4's own clock counts whole frames, so that every frame is at n/fps exactly.
    if (std::string(format.Container) == "mp4") Append(a, {"-video_track_timescale", std::to_string(s.Fps)});
    Append(a, format.Muxer);
    a.push_back(output);
    return a;
}

void RecordRgb(const uint8_t* pixels, uint32_t height, const uint8_t palette[256][3], uint8_t* rgb)
{
    uint8_t colours[256][3];
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) colours[i][c] = Dac8(palette[i][c]);
    int repeat = height == 200 ? 2 : 1;
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t* line = pixels + y * 320;
        for (int r = 0; r < repeat; r++)
            for (uint32_t x = 0; x < 320; x++, rgb += 3) std::memcpy(rgb, colours[line[x]], 3);
    }
}
