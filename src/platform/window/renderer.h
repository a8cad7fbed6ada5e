// SDL's renderers as the texture paths make them: which one, whether it rasters on the
// CPU, and how it presents.
#pragma once
#include <string>

#include "platform/window/path.h"

struct SDL_Renderer;

// The renderer asked for (Best: an accelerated one, Driver: by name), waiting for the
// refresh when `window.Vsync`; null with why when SDL cannot make it.
SDL_Renderer* MakeRenderer(const PathWindow& window, std::string& why);
// What makes every pixel on the CPU: SDL's software renderer, or GL on a software
// rasteriser, by name ("software", "llvmpipe"); null for a GPU.
const char* CpuRasteriser(SDL_Renderer* renderer);
// "opengl, drawn on the CPU, vsync on (swap interval 1)": `how` is the middle part.
std::string DescribeRenderer(SDL_Renderer* renderer, const char* how);
