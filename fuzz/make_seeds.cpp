// Writes the starting corpus of every target: the show's own data files where they exist,
// and small files of our own that reach the corners the data files do not.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modwriter.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

static void Save(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

static Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

static void Word(Bytes& b, int v)
{
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t((v >> 8) & 0xFF));
}

// Six header bytes, the last counts, points (position and normal), faces (three points
// and a normal), and the closing word.
static Bytes ObjectFile(const std::vector<std::array<int, 3>>& points, const std::vector<std::array<int, 3>>& faces,
                        const Bytes& header = {'F', 'O', 'B', 'J', '1', '0'})
{
    Bytes b = header;
    Word(b, int(points.size()) - 1);
    Word(b, int(faces.size()) - 1);
    for (const auto& p : points) {
        for (int v : p) Word(b, v);
        for (int k = 0; k < 3; k++) Word(b, 50);
    }
    for (const auto& f : faces) {
        for (int v : f) Word(b, v);
        for (int k = 0; k < 3; k++) Word(b, 0);
    }
    Word(b, 0);
    return b;
}

static void ObjectSeeds(const fs::path& dir)
{
    const std::vector<std::array<int, 3>> tetra = {{0, 0, 200}, {200, 0, -100}, {-100, 170, -100}, {-100, -170, -100}};
    const std::vector<std::array<int, 3>> faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    Save(dir / "tetrahedron", ObjectFile(tetra, faces));
    Save(dir / "header-cut-short", ObjectFile(tetra, faces, {'F', 0x0D}));
    Save(dir / "huge-coordinates", ObjectFile({{32767, -32768, 32767}, {-32768, 32767, 0}, {0, 0, -32768}}, {{0, 1, 2}}));
    Save(dir / "face-past-points", ObjectFile(tetra, {{0, 1, 4}}));
    Save(dir / "degenerate", ObjectFile({{5, 5, 5}}, {{0, 0, 0}, {0, 0, 0}}));
}

// A reader target's first byte picks the reader (and its variant); the data file that
// reader takes in the show follows it.
struct Use {
    int Selector;
    const char* File;
};

static void ReaderSeeds(const fs::path& dir, const fs::path& data, int readers, const std::vector<Use>& uses)
{
    Bytes ramp;
    for (int i = 0; i < 6 + 768; i++) ramp.push_back(uint8_t(i * 5));
    for (int r = 0; r < readers; r++) {
        Bytes b{uint8_t(r)};
        b.insert(b.end(), ramp.begin(), ramp.end());
        Save(dir / ("ramp-" + std::to_string(r)), b);
        Save(dir / ("empty-" + std::to_string(r)), {uint8_t(r)});
        Save(dir / ("eof-mark-" + std::to_string(r)), {uint8_t(r), 0x1A, 0x0D, 0xFF});
    }
    for (const auto& [r, name] : uses) {
        if (!fs::exists(data / name)) continue;
        Bytes b{uint8_t(r)};
        Bytes file = ReadAll(data / name);
        b.insert(b.end(), file.begin(), file.end());
        Save(dir / ("data-" + std::to_string(r) + "-" + name), b);
    }
}

