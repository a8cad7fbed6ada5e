#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform_helpers.h"

namespace fs = std::filesystem;

namespace {

const std::string BuildDir = fs::path(BENICE_BINARY).parent_path().string();

// `make install` with the given variables, its record in `record`. One install at a time:
// cmake's manifest, which goes into the record, is one file of the build directory. PACKAGES
// is emptied so that a test never installs a package.
RunResult MakeInstall(const std::string& vars, const std::string& record)
{
    return RunCommand("flock '" + BuildDir + "/.install-lock' make -s -C '" BENICE_SOURCE_DIR "' install BUILD='" +
                      BuildDir + "' PACKAGES= INSTALLED='" + record + "' " + vars);
}

RunResult MakeUninstall(const std::string& record)
{
    return RunCommand("make -s -C '" BENICE_SOURCE_DIR "' uninstall BUILD='" + BuildDir + "' INSTALLED='" + record + "'");
}

// Every file and link under root (folders left out), relative to it.
std::set<std::string> FilesUnder(const std::string& root)
{
    std::set<std::string> files;
    if (!fs::exists(root)) return files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory() || e.is_symlink()) files.insert(fs::relative(e.path(), root).string());
    return files;
}

// "key=value" lines of a desktop entry's main group.
std::map<std::string, std::string> DesktopKeys(const std::string& path)
{
    std::map<std::string, std::string> keys;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#') keys.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return keys;
}

// Width and height from a PNG's header, 0 x 0 when it is none; the colour type has alpha.
struct PngHeader {
    uint32_t Width = 0, Height = 0;
    bool Alpha = false;
};
PngHeader ReadPngHeader(const std::string& path)
{
    std::string bytes = ReadFile(path);
    PngHeader h;
    if (bytes.size() < 26 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) return h;
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    h.Width = be32(16);
    h.Height = be32(20);
    h.Alpha = bytes[25] == 6;
    return h;
}

// One install into a scratch prefix for the checks of what it holds.
class Installed : public ::testing::Test {
protected:
    std::string Prefix;
    void SetUp() override
    {
        std::string scratch = EnterScratchDir();
        Prefix = scratch + "/prefix";
        RunResult r = MakeInstall("PREFIX='" + Prefix + "'", scratch + "/installed.txt");
        ASSERT_EQ(r.Code, 0) << r.Output;
    }
};

}  // namespace

// The launcher finds the program and hands it the installed data directory, unless the
// user names one.
TEST_F(Installed, LauncherRunsTheProgramWithTheInstalledData)
{
    // Whatever data/ holds, take it away so the launcher's choice shows in the message.
    RunCommand("rm -rf '" + Prefix + "/share/benice'");
    mkdir("elsewhere", 0755);
    RunResult r = RunCommand("cd elsewhere && '" + Prefix + "/bin/benice' --headless");
    EXPECT_EQ(r.Code, 2);
    EXPECT_NE(r.Output.find("cannot change to the data directory \"" + Prefix + "/share/benice\""), std::string::npos)
        << r.Output;
    for (const char* given : {"--data /nonexistent-data", "--headless --data=/nonexistent-data"}) {
        r = RunCommand("'" + Prefix + "/bin/benice' " + given);
        EXPECT_EQ(r.Code, 2);
        EXPECT_NE(r.Output.find("\"/nonexistent-data\""), std::string::npos) << r.Output;
    }
    r = RunCommand("'" + Prefix + "/bin/benice' --version");
    EXPECT_EQ(r.Output, "benice " BENICE_VERSION "\n");

    // The manual page names every option.
    std::string page = ReadFile(Prefix + "/share/man/man6/benice.6");
    for (const char* option : {"data", "fps", "fullscreen", "seed", "headless", "frames", "record", "trace",
                               "press\\-key\\-at", "fail\\-allocation", "help", "version"})
        EXPECT_NE(page.find(std::string("\\-\\-") + option), std::string::npos) << option;
}

