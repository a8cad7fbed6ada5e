// What the web host's pieces share: the page's options and the frame checksum.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct WebOptions {
    uint32_t Fps = 70;
    bool HasSeed = false;
    uint64_t Seed = 0;
    bool Virtual = false;     // virtual time, a checksum line per frame, no sound device
    int64_t PressKeyAt = -1;  // frame boundary that gets a key; -1: none
};

// The page's arguments: --virtual, --seed N, --press-key-at N, --fps N. False with
// `error` for anything else.
bool ParseWebOptions(int argc, const char* const* argv, WebOptions& options, std::string& error);
void WebConfigure(const WebOptions& options);

// CRC-32 as zlib computes it (reflected polynomial EDB88320h, all ones in and out).
uint32_t Crc32(const uint8_t* data, size_t length);
