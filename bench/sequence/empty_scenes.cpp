// Scenes with empty bodies: each a frame loop that polls and tests, so the sequence can
// be measured against the music alone.
#include "platform/machine.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"
#include "sequencer/runshow.h"

static void FrameLoopUntil(bool (*reached)())
{
    do {
        PollMusicClock();
    } while (!(KeyWaiting() || reached()));
}

void TrailObjectScene() { FrameLoopUntil([] { return SongPosition == 1; }); }
void LogoFlaresScene() { FrameLoopUntil([] { return SongPosition == 7 && PatternRow > 60; }); }
void TunnelScene() { FrameLoopUntil([] { return SongPosition == 14; }); }
void InterleavedObjectScene() { FrameLoopUntil([] { return SongPosition == 20; }); }
void PictureDissolveScene()
{
    FrameLoopUntil([] { return SongPosition == 21 && PatternRow > 31; });
    CurrentStage = "dissolve";
    FrameLoopUntil([] { return SongPosition == 21 && PatternRow > 51; });
}
void WarpedPictureScene() { FrameLoopUntil([] { return SongPosition == 24; }); }
void PhongPictureScene() { FrameLoopUntil([] { return SongPosition == 28; }); }
