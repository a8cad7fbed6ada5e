#include "platform/machine.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"

// Placeholder frame loop until the scene's own body is built.
void PhongPictureScene()
{
    do {
        PollMusicClock();
    } while (!(KeyWaiting() || SongPosition == 28));
}
