// Scene tests read their data files from a temp directory the test writes them into.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/machine.h"

class DataDirectory : public ::testing::Test {
protected:
    std::filesystem::path Home, Dir;

    void SetUp() override
    {
        Home = std::filesystem::current_path();
        char pattern[] = "/tmp/scene_data.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        ASSERT_EQ(chdir(pattern), 0);
    }
    void TearDown() override
    {
        std::filesystem::current_path(Home);
        std::filesystem::remove_all(Dir);
    }

    // Six header bytes, then the data.
    static void WriteDataFile(const char* name, const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> bytes = {'F', 'I', 'X', 'T', 'U', 'R'};
        bytes.insert(bytes.end(), data.begin(), data.end());
        FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    static void WritePicture(const char* name, const std::function<uint8_t(int x, int y)>& pixel)
    {
        std::vector<uint8_t> data(64000);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) data[y * 320 + x] = pixel(x, y);
        WriteDataFile(name, data);
    }
    static void WritePalette(const char* name, const std::function<std::vector<uint8_t>(int i)>& colour)
    {
        std::vector<uint8_t> data;
        for (int i = 0; i < 256; i++) {
            std::vector<uint8_t> c = colour(i);
            data.insert(data.end(), c.begin(), c.end());
        }
        WriteDataFile(name, data);
    }
};

// DAC colour i as read back through the ports.
inline std::vector<uint8_t> DacColour(uint8_t i)
{
    PortOut(0x3C7, i);
    uint8_t r = PortIn(0x3C9), g = PortIn(0x3C9), b = PortIn(0x3C9);
    return {r, g, b};
}
