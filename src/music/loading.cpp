// Module files: read whole, checked, loaded into the module player.
#include "music/loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

// Loaded modules, so that a stale or foreign handle is refused rather than followed.
constexpr int MaxModules = 8;
static MusicModuleType* LoadedModules[MaxModules];

// The largest four-channel module: its header, 128 patterns and 31 samples of 128 KiB.
constexpr uint64_t MaxModuleBytes = 1084 + 128 * 1024 + 31 * 131072;

// Fills in `failure`; null, as LoadModule returns it then.
__attribute__((format(printf, 3, 4))) static MusicModuleType* Fail(LoadFailure& failure, int openError, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(failure.Message, sizeof failure.Message, format, args);
    va_end(args);
    failure.OpenError = openError;
    return nullptr;
}

// The player sends a pattern break beyond the last row to row 0; this module's rule is
// that the break lands on row 63 at most, so such parameters are lowered to 63 here.
static void ClampPatternBreaks(std::vector<uint8_t>& file)
{
    constexpr size_t Header = 1084, PatternBytes = 1024;
    if (file.size() < Header) return;
    static const char* const FourChannels[] = {"M.K.", "M!K!", "FLT4", "4CHN"};
    bool known = false;
    for (const char* tag : FourChannels) known = known || std::memcmp(&file[1080], tag, 4) == 0;
    if (!known) return;
    uint32_t patterns = 0;
    for (size_t i = 0; i < 128; i++)
        if (file[952 + i] + 1u > patterns) patterns = file[952 + i] + 1u;
    for (uint32_t p = 0; p < patterns; p++) {
        size_t start = Header + p * PatternBytes;
        if (start + PatternBytes > file.size()) break;
        for (size_t cell = start; cell < start + PatternBytes; cell += 4) {
            uint8_t param = file[cell + 3];
            if ((file[cell + 2] & 0x0F) == 0x0D && (param >> 4) * 10 + (param & 0x0F) > 63)
                file[cell + 3] = 0x63;
        }
    }
}

static const char* LoadErrorText(int code)
{
    switch (code) {
    case -XMP_ERROR_FORMAT: return "Unknown module format";
    case -XMP_ERROR_LOAD: return "Corrupted module file";
    case -XMP_ERROR_DEPACK: return "Unable to unpack module file";
    case -XMP_ERROR_SYSTEM: return "Out of memory";
    default: return "Invalid module file";
    }
}

// An open file, closed however the reading ends.
struct OpenFile {
    int Fd;
    ~OpenFile()
    {
        if (Fd >= 0) close(Fd);
    }
};

