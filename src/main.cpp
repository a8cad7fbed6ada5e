/*
 * Runs the show only if option parsing and then machine setup return negative codes; otherwise
 * prints the message and returns the code.
 */
#include <cstdio>
#include <string>

#include "platform/launcher.h"
#include "sequencer/runshow.h"

int main(int argc, char** argv)
{
    LauncherOptions options;
    std::string message;
    int code = ParseLauncherOptions(argc, argv, options, message);
    if (code < 0) code = ConfigureMachine(options, message);
    if (code >= 0) {
        std::fputs(message.c_str(), code == 0 ? stdout : stderr);
        return code;
    }
    return RunShow();
}
