// Every picture and palette reader on one file, then the first use a scene makes of what
// it read. The first input byte picks the reader; the rest is the file.
#include <cstdint>
#include <string_view>

#include "assets/readers.h"
#include "harness.h"
#include "scenes/logo.h"
#include "scenes/phong.h"
#include "scenes/tunnel.h"
#include "scenes/warp.h"
#include "render3d/render3d.h"
#include "sequencer/clock.h"
#include "video/font.h"
#include "video/palette.h"
#include "video/screen.h"

static const char* Name;
static uint16_t NibbleOffset;

static void AllCharactersAtEdges()
{
    char all[256];
    for (int c = 0; c < 256; c++) all[c] = char(c);
    std::string_view text(all, sizeof all);
    const int16_t places[][2] = {{0, 0}, {10, 10}, {-6, -10}, {310, 190}, {-32768, 32767}};
    for (const auto& p : places) DrawText(p[0], p[1], text, VScreen1);
}

static void TexturedTriangles()
{
    DrawTexturedTriangle(0, 0, 319, 10, 100, 199, 0, 0, 255, 30, 128, 255, VScreen1, VScreen2);
    DrawTexturedTriangle(-50, -40, 400, 120, 60, 260, -300, 700, 1000, -20, 40, 500, VScreen1, VScreen2);
}

static void FadeThroughBank()
{
    for (uint8_t slot = 0; slot <= BankSlots; slot++) FadePaletteStep(slot);
}

static void ComposeLayers()
{
    FillLayers({R, G, B}, {B, Zero, R});
    ComposePalette();
    StoreBankSlot(3);
    FadePaletteStep(3);
}

static void StampAllFlares()
{
    SongPosition = 5;
    PatternRow = 0;
    Logo::StampFlares();
}

static void TunnelFrame()
{
    Tunnel::BuildAnglePicture();
    Tunnel::StepTunnelCurves();
    Tunnel::DrawTunnel(0);
    Tunnel::DrawTunnel(1);
}

struct Reader {
    void (*Read)();
    void (*Use)();
};

static const Reader Readers[] = {
    {[] { LoadPicture(Name, FontScreen); }, AllCharactersAtEdges},
    {[] { LoadPicture(Name, VScreen2); }, WarpPicture},
    {[] { LoadPictureNegated(Name); }, StampAllFlares},
    {[] { LoadPictureHalved(Name); }, [] { DrawPhongFrame(0); DrawPhongFrame(3); }},
    {[] { LoadNibbleTexture(Name, NibbleOffset); }, TunnelFrame},
    {[] { LoadTexture(Name); }, TexturedTriangles},
    {[] { LoadTextureFlipped(Name, VScreen2); }, TexturedTriangles},
    {[] { LoadLowLayerColours(Name); }, ComposeLayers},
    {[] { LoadHighLayerColours(Name); }, ComposeLayers},
    {[] { LoadSourcePalette(Name); }, ComposeLayers},
    {[] { LoadWorkPalette(Name); }, ComposeLayers},
    {[] { LoadDacPalette(Name); }, FadeThroughBank},
    {[] { LoadQuadPalette(Name); }, FadeThroughBank},
    {[] { LoadPermutedBank(Name); }, FadeThroughBank},
};
constexpr size_t ReaderCount = sizeof Readers / sizeof Readers[0];

// The scenes read the nibble textures at 0 and 32000; beyond that the reader drops pixels.
static const uint16_t NibbleOffsets[] = {0, 32000, 40000, 65535};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready;
    if (!ready) {
        AllocateScreens();
        BuildPhongTables();
        BuildWaveTable(9);
        Logo::BuildFlareSine();
        ready = true;
    }
    if (size < 1) return 0;
    const Reader& reader = Readers[data[0] % ReaderCount];
    NibbleOffset = NibbleOffsets[data[0] / ReaderCount % 4];
    Name = WriteInput("input.dat", data + 1, size - 1);
    // The readers complete any file that is there, however short: none may end the program.
    if (!RunUntilExit(reader.Read)) __builtin_trap();
    reader.Use();
    return 0;
}
