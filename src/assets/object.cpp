#include "assets/object.h"

uint16_t PointCount;
uint16_t FaceCount;
int16_t PointX[MaxPoints], PointY[MaxPoints], PointZ[MaxPoints];
int16_t VertexNormalX[MaxPoints], VertexNormalY[MaxPoints], VertexNormalZ[MaxPoints];
uint16_t FaceA[MaxFaces], FaceB[MaxFaces], FaceC[MaxFaces];

// Placeholders until the object loader is built.
void LoadObject(const char*) {}
void ScaleObject() {}
