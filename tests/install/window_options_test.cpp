// The window's command line and what it finds before any window opens: the layers of its disk,
// the display, --setup.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "frontend/install_layout.h"
#include "frontend/window_options.h"

namespace kbfront {
namespace {

namespace fs = std::filesystem;
using kbtest::TempDir;

// One command line as parse_window_args receives it, without a program name in front, and the
// verdict expected of it.
struct ParseCase {
  std::vector<std::string> args;
  bool ok;
  // Looked at just when ok is false, so accepted rows leave it empty.
  const char* error_part;  // a piece of the message for a refused line
};

// The parameterised suite registers as Cases/WindowArgs, which keeps it apart from the plain TEST
// that uses the name WindowArgs below.
class WindowArgs : public ::testing::TestWithParam<ParseCase> {};

// Checks the verdict first, then for a refusal that the message names the trouble. Matching a
// piece of the text leaves the rest of the wording free to change.
TEST_P(WindowArgs, AcceptedOrRefusedWithAMessage) {
  const ParseCase& c = GetParam();
  WindowOptions o;
  std::string error;
  EXPECT_EQ(parse_window_args(c.args, o, error), c.ok) << error;
  if (!c.ok) {
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowArgs,
    ::testing::Values(ParseCase{{}, true, ""}, ParseCase{{"--fullscreen", "--setup"}, true, ""},
                      ParseCase{{"--scale", "1"}, true, ""}, ParseCase{{"--scale", "8"}, true, ""},
                      ParseCase{{"--scale", "0"}, false, "1 sampai 8"},
                      ParseCase{{"--scale", "9"}, false, "1 sampai 8"},
                      ParseCase{{"--scale", "2x"}, false, "\"2x\""},
                      ParseCase{{"--scale", ""}, false, "--scale"},
                      ParseCase{{"--scale"}, false, "--scale perlu nilai"},
                      ParseCase{{"--data-dir"}, false, "--data-dir perlu nilai"},
                      ParseCase{{"--data-dir", "/nonexistent/kalibagi"},
                                false,
                                "--data-dir: folder \"/nonexistent/kalibagi\" tidak ada"},
                      ParseCase{{"--dir", "."}, false, "pilihan tidak dikenal: \"--dir\""},
                      ParseCase{{"-x"}, false, "pilihan tidak dikenal: \"-x\""},
                      ParseCase{{"extra"}, false, "pilihan tidak dikenal: \"extra\""},
                      ParseCase{{"--no-record", "--record", "/r", "--pupil", "Ani"}, true, ""},
                      ParseCase{{"--record"}, false, "--record perlu nilai"},
                      ParseCase{{"--record", ""}, false, "--record"},
                      ParseCase{{"--pupil", " \t"}, false, "--pupil: perlu nama"},
                      ParseCase{{"--pupil"}, false, "--pupil perlu nilai"}));

TEST(WindowArgs, ValuesReachTheOptions) {
  // A real directory is needed, because --data-dir refuses a path that does not exist.
  TempDir data;
  WindowOptions o;
  std::string error;
  ASSERT_TRUE(parse_window_args(
      {"--scale", "2", "--data-dir", data.path().string(), "--fullscreen"}, o, error));
  EXPECT_EQ(o.scale, 2);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_FALSE(o.setup);
  EXPECT_EQ(o.data_dir, data.path());
  // The same WindowOptions is passed again on purpose: an empty command line must put the defaults
  // back, so the scale goes from 2 to 3 and the data directory is forgotten.
  ASSERT_TRUE(parse_window_args({}, o, error));
  EXPECT_EQ(o.scale, 3);  // 960 x 720, as the window always opened
  EXPECT_FALSE(o.data_dir);
}

TEST(UserConfigDirectory, XdgFirstWhenAbsoluteElseHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<fs::path> expected;
  };
  for (const Case& c : {Case{nullptr, "/home/u", "/home/u/.config/kalibagi"},
                        Case{"", "/home/u", "/home/u/.config/kalibagi"},
                        Case{"/x/cfg", "/home/u", "/x/cfg/kalibagi"},
                        Case{"relative/cfg", "/home/u", "/home/u/.config/kalibagi"},
                        Case{"/x/cfg", nullptr, "/x/cfg/kalibagi"}, Case{nullptr, "", std::nullopt},
                        Case{nullptr, nullptr, std::nullopt}}) {
    EXPECT_EQ(kbhost::user_config_directory(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(InstalledDataDirectory, FoundBesideAnInstalledProgramOnly) {
  TempDir prefix;
  fs::create_directories(prefix / "bin");
  // bin exists here but share/kalibagi does not, so the program's place alone is not enough to
  // call it installed.
  EXPECT_EQ(installed_data_directory(prefix / "bin"), std::nullopt);  // a build tree
  fs::create_directories(prefix / "share" / "kalibagi");
  EXPECT_EQ(installed_data_directory(prefix / "bin"), prefix / "share" / "kalibagi");
  // An unknown program directory, given as an empty path, must not be resolved against the current
  // directory.
  EXPECT_EQ(installed_data_directory(""), std::nullopt);
}

// A fake environment and the two streams of one prepare_window_start call.
struct Start {
  // A name that is absent here reads as an unset variable (null), while one mapped to "" is set
  // but empty; the tests use both.
  std::map<std::string, std::string> env;
  // The installed data directory, handed over ready-made; nullopt plays the build tree.
  std::optional<fs::path> installed;
  // Kept from one run to the next, unlike out and err, which each run replaces.
  WindowStart start;
  // nullopt means that the start may go on to open the window; a number is the exit status to end
  // with.
  std::optional<int> status;
  std::string out, err;

  // Captures what the call prints by giving it two temporary files in place of stdout and stderr.
  // It may be called repeatedly on one Start, with env changed in between.
  void run(const std::vector<std::string>& args) {
    std::FILE* o = std::tmpfile();
    std::FILE* e = std::tmpfile();
    status = prepare_window_start(
        args,
        [this](const char* name) -> const char* {
          auto it = env.find(name);
          // The pointer leads into the string held by env, so it stays valid for the call as long
          // as env is not changed meanwhile.
          return it == env.end() ? nullptr : it->second.c_str();
        },
        installed, start, o, e);
    out = read(o);
    err = read(e);
  }
  // Takes over the stream: it is closed here, which also deletes the temporary file, so each
  // stream can be read once.
  static std::string read(std::FILE* f) {
    std::string text;
    // The position stands after the last byte written, and C requires a repositioning between
    // writing and reading the same stream.
    std::rewind(f);
    // c is an int so that a byte of 0xFF is not mistaken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
  }
};

TEST(WindowStart, HelpVersionAndBadOptionsEndBeforeAnyWindow) {
  Start s;
  s.run({"--help"});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, window_usage());
  EXPECT_EQ(s.err, "");
  s.run({"--version"});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, "kalibagi " KB_TEST_VERSION "\n");
  s.run({"--fulscreen"});
  EXPECT_EQ(s.status, 2);
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.err,
            std::string("kalibagi: pilihan tidak dikenal: \"--fulscreen\"\n") + window_usage());
}

TEST(WindowStart, NoDisplayIsOneLineAndStatus1) {
  TempDir home;
  Start s;
  s.env["HOME"] = home.path().string();
  s.run({});
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.out, "");
  ASSERT_FALSE(s.err.empty());
  EXPECT_EQ(s.err.rfind("kalibagi: tidak ada layar", 0), 0u) << s.err;
  EXPECT_EQ(s.err.find('\n'), s.err.size() - 1) << s.err;
  // An empty variable is no display either; a display or a chosen video driver goes on.
  s.env["DISPLAY"] = "";
  s.run({});
  EXPECT_EQ(s.status, 1);
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    Start t;
    t.env["HOME"] = home.path().string();
    t.env[var] = "x";
    t.run({});
    EXPECT_EQ(t.status, std::nullopt) << var << ": " << t.err;
  }
}

// An empty string as the answer means no preference. It is returned when both variables are set
// and also when neither holds anything.
TEST(WindowStart, OneDisplayVariablePinsItsVideoSystem) {
  EXPECT_EQ(preferred_video_driver(":0", nullptr), "x11");
  EXPECT_EQ(preferred_video_driver(nullptr, "wayland-0"), "wayland");
  EXPECT_EQ(preferred_video_driver(":0", "wayland-0"), "");  // SDL chooses
  EXPECT_EQ(preferred_video_driver("", ""), "");
}

TEST(WindowStart, DiskLayersAsInstalledOrInTheBuildTree) {
  TempDir home, installed, data;
  // The two flags cover the four ways to start; data and user are the layers expected for each.
  struct Case {
    bool installed;
    bool data_dir;
    fs::path data, user;
  };
  fs::path user = home / ".config" / "kalibagi";
  // Neither flag gives the current directory for both layers. Either flag moves the user layer to
  // the configuration directory, so --data-dir does so in a build tree too. With both, --data-dir
  // wins over the installed directory.
  for (const Case& c :
       {Case{false, false, ".", "."}, Case{true, false, installed.path(), user},
        Case{false, true, data.path(), user}, Case{true, true, data.path(), user}}) {
    Start s;
    // XDG_CONFIG_HOME is left out, so the user layer has to be derived from HOME as
    // .config/kalibagi.
    s.env = {{"HOME", home.path().string()}, {"DISPLAY", ":0"}};
    if (c.installed) s.installed = installed.path();
    std::vector<std::string> args;
    if (c.data_dir) args = {"--data-dir", data.path().string()};
    s.run(args);
    ASSERT_EQ(s.status, std::nullopt) << s.err;
    EXPECT_EQ(s.start.disk.data, c.data);
    EXPECT_EQ(s.start.disk.user, c.user);
    EXPECT_EQ(s.start.video_driver, "x11");
  }
  // Installed with no home to keep CONFIG.INI in: a message, no start.
  std::string error;
  // The arguments are the --data-dir value, the installed directory and the user's directory, in
  // that order.
  EXPECT_EQ(choose_disk_layers(std::nullopt, installed.path(), std::nullopt, error), std::nullopt);
  EXPECT_NE(error.find("HOME"), std::string::npos);
}

TEST(WindowStart, SetupRemovesTheUsersConfigOnly) {
  TempDir home, installed;
  // Stands in the data layer under the same name, to show that --setup does not reach down into
  // it.
  installed.write("CONFIG.INI", "shipped");
  fs::path cfg = home / "cfg";
  fs::create_directories(cfg / "kalibagi");
  // Written in lower case although the file is called CONFIG.INI elsewhere: the removal has to
  // find it whatever the case of its letters.
  std::ofstream(cfg / "kalibagi" / "config.ini") << "mine";
  std::ofstream(cfg / "kalibagi" / "OTHER.DAT") << "keep";
  Start s;
  s.env = {{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", cfg.string()}, {"DISPLAY", ":0"}};
  s.installed = installed.path();
  // An ordinary start comes first, so that the later disappearance can be put down to --setup.
  s.run({"--fullscreen"});
  ASSERT_EQ(s.status, std::nullopt) << s.err;
  EXPECT_TRUE(fs::exists(cfg / "kalibagi" / "config.ini"));  // kept without --setup
  s.run({"--setup"});
  ASSERT_EQ(s.status, std::nullopt) << s.err;
  EXPECT_FALSE(fs::exists(cfg / "kalibagi" / "config.ini"));
  EXPECT_TRUE(fs::exists(cfg / "kalibagi" / "OTHER.DAT"));
  EXPECT_TRUE(fs::exists(installed / "CONFIG.INI"));
  // Again with nothing to remove (and no user directory yet) is fine.
  fs::remove_all(cfg);
  s.run({"--setup"});
  EXPECT_EQ(s.status, std::nullopt) << s.err;
  // Without a display --setup removes nothing: the window would not open to ask.
  fs::create_directories(cfg / "kalibagi");
  std::ofstream(cfg / "kalibagi" / "CONFIG.INI") << "mine";
  s.env.erase("DISPLAY");
  s.run({"--setup"});
  // The display is checked before the removal; in the other order the settings would be lost and
  // nothing would ask for new ones.
  EXPECT_EQ(s.status, 1);
  EXPECT_TRUE(fs::exists(cfg / "kalibagi" / "CONFIG.INI"));
}

// A directory for the settings that is, or lies in, the data directory (links followed) is
// refused before anything is written there; one beside it is fine.
TEST(WindowStart, AUserDirectoryInTheDataDirectoryIsRefused) {
  TempDir home, root;
  const fs::path share = root / "share";
  const fs::path installed = share / "kalibagi";
  fs::create_directories(installed);
  std::ofstream(installed / "ARIAL.FNT") << "font";
  fs::create_directory_symlink(share, root / "link");
  for (const fs::path& config : {share, installed, root / "link", installed / "sub" / "deeper"}) {
    Start s;
    s.env = {
        {"HOME", home.path().string()}, {"XDG_CONFIG_HOME", config.string()}, {"DISPLAY", ":0"}};
    s.installed = installed;
    s.run({"--setup"});
    EXPECT_EQ(s.status, 1) << config;
    EXPECT_NE(s.err.find("berada di dalam folder data"), std::string::npos) << s.err;
    EXPECT_EQ(s.err.find('\n'), s.err.size() - 1) << s.err;
    // --data-dir names the data directory the same way.
    Start d = s;
    d.installed.reset();
    d.run({"--data-dir", installed.string()});
    EXPECT_EQ(d.status, 1) << config;
  }
  std::string error;
  EXPECT_FALSE(choose_disk_layers(installed, std::nullopt, installed / "." / "x", error));
  EXPECT_TRUE(choose_disk_layers(installed, std::nullopt, share / "kalibagi-user", error)) << error;
  EXPECT_TRUE(choose_disk_layers(installed, std::nullopt, home / ".config" / "kalibagi", error))
      << error;
  EXPECT_EQ(fs::directory_iterator(installed)->path().filename(), "ARIAL.FNT");
  EXPECT_FALSE(fs::exists(installed / "sub"));
}

// Runs `body` as an ordinary user, for whom permissions count: directly, or as root in a child
// process that has become nobody. The status is body's (0 when it found nothing wrong).
int as_ordinary_user(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  // The child gets a copy of the stdio buffers, so pending output is written out before there are
  // two of them.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // The group has to change first: once the process is no longer root it may not change its
    // group. 100 marks a failure to switch, to tell it from a count of faults.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  // A child ended by a signal has no exit status, so 101 is reported for it.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 101;
  return WEXITSTATUS(status);
}

// --setup in a directory for the settings that cannot be listed says so and stops: the window
// would not ask the set-up questions with the old CONFIG.INI still there.
TEST(WindowStart, SetupSaysSoWhenTheUsersDirectoryCannotBeListed) {
  const int status = as_ordinary_user([] {
    TempDir home, installed;
    const fs::path user = home / ".config" / "kalibagi";
    fs::create_directories(user);
    std::ofstream(user / "CONFIG.INI") << "mine";
    ::chmod(user.c_str(), 0300);  // may be entered and written, not listed
    Start s;
    s.env = {{"HOME", home.path().string()}, {"DISPLAY", ":0"}};
    s.installed = installed.path();
    s.run({"--setup"});
    ::chmod(user.c_str(), 0700);
    int faults = 0;
    if (s.status != 1) ++faults;
    const std::string expected = "kalibagi: --setup: CONFIG.INI tidak dapat dicari di \"" +
                                 user.string() + "\": izin ditolak; tidak ada yang dihapus\n";
    if (s.err != expected) ++faults;
    if (!fs::exists(user / "CONFIG.INI")) ++faults;
    if (faults) std::fprintf(stderr, "status %d, said: %s\n", s.status.value_or(-1), s.err.c_str());
    return faults;
  });
  EXPECT_EQ(status, 0);
}

TEST(WindowStart, ClassListAndRecordDirectoryFromTheUsersDirectories) {
  TempDir home;
  const fs::path cfg = home / "cfg";
  fs::create_directories(cfg / "kalibagi");
  struct Case {
    const char* name;
    const char* list;  // murid.txt, or none
    std::vector<std::string> args;
    std::vector<std::string> names;
    fs::path record;
  };
  // The record of the window goes to this device's folder of the record folder, kalibagi-catatan
  // (never the data files' kalibagi); the device's id is made once and kept in perangkat.txt.
  const fs::path data_default = home / "data" / "kalibagi-catatan";
  std::string device;
  const Case cases[] = {
      {"no class list", nullptr, {}, {}, data_default},
      {"an empty one", "\xEF\xBB\xBF\r\n \n", {}, {}, data_default},
      {"names",
       "\xEF\xBB\xBF"
       "Ani\r\n\r\n Budi \n",
       {},
       {"Ani", "Budi"},
       data_default},
      {"--pupil: no picker", "Ani\n", {"--pupil", "Citra"}, {}, data_default},
      {"--record", "Ani\n", {"--record", "/r"}, {"Ani"}, "/r"},
      {"--no-record", "Ani\n", {"--record", "/r", "--no-record"}, {"Ani"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(cfg / "kalibagi" / "murid.txt");
    if (c.list) std::ofstream(cfg / "kalibagi" / "murid.txt", std::ios::binary) << c.list;
    Start s;
    s.env = {{"HOME", home.path().string()},
             {"XDG_CONFIG_HOME", cfg.string()},
             {"XDG_DATA_HOME", (home / "data").string()},
             {"DISPLAY", ":0"}};
    s.run(c.args);
    ASSERT_EQ(s.status, std::nullopt) << s.err;
    EXPECT_EQ(s.start.class_list, c.names);
    if (c.record.empty()) {
      EXPECT_EQ(s.start.record_dir, c.record);
      continue;
    }
    EXPECT_TRUE(kbrecord::valid_device_id(s.start.device.id)) << s.start.device.id;
    if (device.empty()) device = s.start.device.id;
    EXPECT_EQ(s.start.device.id, device) << "a new device id at every start";
    EXPECT_EQ(s.start.record_dir, c.record / ("perangkat-" + device));
  }
  std::ifstream kept(cfg / "kalibagi" / "perangkat.txt");
  std::string line;
  std::getline(kept, line);
  std::getline(kept, line);
  std::getline(kept, line);
  EXPECT_EQ(line, "id=" + device);
  // A directory named murid.txt is no class list.
  fs::remove(cfg / "kalibagi" / "murid.txt");
  fs::create_directories(cfg / "kalibagi" / "murid.txt");
  Start s;
  s.env = {{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", cfg.string()}, {"DISPLAY", ":0"}};
  s.run({});
  ASSERT_EQ(s.status, std::nullopt) << s.err;
  EXPECT_TRUE(s.start.class_list.empty());
  EXPECT_EQ(s.start.record_dir.parent_path(), home / ".local" / "share" / "kalibagi-catatan");
}

// Where the record goes, whatever the environment: never in the installed data folder or straight
// in the prefix, a folder named through a link is the folder it names, and the default folder and
// the device's files are the user's alone.
TEST(WindowStart, TheRecordsFolderWhateverTheEnvironment) {
  TempDir home;
  const fs::path prefix = home / "prefix";
  const fs::path data = prefix / "share" / "kalibagi";
  fs::create_directories(data);
  fs::create_directories(home / "elsewhere");
  fs::create_symlink(home / "elsewhere", home / "link");
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;  // beside HOME and DISPLAY
    std::vector<std::string> args;
    const char* refused;  // a part of the message; null: started
    fs::path record;      // the record folder the device's folder is in
  };
  const Case cases[] = {
      {"an install into ~/.local: the record beside the data files, not in them",
       {{"XDG_DATA_HOME", (prefix / "share").string()}},
       {},
       nullptr,
       prefix / "share" / "kalibagi-catatan"},
      {"XDG_DATA_HOME in the data folder",
       {{"XDG_DATA_HOME", data.string()}},
       {},
       "berada di dalam folder data",
       {}},
      {"XDG_DATA_HOME the prefix itself",
       {{"XDG_DATA_HOME", prefix.string()}},
       {},
       "berada di dalam folder pemasangan",
       {}},
      {"XDG_CONFIG_HOME the prefix itself",
       {{"XDG_CONFIG_HOME", prefix.string()}},
       {},
       "berada di dalam folder pemasangan",
       {}},
      {"--record in the data folder",
       {},
       {"--record", (data / "rec").string()},
       "berada di dalam folder data",
       {}},
      {"--record through a symbolic link",
       {},
       {"--record", (home / "link").string()},
       nullptr,
       home / "elsewhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start s;
    s.installed = data;
    s.env = {{"HOME", home.path().string()}, {"DISPLAY", ":0"}};
    for (const auto& [k, v] : c.env) s.env[k] = v;
    s.run(c.args);
    if (c.refused) {
      EXPECT_EQ(s.status, 1);
      EXPECT_NE(s.err.find(c.refused), std::string::npos) << s.err;
      continue;
    }
    ASSERT_EQ(s.status, std::nullopt) << s.err;
    EXPECT_EQ(s.start.record_dir, c.record / ("perangkat-" + s.start.device.id));
  }
  EXPECT_TRUE(fs::is_empty(data)) << "nothing written in the data folder";

  // The default folder and the device's files made beforehand open to others: made private, and
  // said; made by another user: refused, naming it.
  const fs::path record = home / ".local" / "share" / "kalibagi-catatan";
  Start first;
  first.env = {{"HOME", home.path().string()}, {"DISPLAY", ":0"}};
  first.run({});
  ASSERT_EQ(first.status, std::nullopt) << first.err;
  const fs::path mine = first.start.record_dir;
  fs::create_directories(mine);
  std::ofstream(mine / "catatan-jawaban.csv") << "x";
  chmod(record.c_str(), 0777);
  chmod(mine.c_str(), 0777);
  chmod((mine / "catatan-jawaban.csv").c_str(), 0666);
  Start again = first;
  again.run({});
  ASSERT_EQ(again.status, std::nullopt) << again.err;
  EXPECT_EQ(again.start.record_dir, mine) << "the same device";
  struct stat st {};
  for (const fs::path& p : {record, mine, mine / "catatan-jawaban.csv"}) {
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << p;
  }
  EXPECT_NE(again.err.find("kini dijadikan pribadi"), std::string::npos) << again.err;
  if (geteuid() == 0) {  // only root can give a file to another user
    ASSERT_EQ(chown((mine / "catatan-jawaban.csv").c_str(), 54321, 54321), 0);
    Start other = first;
    other.run({});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("catatan-jawaban.csv\" milik pengguna lain"), std::string::npos)
        << other.err;
  }
}

}  // namespace
}  // namespace kbfront
