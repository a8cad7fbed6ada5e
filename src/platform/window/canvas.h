// What a canvas of the window's pixels already holds, so that a path drawn on the CPU
// draws again only the rows that changed, in the canvas's own pixel format.
#pragma once
#include <cstdint>

#include "platform/frame.h"
#include "platform/window/picture.h"

struct SDL_PixelFormat;

// The window's pixels, wherever a path keeps them: the window surface, a texture of its
// size, a pixmap, a shared-memory buffer.
struct Canvas {
    const void* Identity;           // a new one has no black borders yet
    const SDL_PixelFormat* Format;  // null: 32-bit words of 8-bit red, green and blue
    int Width, Height;
};

struct CanvasMemory {
    const void* Canvas;  // null: nothing known, all of it goes again
    PictureRect Picture;
    DisplayFrame Drawn;
};

// What DrawPicture is to do for the frame on a canvas.
struct CanvasChange {
    PictureRect Picture;
    bool Borders;
    int First, Last;  // source rows
    uint32_t Colours[256];
};

// The rows of the picture that differ from what the canvas holds, and the colours; false
// when nothing is to be drawn. `memory` is what the canvas holds, kept up to date here.
bool ChangedRows(const DisplayFrame& frame, const Canvas& canvas, ScaleMode scale, CanvasMemory& memory,
                 CanvasChange& change);
// The source rows `a` and `b` differ in, all of them for another palette or height; false: none.
bool DifferingRows(const DisplayFrame& a, const DisplayFrame& b, int& first, int& last);
// The palette as 32-bit words of opaque 8-bit red, green and blue.
void ArgbColours(const DisplayFrame& frame, uint32_t colours[256]);
// The frame is the one `held` holds, pixels and palette.
bool SameFrame(const DisplayFrame& held, const DisplayFrame& frame);
void CopyFrame(DisplayFrame& to, const DisplayFrame& from);
