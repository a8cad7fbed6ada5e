// Time on the emulated machine: the frame boundary where each frame is handed on and
// paced, the pause, and virtual time, which advances by whole frames and waits for nothing.
#pragma once
#include <cstdint>

struct PresenterSettings;

struct PacingSettings {
    uint32_t Fps = 70;
    bool FpsMax = false;      // as fast as the host allows
    bool FpsDisplay = false;  // one frame per display refresh, once the window tells it
    bool Capturing = false;   // frames or a recording take every frame
};
void PacingConfigure(const PacingSettings& settings, const PresenterSettings& window);
// Live time and the progress line count from here.
void PacingStart();
// The show's time at the start of the latest frame of virtual time, in milliseconds.
uint64_t PacingLastFrameMs();
// The set-up screen is not shown, whatever the terminal.
void PacingAskNothing();
