// Where the clock's ticks come from: in virtual time a thread of its own renders them
// ahead into a ring; otherwise the taker renders each as it is reached (lockstep).
#pragma once
#include "music/player.h"

// Once the player has started: renders ahead when `virtualTime` allows it and the
// processors make it worth a thread.
void AheadStart(bool virtualTime);
// The next tick; its frames stay valid until the next call.
Tick AheadTake();
// Ends the thread, if any, before the player ends.
void AheadStop();

// Tests: from the next AheadStart in virtual time, a thread (true) or lockstep (false),
// whatever the processors.
void AheadChooseForTests(bool ahead);
// Tests: waits until the thread has filled its ring (at once in lockstep).
void AheadWaitUntilFullForTests();
