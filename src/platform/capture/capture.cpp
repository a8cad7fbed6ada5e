/*
 * Keeps at most one sink of each kind in a static table and forwards the run's frames, sound and
 * scene marks to the sinks that are open. An empty slot counts as success, so callers need not
 * know which captures were asked for. Sinks stay in the table after CaptureFinish, which is why
 * the summary and the closing line can still be read then.
 */
#include "platform/capture/capture.h"

#include <memory>

#include "platform/capture/frames.h"
#include "platform/capture/record.h"
#include "platform/capture/sink.h"

// The sinks a run can have, in the order they are handed everything and finished.
enum SinkKind { FramesKind, RecordKind, SinkKinds };
static std::unique_ptr<CaptureSink> Sinks[SinkKinds];
static bool AudioAnnounced;

bool FramesSinkOpen(const std::string& dir, const std::string& shownAs, bool replace, std::string& error)
{
    Sinks[FramesKind] = OpenFramesSink(dir, shownAs, replace, error);
    return Sinks[FramesKind] != nullptr;
}

bool RecordSinkOpen(const std::string& file, const std::string& shownName, const RecordSettings& settings,
                    bool replace, bool (*quitRequested)(), std::string& error)
{
    // The new sink is opened before the assignment destroys one already in the slot.
    Sinks[RecordKind] = OpenRecordSink(file, shownName, settings, replace, quitRequested, error);
    return Sinks[RecordKind] != nullptr;
}

static bool Write(SinkKind kind, const DisplayFrame& frame, uint64_t number, std::string& error)
{
    return !Sinks[kind] || Sinks[kind]->WriteFrame(frame, number, error);
}

bool FramesSinkWrite(const DisplayFrame& frame, uint64_t number, std::string& error)
{
    return Write(FramesKind, frame, number, error);
}

// The chunked recorder ignores the number passed here and counts frames itself.
bool RecordSinkWrite(const DisplayFrame& frame, std::string& error) { return Write(RecordKind, frame, 0, error); }

std::string FramesSinkSummary(bool complete, uint64_t showMs)
{
    return Sinks[FramesKind] ? Sinks[FramesKind]->Describe(complete, showMs) : "";
}

std::string RecordClosingLine() { return Sinks[RecordKind] ? Sinks[RecordKind]->Describe(true, 0) : ""; }

bool RecordSinkActive() { return Sinks[RecordKind] && Sinks[RecordKind]->Active(); }

bool RecordSinkStopped() { return Sinks[RecordKind] && Sinks[RecordKind]->Stopped(); }

bool CaptureActive()
{
    // An open sink that is no longer active, such as a finished recording, does not count.
    for (const auto& sink : Sinks)
        if (sink && sink->Active()) return true;
    return false;
}

bool CaptureWantsAudio() { return CaptureActive(); }

uint64_t CaptureFramesDone()
{
    // The slowest active sink decides: with 120 and 95 frames done the result is 95. The starting
    // value survives when no sink is active, and then becomes 0.
    uint64_t done = UINT64_MAX;
    for (const auto& sink : Sinks)
        if (sink && sink->Active() && sink->FramesDone() < done) done = sink->FramesDone();
    return done == UINT64_MAX ? 0 : done;
}

bool CaptureFramesAlike() { return Sinks[RecordKind] && Sinks[RecordKind]->FramesAlike(); }

// Each sink in turn; the first failure is the one reported.
template <typename Step>
static bool EachSink(std::string& error, Step step)
{
    bool ok = true;
    for (auto& sink : Sinks) {
        std::string why;
        // The step comes before the test of ok, so a failure in one sink does not keep the later
        // ones from their turn, which matters most when finishing.
        if (sink && !step(*sink, why) && ok) {
            ok = false;
            error = why;
        }
    }
    return ok;
}

bool CaptureAudioFormat(uint32_t rate, uint8_t bits, uint8_t channels, std::string& error)
{
    // Only the first format is passed on; later calls succeed without reaching the sinks.
    if (AudioAnnounced) return true;
    AudioAnnounced = true;
    // Bits other than 8 become 16, and channel counts other than 1 become 2.
    SoundFormat format{rate, bits == 8 ? 8u : 16u, channels == 1 ? 1u : 2u};
    return EachSink(error, [&](CaptureSink& sink, std::string& why) { return sink.AudioFormat(format, why); });
}

bool CaptureAudio(const uint8_t* frames, size_t count, std::string& error)
{
    // The count is in sample frames, not bytes: 100 frames of 16-bit stereo are 400 bytes.
    return EachSink(error, [&](CaptureSink& sink, std::string& why) { return sink.TakeAudio(frames, count, why); });
}

void CaptureSceneBegins()
{
    for (auto& sink : Sinks)
        if (sink) sink->SceneBegins();
}

bool CaptureFinish(bool success, std::string& error, void (*waiting)())
{
    return EachSink(error, [&](CaptureSink& sink, std::string& why) { return sink.Finish(success, why, waiting); });
}
