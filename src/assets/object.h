// The one 3D object: fixed-size global arrays, counts kept as last indices.
#pragma once
#include <cerrno>
#include <cstdint>

constexpr int MaxPoints = 441;  // points 0..440
constexpr int MaxFaces = 471;   // faces 0..470

extern uint16_t PointCount;
extern uint16_t FaceCount;
extern int16_t PointX[MaxPoints], PointY[MaxPoints], PointZ[MaxPoints];
extern int16_t VertexNormalX[MaxPoints], VertexNormalY[MaxPoints], VertexNormalZ[MaxPoints];
extern uint16_t FaceA[MaxFaces], FaceB[MaxFaces], FaceC[MaxFaces];

// Reads the object file; a file whose counts exceed the capacities or are negative, or
// whose faces name points past PointCount, ends the program with a run-time error of
// this code, so every later pass may index the arrays with the counts and face indices.
constexpr int ObjectErrorCode = ERANGE;
void LoadObject(const char* name);
void ScaleObject();
