// The encoder's process: ffmpeg with the frames on its standard input and the sound on
// descriptor 3. Each pipe is fed from a byte ring without blocking, so that neither stream
// can hold up the other and a stalled encoder never holds the run.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/file_io.h"

enum class EncoderStream { Video, Audio };

class Encoder {
public:
    // `quitRequested` is asked whenever the encoder keeps the run waiting; an encoder that
    // takes nothing of what waits for it for `stallSeconds` (0: any time) is given up.
    Encoder(std::function<bool()> quitRequested, uint32_t stallSeconds)
        : QuitRequested(std::move(quitRequested)), StallSeconds(stallSeconds)
    {
    }
    // An encoder still running is killed and waited for.
    ~Encoder() { Kill(); }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // What the encoder writes on its standard output, as it comes.
    using OutputTaker = std::function<void(const uint8_t* data, size_t size)>;
    // Starts `args` (looked up on PATH), with the sound's pipe when `withAudio` and its
    // standard output read into `output` when given (discarded when not).
    bool Start(const std::vector<std::string>& args, bool withAudio, OutputTaker output = nullptr);
    // Whether the stream's pipe is still open, and the bytes the encoder has taken of it.
    bool Takes(EncoderStream stream) const;
    uint64_t Taken(EncoderStream stream) const;
    // Queues `data` for the stream, waiting while its ring is full.
    bool Put(EncoderStream stream, const uint8_t* data, size_t size);
    // Hands over the rest, closes both pipes and waits for the encoder to end: its wait
    // status in `status`.
    bool Finish(int& status);
    // False, the failure kept, once the encoder has ended before it was finished.
    bool Running();
    // Stops the encoder at once.
    void Kill();
    // Keeps the first failure and closes both pipes: the run ends at the next frame.
    void Fail(const std::string& why);
    // Each false above leaves the reason here; Stopped() when it was a quit request.
    const std::string& Failure() const { return FirstFailure; }
    bool Stopped() const;

private:
    struct Outlet {
        OwnedFd Fd;
        std::unique_ptr<uint8_t[]> Data;
        size_t Size = 0, Head = 0, Count = 0;
        uint64_t Taken = 0;
    };
    Outlet& Of(EncoderStream stream) { return stream == EncoderStream::Video ? Video : Audio; }
    void CloseOutlet(Outlet& o);
    void ReadOutput();
    void Stop();
    void Gone();
    bool AwaitExit(int& status, int unknown);
    bool Drain(Outlet& o);
    bool Feed();
    void AwaitPipes();
    bool MakeRoom(Outlet& o, size_t need);
    bool FeedToTheEnd();

    std::function<bool()> QuitRequested;
    const uint32_t StallSeconds;
    uint64_t LastTakenNs = 0;  // when the encoder last took something, or had nothing waiting
    pid_t Pid = -1;
    Outlet Video, Audio;
    OwnedFd Output;
    OutputTaker TakeOutput;
    std::string FirstFailure;
};

// "exit status N" or "killed by signal N", of a wait status.
std::string ExitText(int status);
// Runs `ffmpeg -version`: false with `error` when ffmpeg cannot run or does not work.
bool EncoderWorks(std::string& error);
