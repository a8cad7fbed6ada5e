// The captured sound track of a virtual run: exactly as long as the run's virtual time.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "music_fixture.h"

static void WriteFile(const char* name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

static uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A key at the start: each scene draws one frame, then 2000 ms of closing screen. The
// music plays throughout, so the track holds 44100 / 70 frames of sound per picture.
TEST(MusicCapture, AudioLastsExactlyAsLongAsTheFrames)
{
    EnterScratchDir();
    ASSERT_TRUE(modwriter::SaveModule(FixtureModule(1, {0}), "diger.mod"));
    std::vector<uint8_t> object = {'O', 'B', 'J', 'E', 'C', 'T', 2, 0, 0, 0};
    const int16_t words[] = {0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0};
    for (int16_t w : words) object.insert(object.end(), {uint8_t(w & 0xFF), uint8_t(uint16_t(w) >> 8)});
    WriteFile("peace1.fo", object);
    for (const char* name : {"hippydat.img", "phng5.img", "phng5.pal", "hippydat.pal", "vx-logo.img", "vx-logo.pal",
                             "flare1.img", "materia2.img", "materia2.pal", "hippy.img", "hippy.pal", "envi14.img",
                             "envi14.pal"})
        WriteFile(name, {});
    std::string command = std::string(BENICE_BINARY) + " --frames out --press-key-at 0 > log.txt 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    size_t pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator("out"))
        if (entry.path().extension() == ".png") pictures++;
    EXPECT_GE(pictures, 140u);  // the closing pause alone is 2 s at 70 fps

    std::ifstream in("out/audio.wav", std::ios::binary);
    std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(Le32(wav, 24), 44100u);           // the default mixing rate
    EXPECT_EQ(wav[22], 2);                      // stereo
    EXPECT_EQ(wav[34], 16);                     // 16-bit
    EXPECT_EQ(Le32(wav, 40), pictures * 630 * 4);  // data bytes: 630 frames of 4 bytes each
    EXPECT_EQ(wav.size(), 44 + pictures * 630 * 4);
}
