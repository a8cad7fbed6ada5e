// The program on a terminal of its own: it adds lines to what the user had and erases
// nothing, and the progress line never swallows another line.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform_helpers.h"

namespace {

const std::string Data = std::string(BENICE_SOURCE_DIR) + "/data";

struct TerminalRun {
    int Code;
    std::string Bytes;  // everything written to the terminal
};

// Runs the program with stdin, stdout and stderr on one pseudo-terminal; types `keys` once
// `ready` has appeared.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& ready = "",
                          const std::string& keys = "")
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(BENICE_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int master = -1;
    winsize size = {24, 80, 0, 0};
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        setenv("TERM", "xterm", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        alarm(60);
        execv(argv[0], argv.data());
        _exit(127);
    }
    TerminalRun r{-1, ""};
    bool typed = ready.empty();
    for (;;) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        r.Bytes.append(buffer, size_t(n));
        if (!typed && r.Bytes.find(ready) != std::string::npos) {
            EXPECT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
            typed = true;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// The lines as the terminal shows them: a carriage return goes back to the start of the
// line, ESC [ K erases the rest of it, other escape sequences take no room.
std::vector<std::string> ShownLines(const std::string& bytes)
{
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); i++) {
        char c = bytes[i];
        std::string& line = lines.back();
        if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = bytes.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
            if (end == std::string::npos) break;
            if (bytes[end] == 'K' && end == i + 2) line.erase(column);
            i = end;
        } else {
            if (column < line.size()) line[column] = c;
            else line.push_back(c);
            column++;
        }
    }
    return lines;
}

// What erases the screen or its scrollback: ESC [ 2 J, ESC [ 3 J, ESC [ H, ESC c.
bool ErasesTheTerminal(const std::string& bytes)
{
    for (const char* e : {"\033[2J", "\033[3J", "\033[H", "\033c"})
        if (bytes.find(e) != std::string::npos) return true;
    return false;
}

TEST(Terminal, VirtualRunsAddTheirLinesAndEraseNothing)
{
    std::string dir = EnterScratchDir();
    const struct {
        const char* Name;
        std::vector<std::string> Args;
    } cases[] = {
        {"headless", {"--data", Data, "--headless", "--press-key-at", "2"}},
        // The object is read again while the progress line is up.
        {"frames with the progress line", {"--data", Data, "--frames", dir + "/frames", "--press-key-at", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TerminalRun r = RunOnTerminal(c.Args);
        EXPECT_EQ(r.Code, 0) << r.Bytes;
        EXPECT_FALSE(ErasesTheTerminal(r.Bytes)) << r.Bytes;
        int countLines = 0;
        for (const std::string& line : ShownLines(r.Bytes)) {
            if (line.find("points") == std::string::npos) continue;
            EXPECT_EQ(line, "239 points, 463 faces");
            countLines++;
        }
        EXPECT_EQ(countLines, 2) << r.Bytes;
    }
}

// The set-up screen keeps to the alternate screen; before and after it the live show only
// adds lines.
TEST(Terminal, ALiveRunGivesTheTerminalBackAsItFoundIt)
{
    EnterScratchDir();
    TerminalRun r = RunOnTerminal({"--data", Data, "--press-key-at", "1"}, "Select sound card:", "\033");
    EXPECT_EQ(r.Code, 0) << r.Bytes;
    size_t enter = r.Bytes.find("\033[?1049h"), leave = r.Bytes.rfind("\033[?1049l");
    ASSERT_NE(enter, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_FALSE(ErasesTheTerminal(r.Bytes.substr(0, enter)));
    std::string after = r.Bytes.substr(leave);
    EXPECT_FALSE(ErasesTheTerminal(after)) << after;
    EXPECT_NE(after.find("239 points, 463 faces\r\n\r\n"), std::string::npos) << after;
}

}  // namespace