// The menu entry starts the installed launcher with no terminal, under icons that exist at
// the size their folder names; the metainfo names the entry, is named by its own ID and
// names this version.
TEST_F(Installed, MenuEntryIconsAndMetainfoFitTogether)
{
    std::map<std::string, std::string> entry = DesktopKeys(Prefix + "/share/applications/benice.desktop");
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Terminal"], "false");
    EXPECT_TRUE(FileExists(Prefix + "/bin/" + entry["Exec"])) << "Exec=" << entry["Exec"];

    std::set<int> sizes;
    for (const fs::directory_entry& e : fs::directory_iterator(Prefix + "/share/icons/hicolor")) {
        std::string dir = e.path().filename().string(), icon = e.path().string() + "/apps/" + entry["Icon"] + ".png";
        int n = std::atoi(dir.c_str());
        EXPECT_EQ(dir, std::to_string(n) + "x" + std::to_string(n));
        PngHeader h = ReadPngHeader(icon);
        EXPECT_EQ(h.Width, uint32_t(n)) << icon;
        EXPECT_EQ(h.Height, uint32_t(n)) << icon;
        EXPECT_TRUE(h.Alpha) << icon;
        sizes.insert(n);
    }
    for (int needed : {16, 24, 32, 48, 64, 128, 256}) EXPECT_TRUE(sizes.count(needed)) << needed << "x" << needed;

    std::set<std::string> metainfo = FilesUnder(Prefix + "/share/metainfo");
    ASSERT_EQ(metainfo.size(), 1u);
    std::string name = *metainfo.begin(), xml = ReadFile(Prefix + "/share/metainfo/" + name);
    EXPECT_NE(xml.find("<id>" + name.substr(0, name.find(".metainfo.xml")) + "</id>"), std::string::npos) << name;
    EXPECT_NE(xml.find("<launchable type=\"desktop-id\">benice.desktop</launchable>"), std::string::npos);
    EXPECT_NE(xml.find("<binary>benice</binary>"), std::string::npos);
    // Its screenshot is the one in dist/, at the size it says.
    PngHeader shot = ReadPngHeader(BENICE_SOURCE_DIR "/dist/screenshot-1.png");
    EXPECT_NE(xml.find("width=\"" + std::to_string(shot.Width) + "\" height=\"" + std::to_string(shot.Height) +
                       "\">https://benice.example.org/screenshot-1.png<"),
              std::string::npos);
    // The newest release it names is this version, as the Debian package's is.
    EXPECT_NE(xml.find("<release version=\"" BENICE_VERSION "\""), std::string::npos);
    EXPECT_EQ(ReadFile(BENICE_SOURCE_DIR "/debian/changelog").rfind("benice (" BENICE_VERSION ") ", 0), 0u);

    EXPECT_EQ(ReadFile(Prefix + "/share/doc/benice/LICENSE"), ReadFile(BENICE_SOURCE_DIR "/LICENSE"));
}

// desktop-file-validate and appstreamcli find nothing to say, where they are installed
// (make deps installs both).
struct Validator {
    const char* Tool;
    const char* Command;  // %s: the installed file
    const char* File;
};
void PrintTo(const Validator& v, std::ostream* os) { *os << v.Tool; }
class InstalledFileValidator : public Installed, public ::testing::WithParamInterface<Validator> {};

TEST_P(InstalledFileValidator, FindsNothingToSay)
{
    const Validator& v = GetParam();
    if (RunCommand(std::string("command -v ") + v.Tool).Code != 0)
        GTEST_SKIP() << v.Tool << " is not installed, so " << v.File << " is not validated (make deps installs it)";
    char command[4096];
    std::snprintf(command, sizeof command, v.Command, (Prefix + "/" + v.File).c_str());
    RunResult r = RunCommand(command);
    EXPECT_EQ(r.Code, 0) << r.Output;
    for (const char* finding : {"E:", "W:", "I:", "P:", "error", "warning"}) EXPECT_EQ(r.Output.find(finding), std::string::npos) << r.Output;
}

