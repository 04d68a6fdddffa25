// The table of open files alone: checked handles and the two ways a run ends.
#include "platform/dos_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks which handles the open-file table accepts, and that a written file shows up on disk when
// closed or kept but not when abandoned.
TEST(DosFiles, HandlesThatAreNotOpenFail) {
  kbtest::TempDir dir;
  kbpc::DosDisk disk(dir.path());
  kbpc::DosFiles files(disk);
  EXPECT_EQ(files.open("NONE.DAT", "rb"), nullptr);
  DosFile* out = files.open("a.dat", "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_NE(files.file(out), nullptr);
  EXPECT_EQ(files.close(out), 0);
  EXPECT_TRUE(fs::exists(dir / "A.DAT"));
  // Closed, never opened, or no handle at all.
  DosFile foreign;
  // The cast gives the list one element type, which the deduction in the range-for needs.
  for (DosFile* stale : {out, &foreign, static_cast<DosFile*>(nullptr)}) {
    EXPECT_EQ(files.file(stale), nullptr);
    EXPECT_EQ(files.close(stale), -1);
  }
}

TEST(DosFiles, AnExitKeepsWhatWasWrittenAndACrashReplacesNothing) {
  for (bool keep : {true, false}) {
    // A new directory for each pass, so files kept in the first cannot be mistaken for output of
    // the second.
    kbtest::TempDir dir;
    kbpc::DosDisk disk(dir.path());
    kbpc::DosFiles files(disk);
    DosFile* first = files.open("ONE.DAT", "wb");
    DosFile* second = files.open("TWO.DAT", "wb");
    ASSERT_TRUE(first && second);
    files.file(first)->put('1');
    files.file(second)->put('2');
    files.close_all(keep);
    EXPECT_EQ(fs::exists(dir / "ONE.DAT"), keep);
    EXPECT_EQ(fs::exists(dir / "TWO.DAT"), keep);
    EXPECT_EQ(files.file(first), nullptr);
  }
}

TEST(DosFiles, FilesOpenWhenTheTableGoesAreAbandoned) {
  kbtest::TempDir dir;
  kbpc::DosDisk disk(dir.path());
  {
    // The inner block ends the table's life while disk and directory still exist.
    kbpc::DosFiles files(disk);
    ASSERT_NE(files.open("LEFT.DAT", "wb"), nullptr);
  }
  EXPECT_FALSE(fs::exists(dir / "LEFT.DAT"));
  // Not even a temporary file under another name may remain.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
