// The chase program, started as a small child program that stands in for the monitor's copy.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "services/chaseobj.h"
#include "tests/support/processstate.h"
#include "tests/support/tempdir.h"

namespace {

// Starts and stops a child program through tChaseObj and checks the process id, exit code and
// error text it keeps. SetUp names a record file in an environment variable before anything is
// launched, so the child inherits it and its command line can be read back from args.txt. TearDown
// calls CloseDown, so a copy left by a test that stopped early is ended too.
class Chase : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("DRENMOR_CHASE_RECORD", (home / "args.txt").c_str(), 1);
    chase.Program = CHASECHILD;
  }
  void TearDown() override {
    (void)chase.CloseDown();
    ::unsetenv("DRENMOR_CHASE_RECORD");
  }
  testsupport::TempDir home;
  tChaseObj chase;
};

TEST_F(Chase, LaunchOnceAndCloseDownASleepingChild) {
  EXPECT_TRUE(chase.CloseDown()) << "nothing launched";
  chase.LaunchChase("sleeper");
  ASSERT_TRUE(chase.Launched) << chase.LastError;
  const pid_t first = chase.ChaseProc.pid;
  chase.LaunchChase("sleeper");
  EXPECT_EQ(chase.ChaseProc.pid, first) << "a second launch starts nothing";
  EXPECT_TRUE(chase.IsRunning());
  // Polls for up to 10 seconds (2000 waits of 5 ms) until the child has written its arguments;
  // closing it sooner could leave the file empty.
  for (int i = 0; i < 2000 && testsupport::TempDir::read(home / "args.txt").empty(); ++i) ::usleep(5000);
  // A nonzero value, so that the 0 checked below must come from CloseDown.
  chase.ExitWord = 77;
  EXPECT_TRUE(chase.CloseDown());
  EXPECT_FALSE(chase.Launched);
  EXPECT_EQ(chase.ExitWord, 0u);
  EXPECT_FALSE(chase.IsRunning());
  EXPECT_EQ(testsupport::TempDir::read(home / "args.txt"),
            std::string(CHASECHILD) + "\nCHASE\nUSER=sleeper\n");
}

TEST_F(Chase, ExitCodeOfAChildThatEndedByItself) {
  chase.LaunchChase("exit3");
  // The child may already have ended by the time Launched is worked out.
  for (int i = 0; i < 2000 && chase.IsRunning(); ++i) ::usleep(5000);
  EXPECT_FALSE(chase.IsRunning());
  // Checked before CloseDown, which sets ExitWord back to 0 in the test above.
  EXPECT_EQ(chase.ExitWord, 3u);
  EXPECT_TRUE(chase.CloseDown());
  EXPECT_FALSE(chase.Launched);
  chase.LaunchChase("sleeper");
  EXPECT_TRUE(chase.Launched) << "a later launch starts a new copy";
}

// The copy's stop ends what the copy started as well.
TEST_F(Chase, CloseDownEndsWhatTheCopyStarted) {
  chase.LaunchChase("parent");
  ASSERT_TRUE(chase.Launched) << chase.LastError;
  const pid_t copy = chase.ChaseProc.pid;
  const pid_t grandchild = testsupport::pidfromfile(home / "args.txt.child");
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(chase.CloseDown());
  EXPECT_FALSE(chase.Launched);
  EXPECT_EQ(testsupport::processstate(copy), 0) << "the copy is reaped";
  const bool ended = testsupport::endedwithin10s(grandchild);
  EXPECT_TRUE(ended) << "the copy's child still runs";
  // Ends the grandchild when the check has failed, so it does not outlive the test.
  if (!ended) ::kill(grandchild, SIGKILL);
}

TEST_F(Chase, HostileIdsAreRefused) {
  // A space, a semicolon, a slash, no text, a trailing newline and a non-ASCII letter are all
  // refused before a child starts, as the empty record file shows below.
  for (const char* id : {"x NODATABASE", "a;b", "../x", "", "ann\n", "é"}) {
    chase.LaunchChase(id);
    EXPECT_FALSE(chase.Launched) << id;
    EXPECT_FALSE(chase.LastError.empty()) << id;
  }
  EXPECT_FALSE(testsupport::TempDir::read(home / "args.txt").size());
  EXPECT_TRUE(chaseuseridok("Ann.B_2-x"));
}

TEST_F(Chase, AProgramThatCannotStart) {
  chase.Program = home / "missing";
  chase.LaunchChase("ann");
  EXPECT_FALSE(chase.Launched);
  EXPECT_TRUE(chase.CloseDown());
}

}  // namespace
