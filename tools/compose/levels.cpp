/*
 * Cuts the interleaved audio into slices at the row starts and measures RMS, peak and clipped
 * samples over each slice, both stereo channels together.
 */
#include "levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace compose {

std::vector<Level> PositionLevels(const Rendering& song)
{
    std::vector<Level> levels;
    size_t frames = song.Audio.size() / 2;
    for (size_t i = 0; i < song.Rows.size(); i++) {
        if (song.Rows[i].Row != 0) continue;
        size_t begin = song.Rows[i].Frame, end = frames;
        // The last position finds no later row with another number, so its slice runs to the end
        // of the audio.
        for (size_t j = i + 1; j < song.Rows.size(); j++)
            if (song.Rows[j].Position != song.Rows[i].Position) {
                end = song.Rows[j].Frame;
                break;
            }
        double sum = 0;
        int peak = 0;
        size_t clipped = 0;
        for (size_t s = begin * 2; s < end * 2; s++) {
            int v = song.Audio[s];
            sum += double(v) * v;
            peak = std::max(peak, std::abs(v));
            clipped += (v >= 32767 || v <= -32768);
        }
        double rms = std::sqrt(sum / std::max<size_t>(1, (end - begin) * 2));
        // The floors keep log10 away from zero: digital silence reads about -150.3 dB RMS and
        // -90.3 dB peak.
        levels.push_back({song.Rows[i].Position, 20 * std::log10(std::max(rms, 1e-3) / 32768),
                          20 * std::log10(std::max(peak, 1) / 32768.0), clipped});
    }
    return levels;
}

}  // namespace compose
