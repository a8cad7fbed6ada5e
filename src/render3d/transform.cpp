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

// Placeholders until the geometry is built.
void BuildTrigTables() {}
void BuildRotation(uint16_t, uint16_t, uint16_t) {}
void TransformPoints() {}
void ComputeShadeCoordinates(int16_t, int16_t) {}
void BuildDrawOrder() {}
void SortFaces(int16_t, int16_t) {}
