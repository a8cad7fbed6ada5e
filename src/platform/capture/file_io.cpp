/*
 * Wraps the POSIX close and write calls so that a failure comes back as an errno value, which
 * CannotWrite turns into a message.
 */
#include "platform/capture/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept
{
    if (this != &other) {
        Close();
        Fd = other.Release();
    }
    return *this;
}

int OwnedFd::Release()
{
    int fd = Fd;
    Fd = -1;
    return fd;
}

int OwnedFd::Close()
{
    if (Fd < 0) return 0;
    int result = close(Fd);
    // Cleared even when close fails, so that the destructor does not close a number that may by
    // then belong to another file.
    Fd = -1;
    return result == 0 ? 0 : errno;
}

int WriteAll(int fd, const uint8_t* data, size_t size, uint64_t& written)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? EIO : errno;
        data += n;
        size -= size_t(n);
        written += uint64_t(n);
    }
    return 0;
}

std::string CannotWrite(const std::string& path, int code)
{
    return "cannot write \"" + path + "\": " + std::strerror(code);
}
