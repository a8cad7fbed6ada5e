// What a viewer sees and hears of a live run, timed from outside the program: the X
// server's damage events on the benice window, and the sound of a PulseAudio sink
// recorded through its monitor. bench/live/av-sync runs it; see there.
//
//   avprobe resize W H                 the benice window to W x H (no window manager)
//   avprobe record DIR MONITOR SECONDS damage.txt, sound.raw and sound-times.txt in DIR,
//                                      until the window is gone or SECONDS have passed
//   avprobe analyse DIR MODULE TRACE   a row's first frame on screen against its sound
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <unistd.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <time.h>
#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

static uint64_t Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

static int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

static Window FindWindow(Display* display, Window under)
{
    char* name = nullptr;
    if (XFetchName(display, under, &name) && name) {
        bool found = std::strcmp(name, "benice") == 0;
        XFree(name);
        if (found) return under;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; i++) found = FindWindow(display, children[i]);
        if (children) XFree(children);
    }
    return found;
}

static int Resize(int width, int height)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    for (int i = 0; i < 500; i++) {
        if (Window w = FindWindow(display, DefaultRootWindow(display))) {
            XMoveResizeWindow(display, w, 0, 0, unsigned(width), unsigned(height));
            XSync(display, False);
            return 0;
        }
        usleep(20000);
    }
    std::fprintf(stderr, "avprobe: no benice window\n");
    return 1;
}

static std::atomic<bool> Done;
// The monitor's fragment, which the sink then plays in blocks of (5 ms).
constexpr unsigned ReadFrames = 220;

// One line per damage event: the steady time it arrived, and the damaged area.
static void WatchDamage(const std::string& dir, uint64_t end)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XSetErrorHandler(IgnoreErrors);
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) return;
    FILE* out = std::fopen((dir + "/damage.txt").c_str(), "w");
    Window watched = 0;
    Damage damage = 0;
    uint64_t lastLook = 0, lastSeen = 0;
    while (Now() < end) {
        // SDL may make the window anew when it picks a renderer; follow the newest.
        if (Now() - lastLook > 20000000u) {
            lastLook = Now();
            Window w = FindWindow(display, DefaultRootWindow(display));
            if (w != watched) {
                if (damage) XDamageDestroy(display, damage);
                damage = w ? XDamageCreate(display, w, XDamageReportRawRectangles) : 0;
                watched = w;
            }
            // Gone for good, not just made anew.
            if (w) lastSeen = Now();
            if (lastSeen && !w && Now() - lastSeen > 1000000000u) break;
        }
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == eventBase + XDamageNotify) {
                auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
                std::fprintf(out, "%llu %d %d %d %d\n", (unsigned long long)Now(), d->area.x, d->area.y, d->area.width,
                             d->area.height);
            }
        }
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, 1);
    }
    std::fclose(out);
    XCloseDisplay(display);
    Done = true;
}

// The monitor's samples, and for each block read the steady time its last sample was
// played into the sink: the time of reading less what the server still held (also
// written, in microseconds).
static void RecordSound(const std::string& dir, const std::string& monitor, uint64_t end)
{
    pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
    pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), ReadFrames * 4};
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "avprobe", PA_STREAM_RECORD, monitor.c_str(), "monitor", &spec, nullptr, &attr, &error);
    if (!s) {
        std::fprintf(stderr, "avprobe: cannot record %s: %s\n", monitor.c_str(), pa_strerror(error));
        return;
    }
    FILE* raw = std::fopen((dir + "/sound.raw").c_str(), "wb");
    FILE* times = std::fopen((dir + "/sound-times.txt").c_str(), "w");
    static int16_t block[ReadFrames * 2];
    uint64_t frames = 0;
    while (Now() < end && !Done) {
        if (pa_simple_read(s, block, sizeof block, &error) < 0) break;
        uint64_t now = Now();
        pa_usec_t latency = pa_simple_get_latency(s, &error);
        std::fwrite(block, sizeof block, 1, raw);
        frames += ReadFrames;
        std::fprintf(times, "%llu %llu %llu\n", (unsigned long long)frames, (unsigned long long)(now - latency * 1000),
                     (unsigned long long)latency);
    }
    std::fclose(raw);
    std::fclose(times);
    pa_simple_free(s);
}

