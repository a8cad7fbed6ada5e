// The sound server's own names for its outputs, for choosing a device by either name.
#pragma once
#include <string>
#include <vector>

struct SoundServerSink {
    std::string Name;         // the server's, e.g. alsa_output.pci-0000_00_1f.3.analog-stereo
    std::string Description;  // what SDL and the set-up screen call it
};
// Asked of the running PulseAudio or PipeWire server; none without one, or after a second.
std::vector<SoundServerSink> SoundServerSinks();
