// The sound system: the module player, its operations and the error exit. The host's
// sound device is behind device.h.
//
// The player renders the module one tick at a time and notes where in the stream of
// samples every row starts. The clock then hands out the row whose start is the latest
// one at or before the sample now being heard, so the picture follows the ear, not the
// mixer, however far ahead the mixer has run.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "music/device.h"
#include "music/music.h"
#include "music/settings.h"
#include "platform/host.h"

MusicSettingsType MusicSettings;
const uint32_t MixingRates[MixingRateCount] = {11025, 22050, 32000, 44100, 48000};
uint8_t MusicOutput;

struct MusicModuleType {
    xmp_context Context;
    // A second player of the same module, one tick ahead: it tells the tempo of a tick
    // before that tick is rendered, so that its length can be set exactly. Only modules
    // that change their tempo have one.
    xmp_context Scout;
    ModulePlayerType* Player;
    uint16_t Channels;
    uint16_t FirstPattern;
};

// A row start, at the index (from MusicPlay) of its first sample.
struct RowStart {
    uint64_t Sample;
    uint32_t Serial;  // counts the row starts; 0 is the initial values before the first row
    uint16_t Speed, Tempo, Position, Pattern, Row, LoopCount;
};

// Only the rows near the heard sample are ever asked for: the mixer runs at most a
// device buffer ahead, and the lockstep renderer not even one tick. Ticks rendered ahead
// on the thread of their own are put on record only as they are taken.
constexpr uint32_t RowStartCapacity = 1024;
// Longest tick: 48000 Hz at tempo 32 is 3750 frames.
constexpr uint32_t MaxTickFrames = 8192;

// Guards everything the audio callback touches. Recursive, because a capture sink that
// fails ends the program from inside the lockstep renderer, and the shutdown locks too.
std::recursive_mutex PlayerLock;
MusicModuleType* PlayingModule;
static ModulePlayerType* CurrentPlayer;
uint32_t Rate;
static uint64_t LeadIn;    // frames of silence before the first row
// Where the current tick ends in exact time: whole frames and 2^-32 parts of one. Every
// tick ends on the frame below its exact end, so no rounding adds up from tick to tick.
static uint64_t TickEnd;
static uint32_t TickEndFraction;
static uint32_t TickTempo;  // of the latest tick
static double TickFactor;   // the player's tempo factor now
static uint64_t Rendered;  // frames the player has rendered since MusicPlay
static bool HaveRow;
static uint16_t LastPosition, LastRow, LoopCount;
// The taker's side: what lockstep rendering would have by now, wherever the ticks come from.
uint64_t Produced;  // frames taken from the player since MusicPlay
uint64_t Given;     // frames handed on: to the device, the capture, or dropped
static int16_t LockstepFrames[MaxTickFrames * 2];
static const int16_t* Pending = LockstepFrames;
static uint32_t PendingStart, PendingCount;
static RowStart RowStarts[RowStartCapacity];
static uint32_t RowStartCount;
static uint32_t HandedSerial;
static PlayerInfo Info;
// Loaded modules, so that a stale or foreign handle is refused rather than followed.
constexpr int MaxModules = 8;
static MusicModuleType* LoadedModules[MaxModules];

static uint64_t PlayStartVirtual, PlayStartNs;

// Moves TickEnd on by one tick of 2.5 / tempo seconds.
static void AdvanceTickEnd(uint32_t tempo)
{
    uint64_t step = (uint64_t(Rate) * 5 << 32) / (2 * uint64_t(tempo));
    uint64_t fraction = uint64_t(TickEndFraction) + (step & 0xFFFFFFFFu);
    TickEnd += (step >> 32) + (fraction >> 32);
    TickEndFraction = uint32_t(fraction);
}

static void StopRenderingAhead();
static void FollowThePauseKey(bool follow);

// Shuts down whatever is running, without failing: used by the error exits and by the
// platform's fatal exits, so that no audio callback outlives the program.
static void MusicShutdown()
{
    FollowThePauseKey(false);
    DevicePause();
    {
        std::lock_guard<std::recursive_mutex> lock(PlayerLock);
        StopRenderingAhead();
        if (PlayingModule) {
            xmp_end_player(PlayingModule->Context);
            if (PlayingModule->Scout) xmp_end_player(PlayingModule->Scout);
        }
        PlayingModule = nullptr;
    }
    CurrentPlayer = nullptr;
    DeviceClose();
    MusicOutput = OutputClosed;
}