// The program's stream as its player makes it: six ticks of silence, then the module a
// tick at a time; and the sample where every row starts.
struct RowStart {
    int Position, Row;
    uint64_t Sample;
};
static bool Render(const std::string& module, uint64_t seconds, std::vector<float>& mono, std::vector<RowStart>& rows)
{
    xmp_context c = xmp_create_context();
    if (xmp_load_module(c, const_cast<char*>(module.c_str())) != 0 || xmp_start_player(c, 44100, 0) != 0) return false;
    xmp_set_player(c, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
    mono.assign(6 * 882, 0.0f);
    while (mono.size() < seconds * 44100 && xmp_play_frame(c) == 0) {
        xmp_frame_info f;
        xmp_get_frame_info(c, &f);
        if (f.frame == 0) rows.push_back({f.pos, f.row, mono.size()});
        const int16_t* b = static_cast<const int16_t*>(f.buffer);
        for (int i = 0; i < f.buffer_size / 4; i++) mono.push_back(float(b[2 * i]) + float(b[2 * i + 1]));
    }
    xmp_end_player(c);
    xmp_release_module(c);
    xmp_free_context(c);
    return true;
}

static double Correlate(const std::vector<float>& a, size_t at, const std::vector<float>& b, size_t from, size_t n, size_t step)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; i += step) {
        double x = a[at + i], y = b[from + i];
        ab += x * y, aa += x * x, bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

static double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[size_t(p * double(v.size() - 1) + 0.5)];
}

