// A music clock for tests: the player hands out whatever the test's script says for the
// n-th poll, so a scene can be driven through chosen positions and rows.
#pragma once
#include <cstdint>
#include <functional>

#include "music/music.h"

struct ClockReading {
    uint16_t Position;
    uint16_t Row;
};

// script(n) gives the reading of the n-th poll (n from 0).
void UseScriptedClock(std::function<ClockReading(uint32_t poll)> script);
uint32_t ScriptedClockPolls();
