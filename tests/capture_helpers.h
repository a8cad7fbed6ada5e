// Shared by the capture tests: listing a directory, setting the DAC, a file size limit,
// a machine run in a child process.
#pragma once
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform_helpers.h"

inline std::vector<std::string> ListDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    PortOut(0x3C8, index);
    PortOut(0x3C9, r);
    PortOut(0x3C9, g);
    PortOut(0x3C9, b);
}

// Files may grow to `bytes` and no further: a write past it fails with EFBIG, as a full
// disk fails with ENOSPC, instead of ending the process.
inline void LimitFileSize(rlim_t bytes)
{
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// A machine configured with `options` in a child process, then `show(error)` run there:
// the child's exit code, ConfigureMachine's when it refused, else what `show` gives; its
// message or `error` in `said`.
template <typename Show>
int RunMachine(const LauncherOptions& options, std::string& said, Show show)
{
    pid_t child = fork();
    if (child == 0) {
        std::string message;
        int code = ConfigureMachine(options, message);
        if (code == -1) code = show(message);
        WriteFile("said.txt", message);
        std::_Exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    said = ReadFile("said.txt");
    unlink("said.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
