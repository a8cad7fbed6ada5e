// The capture sinks as the machine's exit sees them: finished after a complete run,
// discarded after any other, with the run's closing lines.
#pragma once
#include <cstdint>

// From here on every exit finishes or discards the sinks and closes the logs.
void SinksFinishAtExit();
// The same at once, for an exit that cannot go through exit(): the status to end with.
int SinksFinish(int status);
// At each frame boundary of virtual time: how far the show has come, for the closing line.
void SinksAtFrame(uint64_t showMs);
