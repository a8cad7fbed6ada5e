#include "platform/capture/encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/capture/record_format.h"

extern char** environ;

static const char* const StoppedReason = "stopped";
static const timespec Pause{0, 20000000};

static uint64_t SteadyNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// Starts `args` (looked up on PATH) with `video` as its standard input, `output` as its
// standard output and `audio` as its descriptor 3 (any may be -1: no input, output
// discarded, no sound), in a process group of its own so the terminal's Ctrl-C stays ours.
static int Spawn(const std::vector<std::string>& args, int video, int audio, int output, pid_t& pid)
{
    std::vector<char*> argv;
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (video >= 0)
        posix_spawn_file_actions_adddup2(&actions, video, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (audio >= 0) posix_spawn_file_actions_adddup2(&actions, audio, 3);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    // The AV1 encoder writes its set-up on the terminal unless told to keep to errors.
    std::vector<char*> env;
    bool svtLog = false;
    for (char** v = environ; *v; v++) {
        env.push_back(*v);
        svtLog = svtLog || std::strncmp(*v, "SVT_LOG=", 8) == 0;
    }
    static char quiet[] = "SVT_LOG=1";
    if (!svtLog) env.push_back(quiet);
    env.push_back(nullptr);
    int e = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), env.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return e;
}

// The child's wait status; one that cannot be waited for reads as exit status 127.
static int WaitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return W_EXITCODE(127, 0);
    }
    return status;
}

std::string ExitText(int status)
{
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool EncoderWorks(std::string& error)
{
    pid_t probe;
    int e = Spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-version"}, -1, -1, -1, probe);
    if (e != 0) {
        error = "cannot run ffmpeg (" + std::string(std::strerror(e)) + "); --record needs the ffmpeg program";
        return false;
    }
    if (int status = WaitStatus(probe); status != 0) {
        error = "ffmpeg does not work (" + ExitText(status) + "); --record needs a working ffmpeg";
        return false;
    }
    return true;
}

// A pipe whose writing end does not block; both ends stay clear of descriptors 0 to 9,
// so that the child's dup2 onto 0 and 3 always takes effect.
static bool MakePipe(OwnedFd& readEnd, OwnedFd& writeEnd)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    OwnedFd low[2] = {OwnedFd(fds[0]), OwnedFd(fds[1])};
    readEnd = OwnedFd(fcntl(fds[0], F_DUPFD_CLOEXEC, 10));
    writeEnd = OwnedFd(fcntl(fds[1], F_DUPFD_CLOEXEC, 10));
    return readEnd.IsOpen() && writeEnd.IsOpen() && fcntl(writeEnd.Get(), F_SETFL, O_NONBLOCK) == 0;
}

bool Encoder::Start(const std::vector<std::string>& args, bool withAudio, OutputTaker output)
{
    OwnedFd videoRead, audioRead, outputWrite;
    if (!MakePipe(videoRead, Video.Fd) || (withAudio && !MakePipe(audioRead, Audio.Fd)) ||
        (output && (!MakePipe(Output, outputWrite) || fcntl(outputWrite.Get(), F_SETFL, 0) != 0 ||
                    fcntl(Output.Get(), F_SETFL, O_NONBLOCK) != 0))) {
        Fail(std::string("cannot start ffmpeg: ") + std::strerror(errno));
        return false;
    }
    Video.Size = RecordFrameBytes * 16;
    Video.Data.reset(new uint8_t[Video.Size]);
    if (withAudio) {
        Audio.Size = size_t(1) << 20;
        Audio.Data.reset(new uint8_t[Audio.Size]);
    }
    TakeOutput = std::move(output);
    LastTakenNs = SteadyNs();
    int e = Spawn(args, videoRead.Get(), audioRead.Get(), outputWrite.Get(), Pid);
    if (e != 0) {
        Pid = -1;
        Fail(std::string("cannot start ffmpeg: ") + std::strerror(e));
        return false;
    }
    return true;
}

