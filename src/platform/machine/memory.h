// The machine's memory and its random generator, as the launcher sets them up: which
// block allocation fails (for tests) and the seed, if one was given.
#pragma once
#include <cstdint>

// The n-th 64000-byte block cannot be allocated; 0: none fails.
void SetFailingAllocation(uint64_t n);
// Randomize starts from `seed` when `given`, otherwise from the time of day.
void SetRandomSeed(bool given, uint64_t seed);