// `openError`: the errno of a module file that could not be opened, or 0.
[[noreturn]] static void MusicExit(const char* prefix, const char* message, int openError = 0)
{
    MusicShutdown();
    HostSetFatalCleanup(nullptr);
    HostSetVirtualTimeFollower(nullptr);
    HostShutdownDisplay();
    std::fflush(stdout);
    std::fprintf(stderr, "%s%s\n", prefix, message);
    if (openError) HostDataFileHint(openError);
    std::exit(1);
}

[[noreturn]] static void MusicError(const char* message) { MusicExit("MIDAS Error: ", message); }

[[noreturn]] __attribute__((format(printf, 1, 2))) static void MusicErrorf(const char* format, ...)
{
    static char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    MusicError(message);
}

// ---- The player ----

// A tick as the player rendered it, or a stretch of silence. A tick's frames stay in the
// player's buffer until the player renders the next one.
struct Tick {
    const int16_t* Frames;  // null: silence
    uint32_t Count;
    bool StartsRow;
    RowStart Row;  // its sample and serial are given as it is taken
};

static RowStart RowStartOf(const xmp_frame_info& frame)
{
    uint16_t position = uint16_t(frame.pos), row = uint16_t(frame.row);
    // A row that is not simply the next one of its position left the position; landing
    // on the same or an earlier one is a loop (the wrap at the song's end included).
    if (HaveRow && !(position == LastPosition && row == LastRow + 1) && position <= LastPosition)
        LoopCount++;
    HaveRow = true;
    LastPosition = position;
    LastRow = row;
    return {0, 0, uint16_t(frame.speed), uint16_t(frame.bpm), position, uint16_t(frame.pattern), row, LoopCount};
}

static Tick Silence(uint64_t frames, Tick tick = {})
{
    tick.Frames = nullptr;
    tick.Count = uint32_t(frames < MaxTickFrames ? frames : MaxTickFrames);
    Rendered += tick.Count;
    return tick;
}

// Pattern delay with a break or a jump on one row: the player lands one row past the
// target. So on the delayed row's last tick the next row is set here, as the row says:
// the break's row (or row 0) of the jump's position (or the next one, 0 after the last).
static void FollowDelayedBreak(xmp_context context, const xmp_frame_info& frame)
{
    if (frame.frame < frame.speed) return;  // the row's first pass: no delay is ending
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    const xmp_module* mod = info.mod;
    if (frame.pos < 0 || frame.pos >= mod->len || frame.row < 0) return;
    int pattern = mod->xxo[frame.pos];
    if (pattern >= mod->pat || frame.row >= mod->xxp[pattern]->rows) return;
    int delay = 0, jump = -1, breakRow = -1;
    for (int c = 0; c < mod->chn; c++) {
        int t = mod->xxp[pattern]->index[c];
        if (t < 0 || t >= mod->trk || frame.row >= mod->xxt[t]->rows) continue;
        const xmp_event& e = mod->xxt[t]->event[frame.row];
        const uint8_t effects[2][2] = {{e.fxt, e.fxp}, {e.f2t, e.f2p}};
        for (const auto& [type, param] : effects) {
            if (type == 0x0E && (param >> 4) == 0x0E) delay = param & 0x0F;
            // A jump after a break on the row cancels the break's row.
            if (type == 0x0B) jump = param, breakRow = -1;
            if (type == 0x0D) breakRow = (param >> 4) * 10 + (param & 0x0F);
        }
    }
    if (delay == 0 || (jump < 0 && breakRow < 0)) return;
    if (frame.frame != frame.speed * (1 + delay) - 1) return;
    int position = jump >= 0 ? jump : frame.pos + 1;
    if (position >= mod->len) position = 0;
    xmp_set_position(context, position);
    xmp_set_row(context, breakRow >= 0 && breakRow < 64 ? breakRow : 0);
}

// One tick of a player, with the steering our rules need on top of the player's own.
static int PlayTick(xmp_context context, xmp_frame_info& frame)
{
    int end = xmp_play_frame(context);
    xmp_get_frame_info(context, &frame);
    if (end == 0) FollowDelayedBreak(context, frame);
    return end;
}