bool Encoder::Takes(EncoderStream stream) const
{
    return (stream == EncoderStream::Video ? Video : Audio).Fd.IsOpen();
}

uint64_t Encoder::Taken(EncoderStream stream) const
{
    return (stream == EncoderStream::Video ? Video : Audio).Taken;
}

bool Encoder::Stopped() const { return FirstFailure == StoppedReason; }

void Encoder::CloseOutlet(Outlet& o)
{
    o.Fd.Close();
    o.Head = o.Count = 0;
}

bool Encoder::Running()
{
    int status = 0;
    if (Pid <= 0 || waitpid(Pid, &status, WNOHANG) != Pid) return FirstFailure.empty();
    Pid = -1;
    Fail("ffmpeg stopped while recording (" + ExitText(status) + ")");
    return false;
}

// Takes what the encoder has written so far; its end closes the pipe.
void Encoder::ReadOutput()
{
    uint8_t data[65536];
    while (Output.IsOpen()) {
        ssize_t n = read(Output.Get(), data, sizeof data);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            Output.Close();
            return;
        }
        TakeOutput(data, size_t(n));
    }
}

void Encoder::Kill()
{
    CloseOutlet(Video);
    CloseOutlet(Audio);
    Output.Close();
    if (Pid > 0) {
        kill(-Pid, SIGKILL);
        WaitStatus(Pid);
        Pid = -1;
    }
}

// A quit request: killed before its pipes close, so that it has no moment to complain of
// their end.
void Encoder::Stop()
{
    Kill();
    Fail(StoppedReason);
}

void Encoder::Fail(const std::string& why)
{
    if (FirstFailure.empty()) FirstFailure = why;
    CloseOutlet(Video);
    CloseOutlet(Audio);
}

