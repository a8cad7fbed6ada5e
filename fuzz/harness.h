// What every fuzz target shares: the input as a file of the current directory, and the
// program's error exits turned into a normal outcome of one run.
#pragma once
#include <cstddef>
#include <cstdint>

// The input as the file `name` of a private scratch directory; returns its full path,
// which stays valid for the whole run.
const char* WriteInput(const char* name, const uint8_t* data, size_t size);

// Runs `step`; false when it ended the program through exit(), which then only ends the
// step. Files the step left open, as an exiting program may, are closed.
bool RunUntilExit(void (*step)());

// The exit code of the last step that ended through exit().
int LastExitCode();

// The frame buffers the show allocates at start, once for all runs.
void AllocateScreens();

// The sound system in virtual time at its lowest rate, opened again after an error exit
// closed it.
void OpenSoundSystem();

// The first input byte picks one of `count` readers, the rest is the file. What is left
// of that byte is the reader's variant (where a reader takes a second argument).
using FileReader = void (*)(const char* path, uint8_t variant);
void ReadWithOneOf(const FileReader* readers, size_t count, const uint8_t* data, size_t size);
