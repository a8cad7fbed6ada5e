// Every picture reader on one file, without the scenes that use the picture.
#include <cstdint>

#include "assets/readers.h"
#include "harness.h"
#include "video/screen.h"

// The scenes read the nibble textures at 0 and 32000; beyond that the reader drops pixels.
static const uint16_t NibbleOffsets[] = {0, 32000, 40000, 65535};

static const FileReader Readers[] = {
    [](const char* path, uint8_t) { LoadPicture(path, VScreen1); },
    [](const char* path, uint8_t) { LoadPictureNegated(path); },
    [](const char* path, uint8_t) { LoadPictureHalved(path); },
    [](const char* path, uint8_t variant) { LoadNibbleTexture(path, NibbleOffsets[variant % 4]); },
    [](const char* path, uint8_t) { LoadTexture(path); },
    [](const char* path, uint8_t) { LoadTextureFlipped(path, VScreen1); },
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AllocateScreens();
    ReadWithOneOf(Readers, sizeof Readers / sizeof Readers[0], data, size);
    return 0;
}
