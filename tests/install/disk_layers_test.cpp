// The disk as two layers: the user's directory over the read-only data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/temp_dir.h"
#include "frontend/headless.h"
#include "platform/dos_disk.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;
using kbpc::DosDisk;
using kbtest::TempDir;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_all(DosDisk::File& file) {
  std::string text;
  for (int c; (c = file.get()) >= 0;) text.push_back(static_cast<char>(c));
  return text;
}

// Every file under a directory with its contents, so that a test sees any change at all.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir).string();
    files.emplace_back(rel, e.is_regular_file() ? slurp(e.path()) : std::string("<dir>"));
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Layers {
  TempDir data, user;
  DosDisk disk{data.path(), user.path()};
};

struct ReadCase {
  const char* data_file;  // name in the data directory, or null
  const char* user_file;  // name in the user directory, or null
  const char* asked;
  const char* expected;           // contents read, or null when the file is not found
  bool config_user_only = false;  // CONFIG.INI is the user directory's alone
};

class LayeredRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LayeredRead, UserDirectoryFirstThenData) {
  const ReadCase& c = GetParam();
  Layers l;
  if (c.config_user_only) l.disk.set_user_only({"config.ini"});
  if (c.data_file) l.data.write(c.data_file, "data");
  if (c.user_file) l.user.write(c.user_file, "user");
  EXPECT_EQ(l.disk.find_first(c.asked), c.expected != nullptr);
  std::unique_ptr<DosDisk::File> f = l.disk.open(c.asked, "rb");
  ASSERT_EQ(f != nullptr, c.expected != nullptr);
  if (f) {
    EXPECT_EQ(read_all(*f), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayeredRead,
    ::testing::Values(ReadCase{"BAHAMS.FNT", nullptr, "BAHAMS.FNT", "data"},
                      ReadCase{"bahams.fnt", nullptr, "BAHAMS.FNT", "data"},
                      ReadCase{nullptr, "CONFIG.INI", "CONFIG.INI", "user"},
                      // The user's file hides the data file of the same name, whatever the case.
                      ReadCase{"CONFIG.INI", "CONFIG.INI", "CONFIG.INI", "user"},
                      ReadCase{"CONFIG.INI", "config.ini", "CONFIG.INI", "user"},
                      ReadCase{"L1.BTM", "CONFIG.INI", "L1.BTM", "data"},
                      ReadCase{nullptr, nullptr, "ARIAL.FNT", nullptr},
                      ReadCase{"ARIAL.FNT", "BAHAMS.FNT", "M1.MUS", nullptr},
                      // A name kept for the user directory: the data directory's file is not
                      // read under any spelling; the user's is, and other names are as before.
                      ReadCase{"CONFIG.INI", nullptr, "CONFIG.INI", nullptr, true},
                      ReadCase{"config.ini", nullptr, "Config.Ini", nullptr, true},
                      ReadCase{"CONFIG.INI", "config.ini", "CONFIG.INI", "user", true},
                      ReadCase{"L1.BTM", nullptr, "L1.BTM", "data", true}));

TEST(LayeredDisk, AFolderInTheUserDirectoryHidesTheDataFileOfThatName) {
  // What the user directory has under a name answers for it, even when it is no normal file:
  // the data directory's file does not show through.
  Layers l;
  l.data.write("CONFIG.INI", "data");
  fs::create_directory(l.user / "CONFIG.INI");
  EXPECT_FALSE(l.disk.find_first("CONFIG.INI"));
  EXPECT_EQ(l.disk.open("CONFIG.INI", "rb"), nullptr);
}

TEST(LayeredDisk, AWriteGoesToTheUserDirectoryAndNeverToTheData) {
  Layers l;
  l.data.write("CONFIG.INI", "data");
  l.data.write("BAHAMS.FNT", "font");
  fs::create_directory(l.data / "SAVES");
  auto before = snapshot(l.data.path());
  for (const char* name : {"CONFIG.INI", "config.ini", "NEW.DAT", "saves\\score.dat"}) {
    std::unique_ptr<DosDisk::File> f = l.disk.open(name, "wb");
    ASSERT_NE(f, nullptr) << name;
    for (char c : std::string("mine")) f->put(c);
    EXPECT_TRUE(f->close()) << name;
  }
  EXPECT_EQ(snapshot(l.data.path()), before);
  // The user's files, under their upper-case names; a folder of the data directory got its twin.
  EXPECT_EQ(slurp(l.user / "CONFIG.INI"), "mine");
  EXPECT_EQ(slurp(l.user / "NEW.DAT"), "mine");
  EXPECT_EQ(slurp(l.user / "SAVES" / "SCORE.DAT"), "mine");
  std::unique_ptr<DosDisk::File> f = l.disk.open("CONFIG.INI", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(*f), "mine");
  // A folder that neither layer has is not made.
  EXPECT_EQ(l.disk.open("NOWHERE\\X.DAT", "wb"), nullptr);
  EXPECT_FALSE(fs::exists(l.user / "NOWHERE"));
}

TEST(LayeredDisk, AnAbandonedWriteLeavesNothingInEitherDirectory) {
  Layers l;
  l.data.write("CONFIG.INI", "data");
  auto data_before = snapshot(l.data.path());
  {
    std::unique_ptr<DosDisk::File> f = l.disk.open("CONFIG.INI", "wb");
    ASSERT_NE(f, nullptr);
    f->put('x');
    f->abandon();
  }
  EXPECT_EQ(snapshot(l.data.path()), data_before);
  EXPECT_TRUE(snapshot(l.user.path()).empty());
}

TEST(LayeredDisk, TheUserDirectoryIsMadePrivateOnTheFirstWriteOnly) {
  TempDir home;
  fs::path user = home / ".config" / "kalibagi";
  TempDir data;
  data.write("BAHAMS.FNT", "font");
  DosDisk disk(data.path(), user);
  // Reading makes nothing.
  ASSERT_NE(disk.open("BAHAMS.FNT", "rb"), nullptr);
  EXPECT_FALSE(disk.find_first("CONFIG.INI"));
  EXPECT_FALSE(fs::exists(home / ".config"));
  std::unique_ptr<DosDisk::File> f = disk.open("CONFIG.INI", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->close());
  EXPECT_TRUE(fs::is_regular_file(user / "CONFIG.INI"));
  for (const fs::path& dir : {home / ".config", user}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
}

TEST(LayeredDisk, OneDirectoryMakesNoFolderOfItsOwn) {
  // As one layer the directory is the program's current directory, which must exist.
  TempDir parent;
  DosDisk disk(parent / "gone");
  EXPECT_EQ(disk.open("CONFIG.INI", "wb"), nullptr);
  EXPECT_FALSE(fs::exists(parent / "gone"));
}

// The whole program on the two layers, up to the fonts it loads after the start.
struct ProgramCase {
  const char* what;
  bool data_files;        // the data directory holds the build's data files
  const char* user_font;  // the user's own BAHAMS.FNT, or null
  const char* message;    // the program's message on standard output
};

class ProgramOnLayers : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramOnLayers, TheProgramsOwnMessage) {
  const ProgramCase& c = GetParam();
  TempDir data, user;
  // A set-up file, so that the program goes straight to loading its fonts.
  user.write("CONFIG.INI", std::string(41, 'x') + std::string("\x00\x00\x10\x27", 4));
  if (c.data_files) {
    for (const char* name : {"BAHAMS.FNT", "ARIAL.FNT"}) {
      fs::copy_file(fs::path(KB_RUN_DIR) / name, data / name);
    }
  }
  if (c.user_font) user.write("BAHAMS.FNT", c.user_font);
  auto data_before = snapshot(data.path());
  kbfront::HeadlessOptions o;
  o.data_dir = data.path();
  o.user_dir = user.path();
  o.max_frames = 3000;  // the opening runs on when the fonts load; stop it there
  std::ostringstream out, err;
  int status = kbfront::run_headless(
      o, {}, [] { return kalibagi_main(); }, out, err);
  if (c.message) {
    EXPECT_EQ(status, 1) << c.what << ": " << err.str();
    EXPECT_NE(out.str().find(c.message), std::string::npos) << c.what << ": " << out.str();
  } else {
    EXPECT_EQ(status, kbfront::kExitMaxFrames) << c.what << ": " << err.str();
    EXPECT_EQ(out.str().find("tidak"), std::string::npos) << c.what << ": " << out.str();
  }
  EXPECT_EQ(snapshot(data.path()), data_before) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramOnLayers,
    ::testing::Values(ProgramCase{"missing in both", false, nullptr,
                                  "File BAHAMS.FNT tidak ditemukan..."},
                      ProgramCase{"the user's short font hides the data file", true, "short",
                                  "Tidak dapat membaca file BAHAMS.FNT..."},
                      ProgramCase{"the data files alone", true, nullptr, nullptr}));

// A CONFIG.INI left in the data directory (a portable copy's, beside the program on Windows)
// is the settings only while the disk does not keep that name for the user directory: kept,
// the set-up questions are asked and their answers go to the user directory.
TEST(ProgramOnLayers, AKeptSettingsNameAsksTheSetUpAgain) {
  for (const bool kept : {false, true}) {
    TempDir data, user;
    for (const char* name : {"BAHAMS.FNT", "ARIAL.FNT"}) {
      fs::copy_file(fs::path(KB_RUN_DIR) / name, data / name);
    }
    const std::string old_settings = std::string(41, 'x') + std::string("\x00\x00\x10\x27", 4);
    data.write("CONFIG.INI", old_settings);
    kbfront::HeadlessOptions o;
    o.data_dir = data.path();
    o.user_dir = user.path();
    if (kept) o.user_only_files = {"CONFIG.INI"};
    o.max_frames = 3000;
    kbfront::KeyScript keys;
    std::string error;
    ASSERT_TRUE(kbfront::parse_key_script("+100 1 Enter 3 Enter", keys, error)) << error;
    std::ostringstream out, err;
    kbfront::run_headless(
        o, keys, [] { return kalibagi_main(); }, out, err);
    EXPECT_EQ(fs::exists(user / "CONFIG.INI"), kept) << "kept " << kept << ": " << out.str();
    EXPECT_EQ(slurp(data / "CONFIG.INI"), old_settings);
  }
}

}  // namespace
