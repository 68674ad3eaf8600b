/*
 * Builds real folders on disk and checks what listfolder and modifiedtime report about them. The
 * helper touch creates files with known times, the listing fills a vector of entries, and lookups
 * by name then check type, time and hidden state without relying on order. Failures come back as
 * false, with a message and a separate flag for a folder that isn't there.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/folderlisting.h"
#include "tests/support/tempdir.h"

namespace {

using platform::FolderEntry;
using testsupport::TempDir;

// Sets access and modification time to sec seconds plus 5 nanoseconds, after the open because
// creating a file stamps it with the current time. A failed open leaves this function alone; the
// calling test carries on with the failure recorded.
void touch(const std::string& path, std::int64_t sec) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  struct timespec t[2] = {{static_cast<time_t>(sec), 5}, {static_cast<time_t>(sec), 5}};
  ::futimens(fd, t);
  ::close(fd);
}

// Small folders and large ones (whose entries are looked at by several threads) give the same.
TEST(FolderListing, EntriesOfSmallAndLargeFolders) {
  for (const int count : {10, 9000}) {
    SCOPED_TRACE(count);
    TempDir dir;
    const std::string folder = dir.mkdir("f");
    // File names are appended directly, so the path from mkdir must end in a slash. The time
    // differs per file: n7.txt gets 1000007, which shows that an entry received its own file's
    // data.
    for (int i = 0; i < count; ++i) touch(folder + "n" + std::to_string(i) + ".txt", 1000000 + i);
    dir.mkdir("f/sub");
    touch(folder + ".hidden", 5);
    // A relative target is resolved from the folder holding the link, so n1.txt means the file
    // beside it.
    ASSERT_EQ(::symlink("n1.txt", (folder + "link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (folder + "dangling").c_str()), 0);
    std::vector<FolderEntry> entries;
    std::string error;
    ASSERT_TRUE(platform::listfolder(folder, entries, &error)) << error;
    // The three extra entries are sub, .hidden and link.
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(count) + 3);  // the dangling link is left out
    const auto find = [&](const std::string& name) {
      return std::find_if(entries.begin(), entries.end(), [&](const FolderEntry& e) { return e.name == name; });
    };
    ASSERT_NE(find("n7.txt"), entries.end());
    EXPECT_TRUE(find("n7.txt")->regular);
    EXPECT_EQ(find("n7.txt")->modified, (platform::FileTime{1000007, 5}));
    EXPECT_FALSE(find("sub")->regular);
    EXPECT_TRUE(find(".hidden")->hidden);
    EXPECT_TRUE(find("link")->regular);  // a link to a file counts as the file
    EXPECT_EQ(find("dangling"), entries.end());
  }
}

TEST(FolderListing, MissingFoldersAndFiles) {
  TempDir dir;
  std::vector<FolderEntry> entries;
  std::string error;
  bool notfound = false;
  EXPECT_FALSE(platform::listfolder(dir / "nothere", entries, &error, &notfound));
  EXPECT_TRUE(notfound);
  EXPECT_EQ(error, std::strerror(ENOENT));
  const std::string file = dir.write("plain.txt", "x");
  EXPECT_FALSE(platform::listfolder(file, entries, &error, &notfound));
  // The flag therefore covers a path that exists but can't be listed as a folder, not just a
  // missing one.
  EXPECT_TRUE(notfound);  // a file is no folder
  platform::FileTime t;
  EXPECT_FALSE(platform::modifiedtime(dir / "nothere", t));
  EXPECT_TRUE(platform::modifiedtime(file, t));
}

}  // namespace
