#include "harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "music/music.h"
#include "music/clock.h"
#include "music/settings.h"
#include "platform/host.h"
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

// The inputs live in a private scratch directory and are named by their full path, so
// the current directory stays the user's and relative corpus paths keep working. It is
// in memory where it can be: a disk file system writes a truncated file back on close,
// which would cost more than the run of the input itself. Each input file stays open
// and is overwritten in place, two system calls an input.
static char Scratch[64];
constexpr int MaxNames = 16;
static std::string Written[MaxNames];
static int WrittenFile[MaxNames];
static size_t WrittenSize[MaxNames];

static void RemoveScratch()
{
    for (const std::string& path : Written)
        if (!path.empty()) unlink(path.c_str());
    rmdir(Scratch);
}

static void MakeScratch()
{
    struct stat shm;
    bool inMemory = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0;
    std::snprintf(Scratch, sizeof Scratch, "%s/benice-fuzz-XXXXXX", inMemory ? "/dev/shm" : "/tmp");
    if (!mkdtemp(Scratch)) {
        std::perror("fuzz harness: scratch directory");
        std::abort();
    }
    std::atexit(RemoveScratch);
    // The player's loader keeps some formats in work files of TMPDIR while it converts
    // them: those go to memory too.
    setenv("TMPDIR", Scratch, 1);
}

const char* WriteInput(const char* name, const uint8_t* data, size_t size)
{
    if (!Scratch[0]) MakeScratch();
    const std::string path = std::string(Scratch) + "/" + name;
    std::string* const end = std::end(Written);
    std::string* slot = std::find(std::begin(Written), end, path);
    if (slot == end) slot = std::find(std::begin(Written), end, std::string());
    if (slot == end) {
        std::fputs("fuzz harness: too many input names\n", stderr);
        std::abort();
    }
    int& fd = WrittenFile[slot - std::begin(Written)];
    if (slot->empty()) {
        *slot = path;  // set once, so the paths handed out stay valid
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("fuzz harness: creating the input file");
            std::abort();
        }
    }
    // A longer file than the last one is grown by the write itself.
    size_t& had = WrittenSize[slot - std::begin(Written)];
    if (pwrite(fd, data, size, 0) != ssize_t(size) || (size < had && ftruncate(fd, off_t(size)) != 0)) {
        std::perror("fuzz harness: writing the input");
        std::abort();
    }
    had = size;
    return slot->c_str();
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

void OpenSoundSystem()
{
    static bool virtualTime;
    if (!virtualTime) {
        HostBeginVirtual(70);
        virtualTime = true;
    }
    if (MusicOutput != OutputClosed) return;
    MusicSetDefaults();
    MusicSettings.MixingRate = 11025;  // the lowest offered rate: the most runs a second
    MusicInit();
}

static FileReader PickedReader;
static const char* PickedPath;
static uint8_t PickedVariant;

void ReadWithOneOf(const FileReader* readers, size_t count, const uint8_t* data, size_t size)
{
    if (size < 1) return;
    PickedReader = readers[data[0] % count];
    PickedVariant = uint8_t(data[0] / count);
    PickedPath = WriteInput("input.dat", data + 1, size - 1);
    // The readers complete any file that is there, however short: none may end the program.
    if (!RunUntilExit([] { PickedReader(PickedPath, PickedVariant); })) __builtin_trap();
}
