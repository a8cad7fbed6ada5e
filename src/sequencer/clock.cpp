/*
 * Copies the player's row and position into globals, which hold still until the next poll.
 */
#include "sequencer/clock.h"

#include "music/music.h"

uint16_t SongPosition;
uint16_t PatternRow;
int MusicInfoStatus;

void PollMusicClock()
{
    ModulePlayerType* player = MusicCurrentPlayer();
    PlayerInfo* info = nullptr;
    MusicInfoStatus = player->MusicGetInfo(&info);
    PatternRow = info->Row;
    SongPosition = info->Position;
}
