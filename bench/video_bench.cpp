#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "assets/readers.h"
#include "video/font.h"
#include "video/palette.h"
#include "video/screen.h"

// One frame's fade, with every colour still on its way so that each channel moves.
static void BM_FadePaletteStep(benchmark::State& state)
{
    for (int c = 0; c <= 255; c++)
        for (int ch = 0; ch < 3; ch++) PaletteBank[ch][c][0] = 63;
    uint32_t steps = 0;
    for (auto _ : state) {
        if (steps++ % 63 == 0) BlackOutDac();
        FadePaletteStep(0);
    }
}
BENCHMARK(BM_FadePaletteStep);

// The longest line of the show, over a half-inked atlas.
static void BM_DrawTextLongestLine(benchmark::State& state)
{
    static uint8_t atlas[64000], target[64000];
    for (int i = 0; i < 64000; i++) atlas[i] = uint8_t((i * 7 + i / 320) % 2);
    FontScreen = atlas;
    BuildRowOffsets();
    for (auto _ : state) {
        DrawText(1, 81, "there\"s much to experience", target);
        benchmark::DoNotOptimize(target[81 * 320 + 1]);
    }
}
BENCHMARK(BM_DrawTextLongestLine);

// A whole picture through the reading procedure, header rule included.
static void BM_LoadPicture(benchmark::State& state)
{
    static uint8_t buffer[64000];
    std::string name = "/tmp/benice_bench_" + std::to_string(::getpid()) + ".img";
    FILE* f = std::fopen(name.c_str(), "wb");
    for (int i = 0; i < 6 + 64000; i++) std::fputc(i < 6 ? 'H' : i % 251, f);
    std::fclose(f);
    for (auto _ : state) {
        LoadPicture(name.c_str(), buffer);
        benchmark::DoNotOptimize(buffer[63999]);
    }
    std::remove(name.c_str());
}
BENCHMARK(BM_LoadPicture);
