/*
 * Reads and writes the tagged picture and palette files, converts to and from PNG through libpng,
 * and supplies the numeric, random and shape helpers the painting code uses. Both tagged kinds
 * share one writer and one reader, and the PNG writers funnel into WritePng. Colour channels are
 * six-bit in memory: Palette::set clamps them, Widen stretches them for a PNG, and ReadPngIndexed
 * shifts them back. File handles close themselves on return, while the libpng structures are
 * destroyed by hand on each exit.
 */
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "art.h"

namespace {

const char ImgTag[6] = {'B', 'N', '-', 'I', 'M', 'G'};
const char PalTag[6] = {'B', 'N', '-', 'P', 'A', 'L'};

struct FileCloser {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool WriteWithTag(const std::string& path, const char* tag, const uint8_t* data, size_t n)
{
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    if (std::fwrite(tag, 1, 6, f.get()) != 6 || std::fwrite(data, 1, n, f.get()) != n) return false;
    // The deleter drops fclose's result, so flushing here is what reports a buffered write that
    // fails late, as on a full disk.
    return std::fflush(f.get()) == 0;
}

// The show's reading rule: a header of at most six bytes that ends before 0Dh or 1Ah,
// and 1Ah for every byte past the end.
bool ReadShowFile(const std::string& path, uint8_t* data, size_t n)
{
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    // Nothing past the header and the data is ever looked at.
    std::vector<uint8_t> all;
    // An int, so that a data byte of FFh stays distinct from EOF.
    int ch;
    while (all.size() < n + 6 && (ch = std::fgetc(f.get())) != EOF) all.push_back(uint8_t(ch));
    // With a plain six-byte tag start ends at 6. If the third byte is 1Ah it stops at 2, and that
    // 1Ah becomes data[0].
    size_t start = 0;
    while (start < 6 && start < all.size() && all[start] != 0x0D && all[start] != 0x1A) start++;
    // A short file still succeeds: an empty one fills data with 1Ah, and only a failed open
    // returns false.
    for (size_t i = 0; i < n; i++) data[i] = start + i < all.size() ? all[start + i] : 0x1A;
    return true;
}

}  // namespace

// Repeats the top two bits at the bottom so the full range is reached: 63 gives 252 | 3 = 255, 32
// gives 130. The mask matters because ReadPal stores bytes without clamping them.
uint8_t Widen(uint8_t v) { return uint8_t(((v & 63) << 2) | ((v & 63) >> 4)); }

// Only the channels are clamped; i must already lie in 0..255.
void Palette::set(int i, int r, int g, int b)
{
    rgb[i][0] = uint8_t(Clamp(r, 0, 63));
    rgb[i][1] = uint8_t(Clamp(g, 0, 63));
    rgb[i][2] = uint8_t(Clamp(b, 0, 63));
}

bool WriteImg(const std::string& path, const Picture& pic) { return WriteWithTag(path, ImgTag, pic.px, PicSize); }
bool WritePal(const std::string& path, const Palette& pal) { return WriteWithTag(path, PalTag, &pal.rgb[0][0], 768); }
bool ReadImg(const std::string& path, Picture& pic) { return ReadShowFile(path, pic.px, PicSize); }
bool ReadPal(const std::string& path, Palette& pal) { return ReadShowFile(path, &pal.rgb[0][0], 768); }

// One writer for every kind: a palette given means 8-bit indices, none means RGB or RGBA rows.
static bool WritePng(const std::string& path, int w, int h, const uint8_t* pixels, const Palette* pal, bool alpha = false)
{
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is null if either creation failed, so one test covers both.
    if (!info) { png_destroy_write_struct(&png, nullptr); return false; }
    // With no error handlers given, libpng reports errors by jumping back here, so this must
    // precede the calls that do the writing.
    if (setjmp(png_jmpbuf(png))) { png_destroy_write_struct(&png, &info); return false; }
    png_init_io(png, f.get());
    int type = pal ? PNG_COLOR_TYPE_PALETTE : alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, w, h, 8, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (pal) {
        png_color colours[256];
        for (int i = 0; i < 256; i++)
            colours[i] = {Widen(pal->rgb[i][0]), Widen(pal->rgb[i][1]), Widen(pal->rgb[i][2])};
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    // Rows are packed without padding: 320 pixels take 320, 1280 or 960 bytes as indices, RGBA or
    // RGB.
    const size_t stride = size_t(w) * (pal ? 1 : alpha ? 4 : 3);
    for (int y = 0; y < h; y++) png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePngIndexed(const std::string& path, int w, int h, const uint8_t* idx, const Palette& pal)
{
    return WritePng(path, w, h, idx, &pal);
}

bool WritePngRgb(const std::string& path, int w, int h, const uint8_t* rgb) { return WritePng(path, w, h, rgb, nullptr); }
bool WritePngRgba(const std::string& path, int w, int h, const uint8_t* rgba) { return WritePng(path, w, h, rgba, nullptr, true); }

// Other colour types are refused, not converted. After a false return the output arguments may
// already have been changed.
bool ReadPngIndexed(const std::string& path, std::vector<uint8_t>& idx, int& w, int& h, Palette& pal)
{
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) { png_destroy_read_struct(&png, nullptr, nullptr); return false; }
    if (setjmp(png_jmpbuf(png))) { png_destroy_read_struct(&png, &info, nullptr); return false; }
    png_init_io(png, f.get());
    png_read_info(png, info);
    bool ok = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (ok) {
        // Fewer bits per index are widened to one byte each.
        if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
        // Must follow png_set_packing, so that the row size tested below is the unpacked one: 320
        // pixels of 4 bits go from 160 bytes to 320.
        png_read_update_info(png, info);
        w = int(png_get_image_width(png, info));
        h = int(png_get_image_height(png, info));
        // One byte per pixel is what makes each row fit its slice of idx.
        ok = w > 0 && h > 0 && w <= 4096 && h <= 4096 && png_get_rowbytes(png, info) == size_t(w);
    }
    if (ok) {
        png_colorp colours = nullptr;
        int count = 0;
        // A PNG may carry fewer than 256 colours; the entries past its count keep their default.
        pal = Palette{};
        png_get_PLTE(png, info, &colours, &count);
        for (int i = 0; i < count && i < 256; i++)
            pal.set(i, colours[i].red >> 2, colours[i].green >> 2, colours[i].blue >> 2);
        idx.assign(size_t(w) * h, 0);
        for (int y = 0; y < h; y++) png_read_row(png, idx.data() + size_t(y) * w, nullptr);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// Steps the state s, wrapping modulo 2^64, and returns the upper half of the mixed word, so equal
// starting states give equal sequences.
uint32_t Rng::next()
{
    // splitmix64: small, well mixed, the same on every machine.
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

// Dividing by 2^32 keeps the result in 0 up to but not including 1.
double Rng::unit() { return next() / 4294967296.0; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
double Clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
// Halves go up, for negatives too: 2.5 gives 3 and -2.5 gives -2.
int Quant(double v) { return int(std::floor(v + 0.5)); }

// Eases from 0 at e0 to 1 at e1, flat at both ends; the two edges must differ.
double Smooth(double e0, double e1, double x)
{
    double t = Clampd((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Needs at least two stops, spread evenly over the n entries.
void Ramp(Palette& pal, int first, int n, const std::vector<Rgb>& stops)
{
    for (int i = 0; i < n; i++) {
        double t = n == 1 ? 0.0 : double(i) / (n - 1) * double(stops.size() - 1);
        // The cap keeps k + 1 valid at the end: with 16 entries and 6 stops, i = 15 gives t = 5, k
        // = 4 and f = 1, exactly the last stop.
        int k = std::min(int(t), int(stops.size()) - 2);
        double f = t - k;
        const Rgb& p = stops[k];
        const Rgb& q = stops[k + 1];
        pal.set(first + i, Quant(p.r + (q.r - p.r) * f), Quant(p.g + (q.g - p.g) * f), Quant(p.b + (q.b - p.b) * f));
    }
}

// Counts the edges crossed to the right of the point; an odd count means inside.
bool InPolygon(const std::vector<Pt>& poly, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Pt& p = poly[i];
        const Pt& q = poly[j];
        // The strict comparison on both ends counts a shared corner once and skips level edges,
        // which would divide by zero.
        if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) in = !in;
    }
    return in;
}

Palette FlarePalette()
{
    // The two ramps the logo scene puts at 240..255, which the negated sprite values index.
    Palette pal;
    for (int j = 0; j < 8; j++) {
        pal.set(240 + j, 3 * j, 0, 0);
        pal.set(248 + j, 5 * j + 23, 8 * j, 8 * j);
    }
    Palette byValue;
    // Value v takes entry 256 - v, so 1 is the brightest, (58, 56, 56) from entry 255, and 16 is
    // black from entry 240.
    for (int v = 1; v <= 16; v++)
        byValue.set(v, pal.rgb[256 - v][0], pal.rgb[256 - v][1], pal.rgb[256 - v][2]);
    return byValue;
}
