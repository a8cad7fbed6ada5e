// Between the machine and the capture sinks: the sound handed over as it is mixed, and
// at exit what the sinks and the logs are told, and what the run's last lines say.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/capture/capture.h"
#include "platform/host.h"
#include "platform/machine/console.h"
#include "platform/machine/keys.h"
#include "platform/machine/logs.h"
#include "platform/machine/shutdown.h"
#include "platform/machine/sinks.h"

void HostCaptureAudioFormat(uint32_t rate, uint8_t bits, uint8_t channels)
{
    std::string error;
    if (!CaptureAudioFormat(rate, bits, channels, error)) OutputFailed(error);
}

void HostCaptureAudio(const uint8_t* frames, size_t count)
{
    std::string error;
    if (!CaptureAudio(frames, count, error)) OutputFailed(error);
}

bool HostCapturesAudio() { return CaptureWantsAudio(); }

// End of the run: finish or discard what the capture sinks have written. Gives the exit
// status the run ends with, which a failure here may change; once only.
static uint64_t ShowMs;
void SinksAtFrame(uint64_t showMs) { ShowMs = showMs; }

static void KeepProgress() { ConsoleProgressGoesOn(HostSteadyNanoseconds()); }

int SinksFinish(int status)
{
    static bool finishedOnce;
    if (finishedOnce) return status;
    finishedOnce = true;
    ConsoleClearProgress();
    // A hang-up after the last frame still means that no one saw the end.
    if (const char* why = KeysHangUp(); why && status == 0) {
        std::fprintf(stderr, "benice: %s\n", why);
        status = KeysQuitCode();
    }
    std::string traceError;
    LogsClose(traceError);
    // Encoding the last frames and adding the sound take a moment; say what is going on.
    bool finishing = ConsoleHasProgress() && status == 0 && RecordSinkActive();
    if (finishing) std::fputs("benice: finishing the video...", stderr);
    bool recording = RecordSinkActive();
    std::string error;
    // Encoders in chunks may have minutes of the show left: the progress line goes on.
    bool finished = CaptureFinish(status == 0, error, finishing ? KeepProgress : nullptr);
    const std::string& written = RecordClosingLine();
    if (finishing) std::fputs("\r\033[K", stderr);
    ConsoleClearProgress();
    if (!finished) std::fprintf(stderr, "benice: %s\n", error.c_str());
    if (!traceError.empty()) std::fprintf(stderr, "benice: %s\n", traceError.c_str());
    std::string summary = FramesSinkSummary(status == 0 && finished, ShowMs);
    if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
    // A run that already failed keeps its own exit status.
    if ((!finished || !traceError.empty()) && status == 0) return 1;
    if (!written.empty()) std::fprintf(stderr, "%s\n", written.c_str());
    // A quit while the encoder was finishing still leaves no file.
    if (recording && status == 0 && RecordSinkStopped()) return KeysQuitCode();
    return status;
}

static void AtExit(int status, void*)
{
    int code = SinksFinish(status);
    if (code != status) {
        std::fflush(stdout);
        _exit(code);
    }
}

void SinksFinishAtExit() { on_exit(AtExit, nullptr); }