static void ModuleSeeds(const fs::path& dir, const fs::path& data)
{
    modwriter::Module m;
    m.Title = "seed";
    modwriter::Sample s;
    s.Name = "square";
    for (int i = 0; i < 32; i++) s.Data.push_back(int8_t(i < 16 ? 50 : -50));
    s.LoopLength = 32;
    m.Samples.push_back(s);
    m.Patterns.resize(3);
    for (auto& p : m.Patterns) p[0][0] = {1, modwriter::NotePeriod(2, 0), 0, 0};
    // Breaks past the last row (the clamp), a jump back, tempo and speed changes.
    m.Patterns[0][8][1] = {0, 0, 0x0D, 0x99};
    m.Patterns[1][0][2] = {0, 0, 0x0F, 0x20};
    m.Patterns[1][4][3] = {0, 0, 0x0D, 0x64};
    m.Patterns[2][1][0] = {0, 0, 0x0F, 0x01};
    m.Patterns[2][2][1] = {0, 0, 0x0B, 0x00};
    m.Order = {0, 1, 2, 1};
    Save(dir / "breaks.mod", modwriter::WriteModule(m));
    // The player reads other formats too: one whose pattern length is a field of the file.
    Bytes xm;
    auto text = [&](const std::string& t, size_t n) {
        for (size_t i = 0; i < n; i++) xm.push_back(i < t.size() ? uint8_t(t[i]) : 0);
    };
    text("Extended Module: ", 17);
    text("seed", 20);
    xm.push_back(0x1A);
    text("seed", 20);
    Word(xm, 0x0104);
    for (int v : {276, 0, 1, 0, 4, 1, 0, 1, 1, 125}) Word(xm, v);  // header size, length .. speed 1, tempo
    text("", 256);
    for (int v : {9, 0}) Word(xm, v);  // pattern header size
    xm.push_back(0);
    for (int v : {64, 0}) Word(xm, v);  // rows, no packed data
    Save(dir / "rows.xm", xm);
    if (fs::exists(data / "diger.mod")) fs::copy_file(data / "diger.mod", dir / "diger.mod", fs::copy_options::overwrite_existing);
}

// Command lines, one argument after another with a zero byte between them.
static void OptionSeeds(const fs::path& dir)
{
    const std::pair<const char*, std::vector<std::string>> lines[] = {
        {"frames", {"--data", "data", "--frames", "out", "--seed", "1", "--trace=t.csv"}},
        {"live", {"--fps=max", "--fullscreen", "--press-key-at", "0", "--fail-allocation=3"}},
        {"record", {"--record", "show.webm", "--fps", "1000", "--headless"}},
        {"help", {"--help"}},
        {"bad-value", {"--seed", "-1"}},
    };
    for (const auto& [name, words] : lines) {
        Bytes b;
        for (const std::string& w : words) {
            if (!b.empty()) b.push_back(0);
            b.insert(b.end(), w.begin(), w.end());
        }
        Save(dir / name, b);
    }
}

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    fs::path root = argv[1], data = argv[2];
    for (const char* target : {"object", "readers", "module", "object_load", "picture", "palette", "module_load", "options"})
        fs::create_directories(root / target);
    for (const char* target : {"object", "object_load"}) {
        ObjectSeeds(root / target);
        if (fs::exists(data / "peace1.fo"))
            fs::copy_file(data / "peace1.fo", root / target / "peace1.fo", fs::copy_options::overwrite_existing);
    }
    // The entries of the readers target's table.
    ReaderSeeds(root / "readers", data, 14,
                {{0, "hippydat.img"}, {1, "hippy.img"},     {2, "flare1.img"}, {3, "phng5.img"}, {4, "materia2.img"},
                 {5, "envi14.img"},   {6, "phng5.img"},     {7, "materia2.pal"}, {8, "hippy.pal"}, {9, "hippy.pal"},
                 {10, "vx-logo.pal"}, {11, "hippydat.pal"}, {12, "phng5.pal"}, {13, "envi14.pal"}});
    // The nibble reader's variant 1 is the high layer at 32000.
    ReaderSeeds(root / "picture", data, 6,
                {{0, "hippydat.img"}, {0, "vx-logo.img"}, {1, "flare1.img"}, {2, "phng5.img"}, {3, "materia2.img"},
                 {3 + 6, "hippy.img"}, {4, "envi14.img"}, {5, "phng5.img"}});
    ReaderSeeds(root / "palette", data, 7,
                {{0, "materia2.pal"}, {1, "hippy.pal"}, {2, "hippy.pal"}, {3, "vx-logo.pal"}, {4, "hippydat.pal"},
                 {5, "phng5.pal"}, {6, "phng5.pal"}, {6, "envi14.pal"}});
    for (const char* target : {"module", "module_load"}) ModuleSeeds(root / target, data);
    OptionSeeds(root / "options");
    return 0;
}
