// The machine under the show: display adapter, keyboard, console, timer, memory.
// This is the only platform header the show's code includes; it names no host library.
#pragma once
#include <cstddef>
#include <cstdint>

// Display memory window at A0000h. The show uses offsets 0..63999; the rest is zeroed slack.
constexpr uint32_t VgaMemorySize = 65536;
extern uint8_t VgaMemory[VgaMemorySize];

// I/O ports of the VGA: sequencer 3C4h/3C5h, misc output 3C2h, CRT controller 3D4h/3D5h,
// DAC read index 3C7h, write index 3C8h, data 3C9h. A 16-bit write to an index port puts
// the index in the low byte and the value in the high byte.
void PortOut(uint16_t port, uint8_t value);
void PortOutWord(uint16_t port, uint16_t value);
uint8_t PortIn(uint16_t port);

// BIOS set-mode 13h: registers reset, display memory cleared, default palette loaded.
void BiosSetMode13h();

// True once a key has been pressed; the key is never taken. Every frame of the show ends
// with this test, so it is also where a frame is handed to the screen and paced.
bool KeyWaiting();

// Busy wait of the given time; the screen stays live meanwhile.
void Pause(uint32_t milliseconds);

// 64000-byte blocks; a failed allocation ends the program with run-time error 203.
constexpr uint32_t BlockSize = 64000;
uint8_t* AllocateBlock();
void FreeBlock(uint8_t* block);

// The uniform generator: Random(n) gives 0..n-1, and 0 for n <= 1; every call takes a
// step, whatever n is. A 64-bit mixing generator, good from any seed including zero.
// Inline, so that a loop drawing a number a pixel keeps the state in a register: called
// out of line, each number waited in some processes for the pixel stored before it.
extern uint64_t RandomState;
void Randomize();
inline uint16_t Random(uint16_t n)
{
    uint64_t z = (RandomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    if (n <= 1) return 0;
    return uint16_t(((z >> 32) * n) >> 32);
}

// Console.
void SetTextMode3();
void RestoreStartupTextMode();
void ConsoleWrite(const char* text);

// Files of the current directory, read a byte or a block at a time through a buffer.
// Opening or reading failures end the program through the run-time error report.
struct DataFile;
DataFile* OpenDataFile(const char* name);
int ReadDataByte(DataFile* file);  // the byte, or -1 past the end of the file
size_t ReadDataBytes(DataFile* file, uint8_t* buffer, size_t count);  // fewer only at the end
void CloseDataFile(DataFile* file);

// The run-time error report: "Runtime error <code>: <what>", music system closed first,
// window closed, terminal restored, exit with <code>.
[[noreturn]] void RunTimeError(int code, const char* what);

// What the per-frame trace reports: the show's clock values and the running stage.
void TraceWatch(const uint16_t* position, const uint16_t* row, const char* const* stage);
