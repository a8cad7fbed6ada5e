/*
 * Drives the emulated VGA through port writes and display memory, and checks what the ports,
 * DisplayHeight and SnapshotDisplay give back. Registers, palette and memory are shared by the
 * whole process, so each test makes its own mode set before it checks anything. The picture's
 * format follows from the registers: 200 chained lines after the mode set, 400 unchained ones
 * after SetUnchained400.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/host.h"
#include "platform/machine/adapter.h"
#include "platform/machine.h"
#include "video/screen.h"

// The register file alone: virtual time opens no window.
static void ModeSetWithoutWindow()
{
    // Has to come before the mode set, which in a live run opens the window.
    HostBeginVirtual(70);
    BiosSetMode13h();
}

static void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    PortOut(0x3C8, index);
    PortOut(0x3C9, r);
    PortOut(0x3C9, g);
    PortOut(0x3C9, b);
}

TEST(Dac, StoresSixBitsAndAdvancesAfterEachTriple)
{
    ModeSetWithoutWindow();
    PortOut(0x3C8, 254);
    const uint8_t written[] = {255, 64, 63, 1, 2, 3, 0x80, 0xC1, 7};  // 254, 255, then wraps to 0
    // Nine bytes fill three entries, and only the low six bits stay: 255 reads back as 63, 64 as
    // 0, 0xC1 as 1. The last triple lands in entry 0, leaving the write index at 1.
    for (uint8_t v : written) PortOut(0x3C9, v);
    EXPECT_EQ(PortIn(0x3C8), 1);

    PortOut(0x3C7, 254);
    const uint8_t expected[] = {63, 0, 63, 1, 2, 3, 0, 1, 7};
    for (uint8_t v : expected) EXPECT_EQ(PortIn(0x3C9), v);

    // A new read index restarts the triple.
    PortOut(0x3C7, 255);
    EXPECT_EQ(PortIn(0x3C9), 1);
    PortOut(0x3C7, 255);
    EXPECT_EQ(PortIn(0x3C9), 1);
}

TEST(DefaultPalette, KnownEntries)
{
    ModeSetWithoutWindow();
    struct {
        uint8_t Index, R, G, B;
    } const cases[] = {
        {0, 0, 0, 0},          {1, 0, 0, 42},         {6, 42, 21, 0},        {7, 42, 42, 42},
        {8, 21, 21, 21},       {14, 63, 63, 21},      {15, 63, 63, 63},      {16, 0, 0, 0},
        {23, 24, 24, 24},      {31, 63, 63, 63},      {32, 0, 0, 63},        {36, 63, 0, 63},
        {40, 63, 0, 0},        {44, 63, 63, 0},       {48, 0, 63, 0},        {52, 0, 63, 63},
        {55, 0, 16, 63},       {56, 31, 31, 63},      {80, 45, 45, 63},      {104, 0, 0, 28},
        {112, 28, 0, 0},       {176, 0, 0, 16},       {247, 11, 12, 16},     {248, 0, 0, 0},
        {255, 0, 0, 0},
    };
    for (const auto& c : cases) {
        PortOut(0x3C7, c.Index);
        // Each read moves on to the next component; declarators are evaluated left to right, as
        // function arguments need not be.
        uint8_t r = PortIn(0x3C9), g = PortIn(0x3C9), b = PortIn(0x3C9);
        EXPECT_EQ(r, c.R) << int(c.Index);
        EXPECT_EQ(g, c.G) << int(c.Index);
        EXPECT_EQ(b, c.B) << int(c.Index);
    }
}

TEST(RegisterFile, FormatFollowsTheModeSets)
{
    ModeSetWithoutWindow();
    EXPECT_EQ(DisplayHeight(), 200);
    SetUnchained400();
    EXPECT_EQ(DisplayHeight(), 400);
    EXPECT_EQ(PortIn(0x3CC), 0xA3);
    // Chain-4 off alone, with mode 13h's doubled scan lines: still 200 lines.
    ModeSetWithoutWindow();
    // The low byte picks the register, the high byte is its value: register 4 gets 6, the mode
    // set's 0x0E without the chain-4 bit (8).
    PortOutWord(0x3C4, 0x0604);
    EXPECT_EQ(DisplayHeight(), 200);
    // Single scan with chain-4 on does not make 400 lines of the chained picture.
    ModeSetWithoutWindow();
    PortOutWord(0x3D4, 0x4009);
    EXPECT_EQ(DisplayHeight(), 200);
    // The mode set puts every register back.
    SetUnchained400();
    ModeSetWithoutWindow();
    EXPECT_EQ(DisplayHeight(), 200);
    PortOut(0x3C4, 4);
    EXPECT_EQ(PortIn(0x3C5), 0x0E);
    PortOut(0x3D4, 0x17);
    EXPECT_EQ(PortIn(0x3D5), 0xA3);
}

TEST(RegisterFile, IndexesPastTheRegistersAreHarmless)
{
    ModeSetWithoutWindow();
    PortOutWord(0x3C4, 0xFFFF);
    PortOutWord(0x3D4, 0xFFFF);
    PortOut(0x3C4, 0xFF);
    EXPECT_EQ(PortIn(0x3C5), 0);
    EXPECT_EQ(DisplayHeight(), 200);
}

TEST(ModeSet, ClearsDisplayMemory)
{
    std::memset(VgaMemory, 0x5A, VgaMemorySize);
    ModeSetWithoutWindow();
    for (uint32_t i = 0; i < VgaMemorySize; i++) ASSERT_EQ(VgaMemory[i], 0) << i;
}

TEST(Snapshot, ChainedPictureIsMemoryAsItStands)
{
    ModeSetWithoutWindow();
    // Each row starts 193 (mod 256) above the one before, so no two of the 200 rows are alike.
    for (uint32_t i = 0; i < 64000; i++) VgaMemory[i] = uint8_t(i * 7 + i / 320);
    SetDac(9, 1, 2, 3);
    static DisplayFrame frame;
    SnapshotDisplay(frame);
    ASSERT_EQ(frame.Height, 200);
    EXPECT_EQ(0, std::memcmp(frame.Pixels, VgaMemory, 64000));
    EXPECT_EQ(frame.Palette[9][2], 3);
}

TEST(Snapshot, UnchainedBytesShowAsFourEqualPixels)
{
    ModeSetWithoutWindow();
    SetUnchained400();
    for (uint32_t o = 0; o < 32000; o++) VgaMemory[o] = uint8_t(o % 251);
    for (uint32_t o = 32000; o < 64000; o++) VgaMemory[o] = 0xEE;  // never shown
    static DisplayFrame frame;
    SnapshotDisplay(frame);
    ASSERT_EQ(frame.Height, 400);
    // A row takes 80 bytes, each four pixels wide: pixel 7 of row 4 comes from byte 4 * 80 + 7 / 4
    // = 321, which holds 321 - 251 = 70.
    for (uint32_t y = 0; y < 400; y++)
        for (uint32_t x = 0; x < 320; x++) ASSERT_EQ(frame.Pixels[y * 320 + x], (y * 80 + x / 4) % 251) << x << "," << y;
}
