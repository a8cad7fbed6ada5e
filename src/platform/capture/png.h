// PNG of the frame: the files of --frames and the screenshots, 8-bit paletted with the DAC's
// colours.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.h"

// 8-bit paletted PNG of the frame, each pixel repeated scaleX by scaleY times.
bool WritePalettedPng(const std::string& path, const DisplayFrame& frame, int scaleX, int scaleY,
                      std::string& error);
// The frame at its native size, as --frames writes it, encoded in `buffer`, which a writer
// keeps from frame to frame; the buffer's size is then the file's.
bool WriteFramePng(const std::string& path, const DisplayFrame& frame, std::vector<uint8_t>& buffer,
                   std::string& error);
// The frame and its 1600x1200 upscale as benice-NNNN.png and benice-NNNN-1600x1200.png in
// `dir`, taking the first number whose names are both free. Gives the native name.
// The screenshot folder and those above it, made where missing.
bool MakeScreenshotFolder(const std::string& dir, std::string& error);
// The upscaled screenshot's path beside the native one, benice-NNNN.png.
std::string UpscaledScreenshotName(const std::string& native);
bool SaveScreenshot(const DisplayFrame& frame, const std::string& dir, std::string& savedName,
                    std::string& error);
