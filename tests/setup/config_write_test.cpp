// Writing CONFIG.INI at the end of the first start's set-up when the disk fails: creating the
// file, a write part way, the close or the rename into place. Each ends the program there with
// its message and status 1, leaves neither CONFIG.INI nor a temporary file, and the next start
// writes the file and reaches the menu. Also: what killed writes left behind is removed by the
// next start that writes the file, and nothing else is: a temporary file a living writer holds
// locked stays whatever pid its name carries (the writer may run in another PID namespace).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "machine_run.h"
#include "host/safe_write.h"
#include "shell/shell.h"

namespace {

using kbtest::ch;
using kbtest::enter;
using kbtest::esc;

constexpr char kMessage[] = "Tidak dapat menulis file CONFIG.INI...";

// The file the set-up below writes: the notice, the DAC (device 1) and a 386's rate, 11000.
std::vector<uint8_t> written_config() {
  const std::string notice = "Kalibagi - pengaturan perangkat keras 1.0";
  std::vector<uint8_t> bytes(notice.begin(), notice.end());
  for (uint8_t b : {1, 0, 0xF8, 0x2A}) bytes.push_back(b);
  return bytes;
}

struct FaultCase {
  const char* name;
  kbpc::DiskFaults faults;
};

kbpc::DiskFaults write_fails_after(size_t bytes) {
  kbpc::DiskFaults f;
  f.fail_write_after = bytes;
  return f;
}

std::vector<FaultCase> fault_cases() {
  kbpc::DiskFaults create, close, rename;
  create.fail_create = true;
  close.fail_close = true;
  rename.fail_rename = true;
  return {
      {"create", create},
      {"first_write", write_fails_after(0)},
      {"write_in_the_notice", write_fails_after(20)},
      {"write_of_the_device", write_fails_after(41)},
      {"write_in_the_rate", write_fails_after(44)},
      {"close", close},
      {"rename", rename},
  };
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::set<std::string> entries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

struct Start {
  int status;
  std::string out;
};

// A first start: the set-up dialogs (a 386, the DAC on LPT1), then Escape at the menu.
Start first_start(const kbtest::TempDir& dir, const kbpc::DiskFaults& faults) {
  kbpc::MachineConfig config;
  config.directory = dir.path();
  config.disk_faults = faults;
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  recorder.add({ch('2'), enter(), ch('2'), enter(), esc()});
  const int status = machine.run([] { return kalibagi_main(); });
  return {status, recorder.out()};
}

void put_fonts(const kbtest::TempDir& dir) {
  kbtest::write_bytes(dir / "BAHAMS.FNT", kbtest::test_menu_font());
  kbtest::write_bytes(dir / "ARIAL.FNT", kbtest::test_quiz_font());
}

const std::set<std::string> kFontsOnly = {"ARIAL.FNT", "BAHAMS.FNT"};

class ConfigWriteFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ConfigWriteFault, EndsTheStartAndLeavesNothing) {
  kbtest::TempDir dir;
  put_fonts(dir);
  const Start failed = first_start(dir, GetParam().faults);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, kMessage);
  EXPECT_EQ(entries(dir.path()), kFontsOnly);

  const Start next = first_start(dir, {});
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.out, "Tunggu...");
  EXPECT_EQ(kbtest::read_bytes(dir / "CONFIG.INI"), written_config());
  std::set<std::string> with_config = kFontsOnly;
  with_config.insert("CONFIG.INI");
  EXPECT_EQ(entries(dir.path()), with_config);
}

