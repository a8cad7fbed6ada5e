// The right part of the font atlas picture comes into focus, then falls apart to black.
#include "scenes/dissolve.h"

#include "assets/readers.h"
#include "platform/machine.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"
#include "sequencer/runshow.h"
#include "video/screen.h"

uint16_t JitterRange()
{
    return uint16_t(uint16_t(63 - PatternRow) / 8);
}

void DrawFocusFrame()
{
    uint16_t k = JitterRange();
    for (uint16_t y = 0; y <= 199; y++) {
        const uint8_t* source = FontScreen + RowOffset[y] + 120;
        uint8_t* row = VgaMemory + RowOffset[y];
        for (uint16_t x = 0; x <= 199; x++) {
            uint32_t column = 60u + x + Random(k);
            // Only a row past 63, which no player reports, could push a pixel off its row.
            if (column <= 319) row[column] = source[x];
        }
    }
}

void DrawDissolveFrame()
{
    for (uint16_t y = 0; y <= 199; y++) {
        uint8_t* row = VgaMemory + RowOffset[y] + 60;
        for (uint16_t x = 0; x <= 199; x++) row[x + Random(4)] = 0;
    }
}

// The atlas is in FontScreen since the start of the show; this is the rest.
void SetUpPictureDissolve()
{
    LoadDacPalette("hippydat.pal");
    ClearScreen(VgaMemory);
}

void PictureDissolveScene()
{
    SetUpPictureDissolve();

    // The first frame still sees the clock as the wait for position 20 left it.
    do {
        DrawFocusFrame();
        PollMusicClock();
    } while (!(KeyWaiting() || (SongPosition == 21 && PatternRow > 31)));

    CurrentStage = "dissolve";
    do {
        DrawDissolveFrame();
        PollMusicClock();
    } while (!(KeyWaiting() || (SongPosition == 21 && PatternRow > 51)));
}
