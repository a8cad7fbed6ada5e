// Every palette reader on one file, without the scenes that use the colours.
#include <cstdint>

#include "assets/readers.h"
#include "harness.h"

// Each lambda ignores the variant byte, since a palette reader takes only a path.
static const FileReader Readers[] = {
    [](const char* path, uint8_t) { LoadLowLayerColours(path); },
    [](const char* path, uint8_t) { LoadHighLayerColours(path); },
    [](const char* path, uint8_t) { LoadSourcePalette(path); },
    [](const char* path, uint8_t) { LoadWorkPalette(path); },
    [](const char* path, uint8_t) { LoadDacPalette(path); },
    [](const char* path, uint8_t) { LoadQuadPalette(path); },
    [](const char* path, uint8_t) { LoadPermutedBank(path); },
};

// Unlike the picture readers, these store into palette arrays and DAC colours, not the virtual
// screens, so no AllocateScreens call comes first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadWithOneOf(Readers, sizeof Readers / sizeof Readers[0], data, size);
    return 0;
}
