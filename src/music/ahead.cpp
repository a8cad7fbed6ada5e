// Rendering ahead. In virtual time nothing but the show's own polls asks for sound, and the
// player has no controls but play and stop: so a thread of its own renders the same ticks
// ahead into a ring, and the show's thread takes them as virtual time reaches them.
#include "music/ahead.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "music/music.h"

// 0.74 s of sound at 44100 Hz, and at least twice the longest tick, so that a tick always
// fits in one piece once the ring is empty.
constexpr uint32_t AheadFrames = 4 * MaxTickFrames;
constexpr uint32_t AheadSlots = 256;
static_assert(AheadFrames >= 2 * MaxTickFrames);

struct AheadSlot {
    uint64_t Start;  // in frames written to the ring since AheadStart; never across its end
    Tick Written;
};

static void RenderAhead();

// The thread and what it shares with the taker. Everything is guarded by Lock, but the
// frames of the ring, which belong to the thread from End to Taken + AheadFrames and to
// the taker the rest. A program that ends while the music plays ends the thread here,
// before the lock it waits on goes.
static struct Ahead {
    std::mutex Lock;
    std::condition_variable Room, Filled;
    int16_t Ring[AheadFrames * 2];
    AheadSlot Queue[AheadSlots];
    uint64_t Written, Read;  // slots
    uint64_t End;            // the end of the latest tick written
    uint64_t Taken;          // the taker is done with everything before this
    uint32_t Waiting;        // frames of the tick the thread waits to write, 0: none
    bool Stop, TakerWaits;
    bool Running;            // this play's ticks come from the thread
    std::thread Thread;

    ~Ahead() { AheadStop(); }
} A;

static uint64_t HeldEnd;  // the taker's own: the end of the tick it reads
static int16_t LockstepFrames[MaxTickFrames * 2];
static int TestsRenderAhead = -1;  // tests: 1 ahead, 0 in lockstep, -1 as the processors allow

// Where the thread puts a tick of `count` frames: after the latest, or at the ring's
// start when it would run over the end.
static uint64_t AheadPlace(uint32_t count)
{
    uint64_t at = A.End % AheadFrames;
    return at + count <= AheadFrames ? A.End : A.End - at + AheadFrames;
}

static bool AheadFits(uint64_t start, uint32_t count)
{
    return start + count <= A.Taken + AheadFrames && A.Written - A.Read < AheadSlots;
}

// A thread that found the ring full goes on once half of it is free, not at every tick.
static bool AheadMayResume(uint32_t count)
{
    return AheadFits(AheadPlace(count), count) && A.End - A.Taken <= AheadFrames / 2 &&
           A.Written - A.Read <= AheadSlots / 2;
}

static void RenderAhead()
{
    for (;;) {
        Tick tick = PlayerRenderTick();
        uint64_t start;
        {
            std::unique_lock<std::mutex> lock(A.Lock);
            if (!A.Stop && !AheadFits(AheadPlace(tick.Count), tick.Count)) {
                A.Waiting = tick.Count;
                A.Filled.notify_all();  // for a test that waits for a full ring
                A.Room.wait(lock, [&] { return A.Stop || AheadMayResume(tick.Count); });
                A.Waiting = 0;
            }
            if (A.Stop) return;
            start = AheadPlace(tick.Count);
        }
        int16_t* frames = A.Ring + start % AheadFrames * 2;
        CopyTick(tick, frames);
        tick.Frames = frames;
        std::lock_guard<std::mutex> lock(A.Lock);
        A.Queue[A.Written % AheadSlots] = {start, tick};
        A.Written++;
        A.End = start + tick.Count;
        if (A.TakerWaits) A.Filled.notify_one();
    }
}

Tick AheadTake()
{
    if (!A.Running) {
        Tick tick = PlayerRenderTick();
        CopyTick(tick, LockstepFrames);
        tick.Frames = LockstepFrames;
        return tick;
    }
    std::unique_lock<std::mutex> lock(A.Lock);
    A.Taken = HeldEnd;
    if (A.Waiting && AheadMayResume(A.Waiting)) A.Room.notify_one();
    if (A.Written == A.Read) {
        A.TakerWaits = true;
        A.Filled.wait(lock, [] { return A.Written != A.Read; });
        A.TakerWaits = false;
    }
    AheadSlot slot = A.Queue[A.Read % AheadSlots];
    A.Read++;
    HeldEnd = slot.Start + slot.Written.Count;
    return slot.Written;
}

void AheadStop()
{
    if (!A.Thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(A.Lock);
        A.Stop = true;
    }
    A.Room.notify_one();
    A.Thread.join();
    A.Running = false;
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

void AheadStart(bool virtualTime)
{
    A.Written = A.Read = A.End = A.Taken = HeldEnd = 0;
    A.Waiting = 0;
    A.Stop = A.TakerWaits = false;
    if (!virtualTime || TestsRenderAhead == 0 || (TestsRenderAhead < 0 && OneProcessor())) return;
    // Signals stay with the show's thread, which acts on them at its frame boundaries.
    sigset_t all, kept;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &kept);
    try {
        A.Thread = std::thread(RenderAhead);
        NameThread(A.Thread);
        A.Running = true;
    } catch (const std::system_error&) {
        // No thread to be had: the show's thread renders in lockstep, as fast as ever.
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

void AheadChooseForTests(bool ahead) { TestsRenderAhead = ahead; }

void AheadWaitUntilFullForTests()
{
    std::unique_lock<std::mutex> lock(A.Lock);
    A.Filled.wait(lock, [] { return !A.Running || A.Waiting != 0; });
}
