// Renders a module to WAV and prints its level in every position: `compose_listen MOD WAV`.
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
    // A file that cannot be opened leaves failbit set without eofbit, which is what this catches.
    // The streambuf iterators do not touch the stream's state, so an empty file passes here and is
    // left to RenderModule.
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
    // Audio counts samples, two to a frame: 88200 of them at 44100 Hz make 1.00 s.
    std::printf("%s, %.2f s\n", song.Type.c_str(), song.Audio.size() / 2.0 / rate);
    // Each channel alone as well, to see which part carries a position.
    std::vector<std::vector<compose::Level>> channels;
    // The loop index is the solo argument, so the module is played four more times.
    for (int c = 0; c < 4; c++) channels.push_back(compose::PositionLevels(compose::RenderModule(bytes, rate, error, c)));
    std::printf("pos   rms dBFS  peak dBFS  clipped   rms of channel 1..4\n");
    std::vector<compose::Level> levels = compose::PositionLevels(song);
    for (size_t p = 0; p < levels.size(); p++) {
        const compose::Level& level = levels[p];
        std::printf("%3d   %8.1f  %9.1f  %7zu  ", level.Position, level.RmsDb, level.PeakDb, level.Clipped);
        // Channel levels are matched to the mix by index; the size check prints 0.0 where a solo
        // pass has fewer entries.
        for (const auto& channel : channels) std::printf(" %6.1f", p < channel.size() ? channel[p].RmsDb : 0.0);
        std::printf("\n");
    }
    return 0;
}
