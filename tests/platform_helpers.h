// Shared by the platform tests: a scratch directory, running the program, reading PNGs, a live run.
#pragma once
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data_files.h"
#include "platform/launcher.h"

struct RunResult {
    int Code;
    std::string Output;  // stdout and stderr together
};

// Runs a shell command line and collects what it prints.
inline RunResult RunCommand(const std::string& command)
{
    // The code stays -1 when popen fails, a value no exit status can take, so a command that never
    // started does not look like one that failed.
    RunResult r{-1, ""};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.Output.append(buffer, n);
    // Reading to the end of the output comes first: pclose waits for the child, which could
    // otherwise block on a full pipe. A child ended by a signal gives 128 plus its number, as
    // shells report it, so signal 9 gives 137.
    int status = pclose(p);
    r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline RunResult RunBenice(const std::string& args, const std::string& env = "")
{
    // env comes before the program, so it may hold assignments or an `env -u NAME` prefix. The
    // shell splits args, so values with spaces need their own quotes. Standard input is empty, so
    // the run cannot wait on the terminal.
    return RunCommand(env + " " + BENICE_BINARY + " " + args + " </dev/null");
}

inline bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

inline std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text, bool executable = false)
{
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the mode changes or the caller opens the file.
    std::ofstream(path, std::ios::binary) << text;
    if (executable) chmod(path.c_str(), 0755);
}

// An 8-bit paletted PNG as the tests see it.
struct PngImage {
    bool Ok = false;
    uint32_t Width = 0, Height = 0;
    int ColourType = -1, BitDepth = 0;
    std::vector<png_color> Palette;
    std::vector<uint8_t> Pixels;
    uint8_t At(uint32_t x, uint32_t y) const { return Pixels[y * Width + x]; }
};

inline bool ReadPngFrom(FILE* f, PngImage& image)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a damaged file ends in false and not in an
    // abort.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    image.Width = png_get_image_width(png, info);
    image.Height = png_get_image_height(png, info);
    image.ColourType = png_get_color_type(png, info);
    image.BitDepth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    int count = 0;
    // The palette belongs to libpng and goes with its structs, so it is copied.
    if (png_get_PLTE(png, info, &palette, &count)) image.Palette.assign(palette, palette + count);
    image.Pixels.resize(size_t(image.Width) * image.Height);
    for (uint32_t y = 0; y < image.Height; y++) png_read_row(png, image.Pixels.data() + size_t(y) * image.Width, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image.ColourType == PNG_COLOR_TYPE_PALETTE && image.BitDepth == 8;
}

inline PngImage ReadPng(const std::string& path)
{
    PngImage image;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return image;
    image.Ok = ReadPngFrom(f, image);
    std::fclose(f);
    return image;
}

// A live run in a scratch directory, its window on SDL's dummy display.
inline void BeginLiveRun(const LauncherOptions& options)
{
    // The driver must be chosen before SDL starts its video, and this replaces one already in the
    // environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EnterScratchDir();
    std::string message;
    // A failed assertion leaves only this function; the calling test goes on.
    ASSERT_EQ(ConfigureMachine(options, message), -1) << message;
}
