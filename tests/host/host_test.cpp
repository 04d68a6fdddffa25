// The host's services beside the safe writer: paths from UTF-8 text, the command line, the local
// clock with its offset, and the guarded main.
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "host/command_line.h"
#include "host/error_text.h"
#include "host/main_guard.h"
#include "host/host_files.h"
#include "host/local_clock.h"

namespace {

namespace fs = std::filesystem;

// Names typed on a command line or set in the environment, as UTF-8: a file made through the
// path must carry exactly those bytes as its name, and the path must tell them back.
TEST(HostPaths, AUtf8NameIsTheFilesNameAndIsToldBack) {
  kbtest::TempDir dir;
  const std::vector<std::string> names = {"laporan.html", "rec \xC3\x91", "Bu Ani \xC3\x91oman",
                                          "\xE5\xAD\xA6\xE7\x94\x9F", "murid \xF0\x9F\x98\x80.txt"};
  for (const std::string& name : names) {
    const fs::path path = dir.path() / kbhost::path_from_utf8(name);
    std::FILE* file = kbhost::open_file(path, "wb");
    ASSERT_NE(file, nullptr) << name;
    std::fputs("x", file);
    std::fclose(file);
    EXPECT_EQ(kbhost::utf8_from_path(kbhost::path_from_utf8(name)), name);
    EXPECT_EQ(kbhost::utf8_from_path(path), kbhost::utf8_from_path(dir.path()) + "/" + name);
  }
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    found.push_back(entry.path().filename().native());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  EXPECT_EQ(kbhost::path_from_utf8(""), fs::path());
}

// One case: the arguments, how joined ones are read, and what the reader gives: each option's
// name and then its value ("=" for none asked, "!" for a missing one) or "?" for an unknown one
// (with the message the front ends give).
struct LineCase {
  std::vector<std::string> args;
  kbhost::CommandLine::Joined joined;
  std::vector<std::string> expected;
};

class HostCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(HostCommandLine, ReadsOptionsAndValues) {
  const LineCase& c = GetParam();
  kbhost::CommandLine line(c.args, c.joined);
  std::vector<std::string> got;
  while (const std::string* option = line.next()) {
    const std::string name = *option;
    got.push_back(name);
    std::string error;
    if (name == "--record" || name == "-o" || name == "--pupil") {
      const std::string* value = line.value(error);
      got.push_back(value ? *value : "!" + error);
    } else if (name == "--help") {
      got.emplace_back("=");
    } else {
      line.unknown(error);
      got.push_back("?" + error);
    }
  }
  EXPECT_EQ(got, c.expected);
}

using J = kbhost::CommandLine::Joined;
INSTANTIATE_TEST_SUITE_P(
    Cases, HostCommandLine,
    ::testing::Values(
        LineCase{{}, J::kWhole, {}},
        LineCase{{"--record", "rec", "--help"}, J::kWhole, {"--record", "rec", "--help", "="}},
        // A value is the next argument whatever it looks like.
        LineCase{{"-o", "--help"}, J::kWhole, {"-o", "--help"}},
        LineCase{{"--pupil"}, J::kWhole, {"--pupil", "!--pupil perlu nilai"}},
        // Joined values only where asked for, and only after "--".
        LineCase{{"--record=rec"},
                 J::kWhole,
                 {"--record=rec", "?pilihan tidak dikenal: \"--record=rec\""}},
        LineCase{{"--record=rec", "--pupil=", "--help=x"},
                 J::kSplit,
                 {"--record", "rec", "--pupil", "", "--help", "="}},
        LineCase{{"--record=a=b", "-o=x"},
                 J::kSplit,
                 {"--record", "a=b", "-o=x", "?pilihan tidak dikenal: \"-o=x\""}},
        LineCase{{"--nope=1", "--record"},
                 J::kSplit,
                 {"--nope", "?pilihan tidak dikenal: \"--nope=1\"", "--record",
                  "!--record perlu nilai"}}));

TEST(HostCommandLine, ProgramArgumentsAreThoseAfterTheName) {
  char name[] = "kalibagi";
  char first[] = "--record";
  char second[] = "rec \xC3\x91";
  char* argv[] = {name, first, second, nullptr};
  EXPECT_EQ(kbhost::program_arguments(3, argv), (std::vector<std::string>{first, second}));
  EXPECT_EQ(kbhost::program_arguments(1, argv), std::vector<std::string>{});
  EXPECT_EQ(kbhost::program_arguments(0, argv), std::vector<std::string>{});
}

// The process's time zone set for one test and put back after it.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

struct ClockCase {
  const char* zone;
  int64_t seconds;
  int offset;  // seconds east of UTC
  int year, month, day, hour, minute;
};

class HostClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(HostClock, ReadsTheZonesTimeAndOffset) {
  const ClockCase& c = GetParam();
  TimeZone zone(c.zone);
  const std::optional<kbhost::LocalTime> t = kbhost::local_time(c.seconds);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->seconds, c.seconds);
  EXPECT_EQ(t->utc_offset, c.offset);
  EXPECT_EQ(t->calendar.tm_year + 1900, c.year);
  EXPECT_EQ(t->calendar.tm_mon + 1, c.month);
  EXPECT_EQ(t->calendar.tm_mday, c.day);
  EXPECT_EQ(t->calendar.tm_hour, c.hour);
  EXPECT_EQ(t->calendar.tm_min, c.minute);
}

