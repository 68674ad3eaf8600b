// The hand-over to the user's mail program, with a fake xdg-email first on PATH that records
// its arguments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/mail/mapimail.h"
#include "platform/system.h"
#include "platform/userprompt.h"
#include "tests/support/processstate.h"
#include "tests/support/tempdir.h"

namespace {

// Each test runs with a temporary bin folder first on PATH and a scripted prompt in place of the
// real one, so sendmapimail starts the fake program and its error messages land in prompt.calls.
// Both settings are process-wide, which is why TearDown puts them back before the members they
// refer to are destroyed.
class MapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedpath = platform::getenvironment("PATH");
    bin = dir.mkdir("bin");
    record = dir / "argv";
    platform::setenvironment("PATH", bin + ":" + savedpath);
    platform::setuserprompt(&prompt);
  }
  void TearDown() override {
    platform::setenvironment("PATH", savedpath);
    platform::setuserprompt(nullptr);
  }

  // A fake xdg-email that writes each argument followed by a NUL and exits with the code.
  void installfake(int exitcode) {
    // The quoted "$@" hands each argument to printf whole, and the doubled backslash leaves \0 for
    // printf itself to turn into a NUL. With exitcode 3 the last line of the script reads "exit
    // 3".
    const std::string script = dir.write("bin/xdg-email", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record +
                                                              "'\nexit " + std::to_string(exitcode) + "\n");
    ::chmod(script.c_str(), 0755);
  }
  // Splits at the NULs, because an argument may itself hold spaces and line breaks but never a
  // NUL. The bytes "a\0b\0" give {"a", "b"}; text after the last NUL is not returned.
  std::vector<std::string> recorded() const {
    const std::string bytes = testsupport::TempDir::read(record);
    std::vector<std::string> args;
    std::string current;
    for (char c : bytes) {
      if (c == '\0') {
        args.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    return args;
  }

  testsupport::TempDir dir;
  std::string bin;
  std::string record;
  std::string savedpath;
  platform::ScriptedPrompt prompt;
};

TEST_F(MapiTest, HandsTheMessageOverWithAnArgumentVector) {
  installfake(0);
  // Quotes, a line break, an ampersand, a semicolon, $HOME and a space in the path would each be
  // altered by a shell command line, so any detour through a shell shows up in the recorded
  // arguments.
  const int result = sendmapimail("Alert: disk \"D\" full", "Line 1\r\nLine 2 & more; $HOME", "/tmp/a file.zip",
                                  "copy@lab.test", "lab@lab.test", "Lab", "me@lab.test", "Me");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"--utf8", "--subject", "Alert: disk \"D\" full", "--body",
                                                  "Line 1\r\nLine 2 & more; $HOME", "--attach", "/tmp/a file.zip",
                                                  "lab@lab.test"}))
      << "no copy address, nothing split or expanded";
  EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(MapiTest, WithoutRecipientOrAttachmentTheDialogOpensEmpty) {
  installfake(0);
  // An empty attachment and an empty recipient are left out altogether instead of being passed as
  // empty arguments.
  EXPECT_EQ(mapisendansi("Subject", "Body", "", "", "", "", ""), 0);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"--utf8", "--subject", "Subject", "--body", "Body"}));
}

struct ResultCase {
  int exitcode;  // of the fake; -1 for no program on PATH
  // Both the return value and the number in the message; it differs from the exit code where the
  // sender translates it.
  int result;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << "exit " << c.exitcode; }

class MapiResult : public MapiTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(MapiResult, NonZeroResultIsShownAndReturned) {
  if (GetParam().exitcode >= 0) installfake(GetParam().exitcode);
  // Dropping the saved path keeps an xdg-email installed on the machine from answering in the -1
  // case. The fake still starts, since its first line names /bin/sh by absolute path.
  platform::setenvironment("PATH", bin);  // only the fake, if any
  EXPECT_EQ(sendmapimail("s", "b", "", "", "to@lab.test", "", "", ""), GetParam().result);
  // An assertion that stops the test, because the next lines index calls[0].
  ASSERT_EQ(prompt.calls.size(), 1u);
  EXPECT_EQ(prompt.calls[0].kind, platform::MessageKind::Error);
  EXPECT_EQ(prompt.calls[0].text, "Error sending mail (" + std::to_string(GetParam().result) + ").");
}

// Exit code 3 comes back as 1, so its message reads "Error sending mail (1)."; 4 and 2 pass
// through unchanged.
INSTANTIATE_TEST_SUITE_P(Results, MapiResult,
                         ::testing::Values(ResultCase{-1, -1},  // hand-over program missing
                                           ResultCase{3, 1},    // mail program missing
                                           ResultCase{4, 4}, ResultCase{2, 2}));

// A mail program still open at the wait limit (the user has not closed its window): the
// hand-over counts as failed, the program is left running, and once it ends it is reaped
// rather than left behind as a zombie.
TEST_F(MapiTest, AMailProgramOpenPastTheLimitIsLeftRunningAndReapedOnceItEnds) {
  const std::string pidfile = dir / "pid";
  const std::string release = dir / "release";
  // The script notes its own process id and then polls for the release file, so the test alone
  // decides when the program ends.
  const std::string script = dir.write("bin/xdg-email", "#!/bin/sh\necho $$ > '" + pidfile + "'\nwhile [ ! -e '" +
                                                            release + "' ]; do sleep 0.05; done\nexit 0\n");
  ::chmod(script.c_str(), 0755);
  XdgEmailSender sender;
  // The script cannot end before the release file exists, so this short limit is always reached.
  sender.waitlimitms = 200;
  setmapisender(&sender);
  EXPECT_EQ(sendmapimail("s", "b", "", "", "to@lab.test", "", "", ""), 4);
  // The sender is a local object installed by address, so it is withdrawn before it goes out of
  // scope.
  setmapisender(nullptr);
  ASSERT_EQ(prompt.calls.size(), 1u);
  EXPECT_EQ(prompt.calls[0].text, "Error sending mail (4).");

  const pid_t pid = testsupport::pidfromfile(pidfile);
  // Also guards the kill below, where an id of zero or less would address a group of processes.
  ASSERT_GT(pid, 0);
  const char state = testsupport::processstate(pid);
  EXPECT_TRUE(state != 0 && state != 'Z') << "the mail program is left running, state " << state;
  dir.write("release", "");
  const bool reaped = testsupport::reapedwithin10s(pid);
  EXPECT_TRUE(reaped) << "left as a zombie, state " << testsupport::processstate(pid);
  // Ends a program that ignored the release, so that it does not outlive the test; a zombie has
  // already ended and needs no signal.
  if (!reaped && testsupport::processstate(pid) != 'Z') ::kill(pid, SIGKILL);
}

// Keeps a copy of the message and reports success without starting a program, so a test can
// inspect the fields after the call.
class RecordingSender : public MapiSender {
 public:
  int send(const MapiMessage& message) override {
    last = message;
    return 0;
  }
  MapiMessage last;
};

TEST_F(MapiTest, NamesDefaultToTheAddresses) {
  RecordingSender sender;
  setmapisender(&sender);
  // Both names are passed empty, and each must be filled from its own address.
  mapisendansi("s", "b", "", "to@lab.test", "", "me@lab.test", "");
  setmapisender(nullptr);
  EXPECT_EQ(sender.last.recipientname, "to@lab.test");
  EXPECT_EQ(sender.last.sendername, "me@lab.test");
}

}  // namespace
