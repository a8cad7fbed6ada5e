// benice-art: paints the show's data files, converts pictures to and from PNG, draws
// the contact sheet and the desktop icons.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "art.h"

namespace {

// Status 2 marks a malformed command line, as against 1 from Fail.
int Usage()
{
    std::fprintf(stderr,
                 "usage: benice-art generate DIR            paint every data file into DIR\n"
                 "       benice-art contact DATA OUT        draw the contact sheet of DATA into OUT\n"
                 "       benice-art topng IMG [PAL] PNG     picture (and palette; else the flare colours) to paletted PNG\n"
                 "       benice-art toimg PNG IMG [PAL]     paletted 320x200 PNG back to picture (and palette)\n"
                 "       benice-art icons DATA OUT SIZE...  the desktop icon at each size, OUT/hicolor/NxN/apps/benice.png\n");
    return 2;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "benice-art: %s\n", message.c_str());
    return 1;
}

// The output is the last argument, so it moves from argv[3] to argv[4] when a palette is given.
int ToPng(int argc, char** argv)
{
    static Picture pic;
    if (!ReadImg(argv[2], pic)) return Fail(std::string("cannot read ") + argv[2]);
    Palette pal;
    if (argc == 5) {
        if (!ReadPal(argv[3], pal)) return Fail(std::string("cannot read ") + argv[3]);
    } else {
        // No palette: the flare sprites' own colours for 1..16, grey above.
        pal = FlarePalette();
        // Dividing by 4 brings the index into six-bit range: 17 gives 4 and 255 gives 63.
        for (int i = 17; i < 256; i++) pal.set(i, i / 4, i / 4, i / 4);
    }
    if (!WritePngIndexed(argv[argc - 1], PicW, PicH, pic.px, pal)) return Fail(std::string("cannot write ") + argv[argc - 1]);
    return 0;
}

int ToImg(int argc, char** argv)
{
    std::vector<uint8_t> idx;
    int w = 0, h = 0;
    Palette pal;
    if (!ReadPngIndexed(argv[2], idx, w, h, pal)) return Fail(std::string(argv[2]) + " is not a readable paletted PNG");
    // Must come before the memcpy, which takes PicSize bytes from idx whatever the PNG's real
    // size.
    if (w != PicW || h != PicH) return Fail(std::string(argv[2]) + " is not 320 x 200");
    static Picture pic;
    std::memcpy(pic.px, idx.data(), PicSize);
    // The picture goes out first, so it stays on disk if writing the palette then fails.
    if (!WriteImg(argv[3], pic)) return Fail(std::string("cannot write ") + argv[3]);
    if (argc == 5 && !WritePal(argv[4], pal)) return Fail(std::string("cannot write ") + argv[4]);
    return 0;
}

}  // namespace

// A known command with the wrong number of arguments falls through to the usage text, like an
// unknown one.
int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    std::string cmd = argv[1], error;
    if (cmd == "generate" && argc == 3) return GenerateAll(argv[2], error) ? 0 : Fail(error);
    if (cmd == "contact" && argc == 4) return DrawContactSheet(argv[2], argv[3], error) ? 0 : Fail(error);
    if (cmd == "topng" && (argc == 4 || argc == 5)) return ToPng(argc, argv);
    if (cmd == "toimg" && (argc == 4 || argc == 5)) return ToImg(argc, argv);
    if (cmd == "icons" && argc >= 5) {
        std::vector<int> sizes;
        for (int i = 4; i < argc; i++) {
            char* end = nullptr;
            long size = std::strtol(argv[i], &end, 10);
            // end == argv[i] catches an empty argument and *end catches trailing text such as
            // 48px. The range is tested while the value is still a long, so narrowing to int loses
            // nothing; zero passes here.
            if (*end || end == argv[i] || size < 0 || size > 65536) return Fail(std::string("not an icon size: ") + argv[i]);
            sizes.push_back(int(size));
        }
        // Reached only once the whole list has parsed, so one bad size stops the command before
        // DrawIcons runs.
        return DrawIcons(argv[2], argv[3], sizes, error) ? 0 : Fail(error);
    }
    return Usage();
}
