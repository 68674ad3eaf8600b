/*
 * Runs TQZRBackup against real files in a temporary folder and compares file contents and folder
 * listings afterwards. Numbered copies count upwards with age, so Backup() shifts each kept copy
 * one number up before the data file becomes .001. Restore() makes such a backup first and then
 * puts the requested copy in place of the data file. Failure cases check that the files that were
 * there keep their contents.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "order/qzrbackup.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// Returns bare file names in a set, so the order in which the folder is walked has no effect on
// comparisons.
std::set<std::string> names(const TempDir& dir) {
  std::set<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) found.insert(e.path().filename().string());
  return found;
}

TEST(QZRBackup, RotatesAndDeletesTheOldest) {
  TempDir dir;
  dir.write("Users.data", "now");
  dir.write("Users.001", "one");
  dir.write("Users.002", "two");
  dir.write("Users.003", "three");
  TQZRBackup b(dir / "Users.data");
  // The constructor taking a full path splits off the folder and uses a limit of 3, so "three"
  // drops out below.
  EXPECT_EQ(b.pBackupCount, 3);
  EXPECT_EQ(b.pFolder, dir.path());
  ASSERT_TRUE(b.Backup());
  EXPECT_EQ(names(dir), (std::set<std::string>{"Users.data", "Users.001", "Users.002", "Users.003"}));
  EXPECT_EQ(TempDir::read(dir / "Users.001"), "now");
  EXPECT_EQ(TempDir::read(dir / "Users.002"), "one");
  EXPECT_EQ(TempDir::read(dir / "Users.003"), "two");
}

TEST(QZRBackup, GapsCloseAndOnlyNumberedExtensionsCount) {
  TempDir dir;
  dir.write("Users.data", "now");
  dir.write("Users.001", "one");
  dir.write("Users.005", "five");
  dir.write("Users", "no extension");
  dir.write("Users.$$$", "stray");
  dir.write("Users.1a", "not a copy");
  TQZRBackup b(dir.path(), "Users.data", 5);
  ASSERT_TRUE(b.Backup());
  EXPECT_EQ(TempDir::read(dir / "Users.001"), "now");
  EXPECT_EQ(TempDir::read(dir / "Users.002"), "one");
  // Copies are renumbered by rank, not by adding one: 001 becomes 002, and 005, the next one
  // found, becomes 003.
  EXPECT_EQ(TempDir::read(dir / "Users.003"), "five");
  EXPECT_EQ(TempDir::read(dir / "Users"), "no extension");
  EXPECT_EQ(TempDir::read(dir / "Users.$$$"), "stray");
  EXPECT_EQ(TempDir::read(dir / "Users.1a"), "not a copy");
  EXPECT_EQ(names(dir).count("Users.005"), 0u);
}

TEST(QZRBackup, AFailedCopyStopsTheRotation) {
  TempDir dir;
  dir.write("Users.001", "one");
  dir.write("Users.002", "two");
  // With a limit of 1, both copies would be due to move or go, so their survival shows that
  // nothing was touched.
  TQZRBackup b(dir.path(), "Users.data", 1);
  EXPECT_FALSE(b.Backup());  // no Users.data to copy
  EXPECT_EQ(names(dir), (std::set<std::string>{"Users.001", "Users.002"}));
  EXPECT_EQ(TempDir::read(dir / "Users.002"), "two");
}

// A copy that cannot move up (its new name is taken by a folder) stops the rotation before any
// copy below it is moved over it; the backup is not made.
TEST(QZRBackup, AFailedMoveStopsTheRotation) {
  TempDir dir;
  dir.write("Users.data", "now");
  dir.write("Users.001", "one");
  dir.mkdir("Users.002");
  // The file inside keeps the folder from being removed as an empty one.
  dir.write("Users.002/inside", "x");
  TQZRBackup b(dir.path(), "Users.data", 3);
  EXPECT_FALSE(b.Backup());
  EXPECT_EQ(TempDir::read(dir / "Users.001"), "one");
  EXPECT_EQ(TempDir::read(dir / "Users.data"), "now");
}

TEST(QZRBackup, Restore) {
  TempDir dir;
  dir.write("Users.data", "now");
  dir.write("Users.001", "one");
  dir.write("Users.002", "two");
  TQZRBackup b(dir / "Users.data");
  EXPECT_FALSE(b.Restore(7));  // nothing there: nothing changes, no backup
  EXPECT_EQ(names(dir), (std::set<std::string>{"Users.data", "Users.001", "Users.002"}));
  ASSERT_TRUE(b.Restore(2));
  EXPECT_EQ(TempDir::read(dir / "Users.data"), "two");
  EXPECT_EQ(TempDir::read(dir / "Users.001"), "now");
  EXPECT_EQ(TempDir::read(dir / "Users.002"), "one");
  // The backup made first has already moved "two" from 002 to 003, yet Restore(2) still delivers
  // the copy that was 002 when called.
  EXPECT_EQ(TempDir::read(dir / "Users.003"), "two");
  EXPECT_EQ(names(dir).count("Users.$$$"), 0u);
  // Numbers are padded to three digits but not cut, so 1000 keeps four.
  EXPECT_EQ(b.copyname(1000), dir.path() + "Users.1000");
}

TEST(QZRBackup, RestoreWithoutTheFile) {
  TempDir dir;
  dir.write("Users.001", "one");
  TQZRBackup b(dir / "Users.data");
  // Without an argument the newest copy, 001, is taken, and a missing data file doesn't make the
  // restore fail.
  ASSERT_TRUE(b.Restore());
  EXPECT_EQ(TempDir::read(dir / "Users.data"), "one");
}

}  // namespace
