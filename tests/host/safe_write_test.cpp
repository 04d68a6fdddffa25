// The safe writer: a replaced file, an appended row and a private directory, with links, FIFOs
// and directories planted where the writer writes, a file-size limit, a lock held by another
// writer, and two writers in different PID namespaces.
#include "host/safe_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

unsigned mode_of(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs `body` in a child process and gives its exit status (or 128 + the signal that ended it),
// for what changes the whole process: a file-size limit, a signal's disposition.
int in_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What can be planted at a name the writer might choose.
enum class Plant { link_to_file, dangling_link, fifo, directory, file };

struct PlantCase {
  const char* name;
  Plant plant;
};

void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

class Planted : public testing::TestWithParam<PlantCase> {
 protected:
  // Plants one thing at `at`; links point to `victim` outside the directory.
  void plant(const fs::path& at) {
    switch (GetParam().plant) {
      case Plant::link_to_file: fs::create_symlink(victim(), at); break;
      case Plant::dangling_link: fs::create_symlink(outside / "nothing", at); break;
      case Plant::fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
      case Plant::directory: fs::create_directory(at); break;
      case Plant::file: write_text(at, "planted"); break;
    }
  }
  fs::path victim() const { return outside / "victim"; }
  // Nothing outside the directory was written or made.
  void expect_outside_untouched() {
    EXPECT_EQ(read_text(victim()), "do not touch");
    EXPECT_EQ(entries(outside.path()), (std::set<std::string>{"victim"}));
  }

  void SetUp() override { write_text(victim(), "do not touch"); }

  kbtest::TempDir dir;
  kbtest::TempDir outside;
};

TEST_P(Planted, AtEveryNameTheWriteFailsAndNothingIsFollowedOrOpened) {
  const fs::path target = dir / "CONFIG.INI";
  write_text(target, "old");
  const std::vector<std::string> names = kbhost::temporary_names(target);
  ASSERT_EQ(names.size(), kbhost::kTemporaryNameTries);
  std::set<std::string> planted = {"CONFIG.INI"};
  for (const std::string& name : names) {
    plant(dir / name);
    planted.insert(name);
  }
  // A plain file at a name is not locked and may go as a leftover; whatever is left, the write
  // cannot have a name of its own.
  const std::error_code error = kbhost::write_file_replacing(target, "new");
  if (GetParam().plant == Plant::file) {
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"CONFIG.INI"}));
  } else {
    EXPECT_EQ(error, std::errc::file_exists) << error.message();
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(entries(dir.path()), planted);
  }
  expect_outside_untouched();
}

TEST_P(Planted, AtAllNamesButOneTheWriteTakesThatOne) {
  const fs::path target = dir / "CONFIG.INI";
  const std::vector<std::string> names = kbhost::temporary_names(target);
  for (size_t free = 0; free < names.size(); free += names.size() - 1) {
    SCOPED_TRACE(free);
    std::set<std::string> planted;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i == free) continue;
      plant(dir / names[i]);
      planted.insert(names[i]);
    }
    std::error_code error;
    auto file = kbhost::ReplacingFile::begin(target, error);
    ASSERT_TRUE(file) << error.message();
    // Plain files are unlocked leftovers and go first; anything else keeps its name taken.
    const size_t taken = GetParam().plant == Plant::file ? 0 : free;
    EXPECT_EQ(file->temporary_path(), dir / names[taken]);
    ASSERT_FALSE(file->write("new"));
    ASSERT_FALSE(file->commit());
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(mode_of(target), 0600u);
    planted.insert("CONFIG.INI");
    if (GetParam().plant == Plant::file) {
      EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"CONFIG.INI"}));  // leftovers
    } else {
      EXPECT_EQ(entries(dir.path()), planted);
    }
    expect_outside_untouched();
    for (const std::string& name : planted) fs::remove_all(dir / name);
  }
}

// A link or a FIFO at the file appended to is refused, not followed and not waited on.
TEST_P(Planted, AtTheAppendedFileTheAppendIsRefused) {
  const fs::path file = dir / "rows.csv";
  plant(file);
  const std::error_code error = kbhost::append_whole(file, "a,b\r\n", "x,y\r\n");
  if (GetParam().plant == Plant::file) {
    EXPECT_FALSE(error);
    EXPECT_EQ(read_text(file), "planted\r\na,b\r\n");
  } else {
    EXPECT_TRUE(error);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"rows.csv"}));
  }
  expect_outside_untouched();
}

