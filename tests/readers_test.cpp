/*
 * Checks the asset readers by writing files with known bytes, loading them, and comparing screen
 * buffers, palettes and DAC entries with values worked out separately here. The fixture points the
 * screen globals into one arena and fills memory with a marker before each test, so both a missing
 * write and a stray one show. Small helpers build files behind a six-byte header and read colours
 * back through the DAC ports. Tests that load repeatedly refill whatever an earlier load could
 * have left behind. The closing tests run a table of readers to check DAC writes, open descriptors
 * and exit codes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/readers.h"
#include "data_fixture.h"
#include "platform/machine.h"
#include "video/palette.h"
#include "video/screen.h"

using Bytes = std::vector<uint8_t>;

constexpr uint8_t Untouched = 0xEE;
// Also the spare room behind the block-read buffer, where it must be at least 1 because the byte
// just past the last block is inspected.
constexpr uint32_t Guard = 256;
// Each buffer is followed by guard bytes, so a reader that runs past its 64000 bytes shows.
static uint8_t Arena[4][BlockSize + Guard];

// Six bytes with neither 0Dh nor 1Ah, so the header rule takes them whole and data starts at file
// offset 6. Tests that patch a file by offset rely on that.
static const Bytes Header = {'H', 'E', 'A', 'D', 'E', 'R'};

static Bytes WithHeader(const Bytes& data)
{
    Bytes file = Header;
    file.insert(file.end(), data.begin(), data.end());
    return file;
}


// A picture whose pixel (x, y) is pixel(x, y).
static Bytes Picture(const std::function<uint8_t(int x, int y)>& pixel)
{
    // One byte per pixel, row by row: pixel (2, 1) lands at data offset 322, file offset 328.
    Bytes data(64000);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) data[y * 320 + x] = pixel(x, y);
    return WithHeader(data);
}

// The fields carry no colour names because several readers reorder the components. The defaulted
// comparison is what lets the test macros compare whole triples.
struct Triple {
    uint8_t A, B, C;
    bool operator==(const Triple&) const = default;
};

// 256 distinct triples in 0..63: triple t is (t mod 64, (t + 21) mod 64, t div 4).
static Triple FileTriple(int t) { return {uint8_t(t % 64), uint8_t((t + 21) % 64), uint8_t(t / 4)}; }

// Triple t starts at file offset 6 + 3t, and the file is 6 + 768 = 774 bytes long.
static Bytes PaletteFile()
{
    Bytes data;
    for (int t = 0; t < 256; t++) {
        Triple c = FileTriple(t);
        data.insert(data.end(), {c.A, c.B, c.C});
    }
    return WithHeader(data);
}

static Triple ReadDac(uint8_t index)
{
    // Writing the index to the read port selects the entry; three reads of the data port then give
    // its components in turn. Each read advances the DAC, so they stay separate statements in this
    // order.
    PortOut(0x3C7, index);
    Triple c;
    c.A = PortIn(0x3C9);
    c.B = PortIn(0x3C9);
    c.C = PortIn(0x3C9);
    return c;
}

// Taking the array by reference keeps its full 256 by 3 type, so a palette of another shape does
// not compile.
static Triple Entry(const uint8_t (&palette)[256][3], int i) { return {palette[i][0], palette[i][1], palette[i][2]}; }

static Triple Bank(int colour, int slot)
{
    // The bank is indexed by component first, then colour, then slot, so one triple is gathered
    // from three separate planes.
    return {PaletteBank[0][colour][slot], PaletteBank[1][colour][slot], PaletteBank[2][colour][slot]};
}

class Readers : public DataDirectory {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. Everything after it resets globals that the previous
        // test may have changed.
        DataDirectory::SetUp();
        std::memset(Arena, Untouched, sizeof Arena);
        // The tests name expected destinations by arena index, so this pairing must hold: 0 to 2
        // are VScreen1 to VScreen3, and 3 is FontScreen.
        VScreen1 = Arena[0];
        VScreen2 = Arena[1];
        VScreen3 = Arena[2];
        FontScreen = Arena[3];
        std::memset(WorkPalette, Untouched, sizeof WorkPalette);
        std::memset(SourcePalette, Untouched, sizeof SourcePalette);
        std::memset(PaletteBank, Untouched, sizeof PaletteBank);
        // No triple of PaletteFile equals (1, 2, 3): a first component of 1 comes with a second of
        // 22. An entry still holding it was therefore not loaded.
        for (int i = 0; i <= 255; i++) SetDacColor(uint8_t(i), 1, 2, 3);
    }
    static void ExpectGuardsIntact()
    {
        // A failed ASSERT leaves this helper but not the calling test, which carries on.
        for (auto& buffer : Arena)
            for (uint32_t i = BlockSize; i < BlockSize + Guard; i++) ASSERT_EQ(buffer[i], Untouched);
    }
    // Both ends are inclusive, hence the BlockSize - 1 in the calls.
    static void ExpectUntouched(const uint8_t* buffer, uint32_t from, uint32_t to)
    {
        for (uint32_t i = from; i <= to; i++) ASSERT_EQ(buffer[i], Untouched) << "offset " << i;
    }
};

// The header is the longest run of leading bytes, at most six, without 0Dh or 1Ah; the
// data starts right after it, and past the end of the file every byte is 1Ah.
TEST_F(Readers, HeaderRuleAndShortFiles)
{
    struct Case {
        const char* Name;
        Bytes File;
        Bytes Data;  // what the picture starts with; the rest is 1Ah
    } cases[] = {
        {"six-byte header", {'h', 'e', 'a', 'd', 'e', 'r', 1, 2, 3}, {1, 2, 3}},
        {"0Dh as third byte", {'h', 'e', 0x0D, 4, 5}, {0x0D, 4, 5}},
        {"1Ah as first byte", {0x1A, 'e', 'a', 'd', 'e', 'r', 7}, {0x1A, 'e', 'a', 'd', 'e', 'r', 7}},
        {"0Dh as sixth byte", {'h', 'e', 'a', 'd', 'e', 0x0D, 9}, {0x0D, 9}},
        {"0Dh as seventh byte is data", {'h', 'e', 'a', 'd', 'e', 'r', 0x0D, 9}, {0x0D, 9}},
        {"1Ah after the header", {'h', 'e', 'a', 0x1A, 0x1A, 0x0D, 8}, {0x1A, 0x1A, 0x0D, 8}},
        {"file shorter than a header", {'h', 'e', 'a', 'd'}, {}},
        {"empty file", {}, {}},
        {"100-byte file", [] { Bytes b(100, 0x42); b[0] = 'h'; return b; }(), Bytes(94, 0x42)},
    };
    for (const Case& c : cases) {
        WriteRawFile("t.img", c.File);
        // Only the picture area is refilled. The guard bytes keep their marker from SetUp, so the
        // single check after the loop covers all the cases.
        std::memset(Arena[0], Untouched, BlockSize);
        LoadPicture("t.img", VScreen1);
        for (uint32_t i = 0; i < BlockSize; i++) {
            // For the case with 0Dh third, the header is two bytes, pixels 0 to 2 are 0Dh, 4 and
            // 5, and pixel 3 onwards is 1Ah.
            uint8_t expected = i < c.Data.size() ? c.Data[i] : 0x1A;
            ASSERT_EQ(VScreen1[i], expected) << c.Name << ", pixel " << i;
        }
    }
    ExpectGuardsIntact();
}

TEST_F(Readers, PictureTransformsAndDestinations)
{
    // Chosen for the edges: 0 negates to itself, 1 and 255 swap, 128 is its own negative, and the
    // odd values show that halving rounds down, as 7 gives 3.
    const Bytes values = {0, 1, 7, 128, 200, 255};
    Bytes data(64000);
    for (uint32_t i = 0; i < data.size(); i++) data[i] = values[i % values.size()];
    WriteRawFile("p.img", WithHeader(data));
    struct Case {
        const char* Name;
        std::function<void()> Load;
        uint8_t* Destination;
        Bytes Expected;  // for each of `values`
    } cases[] = {
        {"as read", [] { LoadPicture("p.img", FontScreen); }, Arena[3], {0, 1, 7, 128, 200, 255}},
        {"negated", [] { LoadPictureNegated("p.img"); }, Arena[2], {0, 255, 249, 128, 56, 1}},
        {"halved", [] { LoadPictureHalved("p.img"); }, Arena[0], {0, 0, 3, 64, 100, 127}},
    };
    for (const Case& c : cases) {
        // The whole arena is refilled, not just the destination, because the three other buffers
        // are checked for stray writes after each load.
        std::memset(Arena, Untouched, sizeof Arena);
        c.Load();
        for (uint32_t i = 0; i < BlockSize; i++)
            ASSERT_EQ(c.Destination[i], c.Expected[i % values.size()]) << c.Name << ", pixel " << i;
        for (auto& buffer : Arena) {
            if (buffer != c.Destination) ExpectUntouched(buffer, 0, BlockSize - 1);
        }
        ExpectGuardsIntact();
    }
}

// Only the top half of the picture is read; offset 0 clamps to a low nibble, offset
// 32000 moves the low nibble up.
TEST_F(Readers, NibbleTextureLayers)
{
    Bytes data(64000, 0x99);
    // Values on both sides of the clamp at 15, plus bytes whose high nibble must vanish in the
    // shifted layer.
    const Bytes head = {7, 15, 16, 200, 0x3C, 0x0F, 0};
    std::copy(head.begin(), head.end(), data.begin());
    // The last byte that should be read. It clamps to 15 in the low layer and becomes 10h in the
    // high one, landing at 31999 and 63999.
    data[31999] = 0x21;
    WriteRawFile("n.img", WithHeader(data));

    LoadNibbleTexture("n.img", 0);
    const Bytes low = {7, 15, 15, 15, 15, 15, 0};
    for (uint32_t i = 0; i < low.size(); i++) EXPECT_EQ(VScreen2[i], low[i]) << i;
    EXPECT_EQ(VScreen2[31999], 15);
    ExpectUntouched(VScreen2, 32000, BlockSize - 1);

    // The first load filled the lower half, which must now be seen to stay untouched.
    std::memset(Arena[1], Untouched, BlockSize);
    LoadNibbleTexture("n.img", 32000);
    // Shifting drops the old high nibble: 16 (10h) becomes 0, 200 (C8h) becomes 80h and 3Ch
    // becomes C0h.
    const Bytes high = {0x70, 0xF0, 0x00, 0x80, 0xC0, 0xF0, 0};
    for (uint32_t i = 0; i < high.size(); i++) EXPECT_EQ(VScreen2[32000 + i], high[i]) << i;
    EXPECT_EQ(VScreen2[63999], 0x10);
    ExpectUntouched(VScreen2, 0, 31999);
    ExpectGuardsIntact();
}

TEST_F(Readers, NibbleTextureNeverWritesPastTheBuffer)
{
    WriteRawFile("n.img", WithHeader(Bytes(64000, 3)));
    // A full layer of 32000 bytes from here would end at 72000, so only the first 24000 fit and
    // the guards show whether the reader stops.
    LoadNibbleTexture("n.img", 40000);
    ExpectUntouched(VScreen2, 0, 39999);
    for (uint32_t i = 40000; i < BlockSize; i++) ASSERT_EQ(VScreen2[i], 0x30);
    ExpectGuardsIntact();
}

// The texture takes the left 256 columns of each row, skips the other 64, and turns 0
// into 1; the flipped one stores the rows bottom-up into the buffer it is given.
TEST_F(Readers, TexturesSkipTheRightColumnsAndAvoidZero)
{
    // The right 64 columns hold ABh, so a reader that fails to skip them shifts the following
    // rows. The sum wraps to 0 inside the picture too, as at (156, 100), not just at the corner.
    WriteRawFile("t.img", Picture([](int x, int y) { return uint8_t(x < 256 ? (x + y) % 256 : 0xAB); }));
    auto expected = [](int x, int y) { return uint8_t(std::max(1, (x + y) % 256)); };

    LoadTexture("t.img");
    for (int r = 0; r < 200; r++)
        for (int x = 0; x < 256; x++) ASSERT_EQ(VScreen2[r * 256 + x], expected(x, r)) << x << "," << r;
    // 256 columns by 200 rows fill 51200 bytes; the rest of the buffer is left alone.
    ExpectUntouched(VScreen2, 51200, BlockSize - 1);

    LoadTextureFlipped("t.img", FontScreen);
    // Output row 0 is file row 199, so its first texel is 199.
    for (int r = 0; r < 200; r++)
        for (int x = 0; x < 256; x++) ASSERT_EQ(FontScreen[r * 256 + x], expected(x, 199 - r)) << x << "," << r;
    ExpectUntouched(FontScreen, 51200, BlockSize - 1);
    // VScreen2 is not checked here because it still holds the texture from the first load.
    ExpectUntouched(VScreen1, 0, BlockSize - 1);
    ExpectUntouched(VScreen3, 0, BlockSize - 1);
    ExpectGuardsIntact();
}

TEST_F(Readers, TextureOfZerosIsOnes)
{
    WriteRawFile("z.img", Picture([](int, int) { return uint8_t(0); }));
    LoadTexture("z.img");
    for (uint32_t i = 0; i < 51200; i++) ASSERT_EQ(VScreen2[i], 1) << i;
}

// Reading many bytes at once gives what as many single reads give: the byte that cut
// the header short first, then the file, then 1Ah; and nothing past the count is written.
TEST_F(Readers, BlockReadsMatchByteReads)
{
    // Covers no data at all, a header cut short at its first or third byte, a bare header, and
    // data both shorter and longer than the requests.
    const Bytes files[] = {
        {},
        {0x0D},
        {'h', 'e', 0x1A, 1, 2},
        Header,
        WithHeader({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
        WithHeader(Bytes(700, 0x42)),
    };
    // The totals are 12, 905, 606 and 1000 bytes. With 700 data bytes, 606 stops inside the file
    // while 905 and 1000 run past its end. The zero counts must neither write nor move the
    // position.
    const std::vector<uint32_t> splits[] = {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 5, 0, 900}, {3, 600, 3}, {1000}};
    for (size_t k = 0; k < std::size(files); k++) {
        WriteRawFile("b.dat", files[k]);
        for (const auto& split : splits) {
            uint32_t total = 0;
            for (uint32_t n : split) total += n;
            AssetFile byBytes = OpenAssetFile("b.dat");
            // One byte more than the blocks ask for, to compare where each way of reading leaves
            // the file.
            Bytes expected(total + 1);
            for (uint8_t& b : expected) b = ReadAssetByte(byBytes);
            CloseAssetFile(byBytes);

            AssetFile byBlocks = OpenAssetFile("b.dat");
            Bytes got(total + Guard, Untouched);
            uint32_t at = 0;
            for (uint32_t n : split) {
                ReadAssetBytes(byBlocks, got.data() + at, n);
                at += n;
                ASSERT_EQ(got[at], Untouched) << "file " << k << ": past " << at;
            }
            got[total] = ReadAssetByte(byBlocks);  // a single read goes on where the blocks stopped
            CloseAssetFile(byBlocks);
            // Drops the guard tail so both vectors have the same length before they are compared.
            got.resize(total + 1);
            EXPECT_EQ(got, expected) << "file " << k << ", first split of " << split[0];
        }
    }
}

// Every picture reader stores the same bytes from a file of any length as from the
// file's first 64000 data bytes completed with 1Ah: the short and the long ones.
TEST_F(Readers, PictureReadersTakeShortAndLongFilesAlike)
{
    // The expected stores are restated here apart from the readers. The cast wraps 256 - 0 back to
    // 0.
    auto negated = [](uint8_t b) { return uint8_t(256 - b); };
    auto halved = [](uint8_t b) { return uint8_t(b / 2); };
    auto low = [](uint8_t b) { return uint8_t(b > 15 ? 15 : b); };
    auto high = [](uint8_t b) { return uint8_t(b << 4); };
    auto texel = [](uint8_t b) { return uint8_t(b == 0 ? 1 : b); };
    struct Case {
        const char* Name;
        std::function<void()> Load;
        uint8_t* Destination;
        // Destination byte i from data byte `from(i)` through `store`; -1: untouched.
        std::function<int(uint32_t i)> From;
        // A plain function pointer, so the lambdas given for it must capture nothing.
        uint8_t (*Store)(uint8_t);
    } cases[] = {
        {"as read", [] { LoadPicture("s.img", FontScreen); }, Arena[3], [](uint32_t i) { return int(i); }, [](uint8_t b) { return b; }},
        {"negated", [] { LoadPictureNegated("s.img"); }, Arena[2], [](uint32_t i) { return int(i); }, negated},
        {"halved", [] { LoadPictureHalved("s.img"); }, Arena[0], [](uint32_t i) { return int(i); }, halved},
        {"low nibbles", [] { LoadNibbleTexture("s.img", 0); }, Arena[1], [](uint32_t i) { return i < 32000 ? int(i) : -1; }, low},
        {"high nibbles", [] { LoadNibbleTexture("s.img", 32000); }, Arena[1],
         [](uint32_t i) { return i >= 32000 ? int(i - 32000) : -1; }, high},
        {"high nibbles at 40000", [] { LoadNibbleTexture("s.img", 40000); }, Arena[1],
         [](uint32_t i) { return i >= 40000 ? int(i - 40000) : -1; }, high},
        {"texture", [] { LoadTexture("s.img"); }, Arena[1],
         [](uint32_t i) { return i < 51200 ? int(i / 256 * 320 + i % 256) : -1; }, texel},
        {"flipped texture", [] { LoadTextureFlipped("s.img", VScreen1); }, Arena[0],
         [](uint32_t i) { return i < 51200 ? int((199 - i / 256) * 320 + i % 256) : -1; }, texel},
    };
    // Data lengths around a row, half a picture and a whole one, with a 0Dh that cuts the
    // header short in some of them.
    const uint32_t lengths[] = {0, 1, 319, 321, 31999, 32000, 32001, 63999, 64000, 64001, 70000};
    for (uint32_t length : lengths) {
        for (bool held : {false, true}) {
            Bytes data(length);
            // The added row number makes the same column differ by 193 (mod 256) from one row to
            // the next, so a reader that slips by a row is noticed.
            for (uint32_t i = 0; i < length; i++) data[i] = uint8_t(i * 7 + i / 320);
            // The 0Dh ends the two-byte header and is itself data byte 0. At length 0 the file is
            // just those two bytes.
            if (held && length > 0) data[0] = 0x0D;
            Bytes file = held ? Bytes{'h', 'e'} : Header;
            file.insert(file.end(), data.begin(), data.end());
            WriteRawFile("s.img", file);
            for (const Case& c : cases) {
                std::memset(Arena, Untouched, sizeof Arena);
                c.Load();
                for (uint32_t i = 0; i < BlockSize; i++) {
                    // For the texture, byte 257 is row 1, column 1 and comes from data byte 321;
                    // for the flipped one, byte 0 comes from data byte 63680.
                    int from = c.From(i);
                    // Padding goes through the same store as real data: with one data byte, the
                    // halved picture holds 13 (1Ah / 2) from byte 1 on. The sign is tested first
                    // because -1 cast to unsigned would look like a position past the end.
                    int expected = from < 0 ? Untouched : c.Store(uint32_t(from) < length ? data[from] : 0x1A);
                    ASSERT_EQ(c.Destination[i], expected) << c.Name << ", " << length << " bytes, held " << held << ", byte " << i;
                }
                for (auto& buffer : Arena) {
                    if (buffer != c.Destination) ExpectUntouched(buffer, 0, BlockSize - 1);
                }
                ExpectGuardsIntact();
            }
        }
    }
}

TEST_F(Readers, LayerColours)
{
    Bytes low = PaletteFile();
    const Bytes green64 = {1, 64, 0};  // triple 3
    // Six header bytes plus three triples of three put triple 3 at offset 15.
    std::copy(green64.begin(), green64.end(), low.begin() + 6 + 9);
    WriteRawFile("low.pal", low);
    Bytes high = PaletteFile();
    std::reverse(high.begin() + 6, high.end());  // triple t is now triple 255 - t reversed
    WriteRawFile("high.pal", high);

    LoadLowLayerColours("low.pal");
    for (int k = 0; k <= 15; k++) {
        Triple t = k == 3 ? Triple{1, 64, 0} : FileTriple(k);
        // The second and third components are inverted: triple 0, (0, 21, 0), is stored as (0, 42,
        // 63). For entry 3, 63 - 64 wraps to 255 rather than stopping at 0.
        EXPECT_EQ(Entry(SourcePalette, k), (Triple{t.A, uint8_t(63 - t.B), uint8_t(63 - t.C)})) << k;
    }
    EXPECT_EQ(Entry(SourcePalette, 3), (Triple{1, 255, 63}));

    LoadHighLayerColours("high.pal");
    for (int k = 0; k <= 15; k++) {
        Triple t = FileTriple(255 - k);  // read back to front, so (c, b, a) is t itself
        EXPECT_EQ(Entry(SourcePalette, 16 * k), t) << k;
    }
    // Entries 1 to 15 were checked above and multiples of 16 belong to the high layer, so the
    // others must still hold the marker.
    for (int i = 16; i <= 255; i++) {
        if (i % 16 != 0) {
            ASSERT_EQ(Entry(SourcePalette, i), (Triple{Untouched, Untouched, Untouched})) << i;
        }
    }
    // Entry 0 belongs to both layers: the high file, read last, wins.
    EXPECT_EQ(Entry(SourcePalette, 0), FileTriple(255));
}

TEST_F(Readers, WholePalettes)
{
    WriteRawFile("p.pal", PaletteFile());

    LoadSourcePalette("p.pal");
    for (int i = 0; i <= 255; i++) ASSERT_EQ(Entry(SourcePalette, i), FileTriple(i)) << i;

    LoadWorkPalette("p.pal");
    for (int i = 0; i <= 239; i++) ASSERT_EQ(Entry(WorkPalette, i), FileTriple(i)) << i;
    // The last sixteen entries are not the file's: one ramp runs from (0, 0, 0) to (21, 0, 0), the
    // other from (23, 0, 0) to (58, 56, 56).
    for (int j = 0; j <= 7; j++) {
        EXPECT_EQ(Entry(WorkPalette, 240 + j), (Triple{uint8_t(3 * j), 0, 0})) << j;
        EXPECT_EQ(Entry(WorkPalette, 248 + j), (Triple{uint8_t(5 * j + 23), uint8_t(8 * j), uint8_t(8 * j)})) << j;
    }
    // The ramps stay in memory: the DAC keeps the file's colours.
    for (int i = 0; i <= 255; i++) ASSERT_EQ(ReadDac(uint8_t(i)), FileTriple(i)) << i;

    // LoadWorkPalette has just put these same colours in the DAC, so without this reset a
    // LoadDacPalette that did nothing would pass.
    for (int i = 0; i <= 255; i++) SetDacColor(uint8_t(i), 1, 2, 3);
    LoadDacPalette("p.pal");
    for (int i = 0; i <= 255; i++) ASSERT_EQ(ReadDac(uint8_t(i)), FileTriple(i)) << i;
}

TEST_F(Readers, QuadPaletteKeepsTheOddTriplesInFourChannelOrders)
{
    WriteRawFile("q.pal", PaletteFile());
    LoadQuadPalette("q.pal");
    for (int j = 0; j <= 63; j++) {
        // Triples 1, 3, up to 127 supply 64 colours, each shown in four blocks of 64. Triple 11 is
        // (11, 32, 2): entry 5 shows it as is and entry 69 as (32, 11, 2).
        Triple t = FileTriple(2 * j + 1);
        ASSERT_EQ(ReadDac(uint8_t(j)), (Triple{t.A, t.B, t.C})) << j;
        ASSERT_EQ(ReadDac(uint8_t(j + 64)), (Triple{t.B, t.A, t.C})) << j;
        ASSERT_EQ(ReadDac(uint8_t(j + 128)), (Triple{t.C, t.B, t.A})) << j;
        ASSERT_EQ(ReadDac(uint8_t(j + 192)), (Triple{t.B, t.C, t.A})) << j;
    }
    EXPECT_EQ(ReadDac(5), FileTriple(11));
}

TEST_F(Readers, PermutedBank)
{
    Bytes file = PaletteFile();
    file[6] = 50;  // colour 0 is black whatever the file holds
    WriteRawFile("b.pal", file);
    LoadPermutedBank("b.pal");
    for (int i = 0; i <= 255; i++) {
        // Both end colours are fixed rather than read: 0 is black and 255 is white at full 8-bit
        // value.
        Triple t = i == 0 ? Triple{0, 0, 0} : i == 255 ? Triple{255, 255, 255} : FileTriple(i);
        const uint8_t r = t.A, g = t.B, b = t.C;
        // The first six slots are the six orders of the components; the last two repeat the third
        // and leave out the second. Colour 1, (1, 22, 0), gives (0, 0, 1) in slot 6.
        const Triple slots[8] = {{r, g, b}, {r, b, g}, {g, r, b}, {g, b, r}, {b, g, r}, {b, r, g}, {b, b, r}, {r, b, b}};
        for (int s = 0; s <= 7; s++) ASSERT_EQ(Bank(i, s), slots[s]) << "colour " << i << " slot " << s;
        for (int s = 8; s <= 10; s++) ASSERT_EQ(Bank(i, s), (Triple{Untouched, Untouched, Untouched}));
        // The DAC keeps six bits per component, so the bank's 255 reads back as 63.
        Triple shown = {uint8_t(r & 63), uint8_t(g & 63), uint8_t(b & 63)};
        ASSERT_EQ(ReadDac(uint8_t(i)), shown) << i;
    }
    EXPECT_EQ(ReadDac(255), (Triple{63, 63, 63}));
}

// Gives readers with differing parameters one signature, so a single loop can run them. The
// wrapping lambdas look up the screen pointers when called, after SetUp has set them.
struct ReaderCase {
    const char* Name;
    void (*Load)(const char* name);
    bool WritesDac;
};
// A reader has to be listed here to be covered by the DAC, descriptor and missing-file tests.
static const ReaderCase AllReaders[] = {
    {"LoadPicture", [](const char* n) { LoadPicture(n, VScreen1); }, false},
    {"LoadPictureNegated", LoadPictureNegated, false},
    {"LoadPictureHalved", LoadPictureHalved, false},
    {"LoadNibbleTexture 0", [](const char* n) { LoadNibbleTexture(n, 0); }, false},
    {"LoadNibbleTexture 32000", [](const char* n) { LoadNibbleTexture(n, 32000); }, false},
    {"LoadTexture", LoadTexture, false},
    {"LoadTextureFlipped", [](const char* n) { LoadTextureFlipped(n, VScreen3); }, false},
    {"LoadLowLayerColours", LoadLowLayerColours, false},
    {"LoadHighLayerColours", LoadHighLayerColours, false},
    {"LoadSourcePalette", LoadSourcePalette, false},
    {"LoadWorkPalette", LoadWorkPalette, true},
    {"LoadDacPalette", LoadDacPalette, true},
    {"LoadQuadPalette", LoadQuadPalette, true},
    {"LoadPermutedBank", LoadPermutedBank, true},
};

static int OpenDescriptors()
{
    int n = 0;
    // Listing the directory opens a descriptor of its own, which is counted too. It adds the same
    // to both counts, so comparing them still works.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += e.is_symlink() ? 1 : 0;
    return n;
}

// The DAC is written by the four readers that say so and by no other; every reader
// closes its file, and none writes outside its buffers.
TEST_F(Readers, DacWritersAndClosedFiles)
{
    WriteRawFile("any.dat", Picture([](int x, int y) { return uint8_t((x * 3 + y) % 64); }));
    for (const ReaderCase& r : AllReaders) {
        // Reset for each reader, or the colours of one DAC writer would be blamed on the next.
        for (int i = 0; i <= 255; i++) SetDacColor(uint8_t(i), 1, 2, 3);
        int before = OpenDescriptors();
        r.Load("any.dat");
        EXPECT_EQ(OpenDescriptors(), before) << r.Name;
        bool changed = false;
        for (int i = 0; i <= 255; i++) changed |= !(ReadDac(uint8_t(i)) == Triple{1, 2, 3});
        EXPECT_EQ(changed, r.WritesDac) << r.Name;
    }
    ExpectGuardsIntact();
}

using ReadersDeathTest = Readers;

// Each load runs in a child process, so its exit does not end the test. The child must leave with
// code 2 and print the message on standard error.
TEST_F(ReadersDeathTest, MissingFileEndsWithRunTimeError2)
{
    for (const ReaderCase& r : AllReaders)
        EXPECT_EXIT(r.Load("hippydat.img"), ::testing::ExitedWithCode(2),
                    "Runtime error 2: cannot open \"hippydat.img\"")
            << r.Name;
}

TEST_F(ReadersDeathTest, FailedReadEndsWithRunTimeError)
{
    // Linux lets a directory be opened for reading but fails the read with EISDIR, which is 21, so
    // this reaches the error path after a successful open.
    ASSERT_EQ(mkdir("dir.img", 0755), 0);
    EXPECT_EXIT(LoadPicture("dir.img", VScreen1), ::testing::ExitedWithCode(EISDIR), "Runtime error 21: .*dir.img");
}
