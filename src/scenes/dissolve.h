// The picture dissolve: its frame steps, open to tests and benchmarks.
#pragma once
#include <cstdint>

// How far right a pixel of the focus loop may land, from the latest PatternRow.
uint16_t JitterRange();
// One frame of each loop, drawn straight into display memory.
void DrawFocusFrame();
void DrawDissolveFrame();
// The palette and a clear screen; the atlas is loaded at the start of the show.
void SetUpPictureDissolve();
