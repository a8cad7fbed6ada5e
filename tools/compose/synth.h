// The instruments of diger.mod, synthesized as 8-bit signed samples.
#pragma once
#include <string>
#include <vector>

#include "modwriter.h"

namespace compose {

// The notes (semitones from C-1) the drums are made for and always played at: C-3, A-3.
constexpr int KickNote = 24;
constexpr int DrumNote = 33;

// Playback rate of a sample at a period (PAL clock).
double PeriodRate(int period);

struct Instrument {
    std::string Key;          // the name the score uses ("kick", "bass", ...)
    modwriter::Sample Sample;
};

// Every instrument, in sample-slot order (slot k + 1 is element k).
std::vector<Instrument> MakeInstruments();

}  // namespace compose
