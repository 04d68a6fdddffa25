// The record's files on a real disk: made private, the header once, rows whole; a directory that
// cannot be written (not ours, a file in its place, a disk that is full), a row cut by a crash,
// and two programs appending at once. A failing disk costs rows, never the run.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "host/safe_write.h"
#include "platform/machine.h"
#include "record/pupils.h"
#include "recorder/recorder.h"
#include "record_test_support.h"

namespace {

namespace fs = std::filesystem;
using kbrecord::DirectoryRecordSink;
using kbrecord::kAnswerFile;
using kbrecord::kLevelFile;
using kbrecordtest::read_bytes;
using kbrecordtest::read_csv;

constexpr int64_t kSecond = kbpc::kPitHz;

void feed(kbrecord::Recorder& r, const kbrecord::LevelEvent& e) {
  r.on_trace(0, kbrecord::level_note(e));
}

// A level of `n` questions, all answered, the pupil's answers given as i x 3.
void play_level(kbrecord::Recorder& r, int n, int64_t start = 0) {
  feed(r, kbrecord::LevelStart{{1, 1, 2, n}, start});
  for (int i = 1; i <= n; ++i) {
    feed(r, kbrecord::QuestionShown{{i, kbnotes::kOpKali, i % 9 + 1, 3, (i % 9 + 1) * 3,
                                     kbnotes::kDitanyaC, (i % 9 + 1) * 3},
                                    start + i * kSecond});
    feed(r,
         kbrecord::AnswerJudged{{i, 1}, std::to_string((i % 9 + 1) * 3), start + i * kSecond + 1});
  }
  feed(r, kbrecord::LevelEnd{{n, n, n, 1}, start + (n + 1) * kSecond});
}

// Runs `body` in a child process and gives its exit status (-1 when it died).
template <typename Body>
int in_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RecordDisk, FilesArePrivateWithOneHeaderAndWholeRows) {
  kbtest::TempDir tmp;
  const fs::path dir = tmp.path() / "data" / "kalibagi";
  DirectoryRecordSink sink(dir);
  kbrecord::Recorder r(sink, kbrecord::virtual_record_clock(8 * 3600));
  r.set_pupil("Ani");
  play_level(r, 10);
  play_level(r, 20, 100 * kSecond);
  r.on_run_end(0);
  EXPECT_EQ(r.failure_message(), "");
  EXPECT_EQ(r.rows_written(), 32);

  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  for (std::string_view name : kbrecord::kFiles) {
    EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
    const std::string bytes = read_bytes(dir / name);
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << name;
    EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 1), std::string::npos) << "one byte-order mark";
  }
  const kbrecordtest::Csv levels = read_csv(dir / kLevelFile);
  ASSERT_EQ(levels.rows.size(), 2u);
  EXPECT_EQ(levels.rows[1][0], "2026-01-01T08:01:40+00:00");
  EXPECT_EQ(read_csv(dir / kAnswerFile).rows.size(), 30u);
}

TEST(RecordDisk, ADirectoryThatCannotBeWrittenLosesRowsAndSaysWhere) {
  kbtest::TempDir tmp;
  // A file where the directory would be.
  tmp.write("kalibagi", std::string("not a directory"));
  {
    DirectoryRecordSink sink(tmp.path() / "kalibagi");
    kbrecord::Recorder r(sink, kbrecord::virtual_record_clock(0));
    play_level(r, 10);
    r.on_run_end(0);
    EXPECT_EQ(r.rows_lost(), 11);
    EXPECT_NE(r.failure_message().find((tmp.path() / "kalibagi").string()), std::string::npos)
        << r.failure_message();
    EXPECT_EQ(read_bytes(tmp.path() / "kalibagi"), "not a directory");
  }
  // A directory in place of a file: the other file's rows are still kept.
  fs::create_directories(tmp.path() / "d" / kAnswerFile);
  {
    DirectoryRecordSink sink(tmp.path() / "d");
    kbrecord::Recorder r(sink, kbrecord::virtual_record_clock(0));
    play_level(r, 10);
    r.on_run_end(0);
    EXPECT_EQ(r.rows_lost(), 10);
    EXPECT_EQ(r.rows_written(), 1);
    EXPECT_NE(r.failure_message().find(kAnswerFile), std::string::npos);
  }
  // A directory the user may not write in (as a user without the right, when the test is root).
  const fs::path locked = tmp.path() / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  fs::permissions(tmp.path(), fs::perms::others_exec | fs::perms::group_exec,
                  fs::perm_options::add);
  const int lost = in_child([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 200;
    DirectoryRecordSink sink(locked / "kalibagi");
    kbrecord::Recorder r(sink, kbrecord::virtual_record_clock(0));
    play_level(r, 10);
    r.on_run_end(0);
    return r.failure_message().find("Permission denied") != std::string::npos ? r.rows_lost() : 201;
  });
  EXPECT_EQ(lost, 11);
  EXPECT_TRUE(fs::is_empty(locked));
}

