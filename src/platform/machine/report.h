// The run-time error report's first step: the cleanup every fatal exit runs before it
// closes the display (the sound system registers its shutdown there).
#pragma once

void RunFatalCleanup();
