// Normals, rotation and perspective, depth sort and the textured triangle rasterizer.
#pragma once
#include <cstdint>

#include "assets/object.h"

void ComputeNormals();

extern int16_t SinTable[1024];
extern int16_t CosTable[1024];
extern int16_t RotationMatrix[9];  // m11 m12 m13 m21 m22 m23 m31 m32 m33, units of 1/128

extern int16_t CameraDistance;
extern int16_t NearLimit;
extern int16_t ScreenCentreX, ScreenCentreY;

extern int16_t ViewZ[MaxPoints], ScreenX[MaxPoints], ScreenY[MaxPoints];
extern int16_t ShadeU[MaxPoints], ShadeV[MaxPoints];
extern int16_t DepthKey[MaxFaces];
extern uint16_t DrawOrder[MaxFaces];

void BuildTrigTables();
void BuildRotation(uint16_t a, uint16_t b, uint16_t c);
void TransformPoints();
void ComputeShadeCoordinates(int16_t offsetU, int16_t offsetV);
void BuildDrawOrder();
void SortFaces(int16_t lo, int16_t hi);

// The edge tables, one record per screen row: the leftmost and rightmost column reached
// and the 8.8 texture coordinates there. One record keeps a row's six entries together,
// where the walk writes them and the fill reads them back.
struct EdgeRecord {
    int16_t MinX, MaxX;
    uint16_t MinU, MinV, MaxU, MaxV;
};
extern EdgeRecord EdgeTable[200];

// Puts the "nothing reached" pair (3200, -3200) on every row. The tables start so at
// program start and every triangle restores the rows it used; only a caller that walks
// edges without drawing them needs this.
void ResetEdgeTables();

// The last column and row the rasterizer fills: the whole screen, unless a scene shows
// only a corner of its buffer and leaves the rest undrawn. At most 319 and 199.
extern int16_t ClipRight, ClipBottom;

// Destination and texture are 64000-byte buffers; the texture is addressed as rows of
// 256 texels with u and v modulo 256, and its missing rows 250..255 read row 249.
void DrawTexturedTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                          int16_t u1, int16_t v1, int16_t u2, int16_t v2, int16_t u3, int16_t v3,
                          uint8_t* destination, const uint8_t* texture);
// Face f with its points' screen positions and texture coordinates, as both object scenes draw it.
void DrawFace(uint16_t f, uint8_t* destination, const uint8_t* texture);
void WalkEdge(int16_t xa, int16_t ya, int16_t xb, int16_t yb,
              int16_t ua, int16_t va, int16_t ub, int16_t vb);
