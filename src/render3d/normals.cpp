#include "render3d/render3d.h"

// Placeholder until the normals are built.
void ComputeNormals() {}
