// Shared pieces of the art tools: pictures and palettes as the show stores them,
// PNG in and out, a seeded generator, colour ramps and the painters.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int PicW = 320, PicH = 200, PicSize = PicW * PicH;

struct Picture {
    uint8_t px[PicSize] = {};
    uint8_t& at(int x, int y) { return px[y * PicW + x]; }
    uint8_t at(int x, int y) const { return px[y * PicW + x]; }
};

// 256 colours of three 6-bit channels, red, green, blue.
struct Palette {
    uint8_t rgb[256][3] = {};
    void set(int i, int r, int g, int b);
};

struct Rgb { double r, g, b; };
struct Pt { double x, y; };

// Files in the show's layout: a 6-byte header without 0Dh or 1Ah, then the data.
bool WriteImg(const std::string& path, const Picture& pic);
bool WritePal(const std::string& path, const Palette& pal);
bool ReadImg(const std::string& path, Picture& pic);
bool ReadPal(const std::string& path, Palette& pal);

// A 6-bit channel as 8 bits: (v << 2) | (v >> 4).
uint8_t Widen(uint8_t v);

// 8-bit paletted PNG; 6-bit channels widen as (v << 2) | (v >> 4) and narrow as v >> 2.
bool WritePngIndexed(const std::string& path, int w, int h, const uint8_t* idx, const Palette& pal);
bool ReadPngIndexed(const std::string& path, std::vector<uint8_t>& idx, int& w, int& h, Palette& pal);
// 8-bit RGB PNG for the contact sheet's composites, RGBA for the icons.
bool WritePngRgb(const std::string& path, int w, int h, const uint8_t* rgb);
bool WritePngRgba(const std::string& path, int w, int h, const uint8_t* rgba);

// Own generator so that every run paints the same bytes.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed) {}
    uint32_t next();
    double unit();  // 0 <= u < 1
};

// A ramp of n entries from `first` through evenly spaced colour stops (6-bit values).
void Ramp(Palette& pal, int first, int n, const std::vector<Rgb>& stops);
int Clamp(int v, int lo, int hi);
double Clampd(double v, double lo, double hi);
double Smooth(double e0, double e1, double x);
int Quant(double v);  // nearest integer, halves up

// Point in a simple polygon (even-odd rule).
bool InPolygon(const std::vector<Pt>& poly, double x, double y);

// The painters: each fills its picture and palette.
void PaintPhong(Picture& pic, Palette& pal);
void PaintEnvironment(Picture& pic, Palette& pal);
void PaintLogo(Picture& pic, Palette& pal);
void PaintFlares(Picture& pic);
void PaintMaterial(Picture& pic, Palette& pal);
void PaintHippy(Picture& pic, Palette& pal);
// The font atlas from the DejaVu font plus the 200 x 200 picture; false when the font is missing.
bool PaintAtlas(Picture& pic, Palette& pal, std::string& error);

// The flare sprites' colours as the logo scene shows them (file value v -> colour 256 - v).
Palette FlarePalette();

// The object: points with normals, faces as index triples.
struct Mesh {
    std::vector<int16_t> x, y, z, nx, ny, nz;
    std::vector<uint16_t> a, b, c;
    std::vector<int16_t> fx, fy, fz;
};
Mesh BuildPeace();
std::vector<uint8_t> EncodeObject(const Mesh& m);
bool DecodeObject(const std::vector<uint8_t>& bytes, Mesh& m);
// Size of the element that opens the face list; only the later faces show in the first scene.
constexpr int MainFaces = 368;

// The object file: every face, and the later ones alone that the first scene shows.
bool LoadObject(const std::string& path, Mesh& mesh, Mesh& main, std::string& error);

// The object's textured render: the scenes' perspective, texture coordinates from normals.
struct View {
    double a, b, c;         // angles in 1/1024 of a turn, as the scenes pass them
    double distance;
    bool objectSpaceShade;  // the woven scene's fixed shading matrix
};
// A w x h screen with the object's centre at (cx, cy), the scenes' 256 as zoom; put gets 6-bit colours.
struct ObjectTarget {
    int w, h;
    double cx, cy, zoom;
    std::function<void(int x, int y, const uint8_t* c6)> put;
};
void RenderObject(const Mesh& mesh, const Picture& tex, bool flipped, double offU, double offV, const View& view,
                  const Palette& pal, const ObjectTarget& target);

// The desktop icon at each size, DIR/hicolor/NxN/apps/benice.png, from the show's data.
bool DrawIcons(const std::string& dataDir, const std::string& outDir, const std::vector<int>& sizes, std::string& error);

// Writes every data file into dir; false with a message on failure.
bool GenerateAll(const std::string& dir, std::string& error);
// Draws the contact sheet of the files in dataDir into outDir.
bool DrawContactSheet(const std::string& dataDir, const std::string& outDir, std::string& error);
