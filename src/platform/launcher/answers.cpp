// The set-up screen's answers: those given on the command line, which take its place,
// and the last ones from the config file, where it starts and where its new ones go.
#include <cstdio>

#include "platform/host.h"
#include "platform/launcher.h"

static std::string GivenDevice;
static HostSoundAnswers Given;
static bool Answered;
static std::string LastDevice;
static HostSoundAnswers Last;
static bool Remembered, Remember;

const HostSoundAnswers* HostSoundAnswersGiven() { return Answered ? &Given : nullptr; }
const HostSoundAnswers* HostSoundAnswersRemembered() { return Remembered ? &Last : nullptr; }

void HostRememberSoundAnswers(const HostSoundAnswers& answers)
{
    std::string error;
    if (Remember && !RememberSoundAnswers(answers.Device ? answers.Device : "auto", answers.Rate, answers.Bits,
                                          answers.Channels, error))
        std::fprintf(stderr, "benice: %s\n", error.c_str());
}

int TakeSoundAnswers(const LauncherOptions& options, bool live, std::string& message)
{
    GivenDevice = options.Sound;
    // Virtual time plays on no device: only the listing is asked for there.
    if (options.Sound == "help" || (live && !options.Sound.empty())) {
        if (int code = ChooseSoundDevice(options.Sound, GivenDevice, message); code >= 0) return code;
    }
    Given = {GivenDevice.empty() ? nullptr : GivenDevice.c_str(), options.Rate, options.Bits, options.Channels};
    Answered = !GivenDevice.empty() || options.Rate || options.Bits || options.Channels;
    // A remembered device that is gone is forgotten: the screen starts from the default.
    std::string unused;
    LastDevice = options.Last.Sound;
    if (live && !LastDevice.empty() && ChooseSoundDevice(options.Last.Sound, LastDevice, unused) >= 0) LastDevice.clear();
    Last = {LastDevice.empty() ? nullptr : LastDevice.c_str(), options.Last.Rate, options.Last.Bits, options.Last.Channels};
    // Virtual time keeps to the command line, so that a run's sound is the same anywhere.
    Remembered = live && (!LastDevice.empty() || options.Last.Rate || options.Last.Bits || options.Last.Channels);
    Remember = options.RememberAnswers;
    return -1;
}
