#include <algorithm>
#include <cmath>
#include <numbers>

#include "render3d/render3d.h"

int16_t SinTable[1024];
int16_t CosTable[1024];
int16_t RotationMatrix[9];
int16_t CameraDistance;
int16_t NearLimit;
int16_t ScreenCentreX, ScreenCentreY;
int16_t ViewZ[MaxPoints], ScreenX[MaxPoints], ScreenY[MaxPoints];
int16_t ShadeU[MaxPoints], ShadeV[MaxPoints];
int16_t DepthKey[MaxFaces];
uint16_t DrawOrder[MaxFaces];

void BuildTrigTables()
{
    for (int i = 0; i < 1024; i++) {
        double angle = 2 * std::numbers::pi * i / 1024;
        SinTable[i] = int16_t(std::nearbyint(128 * std::sin(angle)));
        CosTable[i] = int16_t(std::nearbyint(128 * std::cos(angle)));
    }
}

// Fixed point in 1/128, truncated toward zero after every product as the picture has it.
static int32_t Q(int32_t x) { return x / 128; }

void BuildRotation(uint16_t a, uint16_t b, uint16_t c)
{
    int32_t sa = SinTable[a & 1023], ca = CosTable[a & 1023];
    int32_t sb = SinTable[b & 1023], cb = CosTable[b & 1023];
    int32_t sc = SinTable[c & 1023], cc = CosTable[c & 1023];
    int16_t* m = RotationMatrix;
    m[0] = int16_t(Q(cb * cc));
    m[1] = int16_t(sb);
    m[2] = int16_t(-Q(sc * cb));
    m[3] = int16_t(Q(sa * sc - Q(sb * cc * ca)));
    m[4] = int16_t(Q(ca * cb));
    m[5] = int16_t(Q(sa * cc + Q(ca * sb * sc)));
    m[6] = int16_t(Q(ca * sc + Q(sa * sb * cc)));
    m[7] = int16_t(-Q(sa * cb));
    m[8] = int16_t(Q(ca * cc - Q(sa * sb * sc)));
}

void TransformPoints()
{
    const int16_t* m = RotationMatrix;
    for (int i = 0; i <= PointCount; i++) {
        int32_t x = PointX[i], y = PointY[i], z = PointZ[i];
        ViewZ[i] = int16_t((m[6] * x + m[7] * y + m[8] * z) >> 5);
        if (ViewZ[i] >= NearLimit) continue;  // too near: the old screen position stays
        int32_t d = int16_t(ViewZ[i] - 4 * CameraDistance);
        if (d == 0) continue;  // only with a camera inside the near limit; no position then
        ScreenX[i] = int16_t((m[0] * x + m[1] * y + m[2] * z) * 8 / d + ScreenCentreX);
        ScreenY[i] = int16_t((m[3] * x + m[4] * y + m[5] * z) * 8 / d + ScreenCentreY);
    }
}

void ComputeShadeCoordinates(int16_t offsetU, int16_t offsetV)
{
    const int16_t* m = RotationMatrix;
    for (int i = 0; i <= PointCount; i++) {
        int32_t nx = VertexNormalX[i], ny = VertexNormalY[i], nz = VertexNormalZ[i];
        ShadeU[i] = int16_t(((m[0] * nx + m[1] * ny + m[2] * nz) >> 7) + offsetU);
        ShadeV[i] = int16_t(((m[3] * nx + m[4] * ny + m[5] * nz) >> 7) + offsetV);
    }
}

void BuildDrawOrder()
{
    for (int f = 0; f <= FaceCount; f++) {
        DepthKey[f] = int16_t(ViewZ[FaceA[f]] + ViewZ[FaceB[f]] + ViewZ[FaceC[f]]);
        DrawOrder[f] = uint16_t(f);
    }
    SortFaces(0, int16_t(FaceCount));
}

static void ExchangeFaces(int i, int j)
{
    int16_t key = DepthKey[i];
    DepthKey[i] = DepthKey[j];
    DepthKey[j] = key;
    uint16_t face = DrawOrder[i];
    DrawOrder[i] = DrawOrder[j];
    DrawOrder[j] = face;
}

// Every stop of the scans comes from these lists. Until the scans meet, i stops only at
// keys in their first places, at the k-th key from lo not below the pivot, and j at the
// k-th from hi not above it; so the k-th exchange pairs those two, for as long as the
// first lies left of the second. Listed in one pass without a branch a key, they give
// the scheme's exchanges and where i and j end.
static int16_t NotBelow[MaxFaces], NotAbove[MaxFaces];

// Equal keys stop both scans and are exchanged; the order this leaves among equal
// depths is part of the picture, so the scheme must stay exactly this one.
void SortFaces(int16_t lo, int16_t hi)
{
    for (;;) {
        // Two keys: the scheme exchanges them unless the second is the larger.
        if (hi - lo == 1) {
            if (DepthKey[hi] <= DepthKey[lo]) ExchangeFaces(lo, hi);
            return;
        }
        const int16_t pivot = DepthKey[(lo + hi) / 2];
        int left = 0, right = 0;
        for (int x = lo; x <= hi; x++) {
            NotBelow[left] = int16_t(x);
            left += DepthKey[x] >= pivot;
            NotAbove[right] = int16_t(x);
            right += DepthKey[x] <= pivot;
        }
        // The k-th key from hi not above the pivot, for k below right.
        auto fromHi = [right](int k) { return NotAbove[right - 1 - k]; };
        int k = 0;
        while (k < left && k < right && NotBelow[k] < fromHi(k)) {
            ExchangeFaces(NotBelow[k], fromHi(k));
            k++;
        }
        // Both scans stop on one key equal to the pivot and step past it; or each stops at
        // its next listed key or at the last key the other side exchanged, whichever is
        // nearer. The pivot's own place is on both lists, so without the first case there
        // was at least one exchange.
        int i, j;
        if (k < left && k < right && NotBelow[k] == fromHi(k)) {
            i = NotBelow[k] + 1;
            j = NotBelow[k] - 1;
        } else {
            i = k < left ? std::min(NotBelow[k], fromHi(k - 1)) : fromHi(k - 1);
            j = k < right ? std::max(fromHi(k), NotBelow[k - 1]) : NotBelow[k - 1];
        }
        if (lo < j) SortFaces(lo, int16_t(j));
        if (!(i < hi)) return;
        lo = int16_t(i);
    }
}
