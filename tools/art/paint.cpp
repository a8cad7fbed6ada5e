// The pictures of the show, each painted from shapes and lighting.
#include <algorithm>
#include <cmath>

#include "art.h"

namespace {

// Lambert plus a tight highlight on a ball whose normal is (nx, ny, nz), light from the upper left.
double BallLight(double nx, double ny, double nz)
{
    const double lx = -0.45, ly = -0.5, lz = 0.74;
    double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
    // Half vector between the light and the viewer along +z.
    double hx = lx, hy = ly, hz = lz + 1, hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    double spec = std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl);
    return 0.08 + 0.62 * diffuse + 0.45 * std::pow(spec, 30);
}

}  // namespace

void PaintPhong(Picture& pic, Palette& pal)
{
    // Black through deep blue and sky to white: the channel permutations of the first scene
    // turn it into fire, acid green and violet.
    Ramp(pal, 0, 128, {{0, 0, 0}, {1, 3, 20}, {6, 16, 44}, {22, 38, 60}, {46, 56, 63}, {63, 63, 63}});
    for (int i = 128; i < 256; i++) pal.set(i, pal.rgb[i - 128][0], pal.rgb[i - 128][1], pal.rgb[i - 128][2]);

    struct Ball { double x, y, r; };
    const Ball balls[] = {{30, 30, 26}, {290, 30, 26}, {30, 170, 26}, {290, 170, 26}, {24, 100, 18},
                          {296, 100, 18}, {92, 12, 9}, {228, 12, 9}, {92, 187, 9}, {228, 187, 9}};
    const double cx = 160, cy = 99.5, radius = 94;
    for (int y = 0; y < PicH; y++)
        for (int x = 0; x < PicW; x++) {
            double dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy);
            double v;
            if (r < radius) {
                // The highlight the object's normals look up: white at the centre, dark at the rim.
                double nz = std::sqrt(1 - (r / radius) * (r / radius));
                v = 0.62 * std::pow(nz, 1.3) + 0.38 * std::pow(nz, 40);
            } else {
                // Ripples spreading from the rim, so the turning picture shows its motion.
                double wave = 0.5 + 0.5 * std::cos((r - radius) * 2 * M_PI / 24);
                v = 0.03 + 0.13 * wave * Smooth(radius + 2, radius + 20, r);
                for (const Ball& b : balls) {
                    double bx = (x - b.x) / b.r, by = (y - b.y) / b.r, d = bx * bx + by * by;
                    if (d < 1) v = BallLight(bx, by, std::sqrt(1 - d));
                }
            }
            pic.at(x, y) = uint8_t(Clamp(1 + Quant(Clampd(v, 0, 1) * 126), 1, 127));
        }
}

void PaintEnvironment(Picture& pic, Palette& pal)
{
    pal.set(0, 0, 0, 0);
    Ramp(pal, 1, 63, {{2, 3, 16}, {6, 14, 38}, {18, 34, 56}, {42, 52, 62}, {60, 62, 63}});  // sky, zenith to horizon
    Ramp(pal, 64, 32, {{40, 36, 44}, {22, 14, 32}, {6, 3, 14}});                           // dark floor tiles
    Ramp(pal, 96, 31, {{40, 36, 44}, {52, 40, 34}, {60, 44, 22}});                         // light floor tiles
    pal.set(127, 63, 63, 63);
    for (int i = 128; i < 256; i++) pal.set(i, pal.rgb[i - 127][0], pal.rgb[i - 127][1], pal.rgb[i - 127][2]);

    // A chrome ball over a chequered floor under a sky with a sun. The object looks its
    // texture up by the x and z of its normals, and its upward normals have the larger rows,
    // so the sky is in the lower half of the file.
    const double cx = 100, cy = 100, radius = 97;
    const double sunX = -0.5, sunY = 0.45, sunZ = 0.74;
    for (int y = 0; y < PicH; y++)
        for (int x = 0; x < PicW; x++) {
            double nx = (x - cx) / radius, ny = (y - cy) / radius, d = nx * nx + ny * ny;
            int v = 1;
            if (d < 1) {
                double nz = std::sqrt(1 - d);
                double rx = 2 * nz * nx, ry = 2 * nz * ny, rz = 2 * nz * nz - 1;
                // The viewer looks down a little, so faces turned to it mirror the sky.
                const double tilt = 0.5;
                double ey = ry * std::cos(tilt) + rz * std::sin(tilt), ez = rz * std::cos(tilt) - ry * std::sin(tilt);
                if (ey >= 0) {
                    double sky = std::pow(1 - ey, 1.6);
                    double sun = std::max(0.0, rx * sunX + ey * sunY + ez * sunZ);
                    sky += std::pow(sun, 60) + 0.25 * std::pow(sun, 8);
                    v = 1 + Quant(Clampd(sky, 0, 1) * 62);
                } else {
                    double fx = rx / -ey, fz = ez / -ey;
                    bool light = (int(std::floor(fx)) + int(std::floor(fz))) & 1;
                    // Haze toward the horizon, where the squares would shrink below a pixel.
                    double near = Smooth(0.12, 0.7, -ey);
                    v = light ? 96 + Quant(near * 30) : 64 + Quant(near * 31);
                }
            }
            pic.at(x, y) = uint8_t(v);
        }
}

