/*
 * Walks the stream as a state machine whose position is kept in the members, so an OBU may be
 * split anywhere between two calls. Headers and sizes are read byte by byte, while payloads are
 * skipped in blocks.
 */
#include "platform/capture/obu.h"

static constexpr uint8_t TemporalDelimiter = 2;

void ObuFrameCounter::Take(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size && !Broken;) {
        uint8_t b = data[i];
        switch (At) {
        case Header:
            // The forbidden bit clear, and a size field: the muxer writes one on every OBU.
            Broken = (b & 0x80) != 0 || (b & 0x02) == 0;
            if ((b >> 3 & 15) == TemporalDelimiter) {
                Count++;
                Starts.push_back(Offset + i);
            }
            HasExtension = (b & 0x04) != 0;
            At = HasExtension ? Extension : Size;
            Left = Shift = 0;
            i++;
            break;
        case Extension:
            At = Size;
            i++;
            break;
        case Size:
            // LEB128 of at most eight bytes.
            Left |= uint64_t(b & 0x7F) << Shift;
            Shift += 7;
            // The low seven bits come first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
            Broken = (b & 0x80) != 0 && Shift >= 56;
            // An empty OBU goes straight back to Header; left in Payload, it would make Whole
            // false at the stream's end.
            if (!(b & 0x80)) At = Left ? Payload : Header;
            i++;
            break;
        case Payload: {
            size_t n = size - i < Left ? size - i : size_t(Left);
            Left -= n;
            i += n;
            if (Left == 0) At = Header;
            break;
        }
        }
    }
    Offset += size;
}