// The processor time of the process so far, in clock ticks; -1 when it cannot be read.
static int64_t CpuTicks(pid_t pid)
{
    OwnedFd fd(open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    char line[1024];
    ssize_t n = fd.IsOpen() ? read(fd.Get(), line, sizeof line - 1) : -1;
    if (n <= 0) return -1;
    line[n] = 0;
    // pid (name) state ...: the name may hold spaces and parentheses. utime and stime are
    // the 14th and 15th fields.
    const char* end = std::strrchr(line, ')');
    unsigned long long user, system;
    if (!end || std::sscanf(end + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return -1;
    return int64_t(user + system);
}

// Waits for the encoder to end, its wait status in `status` (`unknown` when it cannot be
// waited for). False, the failure kept, when a quit request came or it used no processor
// time for the set time: an encoder that has all it will get and works on does.
bool Encoder::AwaitExit(int& status, int unknown)
{
    int64_t ticks = CpuTicks(Pid);
    uint64_t lastSign = SteadyNs();
    for (;;) {
        ReadOutput();
        int raw = 0;
        pid_t done = waitpid(Pid, &raw, WNOHANG);
        if (done == Pid || (done < 0 && errno != EINTR)) {
            status = done == Pid ? raw : unknown;
            Pid = -1;
            // All it wrote before it ended waits in the pipe.
            ReadOutput();
            Output.Close();
            return true;
        }
        if (QuitRequested && QuitRequested()) {
            Stop();
            return false;
        }
        int64_t now = CpuTicks(Pid);
        if (now < 0 || now != ticks) lastSign = SteadyNs();
        ticks = now;
        if (StallSeconds && SteadyNs() - lastSign >= uint64_t(StallSeconds) * 1000000000u) {
            Fail("ffmpeg stopped working for " + std::to_string(StallSeconds) + " s");
            return false;
        }
        pollfd out{Output.Get(), POLLIN, 0};
        if (Output.IsOpen())
            poll(&out, 1, 20);
        else
            nanosleep(&Pause, nullptr);
    }
}

// A pipe the encoder no longer reads: both are closed first, since it may be waiting for
// the end of the other.
void Encoder::Gone()
{
    CloseOutlet(Video);
    CloseOutlet(Audio);
    int status = W_EXITCODE(127, 0);
    if (Pid > 0 && !AwaitExit(status, status)) return;
    Fail("ffmpeg stopped while recording (" + ExitText(status) + ")");
}

// Writes what the outlet holds until the pipe is full. False when the encoder is gone.
bool Encoder::Drain(Outlet& o)
{
    while (o.Count > 0 && o.Fd.IsOpen()) {
        size_t chunk = o.Count < o.Size - o.Head ? o.Count : o.Size - o.Head;
        ssize_t n = write(o.Fd.Get(), o.Data.get() + o.Head, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        if (n <= 0) return false;
        o.Head = (o.Head + size_t(n)) % o.Size;
        o.Count -= size_t(n);
        o.Taken += uint64_t(n);
        LastTakenNs = SteadyNs();
    }
    return true;
}

// Both pipes written as far as they take; false (the failure kept) when the encoder has
// gone, has taken nothing for too long, or a quit request came.
bool Encoder::Feed()
{
    ReadOutput();
    bool waiting = false;
    for (Outlet* o : {&Video, &Audio}) {
        if (!Drain(*o)) {
            Gone();
            return false;
        }
        waiting = waiting || (o->Fd.IsOpen() && o->Count > 0);
    }
    if (QuitRequested && QuitRequested()) {
        Stop();
        return false;
    }
    uint64_t now = SteadyNs();
    if (!waiting) LastTakenNs = now;
    if (StallSeconds && now - LastTakenNs >= uint64_t(StallSeconds) * 1000000000u) {
        Fail("ffmpeg stopped taking frames for " + std::to_string(StallSeconds) + " s");
        return false;
    }
    return true;
}

// Until a pipe with something waiting takes more. A signal ends the wait early; the
// timeout covers one that came just before it.
void Encoder::AwaitPipes()
{
    pollfd fds[3];
    nfds_t count = 0;
    for (Outlet* o : {&Video, &Audio})
        if (o->Fd.IsOpen() && o->Count > 0) fds[count++] = {o->Fd.Get(), POLLOUT, 0};
    if (Output.IsOpen()) fds[count++] = {Output.Get(), POLLIN, 0};
    poll(fds, count, 100);
}

// Waits until `o` has room for `need` bytes, feeding both pipes meanwhile.
bool Encoder::MakeRoom(Outlet& o, size_t need)
{
    while (o.Fd.IsOpen() && o.Size - o.Count < need) {
        if (!Feed()) return false;
        if (o.Size - o.Count >= need) break;
        AwaitPipes();
    }
    return o.Fd.IsOpen();
}

bool Encoder::Put(EncoderStream stream, const uint8_t* data, size_t size)
{
    Outlet& o = Of(stream);
    while (size > 0) {
        size_t n = size < o.Size ? size : o.Size;
        if (!MakeRoom(o, n)) return false;
        for (size_t done = 0; done < n;) {
            size_t at = (o.Head + o.Count) % o.Size;
            size_t chunk = n - done < o.Size - at ? n - done : o.Size - at;
            std::memcpy(o.Data.get() + at, data + done, chunk);
            o.Count += chunk;
            done += chunk;
        }
        data += n;
        size -= n;
    }
    if (!Drain(o)) {
        Gone();
        return false;
    }
    return true;
}

// Hands over the rest and closes each pipe as soon as it is empty: the encoder may want
// the end of one before it reads the rest of the other.
bool Encoder::FeedToTheEnd()
{
    for (;;) {
        if (!Feed()) return false;
        for (Outlet* o : {&Video, &Audio})
            if (o->Count == 0) CloseOutlet(*o);
        if (!Video.Fd.IsOpen() && !Audio.Fd.IsOpen()) return true;
        AwaitPipes();
    }
}

bool Encoder::Finish(int& status)
{
    // The encoder has the last frames to encode; a quit request meanwhile still stops it.
    return FeedToTheEnd() && AwaitExit(status, 0);
}