// Whatever is planted at the replaced file itself but a regular file (a link, a FIFO, a directory)
// stays as it is: the rename never lands on it, and nothing is written through it.
TEST_P(Planted, AtTheTargetOnlyARegularFileIsReplaced) {
  const fs::path target = dir / "CONFIG.INI";
  plant(target);
  const fs::file_type before = fs::symlink_status(target).type();
  const std::error_code error = kbhost::write_file_replacing(target, "new");
  if (GetParam().plant == Plant::file) {
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(read_text(target), "new");
  } else {
    EXPECT_EQ(error, kbhost::make_error_code(kbhost::WriteError::kNotRegular)) << error.message();
    EXPECT_EQ(fs::symlink_status(target).type(), before);
  }
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"CONFIG.INI"}));
  expect_outside_untouched();
}

// A link at the directory to make is refused; so is a file or FIFO there.
TEST_P(Planted, AtThePrivateDirectoryOnlyADirectoryIsTaken) {
  const fs::path at = dir / "kalibagi";
  plant(at);
  const std::error_code error = kbhost::make_private_directory(at);
  EXPECT_EQ(!error, GetParam().plant == Plant::directory) << error.message();
  expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(SafeWrite, Planted,
                         testing::Values(PlantCase{"link_to_file", Plant::link_to_file},
                                         PlantCase{"dangling_link", Plant::dangling_link},
                                         PlantCase{"fifo", Plant::fifo},
                                         PlantCase{"directory", Plant::directory},
                                         PlantCase{"file", Plant::file}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SafeWrite, ReplacesTheWholeFileAndLeavesNothingBeside) {
  kbtest::TempDir dir;
  const fs::path target = dir / "CONFIG.INI";
  write_text(target, "an older and longer content");
  ::chmod(target.c_str(), 0644);
  ASSERT_FALSE(kbhost::write_file_replacing(target, "new"));
  EXPECT_EQ(read_text(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"CONFIG.INI"}));
  ASSERT_FALSE(kbhost::write_file_replacing(dir / "EMPTY", ""));
  EXPECT_EQ(read_text(dir / "EMPTY"), "");
}

TEST(SafeWrite, AFailureLeavesTheTargetAndNoTemporaryFile) {
  kbtest::TempDir dir;
  EXPECT_EQ(kbhost::write_file_replacing(dir / "none" / "X", "x"),
            std::errc::no_such_file_or_directory);
  EXPECT_EQ(kbhost::write_file_replacing(dir / "..", "x"), std::errc::invalid_argument);
  // The target's name is a directory with something in it: the rename fails.
  fs::create_directories(dir / "busy" / "inside");
  EXPECT_TRUE(kbhost::write_file_replacing(dir / "busy", "x"));
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"busy"}));
  // Abandoned, and destroyed without a commit.
  write_text(dir / "KEEP", "old");
  for (bool explicitly : {true, false}) {
    std::error_code error;
    auto file = kbhost::ReplacingFile::begin(dir / "KEEP", error);
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->write("new"));
    EXPECT_TRUE(fs::exists(file->temporary_path()));
    if (explicitly) file->abandon();
    file.reset();
    EXPECT_EQ(read_text(dir / "KEEP"), "old");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"KEEP", "busy"}));
  }
}

// Two writers of one file in one process: the second takes the next name, the one committed last
// is the file, and the first one's live temporary file is no leftover for the second.
TEST(SafeWrite, TwoLiveWritersOfOneFileTakeTwoNames) {
  kbtest::TempDir dir;
  const fs::path target = dir / "CONFIG.INI";
  std::error_code error;
  auto first = kbhost::ReplacingFile::begin(target, error);
  ASSERT_TRUE(first);
  ASSERT_FALSE(first->write("first"));
  auto second = kbhost::ReplacingFile::begin(target, error);
  ASSERT_TRUE(second);
  EXPECT_NE(first->temporary_path(), second->temporary_path());
  EXPECT_TRUE(fs::exists(first->temporary_path()));
  ASSERT_FALSE(second->write("second"));
  ASSERT_FALSE(second->commit());
  EXPECT_EQ(read_text(target), "second");
  ASSERT_FALSE(first->commit());
  EXPECT_EQ(read_text(target), "first");
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"CONFIG.INI"}));
}

