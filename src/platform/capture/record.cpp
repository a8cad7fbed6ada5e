// The encoder starts when the sound's format is known, or with the first frame when no
// sound has been announced by then (a run without sound).
#include "platform/capture/record.h"

#include <vector>

#include "platform/capture/chunked_record.h"
#include "platform/capture/encoder.h"
#include "platform/capture/progress.h"
#include "platform/capture/work_file.h"

namespace {

class RecordSink final : public CaptureSink {
public:
    RecordSink(const std::string& file, const std::string& shownName, const RecordSettings& settings, bool replace,
               bool (*quitRequested)())
        : Settings(settings), Path(file), Shown(shownName), Replace(replace), QuitRequested(quitRequested),
          Ffmpeg(quitRequested, settings.EncoderTimeout)
    {
    }
    bool Open(std::string& error);

    bool AudioFormat(const SoundFormat& format, std::string& error) override;
    bool TakeAudio(const uint8_t* frames, size_t count, std::string& error) override;
    bool WriteFrame(const DisplayFrame& frame, uint64_t number, std::string& error) override;
    bool Finish(bool success, std::string& error, void (*waiting)()) override;
    std::string Describe(bool, uint64_t) const override { return ClosingLine; }
    bool Active() const override { return Recording; }
    uint64_t FramesDone() const override { return Ffmpeg.Taken(EncoderStream::Video) / RecordFrameBytes; }
    bool Stopped() const override { return Ffmpeg.Stopped(); }

private:
    bool StartEncoder();
    void Abandon();

    RecordSettings Settings;
    const std::string Path, Shown;
    const bool Replace;
    bool (*QuitRequested)();
    WorkFile Work;
    Encoder Ffmpeg;
    bool Recording = false, EncoderStarted = false;
    SoundFormat Sound;  // Rate 0: no sound announced before the encoder started
    uint64_t Frames = 0;
    std::vector<uint8_t> Rgb;
    std::string ClosingLine;
};

bool RecordSink::Open(std::string& error)
{
    if (!EncoderWorks(error) || !BeginRecording(Work, Path, Replace, error)) return false;
    Recording = true;
    return true;
}

bool RecordSink::StartEncoder()
{
    if (EncoderStarted) return Ffmpeg.Failure().empty();
    EncoderStarted = true;
    return Ffmpeg.Start(RecordArguments(Settings, Sound.Rate, Work.Path()), Sound.Rate != 0);
}

bool RecordSink::AudioFormat(const SoundFormat& format, std::string&)
{
    if (!Recording || EncoderStarted) return true;
    Sound = format;
    Settings.AudioBits = format.Bits;
    Settings.AudioChannels = format.Channels;
    StartEncoder();
    return true;
}

// A failure is kept for the next frame to report.
bool RecordSink::TakeAudio(const uint8_t* frames, size_t count, std::string&)
{
    if (Recording && Ffmpeg.Takes(EncoderStream::Audio)) Ffmpeg.Put(EncoderStream::Audio, frames, count * Sound.FrameBytes());
    return true;
}

bool RecordSink::WriteFrame(const DisplayFrame& frame, uint64_t, std::string& error)
{
    if (!Recording) return true;
    if (StartEncoder() && Ffmpeg.Takes(EncoderStream::Video)) {
        Rgb.resize(RecordFrameBytes);
        RecordRgb(frame.Pixels, frame.Height, frame.Palette, Rgb.data());
        if (Ffmpeg.Put(EncoderStream::Video, Rgb.data(), Rgb.size())) Frames++;
    }
    if (Ffmpeg.Failure().empty() && !Ffmpeg.Takes(EncoderStream::Video)) Ffmpeg.Fail("ffmpeg stopped while recording");
    error = Ffmpeg.Failure();
    return error.empty();
}

// The encoder is stopped, nothing of the recording is kept.
void RecordSink::Abandon()
{
    Ffmpeg.Kill();
    Work.Remove();
    Recording = false;
    if (QuitRequested && QuitRequested()) ClosingLine = "benice: recording stopped: " + Shown + " not written";
}

// A successful run hands the encoder the rest and renames its file; any other exit stops
// the encoder and removes the work file.
bool RecordSink::Finish(bool success, std::string& error, void (*)())
{
    if (!Recording) return true;
    // A run that failed or was quit has said so already.
    if (!success) {
        Abandon();
        return true;
    }
    // A failure kept since the last frame (the sound after it) is said here.
    int status = 0;
    if (!StartEncoder() || !Ffmpeg.Failure().empty() || !Ffmpeg.Finish(status)) {
        Abandon();
        if (Ffmpeg.Stopped()) return true;
        error = Ffmpeg.Failure();
        return false;
    }
    if (status != 0) {
        Abandon();
        error = "ffmpeg failed while encoding \"" + Path + "\" (" + ExitText(status) + ")";
        return false;
    }
    uint64_t bytes = 0;
    if (!EndRecording(Work, Path, Replace, bytes, error)) {
        Abandon();
        return false;
    }
    Recording = false;
    ClosingLine = FormatWrittenLine(Shown, bytes, Frames, Settings.Fps);
    return true;
}

}  // namespace

std::unique_ptr<CaptureSink> OpenRecordSink(const std::string& file, const std::string& shownName,
                                            const RecordSettings& settings, bool replace, bool (*quitRequested)(),
                                            std::string& error)
{
    if (RecordInChunks(settings)) return OpenChunkedRecordSink(file, shownName, settings, replace, quitRequested, error);
    auto sink = std::make_unique<RecordSink>(file, shownName, settings, replace, quitRequested);
    if (!sink->Open(error)) return nullptr;
    return sink;
}
