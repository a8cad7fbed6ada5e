#include "platform/machine.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"
#include "sequencer/runshow.h"

// Placeholder frame loops until the scene's own body is built.
void PictureDissolveScene()
{
    do {
        PollMusicClock();
    } while (!(KeyWaiting() || (SongPosition == 21 && PatternRow > 31)));
    CurrentStage = "dissolve";
    do {
        PollMusicClock();
    } while (!(KeyWaiting() || (SongPosition == 21 && PatternRow > 51)));
}
