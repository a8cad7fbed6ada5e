// The music's clock. The player renders the module one tick at a time and the clock notes
// where in the stream of samples every row starts. It then hands out the row whose start
// is the latest one at or before the sample now being heard, so the picture follows the
// ear, not the mixer, however far ahead the mixer has run.
#include "music/clock.h"

#include <cstring>
#include <mutex>

#include "music/ahead.h"
#include "music/device.h"
#include "music/loading.h"
#include "music/music.h"
#include "music/settings.h"
#include "platform/host.h"

uint8_t MusicOutput;

// Only the rows near the heard sample are ever asked for: the mixer runs at most a
// device buffer ahead, and the lockstep renderer not even one tick. Ticks rendered ahead
// on the thread of their own are put on record only as they are taken.
constexpr uint32_t RowStartCapacity = 1024;

// Guards everything the audio callback touches. Recursive, because a capture sink that
// fails ends the program from inside the lockstep renderer, and the shutdown locks too.
// Taken inside the device's own lock, never around it.
static std::recursive_mutex ClockLock;
static bool Playing;       // between ClockStart and ClockStop: otherwise the device plays silence
static uint32_t Rate;
// The taker's side: what lockstep rendering would have by now, wherever the ticks come from.
static uint64_t Produced;  // frames taken from the player since MusicPlay
static uint64_t Given;     // frames handed on: to the device, the capture, or dropped
static const int16_t* Pending;
static uint32_t PendingStart, PendingCount;
static RowStart RowStarts[RowStartCapacity];
static uint32_t RowStartCount;
static uint32_t HandedSerial;
static PlayerInfo Info;
static uint64_t PlayStartVirtual, PlayStartNs;

void ClockShift(uint64_t ns) { PlayStartNs += ns; }

void ClockOpen(uint8_t output, uint32_t rate)
{
    MusicOutput = output;
    Rate = rate;
}

void ClockClose() { MusicOutput = OutputClosed; }

static void CaptureFrames(const int16_t* frames, uint32_t count)
{
    static uint8_t bytes[ChunkFrames * 4];
    ConvertFrames(frames, count, bytes);
    HostCaptureAudio(bytes, count);
}

bool ClockStart(MusicModuleType* module)
{
    std::lock_guard<std::recursive_mutex> lock(ClockLock);
    if (!PlayerStart(module, Rate)) return false;
    Produced = Given = 0;
    PendingStart = PendingCount = 0;
    RowStarts[0] = {0, 0, 6, 125, 0, module->FirstPattern, 0, 0};
    RowStartCount = 1;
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
    Playing = true;
    AheadStart(MusicOutput == OutputVirtual);
    return true;
}

// Takes the next tick into Pending, and its row start onto the record.
static void ProduceChunk()
{
    Tick tick = AheadTake();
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

bool TakeForDevice(int16_t* out, uint32_t frames, DeviceTake& after)
{
    std::lock_guard<std::recursive_mutex> lock(ClockLock);
    if (!Playing) return false;
    TakeFrames(out, frames);
    after = {Given, Produced};
    return true;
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

void ClockStop(bool catchUp)
{
    std::lock_guard<std::recursive_mutex> lock(ClockLock);
    if (catchUp && Playing && MusicOutput == OutputVirtual) CatchUp(HeardSample());
    Playing = false;
    AheadStop();
    PlayerEnd();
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

void ClockFollowVirtualTime()
{
    std::lock_guard<std::recursive_mutex> lock(ClockLock);
    if (Playing && MusicOutput == OutputVirtual) CatchUp(HeardSample());
}

static int GetInfo(PlayerInfo** info)
{
    if (MusicOutput == OutputDevice) DeviceTend();
    std::lock_guard<std::recursive_mutex> lock(ClockLock);
    if (Playing) {
        uint64_t heard = HeardSample();
        if (MusicOutput != OutputDevice) CatchUp(heard);
        const RowStart& r = RowHeardAt(heard);
        uint16_t newRow = r.Serial != HandedSerial;
        HandedSerial = r.Serial;
        Info = {Info.Channels, newRow, r.Speed, r.Tempo, r.Position, r.Pattern, r.Row, r.LoopCount, Info.ChannelInfo};
    }
    *info = &Info;
    return 0;
}
ModulePlayerType ModPlayer = {GetInfo};
