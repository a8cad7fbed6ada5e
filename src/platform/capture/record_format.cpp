#include "platform/capture/record_format.h"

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
