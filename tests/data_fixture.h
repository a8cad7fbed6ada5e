// Scene tests read their data files from a temp directory the test writes them into.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "data_files.h"
#include "platform/machine.h"

// Each test in its own scratch directory, the current one while it runs.
class DataDirectory : public ::testing::Test {
protected:
    std::filesystem::path Home, Dir;

    void SetUp() override
    {
        Home = std::filesystem::current_path();
        Dir = EnterScratchDir();
    }
    void TearDown() override { std::filesystem::current_path(Home); }
};

// DAC colour i as read back through the ports.
inline std::vector<uint8_t> DacColour(uint8_t i)
{
    PortOut(0x3C7, i);
    uint8_t r = PortIn(0x3C9), g = PortIn(0x3C9), b = PortIn(0x3C9);
    return {r, g, b};
}
