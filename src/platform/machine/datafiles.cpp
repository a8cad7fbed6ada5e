// Data files and the run-time error report, the same on every host.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine/report.h"

static void (*FatalCleanup)();

void HostSetFatalCleanup(void (*cleanup)()) { FatalCleanup = cleanup; }

void RunFatalCleanup()
{
    if (FatalCleanup) FatalCleanup();
}

struct DataFile {
    FILE* File;
    std::string Name;
};

[[noreturn]] static void ErrorReport(int code, const char* what, int openError)
{
    RunFatalCleanup();
    HostShutdownDisplay();
    code = HostErrorCode(code);
    std::fprintf(stderr, "Runtime error %d: %s\n", code, what);
    if (openError) HostDataFileHint(openError);
    // An exit status holds 1 to 255; anything else still must not read as success.
    std::exit(code >= 1 && code <= 255 ? code : 1);
}

DataFile* OpenDataFile(const char* name)
{
    FILE* f = std::fopen(name, "rb");
    if (!f) {
        int code = errno;
        std::string what = std::string("cannot open \"") + name + "\": " + std::strerror(code);
        ErrorReport(code, what.c_str(), code);
    }
    return new DataFile{f, name};
}

[[noreturn]] static void ReadFailed(DataFile* file)
{
    int code = errno ? errno : EIO;
    std::string what = "cannot read \"" + file->Name + "\": " + std::strerror(code);
    CloseDataFile(file);  // the report exits; nothing of the file may outlive it
    RunTimeError(code, what.c_str());
}

int ReadDataByte(DataFile* file)
{
    int c = std::getc(file->File);
    if (c == EOF && std::ferror(file->File)) ReadFailed(file);
    return c == EOF ? -1 : c;
}

size_t ReadDataBytes(DataFile* file, uint8_t* buffer, size_t count)
{
    size_t n = std::fread(buffer, 1, count, file->File);
    if (n < count && std::ferror(file->File)) ReadFailed(file);
    return n;
}

void CloseDataFile(DataFile* file)
{
    std::fclose(file->File);
    delete file;
}

void RunTimeError(int code, const char* what) { ErrorReport(code, what, 0); }
