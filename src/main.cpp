/*
 * Settles the options and the machine, then runs the show, whose result becomes the exit status.
 */
#include <cstdio>
#include <string>

#include "platform/launcher.h"
#include "sequencer/runshow.h"

int main(int argc, char** argv)
{
    HoldStandardDescriptors();
    LauncherOptions options;
    std::string message;
    int code = ParseLauncherOptions(argc, argv, options, message);
    // Negative means carry on; a code of 0 already ends the launch, skipping configuration and
    // show.
    if (code < 0) {
        std::string warnings;
        ApplyConfig(options, warnings);
        std::fputs(warnings.c_str(), stderr);
    }
    if (code < 0) code = ConfigureMachine(options, message);
    if (code >= 0) return LauncherSay(code, message);
    return RunShow();
}
