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

// The capture sinks take the audio of the run as the sound system mixes it: little-endian
// PCM frames (16-bit signed or 8-bit unsigned, interleaved stereo or mono) in the format
// announced first.
void HostCaptureAudioFormat(uint32_t rate, uint8_t bits, uint8_t channels);
void HostCaptureAudio(const uint8_t* frames, size_t count);
bool HostCapturesAudio();

// Whether the interactive set-up screen may be shown (live time, terminals on stdin/stdout).
bool HostInteractive();

// The set-up screen's answers given on the command line; null when none was given, and
// null or 0 in each field not given.
struct HostSoundAnswers {
    const char* Device;  // "auto", "none" or a device's name
    uint32_t Rate;
    uint8_t Bits, Channels;
};
const HostSoundAnswers* HostSoundAnswersGiven();

// Cleanup that must run before any fatal exit (the sound system registers its shutdown).
void HostSetFatalCleanup(void (*cleanup)());
// Restore the terminal and close the window: part of every exit path.
void HostShutdownDisplay();