TEST(SafeWrite, LeftoversGoOnlyWhenUnlockedAndOfTheNaming) {
  kbtest::TempDir dir;
  const fs::path target = dir / "REKAP.CSV";
  const std::vector<std::string> leftovers = {".REKAP.CSV.kb1-0.tmp", ".REKAP.CSV.kb77-15.tmp"};
  const std::vector<std::string> kept = {".REKAP.CSV.kb1-1.tmp",  // locked below
                                         ".REKAP.CSV.kb1.tmp", ".REKAP.CSV.kb1-0.tmp.x",
                                         ".OTHER.kb1-0.tmp", "REKAP.CSV"};
  for (const auto& name : leftovers) write_text(dir / name, "x");
  for (const auto& name : kept) write_text(dir / name, "x");
  const int held = ::open((dir / kept[0]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  kbhost::remove_leftover_temporaries(target);
  EXPECT_EQ(entries(dir.path()), std::set<std::string>(kept.begin(), kept.end()));
  ::close(held);
  kbhost::remove_leftover_temporaries(target);
  std::set<std::string> after(kept.begin() + 1, kept.end());
  EXPECT_EQ(entries(dir.path()), after);
}

// Under a file-size limit the write fails with an error (the signal is ignored) and leaves the
// old file; an append cut short by it is taken back whole.
TEST(SafeWrite, AFileSizeLimitIsAnErrorAndLeavesNothingHalfWritten) {
  kbtest::TempDir dir;
  const fs::path target = dir / "CONFIG.INI";
  const fs::path rows = dir / "rows.csv";
  write_text(target, "old");
  write_text(rows, "h\r\n1\r\n");
  const int status = in_child([&] {
    kbhost::ignore_file_size_signal();
    const rlimit limit{10, 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    if (kbhost::write_file_replacing(target, std::string(100, 'x')) != std::errc::file_too_large) {
      return 11;
    }
    if (kbhost::append_whole(rows, std::string(20, 'y') + "\r\n", "h\r\n") !=
        std::errc::file_too_large) {
      return 12;
    }
    if (kbhost::append_whole(rows, "2\r\n", "h\r\n")) return 13;  // within the limit
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(read_text(rows), "h\r\n1\r\n2\r\n");
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"CONFIG.INI", "rows.csv"}));
  // Without the signal ignored the limit ends the process: the call above is what prevents it.
  EXPECT_EQ(in_child([&] {
              const rlimit limit{10, 10};
              ::setrlimit(RLIMIT_FSIZE, &limit);
              (void)kbhost::write_file_replacing(target, std::string(100, 'x'));
              return 0;
            }),
            128 + SIGXFSZ);
}

TEST(SafeWrite, AppendsWholeRowsWithTheHeaderOnceAndMendsACutRow) {
  kbtest::TempDir dir;
  const fs::path file = dir / "rows.csv";
  ASSERT_FALSE(kbhost::append_whole(file, "1,a\r\n", "\xEF\xBB\xBFn,s\r\n"));
  EXPECT_EQ(mode_of(file), 0600u);
  ASSERT_FALSE(kbhost::append_whole(file, "2,b\r\n3,c\r\n", "\xEF\xBB\xBFn,s\r\n"));
  EXPECT_EQ(read_text(file), "\xEF\xBB\xBFn,s\r\n1,a\r\n2,b\r\n3,c\r\n");
  // A crash cut the last row: the next one starts on a line of its own, with the row's line end.
  write_text(file, "n,s\r\n1,a\r\n2,");
  ASSERT_FALSE(kbhost::append_whole(file, "3,c\r\n", "n,s\r\n"));
  EXPECT_EQ(read_text(file), "n,s\r\n1,a\r\n2,\r\n3,c\r\n");
  write_text(file, "n,s\n1,");
  ASSERT_FALSE(kbhost::append_whole(file, "2,b\n", "n,s\n"));
  EXPECT_EQ(read_text(file), "n,s\n1,\n2,b\n");
  // An empty file gets the header.
  write_text(file, "");
  ASSERT_FALSE(kbhost::append_whole(file, "1,a\r\n", "n,s\r\n"));
  EXPECT_EQ(read_text(file), "n,s\r\n1,a\r\n");
  EXPECT_EQ(kbhost::append_whole(dir / "none" / "rows.csv", "1\r\n", ""),
            std::errc::no_such_file_or_directory);
}

// Another writer holding the lock for good makes the append fail, not wait for ever.
TEST(SafeWrite, AnAppendDoesNotWaitForALockHeldForGood) {
  kbtest::TempDir dir;
  const fs::path file = dir / "rows.csv";
  write_text(file, "h\r\n");
  const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(kbhost::append_whole(file, "1\r\n", "h\r\n"), std::errc::operation_would_block);
  ::close(held);
  EXPECT_FALSE(kbhost::append_whole(file, "1\r\n", "h\r\n"));
  EXPECT_EQ(read_text(file), "h\r\n1\r\n");
}

TEST(SafeWrite, MakesPrivateDirectoriesWithTheirParents) {
  kbtest::TempDir dir;
  const mode_t old_mask = ::umask(022);
  const fs::path deep = dir / "a" / "b" / "c";
  EXPECT_FALSE(kbhost::make_private_directory(deep));
  ::umask(old_mask);
  for (const fs::path& made : {dir / "a", dir / "a" / "b", deep}) {
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(mode_of(made), 0700u) << made;
  }
  EXPECT_FALSE(kbhost::make_private_directory(deep));  // there already
  // A link among the parents is followed (a home directory may be one); one at the end is not.
  fs::create_directory_symlink(dir / "a", dir / "link");
  EXPECT_FALSE(kbhost::make_private_directory(dir / "link" / "d"));
  EXPECT_TRUE(fs::is_directory(dir / "a" / "d"));
  EXPECT_EQ(kbhost::make_private_directory(dir / "link"), std::errc::too_many_symbolic_link_levels);
  write_text(dir / "file", "x");
  EXPECT_EQ(kbhost::make_private_directory(dir / "file" / "d"), std::errc::not_a_directory);
}

// Runs a command with its stdin and stdout on pipes.
struct Child {
  pid_t pid = -1;
  int in = -1;   // to its stdin
  int out = -1;  // from its stdout
};

Child spawn(const std::vector<std::string>& argv) {
  int to_child[2], from_child[2];
  EXPECT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  return {pid, to_child[1], from_child[0]};
}

std::string read_line(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

int wait_for(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run(const std::vector<std::string>& argv) {
  Child child = spawn(argv);
  ::close(child.in);
  ::close(child.out);
  return wait_for(child.pid);
}

// Each writer in a PID namespace of its own, where the other's pid means nothing (or another
// process): the second one's clean-up must not take the first one's live temporary file.
TEST(SafeWrite, WritersInDifferentPidNamespacesKeepEachOthersFiles) {
  const std::vector<std::string> in_namespace = {"unshare", "--user", "--map-root-user", "--pid",
                                                 "--fork"};
  std::vector<std::string> probe = in_namespace;
  probe.push_back("true");
  if (run(probe) != 0) {
    GTEST_SKIP() << "this system does not let an ordinary process make a user and a PID "
                    "namespace (unshare --user --pid failed), so writers in different PID "
                    "namespaces cannot be run here";
  }
  kbtest::TempDir dir;
  const std::string target = (dir / "CONFIG.INI").string();
  auto command = [&](const std::string& mode, const std::string& text) {
    std::vector<std::string> argv = in_namespace;
    for (const std::string& arg : {std::string(KB_SAFE_WRITE_PROBE), mode, target, text})
      argv.push_back(arg);
    return argv;
  };
  Child holder = spawn(command("hold", "first"));
  const std::string ready = read_line(holder.out);
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  const std::string held = ready.substr(6);
  ASSERT_TRUE(fs::exists(dir / held)) << held;

  EXPECT_EQ(run(command("write", "second")), 0);
  EXPECT_EQ(read_text(target), "second");
  EXPECT_TRUE(fs::exists(dir / held)) << "the live temporary file was taken for a leftover";

  ASSERT_EQ(::write(holder.in, "\n", 1), 1);
  ::close(holder.in);
  ::close(holder.out);
  EXPECT_EQ(wait_for(holder.pid), 0);
  EXPECT_EQ(read_text(target), "first");
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"CONFIG.INI"}));
}

}  // namespace

