/*
 * Loads one mesh from a binary file into global arrays and enlarges it by 6/5. LoadObject reads
 * two counts, the points with their normals and then the faces, and checks each count or index
 * before anything relies on it. A value out of range ends the program, so a return from LoadObject
 * means the mesh is usable. ScaleObject changes the points in place, so it must follow the load,
 * and each further call enlarges them again.
 */
#include "assets/object.h"

#include <cstdio>

#include "assets/readers.h"
#include "platform/machine.h"

uint16_t PointCount;
uint16_t FaceCount;
int16_t PointX[MaxPoints], PointY[MaxPoints], PointZ[MaxPoints];
int16_t VertexNormalX[MaxPoints], VertexNormalY[MaxPoints], VertexNormalZ[MaxPoints];
uint16_t FaceA[MaxFaces], FaceB[MaxFaces], FaceC[MaxFaces];

static AssetFile ObjectFile;

// Low byte first: 34h 12h gives 1234h. Two statements fix the order of the reads, which a single
// expression would leave open. Past the end of the file a word reads as 1A1Ah, 6682, which is
// above both capacities, so a file cut before its last face index is refused.
static uint16_t ReadWord()
{
    uint8_t low = ReadAssetByte(ObjectFile);
    uint8_t high = ReadAssetByte(ObjectFile);
    return uint16_t(low | high << 8);
}

// The later passes index the mesh arrays with these values, so a file that does not fit
// them is refused rather than trusted.
[[noreturn]] static void RefuseObject(const char* name, const char* reason)
{
    char what[256];
    std::snprintf(what, sizeof what, "cannot load \"%s\": %s", name, reason);
    RunTimeError(ObjectErrorCode, what);
}

// A count is a last index, so with a capacity of 441 the value 440 passes and 441 is refused. The
// sign is tested first so that FFFFh is reported as -1, not as 65535.
static void CheckCount(const char* name, const char* what, uint16_t count, int capacity)
{
    char reason[64];
    if (int16_t(count) < 0)
        std::snprintf(reason, sizeof reason, "%s count %d is negative", what, int(int16_t(count)));
    else if (count > capacity - 1)
        std::snprintf(reason, sizeof reason, "%s count %u is above %d", what, unsigned(count), capacity - 1);
    else
        return;
    RefuseObject(name, reason);
}

void LoadObject(const char* name)
{
    ObjectFile = OpenAssetFile(name);

    uint16_t points = ReadWord();
    uint16_t faces = ReadWord();
    // Both checks must come before the loops, which write up to and including these indices.
    CheckCount(name, "point", points, MaxPoints);
    CheckCount(name, "face", faces, MaxFaces);
    PointCount = points;
    FaceCount = faces;

    for (int i = 0; i <= PointCount; i++) {
        PointX[i] = int16_t(ReadWord());
        PointY[i] = int16_t(ReadWord());
        PointZ[i] = int16_t(ReadWord());
        VertexNormalX[i] = int16_t(ReadWord());
        VertexNormalY[i] = int16_t(ReadWord());
        VertexNormalZ[i] = int16_t(ReadWord());
    }

    char line[64];
    std::snprintf(line, sizeof line, "%u points, %u faces\n", unsigned(PointCount), unsigned(FaceCount));
    ConsoleWrite(line);

    for (int j = 0; j <= FaceCount; j++) {
        FaceA[j] = ReadWord();
        FaceB[j] = ReadWord();
        FaceC[j] = ReadWord();
        for (int k = 0; k < 3; k++) ReadWord();  // the face normal: derived from the points instead
        uint16_t highest = FaceA[j];
        if (FaceB[j] > highest) highest = FaceB[j];
        if (FaceC[j] > highest) highest = FaceC[j];
        // An index equal to PointCount is valid, as it names the last point.
        if (highest > PointCount) {
            char reason[96];
            std::snprintf(reason, sizeof reason, "face %d names point %u, the last point is %u", j,
                          unsigned(highest), unsigned(PointCount));
            RefuseObject(name, reason);
        }
    }

    ReadWord();
    CloseAssetFile(ObjectFile);
}

// round(v x 1.2) is never a half, so the nearest integer of 6v/5 is exact in integers.
void ScaleObject()
{
    // Adding 2 away from zero before the truncating division rounds to nearest: 8 gives 50 / 5 =
    // 10, and -7 gives -44 / 5 = -8. Results fit 16 bits for coordinates from -27307 to 27306.
    for (int i = 0; i <= PointCount; i++) {
        int16_t* coordinate[3] = {&PointX[i], &PointY[i], &PointZ[i]};
        for (int16_t* c : coordinate) {
            int32_t n = 6 * int32_t(*c);
            *c = int16_t((n + (n < 0 ? -2 : 2)) / 5);
        }
    }
}
