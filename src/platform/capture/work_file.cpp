#include "platform/capture/work_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "platform/capture/file_io.h"

// `file` as its directory and the start of every work name beside it: `.NAME.`, with NAME
// cut so that `.NAME.PID.partial` fits in a directory entry whenever the name itself
// does. The cut keeps whole UTF-8 characters.
static void WorkPrefix(const std::string& file, std::string& dir, std::string& prefix)
{
    size_t slash = file.rfind('/');
    dir = file.substr(0, slash);
    std::string base = file.substr(slash + 1);
    // The two dots, a PID of ten digits at most, ".partial".
    constexpr size_t Longest = NAME_MAX - 2 - 10 - 8;
    if (base.size() > Longest) {
        size_t cut = Longest;
        while (cut > 0 && (uint8_t(base[cut]) & 0xC0) == 0x80) cut--;
        base.resize(cut);
    }
    prefix = "." + base + ".";
}

int WorkFile::Create(const std::string& file)
{
    std::string dir, prefix;
    WorkPrefix(file, dir, prefix);
    std::string name = dir + "/" + prefix + std::to_string(getpid()) + ".partial";
    OwnedFd fd(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.IsOpen()) return errno;
    Name = name;
    return 0;
}

int WorkFile::Commit(const std::string& file, bool replace)
{
    int moved = replace ? rename(Name.c_str(), file.c_str())
                        : renameat2(AT_FDCWD, Name.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);
    // A file system without the flag: the check is as close to the rename as it gets.
    if (moved != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
        if (access(file.c_str(), F_OK) == 0) return EEXIST;
        moved = rename(Name.c_str(), file.c_str());
    }
    if (moved != 0) return errno;
    Name.clear();
    return 0;
}

void WorkFile::Remove()
{
    if (!Name.empty()) unlink(Name.c_str());
    Name.clear();
}

// A killed process that its parent has not yet waited for is gone all the same.
static bool ProcessLives(pid_t pid)
{
    if (kill(pid, 0) != 0 && errno == ESRCH) return false;
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
    if (!f) return true;
    char state = 0;
    // pid (name) state ...: the name may hold spaces and parentheses, so read past the last ')'.
    char line[512];
    size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    if (const char* close = std::strrchr(line, ')')) state = close[1] == ' ' ? close[2] : 0;
    return state != 'Z';
}

void RemoveStaleWorkFiles(const std::string& file)
{
    std::string dir, prefix;
    WorkPrefix(file, dir, prefix);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string rest = name.substr(prefix.size());
        size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string::npos || dot > 9) continue;
        std::string number = rest.substr(0, dot), suffix = rest.substr(dot + 1);
        if (number.find_first_not_of("0123456789") != std::string::npos) continue;
        if (suffix != "partial" && suffix != "video" && suffix != "wav") continue;
        pid_t pid = pid_t(std::atol(number.c_str()));
        if (pid <= 0 || pid == getpid() || ProcessLives(pid)) continue;
        unlink((dir + "/" + name).c_str());
    }
    closedir(d);
}

bool BeginRecording(WorkFile& work, const std::string& file, bool replace, std::string& error)
{
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot record into \"" + file + "\": it is a directory";
        return false;
    }
    if (!replace && lstat(file.c_str(), &st) == 0) {
        error = "cannot record into \"" + file + "\": it exists; --overwrite replaces it";
        return false;
    }
    RemoveStaleWorkFiles(file);
    if (int e = work.Create(file); e != 0) {
        error = "cannot record into \"" + file + "\": " + std::strerror(e);
        return false;
    }
    return true;
}

bool EndRecording(WorkFile& work, const std::string& file, bool replace, uint64_t& bytes, std::string& error)
{
    struct stat st {};
    int e = work.Commit(file, replace);
    if (e == 0 && stat(file.c_str(), &st) != 0) e = errno;
    if (e != 0) {
        error = "cannot write \"" + file + "\": " + std::strerror(e);
        work.Remove();
        return false;
    }
    bytes = uint64_t(st.st_size);
    return true;
}
