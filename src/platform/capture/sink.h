// What a capture sink is to the capture front: one place the run's frames and sound go.
// A sink is opened by its own file's open function and listed in the front's table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/capture/sound_format.h"
#include "platform/frame.h"

class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    // Once, before any sound; false with `error` when the sink cannot take it.
    virtual bool AudioFormat(const SoundFormat& format, std::string& error) = 0;
    // `count` sample frames in the announced format.
    virtual bool TakeAudio(const uint8_t* frames, size_t count, std::string& error) = 0;
    // The next frame is the first of a scene.
    virtual void SceneBegins() {}
    // Frame `number` (from 1); false once the sink cannot go on, `error` says why.
    virtual bool WriteFrame(const DisplayFrame& frame, uint64_t number, std::string& error) = 0;
    // Ends the sink: a successful run keeps what it made. False with `error` for a
    // failure not reported before. A sink that waits long calls `waiting` (when given)
    // every tenth of a second.
    virtual bool Finish(bool success, std::string& error, void (*waiting)()) = 0;
    // The line that says what the sink made once it has finished (`complete`: the run
    // ended well, at `showMs` of the show); empty for none.
    virtual std::string Describe(bool complete, uint64_t showMs) const = 0;
    // Still taking what the run makes.
    virtual bool Active() const = 0;
    // Frames finished so far: written, or taken by the encoder.
    virtual uint64_t FramesDone() const = 0;
    // Given up for a quit request.
    virtual bool Stopped() const { return false; }
    // Its frames take about the same time each to finish.
    virtual bool FramesAlike() const { return false; }
};
