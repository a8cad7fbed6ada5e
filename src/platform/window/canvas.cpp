// Only what changed goes again; see canvas.h.
#include "platform/window/canvas.h"

#include <SDL.h>

#include <cstring>

// Each word has alpha in the top byte, then red, green and blue, so palette entry 0 (red) lands in
// bits 16 to 23.
void ArgbColours(const DisplayFrame& frame, uint32_t colours[256])
{
    for (int i = 0; i < 256; i++)
        colours[i] = 0xFF000000u | uint32_t(Dac8(frame.Palette[i][0])) << 16 | uint32_t(Dac8(frame.Palette[i][1])) << 8 |
                     Dac8(frame.Palette[i][2]);
}

// Sizes are compared first, so both pixel buffers are read over the same length. A held frame
// whose Height was set to 0 therefore matches no frame that has rows.
bool SameFrame(const DisplayFrame& held, const DisplayFrame& frame)
{
    return held.Height == frame.Height && held.Width == frame.Width &&
           std::memcmp(held.Pixels, frame.Pixels, size_t(frame.Width) * frame.Height) == 0 &&
           std::memcmp(held.Palette, frame.Palette, sizeof held.Palette) == 0;
}

void CopyFrame(DisplayFrame& to, const DisplayFrame& from)
{
    to.Width = from.Width;
    to.Height = from.Height;
    std::memcpy(to.Pixels, from.Pixels, size_t(from.Width) * from.Height);
    std::memcpy(to.Palette, from.Palette, sizeof to.Palette);
}

// Narrows from both ends to one inclusive span: if only rows 50 and 60 differ, it gives 50 to 60,
// equal rows between included. For equal frames first passes last, hence false.
bool DifferingRows(const DisplayFrame& a, const DisplayFrame& b, int& first, int& last)
{
    first = 0, last = b.Height - 1;
    // A new palette can recolour any row, and rows of another width do not line up for comparing.
    if (a.Height != b.Height || a.Width != b.Width || std::memcmp(a.Palette, b.Palette, sizeof a.Palette) != 0) return true;
    auto same = [&](int row) { return std::memcmp(a.Pixels + row * b.Width, b.Pixels + row * b.Width, b.Width) == 0; };
    while (first <= last && same(first)) first++;
    while (last >= first && same(last)) last--;
    return first <= last;
}

bool ChangedRows(const DisplayFrame& frame, const Canvas& canvas, ScaleMode scale, CanvasMemory& memory,
                 CanvasChange& change)
{
    DisplayFrame& drawn = memory.Drawn;
    PictureRect& picture = change.Picture;
    picture = PicturePlacement(canvas.Width, canvas.Height, scale);
    // The black around the picture stays on the canvas; only a new canvas or a new place
    // needs it again, and only then does the whole window go over.
    change.Borders = canvas.Identity != memory.Canvas || std::memcmp(&picture, &memory.Picture, sizeof picture) != 0;
    change.First = 0, change.Last = frame.Height - 1;
    // With Borders set the rows are not compared, so stale contents in Drawn do no harm and the
    // full range stands.
    if (!change.Borders && !DifferingRows(drawn, frame, change.First, change.Last)) return false;
    if (canvas.Format) {
        for (int i = 0; i < 256; i++)
            change.Colours[i] = SDL_MapRGB(canvas.Format, Dac8(frame.Palette[i][0]), Dac8(frame.Palette[i][1]),
                                           Dac8(frame.Palette[i][2]));
    } else {
        ArgbColours(frame, change.Colours);
    }
    // The memory is updated before anything is drawn: after true the caller must draw, or these
    // rows count as done and are not sent again.
    memory.Canvas = canvas.Identity;
    memory.Picture = picture;
    CopyFrame(drawn, frame);
    return true;
}
