// The whole --seed 1 show against checksums taken from a known-good run: every frame's
// pixels and DAC, the sound and the trace stay exactly as they were, whatever the PNG
// and WAV writers do to the bytes of their files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform_helpers.h"

namespace {

const std::string Source = BENICE_SOURCE_DIR;

uint32_t Crc32(const void* bytes, size_t count)
{
    return uint32_t(crc32(crc32(0, nullptr, 0), static_cast<const Bytef*>(bytes), uInt(count)));
}

std::string Hex8(uint32_t v)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Where two files of lines first part, for a message a person can act on.
std::string FirstDifference(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    for (size_t i = 0; i < got.size() && i < want.size(); i++)
        if (got[i] != want[i]) return "line " + std::to_string(i + 1) + ": got " + got[i] + ", want " + want[i];
    if (got.size() != want.size())
        return std::to_string(got.size()) + " lines, want " + std::to_string(want.size());
    return "";
}

// A checksum line without its last two fields is the trace line of the same frame.
std::string WithoutLastTwoFields(const std::string& line)
{
    size_t last = line.rfind(',');
    return line.substr(0, line.rfind(',', last - 1));
}

// What a checksum line says of a written PNG: its pixels, and its palette as the DAC's
// 6-bit values, which the 8-bit entries must widen exactly.
std::string PngChecksums(const std::string& path)
{
    PngImage png = ReadPng(path);
    if (!png.Ok || png.Palette.size() != 256) return "unreadable " + path;
    uint8_t dac[256][3];
    for (int i = 0; i < 256; i++) {
        const uint8_t entry[3] = {png.Palette[i].red, png.Palette[i].green, png.Palette[i].blue};
        for (int c = 0; c < 3; c++) {
            uint8_t v = uint8_t(entry[c] >> 2);
            if (uint8_t((v << 2) | (v >> 4)) != entry[c]) return "palette entry not from a 6-bit value in " + path;
            dac[i][c] = v;
        }
    }
    return Hex8(Crc32(png.Pixels.data(), png.Pixels.size())) + "," + Hex8(Crc32(dac, sizeof dac));
}

TEST(SeedOneShow, FramesSoundAndTraceMatchTheCommittedChecksums)
{
    std::string dir = EnterScratchDir();
    RunResult r = RunBenice("--data " + Source + "/data --frames " + dir + "/frames --seed 1 --trace " + dir +
                            "/trace.csv --checksums " + dir + "/checksums.csv");
    ASSERT_EQ(r.Code, 0) << r.Output;

    const std::vector<std::string> want = Lines(ReadFile(Source + "/tests/data/seed1-checksums.csv"));
    ASSERT_GT(want.size(), 1u);
    const std::vector<std::string> got = Lines(ReadFile(dir + "/checksums.csv"));
    EXPECT_EQ(FirstDifference(got, want), "");

    std::vector<std::string> wantTrace;
    for (const std::string& line : want) wantTrace.push_back(WithoutLastTwoFields(line));
    EXPECT_EQ(FirstDifference(Lines(ReadFile(dir + "/trace.csv")), wantTrace), "");

    // The files on disk, decoded, say the same as the frames the program handed over.
    size_t frames = want.size() - 1;
    for (size_t n = 1; n <= frames; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06zu.png", n);
        std::string expected = want[n].substr(want[n].size() - 17);
        std::string seen = PngChecksums(dir + "/frames" + name);
        if (seen != expected) {
            ADD_FAILURE() << name << ": " << seen << ", want " << expected;
            break;
        }
    }
    char next[32];
    std::snprintf(next, sizeof next, "/frame-%06zu.png", frames + 1);
    EXPECT_FALSE(FileExists(dir + "/frames" + next));

    std::string audio = ReadFile(dir + "/frames/audio.wav");
    std::string wantAudio = ReadFile(Source + "/tests/data/seed1-audio.crc32");
    EXPECT_EQ(Hex8(Crc32(audio.data(), audio.size())) + "  audio.wav\n", wantAudio);
}

}  // namespace
