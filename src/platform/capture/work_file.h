// The hidden work file a recording is written under beside the asked name: renamed onto
// it when complete, removed on every other path; and those that killed runs left behind.
#pragma once
#include <cstdint>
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

// What every recording does first: `file` is refused when it is a directory or, unless
// `replace`, exists; killed runs' work files beside it go, and `work` is created. False
// with `error` when refused.
bool BeginRecording(WorkFile& work, const std::string& file, bool replace, std::string& error);
// And last: `work` renamed onto `file`, whose size goes into `bytes`. False with `error`,
// `work` removed, when it cannot be.
bool EndRecording(WorkFile& work, const std::string& file, bool replace, uint64_t& bytes, std::string& error);
