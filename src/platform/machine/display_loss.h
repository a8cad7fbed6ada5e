// When the display goes away under the live show (the X server gone, the window destroyed
// by another client, a connection lost): one clear line, the shutdown path, exit 1.
#pragma once

// Before the window opens: Xlib's errors come to us, not to its handlers, which exit
// from whichever thread met the error.
void DisplayLossWatch();
// From any thread (the window's own connections): the display is gone, for `reason`.
void DisplayWentAway(const char* reason);
// On the show's thread, at each frame boundary: ends the run once the display is gone.
void DisplayLossCheck();
