#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "assets/object.h"
#include "data_fixture.h"
#include "render3d/render3d.h"
#include "video/screen.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Word(Bytes& b, int v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

struct Point {
    int16_t X, Y, Z, NX, NY, NZ;
};
struct Face {
    uint16_t A, B, C;
};

// Point i and face j carry values derived from their index, so a record read from the
// wrong offset shows up.
Point PointRecord(int i) { return {int16_t(i), int16_t(-3 * i), int16_t(1000 + i), int16_t(i + 7), int16_t(-i), 92}; }
Face FaceRecord(int j, int points) { return {uint16_t(j % points), uint16_t((j + 1) % points), uint16_t((j * 7) % points)}; }

Bytes ObjectFile(int p, int f, const std::string& header = "OBJECT")
{
    Bytes b(header.begin(), header.end());
    Word(b, p);
    Word(b, f);
    for (int i = 0; i <= p; i++) {
        Point r = PointRecord(i);
        for (int v : {r.X, r.Y, r.Z, r.NX, r.NY, r.NZ}) Word(b, v);
    }
    for (int j = 0; j <= f; j++) {
        Face r = FaceRecord(j, p + 1);
        for (int v : {int(r.A), int(r.B), int(r.C), 1, 2, 3}) Word(b, v);
    }
    Word(b, 0xBEEF);
    return b;
}

class ObjectFileTest : public DataDirectory {
protected:
    static void Write(const Bytes& b) { WriteRawFile("obj.fo", b); }
    static std::string Load()
    {
        testing::internal::CaptureStdout();
        LoadObject("obj.fo");
        return testing::internal::GetCapturedStdout();
    }
};

void ExpectMesh(int p, int f)
{
    ASSERT_EQ(PointCount, p);
    ASSERT_EQ(FaceCount, f);
    for (int i = 0; i <= p; i++) {
        Point r = PointRecord(i);
        ASSERT_EQ(PointX[i], r.X) << i;
        ASSERT_EQ(PointY[i], r.Y) << i;
        ASSERT_EQ(PointZ[i], r.Z) << i;
        ASSERT_EQ(VertexNormalX[i], r.NX) << i;
        ASSERT_EQ(VertexNormalY[i], r.NY) << i;
        ASSERT_EQ(VertexNormalZ[i], r.NZ) << i;
    }
    for (int j = 0; j <= f; j++) {
        Face r = FaceRecord(j, p + 1);
        ASSERT_EQ(FaceA[j], r.A) << j;
        ASSERT_EQ(FaceB[j], r.B) << j;
        ASSERT_EQ(FaceC[j], r.C) << j;
    }
}

