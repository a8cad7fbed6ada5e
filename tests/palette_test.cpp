/*
 * Drives the palette code from outside and reads the result back through the DAC ports or the
 * global tables. Colours go from SourcePalette by FillLayers into WorkPalette, by ComposePalette
 * into ComposedPalette and the DAC, and by StoreBankSlot into one slot of PaletteBank, towards
 * which FadePaletteStep then moves the DAC. The tables and the DAC are shared by the tests and
 * nothing here resets them, so a test that relies on a starting value has to set it or run in a
 * fresh process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/machine.h"
#include "video/palette.h"

using Rgb = std::array<uint8_t, 3>;

// Writing the index to 3C7h selects the entry to read; three reads of 3C9h then give red, green
// and blue in that order, as the DAC moves on by itself.
static Rgb ReadDac(uint8_t index)
{
    PortOut(0x3C7, index);
    Rgb c;
    for (auto& v : c) v = PortIn(0x3C9);
    return c;
}

// The bank is indexed channel first, then colour, then slot, so one colour is spread over three
// tables. The slot's other colours keep what they had, and a fade moves those too.
static void SetBank(uint8_t colour, uint8_t slot, Rgb c)
{
    for (int ch = 0; ch < 3; ch++) PaletteBank[ch][colour][slot] = c[ch];
}

// A channel moves one unit a step, so 63 steps are enough between any two six-bit values.
static void Fade(uint8_t slot, int steps)
{
    for (int n = 0; n < steps; n++) FadePaletteStep(slot);
}

TEST(Dac, WritesRoundTripInSixBits)
{
    // The DAC keeps the low six bits and does not clamp: 255 reads back as 63, 64 as 0 and 63 as
    // itself.
    SetDacColor(5, 255, 64, 63);
    SetDacColor(6, 1, 2, 3);
    EXPECT_EQ(ReadDac(5), (Rgb{63, 0, 63}));
    EXPECT_EQ(ReadDac(6), (Rgb{1, 2, 3}));
}

TEST(Dac, BlackOutClearsAll256)
{
    // The counter is an int because a uint8_t could not pass 255 and the loop would not end.
    for (int i = 0; i <= 255; i++) SetDacColor(uint8_t(i), 10, 20, uint8_t(i));
    BlackOutDac();
    for (int i = 0; i <= 255; i++) ASSERT_EQ(ReadDac(uint8_t(i)), (Rgb{0, 0, 0})) << i;
}

// Each colour moves one unit per channel per step, arrives, and then holds.
TEST(Fade, ApproachesTargetOneUnitAStepThenHolds)
{
    // Steps is the largest channel distance of the case: for colour 3 red climbs 63, green falls
    // 63 and blue stays, so 63.
    struct Case {
        uint8_t Colour;
        Rgb Start, Target;
        int Steps;  // steps until it arrives
    } cases[] = {
        {0, {0, 0, 0}, {40, 0, 0}, 40},
        {1, {40, 50, 63}, {0, 10, 23}, 40},
        {2, {12, 34, 56}, {12, 34, 56}, 0},
        {3, {0, 63, 20}, {63, 0, 20}, 63},
        {254, {5, 5, 5}, {45, 0, 5}, 40},
    };
    const uint8_t slot = 4;
    for (const Case& c : cases) {
        SetDacColor(c.Colour, c.Start[0], c.Start[1], c.Start[2]);
        SetBank(c.Colour, slot, c.Target);
    }
    // The longest case needs 63 steps; the further seven show that arrived colours hold.
    for (int step = 1; step <= 70; step++) {
        FadePaletteStep(slot);
        for (const Case& c : cases) {
            Rgb expected;
            for (int ch = 0; ch < 3; ch++) {
                // The distance is signed and the movement capped by it: green of colour 1 goes
                // from 50 to 10, so d is -40, step 15 expects 35, and step 40 onwards expects 10.
                int d = c.Target[ch] - c.Start[ch];
                int moved = std::min(step, std::abs(d));
                expected[ch] = uint8_t(c.Start[ch] + (d < 0 ? -moved : moved));
            }
            ASSERT_EQ(ReadDac(c.Colour), expected) << "colour " << int(c.Colour) << " step " << step;
            if (step >= c.Steps) {
                ASSERT_EQ(ReadDac(c.Colour), c.Target);
            }
        }
    }
}

// No copy of the DAC is kept: a colour changed behind the fade's back is faded on from
// where it now stands.
TEST(Fade, StartsEachStepFromTheDac)
{
    // No start colour is set, so the expected 10 after ten steps needs colour 20 to be black when
    // the test begins.
    SetBank(20, 1, {30, 30, 30});
    Fade(1, 10);
    EXPECT_EQ(ReadDac(20), (Rgb{10, 10, 10}));
    SetDacColor(20, 50, 0, 30);
    Fade(1, 5);
    EXPECT_EQ(ReadDac(20), (Rgb{45, 5, 30}));
}

TEST(Fade, NeverTouchesColour255)
{
    // Colour 254 gets the same target to show that the fade did run and that just the last entry
    // is left out.
    SetDacColor(255, 17, 33, 9);
    SetBank(255, 0, {63, 0, 63});
    SetBank(254, 0, {63, 0, 63});
    Fade(0, 100);
    EXPECT_EQ(ReadDac(255), (Rgb{17, 33, 9}));
    EXPECT_EQ(ReadDac(254), (Rgb{63, 0, 63}));
}

// A target above 63 can never be reached: the 6-bit DAC turns 63 + 1 into 0, and the
// channel climbs again from there.
TEST(Fade, TargetAboveSixBitsWrapsThroughTheDac)
{
    SetDacColor(9, 62, 0, 0);
    SetBank(9, 2, {100, 0, 0});
    const uint8_t expected[] = {63, 0, 1, 2};
    for (uint8_t e : expected) {
        FadePaletteStep(2);
        EXPECT_EQ(ReadDac(9)[0], e);
    }
}

TEST(Fade, UsesOnlyTheNamedSlot)
{
    // Slot n aims at red 5n, so the arrival value tells which slot was used: 50 for slot 10, then
    // down to 15 for slot 3.
    for (uint8_t slot = 0; slot < BankSlots; slot++) SetBank(7, slot, {uint8_t(slot * 5), 0, 0});
    Fade(10, 63);
    EXPECT_EQ(ReadDac(7), (Rgb{50, 0, 0}));
    Fade(3, 63);
    EXPECT_EQ(ReadDac(7), (Rgb{15, 0, 0}));
}

TEST(Fade, SlotOutsideTheBankChangesNothing)
{
    SetDacColor(1, 30, 30, 30);
    Fade(11, 5);
    Fade(255, 5);
    EXPECT_EQ(ReadDac(1), (Rgb{30, 30, 30}));
}

TEST(ComposePalette, SaturatedSumOfHighAndLowLayer)
{
    // Colour 79h is entry 70h plus entry 09h, clamped at 63: 40 + 30 gives 63, 10 + 10 gives 20,
    // 63 + 1 gives 63.
    const uint8_t high[3] = {40, 10, 63}, low[3] = {30, 10, 1}, zero[3] = {3, 4, 5};
    for (int ch = 0; ch < 3; ch++) {
        WorkPalette[0x70][ch] = high[ch];
        WorkPalette[0x09][ch] = low[ch];
        WorkPalette[0x00][ch] = zero[ch];
        WorkPalette[0x79][ch] = 60;  // outside both layers: must not matter
    }
    ComposePalette();
    EXPECT_EQ(ReadDac(0x79), (Rgb{63, 20, 63}));
    EXPECT_EQ(ReadDac(0x00), (Rgb{6, 8, 10}));   // entry 0 added to itself
    EXPECT_EQ(ReadDac(0x09), (Rgb{33, 14, 6}));  // entry 0 plus low entry 9
    EXPECT_EQ(ReadDac(0x70), (Rgb{43, 14, 63}));  // high entry 7 plus entry 0
    for (int c = 0; c <= 255; c++)
        ASSERT_EQ(ReadDac(uint8_t(c)), (Rgb{ComposedPalette[c][0], ComposedPalette[c][1], ComposedPalette[c][2]}))
            << c;
}

// Layer bytes are not masked to six bits (a low layer may hold 63 - 64 = 255): the sum
// must saturate rather than wrap in a byte.
TEST(ComposePalette, SumDoesNotWrapInAByte)
{
    // 200 + 100 is 300, which a byte would hold as 44, a value the clamp would let through.
    WorkPalette[0x10][0] = 200;
    WorkPalette[0x01][0] = 100;
    WorkPalette[0x00][0] = 0;
    ComposePalette();
    EXPECT_EQ(ComposedPalette[0x11][0], 63);
    EXPECT_EQ(ComposedPalette[0x01][0], 63);
}

TEST(StoreBankSlot, FadeArrivesAtTheComposedPalette)
{
    for (int i = 0; i <= 255; i++)
        for (int ch = 0; ch < 3; ch++) WorkPalette[i][ch] = uint8_t((i * 7 + ch * 13) % 40);
    // Composing also loads the DAC, so the DAC is blacked out after the slot is stored; otherwise
    // the fade would start at its goal.
    ComposePalette();
    StoreBankSlot(6);
    BlackOutDac();
    Fade(6, 63);
    for (int c = 0; c <= 254; c++)
        ASSERT_EQ(ReadDac(uint8_t(c)), (Rgb{ComposedPalette[c][0], ComposedPalette[c][1], ComposedPalette[c][2]}))
            << c;
    // The zeros expected in the other slots need a bank that nothing has filled earlier in the
    // same process.
    for (int c = 0; c <= 255; c++)
        for (int ch = 0; ch < 3; ch++)
            for (int slot = 0; slot < BankSlots; slot++)
                ASSERT_EQ(PaletteBank[ch][c][slot], slot == 6 ? ComposedPalette[c][ch] : 0);
}

static Rgb Work(int i) { return {WorkPalette[i][0], WorkPalette[i][1], WorkPalette[i][2]}; }

TEST(FillLayers, SelectorsPickChannelsPerLayer)
{
    struct Case {
        const char* Name;
        // Entry 0 lies in both layers, and Entry0 follows High in each case. A selector names the
        // source channel for its position: {Zero, G, R} turns (11, 12, 13) into (0, 12, 11).
        ChannelSelector Low, High;
        Rgb Entry0, Low5, High5;  // WorkPalette entries 0, 5 and 80 afterwards
    } cases[] = {
        // Source entry 0 = (1, 2, 3), entry 5 = (11, 12, 13), entry 80 = (21, 22, 23).
        {"black low layer", {Zero, Zero, Zero}, {R, G, B}, {1, 2, 3}, {0, 0, 0}, {21, 22, 23}},
        {"black high layer", {R, G, B}, {Zero, Zero, Zero}, {0, 0, 0}, {11, 12, 13}, {0, 0, 0}},
        {"tunnel slot 7", {Zero, G, R}, {G, B, R}, {2, 3, 1}, {0, 12, 11}, {22, 23, 21}},
        {"green only", {Zero, G, Zero}, {B, B, B}, {3, 3, 3}, {0, 12, 0}, {23, 23, 23}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i <= 255; i++)
            for (int ch = 0; ch < 3; ch++) {
                // Markers: a 99 in the result would betray a read from another source entry, and a
                // 77 is an entry left unwritten.
                SourcePalette[i][ch] = 99;
                WorkPalette[i][ch] = 77;
            }
        const Rgb s0{1, 2, 3}, s5{11, 12, 13}, s80{21, 22, 23};
        for (int ch = 0; ch < 3; ch++) {
            SourcePalette[0][ch] = s0[ch];
            SourcePalette[5][ch] = s5[ch];
            SourcePalette[80][ch] = s80[ch];
        }
        FillLayers(c.Low, c.High);
        EXPECT_EQ(Work(0), c.Entry0) << c.Name;
        EXPECT_EQ(Work(5), c.Low5) << c.Name;
        EXPECT_EQ(Work(80), c.High5) << c.Name;
        for (int i = 0; i <= 255; i++)
            if (i > 15 && i % 16 != 0) {
                ASSERT_EQ(Work(i), (Rgb{77, 77, 77})) << c.Name << " entry " << i;
            }
    }
}

// With a black low layer, the composed colours 1..15 show entry 0 alone; with a black
// high layer colour 0 is black and colours 1..15 are the low entries unchanged.
TEST(FillLayers, ComposedFromOneLayerShowsThatLayer)
{
    // Entries 0 to 15 stay at 17 or less, so neither the modulo nor the clamp blurs the sums
    // compared below.
    for (int i = 0; i <= 255; i++)
        for (int ch = 0; ch < 3; ch++) SourcePalette[i][ch] = uint8_t((i + ch) % 64);
    FillLayers({R, G, B}, {Zero, Zero, Zero});
    ComposePalette();
    EXPECT_EQ(ReadDac(0), (Rgb{0, 0, 0}));
    for (int k = 1; k <= 15; k++) EXPECT_EQ(ReadDac(uint8_t(k)), (Rgb{uint8_t(k), uint8_t(k + 1), uint8_t(k + 2)}));

    FillLayers({Zero, Zero, Zero}, {R, G, B});
    ComposePalette();
    EXPECT_EQ(ReadDac(0), (Rgb{0, 2, 4}));  // entry 0 added to itself
    for (int k = 1; k <= 15; k++) EXPECT_EQ(ReadDac(uint8_t(k)), (Rgb{0, 1, 2}));  // entry 0 + black
}
