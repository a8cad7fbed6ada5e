// The whole program with the real scenes, headless at 70 frames a second, as its own
// process so that it starts like the show, with nothing set up.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

extern char** environ;

static void BM_WholeShowProgram(benchmark::State& state)
{
    const std::string trace = "/tmp/benice-bench-trace-" + std::to_string(getpid()) + ".csv";
    const std::string data = BENICE_SOURCE_DIR "/data";
    const char* argv[] = {BENICE_BINARY, "--data", data.c_str(), "--headless", "--seed", "1",
                          "--trace", trace.c_str(), nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        auto start = std::chrono::steady_clock::now();
        pid_t pid;
        int status = 0;
        if (posix_spawn(&pid, BENICE_BINARY, &actions, nullptr, const_cast<char**>(argv), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the show did not run to its end");
            break;
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        posix_spawn_file_actions_destroy(&actions);
        // The last trace line holds the music time of the last frame.
        std::ifstream in(trace);
        std::string line, last;
        while (std::getline(in, line)) last = line;
        double show = std::stod(last.substr(last.find(',') + 1)) / 1000.0;
        state.counters["show_s"] = show;
        state.counters["x_realtime"] = show / wall;
    }
    unlink(trace.c_str());
}
BENCHMARK(BM_WholeShowProgram)->Iterations(1)->Unit(benchmark::kSecond);