namespace {

// The rows Python's csv module reads from a file (the header's too), or -1.
int python_csv_rows(const fs::path& file) {
  const std::string command =
      "/usr/bin/python3 -c \"import csv,sys; "
      "print(len(list(csv.reader(open(sys.argv[1], newline='')))))\" '" +
      file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  int rows = -1;
  if (std::fscanf(pipe, "%d", &rows) != 1) rows = -1;
  ::pclose(pipe);
  return rows;
}

}  // namespace

// Device nodes, a FIFO and a socket at the replaced name stay what they were: no rename lands on
// anything but a regular file.
TEST(SafeWrite, NoRenameLandsOnADeviceAFifoOrASocket) {
  kbtest::TempDir dir;
  struct Node {
    const char* name;
    mode_t mode;
    dev_t device;
  };
  const Node nodes[] = {{"char", S_IFCHR | 0600, makedev(1, 3)},
                        {"block", S_IFBLK | 0600, makedev(7, 250)},
                        {"fifo", S_IFIFO | 0600, 0},
                        {"socket", S_IFSOCK | 0600, 0}};
  for (const Node& node : nodes) {
    const fs::path at = dir / node.name;
    ASSERT_EQ(::mknod(at.c_str(), node.mode, node.device), 0) << node.name;
    EXPECT_EQ(kbhost::write_file_replacing(at, "page"),
              kbhost::make_error_code(kbhost::WriteError::kNotRegular))
        << node.name;
    struct stat st;
    ASSERT_EQ(::lstat(at.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, node.mode & S_IFMT) << node.name;
    EXPECT_EQ(st.st_rdev, node.device) << node.name;
  }
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"block", "char", "fifo", "socket"}));
}

