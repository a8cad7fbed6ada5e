// Console. The text screen is the user's own terminal: the show adds its lines to what
// is there and never clears it, so that nothing the user had, scrollback included, is
// lost. The set-up screen, the one full page of text, keeps to the alternate screen, and
// leaving it is what removes it.
#include <cstdio>
#include <string>

#include "platform/capture/capture.h"
#include "platform/capture/progress.h"
#include "platform/machine.h"
#include "platform/machine/console.h"
#include "platform/machine/watch.h"
#include "platform/window/presenter.h"

static bool Progress;
static uint64_t ProgressShown;
static ProgressPace Pace;
static uint64_t LastFrames, LastOrigin;

void ConsoleShowProgress(bool shown, uint32_t fps, int64_t keyAt)
{
    Progress = shown;
    Pace = ProgressPace(fps, keyAt);
}
bool ConsoleHasProgress() { return Progress; }

void ConsoleProgress(uint64_t frames, uint64_t now, uint64_t origin)
{
    LastFrames = frames;
    LastOrigin = origin;
    if (ProgressShown && now - ProgressShown < 100000000u) return;
    ProgressShown = now;
    Pace.FramesAlike = CaptureFramesAlike();
    std::string line =
        FormatProgress(WatchedPosition(), WatchedRow(), frames, CaptureFramesDone(), (now - origin) / 1000000u, Pace);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
}

void ConsoleProgressGoesOn(uint64_t now)
{
    if (Progress) ConsoleProgress(LastFrames, now, LastOrigin);
}

void ConsoleClearProgress()
{
    if (Progress && ProgressShown) {
        std::fputs("\r\033[K", stderr);
        ProgressShown = 0;
    }
}

void SetTextMode3() { std::fflush(stdout); }

void RestoreStartupTextMode()
{
    PresenterClose();
    ConsoleClearProgress();
    std::fflush(stdout);
}

void ConsoleWrite(const char* text)
{
    // The progress line comes back under the text at the next frame.
    ConsoleClearProgress();
    std::fputs(text, stdout);
    std::fflush(stdout);
}
