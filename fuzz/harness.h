// What every fuzz target shares: the input as a file of the current directory, and the
// program's error exits turned into a normal outcome of one run.
#pragma once
#include <cstddef>
#include <cstdint>

// The input as `name` in a private scratch directory, which is the current directory.
void WriteInput(const char* name, const uint8_t* data, size_t size);

// Runs `step`; false when it ended the program through exit(), which then only ends the
// step. Files the step left open, as an exiting program may, are closed.
bool RunUntilExit(void (*step)());

// The exit code of the last step that ended through exit().
int LastExitCode();

// The frame buffers the show allocates at start, once for all runs.
void AllocateScreens();
