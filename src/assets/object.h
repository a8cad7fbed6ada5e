// The one 3D object: fixed-size global arrays, counts kept as last indices.
#pragma once
#include <cstdint>

constexpr int MaxPoints = 441;  // points 0..440
constexpr int MaxFaces = 471;   // faces 0..470

extern uint16_t PointCount;
extern uint16_t FaceCount;
extern int16_t PointX[MaxPoints], PointY[MaxPoints], PointZ[MaxPoints];
extern int16_t VertexNormalX[MaxPoints], VertexNormalY[MaxPoints], VertexNormalZ[MaxPoints];
extern uint16_t FaceA[MaxFaces], FaceB[MaxFaces], FaceC[MaxFaces];

void LoadObject(const char* name);
void ScaleObject();
