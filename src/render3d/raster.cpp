#include "render3d/render3d.h"

int16_t EdgeMinX[200], EdgeMaxX[200];
uint16_t EdgeMinU[200], EdgeMinV[200], EdgeMaxU[200], EdgeMaxV[200];

// Placeholders until the rasterizer is built.
void DrawTexturedTriangle(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t,
                          int16_t, int16_t, int16_t, int16_t, int16_t, int16_t,
                          uint8_t*, const uint8_t*) {}
void WalkEdge(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
