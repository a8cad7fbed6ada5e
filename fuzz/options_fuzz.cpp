// The command line: the input split at zero bytes into arguments after the program name.
// Every command line either runs the show with options in their ranges, or ends with 0
// (--help, --version) or 2 and a message.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/launcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words(1, "benice");
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = text + size;
    for (;;) {
        const char* zero = static_cast<const char*>(std::memchr(text, 0, size_t(end - text)));
        words.emplace_back(text, zero ? zero : end);
        if (!zero) break;
        text = zero + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    LauncherOptions options;
    std::string message;
    int code = ParseLauncherOptions(int(argv.size()), argv.data(), options, message);
    if (code == -1) {
        if (!message.empty() || options.Fps < 1 || options.Fps > 1000) __builtin_trap();
    } else if ((code != 0 && code != 2) || message.empty()) {
        __builtin_trap();
    }
    return 0;
}