TEST_F(ObjectFileTest, ReadsEveryRecordAndPrintsTheCounts)
{
    const struct {
        int P, F;
        const char* Line;
    } cases[] = {
        {0, 0, "0 points, 0 faces\n"},
        {2, 1, "2 points, 1 faces\n"},
        {440, 470, "440 points, 470 faces\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        Write(ObjectFile(c.P, c.F));
        EXPECT_EQ(Load(), c.Line);
        ExpectMesh(c.P, c.F);
    }
}

// The header is text: it ends early before a carriage return or an end mark, which then
// become the low byte of the point count.
TEST_F(ObjectFileTest, HeaderStopsBeforeCarriageReturnOrEndMark)
{
    for (uint8_t mark : {uint8_t(0x0D), uint8_t(0x1A)}) {
        for (int k = 0; k <= 5; k++) {
            SCOPED_TRACE(testing::Message() << "mark " << int(mark) << " at " << k);
            Write(ObjectFile(mark, 4, std::string(size_t(k), 'H')));
            Load();
            ExpectMesh(mark, 4);
        }
    }
    // Six plain bytes and nothing more is the whole header, even if a mark follows.
    Write(ObjectFile(0x0D, 2, "HHHHHH"));
    Load();
    ExpectMesh(0x0D, 2);
}

// Past the end every byte reads as 1Ah and nothing complains: here the file stops inside
// the face normal, so only the ignored words are missing.
TEST_F(ObjectFileTest, BytesPastTheEndReadAsEndMark)
{
    Bytes b = ObjectFile(1, 0);
    b.resize(b.size() - 2 - 3);  // the trailing word and one and a half normal words
    Write(b);
    EXPECT_EQ(Load(), "1 points, 0 faces\n");
    ExpectMesh(1, 0);

    // Cut short anywhere before the faces, the fill shows in what the checks see: a count
    // with its high byte missing, a face index read entirely past the end.
    Write(Bytes{'H', 'H', 'H', 'H', 'H', 'H', 0x05});
    EXPECT_EXIT(Load(), testing::ExitedWithCode(ObjectErrorCode), "point count 6661 is above 440");
    Bytes d = ObjectFile(1, 0);
    d.resize(6 + 4 + 12 + 1);
    Write(d);
    EXPECT_EXIT(Load(), testing::ExitedWithCode(ObjectErrorCode), "face 0 names point 6682,");
}

TEST_F(ObjectFileTest, ReloadAndScaleRepeatsTheFirstResult)
{
    Write(ObjectFile(3, 2));
    Load();
    ScaleObject();
    int16_t first[4][3];
    for (int i = 0; i <= 3; i++) {
        first[i][0] = PointX[i];
        first[i][1] = PointY[i];
        first[i][2] = PointZ[i];
    }
    Load();
    ScaleObject();
    for (int i = 0; i <= 3; i++) {
        EXPECT_EQ(PointX[i], first[i][0]);
        EXPECT_EQ(PointY[i], first[i][1]);
        EXPECT_EQ(PointZ[i], first[i][2]);
    }
    EXPECT_EQ(PointZ[3], 1204);  // 1003 x 1.2 = 1203.6
}

struct Refusal {
    const char* Name;
    Bytes File;
    const char* Message;
};

Bytes WithFace(int p, int f, int face, int slot, int index)
{
    Bytes b = ObjectFile(p, f);
    size_t at = 6 + 4 + 12 * size_t(p + 1) + 12 * size_t(face) + 2 * size_t(slot);
    b[at] = uint8_t(index);
    b[at + 1] = uint8_t(index >> 8);
    return b;
}

Bytes CountsOnly(int p, int f)
{
    Bytes b = {'H', 'H', 'H', 'H', 'H', 'H'};
    Word(b, p);
    Word(b, f);
    return b;
}

// Counts beyond the arrays, negative counts and faces naming missing points would send
// the later passes outside the mesh arrays: such a file ends the program, naming it.
TEST_F(ObjectFileTest, RefusesFilesThatDoNotFitTheMesh)
{
    const Refusal cases[] = {
        {"point count above capacity", CountsOnly(441, 0), "cannot load \"obj.fo\": point count 441 is above 440"},
        {"face count above capacity", CountsOnly(0, 471), "cannot load \"obj.fo\": face count 471 is above 470"},
        {"negative point count", CountsOnly(0xFFFF, 0), "cannot load \"obj.fo\": point count -1 is negative"},
        {"negative face count", CountsOnly(3, 0x8000), "cannot load \"obj.fo\": face count -32768 is negative"},
        {"empty file", Bytes{}, "point count 6682 is above 440"},
        {"index in A", WithFace(3, 2, 0, 0, 4), "face 0 names point 4, the last point is 3"},
        {"index in B", WithFace(3, 2, 1, 1, 0xFFFF), "face 1 names point 65535, the last point is 3"},
        {"index in C of the last face", WithFace(3, 2, 2, 2, 5), "face 2 names point 5, the last point is 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Write(c.File);
        EXPECT_EXIT(Load(), testing::ExitedWithCode(ObjectErrorCode), c.Message);
    }
}

// The count line is on the console before the face records are read.
TEST_F(ObjectFileTest, CountLineComesBeforeTheFaceRecords)
{
    Write(WithFace(3, 2, 1, 0, 9));
    EXPECT_EXIT(
        {
            dup2(2, 1);
            LoadObject("obj.fo");
        },
        testing::ExitedWithCode(ObjectErrorCode), "3 points, 2 faces\n.*face 1 names point 9");
}

void LoadAndDrawAFrame()
{
    LoadObject("obj.fo");
    ScaleObject();
    ComputeNormals();
    BuildTrigTables();
    BuildRowOffsets();
    BuildRotation(100, 200, 300);
    CameraDistance = 440;
    NearLimit = 760;
    TransformPoints();
    ComputeShadeCoordinates(160, 100);
    BuildDrawOrder();
    static uint8_t screen[64000], texture[64000];
    for (int k = 0; k <= FaceCount; k++) {
        uint16_t f = DrawOrder[k], a = FaceA[f], b = FaceB[f], c = FaceC[f];
        DrawTexturedTriangle(ScreenX[a], ScreenY[a], ScreenX[b], ScreenY[b], ScreenX[c], ScreenY[c], ShadeU[a],
                             ShadeV[a], ShadeU[b], ShadeV[b], ShadeU[c], ShadeV[c], screen, texture);
    }
    std::fflush(stdout);
    std::_Exit(0);
}

bool LoadedOrRefused(int status)
{
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == ObjectErrorCode);
}

// Whatever a file holds, it is refused or it loads into a mesh that every later pass can
// walk without leaving an array (the sanitizer build checks the accesses). Every fourth
// file is well formed and must load.
TEST_F(ObjectFileTest, AnyFileLoadsSafelyOrIsRefused)
{
    std::mt19937 random(5);
    auto below = [&](int n) { return int(random() % uint32_t(n)); };
    for (int n = 0; n < 60; n++) {
        bool valid = n % 4 == 0;
        int p = valid ? below(441) : below(460), f = valid ? below(471) : below(490);
        Bytes b(6, 'H');
        Word(b, p);
        Word(b, f);
        for (int i = 0; i < 6 * (p + 1); i++) Word(b, below(65536));
        for (int j = 0; j <= f; j++)
            for (int k = 0; k < 6; k++) Word(b, k >= 3 ? below(65536) : below(valid ? p + 1 : p + 2));
        Word(b, 0);
        if (n % 4 == 3) b.resize(b.size() - size_t(below(int(b.size()) / 8 + 1)));
        Write(b);
        SCOPED_TRACE(n);
        if (valid)
            EXPECT_EXIT(LoadAndDrawAFrame(), testing::ExitedWithCode(0), "");
        else
            EXPECT_EXIT(LoadAndDrawAFrame(), LoadedOrRefused, "");
    }
}

TEST(ScaleObject, RoundsTheEnlargedCoordinates)
{
    const struct {
        int16_t In, Out;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 6}, {7, 8}, {8, 10}, {-2, -2}, {-3, -4}, {-7, -8}, {27306, 32767}, {-27306, -32767}};
    constexpr int n = sizeof cases / sizeof cases[0];
    PointCount = n - 1;
    for (int i = 0; i < n; i++) {
        PointX[i] = cases[i].In;
        PointY[i] = int16_t(-cases[i].In);
        PointZ[i] = cases[i].In;
    }
    PointX[n] = 5;  // past PointCount: untouched
    ScaleObject();
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(PointX[i], cases[i].Out) << cases[i].In;
        EXPECT_EQ(PointY[i], -cases[i].Out) << cases[i].In;
        EXPECT_EQ(PointZ[i], cases[i].Out) << cases[i].In;
    }
    EXPECT_EQ(PointX[n], 5);
}

}  // namespace
