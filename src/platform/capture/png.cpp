// PNG, encoded into memory and written out whole, so that a failed write has one place
// to be noticed and its reason is the system's own.
#include "platform/capture/png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/capture/file_io.h"

struct PngSettings {
    int Level;
    int Strategy;
};
// Screenshots are rare and kept small. Frames come by the thousand: over a whole show,
// run-length matching (whatever the level) took a quarter less time than the fastest
// level of the default strategy, for files 11% larger.
static const PngSettings ScreenshotPng = {6, Z_DEFAULT_STRATEGY};
static const PngSettings FramePng = {1, Z_RLE};

// libpng's write callback: the io pointer is the `out` vector that EncodePng registers.
static void AppendPng(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        stored = false;
    }
    // png_error leaves by longjmp, so it is called only once the catch block has ended; a jump out
    // of the handler would skip the cleanup of the caught exception.
    if (!stored) png_error(png, "out of memory for the PNG");
}

// Memory needs no flushing, but a null callback would make libpng fall back to its own, which
// treats the io pointer as a FILE.
static void FlushNothing(png_structp) {}

// libpng's own handler prints its message on the terminal; it belongs in our error line.
[[noreturn]] static void KeepPngError(png_structp png, png_const_charp message)
{
    // The copy may throw, and an exception must not travel through libpng's C frames; the message
    // is then lost, but the failure still reaches EncodePng.
    try {
        *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    } catch (...) {
    }
    // libpng does not allow its error handler to return, so control goes back to the setjmp in
    // EncodePng.
    png_longjmp(png, 1);
}

static void IgnorePngWarning(png_structp, png_const_charp) {}

static bool EncodePng(const DisplayFrame& frame, int scaleX, int scaleY, PngSettings settings,
                      std::vector<uint8_t>& out, std::string& error)
{
    // Wide enough for the largest scaleX that the check below lets through.
    uint8_t row[FrameWidth * 8];
    out.clear();
    if (scaleX < 1 || scaleX > 8 || scaleY < 1 || scaleY > 8 || frame.Width != FrameWidth || frame.Height < 1 ||
        frame.Height > FrameMaxHeight) {
        error = "unsupported picture size";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, KeepPngError, IgnorePngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        // Reached when either struct is missing; libpng accepts a null png here.
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for the PNG writer";
        return false;
    }
    // Errors in the libpng calls below land here, with `error` filled in by KeepPngError. The jump
    // runs no destructors, so nothing declared after this point may own memory, which is why the
    // palette is a plain array.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendPng, FlushNothing);
    png_set_compression_level(png, settings.Level);
    png_set_compression_strategy(png, settings.Strategy);
    uint32_t width = uint32_t(frame.Width) * uint32_t(scaleX), height = uint32_t(frame.Height) * uint32_t(scaleY);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; i++)
        palette[i] = {Dac8(frame.Palette[i][0]), Dac8(frame.Palette[i][1]), Dac8(frame.Palette[i][2])};
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (uint32_t y = 0; y < frame.Height; y++) {
        const uint8_t* source = frame.Pixels + y * frame.Width;
        // Repeats pixels without blending: at scaleX 5, output pixels 0 to 4 read source pixel 0
        // and 5 to 9 read pixel 1. The finished row is then written scaleY times.
        for (uint32_t x = 0; x < width; x++) row[x] = source[x / uint32_t(scaleX)];
        for (int r = 0; r < scaleY; r++) png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The encoded picture as the file `path`: 0, or the system's reason, with the file that
// could not be finished removed.
static int WritePngFile(const std::string& path, int flags, const std::vector<uint8_t>& bytes)
{
    OwnedFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644));
    // Returns before the unlink below: with O_EXCL, EEXIST means that the file is someone else's
    // and has to stay.
    if (!fd.IsOpen()) return errno;
    uint64_t written = 0;
    int e = WriteAll(fd.Get(), bytes.data(), bytes.size(), written);
    int closed = fd.Close();
    // Close can report a write error that write itself did not, so its result counts too, but the
    // first error is the one kept.
    if (e == 0) e = closed;
    if (e != 0) unlink(path.c_str());
    return e;
}

