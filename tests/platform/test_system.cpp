// Scratch files claimed under names no other program holds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/system.h"
#include "tests/support/tempdir.h"

TEST(FreshFile, EachClaimHasANameOfItsOwnEvenWithinTheSameMoment) {
  testsupport::TempDir dir;
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    const std::string name = platform::claimfreshfile(dir.path(), "__tmp2512011200000000", ".xfr");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.rfind(dir.path() + "__tmp2512011200000000", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".xfr");
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
  // The folder may come without its closing slash.
  std::string bare = dir.path();
  bare.pop_back();
  EXPECT_EQ(std::filesystem::path(platform::claimfreshfile(bare, "a", ".sql")).parent_path().string(), bare);
}

TEST(FreshFile, AFolderThatIsNotThereGivesNoName) {
  testsupport::TempDir dir;
  EXPECT_EQ(platform::claimfreshfile(dir / "missing", "__tmp", ".sql"), "");
}
