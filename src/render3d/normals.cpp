#include <cmath>

#include "render3d/render3d.h"

constexpr double NormalLength = 92;

// Cross products of 16-bit edges need up to 33 bits, sums over all faces up to 42: kept
// exact in 64-bit integers, and doubles only for the length.
static int64_t FaceNormalX[MaxFaces], FaceNormalY[MaxFaces], FaceNormalZ[MaxFaces];

void ComputeNormals()
{
    // The last face and the last point are left out: the last point keeps the normal
    // stored in the file.
    for (int f = 0; f < FaceCount; f++) {
        uint16_t a = FaceA[f], b = FaceB[f], c = FaceC[f];
        int64_t e1x = int16_t(PointX[a] - PointX[b]), e1y = int16_t(PointY[a] - PointY[b]),
                e1z = int16_t(PointZ[a] - PointZ[b]);
        int64_t e2x = int16_t(PointX[a] - PointX[c]), e2y = int16_t(PointY[a] - PointY[c]),
                e2z = int16_t(PointZ[a] - PointZ[c]);
        FaceNormalX[f] = e1y * e2z - e1z * e2y;
        FaceNormalY[f] = e1z * e2x - e1x * e2z;
        FaceNormalZ[f] = e1x * e2y - e1y * e2x;
    }

    for (int v = 0; v < PointCount; v++) {
        int64_t sx = 0, sy = 0, sz = 0;
        for (int f = 0; f < FaceCount; f++) {
            if (FaceA[f] == v || FaceB[f] == v || FaceC[f] == v) {
                sx += FaceNormalX[f];
                sy += FaceNormalY[f];
                sz += FaceNormalZ[f];
            }
        }
        double x = double(sx), y = double(sy), z = double(sz);
        double len = std::sqrt(x * x + y * y + z * z);
        if (len > 0) {
            VertexNormalX[v] = int16_t(std::nearbyint(x * NormalLength / len));
            VertexNormalY[v] = int16_t(std::nearbyint(y * NormalLength / len));
            VertexNormalZ[v] = int16_t(std::nearbyint(z * NormalLength / len));
        } else if (v > 0) {
            VertexNormalX[v] = VertexNormalX[v - 1];
            VertexNormalY[v] = VertexNormalY[v - 1];
            VertexNormalZ[v] = VertexNormalZ[v - 1];
        }
        // Point 0 has no point before it: it keeps the normal stored in the file.
    }
}
