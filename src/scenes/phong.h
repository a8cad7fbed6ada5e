// The phong-lit rotating picture: its tables, state and frame steps, open to tests and
// benchmarks.
#pragma once
#include <cstdint>

extern int16_t OrbitSine[256];
extern int16_t ZoomTable[256];
extern int16_t RippleSine[256];
extern int16_t RippleCosine[256];
extern int16_t PhongFrame;
extern uint8_t AngleIndex, ZoomIndex, RipplePhaseV, RipplePhaseU, RangeOffset;

void BuildPhongTables();

// The rippled grid coordinates: p of grid row v, q of grid column u.
int16_t RippleRow(int16_t v);
int16_t RippleColumn(int16_t u);

struct SourcePoint {
    int16_t X, Y;
};
// Where grid point (u, v) looks into the picture, for the orbit (s, c) and zoom z.
SourcePoint MapGridPoint(int16_t u, int16_t v, int16_t p, int16_t q, int16_t s, int16_t c, int16_t z);
// The picture byte a source point shows; points off the picture get one too.
uint8_t PhongSourceByte(SourcePoint point);

// The 160 x 100 grid for the current state, one pixel of every 2 x 2 block at `phase`.
void DrawPhongFrame(uint16_t phase);
// The tables, the picture and the counters of the first frame.
void SetUpPhongPicture();
// One frame: the poll, the counters, the grid; the end test is the scene's.
void PhongPictureFrame();