INSTANTIATE_TEST_SUITE_P(Disk, ConfigWriteFault, testing::ValuesIn(fault_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A link to a file outside, or a FIFO, planted at every name the set-up's write may choose for its
// temporary file: the write fails with the program's message, nothing outside is written, nothing
// waits on the FIFO. With one name left free the write takes it.
TEST(ConfigWrite, NothingPlantedAtTheTemporaryNamesRedirectsOrStopsTheWrite) {
  for (bool fifo : {false, true}) {
    for (bool one_free : {false, true}) {
      SCOPED_TRACE(std::string(fifo ? "fifo" : "link") + (one_free ? ", one name free" : ""));
      kbtest::TempDir dir;
      kbtest::TempDir outside;
      put_fonts(dir);
      kbtest::write_bytes(outside / "victim", {9, 9});
      std::set<std::string> expected = kFontsOnly;
      const std::vector<std::string> names = kbhost::temporary_names(dir / "CONFIG.INI");
      for (size_t i = one_free ? 1 : 0; i < names.size(); ++i) {
        if (fifo) {
          ASSERT_EQ(::mkfifo((dir / names[i]).c_str(), 0600), 0);
        } else {
          std::filesystem::create_symlink(outside / "victim", dir / names[i]);
        }
        expected.insert(names[i]);
      }
      const Start start = first_start(dir, {});
      if (one_free) {
        EXPECT_EQ(start.status, 0);
        EXPECT_EQ(kbtest::read_bytes(dir / "CONFIG.INI"), written_config());
        expected.insert("CONFIG.INI");
      } else {
        EXPECT_EQ(start.status, 1);
        EXPECT_EQ(start.out, kMessage);
      }
      EXPECT_EQ(entries(dir.path()), expected);
      EXPECT_EQ(kbtest::read_bytes(outside / "victim"), (std::vector<uint8_t>{9, 9}));
      EXPECT_EQ(entries(outside.path()), std::set<std::string>{"victim"});
    }
  }
}

// Holds a temporary file locked as a writer that is still writing it does.
class LockedFile {
 public:
  explicit LockedFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
  }
  ~LockedFile() { ::close(fd_); }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

 private:
  int fd_;
};

TEST(ConfigWrite, RemovesOnlyTheLeftoversOfKilledWrites) {
  kbtest::TempDir dir;
  put_fonts(dir);
  // A pid above any the kernel gives out is a process that no longer runs here.
  const std::string dead = "999999999";
  const std::string alive = std::to_string(::getppid());  // the test runner that started us
  const std::vector<std::string> leftovers = {
      ".CONFIG.INI.kb" + dead + "-0.tmp",
      ".CONFIG.INI.kb" + dead + "-12.tmp",
      // Unlocked: its writer is gone, though a process of that pid runs (a pid used again, or
      // one of another PID namespace).
      ".CONFIG.INI.kb" + alive + "-3.tmp",
  };
  const std::vector<std::string> locked = {
      ".CONFIG.INI.kb" + alive + "-0.tmp",  // a running process is still writing it
      ".CONFIG.INI.kb" + dead + "-5.tmp",   // so is one whose pid is not of this namespace
  };
  const std::vector<std::string> kept = {
      ".OTHER.INI.kb" + dead + "-0.tmp",  // another file's
      "CONFIG.INI.kb" + dead + "-0.tmp",  // not of the naming: no leading dot
      ".CONFIG.INI.kb" + dead + "-x.tmp",  ".CONFIG.INI.kb-0.tmp",
      ".CONFIG.INI.kb" + dead + "-0.tmp~", ".config.ini.kb" + dead + "-0.tmp",
  };
  for (const auto& name : leftovers) kbtest::write_bytes(dir / name, {1, 2, 3});
  for (const auto& name : locked) kbtest::write_bytes(dir / name, {1, 2, 3});
  for (const auto& name : kept) kbtest::write_bytes(dir / name, {1, 2, 3});
  std::vector<std::unique_ptr<LockedFile>> locks;
  locks.reserve(locked.size());
  for (const auto& name : locked) locks.push_back(std::make_unique<LockedFile>(dir / name));
  std::filesystem::create_directory(dir / (".CONFIG.INI.kb" + dead + "-7.tmp"));
  // Planted at leftover names: a link to a file outside and a FIFO. Neither is removed, opened
  // or followed.
  kbtest::TempDir outside;
  kbtest::write_bytes(outside / "victim", {9, 9});
  std::filesystem::create_symlink(outside / "victim", dir / (".CONFIG.INI.kb" + dead + "-8.tmp"));
  ASSERT_EQ(::mkfifo((dir / (".CONFIG.INI.kb" + dead + "-9.tmp")).c_str(), 0600), 0);

  // A start with CONFIG.INI there writes nothing and removes nothing.
  kbtest::write_bytes(dir / "CONFIG.INI", kbtest::config_bytes(0, 10000));
  std::set<std::string> before = entries(dir.path());
  {
    kbpc::MachineConfig config;
    config.directory = dir.path();
    kbpc::Machine machine(config);
    kbtest::Recorder recorder(machine);
    recorder.add(esc());
    EXPECT_EQ(machine.run([] { return kalibagi_main(); }), 0);
  }
  EXPECT_EQ(entries(dir.path()), before);

  std::filesystem::remove(dir / "CONFIG.INI");
  const Start start = first_start(dir, {});
  EXPECT_EQ(start.status, 0);
  std::set<std::string> expected = before;
  for (const auto& name : leftovers) expected.erase(name);
  EXPECT_EQ(entries(dir.path()), expected);
  EXPECT_EQ(kbtest::read_bytes(dir / "CONFIG.INI"), written_config());
  EXPECT_EQ(kbtest::read_bytes(outside / "victim"), (std::vector<uint8_t>{9, 9}));
  for (const auto& name : locked) {
    EXPECT_EQ(kbtest::read_bytes(dir / name), (std::vector<uint8_t>{1, 2, 3})) << name;
  }
}

}  // namespace
