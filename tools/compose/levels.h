// Loudness of a rendering, position by position.
#pragma once
#include <vector>

#include "render.h"

namespace compose {

struct Level {
    int Position;
    double RmsDb, PeakDb;  // relative to 16-bit full scale
    size_t Clipped;        // samples at the rails
};

std::vector<Level> PositionLevels(const Rendering& song);

}  // namespace compose