// The whole file, refused before any of it is read when it cannot be a module.
static bool ReadModuleFile(const char* fileName, std::vector<uint8_t>& file, LoadFailure& failure)
{
    // Not blocking: a pipe in the module's place is refused, not waited on.
    OpenFile in = {open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    int fd = in.Fd;
    if (fd < 0) {
        int error = errno;
        Fail(failure, error, "Unable to open file \"%s\": %s", fileName, std::strerror(error));
        return false;
    }
    struct stat st;
    const char* refused = nullptr;
    if (fstat(fd, &st) != 0) refused = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) refused = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode)) refused = "Not a regular file";
    else if (uint64_t(st.st_size) > MaxModuleBytes) refused = "Too large for a module";
    if (refused) {
        Fail(failure, 0, "Unable to read file \"%s\": %s", fileName, refused);
        return false;
    }
    file.resize(size_t(st.st_size));
    size_t done = 0;
    // A file that grows meanwhile is read as large as it was.
    while (done < file.size()) {
        ssize_t n = read(fd, file.data() + done, file.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int code = n < 0 ? errno : EIO;
            Fail(failure, 0, "Unable to read file \"%s\": %s", fileName, std::strerror(code));
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Whether any row can set another tempo: a tempo command, or an effect of a format
// beyond the four-channel one's, which might be one.
static bool ChangesTempo(const xmp_module* mod)
{
    for (int t = 0; t < mod->trk; t++) {
        const xmp_track* track = mod->xxt[t];
        for (int r = 0; track && r < track->rows; r++) {
            const xmp_event& e = track->event[r];
            for (const auto& [type, param] : {std::pair{e.fxt, e.fxp}, std::pair{e.f2t, e.f2p}})
                if (type > 0x0F || (type == 0x0F && param >= 0x20)) return true;
        }
    }
    return false;
}

static void FreeContext(xmp_context context, bool loaded)
{
    if (!context) return;
    if (loaded) xmp_release_module(context);
    xmp_free_context(context);
}

MusicModuleType* LoadModule(const char* fileName, ModulePlayerType* player, LoadFailure& failure)
{
    std::vector<uint8_t> file;
    if (!ReadModuleFile(fileName, file, failure)) return nullptr;
    ClampPatternBreaks(file);

    xmp_context contexts[2] = {xmp_create_context(), nullptr};
    if (!contexts[0]) return Fail(failure, 0, "Out of memory");
    int code = file.empty() ? -XMP_ERROR_FORMAT : xmp_load_module_from_memory(contexts[0], file.data(), long(file.size()));
    if (code != 0) {
        FreeContext(contexts[0], false);
        return Fail(failure, 0, "%s \"%s\"", LoadErrorText(code), fileName);
    }
    xmp_module_info info;
    xmp_get_module_info(contexts[0], &info);
    if (ChangesTempo(info.mod)) {
        contexts[1] = xmp_create_context();
        code = contexts[1] ? xmp_load_module_from_memory(contexts[1], file.data(), long(file.size())) : -XMP_ERROR_SYSTEM;
        if (code != 0) {
            FreeContext(contexts[0], true);
            FreeContext(contexts[1], false);
            return Fail(failure, 0, "%s \"%s\"", LoadErrorText(code), fileName);
        }
    }
    // After the last position the song goes on at the first, whatever its restart byte says.
    for (xmp_context context : contexts) {
        if (!context) continue;
        xmp_get_module_info(context, &info);
        info.mod->rst = 0;
    }
    // The show takes every row for 0..63; formats with longer patterns are not its module.
    bool invalid = false;
    for (int p = 0; p < info.mod->pat; p++) invalid = invalid || info.mod->xxp[p]->rows > 64;
    // A file that ends before a sample's bytes leaves that sample without data but with its
    // loop, which the player's invert-loop effect then writes into.
    bool cutOff = false;
    for (int i = 0; i < info.mod->smp; i++) cutOff = cutOff || (info.mod->xxs[i].len > 0 && !info.mod->xxs[i].data);
    int slot = -1;
    for (int i = 0; i < MaxModules && slot < 0; i++)
        if (!LoadedModules[i]) slot = i;
    if (invalid || cutOff || slot < 0) {
        FreeContext(contexts[0], true);
        FreeContext(contexts[1], true);
        if (slot < 0) return Fail(failure, 0, "Too many modules loaded");
        return Fail(failure, 0, "%s \"%s\"", invalid ? "Invalid module file" : "Corrupted module file", fileName);
    }
    uint16_t first = info.mod->len > 0 ? uint16_t(info.mod->xxo[0]) : 0;
    LoadedModules[slot] = new MusicModuleType{contexts[0], contexts[1], player, uint16_t(info.mod->chn), first};
    return LoadedModules[slot];
}

static int ModuleSlot(const MusicModuleType* module)
{
    for (int i = 0; i < MaxModules; i++)
        if (module && LoadedModules[i] == module) return i;
    return -1;
}

bool ModuleIsLoaded(const MusicModuleType* module) { return ModuleSlot(module) >= 0; }

void UnloadModule(MusicModuleType* module)
{
    int slot = ModuleSlot(module);
    if (slot < 0) return;
    LoadedModules[slot] = nullptr;
    FreeContext(module->Context, true);
    FreeContext(module->Scout, true);
    delete module;
}
