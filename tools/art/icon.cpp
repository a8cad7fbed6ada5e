// The desktop icon: the object as the first scene shows it, face on, on a disc of the
// woven scene's night blue, drawn at several samples a pixel so that its edges are smooth.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "art.h"

namespace {

// A square of n x n colour samples. set records which were drawn, since black in rgb could also
// mean untouched. Put does no clipping: x and y must lie in 0 to n - 1, and a later sample
// replaces an earlier one.
struct Samples {
    int n;
    std::vector<uint8_t> rgb;
    std::vector<bool> set;
    explicit Samples(int n_) : n(n_), rgb(size_t(n_) * n_ * 3), set(size_t(n_) * n_) {}
    void Put(int x, int y, const uint8_t* c6)
    {
        size_t i = size_t(y) * n + x;
        for (int k = 0; k < 3; k++) rgb[i * 3 + k] = Widen(c6[k]);
        set[i] = true;
    }
};

// Each pixel the mean colour of its ss x ss samples that are drawn, its alpha their share.
std::vector<uint8_t> Reduce(const Samples& s, int size, int ss)
{
    std::vector<uint8_t> out(size_t(size) * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            int count = 0, sum[3] = {};
            for (int sy = y * ss; sy < (y + 1) * ss; sy++)
                for (int sx = x * ss; sx < (x + 1) * ss; sx++) {
                    size_t i = size_t(sy) * s.n + sx;
                    if (!s.set[i]) continue;
                    count++;
                    for (int k = 0; k < 3; k++) sum[k] += s.rgb[i * 3 + k];
                }
            uint8_t* p = &out[(size_t(y) * size + x) * 4];
            // Averaging over the drawn samples alone keeps edge colours from darkening; adding
            // count / 2 rounds to nearest. A pixel without samples becomes black with alpha 0.
            for (int k = 0; k < 3; k++) p[k] = uint8_t(count ? (sum[k] + count / 2) / count : 0);
            // With ss = 4, 8 drawn samples of 16 give (2040 + 8) / 16 = 128, and all 16 give 255.
            p[3] = uint8_t((255 * count + ss * ss / 2) / (ss * ss));
        }
    return out;
}

}  // namespace

bool DrawIcons(const std::string& dataDir, const std::string& outDir, const std::vector<int>& sizes, std::string& error)
{
    static Picture phong, envi;
    Palette phongPal, enviPal;
    // All four files are read while the list is built, before the loop starts, and error names the
    // first that failed.
    for (auto [name, ok] : {std::pair{"phng5.img", ReadImg(dataDir + "/phng5.img", phong)},
                            std::pair{"phng5.pal", ReadPal(dataDir + "/phng5.pal", phongPal)},
                            std::pair{"envi14.img", ReadImg(dataDir + "/envi14.img", envi)},
                            std::pair{"envi14.pal", ReadPal(dataDir + "/envi14.pal", enviPal)}})
        if (!ok) {
            error = "cannot read " + dataDir + "/" + name;
            return false;
        }
    Mesh mesh, main;
    if (!LoadObject(dataDir + "/peace1.fo", mesh, main, error)) return false;
    const View face{256, 0, 0, 440, false};
    // The disc takes the colour of the environment picture's top left pixel.
    const uint8_t* night = enviPal.rgb[envi.at(0, 0)];

    // How far from its centre the object reaches at the scenes' zoom.
    double reach = 0;
    const int probe = 1024;
    RenderObject(main, phong, true, 160, 100, face, phongPal,
                 {probe, probe, probe / 2.0, probe / 2.0, 256, [&](int x, int y, const uint8_t*) {
                      // The half moves from a pixel's corner to its centre. The colours are
                      // ignored; only the greatest distance counts.
                      reach = std::max(reach, std::hypot(x + 0.5 - probe / 2.0, y + 0.5 - probe / 2.0));
                  }});
    // Pixel centres never fall on the exact middle, so 0 means that nothing was drawn. It would
    // also be the divisor of the zoom below.
    if (reach == 0) {
        error = "the object in " + dataDir + "/peace1.fo draws nothing";
        return false;
    }

    // Sizes are checked as they come up, so icons before a bad size are already written.
    for (int size : sizes) {
        if (size < 8 || size > 1024) {
            error = "an icon of " + std::to_string(size) + " pixels is out of range (8 to 1024)";
            return false;
        }
        // Small icons get more samples: 48 pixels use 384 a side, 64 pixels use 256.
        const int ss = size < 64 ? 8 : 4, n = size * ss;
        Samples s(n);
        // Half an output pixel is left free all round, so the disc's smoothed edge is not cut off.
        const double disc = n / 2.0 - ss / 2.0;
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++)
                if (std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0) < disc) s.Put(x, y, night);
        // Drawn after the disc so that it covers it. Scaling 256 by 0.86 * disc / reach brings the
        // object's furthest point to 86 percent of the disc's radius.
        RenderObject(main, phong, true, 160, 100, face, phongPal,
                     {n, n, n / 2.0, n / 2.0, 256 * 0.86 * disc / reach, [&s](int x, int y, const uint8_t* c6) { s.Put(x, y, c6); }});

        std::string dir = outDir + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec || !WritePngRgba(dir + "/benice.png", size, size, Reduce(s, size, ss).data())) {
            error = "cannot write " + dir + "/benice.png";
            return false;
        }
    }
    return true;
}
