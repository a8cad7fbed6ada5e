// Writes diger.mod: `compose OUTPUT`.
#include <cstdio>

#include "modwriter.h"
#include "song.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: compose OUTPUT.mod\n");
        return 2;
    }
    // The score is parsed while the argument is being built, so a ScoreError leaves before
    // SaveModule starts and the output path stays untouched.
    try {
        if (!modwriter::SaveModule(compose::BuildSong(), argv[1])) {
            std::perror(argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "compose: %s\n", e.what());
        return 1;
    }
    return 0;
}
