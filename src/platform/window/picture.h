// Where the 4:3 picture lies in a window of any size, and the one CPU pass that draws it
// there from palette indices: what every drawing path made on the CPU shares.
#pragma once
#include <cstdint>

#include "platform/frame.h"

// How the window shows the picture: `Sharp` fills the biggest 4:3 rectangle, `Integer`
// takes the biggest whole multiple of 320x240 that fits; black around either.
enum class ScaleMode : uint8_t { Sharp, Integer };
struct PictureRect {
    int X, Y, W, H;
};
PictureRect PicturePlacement(int windowWidth, int windowHeight, ScaleMode mode);

// One pass from palette indices to the window's pixels: nearest source pixel, through
// `colours` (the palette in the window's pixel format). With `borders` set, everything
// is written, black around the picture; otherwise only the screen lines that show source
// rows `firstRow`..`lastRow`. Gives the first and last screen line written (last < first:
// none). `pixels` holds the lines from `pixelsFromLine` on: those that are written.
struct ScreenLines {
    int First, Last;
};
ScreenLines DrawPicture(const DisplayFrame& frame, const uint32_t colours[256], uint32_t* pixels, int pitchBytes,
                        int width, int height, PictureRect picture, bool borders, int firstRow = 0,
                        int lastRow = FrameMaxHeight - 1, int pixelsFromLine = 0);
// The screen lines DrawPicture writes, for a frame of `frameHeight` rows.
ScreenLines PictureLines(PictureRect picture, int frameHeight, int width, int height, bool borders, int firstRow,
                         int lastRow);
