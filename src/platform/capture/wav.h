// The WAV file of a run: PCM as the sound system mixes it, under a header that is filled in
// when the run ends from what reached the file, so that a file cut short still says
// truthfully what it holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/capture/file_io.h"
#include "platform/capture/sound_format.h"

class WavWriter {
public:
    explicit WavWriter(std::string path) : Path(std::move(path)) {}
    // Closed as Close does, should nobody have closed it.
    ~WavWriter();
    // Creates the file with a header for `format`; false with `error` naming it.
    bool Open(const SoundFormat& format, std::string& error);
    // `count` sample frames; after a failure, which was reported, nothing more is written.
    bool Write(const uint8_t* frames, size_t count, std::string& error);
    // Whole frames only, under a header that counts them. A file whose header cannot be
    // written says nothing true, so it is removed.
    bool Close(std::string& error);
    bool Kept() const { return HeaderKept; }
    uint64_t Bytes() const { return FileBytes; }
    uint64_t Frames() const;
    const SoundFormat& Format() const { return Sound; }

private:
    bool WriteBytes(const uint8_t* bytes, size_t size, std::string& error);

    std::string Path;
    OwnedFd Fd;
    SoundFormat Sound;
    uint64_t FileBytes = 0;   // header included
    bool Failed = false;      // a write failed and was reported
    bool HeaderKept = false;  // closed with a header that matches its samples
};
