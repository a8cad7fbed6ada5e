// What both object scenes' tests start from: virtual time, the four buffers cleared, the
// trig and row tables, and an atlas whose glyphs are solid blocks.
#pragma once
#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/machine.h"
#include "render3d/render3d.h"
#include "video/font.h"
#include "video/screen.h"

struct ObjectSceneTest : ::testing::Test {
    void SetUp() override
    {
        HostBeginVirtual(70);
        VScreen1 = AllocateBlock();
        VScreen2 = AllocateBlock();
        VScreen3 = AllocateBlock();
        FontScreen = AllocateBlock();
        for (uint8_t* b : {VScreen1, VScreen2, VScreen3, FontScreen}) ClearScreen(b);
        BuildTrigTables();
        BuildRowOffsets();
    }

    // Every glyph cell solid ink except the space cell, so each character is a 12 x 21 block.
    static void SolidAtlas()
    {
        for (int y = 0; y < 168; y++)
            for (int x = 0; x < 96; x++) FontScreen[y * 320 + x] = (y < 21 && x >= 84) ? 0 : 1;
    }

    // How many pixels of `buffer` hold `value`, and the first offset that does.
    static std::pair<int, int> Count(const uint8_t* buffer, uint8_t value)
    {
        int n = 0, first = -1;
        for (int o = 0; o < 64000; o++)
            if (buffer[o] == value) {
                n++;
                if (first < 0) first = o;
            }
        return {n, first};
    }
};
