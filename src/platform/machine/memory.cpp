// Memory blocks and random numbers, the same on every host.
#include <time.h>

#include <cstdlib>

#include "platform/machine.h"
#include "platform/machine/memory.h"

static uint64_t FailAllocation;
// Kept apart from Seed so that a given seed of 0 still counts as given.
static bool HasSeed;
static uint64_t Seed;
static uint64_t Allocations;
uint64_t RandomState;

void SetFailingAllocation(uint64_t n) { FailAllocation = n; }

void SetRandomSeed(bool given, uint64_t seed)
{
    HasSeed = given;
    Seed = seed;
}

uint8_t* AllocateBlock()
{
    // Counted before the comparison, so the first block is number 1 and a FailAllocation of 0
    // matches none.
    Allocations++;
    // calloc hands the block over zeroed; a forced failure takes the same path as a real one.
    uint8_t* block = Allocations == FailAllocation ? nullptr : static_cast<uint8_t*>(std::calloc(1, BlockSize));
    if (!block) RunTimeError(203, "out of memory for a 64000-byte block");
    return block;
}

void FreeBlock(uint8_t* block) { std::free(block); }

// The generator itself is inline in machine.h.
void Randomize()
{
    if (HasSeed) {
        RandomState = Seed;
        return;
    }
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    RandomState = uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}