TEST(RecordDisk, AFullDiskKeepsTheFilesAsTheyWere) {
  kbtest::TempDir tmp;
  const fs::path dir = tmp.path() / "kalibagi";
  {
    DirectoryRecordSink sink(dir);
    kbrecord::Recorder r(sink, kbrecord::virtual_record_clock(0));
    play_level(r, 10);
  }
  const std::string before = read_bytes(dir / kAnswerFile);
  // The disk full after 100 more bytes: a file-size limit, the signal of it ignored.
  const int status = in_child([&] {
    kbhost::ignore_file_size_signal();
    const rlimit limit{static_cast<rlim_t>(before.size() + 100),
                       static_cast<rlim_t>(before.size() + 100)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 200;
    DirectoryRecordSink sink(dir);
    kbrecord::Recorder r(sink, kbrecord::virtual_record_clock(0));
    play_level(r, 10);
    r.on_run_end(0);
    return r.rows_lost() > 0 && !r.failure_message().empty() ? 0 : 201;
  });
  EXPECT_EQ(status, 0);
  const kbrecordtest::Csv after = read_csv(dir / kAnswerFile);
  EXPECT_TRUE(after.well_formed) << "no row half written";
  EXPECT_EQ(read_bytes(dir / kAnswerFile).substr(0, before.size()), before);

  // /dev/full in place of the file (a link to it): refused, nothing written anywhere.
  fs::remove(dir / kLevelFile);
  fs::create_symlink("/dev/full", dir / kLevelFile);
  DirectoryRecordSink sink(dir);
  kbrecord::Recorder r(sink, kbrecord::virtual_record_clock(0));
  feed(r, kbrecord::LevelStart{{1, 1, 2, 10}, 0});
  feed(r, kbrecord::LevelEnd{{0, 0, 10, 4}, 1});
  EXPECT_EQ(r.rows_lost(), 1);
  EXPECT_TRUE(fs::is_symlink(dir / kLevelFile));
}

TEST(RecordDisk, ARowCutByACrashStaysOnItsOwnLine) {
  kbtest::TempDir tmp;
  const fs::path dir = tmp.path() / "kalibagi";
  {
    DirectoryRecordSink sink(dir);
    kbrecord::Recorder r(sink, kbrecord::virtual_record_clock(0));
    play_level(r, 10);
  }
  // The last row cut in the middle of a quoted field.
  std::string bytes = read_bytes(dir / kLevelFile);
  bytes += "2026-01-01T08:00:00+00:00,\"Bu";
  {
    std::ofstream out(dir / kLevelFile, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  DirectoryRecordSink sink(dir);
  kbrecord::Recorder r(sink, kbrecord::virtual_record_clock(0));
  r.set_pupil("Citra");
  play_level(r, 10);
  EXPECT_EQ(r.failure_message(), "");
  const std::string now = read_bytes(dir / kLevelFile);
  ASSERT_EQ(now.substr(0, bytes.size()), bytes);
  const std::string added = now.substr(bytes.size());
  // The new row on a line of its own, whole: what a reader that skips the damaged line reads.
  ASSERT_EQ(added.substr(0, 2), "\r\n");
  const kbrecordtest::Csv row = kbrecordtest::parse_csv(added.substr(2));
  ASSERT_EQ(row.header.size(), kbrecord::kLevelColumnCount) << added;
  EXPECT_EQ(row.header[1], "Citra");
  EXPECT_TRUE(row.well_formed);
}

TEST(RecordDisk, TwoProgramsAppendingAtOnceKeepEveryRowWhole) {
  kbtest::TempDir tmp;
  const fs::path dir = tmp.path() / "kalibagi";
  constexpr int kLevels = 40;
  constexpr int kQuestions = 50;
  auto writer = [&](const char* pupil) {
    return [&dir, pupil] {
      DirectoryRecordSink sink(dir);
      kbrecord::Recorder r(sink, kbrecord::virtual_record_clock(0));
      r.set_pupil(pupil);
      for (int i = 0; i < kLevels; ++i) play_level(r, kQuestions, i * 100 * kSecond);
      return r.rows_lost() == 0 ? 0 : 1;
    };
  };
  std::vector<pid_t> children;
  const std::string long_pupil(kbrecord::kMaxPupilNameChars, 'a');
  for (const std::string& pupil : {long_pupil, std::string("b, \"B\"")}) {
    const pid_t pid = fork();
    if (pid == 0) _exit(writer(pupil.c_str())());
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const kbrecordtest::Csv answers = read_csv(dir / kAnswerFile);
  ASSERT_EQ(answers.rows.size(), 2u * kLevels * kQuestions);
  std::map<std::string, int> per_pupil;
  std::map<std::string, int> last_no;
  for (const auto& row : answers.rows) {
    ASSERT_EQ(row.size(), kbrecord::kAnswerColumnCount);
    ++per_pupil[row[2]];
    const int no = std::stoi(row[6]);
    // Each writer's rows in its own order, none of them mixed with the other's.
    EXPECT_EQ(no, last_no[row[2]] % kQuestions + 1);
    last_no[row[2]] = no;
  }
  EXPECT_EQ(per_pupil[long_pupil], kLevels * kQuestions);
  EXPECT_EQ(per_pupil["b, \"B\""], kLevels * kQuestions);
  EXPECT_EQ(read_csv(dir / kLevelFile).rows.size(), 2u * kLevels);
  EXPECT_EQ(read_bytes(dir / kAnswerFile).find("\xEF\xBB\xBF", 1), std::string::npos);
}

}  // namespace