// Renders the next tick, or the next piece of the lead-in.
static Tick RenderTick()
{
    if (Rendered < LeadIn) return Silence(LeadIn - Rendered);
    xmp_frame_info ahead, frame;
    bool playing = true;
    if (PlayingModule->Scout) {
        playing = PlayTick(PlayingModule->Scout, ahead) == 0;
        if (playing && ahead.bpm > 0) TickTempo = uint32_t(ahead.bpm);
    }
    AdvanceTickEnd(TickTempo);
    uint64_t want = TickEnd > Rendered ? TickEnd - Rendered : 1;
    if (want > MaxTickFrames) want = MaxTickFrames;
    if (!playing) return Silence(want);
    // The player cuts a tick to whole frames, rate x 2.5 / tempo x factor rounded down:
    // this factor asks for the frames up to the tick's exact end, with half a frame to spare.
    xmp_context context = PlayingModule->Context;
    double factor = (double(want) + 0.5) * TickTempo / (Rate * 2.5);
    if (factor != TickFactor && xmp_set_tempo_factor(context, factor) == 0) TickFactor = factor;
    if (PlayTick(context, frame) != 0) return Silence(want);
    if (frame.bpm > 0) TickTempo = uint32_t(frame.bpm);
    Tick tick = {};
    if (frame.frame == 0) tick.StartsRow = true, tick.Row = RowStartOf(frame);
    uint32_t frames = frame.buffer_size > 0 ? uint32_t(frame.buffer_size) / 4 : 0;
    if (frames == 0 || !frame.buffer) return Silence(want, tick);
    tick.Frames = static_cast<const int16_t*>(frame.buffer);
    tick.Count = frames < MaxTickFrames ? frames : MaxTickFrames;
    Rendered += tick.Count;
    return tick;
}

static void CopyTick(const Tick& tick, int16_t* out)
{
    if (tick.Frames) std::memcpy(out, tick.Frames, tick.Count * 4);
    else std::memset(out, 0, tick.Count * 4);
}

// ---- Rendering ahead ----
// In virtual time nothing but the show's own polls asks for sound, and the player has no
// controls but play and stop: so a thread of its own renders the same ticks ahead into a
// ring, and the show's thread takes them as virtual time reaches them.

// 0.74 s of sound at 44100 Hz, and at least twice the longest tick, so that a tick always
// fits in one piece once the ring is empty.
constexpr uint32_t AheadFrames = 4 * MaxTickFrames;
constexpr uint32_t AheadSlots = 256;
static_assert(AheadFrames >= 2 * MaxTickFrames);

struct AheadSlot {
    uint64_t Start;  // in frames written to the ring since MusicPlay; never across its end
    Tick Written;
};

static std::thread AheadThread;
static bool RenderingAhead;  // this play's ticks come from the thread
static int TestsRenderAhead = -1;  // tests: 1 ahead, 0 in lockstep, -1 as the processors allow
// Everything below is guarded by AheadLock, but the frames of the ring, which belong to
// the thread from AheadEnd to AheadTaken + AheadFrames and to the taker the rest.
static std::mutex AheadLock;
static std::condition_variable AheadRoom, AheadFilled;
static int16_t AheadRing[AheadFrames * 2];
static AheadSlot AheadQueue[AheadSlots];
static uint64_t AheadWritten, AheadRead;  // slots
static uint64_t AheadEnd;    // the end of the latest tick written
static uint64_t AheadTaken;  // the taker is done with everything before this
static uint32_t AheadWaiting;  // frames of the tick the thread waits to write, 0: none
static bool AheadStop, AheadTakerWaits;
static uint64_t AheadHeldEnd;  // the taker's own: the end of the tick it reads

// Where the thread puts a tick of `count` frames: after the latest, or at the ring's
// start when it would run over the end.
static uint64_t AheadPlace(uint32_t count)
{
    uint64_t at = AheadEnd % AheadFrames;
    return at + count <= AheadFrames ? AheadEnd : AheadEnd - at + AheadFrames;
}

static bool AheadFits(uint64_t start, uint32_t count)
{
    return start + count <= AheadTaken + AheadFrames && AheadWritten - AheadRead < AheadSlots;
}

// A thread that found the ring full goes on once half of it is free, not at every tick.
static bool AheadMayResume(uint32_t count)
{
    return AheadFits(AheadPlace(count), count) && AheadEnd - AheadTaken <= AheadFrames / 2 &&
           AheadWritten - AheadRead <= AheadSlots / 2;
}

