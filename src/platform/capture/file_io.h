// Descriptors with one owner, and writes that go out whole: what the capture's writers share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Closes its descriptor when it goes; Close first to see the result.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : Fd(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : Fd(other.Release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { Close(); }
    int Get() const { return Fd; }
    bool IsOpen() const { return Fd >= 0; }
    int Release();
    // 0, or the system's reason.
    int Close();

private:
    int Fd = -1;
};

// All of `size` bytes into `fd`, through interruptions, counting what went out into `written`:
// 0, or the system's reason (EIO for a write that took nothing).
int WriteAll(int fd, const uint8_t* data, size_t size, uint64_t& written);

std::string CannotWrite(const std::string& path, int code);
