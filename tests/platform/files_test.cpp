// DOS files: case-insensitive names, normal files only, upper-case names for new files, and a
// written file that appears under its name only once it is complete.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_host.h"

namespace {

namespace fs = std::filesystem;

// Runs programs that use the dos_ file calls against a real host directory and compares what they
// saw with what is on disk. SetUp makes an empty directory, gives it to a Machine and attaches a
// Runner that records its events; a test then places host files, calls machine->run() and checks
// results, directory listing or recorded FileEvents. Written data is expected under its final
// upper-case name only after a successful close or a program exit; an exception or a failed write
// must leave the former file as it was.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kb_files_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    // A parameterised test's name contains a slash, as in NormalFilesWhateverTheirCase/0, so the
    // path can be two levels deep; creating one level would fail.
    fs::create_directories(dir);
    kbpc::MachineConfig cfg;
    cfg.directory = dir;
    machine = std::make_unique<kbpc::Machine>(cfg);
    host = std::make_unique<kbtest::Runner>(*machine);
  }
  void TearDown() override { fs::remove_all(dir); }

  void write_host_file(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before the machine runs.
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string read_host_file(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    // A missing file gives an empty string, just like an empty one; host_names() tells them apart.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> host_names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
  // Declared before host, so destroyed after it: the Runner is constructed from a reference to
  // this machine.
  std::unique_ptr<kbpc::Machine> machine;
  std::unique_ptr<kbtest::Runner> host;  // records the run's events
};

struct FindCase {
  const char* on_disk;
  bool directory;
  const char* asked;
  bool found;
};

// Files already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FindFirst : public Files, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindFirst, NormalFilesWhateverTheirCase) {
  const FindCase& c = GetParam();
  if (c.directory) {
    fs::create_directories(dir / c.on_disk);
  } else {
    write_host_file(c.on_disk, "x");
  }
  // Starts as the wrong answer, so the check fails if the call's result never arrives.
  bool found = !c.found;
  machine->run([&] {
    found = dos_find_first(c.asked);
    return 0;
  });
  EXPECT_EQ(found, c.found) << c.on_disk << " asked as " << c.asked;
}

INSTANTIATE_TEST_SUITE_P(Names, FindFirst,
                         ::testing::Values(FindCase{"CONFIG.INI", false, "CONFIG.INI", true},
                                           FindCase{"config.ini", false, "CONFIG.INI", true},
                                           FindCase{"Config.Ini", false, "config.ini", true},
                                           FindCase{"CONFIG.INI", true, "CONFIG.INI", false},
                                           FindCase{"config.ini", true, "CONFIG.INI", false},
                                           FindCase{"CONFIG.IN", false, "CONFIG.INI", false},
                                           FindCase{"CONFIG.INI", false, "", false},
                                           FindCase{"CONFIG.INI", false, "..\\CONFIG.INI", false},
                                           FindCase{"CONFIG.INI", false, "C:\\CONFIG.INI", false}));

TEST_F(Files, ReadsWhateverTheCaseOnDisk) {
  write_host_file("bahams.fnt", std::string("\x01\x02\x03\x04\x05", 5));
  int c1 = 0, w = 0, end = 0;
  size_t got = 0;
  uint8_t rest[8] = {};
  machine->run([&] {
    DosFile* f = dos_fopen("BAHAMS.FNT", "rb");
    EXPECT_NE(f, nullptr);
    c1 = dos_fgetc(f);
    // Low byte first: after 01 is read, 02 03 give 0x0302. The dos_fread then asks for 8 bytes,
    // gets the two left, 04 and 05, and the next dos_fgetc returns -1.
    w = dos_getw(f);
    got = dos_fread(rest, 1, 8, f);
    end = dos_fgetc(f);
    EXPECT_EQ(dos_fclose(f), 0);
    return 0;
  });
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(w, 0x0302);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(rest[0], 4);
  EXPECT_EQ(end, -1);
  EXPECT_EQ(host->result().all<kbpc::FileEvent>(),
            (std::vector<kbpc::FileEvent>{{"BAHAMS.FNT", "rb", true}}));
}

TEST_F(Files, FreadCountsWholeItemsAndGetwNeedsTwoBytes) {
  write_host_file("L1.BTM", std::string(7, 'a'));
  size_t items = 0;
  int word = 0;
  machine->run([&] {
    DosFile* f = dos_fopen("l1.btm", "rb");
    char buf[16];
    items = dos_fread(buf, 3, 5, f);  // 7 bytes: two whole items of 3
    dos_fclose(f);
    f = dos_fopen("L1.BTM", "rb");
    dos_fread(buf, 1, 6, f);
    word = dos_getw(f);  // only one byte is left
    dos_fclose(f);
    return 0;
  });
  EXPECT_EQ(items, 2u);
  EXPECT_EQ(word, -1);
}

TEST_F(Files, MissingFileOrDirectoryFailsToOpenAndIsTraced) {
  fs::create_directories(dir / "M1.MUS");
  machine->run([&] {
    EXPECT_EQ(dos_fopen("ARIAL.FNT", "rb"), nullptr);
    EXPECT_EQ(dos_fopen("M1.MUS", "rb"), nullptr);
    EXPECT_EQ(dos_fopen("M1.MUS", "wb"), nullptr);
    EXPECT_EQ(dos_fopen("ARIAL.FNT", "r+b"), nullptr);
    return 0;
  });
  EXPECT_EQ(host->result().all<kbpc::FileEvent>(),
            (std::vector<kbpc::FileEvent>{{"ARIAL.FNT", "rb", false},
                                          {"M1.MUS", "rb", false},
                                          {"M1.MUS", "wb", false},
                                          {"ARIAL.FNT", "r+b", false}}));
  EXPECT_EQ(host_names(), std::vector<std::string>{"M1.MUS"}) << "nothing left behind";
}