static void RenderAhead()
{
    for (;;) {
        Tick tick = RenderTick();
        uint64_t start;
        {
            std::unique_lock<std::mutex> lock(AheadLock);
            if (!AheadStop && !AheadFits(AheadPlace(tick.Count), tick.Count)) {
                AheadWaiting = tick.Count;
                AheadFilled.notify_all();  // for a test that waits for a full ring
                AheadRoom.wait(lock, [&] { return AheadStop || AheadMayResume(tick.Count); });
                AheadWaiting = 0;
            }
            if (AheadStop) return;
            start = AheadPlace(tick.Count);
        }
        int16_t* frames = AheadRing + start % AheadFrames * 2;
        CopyTick(tick, frames);
        tick.Frames = frames;
        std::lock_guard<std::mutex> lock(AheadLock);
        AheadQueue[AheadWritten % AheadSlots] = {start, tick};
        AheadWritten++;
        AheadEnd = start + tick.Count;
        if (AheadTakerWaits) AheadFilled.notify_one();
    }
}

// The next tick from the thread; its frames stay in the ring until the next call.
static Tick TakeAhead()
{
    std::unique_lock<std::mutex> lock(AheadLock);
    AheadTaken = AheadHeldEnd;
    if (AheadWaiting && AheadMayResume(AheadWaiting)) AheadRoom.notify_one();
    if (AheadWritten == AheadRead) {
        AheadTakerWaits = true;
        AheadFilled.wait(lock, [] { return AheadWritten != AheadRead; });
        AheadTakerWaits = false;
    }
    AheadSlot slot = AheadQueue[AheadRead % AheadSlots];
    AheadRead++;
    AheadHeldEnd = slot.Start + slot.Written.Count;
    return slot.Written;
}

static void StopRenderingAhead()
{
    if (!AheadThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(AheadLock);
        AheadStop = true;
    }
    AheadRoom.notify_one();
    AheadThread.join();
    RenderingAhead = false;
}

// With one processor the thread would only take turns with the show's, at a cost.
// The page's build has neither the affinity call nor thread names: it renders in lockstep.
static bool OneProcessor()
{
#ifdef __EMSCRIPTEN__
    return true;
#else
    cpu_set_t processors;
    return sched_getaffinity(0, sizeof processors, &processors) == 0 && CPU_COUNT(&processors) < 2;
#endif
}

static void NameThread(std::thread& thread)
{
#ifndef __EMSCRIPTEN__
    pthread_setname_np(thread.native_handle(), MusicThreadName);
#else
    (void)thread;
#endif
}

