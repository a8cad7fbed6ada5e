/*
 * Times the 3D renderer on made-up data, so no data files are needed. One benchmark runs a whole
 * object frame over a generated torus, the other only fills triangles. Both draw from Texture into
 * Screen, and both build the row offsets before their first triangle.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "render3d/render3d.h"
#include "video/screen.h"

static uint8_t Screen[64000];
static uint8_t Texture[64000];

static void MakeTexture()
{
    for (int i = 0; i < 64000; i++) Texture[i] = uint8_t((i % 256) ^ (i / 256));
}

// A torus of 20 x 20 points with the first 470 of its 800 triangles: the size of the
// show's object, with faces of a similar screen size.
static void MakeTorus()
{
    constexpr int Around = 20, Across = 20;
    // PointCount holds the last index, not the number of points: 20 x 20 points give 399.
    PointCount = Around * Across - 1;
    for (int i = 0; i < Around; i++) {
        for (int j = 0; j < Across; j++) {
            double a = 2 * std::numbers::pi * i / Around, b = 2 * std::numbers::pi * j / Across;
            int p = i * Across + j;
            PointX[p] = int16_t(std::lround((110 + 40 * std::cos(b)) * std::cos(a)));
            PointY[p] = int16_t(std::lround((110 + 40 * std::cos(b)) * std::sin(a)));
            PointZ[p] = int16_t(std::lround(40 * std::sin(b)));
        }
    }
    // Each pass writes two faces, so testing f < MaxFaces - 1 keeps the second one, at f + 1,
    // within MaxFaces.
    int f = 0;
    for (int i = 0; i < Around && f < MaxFaces - 1; i++) {
        for (int j = 0; j < Across && f < MaxFaces - 1; j++) {
            // The remainders close the ring both ways: at j = 19 the neighbour is column 0 again.
            uint16_t p00 = uint16_t(i * Across + j), p01 = uint16_t(i * Across + (j + 1) % Across);
            uint16_t p10 = uint16_t(((i + 1) % Around) * Across + j), p11 = uint16_t(((i + 1) % Around) * Across + (j + 1) % Across);
            FaceA[f] = p00, FaceB[f] = p10, FaceC[f] = p11, f++;
            FaceA[f] = p00, FaceB[f] = p11, FaceC[f] = p01, f++;
        }
    }
    // The last index again: f is the number of faces written, so 470 of them give 469.
    FaceCount = uint16_t(f - 1);
    ScaleObject();
    ComputeNormals();
}

// One frame of an object scene: both matrices, the points, the shading, the sort and
// every face drawn back to front.
static void BM_ObjectFrame(benchmark::State& state)
{
    BuildRowOffsets();
    BuildTrigTables();
    MakeTexture();
    MakeTorus();
    CameraDistance = 600;
    NearLimit = 760;
    ScreenCentreX = 160;
    ScreenCentreY = 100;
    uint16_t angleB = 256;
    for (auto _ : state) {
        angleB = uint16_t(angleB + 7);
        // The mask wraps the angle at 1024, so 1026 becomes 2. The 16-bit overflow of angleB
        // causes no jump, as 65536 is a multiple of 1024.
        BuildRotation(288, angleB & 1023, 0);
        TransformPoints();
        BuildRotation(256, angleB & 1023, 1);
        ComputeShadeCoordinates(160, 100);
        BuildDrawOrder();
        // Inclusive, because FaceCount is the last index.
        for (int k = 0; k <= FaceCount; k++) {
            uint16_t f = DrawOrder[k], a = FaceA[f], b = FaceB[f], c = FaceC[f];
            DrawTexturedTriangle(ScreenX[a], ScreenY[a], ScreenX[b], ScreenY[b], ScreenX[c], ScreenY[c], ShadeU[a],
                                 ShadeV[a], ShadeU[b], ShadeV[b], ShadeU[c], ShadeV[c], Screen, Texture);
        }
        benchmark::DoNotOptimize(Screen[32160]);
    }
    state.counters["faces"] = FaceCount + 1;
    state.counters["points"] = PointCount + 1;
}
BENCHMARK(BM_ObjectFrame);

// Fill rate: pixels written per second, for screen-sized and for face-sized triangles.
static void BM_TriangleFill(benchmark::State& state)
{
    BuildRowOffsets();
    MakeTexture();
    int16_t size = int16_t(state.range(0));
    auto draw = [&](uint8_t* destination, const uint8_t* texture) {
        // Only triangles that fit whole are drawn: size 200 gives one, size 20 gives 16 x 10 =
        // 160.
        for (int16_t y = 0; y + size <= 200; y = int16_t(y + size))
            for (int16_t x = 0; x + size <= 320; x = int16_t(x + size))
                DrawTexturedTriangle(x, y, int16_t(x + size), y, x, int16_t(y + size), 10, 10, 100, 40, 40, 100,
                                     destination, texture);
    };
    // An untimed pass with a texture of ones over a zeroed mask leaves 1 wherever a pixel was
    // written, so the sum is the pixels covered per pass; one written twice counts once.
    static uint8_t ones[64000], mask[64000];
    for (uint8_t& t : ones) t = 1;
    for (uint8_t& m : mask) m = 0;
    draw(mask, ones);
    int64_t pixels = 0;
    for (uint8_t m : mask) pixels += m;
    for (auto _ : state) {
        draw(Screen, Texture);
        benchmark::DoNotOptimize(Screen[0]);
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["pixels"] = double(pixels);
}
BENCHMARK(BM_TriangleFill)->Arg(200)->Arg(20);
