/*
 * Drives a file logger against a temporary folder with a fixed clock and host address, so that
 * whole lines and default file names can be compared exactly. A message passes the level check,
 * gets its date and address, is echoed to memo and console, and goes into a buffer. That buffer is
 * written at once by default; with SetSaveOnMessage(false) it waits for a count, a flush, a change
 * of name, close or the destructor. LastMessage shows the newest line still waiting, so an empty
 * result means that the buffer has been written. The last tests make opening or writing fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "base/qzrlog.h"
#include "platform/formatsettings.h"
#include "platform/system.h"
#include "platform/scopedprovider.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

const platform::TDateTime Fifth = platform::encodedatetime(2024, 3, 5, 10, 15, 30);

class MemoSink : public TQZRLogMemo {
 public:
  void addline(const std::string& line) override { lines.push_back(line); }
  void scrolltoend() override { ++scrolls; }
  std::vector<std::string> lines;
  int scrolls = 0;
};

// SetUp replaces process-wide state, which outlives a single test, and TearDown has to undo it.
// clock_ is optional so that it can be installed and removed at those points.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(Fifth));
    sethostaddresslookup([](std::array<unsigned char, 4>& a) {
      a = {10, 1, 2, 3};
      return true;
    });
    ipaddresscache.clear();
    savedargs_ = platform::commandline();
  }
  void TearDown() override {
    clock_.reset();
    sethostaddresslookup(nullptr);
    ipaddresscache.clear();
    platform::setcommandline(savedargs_);
    platform::setexecutablepath("");
    // The cached folder may lie in this test's temporary directory, which is about to go.
    datafoldercache.clear();
  }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  platform::scopedprovider<retrypausefunction> pause_{retrypauseslot(), [](int) {}};  // retries cost nothing

  // Splitting into lines hides which line ending was used; tests that care compare the raw text.
  std::vector<std::string> filelines(const std::string& path) const {
    StringList l;
    l.SetText(TempDir::read(path));
    return l.Lines();
  }

  TempDir dir;
  // Must be declared after dir, since members are initialized in order of declaration.
  std::string logname = dir / "run.log";
  std::vector<std::string> savedargs_;
};

// A message is logged when its level is at most the log's level. LogMessage returns the text even
// if it was not logged.
TEST_F(LogTest, OnlyMessagesUpToTheLevelAreLogged) {
  struct Case {
    int loglevel;
    int messagelevel;
    bool logged;
  };
  const std::vector<Case> cases = {{100, 100, true}, {100, 101, false}, {100, 0, true},
                                   {5, 6, false},    {5, -1, true}};
  for (const auto& c : cases) {
    std::filesystem::remove(logname);
    TQZRLog log(logname, 0);
    log.SetLogDate(false);
    log.SetLogLevel(c.loglevel);
    EXPECT_EQ(log.LogMessage("message", c.messagelevel), "message");
    log.close();
    EXPECT_EQ(filelines(logname), c.logged ? std::vector<std::string>{"message"} : std::vector<std::string>{})
        << c.loglevel << " " << c.messagelevel;
  }
}

TEST_F(LogTest, LinesCarryDateTimeAndAddress) {
  TQZRLog log(logname, 0);
  const std::string expected =
      platform::datetimetostr(Fifth, platform::appformatsettings()) + ": 10.1.2.3 Job 7 sent";
  EXPECT_EQ(log.LogMessage("Job 7 sent", 1), expected);
  log.SetLogDate(false);
  EXPECT_EQ(log.LogMessage("plain", 1), "plain");
  log.close();
  EXPECT_EQ(filelines(logname), (std::vector<std::string>{expected, "plain"}));
  EXPECT_EQ(TempDir::read(logname), expected + "\r\nplain\r\n");
}

// Text already in the file is kept, and the file does not stay open between messages.
TEST_F(LogTest, EachLineIsAppendedAtOnceByDefault) {
  dir.write("run.log", "earlier\r\n");
  TQZRLog log(logname, 0);
  log.SetLogDate(false);
  log.LogMessage("one", 1);
  EXPECT_EQ(filelines(logname), (std::vector<std::string>{"earlier", "one"}));
  EXPECT_EQ(log.LastMessage(), "");
  EXPECT_FALSE(log.Opened());
}

TEST_F(LogTest, BufferedLinesAreWrittenWhenTheCountPassesTheMaximum) {
  TQZRLog log(logname, 0);
  log.SetLogDate(false);
  log.SetSaveOnMessage(false);
  for (int i = 1; i <= 100; ++i) log.LogMessage("line " + std::to_string(i), 1);
  EXPECT_EQ(TempDir::read(logname), "");
  EXPECT_EQ(log.LastMessage(), "line 100");
  log.LogMessage("line 101", 1);
  const std::vector<std::string> written = filelines(logname);
  ASSERT_EQ(written.size(), 101u);
  EXPECT_EQ(written.front(), "line 1");
  EXPECT_EQ(written.back(), "line 101");
  EXPECT_EQ(log.LastMessage(), "");
  log.LogMessage("line 102", 1);
  log.LogMessage("line 103", 1);
  log.close();  // writes the rest
  EXPECT_EQ(filelines(logname).size(), 103u);
  EXPECT_EQ(filelines(logname).back(), "line 103");
}

TEST_F(LogTest, DestructorWritesTheRemainder) {
  {
    TQZRLog log(logname, 0);
    log.SetLogDate(false);
    log.SetSaveOnMessage(false);
    StringList lines{"a", "b", "c"};
    log.LogList(lines, 1);
  }
  EXPECT_EQ(filelines(logname), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(LogTest, FlushWritesTheBufferAndEchoesAnEmptyLine) {
  TQZRLog log(logname, 0);
  MemoSink memo;
  log.SetLogMemo(&memo);
  log.SetLogDate(false);
  log.SetSaveOnMessage(false);
  log.LogMessage("held", 1);
  log.FlushLog();
  EXPECT_EQ(filelines(logname), (std::vector<std::string>{"held"}));
  EXPECT_EQ(memo.lines, (std::vector<std::string>{"held", ""}));
  EXPECT_EQ(log.LastMessage(), "");
}

// Stripping affects the memo only: it gets the trimmed text after the colon, or the whole line
// trimmed if there is none. The console keeps the full text.
TEST_F(LogTest, MemoAndConsoleEchoEveryLine) {
  TQZRLog log(logname, 0);
  MemoSink memo;
  log.SetLogMemo(&memo);
  log.SetWriteToConsole(true);
  log.SetAutoScroll(true);
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  log.SetLogDate(false);
  log.LogMessage("Calc: done", 1);
  log.SetStripFunctionName(true);
  log.LogMessage("Calc:  stripped ", 1);
  log.LogMessage("no colon ", 1);
  // cout must get its own buffer back before out is destroyed, or it would write into a dead one.
  std::cout.rdbuf(saved);
  EXPECT_EQ(memo.lines, (std::vector<std::string>{"Calc: done", "stripped", "no colon"}));
  EXPECT_EQ(memo.scrolls, 3);
  EXPECT_EQ(out.str(), "Calc: done\nCalc:  stripped \nno colon \n");
}

// The program name loses its .exe and gains the two-digit day, 05 or 17, so a name comes round
// again each month.
TEST_F(LogTest, DefaultNameIsTheProgramWithTheDayInTheLocalLogsFolder) {
  platform::setexecutablepath(dir / "bin/labtool.exe");
  platform::setcommandline({"labtool", "LOCALFOLDER=" + dir.path()});
  {
    TQZRLog log("", 0);
    EXPECT_EQ(log.LogName(), dir.path() + "Vantorra/logs/labtool.05.log");
    log.LogMessage("started", 1);
  }
  EXPECT_EQ(filelines(dir.path() + "Vantorra/logs/labtool.05.log").size(), 1u);
  clock_->set(platform::fixedlocalclock(platform::encodedatetime(2024, 3, 17, 8, 0, 0)));
  platform::setexecutablepath(dir / "bin/drenmor");
  EXPECT_EQ(defaultlogname(), dir.path() + "Vantorra/logs/drenmor.17.log");
}

TEST_F(LogTest, OpeningCleansUpOldLogsOfTheSameExtension) {
  struct Case {
    int maxage;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {0, {"10days.log", "20days.log", "30days.txt", "run.log"}},
      {7, {"30days.txt", "run.log"}},
  };
  for (const auto& c : cases) {
    TempDir logs;
    for (auto [name, days] : std::vector<std::pair<std::string, int>>{
             {"10days.log", 10}, {"20days.log", 20}, {"22days.log", 22}, {"40days.log", 40}, {"30days.txt", 30}}) {
      const std::string path = logs.write(name, "x");
      // The two clocks may count from different starting points, so the distance from the real
      // time back to the wanted date is measured on the system clock and taken off the file
      // clock's time.
      std::filesystem::last_write_time(
          path, std::filesystem::file_time_type::clock::now() -
                    (std::chrono::system_clock::now() - platform::localtotimepoint(Fifth - days)));
    }
    TQZRLog log(logs / "run.log", c.maxage);
    EXPECT_EQ(log.MaxAge(), c.maxage == 0 ? 21 : c.maxage);
    log.close();
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(logs.path())) left.push_back(e.path().filename());
    // A directory iterator returns entries in no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.kept) << c.maxage;
  }
}

// A new name first writes the waiting lines to the old file, so "first" does not end up in the
// second one.
TEST_F(LogTest, SetLogNameGoesOnInTheNewFile) {
  TQZRLog log(logname, 0);
  log.SetLogDate(false);
  log.SetSaveOnMessage(false);
  log.LogMessage("first", 1);
  log.SetLogName(logname);  // the same name: nothing happens
  EXPECT_EQ(log.LastMessage(), "first");
  log.SetLogName(dir / "second.log");
  EXPECT_EQ(log.LogName(), dir / "second.log");
  EXPECT_EQ(filelines(logname), (std::vector<std::string>{"first"}));
  log.LogMessage("second", 1);
  log.close();
  EXPECT_EQ(filelines(dir / "second.log"), (std::vector<std::string>{"second"}));
}

// A log file name whose writes all fail with "no space left on device".
std::string fulldevice(const TempDir& dir) {
  const std::string path = dir / "full.log";
  // On Linux /dev/full can be opened but refuses each write, so only the writing step fails.
  std::filesystem::create_symlink("/dev/full", path);
  return path;
}

// The error text is echoed and then waits in the buffer itself. close tries to write it, fails
// again and throws; a second close does nothing.
TEST_F(LogTest, AFailedWriteIsLoggedInsteadOfRaised) {
  const std::string full = fulldevice(dir);
  TQZRLog log(full, 0);
  MemoSink memo;
  log.SetLogMemo(&memo);
  log.SetLogDate(false);
  EXPECT_EQ(log.LogMessage("lost", 1), "lost");
  EXPECT_EQ(memo.lines, (std::vector<std::string>{"lost", "Could not write to file: " + full}));
  EXPECT_EQ(log.LastMessage(), "Could not write to file: " + full);
  EXPECT_THROW(
      {
        try {
          log.close();
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(e.what(), "Could not close logfile: " + full);
          // Thrown again so that EXPECT_THROW still sees it after the text has been checked.
          throw;
        }
      },
      std::runtime_error);
  EXPECT_NO_THROW(log.close());  // closed once
}

// A failed open, unlike a failed write, adds no error line. The message stays buffered, and the
// next successful write puts both in the file in order.
TEST_F(LogTest, LinesWaitInTheBufferWhileTheFileCannotBeOpened) {
  const std::string blocked = dir / "blocked.log";
  {
    TQZRLog log(blocked, 0);
    log.SetLogDate(false);
    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);  // the name is taken by a folder
    log.LogMessage("held back", 1);
    EXPECT_EQ(log.LastMessage(), "held back");
    std::filesystem::remove(blocked);
    log.LogMessage("next", 1);  // written together with the held line
    EXPECT_EQ(log.LastMessage(), "");
  }
  EXPECT_EQ(filelines(blocked), (std::vector<std::string>{"held back", "next"}));
}

// An exception leaving a destructor would end the program. Buffering puts off the failing write
// until log goes out of scope.
TEST_F(LogTest, DestructorSwallowsAFailedClose) {
  const std::string full = fulldevice(dir);
  EXPECT_NO_THROW({
    TQZRLog log(full, 0);
    log.SetSaveOnMessage(false);
    log.LogMessage("never written", 1);
  });
}

}  // namespace