// EncodePng clears `buffer` without giving up its capacity, so a caller that passes the same one
// again saves regrowing it.
static bool WritePng(const std::string& path, const DisplayFrame& frame, int scaleX, int scaleY,
                     std::vector<uint8_t>& buffer, std::string& error)
{
    if (!EncodePng(frame, scaleX, scaleY, FramePng, buffer, error)) {
        error = "cannot write \"" + path + "\": " + error;
        return false;
    }
    int e = WritePngFile(path, O_TRUNC, buffer);
    if (e != 0) error = CannotWrite(path, e);
    return e == 0;
}

bool WritePalettedPng(const std::string& path, const DisplayFrame& frame, int scaleX, int scaleY, std::string& error)
{
    std::vector<uint8_t> buffer;
    return WritePng(path, frame, scaleX, scaleY, buffer, error);
}

bool WriteFramePng(const std::string& path, const DisplayFrame& frame, std::vector<uint8_t>& buffer,
                   std::string& error)
{
    return WritePng(path, frame, 1, 1, buffer, error);
}

bool MakeScreenshotFolder(const std::string& dir, std::string& error)
{
    // Makes the parents first: "/a/b" gives "/a", then "/a/b" when no slash is left. The search
    // starts at 1 to pass over a leading slash, and an empty `dir` succeeds with nothing made.
    for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
        std::string part = dir.substr(0, end);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make the folder \"" + part + "\": " + std::strerror(errno);
            return false;
        }
        if (end == std::string::npos) return true;
    }
}

std::string UpscaledScreenshotName(const std::string& native)
{
    // Cuts four characters without looking at them, so `native` must end in ".png".
    return native.substr(0, native.size() - std::strlen(".png")) + "-1600x1200.png";
}

bool SaveScreenshot(const DisplayFrame& frame, const std::string& dir, std::string& savedName, std::string& error)
{
    // Both heights come out at 1200 lines, 400 * 3 or 200 * 6, and 320 * 5 gives the 1600 columns.
    int scaleY = frame.Height == 400 ? 3 : 6;
    std::vector<uint8_t> native, big;
    // Both pictures are encoded before a file is created, so an encoding failure leaves nothing on
    // disk and a retry under another number reuses the bytes.
    if (!EncodePng(frame, 1, 1, ScreenshotPng, native, error) || !EncodePng(frame, 5, scaleY, ScreenshotPng, big, error))
        return false;
    for (unsigned n = 1; n < 1000000; n++) {
        char name[64];
        // Four digits are a minimum: number 10000 gives benice-10000.png.
        std::snprintf(name, sizeof name, "benice-%04u.png", n);
        std::string nativePath = dir + "/" + name, bigPath = UpscaledScreenshotName(nativePath);
        struct stat st;
        // lstat does not follow links, so a dangling symlink also counts as a taken name.
        if (lstat(nativePath.c_str(), &st) == 0 || lstat(bigPath.c_str(), &st) == 0) continue;
        // Created exclusively, so that a name taken meanwhile is skipped, never overwritten.
        if (int e = WritePngFile(nativePath, O_EXCL, native); e != 0) {
            if (e == EEXIST) continue;
            error = CannotWrite(nativePath, e);
            return false;
        }
        if (int e = WritePngFile(bigPath, O_EXCL, big); e != 0) {
            // The two files share a number or neither stays: if the upscaled name was taken
            // meanwhile, the native file goes and the next number is tried.
            unlink(nativePath.c_str());
            if (e == EEXIST) continue;
            error = CannotWrite(bigPath, e);
            return false;
        }
        savedName = nativePath;
        return true;
    }
    error = "no free screenshot name";
    return false;
}
