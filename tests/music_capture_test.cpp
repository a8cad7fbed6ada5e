// The captured sound track of a virtual run: exactly as long as the run's virtual time.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "music/settings.h"
#include "music_fixture.h"
#include "platform/capture/capture.h"
#include "platform/launcher.h"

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

// The sound keeps the clock's time: at 11025 Hz a tick is 220.5 samples, and the note
// that starts the second position (65 rows of 120 ms in) is heard 7.8 s in, not 6 x 220
// samples a row early. The track is in the output mode asked for: 8-bit mono.
TEST(MusicCapture, NotesSoundAtTheirRowsExactTimeInTheOutputMode)
{
    EnterScratchDir();
    modwriter::Module m = FixtureModule(2, {0, 1});
    m.Patterns[0][0][0] = {};  // silence until position 1
    ASSERT_TRUE(modwriter::SaveModule(m, "diger.mod"));
    LauncherOptions options;
    options.FramesDir = "out";
    std::string message;
    ASSERT_EQ(ConfigureMachine(options, message), -1) << message;
    MusicSetDefaults();
    MusicSettings.MixingRate = 11025;
    MusicSettings.Bits = 8;
    MusicSettings.Channels = 1;
    MusicInit();
    MusicModuleType* module = MusicLoadModule("diger.mod", &ModPlayer, nullptr);
    uint64_t start = HostVirtualSamples(11025);
    MusicPlay(module, 0);
    Pause(8000);
    MusicStop(module);
    MusicFreeModule(module);
    MusicClose();
    ASSERT_TRUE(CaptureFinish(true, message)) << message;

    std::ifstream in("out/audio.wav", std::ios::binary);
    std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(wav.size(), 44u + 11025 * 8);
    EXPECT_EQ(Le32(wav, 24), 11025u);
    EXPECT_EQ(wav[22], 1);  // mono
    EXPECT_EQ(wav[34], 8);
    size_t onset = 44;
    while (onset < wav.size() && wav[onset] == 0x80) onset++;  // 8-bit silence
    // 85995 samples after MusicPlay; the mixer ramps a new note in over a fraction of a
    // millisecond, so it is heard up to half a millisecond later, never earlier.
    int64_t late = int64_t(onset - 44 - start) - 11025 * 12 * 65 / 100;
    EXPECT_GE(late, 0);
    EXPECT_LE(late, 11025 / 2000);
}
