// The seven effects, each a set-up and one frame loop.
#pragma once

void TrailObjectScene();
void LogoFlaresScene();
void TunnelScene();
void InterleavedObjectScene();
void PictureDissolveScene();
void WarpedPictureScene();
void PhongPictureScene();
