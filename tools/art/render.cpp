// The object as the scenes draw it, for the contact sheet and the icons.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "art.h"

namespace {

// Angles count 1024 steps to a full turn, so 256 is a quarter turn. The result is row by row, and
// three zero angles give the identity.
void Matrix(double a, double b, double c, double m[9])
{
    auto s = [](double t) { return std::sin(2 * M_PI * t / 1024); };
    auto k = [](double t) { return std::cos(2 * M_PI * t / 1024); };
    double sa = s(a), ca = k(a), sb = s(b), cb = k(b), sc = s(c), cc = k(c);
    double r[9] = {cb * cc,           sb,       -sc * cb,          sa * sc - sb * cc * ca, ca * cb,
                   sa * cc + ca * sb * sc, ca * sc + sa * sb * cc, -sa * cb, ca * cc - sa * sb * sc};
    std::copy(r, r + 9, m);
}

}  // namespace

bool LoadObject(const std::string& path, Mesh& mesh, Mesh& main, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<uint8_t> bytes;
    // An int, so that a 0xFF byte stays distinct from EOF.
    int ch;
    while ((ch = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(ch));
    std::fclose(f);
    // The face count check also keeps the subtraction below from wrapping around.
    if (!DecodeObject(bytes, mesh) || mesh.a.size() < size_t(MainFaces)) {
        error = path + " does not fit the mesh";
        return false;
    }
    main = mesh;
    // Faces before the last MainFaces are dropped from main; with 10 extra, the first 10 go.
    // Vertices all stay, so the remaining indices still hold.
    long extra = long(mesh.a.size() - MainFaces);
    main.a.erase(main.a.begin(), main.a.begin() + extra);
    main.b.erase(main.b.begin(), main.b.begin() + extra);
    main.c.erase(main.c.begin(), main.c.begin() + extra);
    return true;
}

void RenderObject(const Mesh& mesh, const Picture& tex, bool flipped, double offU, double offV, const View& view,
                  const Palette& pal, const ObjectTarget& target)
{
    double m[9], shade[9];
    Matrix(view.a, view.b, view.c, m);
    // The fixed quarter turn makes v follow almost only the normal's z, while u mixes x and y by
    // view.b. With objectSpaceShade the texture stays put on the object as the view turns.
    Matrix(256, view.objectSpaceShade ? 1 : view.b, 1, shade);
    size_t n = mesh.x.size();
    std::vector<double> sx(n), sy(n), sz(n), u(n), v(n);
    for (size_t i = 0; i < n; i++) {
        // Scaled points snap to whole units before rotation: 7 becomes 8.4, then 8.
        double p[3] = {std::round(mesh.x[i] * 1.2), std::round(mesh.y[i] * 1.2), std::round(mesh.z[i] * 1.2)};
        double X = m[0] * p[0] + m[1] * p[1] + m[2] * p[2];
        double Y = m[3] * p[0] + m[4] * p[1] + m[5] * p[2];
        double Z = m[6] * p[0] + m[7] * p[1] + m[8] * p[2];
        sx[i] = target.cx + target.zoom * X / (Z - view.distance);
        sy[i] = target.cy + target.zoom * Y / (Z - view.distance);
        sz[i] = Z;
        double nn[3] = {double(mesh.nx[i]), double(mesh.ny[i]), double(mesh.nz[i])};
        u[i] = offU + shade[0] * nn[0] + shade[1] * nn[1] + shade[2] * nn[2];
        v[i] = offV + shade[3] * nn[0] + shade[4] * nn[1] + shade[5] * nn[2];
    }
    std::vector<size_t> order(mesh.a.size());
    for (size_t f = 0; f < order.size(); f++) order[f] = f;
    // The sum orders faces as their mean depth would, without a division.
    auto key = [&](size_t f) { return sz[mesh.a[f]] + sz[mesh.b[f]] + sz[mesh.c[f]]; };
    // There is no depth buffer: faces with larger Z are painted later, over the others. Ties keep
    // mesh order.
    std::stable_sort(order.begin(), order.end(), [&](size_t p, size_t q) { return key(p) < key(q); });
    for (size_t f : order) {
        int t[3] = {mesh.a[f], mesh.b[f], mesh.c[f]};
        double x0 = sx[t[0]], y0 = sy[t[0]], x1 = sx[t[1]], y1 = sy[t[1]], x2 = sx[t[2]], y2 = sy[t[2]];
        // Twice the signed area. Dividing by it below makes inside weights positive for either
        // winding, so faces turned away are drawn too.
        double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
        if (std::abs(area) < 1e-9) continue;
        // A triangle wholly outside the target leaves an empty range.
        int minX = std::max(0, int(std::floor(std::min({x0, x1, x2})))), maxX = std::min(target.w - 1, int(std::ceil(std::max({x0, x1, x2}))));
        int minY = std::max(0, int(std::floor(std::min({y0, y1, y2})))), maxY = std::min(target.h - 1, int(std::ceil(std::max({y0, y1, y2}))));
        for (int y = minY; y <= maxY; y++)
            for (int x = minX; x <= maxX; x++) {
                double px = x + 0.5, py = y + 0.5;
                double w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area;
                double w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area;
                double w2 = 1 - w0 - w1;
                // Pixels exactly on an edge count as inside, so a shared edge goes to the face
                // drawn last.
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                // Coordinates past the texture stick to its border instead of wrapping.
                int tu = Clamp(int(w0 * u[t[0]] + w1 * u[t[1]] + w2 * u[t[2]]), 0, 255);
                int tv = Clamp(int(w0 * v[t[0]] + w1 * v[t[1]] + w2 * v[t[2]]), 0, 199);
                int row = flipped ? 199 - tv : tv;
                // Index 0 is raised to 1, so the object never draws with palette entry 0.
                target.put(x, y, pal.rgb[std::max<int>(1, tex.at(tu, row))]);
            }
    }
}
