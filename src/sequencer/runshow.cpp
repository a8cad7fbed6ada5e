/*
 * Runs the show in one straight line: buffers, sound, object and first pictures, music, scenes,
 * then release. Each scene call blocks until that scene ends, so the order of calls is the order
 * on screen. Scenes such as the tunnel end at a music position, so the first resources are loaded
 * before MusicPlay and take none of the music's time.
 */
#include "sequencer/runshow.h"

#include "assets/object.h"
#include "assets/readers.h"
#include "music/music.h"
#include "platform/machine.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"
#include "sequencer/clock.h"
#include "video/font.h"
#include "video/palette.h"
#include "video/screen.h"

const char* CurrentStage = "loading";

MusicModuleType* MusicModule;
int MusicSetupResult;

// The module's name as the show keeps it: a length-prefixed string, handed to the
// sound system as a zero-terminated copy.
static const unsigned char ModuleName[] = "\x09" "diger.mod";

static void WaitForPosition20()
{
    // SongPosition changes only when polled, so every pass reads the clock before testing it.
    for (;;) {
        PollMusicClock();
        if (KeyWaiting()) return;
        if (SongPosition == 20) return;
    }
}

int RunShow()
{
    // Addresses are handed over, so later changes to the clock and the stage can be followed.
    TraceWatch(&SongPosition, &PatternRow, &CurrentStage);

    VScreen1 = AllocateBlock();
    VScreen2 = AllocateBlock();
    VScreen3 = AllocateBlock();
    ClearScreen(VScreen2);
    FontScreen = AllocateBlock();
    ClearScreen(FontScreen);

    MusicSetDefaults();
    MusicSetupResult = MusicSetup();
    SetTextMode3();
    MusicInit();

    // A length byte reaches 255 at most, which leaves room for the terminating zero.
    char moduleName[256];
    uint8_t length = ModuleName[0];
    for (uint8_t i = 0; i < length; i++) moduleName[i] = char(ModuleName[1 + i]);
    moduleName[length] = 0;
    MusicModule = MusicLoadModule(moduleName, &ModPlayer, nullptr);

    LoadObject("peace1.fo");
    ScaleObject();
    ComputeNormals();
    ConsoleWrite("\n");

    SetMode13h();
    BuildRowOffsets();

    // The first scene's resources, loaded before the music starts.
    LoadTextureFlipped("phng5.img", VScreen2);
    LoadPermutedBank("phng5.pal");
    BuildTrigTables();
    ClearScreen(VScreen3);
    ClearScreen(VScreen1);
    BlackOutDac();

    LoadPicture("hippydat.img", FontScreen);

    MusicPlay(MusicModule, 0);

    CurrentStage = "trail";
    TrailObjectScene();
    CurrentStage = "logo";
    LogoFlaresScene();
    CurrentStage = "tunnel";
    TunnelScene();
    CurrentStage = "interleaved";
    InterleavedObjectScene();
    CurrentStage = "wait20";
    WaitForPosition20();
    CurrentStage = "focus";
    PictureDissolveScene();
    CurrentStage = "warp";
    WarpedPictureScene();
    CurrentStage = "phong";
    PhongPictureScene();

    CurrentStage = "closing";
    // DrawText writes only inked pixels, so the last scene's picture must be cleared first.
    ClearScreen(VgaMemory);
    DrawText(20, 20, "be nice.", VgaMemory);
    Pause(2000);
    RestoreStartupTextMode();

    MusicStop(MusicModule);
    MusicFreeModule(MusicModule);
    MusicClose();

    FreeBlock(VScreen1);
    FreeBlock(VScreen3);
    FreeBlock(VScreen2);
    FreeBlock(FontScreen);
    return 0;
}
