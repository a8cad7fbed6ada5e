// The music clock: the show's only measure of time.
#pragma once
#include <cstdint>

extern uint16_t SongPosition;
extern uint16_t PatternRow;
extern int MusicInfoStatus;  // the player's last status; kept, never tested

void PollMusicClock();
