// The whole program with the real scenes, headless at 70 frames a second, as its own
// process so that it starts like the show, with nothing set up: once without output and
// once writing every frame and the sound (--frames).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

// Runs the show with `extra` options; false when it did not run to its end.
static bool RunShow(benchmark::State& state, const std::vector<std::string>& extra)
{
    const std::string trace = "/tmp/benice-bench-trace-" + std::to_string(getpid()) + ".csv";
    std::vector<std::string> args = {BENICE_BINARY, "--data", BENICE_SOURCE_DIR "/data", "--seed", "1", "--trace", trace};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = 0;
    bool ran = posix_spawn(&pid, BENICE_BINARY, &actions, nullptr, argv.data(), environ) == 0 &&
               waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!ran) {
        state.SkipWithError("the show did not run to its end");
        unlink(trace.c_str());
        return false;
    }
    // The last trace line holds the music time of the last frame.
    std::ifstream in(trace);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    unlink(trace.c_str());
    double show = std::stod(last.substr(last.find(',') + 1)) / 1000.0;
    state.counters["show_s"] = show;
    state.counters["x_realtime"] = show / wall;
    return true;
}

static void BM_WholeShowProgram(benchmark::State& state)
{
    for (auto _ : state)
        if (!RunShow(state, {"--headless"})) break;
}
BENCHMARK(BM_WholeShowProgram)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_FramesProgram(benchmark::State& state)
{
    char dir[] = "/tmp/benice-bench-frames-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no scratch directory");
        return;
    }
    for (auto _ : state)
        if (!RunShow(state, {"--frames", dir})) break;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FramesProgram)->Iterations(1)->Unit(benchmark::kSecond);