namespace {

struct LogoShape {
    std::vector<std::vector<Pt>> parts;
    bool Inside(double x, double y) const
    {
        for (const auto& p : parts)
            if (InPolygon(p, x, y)) return true;
        return false;
    }
};

LogoShape LogoLetters()
{
    // Narrow letters: the scene shows each pixel as a cell more than twice as wide as tall.
    LogoShape s;
    s.parts.push_back({{62, 12}, {90, 12}, {110, 142}, {130, 12}, {158, 12}, {123, 186}, {97, 186}});
    s.parts.push_back({{166, 12}, {194, 12}, {258, 186}, {230, 186}});
    s.parts.push_back({{230, 12}, {258, 12}, {194, 186}, {166, 186}});
    return s;
}

}  // namespace

void PaintLogo(Picture& pic, Palette& pal)
{
    // 0..31 backdrop, 32..63 extrusion, 64..191 chrome face, 192..207 shadow bevel,
    // 208..223 light bevel, 224..239 glints.
    Ramp(pal, 0, 32, {{0, 0, 2}, {4, 1, 10}, {10, 3, 20}, {16, 6, 26}});
    Ramp(pal, 32, 32, {{20, 26, 44}, {8, 12, 28}, {2, 3, 10}});
    for (int i = 0; i < 128; i++) {
        double t = i / 127.0;
        Rgb c;
        if (t < 0.5) {
            // sky half of the chrome: deep blue to white at the horizon
            double u = t / 0.5;
            c = {10 + 53 * std::pow(u, 1.6), 18 + 45 * std::pow(u, 1.3), 44 + 19 * u};
        } else {
            // ground half: dark earth brightening to gold
            double u = (t - 0.5) / 0.5;
            c = {12 + 51 * u, 4 + 44 * std::pow(u, 1.2), 2 + 20 * std::pow(u, 2)};
        }
        pal.set(64 + i, Quant(c.r), Quant(c.g), Quant(c.b));
    }
    Ramp(pal, 192, 16, {{8, 4, 20}, {20, 12, 36}});
    Ramp(pal, 208, 16, {{44, 50, 63}, {63, 63, 63}});
    Ramp(pal, 224, 16, {{20, 24, 40}, {63, 63, 63}});
    for (int i = 240; i < 256; i++) pal.set(i, 0, 0, 0);

    LogoShape letters = LogoLetters();
    auto inside = [&](int x, int y) { return letters.Inside(x + 0.5, y + 0.5); };
    const int depth = 7;
    for (int y = 0; y < PicH; y++)
        for (int x = 0; x < PicW; x++) {
            double dx = (x - 160) / 160.0, dy = (y - 100) / 100.0;
            int v = Quant(31 * Clampd(1 - std::sqrt(dx * dx * 0.5 + dy * dy) * 0.8, 0, 1));
            double yt = y / 199.0;
            for (int k = depth; k >= 1; k--)
                if (inside(x - k, y - k)) v = 32 + Clamp(Quant(yt * 20 + 1.6 * k), 0, 31);
            if (inside(x, y)) {
                // The chrome horizon bends with x so the panning window sees it move.
                double t = Clampd((y - 12) / 174.0 + 0.05 * std::sin(x / 11.0), 0, 1);
                v = 64 + Quant(t * 127);
                bool lightEdge = !inside(x - 2, y - 2) || !inside(x - 1, y - 1);
                bool darkEdge = !inside(x + 2, y + 2) || !inside(x + 1, y + 1);
                if (lightEdge) v = 208 + Quant((1 - yt) * 15);
                else if (darkEdge) v = 192 + Quant((1 - yt) * 15);
            }
            pic.at(x, y) = uint8_t(v);
        }
    // Glints on three corners of the letters.
    const Pt glints[] = {{64, 14}, {196, 13}, {228, 184}};
    for (const Pt& g : glints)
        for (int y = -12; y <= 12; y++)
            for (int x = -6; x <= 6; x++) {
                // Cells are wide, so the star is drawn narrow to look even on screen.
                double ax = std::abs(x) * 2.2, ay = std::abs(y);
                double ray = std::max(std::exp(-ax / 1.5) * (1 - ay / 13), std::exp(-ay / 1.5) * (1 - ax / 13));
                double glow = std::exp(-(ax * ax + ay * ay) / 12);
                double i = std::max(ray, glow);
                int px = int(g.x) + x, py = int(g.y) + y;
                if (i > 0.15 && px >= 0 && px < PicW && py >= 0 && py < PicH) pic.at(px, py) = uint8_t(224 + Quant(i * 15));
            }
}