static void StartRenderingAhead()
{
    AheadWritten = AheadRead = AheadEnd = AheadTaken = AheadHeldEnd = 0;
    AheadWaiting = 0;
    AheadStop = AheadTakerWaits = false;
    if (TestsRenderAhead == 0 || (TestsRenderAhead < 0 && OneProcessor())) return;
    // A program that ends while the music plays ends the thread before the lock it waits on.
    static bool stopsAtExit = std::atexit(StopRenderingAhead) == 0;
    if (!stopsAtExit) return;
    // Signals stay with the show's thread, which acts on them at its frame boundaries.
    sigset_t all, kept;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &kept);
    try {
        AheadThread = std::thread(RenderAhead);
        NameThread(AheadThread);
        RenderingAhead = true;
    } catch (const std::system_error&) {
        // No thread to be had: the show's thread renders in lockstep, as fast as ever.
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

// Takes the next tick into Pending, and its row start onto the record.
static void ProduceChunk()
{
    Tick tick;
    if (RenderingAhead) {
        tick = TakeAhead();
    } else {
        tick = RenderTick();
        CopyTick(tick, LockstepFrames);
        tick.Frames = LockstepFrames;
    }
    if (tick.StartsRow) {
        RowStart& r = RowStarts[RowStartCount % RowStartCapacity];
        r = tick.Row;
        r.Sample = Produced;
        r.Serial = RowStartCount;
        RowStartCount++;
    }
    Pending = tick.Frames;
    PendingStart = 0;
    PendingCount = tick.Count;
    Produced += tick.Count;
}

// Hands on the next `frames` frames, 16-bit stereo, into `out` (or drops them).
void TakeFrames(int16_t* out, uint32_t frames)
{
    while (frames > 0) {
        if (PendingCount == 0) ProduceChunk();
        uint32_t n = frames < PendingCount ? frames : PendingCount;
        if (out) {
            std::memcpy(out, Pending + PendingStart * 2, n * 4);
            out += n * 2;
        }
        PendingStart += n;
        PendingCount -= n;
        Given += n;
        frames -= n;
    }
}

// The mixer's 16-bit stereo frames in the output mode: 16-bit signed or 8-bit unsigned,
// little-endian, stereo or mono (the mean of the two sides). The bytes written.
uint32_t ConvertFrames(const int16_t* in, uint32_t frames, uint8_t* out)
{
    uint8_t* start = out;
    for (uint32_t i = 0; i < frames; i++) {
        int left = in[2 * i], right = in[2 * i + 1];
        int samples[2] = {left, right};
        if (MusicSettings.Channels == 1) samples[0] = (left + right) / 2;
        for (uint32_t c = 0; c < MusicSettings.Channels; c++) {
            if (MusicSettings.Bits == 8) {
                *out++ = uint8_t((samples[c] >> 8) + 128);
            } else {
                *out++ = uint8_t(samples[c]);
                *out++ = uint8_t(uint16_t(samples[c]) >> 8);
            }
        }
    }
    return uint32_t(out - start);
}

static void CaptureFrames(const int16_t* frames, uint32_t count)
{
    static uint8_t bytes[ChunkFrames * 4];
    ConvertFrames(frames, count, bytes);
    HostCaptureAudio(bytes, count);
}

// Lockstep rendering without a device: everything up to `heard` is handed on, and the
// tick that starts at `heard` is rendered too, so that its row start is on record.
static void CatchUp(uint64_t heard)
{
    static int16_t chunk[ChunkFrames * 2];
    bool capture = MusicOutput == OutputVirtual && HostCapturesAudio();
    while (Given < heard) {
        uint64_t left = heard - Given;
        uint32_t n = uint32_t(left < ChunkFrames ? left : ChunkFrames);
        TakeFrames(capture ? chunk : nullptr, n);
        if (capture) CaptureFrames(chunk, n);
    }
    if (PendingCount == 0) ProduceChunk();
}

static uint64_t HeardSample()
{
    if (MusicOutput == OutputVirtual) {
        uint64_t now = HostVirtualSamples(Rate);
        return now > PlayStartVirtual ? now - PlayStartVirtual : 0;
    }
    uint64_t nowNs = HostSteadyNanoseconds();
    if (MusicOutput == OutputSilent) {
        uint64_t elapsed = nowNs > PlayStartNs ? nowNs - PlayStartNs : 0;
        return elapsed / 1000 * Rate / 1000000;
    }
    return DeviceHeardSample();
}

static const RowStart& RowHeardAt(uint64_t heard)
{
    uint32_t kept = RowStartCount < RowStartCapacity ? RowStartCount : RowStartCapacity;
    for (uint32_t k = 1; k < kept; k++) {
        const RowStart& r = RowStarts[(RowStartCount - k) % RowStartCapacity];
        if (r.Sample <= heard) return r;
    }
    return RowStarts[(RowStartCount - kept) % RowStartCapacity];
}

// A recording's frames go to the encoder together with their sound: while the show
// waits in Pause, the sound follows virtual time frame by frame.
static void FollowVirtualTime()
{
    std::lock_guard<std::recursive_mutex> lock(PlayerLock);
    if (PlayingModule && MusicOutput == OutputVirtual) CatchUp(HeardSample());
}

static int GetInfo(PlayerInfo** info)
{
    std::lock_guard<std::recursive_mutex> lock(PlayerLock);
    if (PlayingModule) {
        uint64_t heard = HeardSample();
        if (MusicOutput != OutputDevice) CatchUp(heard);
        const RowStart& r = RowHeardAt(heard);
        Info.NewRow = r.Serial != HandedSerial;
        HandedSerial = r.Serial;
        Info.Speed = r.Speed;
        Info.Tempo = r.Tempo;
        Info.Position = r.Position;
        Info.Pattern = r.Pattern;
        Info.Row = r.Row;
        Info.LoopCount = r.LoopCount;
    }
    *info = &Info;
    return 0;
}
ModulePlayerType ModPlayer = {GetInfo};

// ---- Module data ----

// The player sends a pattern break beyond the last row to row 0; this module's rule is
// that the break lands on row 63 at most, so such parameters are lowered to 63 here.
static void ClampPatternBreaks(std::vector<uint8_t>& file)
{
    constexpr size_t Header = 1084, PatternBytes = 1024;
    if (file.size() < Header) return;
    static const char* const FourChannels[] = {"M.K.", "M!K!", "FLT4", "4CHN"};
    bool known = false;
    for (const char* tag : FourChannels) known = known || std::memcmp(&file[1080], tag, 4) == 0;
    if (!known) return;
    uint32_t patterns = 0;
    for (size_t i = 0; i < 128; i++)
        if (file[952 + i] + 1u > patterns) patterns = file[952 + i] + 1u;
    for (uint32_t p = 0; p < patterns; p++) {
        size_t start = Header + p * PatternBytes;
        if (start + PatternBytes > file.size()) break;
        for (size_t cell = start; cell < start + PatternBytes; cell += 4) {
            uint8_t param = file[cell + 3];
            if ((file[cell + 2] & 0x0F) == 0x0D && (param >> 4) * 10 + (param & 0x0F) > 63)
                file[cell + 3] = 0x63;
        }
    }
}

static const char* LoadErrorText(int code)
{
    switch (code) {
    case -XMP_ERROR_FORMAT: return "Unknown module format";
    case -XMP_ERROR_LOAD: return "Corrupted module file";
    case -XMP_ERROR_DEPACK: return "Unable to unpack module file";
    case -XMP_ERROR_SYSTEM: return "Out of memory";
    default: return "Invalid module file";
    }
}

// ---- The operations ----

static int ModuleSlot(const MusicModuleType* module)
{
    for (int i = 0; i < MaxModules; i++)
        if (module && LoadedModules[i] == module) return i;
    return -1;
}

void MusicSetDefaults()
{
    MusicSettings = {};
    MusicSettings.Device = DeviceAutodetect;
    MusicSettings.MixingRate = 44100;
    MusicSettings.Bits = 16;
    MusicSettings.Channels = 2;
    CurrentPlayer = nullptr;
}

void MusicInit()
{
    if (MusicOutput != OutputClosed) MusicError("Sound system already initialized");
    if (MusicSettings.MixingRate < 8000 || MusicSettings.MixingRate > 48000)
        MusicErrorf("Unsupported mixing rate %u Hz", unsigned(MusicSettings.MixingRate));
    if (MusicSettings.Bits != 8) MusicSettings.Bits = 16;
    if (MusicSettings.Channels != 1) MusicSettings.Channels = 2;
    Rate = MusicSettings.MixingRate;
    if (HostTimeIsVirtual()) {
        MusicOutput = OutputVirtual;
        if (HostCapturesAudio()) HostCaptureAudioFormat(Rate, MusicSettings.Bits, MusicSettings.Channels);
        HostSetVirtualTimeFollower(FollowVirtualTime);
    } else if (MusicSettings.Device == DeviceNoSound) {
        MusicOutput = OutputSilent;
    } else if (DeviceOpen()) {
        MusicOutput = OutputDevice;
    } else if (MusicSettings.Device == DeviceAutodetect) {
        MusicOutput = OutputSilent;
        std::fflush(stdout);
        std::fputs("no sound device found: the show plays without sound\n", stderr);
    } else {
        MusicErrorf("Unable to open sound device \"%s\": %s", MusicSettings.DeviceName, DeviceError());
    }
    HostSetFatalCleanup(MusicShutdown);
}

// The largest four-channel module: its header, 128 patterns and 31 samples of 128 KiB.
constexpr uint64_t MaxModuleBytes = 1084 + 128 * 1024 + 31 * 131072;

// The whole file, refused before any of it is read when it cannot be a module.
static std::vector<uint8_t> ReadModuleFile(const char* fileName)
{
    // Not blocking: a pipe in the module's place is refused, not waited on.
    int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        char message[512];
        std::snprintf(message, sizeof message, "Unable to open file \"%s\": %s", fileName, std::strerror(error));
        MusicExit("MIDAS Error: ", message, error);
    }
    struct stat st;
    const char* refused = nullptr;
    if (fstat(fd, &st) != 0) refused = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) refused = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode)) refused = "Not a regular file";
    else if (uint64_t(st.st_size) > MaxModuleBytes) refused = "Too large for a module";
    if (refused) {
        close(fd);
        MusicErrorf("Unable to read file \"%s\": %s", fileName, refused);
    }
    std::vector<uint8_t> file(size_t(st.st_size));
    size_t done = 0;
    // A file that grows meanwhile is read as large as it was.
    while (done < file.size()) {
        ssize_t n = read(fd, file.data() + done, file.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int code = n < 0 ? errno : EIO;
            close(fd);
            MusicErrorf("Unable to read file \"%s\": %s", fileName, std::strerror(code));
        }
        done += size_t(n);
    }
    close(fd);
    return file;
}

