// Renders a module to WAV and prints its level in every position: `compose_listen MOD WAV`.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "levels.h"
#include "render.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: compose_listen MODULE OUTPUT.wav\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        std::perror(argv[1]);
        return 1;
    }
    std::string error;
    const int rate = 44100;
    compose::Rendering song = compose::RenderModule(bytes, rate, error);
    if (song.Type.empty()) {
        std::fprintf(stderr, "compose_listen: %s\n", error.c_str());
        return 1;
    }
    if (!compose::WriteWav(argv[2], song.Audio, rate)) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("%s, %.2f s\n", song.Type.c_str(), song.Audio.size() / 2.0 / rate);
    std::printf("pos   rms dBFS  peak dBFS  clipped\n");
    for (const compose::Level& level : compose::PositionLevels(song))
        std::printf("%3d   %8.1f  %9.1f  %7zu\n", level.Position, level.RmsDb, level.PeakDb, level.Clipped);
    return 0;
}
