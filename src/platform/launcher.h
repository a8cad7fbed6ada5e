// The launcher's options: they configure the machine only, never the show.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LauncherOptions {
    std::string DataDir;
    uint32_t Fps = 70;
    bool FpsMax = false;
    bool FpsDisplay = false;      // one frame per display refresh
    bool Fullscreen = false;
    bool IntegerScale = false;    // --scale integer
    bool Vsync = true;
    std::string Renderer;         // --renderer: empty for the choice at start
    bool HasSeed = false;
    uint64_t Seed = 0;
    bool Headless = false;
    std::string FramesDir;
    std::string RecordFile;
    uint32_t RecordWidth = 1600, RecordHeight = 1200;  // the upscaled formats' picture
    int32_t Crf = -1;                                   // the encoder's rate factor; -1: its default
    std::string Codec;                                  // --codec: empty for the container's default
    std::string Quality;                                // --quality: empty for the default
    bool Lossless = false;                              // native-size lossless archive (.mkv)
    int64_t EncoderTimeout = -1;                        // --encoder-timeout seconds; -1: the default
    bool Overwrite = false;                             // --record and --frames replace what is there
    std::string TraceFile;
    std::string ChecksumsFile;
    int64_t PressKeyAt = -1;      // frame boundary that gets a key; -1: none
    uint64_t FailAllocation = 0;  // the n-th 64000-byte block fails; 0: none
    // The set-up screen's answers; any of them given skips the screen.
    std::string Sound;            // "auto", "none" or a device's name; empty: the default
    uint32_t Rate = 0;            // mixing rate; 0: the default
    uint8_t Bits = 0;             // 16 or 8; 0: the default
    uint8_t Channels = 0;         // 2 or 1; 0: the default
    std::string ScreenshotDir;    // --screenshot-dir: empty for where benice was started
    // The set-up screen's last answers, from the config file: where the screen starts.
    struct {
        std::string Sound;
        uint32_t Rate = 0;
        uint8_t Bits = 0, Channels = 0;
    } Last;
    bool RememberAnswers = false;   // the screen's answers go back into the config file
    std::vector<std::string> Given;  // the options the command line gave, as --name
};

// -1 when the show is to run; otherwise the exit code, with `message` for the user
// (--help and --version: 0 on stdout; a bad command line: 2 on stderr).
int ParseLauncherOptions(int argc, const char* const* argv, LauncherOptions& options, std::string& message);

// Brings the machine up as the options say. -1 when the show is to run, otherwise the
// exit code with `message` for stderr.
int ConfigureMachine(const LauncherOptions& options, std::string& message);

std::string LauncherHelp();

// The renderers --renderer takes on this machine, as "auto, opengl, software", and
// whether `name` is one of them; SDL_RENDER_DRIVER takes them but auto.
std::string RendererChoices(bool withAuto);
bool IsRenderer(const std::string& name, bool withAuto);

// --sound NAME: the device the name means (auto, none or SDL's name) and -1; 0 with the
// list of devices in `message` for "help"; 2 with the list when the name is none of them.
int ChooseSoundDevice(const std::string& asked, std::string& device, std::string& message);

// The set-up screen's answers of `options`, for the sound system (host.h): -1, or the
// exit code with `message` as ChooseSoundDevice gives them.
int TakeSoundAnswers(const LauncherOptions& options, bool live, std::string& message);

// The files the show reads from its data folder, and whether they are all there.
constexpr int ShowDataFileCount = 15;
extern const char* const ShowDataFiles[ShowDataFileCount];
bool ShowDataFilesPresent();
// A live run's display: -1 when a window may open, otherwise 1 with `message`.
int CheckDisplay(std::string& message);

// The config file, $XDG_CONFIG_HOME/benice/benice.conf (~/.config/benice/...); empty
// when there is no home to find it in.
std::string ConfigPath();
// Where screenshots go unless told: benice/ in the user's pictures folder (XDG_PICTURES_DIR
// of user-dirs.dirs, or ~/Pictures); empty when there is no home to find it in.
std::string PicturesFolder();
// Its settings into `options` where the command line did not give them, the set-up
// answers into `options.Last`; a line that cannot be taken goes into `warnings`.
void ApplyConfig(LauncherOptions& options, std::string& warnings);
// The set-up screen's answers into the config file, the rest of the file kept.
bool RememberSoundAnswers(const std::string& sound, uint32_t rate, uint8_t bits, uint8_t channels, std::string& error);

// First of all: descriptors 0-2 that are closed are held open on /dev/null, so that no
// file or socket the program opens takes their place.
void HoldStandardDescriptors();
// Writes `message` as ParseLauncherOptions or ConfigureMachine gave it (stdout for 0,
// stderr otherwise) and gives the exit code: 1 when the help could not be written.
int LauncherSay(int code, const std::string& message);
