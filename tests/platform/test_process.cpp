/*
 * Checks file name masks, then starts real child processes and follows them to their end. A
 * ProcessHandle is filled by startprocess and handed to waitforprocess for the exit code, to
 * processrunning for a look, or to stopprocess to end the child with its process group. The
 * children report through files in a temporary folder, which are read after the child has ended
 * or, for a process id, through a helper.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/wildcard.h"
#include "tests/support/processstate.h"
#include "tests/support/tempdir.h"

namespace {

using namespace platform;
using testsupport::TempDir;

TEST(Wildcard, MasksMatchWithoutCase) {
  struct Case {
    std::string name, mask;
    bool match;
  };
  // Brackets are ordinary characters, so [1]* does not match 1.csv. The mask *.* also takes names
  // without a dot, *txt needs no dot before txt, and case is ignored for accented letters as well.
  const std::vector<Case> cases = {
      {"job.OMA", "*.oma", true},   {"job.oma", "*.OMA", true},  {"job.omax", "*.oma", false},
      {"readme", "*txt", false},    {"notestxt", "*txt", true},  {"a.txt", "*txt", true},
      {"a.txt", "?.txt", true},     {"ab.txt", "?.txt", false},  {"x", "*", true},
      {"noext", "*.*", true},       {"[1].csv", "[1]*", true},   {"1.csv", "[1]*", false},
      {"ÉTÉ.txt", "été*", true},    {"aXbXc", "a*b*c", true},    {"abc", "a*b*c*d", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matchesmask(c.name, c.mask), c.match) << c.name << " " << c.mask;
  EXPECT_TRUE(matchesanymask("a.csv", "*.txt;*.csv"));
  // The empty part between the two semicolons matches nothing; it doesn't act as a mask for every
  // name.
  EXPECT_FALSE(matchesanymask("a.xml", "*.txt;;*.csv"));
  EXPECT_FALSE(matchesanymask("a.xml", ""));
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
  TempDir dir;
  const std::string out = dir / "args.txt";
  // If a shell parsed this text, it would create the files hacked and hacked2; their absence below
  // shows that it stayed plain data.
  const std::string hostile = "a b; echo hacked > " + dir / "hacked" + " $(touch " + dir / "hacked2" + ")";
  ProcessHandle h;
  std::string error;
  // The first sh in the list is the program's own name. The sh after the script becomes $0, which
  // makes hostile $1 and the output path $2.
  ASSERT_TRUE(startprocess("sh", {"sh", "-c", "printf '%s\\n' \"$1\" > \"$2\"; exit 3", "sh", hostile, out}, "", h, error))
      << error;
  int code = -1;
  ASSERT_TRUE(waitforprocess(h, -1, code));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(TempDir::read(out), hostile + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "hacked"));
  EXPECT_FALSE(std::filesystem::exists(dir / "hacked2"));
}

TEST(Process, RunningWorkingFolderAndStop) {
  TempDir dir;
  ProcessHandle h;
  std::string error;
  ASSERT_TRUE(startprocess("sh", {"sh", "-c", "pwd > here.txt"}, dir.path(), h, error)) << error;
  int code = -1;
  ASSERT_TRUE(waitforprocess(h, -1, code));
  EXPECT_EQ(code, 0);
  // The folder path ends in a slash and pwd prints none, so the last character is cut off before
  // comparing.
  EXPECT_EQ(TempDir::read(dir / "here.txt"), dir.path().substr(0, dir.path().size() - 1) + "\n");

  ASSERT_TRUE(startprocess("sleep", {"sleep", "30"}, "", h, error)) << error;
  EXPECT_TRUE(processrunning(h, code));
  stopprocess(h);
  EXPECT_FALSE(h.running());
  // Asking again about a stopped process is allowed and simply answers no.
  EXPECT_FALSE(processrunning(h, code));

  // A program that can't be found is reported by the start itself, not later as an exit code.
  EXPECT_FALSE(startprocess("no-such-program-here", {}, "", h, error));
  EXPECT_NE(error.find("Cannot start the application no-such-program-here"), std::string::npos);
}

// A stop ends the child and whatever it started: the child leads a process group of its own,
// SIGTERM goes to the group, and SIGKILL to what is left of it after the grace.
TEST(Process, AStopEndsWhatTheChildStartedToo) {
  struct Case {
    std::string what;
    std::string script;  // "$1" is the file that takes the grandchild's pid
  };
  // An ignored signal stays ignored across exec and in children, so the sleeps started under the
  // trap outlive SIGTERM. The exec also makes $! the id of the sleep itself and not of a shell
  // around it. In the last case the group's leader may be gone while the group still has a member.
  const std::vector<Case> cases = {
      {"a grandchild that never ends", "sleep 1000 & echo $! > \"$1\"; wait"},
      {"a grandchild that ignores SIGTERM", "(trap '' TERM; exec sleep 1000) & echo $! > \"$1\"; wait"},
      {"child and grandchild ignore SIGTERM", "trap '' TERM; sleep 1000 & echo $! > \"$1\"; wait"},
      {"the child has ended, its grandchild runs on",
       "(trap '' TERM; exec sleep 1000) & echo $! > \"$1\"; exit 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ProcessHandle h;
    std::string error;
    ASSERT_TRUE(startprocess("sh", {"sh", "-c", c.script, "sh", dir / "pid"}, "", h, error)) << error;
    // Copied before the stop, because the handle no longer stands for a running process
    // afterwards.
    const pid_t child = h.pid;
    const pid_t grandchild = testsupport::pidfromfile(dir / "pid");
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(testsupport::processgroup(grandchild), child) << "the child's own group holds the grandchild";
    // Were the child in the test's own group, a signal to the group would hit the test program as
    // well.
    EXPECT_NE(child, ::getpgrp());
    stopprocess(h);
    EXPECT_FALSE(h.running());
    EXPECT_EQ(testsupport::processstate(child), 0) << "the child is reaped";
    const bool ended = testsupport::endedwithin10s(grandchild);
    EXPECT_TRUE(ended) << "the grandchild still runs";
    // Clears up after a failed case, so that a sleep of 1000 seconds isn't left behind.
    if (!ended) ::kill(grandchild, SIGKILL);
  }
}

}  // namespace
