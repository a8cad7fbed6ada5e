// The object file through the loader alone: read and scale. Every later pass indexes the
// mesh arrays with the counts and face indices, so a file the loader takes must leave
// them inside the arrays.
#include <cstdint>

#include "assets/object.h"
#include "harness.h"

static const char* Path;

static void Load()
{
    LoadObject(Path);
    ScaleObject();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Path = WriteInput("peace1.fo", data, size);
    if (!RunUntilExit(Load)) {
        if (LastExitCode() != ObjectErrorCode) __builtin_trap();
        return 0;
    }
    if (PointCount >= MaxPoints || FaceCount >= MaxFaces) __builtin_trap();
    for (int j = 0; j <= FaceCount; j++)
        if (FaceA[j] > PointCount || FaceB[j] > PointCount || FaceC[j] > PointCount) __builtin_trap();
    return 0;
}
