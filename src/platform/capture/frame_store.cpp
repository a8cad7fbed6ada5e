/*
 * Passes frames between threads through a map ordered by frame number; Lock guards the shared
 * state, and Changed is signalled whenever a change may end a wait.
 */
#include "platform/capture/frame_store.h"

#include <chrono>
#include <cstring>

bool FrameStore::Put(uint64_t number, const DisplayFrame& frame, bool (*stop)())
{
    StoredFrame f;
    f.Height = frame.Height == 400 ? 400 : 200;
    std::memcpy(f.Palette, frame.Palette, sizeof f.Palette);
    f.Pixels.assign(frame.Pixels, frame.Pixels + size_t(FrameWidth) * f.Height);
    std::unique_lock<std::mutex> hold(Lock);
    for (;;) {
        if (GivenUp) return false;
        // With Cap 4, PlannedEnd 1 and frames 1 to 4 stored, the lowest number is not below 1, so
        // a fifth goes in; after Planned(5) the next Put waits.
        bool full = Frames.size() >= Cap && Frames.begin()->first < PlannedEnd;
        if (!full) break;
        // The timeout gets `stop` asked again even if nobody signals Changed.
        Changed.wait_for(hold, std::chrono::milliseconds(100));
        if (stop && stop()) return false;
    }
    Frames.emplace(number, std::move(f));
    Changed.notify_all();
    return true;
}

void FrameStore::Planned(uint64_t end)
{
    std::lock_guard<std::mutex> hold(Lock);
    PlannedEnd = end;
    Changed.notify_all();
}

bool FrameStore::Take(uint64_t number, StoredFrame& frame)
{
    std::unique_lock<std::mutex> hold(Lock);
    Changed.wait(hold, [&] { return GivenUp || Frames.count(number) != 0; });
    if (GivenUp) return false;
    auto at = Frames.find(number);
    frame = std::move(at->second);
    Frames.erase(at);
    Changed.notify_all();
    return true;
}

void FrameStore::GiveUp()
{
    std::lock_guard<std::mutex> hold(Lock);
    GivenUp = true;
    Frames.clear();
    Changed.notify_all();
}