// 1767225600 is 2026-01-01 00:00 UTC; 1782864000 is 2026-07-01 00:00 UTC.
INSTANTIATE_TEST_SUITE_P(
    Zones, HostClock,
    ::testing::Values(ClockCase{"UTC0", 1767225600, 0, 2026, 1, 1, 0, 0},
                      ClockCase{"WIB-7", 1767225600, 7 * 3600, 2026, 1, 1, 7, 0},
                      // West of UTC the local day is still the old one.
                      ClockCase{"<-0330>3:30", 1767225600, -(3 * 3600 + 1800), 2025, 12, 31, 20,
                                30},
                      // Summer time counts in the offset.
                      ClockCase{"CET-1CEST,M3.5.0,M10.5.0/3", 1767225600, 3600, 2026, 1, 1, 1, 0},
                      ClockCase{"CET-1CEST,M3.5.0,M10.5.0/3", 1782864000, 7200, 2026, 7, 1, 2, 0}));

TEST(HostClock, UtcCalendarIgnoresTheZone) {
  TimeZone zone("WIB-7");
  const std::optional<std::tm> day = kbhost::utc_calendar(1782864000 + 3600 * 23 + 59 * 60);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->tm_year + 1900, 2026);
  EXPECT_EQ(day->tm_mon + 1, 7);
  EXPECT_EQ(day->tm_mday, 1);
  EXPECT_EQ(day->tm_hour, 23);
  EXPECT_EQ(day->tm_min, 59);
}

// The errors a user can act on in the messages' own words, as the system reports them (errno
// values, and a real failed call); any other keeps the system's text.
TEST(HostErrorText, TheUsualErrorsInTheMessagesWords) {
  const struct {
    int error;
    const char* text;
  } kCases[] = {
      {ENOENT, "tidak ada"},
      {EACCES, "izin ditolak"},
      {EPERM, "izin ditolak"},
      {ENOSPC, "disk penuh"},
      {EROFS, "disk hanya dapat dibaca"},
      {ENOTDIR, "bukan folder"},
      {EISDIR, "berupa folder"},
      {EEXIST, "sudah ada"},
      {EFBIG, "berkas terlalu besar"},
      {EIO, "kesalahan baca-tulis pada disk"},
#ifdef EDQUOT
      {EDQUOT, "kuota disk habis"},
#endif
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(kbhost::error_text(std::error_code(c.error, std::system_category())), c.text)
        << c.error;
    EXPECT_EQ(kbhost::error_text(std::make_error_code(static_cast<std::errc>(c.error))), c.text)
        << c.error;
  }
  kbtest::TempDir dir;
  std::error_code missing;
  EXPECT_EQ(std::filesystem::file_size(dir / "none" / "x.csv", missing),
            static_cast<uintmax_t>(-1));
  ASSERT_TRUE(missing);
  EXPECT_EQ(kbhost::error_text(missing), "tidak ada");
  const std::error_code other = std::make_error_code(std::errc::connection_refused);
  EXPECT_EQ(kbhost::error_text(other), other.message());
}

TEST(HostMain, AFailureIsToldByItsKind) {
  EXPECT_EQ(kbhost::failure_text(std::make_exception_ptr(std::bad_alloc())), "memori tidak cukup");
  EXPECT_EQ(kbhost::failure_text(std::make_exception_ptr(std::runtime_error("no disk"))),
            "kesalahan internal: no disk");
  EXPECT_EQ(kbhost::failure_text(std::make_exception_ptr(42)), "kesalahan internal");
}

TEST(HostMain, WhatEscapesIsToldWithTheProgramsStatus) {
  EXPECT_EQ(kbhost::guarded_main("prog", 5, [] { return 3; }), 3);
  ::testing::internal::CaptureStderr();
  const int status = kbhost::guarded_main("prog", 5, []() -> int { throw std::bad_alloc(); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "prog: memori tidak cukup\n");
  EXPECT_EQ(status, 5);
}

}  // namespace