static int Analyse(const std::string& dir, const std::string& module, const std::string& tracePath)
{
    // The recording, and where in it the program's stream begins.
    std::vector<float> heard;
    {
        std::ifstream in(dir + "/sound.raw", std::ios::binary);
        int16_t s[2];
        while (in.read(reinterpret_cast<char*>(s), 4)) heard.push_back(float(s[0]) + float(s[1]));
    }
    std::vector<float> stream;
    std::vector<RowStart> rows;
    if (!Render(module, heard.size() / 44100 + 2, stream, rows)) return 1;
    const size_t probeAt = 6 * 882 + 5 * 44100, probe = 16384;
    if (stream.size() < probeAt + probe || heard.size() < probeAt + probe) {
        std::fprintf(stderr, "avprobe: the recording is too short\n");
        return 1;
    }
    size_t best = 0;
    double bestScore = -1;
    for (size_t d = 0; d + probeAt + probe <= heard.size(); d += 4) {
        double score = Correlate(heard, d + probeAt, stream, probeAt, probe, 16);
        if (score > bestScore) bestScore = score, best = d;
    }
    size_t from = best > 8 ? best - 8 : 0;
    for (size_t d = from; d <= best + 8 && d + probeAt + probe <= heard.size(); d++) {
        double score = Correlate(heard, d + probeAt, stream, probeAt, probe, 1);
        if (score > bestScore || d == from) bestScore = score, best = d;
    }
    size_t offset = best;
    double maxDiff = 0;
    for (size_t i = 0; i < probe; i++) maxDiff = std::max(maxDiff, double(std::fabs(heard[offset + probeAt + i] - stream[probeAt + i])));

    // The steady time of recorded sample 0, by each block read. The sink plays in blocks
    // of the monitor's fragment (asked for below), and hands each to the monitor as it
    // begins to play it: a block read at once, at T, began to be heard at T. (pa_simple
    // gives a monitor's negative latency as 0; a block read later than that, from a
    // backlog, is left out: the backlog's figure at the start of a recording is not
    // right.) The sink's clock may run a little off the steady one (the null sink's block
    // time is rounded to whole microseconds), so a row is timed by the blocks within a
    // second of it, not by one origin for the whole run.
    std::vector<double> origins, readAt;
    std::vector<uint64_t> originAt;
    {
        std::ifstream in(dir + "/sound-times.txt");
        unsigned long long frames, ns, latency;
        while (in >> frames >> ns >> latency) {
            readAt.push_back(double(ns));
            if (latency != 0) continue;
            origins.push_back(double(ns) - double(frames - ReadFrames) * 1e9 / 44100);
            originAt.push_back(frames);
        }
    }
    if (origins.empty()) {
        std::fprintf(stderr, "avprobe: the monitor was never read at once\n");
        return 1;
    }
    auto soundOrigin = [&](uint64_t sample) {
        auto from = std::lower_bound(originAt.begin(), originAt.end(), sample > 44100 ? sample - 44100 : 0);
        auto to = std::upper_bound(originAt.begin(), originAt.end(), sample + 44100);
        if (to - from < 20) from = originAt.begin(), to = originAt.end();
        return Percentile(std::vector<double>(origins.begin() + (from - originAt.begin()), origins.begin() + (to - originAt.begin())), 0.5);
    };
    std::vector<double> gaps;
    for (size_t i = 1; i < readAt.size(); i++) gaps.push_back((readAt[i] - readAt[i - 1]) / 1e6);

    // Presents, one damage event each (events within 0.3 ms of each other are one).
    std::vector<double> presents;
    {
        std::ifstream in(dir + "/damage.txt");
        unsigned long long ns;
        int x, y, w, h;
        double last = -1e18;
        while (in >> ns >> x >> y >> w >> h) {
            if (double(ns) - last > 300000) presents.push_back(double(ns));
            last = double(ns);
        }
    }
    // The frames drawn, as the program's trace lists them.
    struct Frame {
        double Ms;
        int Position, Row;
    };
    std::vector<Frame> frames;
    {
        std::ifstream in(tracePath);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::stringstream s(line);
            std::string f[5];
            for (auto& v : f) std::getline(s, v, ',');
            frames.push_back({std::atof(f[1].c_str()), std::atoi(f[3].c_str()), std::atoi(f[4].c_str())});
        }
    }
    // Which frame each present showed: the program's present log has, per present, the
    // steady time the frame's drawing began (the first is the trace's time 0) and the time
    // its present returned. The X server's damage event comes as the present finishes:
    // the one nearest its return (within 3 ms) is the frame's time on screen.
    std::vector<double> shownAt(frames.size(), NAN);
    std::vector<bool> presented(frames.size(), false);
    size_t logged = 0, matched = 0, skipped = 0, unchanged = 0;
    {
        std::ifstream in(dir + "/presents.txt");
        unsigned long long drawn, returned, origin = 0;
        size_t i = 0, j = 0;
        if (in.peek() == '#') in.ignore(1 << 20, '\n');  // how the program presents
        // The trace's time 0, which the first line of presents need not be.
        std::string firstLine = "# first frame drawn at ";
        if (in.peek() == '#') {
            std::string line;
            std::getline(in, line);
            if (line.rfind(firstLine, 0) == 0) origin = std::stoull(line.substr(firstLine.size()));
        }
        while (in >> drawn >> returned) {
            if (!origin) origin = drawn;
            logged++;
            double ms = double(drawn - origin) / 1e6;
            while (i < frames.size() && frames[i].Ms < ms - 0.002) i++;
            if (i == frames.size()) break;
            presented[i] = true;
            while (j + 1 < presents.size() && presents[j + 1] <= double(returned)) j++;
            size_t near = j;
            if (j + 1 < presents.size() && std::fabs(presents[j + 1] - double(returned)) < std::fabs(presents[j] - double(returned)))
                near = j + 1;
            if (near < presents.size() && std::fabs(presents[near] - double(returned)) < 3e6) {
                shownAt[i] = presents[near];
                matched++;
            }
        }
        // A frame not presented is seen with the next one that was. One presented with
        // no damage changed nothing on the screen (the program sends only changed rows):
        // its picture cannot be timed.
        for (size_t k = frames.size(); k-- > 0;) {
            if (presented[k] && std::isnan(shownAt[k])) unchanged++;
            if (!presented[k] && k + 1 < frames.size()) shownAt[k] = shownAt[k + 1], skipped++;
        }
    }
    std::vector<double> seen;
    size_t r = 0, untimed = 0;
    for (size_t i = 1; i < frames.size(); i++) {
        if (frames[i].Position == frames[i - 1].Position && frames[i].Row == frames[i - 1].Row) continue;
        while (r < rows.size() && !(rows[r].Position == frames[i].Position && rows[r].Row == frames[i].Row)) r++;
        if (r >= rows.size()) break;
        if (std::isnan(shownAt[i])) {
            untimed++;
            r++;
            continue;
        }
        double heardAt = soundOrigin(rows[r].Sample + offset) + double(rows[r].Sample + offset) * 1e9 / 44100;
        seen.push_back((shownAt[i] - heardAt) / 1e6);
        r++;
    }
    std::printf("stream found at recorded sample %zu (correlation %.6f, largest difference %.0f)\n", offset, bestScore, maxDiff);
    std::printf("monitor blocks of %u frames read %.2f ms apart (median; the sink's block is %.2f ms)\n", ReadFrames,
                Percentile(gaps, 0.5), ReadFrames * 1e3 / 44100);
    std::printf("frames %zu, damage events %zu, presents logged %zu, matched to a damage event %zu, "
                "changing nothing on screen %zu, frames seen only with a later one %zu\n",
                frames.size(), presents.size(), logged, matched, unchanged, skipped);
    std::printf("rows whose first frame changed nothing on screen (not timed): %zu\n", untimed);
    std::printf("rows %zu: first frame on screen minus row heard, ms: median %.1f, p5 %.1f, p95 %.1f, min %.1f, max %.1f\n",
                seen.size(), Percentile(seen, 0.5), Percentile(seen, 0.05), Percentile(seen, 0.95), Percentile(seen, 0.0),
                Percentile(seen, 1.0));
    return 0;
}

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "resize" && argc == 4) return Resize(std::atoi(argv[2]), std::atoi(argv[3]));
    if (command == "record" && argc == 5) {
        uint64_t end = Now() + uint64_t(std::atof(argv[4]) * 1e9);
        std::thread damage(WatchDamage, std::string(argv[2]), end);
        RecordSound(argv[2], argv[3], end);
        damage.join();
        return 0;
    }
    if (command == "analyse" && argc == 5) return Analyse(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: avprobe resize W H | record DIR MONITOR SECONDS | analyse DIR MODULE TRACE\n");
    return 2;
}
