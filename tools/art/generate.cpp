/*
 * Paints the pictures one after another and saves them into one directory, each with its palette
 * except the flare sheet, then encodes the peace mesh and writes it out. The first failure ends
 * the run with a message in error, and files already written stay behind. Nothing here creates the
 * directory.
 */
#include <cstdio>

#include "art.h"

namespace {

bool Save(const std::string& dir, const char* name, const Picture& pic, std::string& error)
{
    if (WriteImg(dir + "/" + name, pic)) return true;
    error = "cannot write " + dir + "/" + name;
    return false;
}

bool Save(const std::string& dir, const char* name, const Palette& pal, std::string& error)
{
    if (WritePal(dir + "/" + name, pal)) return true;
    error = "cannot write " + dir + "/" + name;
    return false;
}

}  // namespace
bool GenerateAll(const std::string& dir, std::string& error)
{
    struct Job {
        const char* img;
        const char* pal;
        void (*paint)(Picture&, Palette&);
    };
    const Job jobs[] = {
        {"phng5.img", "phng5.pal", PaintPhong},     {"envi14.img", "envi14.pal", PaintEnvironment},
        {"vx-logo.img", "vx-logo.pal", PaintLogo},  {"materia2.img", "materia2.pal", PaintMaterial},
        {"hippy.img", "hippy.pal", PaintHippy},
    };
    for (const Job& j : jobs) {
        // Static storage keeps the picture off the stack but carries the last job's pixels over,
        // hence the reset before painting.
        static Picture pic;
        static Palette pal;
        pic = Picture{};
        pal = Palette{};
        j.paint(pic, pal);
        if (!Save(dir, j.img, pic, error) || !Save(dir, j.pal, pal, error)) return false;
    }

    static Picture flares;
    flares = Picture{};
    PaintFlares(flares);
    if (!Save(dir, "flare1.img", flares, error)) return false;

    static Picture atlas;
    atlas = Picture{};
    Palette atlasPal;
    if (!PaintAtlas(atlas, atlasPal, error)) return false;
    if (!Save(dir, "hippydat.img", atlas, error) || !Save(dir, "hippydat.pal", atlasPal, error)) return false;

    std::vector<uint8_t> object = EncodeObject(BuildPeace());
    std::string path = dir + "/peace1.fo";
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(object.data(), 1, object.size(), f) == object.size();
    // Closing flushes buffered bytes and can fail too. It stands before ok so that a short write
    // still closes the file.
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
