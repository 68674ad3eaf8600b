// Scratch files claimed under names no other program holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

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

namespace {

// What a child process that starts in TMPDIR=base made its private temporary folder, with a
// file left in it when asked; the child ends through exit(), as a program does.
std::string privatefolderofachild(const std::string& base, bool leaveafile) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipefd[0]);
    ::setenv("TMPDIR", base.c_str(), 1);
    const std::string folder = platform::privatetempfolder();
    if (leaveafile) std::ofstream(folder + "left.txt") << "x";
    (void)!::write(pipefd[1], folder.data(), folder.size());
    ::close(pipefd[1]);
    std::exit(0);
  }
  ::close(pipefd[1]);
  std::string folder;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipefd[0], buffer, sizeof buffer)) > 0;) folder.append(buffer, static_cast<std::size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return folder;
}

}  // namespace

// The usual name of the private temporary folder is taken by something the program cannot
// trust: each process makes a fresh folder of its own, never uses or removes what holds the
// name, and at exit removes its folder when nothing was left in it.
TEST(PrivateTempFolder, ATakenNameGivesAFolderOfTheProcessGoneAtExitWhenEmpty) {
  testsupport::TempDir dir;
  const std::string usual = "vantorra-" + std::to_string(::getuid());
  struct Case {
    std::string what;
    std::function<void(const std::string& name)> take;  // puts something at the usual name
    bool leaveafile;
  };
  std::vector<Case> cases = {
      {"a plain file", [](const std::string& n) { std::ofstream(n) << "someone's"; }, false},
      {"a link to a folder of ours",
       [&](const std::string& n) {
         std::filesystem::create_directory(dir / "elsewhere");
         ::chmod((dir / "elsewhere").c_str(), 0700);
         std::filesystem::create_directory_symlink(dir / "elsewhere", n);
       },
       false},
      {"a folder open to others",
       [](const std::string& n) {
         std::filesystem::create_directory(n);
         ::chmod(n.c_str(), 0777);
       },
       false},
      {"a plain file, with a file left in the fresh folder",
       [](const std::string& n) { std::ofstream(n) << "someone's"; }, true},
  };
  // Only the superuser can give a folder to another owner.
  if (::getuid() == 0)
    cases.push_back({"a folder of another owner",
                     [](const std::string& n) {
                       std::filesystem::create_directory(n);
                       ::chmod(n.c_str(), 0700);
                       (void)!::chown(n.c_str(), 65534, 65534);
                     },
                     false});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = dir.mkdir("base" + std::to_string(n++));
    const std::string name = base + usual;
    c.take(name);
    const auto before = std::filesystem::symlink_status(name).type();
    std::set<std::string> folders;
    for (int process = 0; process < 2; ++process) {
      const std::string folder = privatefolderofachild(base, c.leaveafile);
      ASSERT_EQ(folder.rfind(base + "vantorra-", 0), 0u) << folder;
      EXPECT_NE(folder, name + "/");
      EXPECT_EQ(folder.back(), '/');
      EXPECT_EQ(std::filesystem::exists(folder), c.leaveafile) << folder;
      folders.insert(folder);
    }
    EXPECT_EQ(folders.size(), 2u);  // a folder of each process
    EXPECT_EQ(std::filesystem::symlink_status(name).type(), before);
  }
}

// A program whose TMPDIR changes takes its private folder in the new one.
TEST(PrivateTempFolder, FollowsTheTemporaryFolder) {
  testsupport::TempDir dir;
  const std::string saved = platform::getenvironment("TMPDIR");
  const std::string usual = "vantorra-" + std::to_string(::getuid()) + "/";
  for (const char* name : {"one", "two"}) {
    const std::string base = dir.mkdir(name);
    ::setenv("TMPDIR", base.c_str(), 1);
    EXPECT_EQ(platform::privatetempfolder(), base + usual);
  }
  ::setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_EQ(platform::privatetempfolder().rfind(saved, 0), 0u);
}
