// --sound: the devices as the set-up screen lists them, taken by its labels, by SDL's
// names or by the sound server's own, in any case.
#include <strings.h>

#include <vector>

#include "music/settings.h"
#include "platform/launcher.h"
#include "platform/machine/sound_server.h"

namespace {
struct Choice {
    std::string Label;   // as the set-up screen shows it
    std::string Answer;  // what --sound hands on: auto, none or SDL's name
    std::string Server;  // the sound server's name, if it has one
};
}  // namespace

static std::vector<Choice> Choices()
{
    std::vector<Choice> choices{{"Autodetect", "auto", ""}};
    std::vector<SoundServerSink> sinks = SoundServerSinks();
    static char names[30][128];  // as many as the set-up screen lists
    int count = MusicDeviceNames(names, 30);
    for (int i = 0; i < count; i++) {
        Choice c{names[i], names[i], ""};
        for (const SoundServerSink& sink : sinks)
            if (sink.Description == names[i]) c.Server = sink.Name;
        choices.push_back(c);
    }
    choices.push_back({"No sound", "none", ""});
    return choices;
}

static bool Same(const std::string& a, const std::string& b) { return !a.empty() && strcasecmp(a.c_str(), b.c_str()) == 0; }

int ChooseSoundDevice(const std::string& asked, std::string& device, std::string& message)
{
    device = asked;
    if (asked == "auto" || asked == "none") return -1;
    std::vector<Choice> choices = Choices();
    std::string list;
    for (const Choice& c : choices) {
        list += "  " + c.Label;
        if (!c.Server.empty()) list += "  (" + c.Server + ")";
        else if (c.Label != c.Answer) list += "  (" + c.Answer + ")";
        list += "\n";
    }
    if (asked == "help") {
        message = "Sound devices, as the set-up screen lists them; --sound takes either name, in any case:\n" + list;
        return 0;
    }
    for (const Choice& c : choices) {
        if (Same(asked, c.Label) || Same(asked, c.Answer) || Same(asked, c.Server)) {
            device = c.Answer;
            return -1;
        }
    }
    message = "benice: invalid value '" + asked + "' for --sound; the choices are:\n" + list +
              "Try 'benice --help' for more information.\n";
    return 2;
}
