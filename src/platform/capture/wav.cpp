/*
 * Streams PCM into a file behind a 44-byte header that is written twice: with no samples at
 * opening, and over itself at closing. FileBytes links the steps, since the final frame count and
 * file length are both worked out from it.
 */
#include "platform/capture/wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static void PutLE(uint8_t* p, uint32_t v, int bytes)
{
    // Lowest byte first on any host: 44100 (0xAC44) in two bytes is 44 AC.
    for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * i));
}

static void WavHeader(uint8_t h[44], const SoundFormat& sound, uint64_t frames)
{
    uint32_t data = uint32_t(frames * sound.FrameBytes());
    std::memcpy(h, "RIFF", 4);
    // RIFF's size leaves out its own first 8 bytes: 44 - 8 = 36.
    PutLE(h + 4, 36 + data, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE(h + 16, 16, 4);
    PutLE(h + 20, 1, 2);  // PCM
    PutLE(h + 22, sound.Channels, 2);
    PutLE(h + 24, sound.Rate, 4);
    PutLE(h + 28, sound.Rate * sound.FrameBytes(), 4);  // bytes a second
    PutLE(h + 32, sound.FrameBytes(), 2);               // bytes a frame
    PutLE(h + 34, sound.Bits, 2);
    std::memcpy(h + 36, "data", 4);
    PutLE(h + 40, data, 4);
}

WavWriter::~WavWriter()
{
    std::string ignored;
    Close(ignored);
}

// The division drops a partial frame: at 4 bytes a frame, 1050 bytes give 1006 / 4 = 251. The
// guard keeps the unsigned subtraction from wrapping.
uint64_t WavWriter::Frames() const { return FileBytes > 44 ? (FileBytes - 44) / Sound.FrameBytes() : 0; }

bool WavWriter::Open(const SoundFormat& format, std::string& error)
{
    // With no path, Fd stays closed, so Write and Close succeed without doing anything.
    if (Path.empty() || Fd.IsOpen()) return true;
    Sound = format;
    Fd = OwnedFd(open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!Fd.IsOpen()) {
        error = CannotWrite(Path, errno);
        Failed = true;
        return false;
    }
    uint8_t h[44];
    WavHeader(h, Sound, 0);
    return WriteBytes(h, sizeof h, error);
}

bool WavWriter::WriteBytes(const uint8_t* bytes, size_t size, std::string& error)
{
    int e = WriteAll(Fd.Get(), bytes, size, FileBytes);
    if (e == 0) return true;
    Failed = true;
    error = CannotWrite(Path, e);
    return false;
}

bool WavWriter::Write(const uint8_t* frames, size_t count, std::string& error)
{
    if (!Fd.IsOpen() || Failed) return true;
    return WriteBytes(frames, count * Sound.FrameBytes(), error);
}

bool WavWriter::Close(std::string& error)
{
    if (!Fd.IsOpen()) return true;
    uint64_t frames = Frames();
    uint8_t h[44];
    WavHeader(h, Sound, frames);
    int e = 0;
    uint64_t whole = 44 + frames * Sound.FrameBytes();
    // Cuts off a partial last frame: 1050 bytes become 44 + 251 * 4 = 1048.
    if (FileBytes != whole && ftruncate(Fd.Get(), off_t(whole)) != 0) e = errno;
    ssize_t written = pwrite(Fd.Get(), h, sizeof h, 0);
    bool headed = written == ssize_t(sizeof h);
    if (!headed) e = written < 0 ? errno : EIO;
    if (int closed = Fd.Close(); closed != 0 && e == 0) e = closed;
    HeaderKept = headed;
    if (!headed) unlink(Path.c_str());
    // An error already reported is not repeated, unless the header is lost too.
    if (e == 0 || (Failed && headed)) return true;
    error = CannotWrite(Path, e);
    return false;
}
