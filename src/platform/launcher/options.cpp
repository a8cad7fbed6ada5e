// The command line: each option checked and taken, or refused with the reason.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "music/settings.h"
#include "platform/capture/record_format.h"
#include "platform/launcher.h"

// Turns the command line into LauncherOptions in two passes. The loop splits each argument into
// name and value, checks the value by itself and stores it; the checks after the loop then judge
// combinations, so the order in which options are typed does not matter there. The first refusal
// ends the parse with its reason in `message`, and options stored up to then stay stored. The
// result is -1 to go on, 0 when the message is the answer asked for, and 2 for a usage error.
static bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& value)
{
    // strtoull would skip leading blanks and take a sign, turning "-1" into a huge number, so the
    // first character must be a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    // strtoull reports overflow through errno and leaves it alone on success, so an old error has
    // to be cleared first.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // Trailing text such as "12x" leaves `end` short of the terminator. `value` is written on
    // success alone.
    if (errno != 0 || *end != 0 || v > max) return false;
    value = v;
    return true;
}

int ParseLauncherOptions(int argc, const char* const* argv, LauncherOptions& options, std::string& message)
{
    const std::string usage = "\nTry 'benice --help' for more information.\n";
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Must come before the prefix test, which would refuse a single dash.
        if (arg == "-h") arg = "--help";
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            message = "benice: unexpected argument '" + arg + "'" + usage;
            return 2;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        // The first '=' splits, so "--data=a=b" gives the value "a=b". "--data=" counts as an
        // inline value that is empty, and does not take the next argument instead.
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }

        static const char* const Flags[] = {"--fullscreen", "--headless", "--help", "--version", "--lossless",
                                            "--overwrite"};
        static const char* const Valued[] = {"--data",   "--fps",   "--seed",         "--frames",
                                             "--record", "--trace", "--checksums", "--press-key-at",
                                             "--fail-allocation", "--scale",  "--vsync", "--renderer",
                                             "--record-size", "--crf", "--codec", "--quality", "--sound", "--rate", "--output",
                                             "--encoder-timeout", "--screenshot-dir"};
        // Names must match in full; abbreviations are unknown options. A name added to either
        // table also needs its branch below: a valued one without it would end in the path branch
        // and be dropped silently.
        bool isFlag = false, isValued = false;
        for (const char* f : Flags) isFlag |= name == f;
        for (const char* v : Valued) isValued |= name == v;
        if (!isFlag && !isValued) {
            message = "benice: unknown option '" + name + "'" + usage;
            return 2;
        }
        if (isFlag && inlineValue) {
            message = "benice: option '" + name + "' takes no value" + usage;
            return 2;
        }
        if (isValued && !inlineValue) {
            if (i + 1 >= argc) {
                message = "benice: option '" + name + "' needs a value" + usage;
                return 2;
            }
            // The next argument is taken whatever it looks like: "--data --headless" names a
            // folder "--headless". Advancing `i` keeps the loop from reading it again as an
            // option.
            value = argv[++i];
        }
        // Recorded before the value is checked, and once for each time the option appears.
        options.Given.push_back(name);
        // Copies `expected` into the message before returning, so callers may pass the c_str() of
        // a temporary.
        auto bad = [&](const char* expected) {
            message = "benice: invalid value '" + value + "' for " + name + " (" + expected + ")" + usage;
            return 2;
        };

        uint64_t n = 0;
        if (name == "--help") {
            message = LauncherHelp();
            return 0;
        } else if (name == "--version") {
            message = "benice " BENICE_VERSION "\n";
            return 0;
        } else if (name == "--fullscreen") {
            options.Fullscreen = true;
        } else if (name == "--headless") {
            options.Headless = true;
        } else if (name == "--lossless") {
            options.Lossless = true;
        } else if (name == "--overwrite") {
            options.Overwrite = true;
        } else if (name == "--encoder-timeout") {
            if (!ParseUnsigned(value, 86400, n)) return bad("seconds from 0 (no limit) to 86400");
            options.EncoderTimeout = int64_t(n);
        } else if (name == "--record-size") {
            size_t x = value.find('x');
            uint64_t w = 0, h = 0;
            // A second 'x' fails as trailing text of the height. The smallest height needs no
            // test, as the ratio gives it: a width of 320 allows 240 alone. 1600x1200 passes,
            // since 1600 * 3 = 1200 * 4 = 4800.
            if (x == std::string::npos || !ParseUnsigned(value.substr(0, x), 2880, w) ||
                !ParseUnsigned(value.substr(x + 1), 2160, h) || w < 320 || w % 8 != 0 || w * 3 != h * 4)
                return bad("a 4:3 size from 320x240 to 2880x2160, the width a multiple of 8");
            options.RecordWidth = uint32_t(w);
            options.RecordHeight = uint32_t(h);
        } else if (name == "--crf") {
            // This is the widest range; the codec may still follow on the command line, so its own
            // limit is applied after the loop.
            if (!ParseUnsigned(value, 63, n)) return bad("a number from 0 to 63 for av1, to 51 for h264");
            options.Crf = int32_t(n);
        } else if (name == "--quality") {
            if (!RecordHasQuality(value)) return bad(RecordQualities().c_str());
            options.Quality = value;
        } else if (name == "--codec") {
            if (value != "av1" && value != "h264") return bad("av1 or h264");
            options.Codec = value;
        } else if (name == "--fps") {
            // Clears what an earlier --fps chose, so the last one wins and at most one of the two
            // is set.
            options.FpsMax = options.FpsDisplay = false;
            if (value == "max") {
                options.FpsMax = true;
            } else if (value == "display") {
                options.FpsDisplay = true;
            } else if (ParseUnsigned(value, 1000, n) && n >= 1) {
                options.FpsMax = false;
                options.Fps = uint32_t(n);
            } else {
                return bad("a number from 1 to 1000, max or display");
            }
        } else if (name == "--scale") {
            if (value != "sharp" && value != "integer") return bad("sharp or integer");
            options.IntegerScale = value == "integer";
        } else if (name == "--vsync") {
            if (value != "on" && value != "off") return bad("on or off");
            options.Vsync = value == "on";
        } else if (name == "--renderer") {
            // Handed to SDL as a hint only, so a plain name is all it may be.
            bool plain = !value.empty() && value.size() <= 32;
            for (char c : value) plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
            if (!plain || !IsRenderer(value, true)) return bad((RendererChoices(true) + " on this machine").c_str());
            // "auto" is stored as the empty string, meaning no particular driver.
            options.Renderer = value == "auto" ? "" : value;
        } else if (name == "--seed") {
            if (!ParseUnsigned(value, UINT64_MAX, n)) return bad("a number from 0");
            // Zero is a valid seed, so a separate flag tells that one was given.
            options.HasSeed = true;
            options.Seed = n;
        } else if (name == "--press-key-at") {
            // The limit keeps the cast below from going negative; ConfigureMachine and
            // FrameBoundary take a negative number as no key press.
            if (!ParseUnsigned(value, INT64_MAX, n)) return bad("a frame number from 0");
            options.PressKeyAt = int64_t(n);
        } else if (name == "--sound") {
            // The size includes the terminating zero, hence >=. Whether such a device exists is
            // not checked here; ChooseSoundDevice matches names.
            if (value.empty() || value.size() >= sizeof MusicSettings.DeviceName)
                return bad("auto, none or a device name of 1 to 127 bytes");
            options.Sound = value;
        } else if (name == "--rate") {
            bool offered = false;
            // `n` still holds the parsed number after the loop, whichever rate matched.
            for (uint32_t rate : MixingRates) offered |= ParseUnsigned(value, UINT32_MAX, n) && n == rate;
            if (!offered) return bad("11025, 22050, 32000, 44100 or 48000");
            options.Rate = uint32_t(n);
        } else if (name == "--output") {
            // Bits and mode in either order, each at most once: "16,mono", "stereo,8", "8".
            uint8_t bits = 0, channels = 0;
            // A trailing comma is refused here because the loop would stop at the end of the text
            // without seeing the empty part.
            bool valid = !value.empty() && value.back() != ',';
            for (size_t start = 0; valid && start < value.size();) {
                size_t comma = value.find(',', start);
                std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                // Unknown words also land on `channels`, but the next line refuses them.
                uint8_t& field = part == "8" || part == "16" ? bits : channels;
                // Zero means not yet given, so this must be read before the field is set: in
                // "8,16" the second part finds 8 there and is refused. "16,mono" goes from start 0
                // to 3, then to the end, giving 16 and 1; "8" leaves the channels at 0.
                valid = field == 0 && (part == "8" || part == "16" || part == "mono" || part == "stereo");
                field = part == "8" ? 8 : part == "16" ? 16 : part == "mono" ? 1 : 2;
                start = comma == std::string::npos ? value.size() : comma + 1;
            }
            if (!valid) return bad("8 or 16 and mono or stereo, e.g. 16,stereo");
            options.Bits = bits;
            options.Channels = channels;
        } else if (name == "--fail-allocation") {
            if (!ParseUnsigned(value, UINT64_MAX, n) || n == 0) return bad("a number from 1");
            options.FailAllocation = n;
        } else {
            if (value.empty()) return bad("a path");
            if (name == "--data") options.DataDir = value;
            if (name == "--frames") options.FramesDir = value;
            if (name == "--record") {
                if (RecordContainer(value).empty()) return bad("a file name ending in .mp4, .mkv or .webm");
                options.RecordFile = value;
            }
            if (name == "--trace") options.TraceFile = value;
            if (name == "--checksums") options.ChecksumsFile = value;
            if (name == "--screenshot-dir") options.ScreenshotDir = value;
        }
    }
    // An empty container stands for no recording, since the loop refuses a --record name without
    // one.
    std::string container = RecordContainer(options.RecordFile);
    // Asking for exactly 1600x1200 counts as no size given.
    bool sized = options.RecordWidth != 1600 || options.RecordHeight != 1200;
    bool coded = !options.Codec.empty(), qualified = !options.Quality.empty();
    if (container.empty() && (options.Lossless || options.Crf >= 0 || sized || coded || qualified)) {
        message = "benice: --record-size, --codec, --quality, --crf and --lossless go with --record" + usage;
        return 2;
    }
    // Zero is a real choice, no limit, so a negative number marks the option as absent.
    if (container.empty() && options.EncoderTimeout >= 0) {
        message = "benice: --encoder-timeout goes with --record" + usage;
        return 2;
    }
    if (options.Overwrite && container.empty() && options.FramesDir.empty()) {
        message = "benice: --overwrite goes with --record or --frames" + usage;
        return 2;
    }
    if (options.Lossless && (container != "mkv" || options.Crf >= 0 || sized || coded)) {
        message = "benice: --lossless records native-size .mkv files; --codec, --crf and --record-size do not apply" +
                  usage;
        return 2;
    }
    // Comes before the quality and rate factor checks, which look up limits by container and codec
    // together.
    if (!container.empty() && !RecordHasCodec(container, options.Codec)) {
        message = "benice: invalid value '" + options.Codec + "' for --codec (" + RecordCodecs(container) + " for ." +
                  container + ")" + usage;
        return 2;
    }
    if (qualified && (options.Lossless || RecordCodecOf(container, options.Codec) != "av1")) {
        message = "benice: --quality chooses the AV1 settings of .mp4 and .webm recordings; --crf sets the rate "
                  "factor of H.264" + usage;
        return 2;
    }
    // With a limit of 51, a --crf of 60 gets through the loop and is refused here.
    if (options.Crf > RecordMaxCrf(container, options.Codec)) {
        std::string codec = options.Codec.empty() ? "." + container : options.Codec;
        message = "benice: invalid value '" + std::to_string(options.Crf) + "' for --crf (0 to " +
                  std::to_string(RecordMaxCrf(container, options.Codec)) + " for " + codec + ")" + usage;
        return 2;
    }
    // The same condition makes ConfigureMachine start virtual time; keep the two in step. Virtual
    // time advances by a fixed 1/Fps for each frame, so it needs a number and not the display's
    // pace.
    bool virtualTime = options.Headless || !options.FramesDir.empty() || !options.RecordFile.empty();
    if (virtualTime && (options.FpsMax || options.FpsDisplay)) {
        message = std::string("benice: --fps ") + (options.FpsMax ? "max" : "display") +
                  " needs live time; --headless, --frames and --record need a number" + usage;
        return 2;
    }
    if (virtualTime && options.Fullscreen) {
        message = "benice: --fullscreen needs the window; --headless, --frames and --record have none" + usage;
        return 2;
    }
    return -1;
}
