// The picture placed at 4:3 and drawn in one pass; see picture.h.
#include "platform/window/picture.h"

#include <algorithm>
#include <cstring>

// The full window width is tried first, and the height limits it when the window is wider than
// 4:3. A 1920x1080 window gives 1440x1080 at X 240; in Integer mode k is min(6, 4) = 4, so
// 1280x960 at 320, 60. Below 320x240, k is 0 and Integer keeps the fitted rectangle.
PictureRect PicturePlacement(int ow, int oh, ScaleMode mode)
{
    PictureRect r{0, 0, ow, ow * 3 / 4};
    if (ow * 3 > oh * 4) r = {0, 0, oh * 4 / 3, oh};
    int k = std::min(ow / 320, oh / 240);
    if (mode == ScaleMode::Integer && k >= 1) r = {0, 0, 320 * k, 240 * k};
    r.X = (ow - r.W) / 2;
    r.Y = (oh - r.H) / 2;
    return r;
}

// The source row under the centre of screen line y.
static int SourceRow(int y, PictureRect picture, int frameHeight)
{
    return int((int64_t(y - picture.Y) * 2 + 1) * frameHeight / (2 * int64_t(picture.H)));
}

ScreenLines PictureLines(PictureRect picture, int frameHeight, int width, int height, bool borders, int firstRow, int lastRow)
{
    ScreenLines lines{0, -1};
    if (picture.W <= 0 || picture.H <= 0 || width <= 0 || height <= 0 || frameHeight <= 0) return lines;
    if (borders) return {0, height - 1};
    int y0 = std::max(picture.Y, 0), y1 = std::min(picture.Y + picture.H, height);
    for (int y = y0; y < y1; y++) {
        int source = SourceRow(y, picture, frameHeight);
        if (source < firstRow) continue;
        // Source rows never decrease down the screen, so no later line can match.
        if (source > lastRow) break;
        if (lines.Last < lines.First) lines.First = y;
        lines.Last = y;
    }
    return lines;
}

ScreenLines DrawPicture(const DisplayFrame& frame, const uint32_t colours[256], uint32_t* pixels, int pitchBytes,
                        int width, int height, PictureRect picture, bool borders, int firstRow, int lastRow,
                        int pixelsFromLine)
{
    // RunEnd has room for FrameWidth columns only.
    if (frame.Width > FrameWidth || frame.Height > FrameMaxHeight) return {0, -1};
    if (borders) firstRow = 0, lastRow = frame.Height - 1;
    ScreenLines written = PictureLines(picture, frame.Height, width, height, borders, firstRow, lastRow);
    if (written.Last < written.First) return written;
    int x0 = std::max(picture.X, 0), x1 = std::min(picture.X + picture.W, width);
    int y0 = std::max(picture.Y, 0), y1 = std::min(picture.Y + picture.H, height);
    // Each screen pixel takes the source pixel under its centre, so each source column
    // is a run of screen pixels: RunEnd[c] is where the run of column c stops.
    static int RunEnd[FrameWidth];
    int x = x0;
    // x carries over, so runs join without gaps. Where the picture is narrower than the frame,
    // some columns get an empty run and are skipped.
    for (int c = 0; c < frame.Width; c++) {
        while (x < x1 && (int64_t(x - picture.X) * 2 + 1) * frame.Width / (2 * int64_t(picture.W)) <= c) x++;
        RunEnd[c] = x;
    }
    // `pixels` may start partway down the window, as a locked strip of a texture does; the pitch
    // counts bytes.
    auto line = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + int64_t(y - pixelsFromLine) * pitchBytes);
    };
    int lastSource = -1;
    const uint32_t* built = nullptr;
    for (int y = std::max(y0, written.First); y < y1 && y <= written.Last; y++) {
        uint32_t* out = line(y);
        int source = SourceRow(y, picture, frame.Height);
        // Enlarged rows repeat: the line already built in this call is copied instead of being
        // looked up again.
        if (source == lastSource) {
            std::memcpy(out + x0, built + x0, size_t(x1 - x0) * 4);
        } else {
            const uint8_t* in = frame.Pixels + source * frame.Width;
            uint32_t* o = out + x0;
            for (int c = 0; c < frame.Width; c++) {
                uint32_t v = colours[in[c]];
                uint32_t* end = out + RunEnd[c];
                while (o < end) *o++ = v;
            }
            lastSource = source;
            built = out;
        }
        // Black is 0 in every 32-bit window format: no alpha is shown.
        if (borders) {
            std::fill(out, out + x0, 0u);
            std::fill(out + x1, out + width, 0u);
        }
    }
    // The loop above covers picture lines only; the full-width bars above and below are filled
    // here.
    if (borders) {
        for (int y = 0; y < y0; y++) std::fill(line(y), line(y) + width, 0u);
        for (int y = y1; y < height; y++) std::fill(line(y), line(y) + width, 0u);
    }
    return written;
}