INSTANTIATE_TEST_SUITE_P(Install, InstalledFileValidator,
                         ::testing::Values(Validator{"desktop-file-validate", "desktop-file-validate '%s'",
                                                     "share/applications/benice.desktop"},
                                           Validator{"appstreamcli", "appstreamcli validate --no-net --pedantic '%s'",
                                                     "share/metainfo/org.example.benice.metainfo.xml"}),
                         [](const ::testing::TestParamInfo<Validator>& info) {
                             return std::string(info.param.Tool).substr(0, std::string(info.param.Tool).find('-'));
                         });

// `make uninstall` removes exactly what `make install` put down, with or without DESTDIR:
// files that were there before stay, and so do files of the user's own in the program's
// folders, which keep those folders; the program's folders otherwise go.
TEST(Install, UninstallRemovesExactlyWhatWasInstalled)
{
    const std::string scratch = EnterScratchDir();
    struct Case {
        const char* Name;
        std::string Vars, Root;  // Root: where the files land
        bool UserFile;
    };
    const Case cases[] = {
        {"prefix", "PREFIX='" + scratch + "/a'", scratch + "/a", false},
        {"DESTDIR", "DESTDIR='" + scratch + "/b' PREFIX=/usr", scratch + "/b/usr", false},
        {"a file of the user's in share/benice", "PREFIX='" + scratch + "/c'", scratch + "/c", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* other : {"/bin/other", "/share/applications/other.desktop", "/share/icons/hicolor/48x48/apps/other.png",
                                  "/share/man/man6/other.6"}) {
            fs::create_directories(fs::path(c.Root + other).parent_path());
            WriteFile(c.Root + other, "not ours");
        }
        const std::set<std::string> before = FilesUnder(c.Root);
        const std::string record = scratch + "/" + std::to_string(&c - cases) + ".txt";
        RunResult r = MakeInstall(c.Vars, record);
        ASSERT_EQ(r.Code, 0) << r.Output;

        std::set<std::string> installed = FilesUnder(c.Root);
        for (const std::string& f : before) installed.erase(f);
        for (const char* f : {"bin/benice", "libexec/benice/benice", "share/man/man6/benice.6", "share/applications/benice.desktop",
                              "share/doc/benice/LICENSE", "share/benice/diger.mod", "share/icons/hicolor/48x48/apps/benice.png"})
            EXPECT_TRUE(installed.count(f)) << f;
        std::set<std::string> recorded;
        std::istringstream lines(ReadFile(record));
        for (std::string line; std::getline(lines, line);) recorded.insert(fs::relative(line, c.Root).string());
        EXPECT_EQ(recorded, installed) << "the record lists what was installed";

        if (c.UserFile) WriteFile(c.Root + "/share/benice/mine.txt", "the user's");
        r = MakeUninstall(record);
        ASSERT_EQ(r.Code, 0) << r.Output;
        std::set<std::string> left = before;
        if (c.UserFile) left.insert("share/benice/mine.txt");
        EXPECT_EQ(FilesUnder(c.Root), left);
        for (const char* dir : {"/libexec/benice", "/share/doc/benice"}) EXPECT_FALSE(FileExists(c.Root + dir)) << dir;
        EXPECT_EQ(FileExists(c.Root + "/share/benice"), c.UserFile);
        EXPECT_FALSE(FileExists(record)) << "the record goes with what it lists";
    }
    // Nothing installed from this record any more: said, and refused.
    RunResult r = MakeUninstall(scratch + "/0.txt");
    EXPECT_NE(r.Code, 0);
    EXPECT_NE(r.Output.find("nothing was installed"), std::string::npos) << r.Output;

    // Installs into two prefixes, one record: both go.
    for (const char* prefix : {"/d", "/e"}) ASSERT_EQ(MakeInstall("PREFIX='" + scratch + prefix + "'", scratch + "/de.txt").Code, 0);
    ASSERT_EQ(MakeUninstall(scratch + "/de.txt").Code, 0);
    for (const char* prefix : {"/d", "/e"}) EXPECT_EQ(FilesUnder(scratch + prefix), std::set<std::string>{}) << prefix;
}
