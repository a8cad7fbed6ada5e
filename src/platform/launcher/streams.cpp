// The standard descriptors: held open when the program is started without them, and what
// the launcher itself says on them, checked as every other write.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/launcher.h"

void HoldStandardDescriptors()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one: what we open next cannot take it.
        int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

int LauncherSay(int code, const std::string& message)
{
    FILE* stream = code == 0 ? stdout : stderr;
    std::fputs(message.c_str(), stream);
    if (std::fflush(stream) == 0 && !std::ferror(stream)) return code;
    int error = errno;
    if (stream == stderr) return code;
    std::fprintf(stderr, "benice: cannot write to standard output: %s\n", std::strerror(error));
    return 1;
}
