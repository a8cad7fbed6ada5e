// Small picture and palette files for the scene tests, written into a fresh directory
// that becomes the current one, as the show reads its files by plain name.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Removed when the test's process ends.
inline void EnterFixtureDirectory()
{
    static std::vector<std::string> made;
    char directory[] = "/tmp/benice-pictures-XXXXXX";
    if (!mkdtemp(directory) || chdir(directory) != 0) std::abort();
    if (made.empty())
        std::atexit([] {
            std::error_code ignored;
            for (const std::string& d : made) std::filesystem::remove_all(d, ignored);
        });
    made.push_back(directory);
}

// A file as the tools write them: a six-byte header free of 0Dh and 1Ah, then the data.
inline void WriteDataFile(const char* name, const std::vector<uint8_t>& data)
{
    FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    std::fwrite("BENICE", 1, 6, f);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

inline void WritePicture(const char* name, uint8_t (*pixel)(int x, int y))
{
    std::vector<uint8_t> data(64000);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) data[y * 320 + x] = pixel(x, y);
    WriteDataFile(name, data);
}

inline void WritePalette(const char* name, void (*colour)(int i, uint8_t rgb[3]))
{
    std::vector<uint8_t> data(768);
    for (int i = 0; i < 256; i++) colour(i, &data[i * 3]);
    WriteDataFile(name, data);
}
