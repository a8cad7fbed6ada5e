// Services of the platform for the sound system (music/) and the launcher only.
// The show's code does not include this header.
#pragma once
#include <cstddef>
#include <cstdint>

// Tests and the launcher: virtual time at `fps` frames a second, no window, no sound device.
void HostBeginVirtual(uint32_t fps);
// A key press, as if typed into the window; KeyWaiting is true from the next call on.
void HostPressKey();

// Virtual time (--headless, --frames, --record): time advances by 1/fps at every frame
// boundary and by the asked milliseconds in Pause, and nothing waits.
bool HostTimeIsVirtual();
// Virtual time since program start, in samples at `rate`, rounded down.
uint64_t HostVirtualSamples(uint32_t rate);
// Live time: a steady clock in nanoseconds.
uint64_t HostSteadyNanoseconds();
// Live time: how long after its drawing starts a frame reaches the screen (0 when none does).
uint64_t HostScreenDelayNanoseconds();

// Live time with a sound device: what the sound server (PulseAudio, PipeWire) and its sink
// hold of our stream behind SDL's own buffer; 0 when unknown or no such server.
void HostWatchSoundServer();
void HostStopWatchingSoundServer();
void HostAudioHandedOver(uint64_t steadyNs);
uint64_t HostOutputHeldNanoseconds();

// The capture sinks take the audio of the run as the sound system mixes it: little-endian
// PCM frames (16-bit signed or 8-bit unsigned, interleaved stereo or mono) in the format
// announced first.
void HostCaptureAudioFormat(uint32_t rate, uint8_t bits, uint8_t channels);
void HostCaptureAudio(const uint8_t* frames, size_t count);
bool HostCapturesAudio();

// Called at every frame of a Pause in virtual time while a recording runs, so that the
// sound system renders the sound of those frames then rather than after the Pause.
void HostSetVirtualTimeFollower(void (*follow)());

// At the first mode set: the live window opens (a run with no display ends here).
void HostOpenWindowIfLive();

// The Pause key: the show stops where it is, picture and music, until it comes again.
void HostTogglePause();
// The sound system follows: told when the show stops (true) and goes on (false).
void HostSetPauseFollower(void (*follow)(bool paused));

// Whether the interactive set-up screen may be shown (live time, terminals on stdin/stdout).
bool HostInteractive();

// The signal of a quit request (SIGINT, SIGTERM) that has come, or 0.
int HostQuitSignal();
// Ends the program at once with `code`, through the shutdown order.
[[noreturn]] void HostQuit(int code);

// After the error line of a data file that could not be opened (`error` is its errno):
// when the file is missing and no --data named the folder, says where it was looked for.
void HostDataFileHint(int error);

// The run-time error report's number as Linux has it: an errno value of the host's C
// library becomes Linux's; any other number stays.
int HostErrorCode(int error);

// The set-up screen's answers given on the command line; null when none was given, and
// null or 0 in each field not given.
struct HostSoundAnswers {
    const char* Device;  // "auto", "none" or a device's name
    uint32_t Rate;
    uint8_t Bits, Channels;
};
const HostSoundAnswers* HostSoundAnswersGiven();
// The set-up screen's last answers, where it starts (null: none remembered), and the new
// ones to remember once it is completed.
const HostSoundAnswers* HostSoundAnswersRemembered();
void HostRememberSoundAnswers(const HostSoundAnswers& answers);

// Cleanup that must run before any fatal exit (the sound system registers its shutdown).
void HostSetFatalCleanup(void (*cleanup)());
// Restore the terminal and close the window: part of every exit path.
void HostShutdownDisplay();
