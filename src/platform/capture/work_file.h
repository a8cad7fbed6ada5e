// The hidden work file a recording is written under beside the asked name: renamed onto
// it when complete, removed on every other path; and those that killed runs left behind.
#pragma once
#include <string>

class WorkFile {
public:
    WorkFile() = default;
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    ~WorkFile() { Remove(); }
    // Creates `.NAME.PID.partial` beside `file` (NAME cut short where the whole would not
    // fit), exclusively: 0 or the system's reason.
    int Create(const std::string& file);
    const std::string& Path() const { return Name; }
    // Renamed onto `file`, which it replaces only when `replace`: 0 or the system's reason
    // (EEXIST for a file that came meanwhile).
    int Commit(const std::string& file, bool replace);
    void Remove();

private:
    std::string Name;  // empty: none
};

// Work files of killed runs beside `file` (`.NAME.PID.SUFFIX` whose process is gone) are
// removed; those of a live run are left alone.
void RemoveStaleWorkFiles(const std::string& file);
