#include <array>

#include "render3d/render3d.h"
#include "video/screen.h"

EdgeRecord EdgeTable[200];
int16_t ClipRight = 319, ClipBottom = 199;

constexpr int16_t NoMinX = 3200, NoMaxX = -3200;

void ResetEdgeTables()
{
    for (int y = 0; y < 200; y++) {
        EdgeTable[y].MinX = NoMinX;
        EdgeTable[y].MaxX = NoMaxX;
    }
}

// The tables hold the sentinel pair from the start; each triangle puts it back on the
// rows it used, so no clearing pass is needed between triangles.
static const bool EdgeTablesReady = (ResetEdgeTables(), true);

// A texture is a 64000-byte buffer addressed as 256 rows of 256: rows 250..255 do not
// exist and read row 249 instead, so no fetch leaves the buffer.
static constexpr std::array<uint16_t, 256> TextureRow = [] {
    std::array<uint16_t, 256> row{};
    for (int v = 0; v < 256; v++) row[v] = uint16_t((v < 250 ? v : 249) * 256);
    return row;
}();

// The accumulators are unsigned so that steps wrap modulo 2^32 as the fixed point wants;
// the x position is read back as a signed value.
static uint32_t Fixed16(int32_t v) { return uint32_t(v) << 16; }
static int32_t Step(int32_t delta, int32_t steps) { return int32_t(Fixed16(delta)) / steps; }

void WalkEdge(int16_t xa, int16_t ya, int16_t xb, int16_t yb,
              int16_t ua, int16_t va, int16_t ub, int16_t vb)
{
    if (ya == yb) return;
    if (ya > yb) {
        int16_t t;
        t = xa, xa = xb, xb = t;
        t = ya, ya = yb, yb = t;
        t = ua, ua = ub, ub = t;
        t = va, va = vb, vb = t;
    }
    int32_t dy = yb - ya;
    uint32_t sx = uint32_t(Step(xb - xa, dy)), su = uint32_t(Step(ub - ua, dy)), sv = uint32_t(Step(vb - va, dy));
    uint32_t x = Fixed16(xa), u = Fixed16(ua), v = Fixed16(va);

    // Rows above the screen only advance the accumulators: step them all at once.
    int32_t first = ya, last = yb > ClipBottom ? ClipBottom : yb;
    if (first < 0) {
        uint32_t skipped = uint32_t(-first);
        x += sx * skipped, u += su * skipped, v += sv * skipped;
        first = 0;
    }
    for (int32_t y = first; y <= last; y++) {
        int16_t column = int16_t(int32_t(x) >> 16);
        uint16_t eu = uint16_t(u >> 8), ev = uint16_t(v >> 8);
        EdgeRecord& row = EdgeTable[y];
        if (row.MaxX < column) {
            row.MaxX = column;
            row.MaxU = eu;
            row.MaxV = ev;
        }
        if (row.MinX > column) {
            row.MinX = column;
            row.MinU = eu;
            row.MinV = ev;
        }
        x += sx, u += su, v += sv;
    }
}

void DrawTexturedTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                          int16_t u1, int16_t v1, int16_t u2, int16_t v2, int16_t u3, int16_t v3,
                          uint8_t* destination, const uint8_t* texture)
{
    int32_t top = y1, bottom = y1;
    if (y2 < top) top = y2;
    if (y3 < top) top = y3;
    if (y2 > bottom) bottom = y2;
    if (y3 > bottom) bottom = y3;
    if (bottom < 0 || top > ClipBottom) return;
    if (bottom > ClipBottom) bottom = ClipBottom;
    if (top < 0) top = 0;

    WalkEdge(x1, y1, x2, y2, u1, v1, u2, v2);
    WalkEdge(x2, y2, x3, y3, u2, v2, u3, v3);
    WalkEdge(x3, y3, x1, y1, u3, v3, u1, v1);

    for (int32_t y = top; y <= bottom; y++) {
        EdgeRecord& edges = EdgeTable[y];
        int32_t left = edges.MinX, right = edges.MaxX;
        if (!(left > ClipRight || right < 0 || right == left)) {
            int32_t width = right - left;
            uint32_t u = Fixed16(edges.MinU), v = Fixed16(edges.MinV);
            uint32_t du = uint32_t(Step(edges.MaxU - edges.MinU, width));
            uint32_t dv = uint32_t(Step(edges.MaxV - edges.MinV, width));
            if (left < 0) {
                uint32_t skipped = uint32_t(-left);
                u += du * skipped, v += dv * skipped;
                left = 0;
            }
            if (right > ClipRight) right = ClipRight;
            uint8_t* row = destination + RowOffset[y];
            for (int32_t x = left; x <= right; x++) {
                row[x] = texture[TextureRow[v >> 24] + (u >> 24)];
                u += du, v += dv;
            }
        }
        edges.MinX = NoMinX;
        edges.MaxX = NoMaxX;
    }
}

void DrawFace(uint16_t f, uint8_t* destination, const uint8_t* texture)
{
    uint16_t a = FaceA[f], b = FaceB[f], c = FaceC[f];
    DrawTexturedTriangle(ScreenX[a], ScreenY[a], ScreenX[b], ScreenY[b], ScreenX[c], ScreenY[c],
                         ShadeU[a], ShadeV[a], ShadeU[b], ShadeV[b], ShadeU[c], ShadeV[c],
                         destination, texture);
}