// A row cut inside a quoted field (a name with a comma and a quote) is taken out before the next
// rows, so that a reader that follows the quotes reads every row after it as it was written; a row
// cut outside quotes is ended, as before.
TEST(SafeWrite, AnAppendAfterARowCutInsideQuotesLeavesEveryRowWhole) {
  kbtest::TempDir dir;
  const fs::path file = dir / "rows.csv";
  write_text(file, "n,s\r\n1,a\r\n2,\"Bu, \"\"A");
  kbhost::AppendOutcome outcome;
  ASSERT_FALSE(kbhost::append_whole(file, "3,c\r\n", "n,s\r\n", {}, &outcome));
  EXPECT_EQ(outcome.rows_cut, 1u);
  for (int i = 4; i < 13; ++i) {
    ASSERT_FALSE(kbhost::append_whole(file, std::to_string(i) + ",\"x, \"\"y\"\"\"\r\n", "n,s\r\n",
                                      {}, &outcome));
    EXPECT_EQ(outcome.rows_cut, 0u);
  }
  EXPECT_EQ(read_text(file).substr(0, 15), "n,s\r\n1,a\r\n3,c\r\n");
  EXPECT_EQ(python_csv_rows(file), 1 + 1 + 10);  // the header, the row before the cut, ten rows
  // A quote that closes again before the cut: the cut row stays, ended, and nothing was removed.
  write_text(file, "n,s\r\n2,\"a\"");
  ASSERT_FALSE(kbhost::append_whole(file, "3,c\r\n", "n,s\r\n", {}, &outcome));
  EXPECT_EQ(outcome.rows_cut, 0u);
  EXPECT_EQ(read_text(file), "n,s\r\n2,\"a\"\r\n3,c\r\n");
  EXPECT_EQ(kbhost::whole_lines_length("a\r\n\"b\r\nc"), 3u);
}

// Without a wait the lock is tried once; a file whose first line is not the header is left alone.
TEST(SafeWrite, AppendOptionsTryTheLockOnceAndKeepToFilesWithTheHeader) {
  kbtest::TempDir dir;
  const fs::path file = dir / "rows.csv";
  write_text(file, "h,i\r\n");
  const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  kbhost::AppendOptions once;
  once.wait_for_lock = false;
  EXPECT_EQ(kbhost::append_whole(file, "1,2\r\n", "h,i\r\n", once),
            std::errc::operation_would_block);
  ::close(held);
  kbhost::AppendOptions header;
  header.require_header = true;
  EXPECT_FALSE(kbhost::append_whole(file, "1,2\r\n", "\xEF\xBB\xBFh,i\r\n", header));
  write_text(file, "\xEF\xBB\xBFh,i\n1,2\n");
  EXPECT_FALSE(kbhost::append_whole(file, "3,4\n", "h,i\r\n", header));
  for (const char* other : {"1,2\r\n", "h,i,j\r\n", "h,\r\n", "h"}) {
    write_text(file, other);
    EXPECT_EQ(kbhost::append_whole(file, "3,4\r\n", "h,i\r\n", header),
              kbhost::make_error_code(kbhost::WriteError::kNoHeader))
        << other;
    EXPECT_EQ(read_text(file), other);
  }
}
