// The peace emblem: a ring and three strokes as closed tubes, and a hub that binds the
// strokes. The hub's faces come first in the file: the trail scene shows only the last
// MainFaces faces, the woven scene adds the hub later on.
#include <array>
#include <cmath>

#include "art.h"

namespace {

struct V3 { double x, y, z; };

V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

using Ring = std::vector<int>;

struct Builder {
    std::vector<V3> pts;

    int Point(V3 p)
    {
        pts.push_back({double(Quant(p.x)), double(Quant(p.y)), double(Quant(p.z))});
        return int(pts.size()) - 1;
    }
    Ring Loop(V3 centre, V3 u, V3 v, double hu, double hv, int n, double phase)
    {
        Ring r;
        for (int j = 0; j < n; j++) {
            double t = 2 * M_PI * j / n + phase;
            r.push_back(Point(centre + u * (hu * std::cos(t)) + v * (hv * std::sin(t))));
        }
        return r;
    }
};

// Faces of one closed element, wound so that every edge is used once each way.
struct Element {
    std::vector<std::array<int, 3>> f;

    void Band(const Ring& a, const Ring& b)
    {
        size_t n = a.size();
        for (size_t j = 0; j < n; j++) {
            size_t k = (j + 1) % n;
            f.push_back({a[j], a[k], b[k]});
            f.push_back({a[j], b[k], b[j]});
        }
    }
    void FanStart(const Ring& a, int centre)
    {
        for (size_t j = 0; j < a.size(); j++) f.push_back({centre, a[(j + 1) % a.size()], a[j]});
    }
    void FanEnd(const Ring& b, int centre)
    {
        for (size_t j = 0; j < b.size(); j++) f.push_back({centre, b[j], b[(j + 1) % b.size()]});
    }
    void QuadStart(const Ring& a)
    {
        f.push_back({a[0], a[3], a[2]});
        f.push_back({a[0], a[2], a[1]});
    }
    void QuadEnd(const Ring& b)
    {
        f.push_back({b[0], b[1], b[2]});
        f.push_back({b[0], b[2], b[3]});
    }
    // Turned inside out if built the wrong way round, so that every normal points outward.
    void Outward(const std::vector<V3>& p)
    {
        double volume = 0;
        for (auto& t : f) volume += Dot(p[t[0]], Cross(p[t[1]], p[t[2]]));
        if (volume < 0)
            for (auto& t : f) std::swap(t[1], t[2]);
    }
};

// A straight bar of square section from p0 to p1, split into `segments` along its length.
Element Bar(Builder& b, V3 p0, V3 p1, double half, int segments, bool fanCaps)
{
    V3 d = p1 - p0;
    double len = std::sqrt(Dot(d, d));
    V3 along = d * (1 / len);
    V3 depth = {0, 1, 0};
    V3 side = Cross(depth, along);
    std::vector<Ring> rings;
    for (int s = 0; s <= segments; s++)
        rings.push_back(b.Loop(p0 + d * (double(s) / segments), side, depth, half * M_SQRT2, half * M_SQRT2, 4, M_PI / 4));
    Element e;
    for (int s = 0; s < segments; s++) e.Band(rings[s], rings[s + 1]);
    if (fanCaps) {
        e.FanStart(rings.front(), b.Point(p0));
        e.FanEnd(rings.back(), b.Point(p1));
    } else {
        e.QuadStart(rings.front());
        e.QuadEnd(rings.back());
    }
    e.Outward(b.pts);
    return e;
}

}  // namespace

