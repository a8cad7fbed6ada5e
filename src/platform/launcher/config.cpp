// The config file: the set-up screen's last answers and the window's options, one
// `name = value` line each, as the command line's options of the same names take them.
// A line that cannot be taken is named and skipped; nothing in the file is fatal.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/launcher.h"

static const char* const SoundKeys[] = {"sound", "rate", "output"};
static const char* const WindowKeys[] = {"fullscreen", "scale", "vsync", "renderer", "screenshot-dir"};

static std::string ConfigFile;

// The user's config folder; empty when there is no home to find it in.
static std::string ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
    if (xdg && xdg[0] == '/') return xdg;
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return "";
}

std::string ConfigPath()
{
    std::string home = ConfigHome();
    return home.empty() ? "" : home + "/benice/benice.conf";
}

std::string PicturesFolder()
{
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "";
    std::string pictures = std::string(home) + "/Pictures";
    // user-dirs.dirs holds shell lines such as XDG_PICTURES_DIR="$HOME/Bilder".
    std::string config = ConfigHome();
    std::ifstream in(config.empty() ? "" : config + "/user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') pictures = value;
    }
    return pictures + "/benice";
}

static std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

static bool IsKey(const std::string& key, const char* const* keys, size_t count)
{
    return std::any_of(keys, keys + count, [&](const char* k) { return key == k; });
}

// One setting through the option parser, into `options`; false with the reason.
static bool TakeSetting(const std::string& key, const std::string& value, LauncherOptions& options, std::string& why)
{
    std::string option = "--" + key, home;
    std::vector<const char*> argv = {"benice", option.c_str()};
    if (key == "fullscreen") {
        if (value != "on" && value != "off") {
            why = "invalid value '" + value + "' for fullscreen (on or off)";
            return false;
        }
        if (value == "off") return true;
    } else if (key == "screenshot-dir" && value.rfind("~/", 0) == 0 && std::getenv("HOME")) {
        home = std::getenv("HOME") + value.substr(1);
        argv.push_back(home.c_str());
    } else {
        argv.push_back(value.c_str());
    }
    LauncherOptions taken = options;
    std::string message;
    if (ParseLauncherOptions(int(argv.size()), argv.data(), taken, message) != -1) {
        why = message.substr(0, message.find('\n'));
        if (why.rfind("benice: ", 0) == 0) why.erase(0, 8);
        return false;
    }
    taken.Given = options.Given;  // what the command line gave, and nothing else
    options = taken;
    return true;
}

void ApplyConfig(LauncherOptions& options, std::string& warnings)
{
    LauncherOptions remembered;
    ConfigFile = ConfigPath();
    std::ifstream in(ConfigFile);
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        std::string key = Trim(line.substr(0, eq)), value = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
        std::string why;
        bool sound = IsKey(key, SoundKeys, std::size(SoundKeys));
        bool window = IsKey(key, WindowKeys, std::size(WindowKeys));
        if (eq == std::string::npos) why = "not a setting (name = value)";
        else if (!sound && !window) why = "unknown setting '" + key + "'";
        else if (std::find(options.Given.begin(), options.Given.end(), "--" + key) != options.Given.end()) continue;
        // The answers are the screen's starting point; given on the command line they skip it.
        else TakeSetting(key, value, sound ? remembered : options, why);
        if (!why.empty())
            warnings += "benice: " + ConfigFile + ":" + std::to_string(number) + ": " + why + "; the line is skipped\n";
    }
    options.Last = {remembered.Sound, remembered.Rate, remembered.Bits, remembered.Channels};
    options.RememberAnswers = !ConfigFile.empty();
}

// The answers in the file's own lines, the rest of it as it was; written whole, then
// put in place, so that a run that fails meanwhile leaves the old file.
bool RememberSoundAnswers(const std::string& sound, uint32_t rate, uint8_t bits, uint8_t channels, std::string& error)
{
    if (ConfigFile.empty()) return true;
    std::string values[] = {sound, std::to_string(rate),
                            std::to_string(bits) + "," + (channels == 1 ? "mono" : "stereo")};
    std::ifstream in(ConfigFile);
    std::ostringstream out;
    bool written[3] = {};
    std::string line;
    while (std::getline(in, line)) {
        std::string key = Trim(line.substr(0, line.find('=')));
        size_t i = std::find(std::begin(SoundKeys), std::end(SoundKeys), key) - std::begin(SoundKeys);
        if (i < 3 && line.find('=') != std::string::npos) {
            if (!written[i]) out << SoundKeys[i] << " = " << values[i] << "\n";
            written[i] = true;
        } else {
            out << line << "\n";
        }
    }
    if (out.tellp() == 0) out << "# benice: the set-up screen's last answers and the window's options\n";
    for (size_t i = 0; i < 3; i++)
        if (!written[i]) out << SoundKeys[i] << " = " << values[i] << "\n";
    std::string dir = ConfigFile.substr(0, ConfigFile.rfind('/'));
    std::string parent = dir.substr(0, dir.rfind('/'));
    mkdir(parent.c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    std::string work = ConfigFile + "." + std::to_string(getpid()) + ".new";
    FILE* f = std::fopen(work.c_str(), "we");
    bool ok = f && std::fputs(out.str().c_str(), f) >= 0;
    ok = f && std::fclose(f) == 0 && ok;
    if (ok && std::rename(work.c_str(), ConfigFile.c_str()) == 0) return true;
    error = "cannot remember the set-up answers in \"" + ConfigFile + "\": " + std::strerror(errno);
    std::remove(work.c_str());
    return false;
}
