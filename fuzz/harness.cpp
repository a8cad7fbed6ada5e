#include "harness.h"

#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/machine.h"
#include "video/screen.h"

// The targets link with --wrap for exit, OpenDataFile, CloseDataFile and
// xmp_load_module_from_memory, so every such call of the show lands here first.
extern "C" [[noreturn]] void __real_exit(int code);
extern "C" DataFile* __real__Z12OpenDataFilePKc(const char* name);
extern "C" void __real__Z13CloseDataFileP8DataFile(DataFile* file);
extern "C" int __real_xmp_load_module_from_memory(void* context, const void* memory, long size);

static jmp_buf* ExitTarget;
static int ExitCode;

// The jump back skips every frame between the step and the exit; what those frames would
// still have released (an open file, the module copy) is released below.
extern "C" [[noreturn]] void __wrap_exit(int code)
{
    if (ExitTarget) {
        jmp_buf* target = ExitTarget;
        ExitTarget = nullptr;
        ExitCode = code;
        std::longjmp(*target, 1);
    }
    __real_exit(code);
}

// A refused object leaves its file open; over millions of runs that would use up every
// descriptor, so open files are tracked and closed after an exit.
constexpr int MaxOpen = 8;
static DataFile* OpenFiles[MaxOpen];

extern "C" DataFile* __wrap__Z12OpenDataFilePKc(const char* name)
{
    DataFile* file = __real__Z12OpenDataFilePKc(name);
    for (DataFile*& slot : OpenFiles)
        if (!slot) {
            slot = file;
            return file;
        }
    std::fputs("fuzz harness: too many open data files\n", stderr);
    std::abort();
}

extern "C" void __wrap__Z13CloseDataFileP8DataFile(DataFile* file)
{
    for (DataFile*& slot : OpenFiles)
        if (slot == file) slot = nullptr;
    __real__Z13CloseDataFileP8DataFile(file);
}

// An error exit during loading jumps over the loader's frame and so over the release of
// its copy of the file; the harness releases it instead. A step that returns released it.
static const void* ModuleCopy;

extern "C" int __wrap_xmp_load_module_from_memory(void* context, const void* memory, long size)
{
    ModuleCopy = memory;
    return __real_xmp_load_module_from_memory(context, memory, size);
}

bool RunUntilExit(void (*step)())
{
    jmp_buf target;
    if (setjmp(target) == 0) {
        ExitTarget = &target;
        step();
        ExitTarget = nullptr;
        ModuleCopy = nullptr;
        return true;
    }
    for (DataFile*& slot : OpenFiles)
        if (slot) {
            __real__Z13CloseDataFileP8DataFile(slot);
            slot = nullptr;
        }
    if (ModuleCopy) {
        ::operator delete(const_cast<void*>(ModuleCopy));
        ModuleCopy = nullptr;
    }
    return false;
}

int LastExitCode() { return ExitCode; }

static char Scratch[] = "/tmp/benice-fuzz-XXXXXX";
constexpr int MaxNames = 16;
static const char* Written[MaxNames];

static void RemoveScratch()
{
    for (const char* name : Written)
        if (name) unlink(name);
    rmdir(Scratch);
}

void WriteInput(const char* name, const uint8_t* data, size_t size)
{
    static bool inScratch;
    if (!inScratch) {
        if (!mkdtemp(Scratch) || chdir(Scratch) != 0) {
            std::perror("fuzz harness: scratch directory");
            std::abort();
        }
        inScratch = true;
        std::atexit(RemoveScratch);
    }
    for (const char*& slot : Written) {
        if (slot && std::strcmp(slot, name) == 0) break;
        if (!slot) {
            slot = name;
            break;
        }
    }
    FILE* f = std::fopen(name, "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror("fuzz harness: writing the input");
        std::abort();
    }
}

void AllocateScreens()
{
    if (VScreen1) return;
    BuildRowOffsets();
    VScreen1 = AllocateBlock();
    VScreen2 = AllocateBlock();
    VScreen3 = AllocateBlock();
    FontScreen = AllocateBlock();
}
