// diger.mod: the show's soundtrack, A minor, speed 6, tempo 125, 29 positions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "modwriter.h"

namespace compose {

// The score of the whole song, in the notation of score.h.
const std::string& SongScore();

modwriter::Module BuildSong();

}  // namespace compose