// Whether any row can set another tempo: a tempo command, or an effect of a format
// beyond the four-channel one's, which might be one.
static bool ChangesTempo(const xmp_module* mod)
{
    for (int t = 0; t < mod->trk; t++) {
        const xmp_track* track = mod->xxt[t];
        for (int r = 0; track && r < track->rows; r++) {
            const xmp_event& e = track->event[r];
            for (const auto& [type, param] : {std::pair{e.fxt, e.fxp}, std::pair{e.f2t, e.f2p}})
                if (type > 0x0F || (type == 0x0F && param >= 0x20)) return true;
        }
    }
    return false;
}

static void FreeContext(xmp_context context, bool loaded)
{
    if (!context) return;
    if (loaded) xmp_release_module(context);
    xmp_free_context(context);
}

MusicModuleType* MusicLoadModule(const char* fileName, ModulePlayerType* player, void*)
{
    if (MusicOutput == OutputClosed) MusicError("Sound system not initialized");
    if (!fileName || !player) MusicError("Invalid function parameter");
    std::vector<uint8_t> file = ReadModuleFile(fileName);
    ClampPatternBreaks(file);

    xmp_context contexts[2] = {xmp_create_context(), nullptr};
    if (!contexts[0]) MusicError("Out of memory");
    int code = file.empty() ? -XMP_ERROR_FORMAT : xmp_load_module_from_memory(contexts[0], file.data(), long(file.size()));
    if (code != 0) {
        FreeContext(contexts[0], false);
        MusicErrorf("%s \"%s\"", LoadErrorText(code), fileName);
    }
    xmp_module_info info;
    xmp_get_module_info(contexts[0], &info);
    if (ChangesTempo(info.mod)) {
        contexts[1] = xmp_create_context();
        code = contexts[1] ? xmp_load_module_from_memory(contexts[1], file.data(), long(file.size())) : -XMP_ERROR_SYSTEM;
        if (code != 0) {
            FreeContext(contexts[0], true);
            FreeContext(contexts[1], false);
            MusicErrorf("%s \"%s\"", LoadErrorText(code), fileName);
        }
    }
    // After the last position the song goes on at the first, whatever its restart byte says.
    for (xmp_context context : contexts) {
        if (!context) continue;
        xmp_get_module_info(context, &info);
        info.mod->rst = 0;
    }
    // The show takes every row for 0..63; formats with longer patterns are not its module.
    bool invalid = false;
    for (int p = 0; p < info.mod->pat; p++) invalid = invalid || info.mod->xxp[p]->rows > 64;
    // A file that ends before a sample's bytes leaves that sample without data but with its
    // loop, which the player's invert-loop effect then writes into.
    bool cutOff = false;
    for (int i = 0; i < info.mod->smp; i++) cutOff = cutOff || (info.mod->xxs[i].len > 0 && !info.mod->xxs[i].data);
    int slot = -1;
    for (int i = 0; i < MaxModules && slot < 0; i++)
        if (!LoadedModules[i]) slot = i;
    if (invalid || cutOff || slot < 0) {
        FreeContext(contexts[0], true);
        FreeContext(contexts[1], true);
        if (slot < 0) MusicError("Too many modules loaded");
        MusicErrorf("%s \"%s\"", invalid ? "Invalid module file" : "Corrupted module file", fileName);
    }
    uint16_t first = info.mod->len > 0 ? uint16_t(info.mod->xxo[0]) : 0;
    LoadedModules[slot] = new MusicModuleType{contexts[0], contexts[1], player, uint16_t(info.mod->chn), first};
    return LoadedModules[slot];
}