void PaintFlares(Picture& pic)
{
    // Red channel of the sprite colours by file value 1..16; a value is picked by brightness.
    Palette ramp = FlarePalette();
    auto value = [&](double i) {
        if (i < 0.04) return 0;
        double red = Clampd(i, 0, 1) * 58;
        int best = 16;
        for (int v = 1; v <= 16; v++)
            if (std::abs(ramp.rgb[v][0] - red) < std::abs(ramp.rgb[best][0] - red)) best = v;
        return best;
    };
    for (int slot = 0; slot < 4; slot++)
        for (int y = 1; y <= 62; y++)
            for (int x = 2; x <= 60; x++) {
                // Centred on an even column: the scene reads every second one.
                double dx = x - 32, dy = y - 31.5, r = std::sqrt(dx * dx + dy * dy);
                double fade = Clampd(1 - r / 28, 0, 1);
                double i = 0;
                switch (slot) {
                case 0:  // soft glow
                    i = 0.95 * std::exp(-r * r / 70) + 0.4 * fade * fade;
                    break;
                case 1: {  // star with four long rays and four short ones
                    double ax = std::abs(dx), ay = std::abs(dy);
                    double rays = std::max(std::exp(-ay / 1.3) * std::pow(Clampd(1 - ax / 28, 0, 1), 1.5),
                                           std::exp(-ax / 1.3) * std::pow(Clampd(1 - ay / 30, 0, 1), 1.5));
                    double d1 = std::abs(dx - dy) / M_SQRT2, d2 = std::abs(dx + dy) / M_SQRT2;
                    double diag = 0.6 * std::exp(-std::min(d1, d2) / 1.1) * std::pow(Clampd(1 - r / 18, 0, 1), 1.5);
                    i = std::max({rays, diag, std::exp(-r * r / 14) + 0.25 * fade * fade});
                    break;
                }
                case 2:  // ring with a faint core
                    i = 0.9 * std::exp(-std::pow((r - 21) / 2.2, 2)) + 0.25 * std::exp(-std::pow((r - 21) / 7, 2)) +
                        0.55 * std::exp(-r * r / 12);
                    break;
                default: {  // lens: a hexagon with a bright rim, crossed by thin spikes
                    double h = 0;
                    for (int k = 0; k < 3; k++) {
                        double a = M_PI / 3 * k;
                        h = std::max(h, std::abs(dx * std::cos(a) + dy * std::sin(a)));
                    }
                    double lens = h < 19 ? 0.22 + 0.6 * Smooth(12, 19, h) : 0.0;
                    double cross = std::max(std::exp(-std::abs(dy) / 0.9), std::exp(-std::abs(dx) / 1.4)) * fade;
                    i = std::max({lens, cross, std::exp(-r * r / 10)});
                    break;
                }
                }
                pic.at(slot * 64 + x, y) = uint8_t(value(i));
            }
}

