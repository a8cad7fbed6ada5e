#include "platform/machine.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"

// Placeholder frame loop until the scene's own body is built.
void TunnelScene()
{
    do {
        PollMusicClock();
    } while (!(KeyWaiting() || SongPosition == 14));
}
