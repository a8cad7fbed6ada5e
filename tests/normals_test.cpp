/*
 * Loads small meshes into the global arrays of render3d, runs ComputeNormals and compares the
 * normal of each point with values worked out by hand. The cases pin down one rule: a point's
 * normal is the sum of the cross products of its faces, brought to length 92 and rounded, and a
 * zero sum copies the normal of the point before. The last point and the last face of a mesh take
 * no part. A second test runs ScaleObject between two computations and expects the same normals.
 * The arrays outlive a case, so each case fills the entries it uses before computing.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "render3d/render3d.h"

namespace {

using Vec = std::array<int16_t, 3>;

// Points and Faces hold one entry more than the counts the code works with. Expected needs as many
// entries as Points, since the test indexes both together.
struct NormalsCase {
    const char* Name;
    std::vector<Vec> Points;               // the last one is point PointCount
    std::vector<std::array<uint16_t, 3>> Faces;  // the last one is face FaceCount
    std::vector<Vec> Expected;             // normals of every point, the last one included
};

// Every point starts with the normal (1, 2, 3), as if stored so in the file.
constexpr Vec Stored = {1, 2, 3};

// In the area case the sum is (0, 400, 300) with length 500, so the normal is 400 x 92 / 500 =
// 73.6, rounded to 74, and 300 x 92 / 500 = 55.2, rounded to 55. Points 2 and 3 lie in one face
// each and get the full 92 on one axis.
const NormalsCase Cases[] = {
    {"points of an axis-aligned plane get exactly 92 on its axis",
     {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}},
     {{0, 1, 2}, {0, 2, 3}, {0, 0, 0}},
     {{0, 0, 92}, {0, 0, 92}, {0, 0, 92}, {0, 0, 92}, Stored}},
    {"the same plane wound the other way",
     {{0, 0, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10}, {0, 0, 0}},
     {{0, 2, 1}, {0, 3, 2}, {0, 0, 0}},
     {{-92, 0, 0}, {-92, 0, 0}, {-92, 0, 0}, {-92, 0, 0}, Stored}},
    {"components are rounded, not truncated: (1, 2, 2) x 92 / 3",
     {{0, 0, 0}, {2, -1, 0}, {2, 0, -1}, {0, 0, 0}},
     {{0, 1, 2}, {0, 0, 0}},
     {{31, 61, 61}, {31, 61, 61}, {31, 61, 61}, Stored}},
    {"negative components round to the nearest too",
     {{0, 0, 0}, {2, 0, -1}, {2, -1, 0}, {0, 0, 0}},
     {{0, 1, 2}, {0, 0, 0}},
     {{-31, -61, -61}, {-31, -61, -61}, {-31, -61, -61}, Stored}},
    // Face 0 has cross product (0, 0, 300), face 1 (0, 400, 0): the sum is a 3-4-5 vector.
    {"faces weigh by their area",
     {{0, 0, 0}, {20, 0, 0}, {0, 15, 0}, {0, 0, 20}, {0, 0, 0}},
     {{0, 1, 2}, {0, 3, 1}, {0, 0, 0}},
     {{0, 74, 55}, {0, 74, 55}, {0, 0, 92}, {0, 92, 0}, Stored}},
    {"a run of unused points copies the last normal before it",
     {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}},
     {{0, 1, 2}, {0, 0, 0}},
     {{0, 0, 92}, {0, 0, 92}, {0, 0, 92}, {0, 0, 92}, {0, 0, 92}, Stored}},
    // Point 3 is only in two faces with opposite cross products, point 4 only in a
    // collinear one.
    {"cancelling or collinear faces copy the previous normal",
     {{0, 0, 0}, {0, 10, 0}, {0, 0, 10}, {10, 0, 0}, {20, 0, 0}, {0, 0, 0}},
     {{0, 1, 2}, {3, 1, 2}, {3, 2, 1}, {0, 3, 4}, {0, 0, 0}},
     {{92, 0, 0}, {92, 0, 0}, {92, 0, 0}, {92, 0, 0}, {92, 0, 0}, Stored}},
    {"point 0 with a zero sum keeps its stored normal",
     {{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 0}},
     {{1, 2, 3}, {0, 0, 0}},
     {Stored, {0, 0, 92}, {0, 0, 92}, {0, 0, 92}, Stored}},
    {"the last face adds to no normal",
     {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 0}},
     {{0, 1, 2}, {0, 2, 1}},
     {{0, 0, 92}, {0, 0, 92}, {0, 0, 92}, Stored}},
    {"one point and one face: nothing is computed",
     {{5, 5, 5}},
     {{0, 0, 0}},
     {Stored}},
    // 30000 - (-30000) wraps to -5536, which turns the normal over.
    {"edge differences wrap at 16 bits",
     {{30000, 0, 0}, {-30000, 0, 0}, {30000, 100, 0}, {0, 0, 0}},
     {{0, 1, 2}, {0, 0, 0}},
     {{0, 0, 92}, {0, 0, 92}, {0, 0, 92}, Stored}},
};

TEST(ComputeNormals, Cases)
{
    for (const NormalsCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        // The counts leave out the last entry: five points give a PointCount of 4. A single point
        // gives 0, the case where nothing is computed.
        PointCount = uint16_t(c.Points.size() - 1);
        FaceCount = uint16_t(c.Faces.size() - 1);
        for (size_t i = 0; i < c.Points.size(); i++) {
            PointX[i] = c.Points[i][0];
            PointY[i] = c.Points[i][1];
            PointZ[i] = c.Points[i][2];
            // The stored normal is far shorter than 92, so one that was left alone cannot be
            // confused with a computed one.
            VertexNormalX[i] = Stored[0];
            VertexNormalY[i] = Stored[1];
            VertexNormalZ[i] = Stored[2];
        }
        for (size_t f = 0; f < c.Faces.size(); f++) {
            FaceA[f] = c.Faces[f][0];
            FaceB[f] = c.Faces[f][1];
            FaceC[f] = c.Faces[f][2];
        }
        ComputeNormals();
        // The loop includes the last point, which must still hold its stored normal.
        for (size_t i = 0; i < c.Points.size(); i++) {
            Vec got = {VertexNormalX[i], VertexNormalY[i], VertexNormalZ[i]};
            EXPECT_EQ(got, c.Expected[i]) << "point " << i;
        }
    }
}

// Scaling changes the normals only through the rounding of the coordinates: a mesh whose
// coordinates are multiples of 5 scales exactly and keeps its normals.
TEST(ComputeNormals, UnchangedByExactScaling)
{
    // ScaleObject enlarges by 1.2, or 6/5, so multiples of 5 stay whole: -35 becomes -42. Cross
    // products grow by 1.44 but keep their direction, and bringing them to a fixed length removes
    // the factor.
    const Vec points[] = {{0, 0, 0}, {100, -35, 20}, {-45, 70, 5}, {25, 40, -90}, {0, 0, 0}};
    // The first four faces close a tetrahedron in which each point belongs to three faces; the
    // fifth is the unused last entry.
    const std::array<uint16_t, 3> faces[] = {{0, 1, 2}, {0, 2, 3}, {1, 3, 2}, {0, 3, 1}, {0, 0, 0}};
    PointCount = 4;
    FaceCount = 4;
    for (int i = 0; i < 5; i++) {
        PointX[i] = points[i][0];
        PointY[i] = points[i][1];
        PointZ[i] = points[i][2];
    }
    for (int f = 0; f < 5; f++) {
        FaceA[f] = faces[f][0];
        FaceB[f] = faces[f][1];
        FaceC[f] = faces[f][2];
    }
    ComputeNormals();
    Vec before[4];
    for (int i = 0; i < 4; i++) {
        before[i] = {VertexNormalX[i], VertexNormalY[i], VertexNormalZ[i]};
        // Normals that were all zero would compare equal afterwards and prove nothing.
        EXPECT_NE(before[i], (Vec{0, 0, 0}));
    }
    ScaleObject();
    // This shows that the scaling took place, 100 x 1.2 = 120; without it the second computation
    // would trivially agree with the first.
    EXPECT_EQ(PointX[1], 120);
    ComputeNormals();
    for (int i = 0; i < 4; i++) EXPECT_EQ((Vec{VertexNormalX[i], VertexNormalY[i], VertexNormalZ[i]}), before[i]) << i;
}

}  // namespace