#ifndef __EMSCRIPTEN__
// The host's Pause key: the device stops, and the clock with it, where the music was.
static void FollowPause(bool paused)
{
    static uint64_t pausedAt;
    if (paused) {
        DevicePause();
        pausedAt = HostSteadyNanoseconds();
        return;
    }
    uint64_t stood = HostSteadyNanoseconds() - pausedAt;
    {
        std::lock_guard<std::recursive_mutex> lock(PlayerLock);
        PlayStartNs += stood;
    }
    DeviceShiftClock(stood);
    DeviceStart();
}

static void FollowThePauseKey(bool follow) { HostSetPauseFollower(follow ? FollowPause : nullptr); }
#else
// The page has no Pause key.
static void FollowThePauseKey(bool) {}
#endif

void MusicPlay(MusicModuleType* module, int)
{
    if (MusicOutput == OutputClosed) MusicError("Sound system not initialized");
    if (ModuleSlot(module) < 0) MusicError("Invalid module handle");
    if (PlayingModule) MusicError("A module is already being played");
    if (xmp_start_player(module->Context, int(Rate), 0) != 0) MusicError("Unable to start the module player");
    // Options of the player do not survive a start: set them again every time.
    xmp_set_player(module->Context, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
    if (module->Scout) {
        // The scout's sound is never heard: it mixes at the lowest rate, the cheapest way.
        if (xmp_start_player(module->Scout, XMP_MIN_SRATE, 0) != 0) {
            xmp_end_player(module->Context);
            MusicError("Unable to start the module player");
        }
        xmp_set_player(module->Scout, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
        xmp_set_player(module->Scout, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
    }

    std::lock_guard<std::recursive_mutex> lock(PlayerLock);
    Rendered = Produced = Given = 0;
    Pending = LockstepFrames;
    PendingStart = PendingCount = 0;
    // The first row starts on the sixth tick: six ticks at the initial tempo of silence.
    TickEnd = TickEndFraction = 0;
    for (int tick = 0; tick < 6; tick++) AdvanceTickEnd(125);
    LeadIn = TickEnd;
    xmp_module_info info;
    xmp_get_module_info(module->Context, &info);
    TickTempo = info.mod->bpm > 0 ? uint32_t(info.mod->bpm) : 125;
    TickFactor = 1;  // as a start leaves it
    RowStarts[0] = {0, 0, 6, 125, 0, module->FirstPattern, 0, 0};
    RowStartCount = 1;
    HaveRow = false;
    LastPosition = LastRow = LoopCount = 0;
    HandedSerial = 0;
    Info = {};
    Info.Channels = module->Channels;
    Info.Speed = 6;
    Info.Tempo = 125;
    Info.Pattern = module->FirstPattern;
    DeviceResetClock();
    if (MusicOutput == OutputVirtual) {
        // Whatever virtual time passed before the music started is silence in the capture.
        PlayStartVirtual = HostVirtualSamples(Rate);
        if (HostCapturesAudio()) {
            static const int16_t silence[ChunkFrames * 2] = {};
            for (uint64_t left = PlayStartVirtual; left > 0;) {
                uint32_t n = uint32_t(left < ChunkFrames ? left : ChunkFrames);
                CaptureFrames(silence, n);
                left -= n;
            }
        }
    }
    PlayStartNs = HostSteadyNanoseconds();
    PlayingModule = module;
    CurrentPlayer = module->Player;
    if (MusicOutput == OutputVirtual) StartRenderingAhead();
    else FollowThePauseKey(true);
    DeviceStart();
}

void MusicStop(MusicModuleType* module)
{
    if (!module || module != PlayingModule) MusicError("Module is not being played");
    FollowThePauseKey(false);
    DevicePause();
    std::lock_guard<std::recursive_mutex> lock(PlayerLock);
    // The capture runs up to the moment the music stops.
    if (MusicOutput == OutputVirtual) CatchUp(HeardSample());
    StopRenderingAhead();
    xmp_end_player(module->Context);
    if (module->Scout) xmp_end_player(module->Scout);
    PlayingModule = nullptr;
    CurrentPlayer = nullptr;
}

void MusicFreeModule(MusicModuleType* module)
{
    int slot = ModuleSlot(module);
    if (slot < 0) MusicError("Invalid module handle");
    if (module == PlayingModule) MusicStop(module);
    LoadedModules[slot] = nullptr;
    FreeContext(module->Context, true);
    FreeContext(module->Scout, true);
    delete module;
}

void MusicClose()
{
    if (MusicOutput == OutputClosed) MusicExit("FATAL MIDAS uninitialization failure: ", "Sound system not initialized");
    MusicShutdown();
    HostSetFatalCleanup(nullptr);
    HostSetVirtualTimeFollower(nullptr);
}

ModulePlayerType* MusicCurrentPlayer() { return CurrentPlayer; }
void MusicUsePlayerForTests(ModulePlayerType* player) { CurrentPlayer = player; }
void MusicRenderAheadForTests(bool ahead) { TestsRenderAhead = ahead; }

void MusicLetTheThreadFillTheRingForTests()
{
    std::unique_lock<std::mutex> lock(AheadLock);
    AheadFilled.wait(lock, [] { return !RenderingAhead || AheadWaiting != 0; });
}