Mesh BuildPeace()
{
    Mesh m;
    Builder b;
    const double ringRadius = 128, ringHalfWidth = 16, ringHalfDepth = 15, strokeHalf = 11, reach = 120;

    // The ring: a tube of hexagonal section with flat front and back, in the x-z plane.
    const int around = 24, section = 6;
    std::vector<Ring> ring;
    for (int i = 0; i < around; i++) {
        double t = 2 * M_PI * i / around;
        V3 radial = {std::cos(t), 0, std::sin(t)};
        ring.push_back(b.Loop(radial * ringRadius, radial, {0, 1, 0}, ringHalfWidth, ringHalfDepth, section, 0));
    }
    Element ringElement;
    for (int i = 0; i < around; i++) ringElement.Band(ring[i], ring[(i + 1) % around]);
    ringElement.Outward(b.pts);

    // The strokes: one upright through the middle, two down to the lower left and right.
    Element upright = Bar(b, {0, 0, -reach}, {0, 0, reach}, strokeHalf, 4, true);
    double c = reach * std::sqrt(0.5);
    Element left = Bar(b, {0, 0, 0}, {c, 0, -c}, strokeHalf, 2, false);
    Element right = Bar(b, {0, 0, 0}, {-c, 0, -c}, strokeHalf, 2, false);

    // The hub: a ball with its poles toward the viewer and away.
    const double hubRadius = 21;
    const int slices = 12, bands = 5;
    std::vector<Ring> lat;
    for (int k = 1; k < bands; k++) {
        double phi = M_PI * k / bands;
        double r = hubRadius * std::sin(phi);
        lat.push_back(b.Loop({0, -hubRadius * std::cos(phi), 0}, {1, 0, 0}, {0, 0, 1}, r, r, slices, 0));
    }
    Element hub;
    hub.FanStart(lat.front(), b.Point({0, -hubRadius, 0}));
    for (size_t k = 0; k + 1 < lat.size(); k++) hub.Band(lat[k], lat[k + 1]);
    hub.FanEnd(lat.back(), b.Point({0, hubRadius, 0}));
    hub.Outward(b.pts);

    std::vector<std::array<int, 3>> faces;
    for (const Element* e : {&hub, &ringElement, &upright, &left, &right})
        faces.insert(faces.end(), e->f.begin(), e->f.end());

    // Normals as the show derives them from the scaled points, so the stored ones agree.
    auto scaled = [](double v) { return double(std::lround(v * 6 / 5)); };
    std::vector<V3> sp;
    for (const V3& p : b.pts) sp.push_back({scaled(p.x), scaled(p.y), scaled(p.z)});
    std::vector<V3> sum(sp.size(), V3{0, 0, 0});
    for (const auto& t : faces) {
        V3 r = Cross(sp[t[1]] - sp[t[0]], sp[t[2]] - sp[t[0]]);
        for (int k = 0; k < 3; k++) sum[t[k]] = sum[t[k]] + r;
        double len = std::sqrt(Dot(r, r));
        m.a.push_back(uint16_t(t[0]));
        m.b.push_back(uint16_t(t[1]));
        m.c.push_back(uint16_t(t[2]));
        m.fx.push_back(int16_t(std::nearbyint(r.x * 92 / len)));
        m.fy.push_back(int16_t(std::nearbyint(r.y * 92 / len)));
        m.fz.push_back(int16_t(std::nearbyint(r.z * 92 / len)));
    }
    for (size_t i = 0; i < b.pts.size(); i++) {
        m.x.push_back(int16_t(b.pts[i].x));
        m.y.push_back(int16_t(b.pts[i].y));
        m.z.push_back(int16_t(b.pts[i].z));
        double len = std::sqrt(Dot(sum[i], sum[i]));
        m.nx.push_back(int16_t(std::nearbyint(sum[i].x * 92 / len)));
        m.ny.push_back(int16_t(std::nearbyint(sum[i].y * 92 / len)));
        m.nz.push_back(int16_t(std::nearbyint(sum[i].z * 92 / len)));
    }
    return m;
}

namespace {
void Put16(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}
int Get16(const std::vector<uint8_t>& in, size_t at) { return int16_t(in[at] | (in[at + 1] << 8)); }
}  // namespace

std::vector<uint8_t> EncodeObject(const Mesh& m)
{
    std::vector<uint8_t> out = {'B', 'N', '-', 'O', 'B', 'J'};
    Put16(out, int(m.x.size()) - 1);
    Put16(out, int(m.a.size()) - 1);
    for (size_t i = 0; i < m.x.size(); i++)
        for (int v : {m.x[i], m.y[i], m.z[i], m.nx[i], m.ny[i], m.nz[i]}) Put16(out, v);
    for (size_t i = 0; i < m.a.size(); i++)
        for (int v : {int(m.a[i]), int(m.b[i]), int(m.c[i]), int(m.fx[i]), int(m.fy[i]), int(m.fz[i])}) Put16(out, v);
    Put16(out, 0);
    return out;
}

bool DecodeObject(const std::vector<uint8_t>& in, Mesh& m)
{
    if (in.size() < 10) return false;
    int p = uint16_t(Get16(in, 6)), f = uint16_t(Get16(in, 8));
    if (p > 440 || f > 470 || in.size() < size_t(36 + 12 * p + 12 * f)) return false;
    m = Mesh{};
    size_t at = 10;
    for (int i = 0; i <= p; i++, at += 12) {
        m.x.push_back(int16_t(Get16(in, at)));
        m.y.push_back(int16_t(Get16(in, at + 2)));
        m.z.push_back(int16_t(Get16(in, at + 4)));
        m.nx.push_back(int16_t(Get16(in, at + 6)));
        m.ny.push_back(int16_t(Get16(in, at + 8)));
        m.nz.push_back(int16_t(Get16(in, at + 10)));
    }
    for (int i = 0; i <= f; i++, at += 12) {
        m.a.push_back(uint16_t(Get16(in, at)));
        m.b.push_back(uint16_t(Get16(in, at + 2)));
        m.c.push_back(uint16_t(Get16(in, at + 4)));
        if (m.a.back() > p || m.b.back() > p || m.c.back() > p) return false;
        m.fx.push_back(int16_t(Get16(in, at + 6)));
        m.fy.push_back(int16_t(Get16(in, at + 8)));
        m.fz.push_back(int16_t(Get16(in, at + 10)));
    }
    return true;
}
