// Data files and the run-time error report, the same on every host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

[[noreturn]] static void OpenFailed(const char* name, int code, const char* reason)
{
    std::string what = std::string("cannot open \"") + name + "\": " + reason;
    ErrorReport(code, what.c_str(), code);
}

// Not blocking: a pipe or a device in a data file's place is refused, not waited on. A
// directory opens, and its first read says what it is.
DataFile* OpenDataFile(const char* name)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) OpenFailed(name, errno, std::strerror(errno));
    struct stat st;
    int code = fstat(fd, &st) != 0 ? errno : 0;
    bool readable = !code && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    FILE* f = readable ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (readable) code = errno;
        close(fd);
        if (!code) OpenFailed(name, EINVAL, "Not a regular file");
        OpenFailed(name, code, std::strerror(code));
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