void PaintMaterial(Picture& pic, Palette& pal)
{
    // Steel-blue plates. The tunnel turns (r, g, b) into (r, 63 - g, 63 - b), so the file
    // keeps green and blue inverted.
    Palette look;
    Ramp(look, 0, 16, {{0, 0, 0}, {4, 8, 14}, {12, 22, 30}, {26, 36, 42}, {40, 46, 50}, {52, 54, 56}});
    for (int k = 0; k < 256; k++) pal.set(k, look.rgb[k % 16][0], 63 - look.rgb[k % 16][1], 63 - look.rgb[k % 16][2]);

    uint8_t tile[64][64];
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int lx = x % 32, ly = y % 32;
            bool plain = ((x / 32) + (y / 32)) & 1;
            double v;
            if (lx < 2 || ly < 2) v = 1;                      // groove
            else if (lx < 5 || ly < 5) v = 14 - std::min(lx, ly);  // lit upper-left bevel
            else if (lx > 28 || ly > 28) v = 2 + (31 - std::max(lx, ly));  // shaded lower-right bevel
            else {
                double dx = (lx - 16.5) / 12, dy = (ly - 16.5) / 12, d = dx * dx + dy * dy;
                if (plain)
                    v = 5 + 4 * (1 - Clampd(d, 0, 1));  // a low dome
                else {
                    // a rivet in a brushed plate
                    v = 6 + 1.5 * std::sin(ly * 0.9);
                    if (d < 0.12) v = 5 + 10 * BallLight(dx / 0.35, dy / 0.35, std::sqrt(std::max(0.0, 1 - d / 0.1225)));
                }
            }
            tile[y][x] = uint8_t(Clamp(Quant(v), 0, 15));
        }
    for (int y = 0; y < PicH; y++)
        for (int x = 0; x < PicW; x++) pic.at(x, y) = tile[y % 64][x % 64];
}

void PaintHippy(Picture& pic, Palette& pal)
{
    // 0 near black (the warp adds it to every colour), 1..4 violet ground, 5..10 petals,
    // 11..15 the flower's heart; 7 + 15 saturate to white for the poem.
    const int colours[16][3] = {{2, 0, 5},    {6, 1, 14},   {10, 3, 21},  {15, 5, 28},  {20, 8, 35},  {22, 4, 30},
                                {29, 6, 36}, {36, 9, 42}, {42, 12, 46}, {48, 15, 48}, {52, 19, 50}, {42, 14, 2},
                                {54, 26, 4},  {61, 40, 8},  {63, 52, 20}, {63, 62, 44}};
    for (int k = 0; k < 256; k++) pal.set(k, colours[k % 16][0], colours[k % 16][1], colours[k % 16][2]);

    struct Flower { double x, y, s; };
    // The corner flower wraps round the tile's edges.
    const Flower flowers[] = {{32, 32, 1.0}, {0, 0, 0.5}, {64, 0, 0.5}, {0, 64, 0.5}, {64, 64, 0.5}};
    uint8_t tile[64][64];
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            double px = x + 0.5, py = y + 0.5;
            double w = std::sin(2 * M_PI * (px + py) / 32 + 0.9 * std::sin(2 * M_PI * (px - py) / 64));
            double v = 2.5 + 1.5 * w;
            for (const Flower& f : flowers) {
                double dx = (px - f.x) / f.s, dy = (py - f.y) / f.s, r = std::sqrt(dx * dx + dy * dy);
                double a = std::atan2(dy, dx) + (f.s < 1 ? M_PI / 8 : 0);
                double petal = std::pow(std::abs(std::cos(4 * a)), 0.6);
                double reach = 12 + 17 * petal;
                if (r < 8.5) {
                    double nx = dx / 8.5, ny = dy / 8.5;
                    v = 11 + 4 * Clampd(BallLight(nx, ny, std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny))), 0, 1);
                } else if (r < 10) {
                    v = 5;  // the ring where petals meet the heart
                } else if (r < reach) {
                    v = 5 + 5 * Clampd(petal * 0.8 + 0.3 * (r - 10) / (reach - 10), 0, 1);
                }
            }
            tile[y][x] = uint8_t(Clamp(Quant(v), 0, 15));
        }
    for (int y = 0; y < PicH; y++)
        for (int x = 0; x < PicW; x++) pic.at(x, y) = tile[y % 64][x % 64];
}
