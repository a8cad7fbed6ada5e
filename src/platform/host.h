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

// The capture sinks take the audio of the run: 16-bit signed, interleaved stereo frames
// at the mixing rate announced first.
void HostCaptureAudioFormat(uint32_t rate);
void HostCaptureAudio(const int16_t* frames, size_t count);
bool HostCapturesAudio();

// Whether the interactive set-up screen may be shown (live time, terminals on stdin/stdout).
bool HostInteractive();

// The run-time error report's number as Linux has it: an errno value of the host's C
// library becomes Linux's; any other number stays.
int HostErrorCode(int error);

// Cleanup that must run before any fatal exit (the sound system registers its shutdown).
void HostSetFatalCleanup(void (*cleanup)());
// Restore the terminal and close the window: part of every exit path.
void HostShutdownDisplay();