TEST_F(Files, WrittenFileGetsTheUpperCaseNameOnlyWhenClosed) {
  std::vector<std::string> while_open;
  machine->run([&] {
    DosFile* f = dos_fopen("config.ini", "wb");
    EXPECT_NE(f, nullptr);
    for (char c : std::string("Kalibagi")) dos_fputc(c, f);
    // 11000 is 0x2AF8, stored low byte first as F8 2A after the eight letters.
    EXPECT_EQ(dos_putw(11000, f), 11000);
    while_open = host_names();
    EXPECT_EQ(dos_fclose(f), 0);
    return 0;
  });
  // A working file under another name is allowed here; only the final name must be absent.
  for (const std::string& n : while_open) EXPECT_NE(n, "CONFIG.INI");
  EXPECT_EQ(host_names(), std::vector<std::string>{"CONFIG.INI"});
  EXPECT_EQ(read_host_file("CONFIG.INI"), std::string("Kalibagi\xf8\x2a", 10));
}

TEST_F(Files, RewritingReplacesTheOldSpellingAndKeepsOneFile) {
  write_host_file("config.ini", "old");
  machine->run([&] {
    DosFile* f = dos_fopen("CONFIG.INI", "wb");
    dos_fputc('n', f);
    dos_fclose(f);
    return 0;
  });
  EXPECT_EQ(host_names(), std::vector<std::string>{"CONFIG.INI"});
  EXPECT_EQ(read_host_file("CONFIG.INI"), "n");
}

TEST_F(Files, CrashWhileWritingLeavesTheOldFileUntouched) {
  write_host_file("CONFIG.INI", "old contents");
  // The explicit int is needed because the body only throws: with no return statement the type
  // would be deduced as void.
  EXPECT_THROW(machine->run([&]() -> int {
    DosFile* f = dos_fopen("CONFIG.INI", "wb");
    dos_fputc('x', f);
    throw std::runtime_error("crash");
  }),
               std::runtime_error);
  EXPECT_EQ(host_names(), std::vector<std::string>{"CONFIG.INI"});
  EXPECT_EQ(read_host_file("CONFIG.INI"), "old contents");
}

TEST_F(Files, ExitWithAnOpenFileFinishesItAsTheRunTimeDoes) {
  int status = machine->run([&] {
    DosFile* f = dos_fopen("CONFIG.INI", "wb");
    dos_fputc('y', f);
    // Ends the program at once: run() gives 1, not the 0 of the return below, and the open file
    // gets its name as if closed.
    dos_exit(1);
    return 0;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(read_host_file("CONFIG.INI"), "y");
}

TEST_F(Files, ExitClosesOpenFilesInTheOrderTheyWereOpened) {
  // Two files written under one name and left open: the one opened last is closed last, so it
  // is the one that stays, in every run alike.
  for (int round = 0; round < 3; ++round) {
    // The same machine each time; from the second round on, both opens also find an existing
    // CONFIG.INI to replace.
    machine->run([&] {
      DosFile* a = dos_fopen("CONFIG.INI", "wb");
      DosFile* b = dos_fopen("config.ini", "wb");
      dos_fputc('a', a);
      dos_fputc('b', b);
      dos_exit(0);
      return 0;
    });
    EXPECT_EQ(read_host_file("CONFIG.INI"), "b") << round;
    EXPECT_EQ(host_names(), std::vector<std::string>{"CONFIG.INI"}) << round;
  }
}

TEST_F(Files, FullDiskFailsTheCloseAndKeepsTheOldFile) {
  write_host_file("CONFIG.INI", "old contents");
  // A file size limit stands in for a full disk: writes past 1000 bytes fail.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ kills the process; ignored, a write past the limit fails with an error
  // instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so an ordinary process can raise it again afterwards.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int closed = 0;
  machine->run([&] {
    DosFile* f = dos_fopen("CONFIG.INI", "wb");
    for (int i = 0; i < 20000; ++i) dos_fputc('z', f);
    closed = dos_fclose(f);
    return 0;
  });
  // Limit and signal handler belong to the whole process, so both go back before later tests write
  // files.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(closed, -1);
  EXPECT_EQ(host_names(), std::vector<std::string>{"CONFIG.INI"});
  EXPECT_EQ(read_host_file("CONFIG.INI"), "old contents");
}

TEST_F(Files, CallsOnAClosedOrUnknownHandleFailWithoutHarm) {
  write_host_file("A.BIN", "ab");
  machine->run([&] {
    DosFile* f = dos_fopen("A.BIN", "rb");
    EXPECT_EQ(dos_fclose(f), 0);
    // The stale pointer is passed on purpose: a closed handle must be refused with -1 like a null
    // one.
    EXPECT_EQ(dos_fclose(f), -1);
    EXPECT_EQ(dos_fgetc(f), -1);
    EXPECT_EQ(dos_fgetc(nullptr), -1);
    EXPECT_EQ(dos_fputc('a', nullptr), -1);
    char buf[4];
    EXPECT_EQ(dos_fread(buf, 1, 4, nullptr), 0u);
    f = dos_fopen("A.BIN", "rb");
    EXPECT_EQ(dos_fputc('a', f), -1) << "a file opened for reading takes no writes";
    dos_fclose(f);
    return 0;
  });
  EXPECT_EQ(read_host_file("A.BIN"), "ab");
}

}  // namespace
