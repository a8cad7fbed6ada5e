// The object file through everything the two object scenes do with it: load, scale,
// normals, then rotation, projection, depth order and every face drawn, for cameras at
// both ends of the ranges the scenes move through.
#include <cstdint>

#include "assets/object.h"
#include "harness.h"
#include "render3d/render3d.h"
#include "video/screen.h"

static const char* Path;

static void Load() { LoadObject(Path); }

struct View {
    uint16_t A, B, C;
    int16_t Distance, CentreX, CentreY;
};

// The trail scene's camera runs from 1700 down to 440, the interleaved one's from 400 to
// 560, centred on the whole screen and on its top-left part respectively.
static const View Views[] = {
    {256, 512, 0, 1700, 160, 100},
    {100, 700, 1000, 440, 160, 100},
    {320, 5, 64, 400, 60, 30},
    {192, 900, 960, 560, 100, 70},
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready;
    if (!ready) {
        AllocateScreens();
        BuildTrigTables();
        for (uint32_t i = 0; i < BlockSize; i++) VScreen2[i] = uint8_t(i * 7 + 1);
        ready = true;
    }
    Path = WriteInput("peace1.fo", data, size);
    if (!RunUntilExit(Load)) {
        // A file the loader refuses ends with its own code; any other exit is a fault.
        if (LastExitCode() != ObjectErrorCode) __builtin_trap();
        return 0;
    }
    ScaleObject();
    ComputeNormals();
    NearLimit = 760;
    for (const View& v : Views) {
        CameraDistance = v.Distance;
        ScreenCentreX = v.CentreX;
        ScreenCentreY = v.CentreY;
        BuildRotation(v.A, v.B, v.C);
        TransformPoints();
        BuildRotation(uint16_t(v.C + 256), 1, 1);
        ComputeShadeCoordinates(160, 100);
        BuildDrawOrder();
        for (uint16_t k = 0; k <= FaceCount; k++) DrawFace(DrawOrder[k], VScreen1, VScreen2);
    }
    return 0;
}
