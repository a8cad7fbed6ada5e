// The show in a web page: the page starts it with the arguments of its address.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/web/web.h"
#include "sequencer/runshow.h"

static bool ParseNumber(const char* text, uint64_t max, uint64_t& value)
{
    if (!text || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != 0 || v > max) return false;
    value = v;
    return true;
}

bool ParseWebOptions(int argc, const char* const* argv, WebOptions& options, std::string& error)
{
    for (int i = 1; i < argc; i++) {
        std::string name = argv[i];
        uint64_t n = 0;
        if (name == "--virtual") {
            options.Virtual = true;
            continue;
        }
        const char* value = i + 1 < argc ? argv[++i] : nullptr;
        if (name == "--seed" && ParseNumber(value, UINT64_MAX, n)) {
            options.HasSeed = true;
            options.Seed = n;
        } else if (name == "--press-key-at" && ParseNumber(value, INT64_MAX, n)) {
            options.PressKeyAt = int64_t(n);
        } else if (name == "--fps" && ParseNumber(value, 1000, n) && n >= 1) {
            options.Fps = uint32_t(n);
        } else {
            error = "benice: invalid option '" + name + (value ? std::string(" ") + value : "") + "'";
            return false;
        }
    }
    return true;
}

int main(int argc, char** argv)
{
    WebOptions options;
    std::string error;
    if (!ParseWebOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    WebConfigure(options);
    // main has long returned to the page by the time the show ends: end the run here.
    std::exit(RunShow());
}
