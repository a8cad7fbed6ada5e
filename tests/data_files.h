// Scratch directories and small data files for the tests: the show opens its files by
// plain name in the current directory.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A fresh directory under /tmp, made the current one. It goes when the process that made
// it ends, not when a forked death-test child does.
inline std::string ScratchDir;
inline pid_t ScratchOwner;
inline std::string EnterScratchDir()
{
    char name[] = "/tmp/benice-test-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    if (chdir(name) != 0) std::abort();
    if (ScratchDir.empty()) {
        ScratchOwner = getpid();
        std::atexit([] {
            if (getpid() == ScratchOwner) std::filesystem::remove_all(ScratchDir);
        });
    } else if (getpid() == ScratchOwner) {
        std::filesystem::remove_all(ScratchDir);
    }
    ScratchDir = name;
    return name;
}

// The bytes as they stand, an empty file included.
inline void WriteRawFile(const char* name, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

// A file as the tools write them: a six-byte header free of 0Dh and 1Ah, then the data.
inline void WriteDataFile(const char* name, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {'B', 'E', 'N', 'I', 'C', 'E'};
    bytes.insert(bytes.end(), data.begin(), data.end());
    WriteRawFile(name, bytes);
}

inline void WritePicture(const char* name, const std::function<uint8_t(int x, int y)>& pixel)
{
    std::vector<uint8_t> data(64000);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) data[y * 320 + x] = pixel(x, y);
    WriteDataFile(name, data);
}

inline void WritePalette(const char* name, const std::function<void(int i, uint8_t rgb[3])>& colour)
{
    std::vector<uint8_t> data(768);
    for (int i = 0; i < 256; i++) colour(i, &data[i * 3]);
    WriteDataFile(name, data);
}
