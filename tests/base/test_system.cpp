// Files, folder listings, programs, dialogs, system queries, order-file mail and timing slots.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/qzrsystem.h"
#include "base/qzrtick.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/scopedprovider.h"
#include "platform/userprompt.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhelpers.h"

namespace {

using Lines = std::vector<std::string>;
using testsupport::TempDir;

using testsupport::exists;

// Sets a file's last-write time to a local date-time.
void settime(const std::string& path, TDateTime local) {
  const auto since = platform::localtotimepoint(local).time_since_epoch();
  // Going through whole nanoseconds keeps the fraction of a second, which the next lines split
  // off: 1500000000 gives 1 second and 500000000 nanoseconds.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  timespec times[2];
  // Both entries are set because utimensat takes two times, last access first and last write
  // second.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1000000000);
  // An ASSERT in a helper leaves only the helper, so a test goes on after a failure here. It also
  // requires the helper to return void.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A shell script that can be run.
std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
  // The first line makes the kernel run the file with sh. A newline is added after the body, and
  // the execute permission is set once the file is there.
  const std::string path = dir.write(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// Waits (at most ten seconds) for a line from a named pipe that a started program writes.
std::string readpipe(const std::string& fifo) {
  // Without O_NONBLOCK, opening a pipe for reading blocks until a writer appears, and a program
  // that never started would hang the test.
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return "(cannot open pipe)";
  std::string text;
  // The steady clock is independent of the fixed clock that the fixture installs, so the limit is
  // real time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Each wait is at most a second, after which the deadline is looked at again. An interrupted
    // poll is treated like one that timed out.
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read of 0 means that no writer has the pipe open now. That is not taken as the end, since
    // the program may still be about to open it.
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // When time runs out, whatever has arrived is returned, so the caller's comparison fails and
  // shows it.
  return text;
}

using testsupport::linesof;

// The functions under test report through program-wide variables and hooks. The fixture clears the
// results before a test and takes out the hooks after it, so tests do not depend on their order.
class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lastioerror = 0;
    lasterrortext.clear();
    lastexitcode = 0;
    // From here on dialogs are answered by the scripted prompt, which also records them, so no
    // test waits for a person.
    platform::setuserprompt(&prompt);
  }
  // The hooks hold lambdas that refer to a test's local variables, which are gone once its body
  // has ended. They have to be removed before anything calls them again.
  void TearDown() override {
    platform::setuserprompt(nullptr);
    setprocesseventshook(nullptr);
    setcursorhook(nullptr);
    clearquitrequest();
    sethostaddresslookup(nullptr);
    setplainmailsender(nullptr);
    // An address left in the cache would be returned to the next test without a lookup.
    ipaddresscache.clear();
    // One test lowers this limit to 3; the deletion counts in the others rest on 50.
    maxdeletefiles = 50;
  }
  std::string file(const std::string& name, const std::string& bytes, TDateTime time) {
    const std::string path = dir.write(name, bytes);
    // The time is set after the writing, because writing sets it to the present.
    settime(path, time);
    return path;
  }

  // Members are initialised in the order of declaration, so this has to stay above clock_, which
  // is built from it. The value counts days, so tests add and subtract fractions of a day.
  const TDateTime noon = platform::encodedatetime(2024, 3, 14, 12, 0, 0);
  TempDir dir;
  platform::ScriptedPrompt prompt;
  // The test's clock, at noon unless a test moves it; the one before comes back when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock_{platform::clockslot(),
                                                            platform::fixedlocalclock(noon)};
};

// ---- Single files --------------------------------------------------------------------------

TEST_F(SystemTest, CopyFileByBlock) {
  std::string content;
  // The pattern repeats every 26 bytes, which does not fit into any block size that is a power of
  // two. A block written twice or in the wrong place therefore changes the content.
  for (int i = 0; i < 10000; ++i) content += static_cast<char>('a' + i % 26);
  const std::string source = dir.write("src.txt", content);

  EXPECT_EQ(copyfilebyblock(source, dir / "dst.txt"), 0);
  EXPECT_EQ(TempDir::read(dir / "dst.txt"), content);
  EXPECT_EQ(lasterrortext, "");

  // The same name in another case is the same file.
  EXPECT_EQ(copyfilebyblock(source, dir / "SRC.TXT"), -1);
  EXPECT_FALSE(exists(dir / "SRC.TXT"));
  // The same file under another spelling of its path. It has to be noticed before the target is
  // opened for writing, which would empty the source; the next check reads it back.
  EXPECT_EQ(copyfilebyblock(source, dir.path() + "./src.txt"), -1);
  EXPECT_EQ(TempDir::read(source), content);

  // A missing source gives 2 and must not leave an empty target behind.
  EXPECT_EQ(copyfilebyblock(dir / "missing.txt", dir / "out.txt"), 2);
  EXPECT_EQ(lasterrortext, "Copy file " + (dir / "missing.txt") + " not reset");
  EXPECT_FALSE(exists(dir / "out.txt"));

  EXPECT_EQ(copyfilebyblock(source, dir / "no/folder.txt"), 2);
  // The text names whichever file could not be opened: the source above, the target here.
  EXPECT_EQ(lasterrortext, "Copy file " + (dir / "no/folder.txt") + " not reset");

  // On Linux /dev/full can be opened, but every write fails with ENOSPC. This reaches the write
  // error, and the system's error number comes back as the result.
  EXPECT_EQ(copyfilebyblock(source, "/dev/full"), ENOSPC);
  EXPECT_EQ(lasterrortext, "Copy file write error");
}

TEST_F(SystemTest, MoveDeleteAndRename) {
  const std::string source = dir.write("a.txt", "A");
  EXPECT_EQ(movefile(dir / "missing.txt", dir / "b.txt"), 2);
  // The target folder does not exist. The move fails as a whole, and the source has to be still
  // there.
  EXPECT_EQ(movefile(source, dir / "no/b.txt"), 2);
  EXPECT_TRUE(exists(source));
  EXPECT_EQ(movefile(source, dir / "b.txt"), 0);
  EXPECT_FALSE(exists(source));
  EXPECT_EQ(TempDir::read(dir / "b.txt"), "A");

  // Blanks around the first name are not part of it; deletefile below ignores trailing ones too.
  EXPECT_EQ(renamefile(" " + (dir / "b.txt") + " ", dir / "c.txt"), 0);
  EXPECT_EQ(TempDir::read(dir / "c.txt"), "A");
  EXPECT_EQ(renamefile(dir / "b.txt", dir / "d.txt"), 2);

  EXPECT_EQ(deletefile((dir / "c.txt") + "  "), 0);
  EXPECT_EQ(deletefile(dir / "c.txt"), 2);
  EXPECT_EQ(deletefile(""), 2);
  dir.mkdir("sub");
  // A folder gives 5, which sets it apart from a name that does not exist (2).
  EXPECT_EQ(deletefile(dir / "sub"), 5);
}

TEST_F(SystemTest, FileInfo) {
  // Two and a half days before noon on 14 March is midnight at the start of 12 March.
  const TDateTime t = noon - 2.5;
  file("b.dat", "12345", t);
  file("a.DAT", "1", t - 1);
  file(".hidden.dat", "xx", t);
  dir.mkdir("folder.dat");

  struct Case {
    std::string name;
    int result;
    std::int64_t size;
    TDateTime time;
  };
  // Masks ignore case, so "*.dat" takes a.DAT, which comes before b.dat. "B?.dat" asks for one
  // more character than b.dat has. Hidden files and folders are not found even by their full name
  // and give 2 like a missing file.
  const std::vector<Case> cases = {
      {"b.dat", 0, 5, t},
      {"*.dat", 0, 1, t - 1},  // the first in name order
      {"B?.dat", 2, 0, 0},
      {"b*", 0, 5, t},
      {"missing.dat", 2, 0, 0},
      {".hidden.dat", 2, 0, 0},
      {"folder.dat", 2, 0, 0},
      {"nofolder/*.dat", 2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither start value is a possible result, so the rows that fail also prove that size and
    // time are set to 0.
    std::int64_t size = -1;
    TDateTime time = -1;
    EXPECT_EQ(fileinfo(dir / c.name, size, time), c.result);
    EXPECT_EQ(size, c.size);
    // The time passes through nanoseconds and floating point. 1e-9 of a day is about 0.09
    // milliseconds.
    EXPECT_NEAR(time, c.time, 1e-9);
    std::string text = "stale";
    EXPECT_EQ(filedatetext(dir / c.name, size, text), c.result);
    // On failure the text is emptied, so the "stale" put in before must not survive.
    EXPECT_EQ(text, c.result == 0 ? platform::datetimetostr(c.time, platform::appformatsettings()) : "");
  }
}

TEST_F(SystemTest, FileTimesAndRecentFiles) {
  struct Case {
    double offset;  // days from now
    bool recent;
  };
  // The limit is one day in both directions: a file dated 0.99 days ahead still counts as recent,
  // one 1.01 days ahead does not.
  const std::vector<Case> cases = {{0, true}, {-0.99, true}, {-1.01, false}, {0.99, true}, {1.01, false}, {-30, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const std::string path = file("f.txt", "x", noon + c.offset);
    EXPECT_NEAR(filedatetime(path), noon + c.offset, 1e-9);
    EXPECT_EQ(fileisrecent(path), c.recent);
  }
  // A missing file has the time 0, and it is not recent.
  EXPECT_EQ(filedatetime(dir / "missing.txt"), 0);
  EXPECT_FALSE(fileisrecent(dir / "missing.txt"));
}

// ---- Lists of files ------------------------------------------------------------------------

TEST_F(SystemTest, FindFilesByMasks) {
  file("b.txt", "bb", noon - 1);
  file("A.TXT", "a", noon - 2);
  file("c.csv", "ccc", noon - 3);
  file("notes.txt.bak", "", noon);
  file(".hidden.txt", "", noon);
  dir.mkdir("folder.txt");
  // The loop below runs the table with and without the closing slash; both forms must find the
  // same files.
  const std::string folder = dir.path().substr(0, dir.path().size() - 1);  // without "/"

  struct Case {
    std::string masks;
    int result;
    Lines names;
    // The value of lastioerror after the call, which can differ from the result: with
    // "*.txt;*.doc" the call succeeds, but the search for the last mask found nothing and leaves
    // 2.
    int lastfind;
  };
  // Results are grouped by mask in the order given and sorted by name within a mask, so
  // "*.csv;*.txt" puts c.csv first. No mask at all gives -1, while masks that match nothing give
  // 1.
  const std::vector<Case> cases = {
      {"*.txt;*.csv", 0, {"A.TXT", "b.txt", "c.csv"}, 0},
      {"*.csv;*.txt", 0, {"c.csv", "A.TXT", "b.txt"}, 0},
      {"*.txt;*.doc", 0, {"A.TXT", "b.txt"}, 2},
      {"*.doc", 1, {}, 2},
      {"*txt", 0, {"A.TXT", "b.txt"}, 0},
      {"?.*", 0, {"A.TXT", "b.txt", "c.csv"}, 0},
      {"*", 0, {"A.TXT", "b.txt", "c.csv", "notes.txt.bak"}, 0},
      {"", -1, {}, 0},
      // A file that several masks take is found once, by the first of them.
      {"*.txt;*.TXT", 0, {"A.TXT", "b.txt"}, 0},
      {"*.csv;*;?.txt", 0, {"c.csv", "A.TXT", "b.txt", "notes.txt.bak"}, 0},
      {"b*;*.txt", 0, {"b.txt", "A.TXT"}, 0},
  };
  for (const std::string& f : {folder, dir.path()}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(f + " " + c.masks);
      StringList list;
      list.Add("stale");
      // Reset for each row, otherwise a 2 left by an earlier row could pass for the present one's.
      lastioerror = 0;
      EXPECT_EQ(findfiles(f, c.masks, list), c.result);
      EXPECT_EQ(linesof(list), c.names);
      EXPECT_EQ(lastioerror, c.lastfind);
    }
  }

  StringList list, dates, sizes;
  // With true the names come with their folder. Dates and sizes run parallel to the names, so
  // entry i in each list is about the same file. The third mask repeats the first in capitals and
  // adds nothing.
  EXPECT_EQ(findfileswithattr(folder, "*.txt;*.csv;*.TXT", &list, true, 0, &dates, &sizes), 0);
  EXPECT_EQ(linesof(list), (Lines{dir / "A.TXT", dir / "b.txt", dir / "c.csv"}));
  const auto& fs = platform::appformatsettings();
  EXPECT_EQ(linesof(dates), (Lines{platform::datetimetostr(noon - 2, fs), platform::datetimetostr(noon - 1, fs),
                                   platform::datetimetostr(noon - 3, fs)}));
  EXPECT_EQ(linesof(sizes), (Lines{"1", "2", "3"}));

  // faDirectory adds folders to the ordinary files instead of restricting the search to them. The
  // lists for dates and sizes may be left out, the one for names may not.
  EXPECT_EQ(findfileswithattr(folder, "*.txt", &list, false, faDirectory, nullptr, nullptr), 0);
  EXPECT_EQ(linesof(list), (Lines{"A.TXT", "b.txt", "folder.txt"}));
  EXPECT_EQ(findfileswithattr(folder, "*.txt", nullptr, false, 0, nullptr, nullptr), -1);

  EXPECT_EQ(findfiles(dir / "missing", "*.txt", list), 1);
  // A missing folder gives 3 here, while a folder without matching files gives 2; the result is 1
  // for both.
  EXPECT_EQ(lastioerror, 3);

}

TEST_F(SystemTest, FindFilesBeforeACutoff) {
  // A day has 1440 minutes, so the cutoff is 11:40. The files lie one minute before it, exactly on
  // it and one second after it.
  const TDateTime cutoff = noon - 20.0 / 1440;
  file("old.oma", "1", cutoff - 1.0 / 1440);
  file("edge.OMA", "22", cutoff);
  file("new.oma", "333", cutoff + 1.0 / 86400);
  file("old.txt", "", cutoff - 1);
  file(".old.oma", "", cutoff - 1);

  struct Case {
    std::string mask;
    TDateTime cutoff;
    int result;
    Lines names;
    Lines sizes;
  };
  // The cutoff itself is included: edge.OMA is found at 11:40:00 and drops out when the limit
  // moves one second back.
  const std::vector<Case> cases = {
      {"*.oma", cutoff, 0, {"edge.OMA", "old.oma"}, {"2", "1"}},
      {"*.oma", cutoff - 1.0 / 86400, 0, {"old.oma"}, {"1"}},
      {"*.oma", noon, 0, {"edge.OMA", "new.oma", "old.oma"}, {"2", "3", "1"}},
      {"*.oma", cutoff - 1, 1, {}, {}},
      {"*.xyz", noon, 1, {}, {}},
      // Several masks, read as the file lists read them: blanks around each are not part of it.
      {" *.OMA;*.txt ", cutoff, 0, {"edge.OMA", "old.oma", "old.txt"}, {"2", "1", "0"}},
      {"*.txt ; *.oma", cutoff, 0, {"old.txt", "edge.OMA", "old.oma"}, {"0", "2", "1"}},
      // A file that several masks take is found once, by the first of them.
      {"*.oma;*.OMA", cutoff, 0, {"edge.OMA", "old.oma"}, {"2", "1"}},
      {"old*;*.oma", noon, 0, {"old.oma", "old.txt", "edge.OMA", "new.oma"}, {"1", "0", "2", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    StringList list, dates, sizes;
    list.Add("stale");
    dates.Add("stale");
    EXPECT_EQ(findfilesbefore(dir.path(), c.mask, &list, c.cutoff, &dates, &sizes), c.result);
    EXPECT_EQ(linesof(list), c.names);
    EXPECT_EQ(linesof(sizes), c.sizes);
    // Dates are compared by number only, which is enough to show that the stale entry is gone and
    // that the lists run parallel.
    EXPECT_EQ(dates.Count(), list.Count());
  }
  StringList list;
  EXPECT_EQ(findfilesbefore(dir / "missing", "*", &list, noon, nullptr, nullptr), 1);
  // A missing list gives 255 here, where findfileswithattr gives -1.
  EXPECT_EQ(findfilesbefore(dir.path(), "*", nullptr, noon, nullptr, nullptr), 255);
}

TEST_F(SystemTest, DeleteOldFilesHandlesAtMostFifty) {
  // Starting at 1000 makes all numbers four digits long, so name order equals number order:
  // old1000 to old1119.
  for (int i = 0; i < 120; ++i) file("old" + std::to_string(1000 + i) + ".log", "", noon - 10);
  for (int i = 0; i < 5; ++i) file("new" + std::to_string(i) + ".log", "", noon - 1);
  file("old.txt", "", noon - 10);

  // One call handles at most maxdeletefiles files, so 120 need three calls: 50, 50 and 20. A
  // caller that wants them all gone has to repeat the call until it returns 0.
  EXPECT_EQ(deleteoldfiles(dir.path(), "*.log", 5), 50);
  StringList left;
  findfiles(dir.path(), "old*.log", left);
  EXPECT_EQ(left.Count(), 70);
  EXPECT_EQ(left[0], "old1050.log");  // deleted in name order
  EXPECT_EQ(deleteoldfiles(dir.path(), "*.log", 5), 50);
  EXPECT_EQ(deleteoldfiles(dir.path(), "*.log", 5), 20);
  EXPECT_EQ(deleteoldfiles(dir.path(), "*.log", 5), 0);
  // What remains is too new, at one day against a limit of five, or does not match the mask.
  findfiles(dir.path(), "*", left);
  EXPECT_EQ(linesof(left), (Lines{"new0.log", "new1.log", "new2.log", "new3.log", "new4.log", "old.txt"}));

  maxdeletefiles = 3;
  // At half a day the five newer files count as old too. Six files qualify and the lowered limit
  // stops the call after three.
  EXPECT_EQ(deleteoldfiles(dir.path(), "*", 0.5), 3);
  EXPECT_EQ(deleteoldfiles(dir / "missing", "*", 0.5), 0);
}

TEST_F(SystemTest, DeleteOldFilesStopsWhenTimeRunsOut) {
  // The clock moves ten seconds on for every file deleted, so the time limit is met after a
  // known number of deletions.
  for (int i = 0; i < 30; ++i) file("f" + std::to_string(10 + i) + ".tmp", "", noon - 10);
  const std::string folder = dir.path();
  const auto start = platform::localtotimepoint(noon);
  // The time follows from the number of files left, so the test does not depend on how fast the
  // machine is. While files are only being collected, the clock stands still.
  clock_.set([folder, start] {
    StringList left;
    findfiles(folder, "*.tmp", left);
    return start + std::chrono::seconds(10 * (30 - left.Count()));
  });
  struct Case {
    double seconds;
    int handled;
  };
  // Checks follow the 1st, 11th, 21st file: 10 s > 5 s after the first; 110 s > 25 s after the
  // 11th; with 0 there is no limit and the remaining 18 go.
  const std::vector<Case> cases = {{5, 1}, {25, 11}, {0, 18}};
  // The rows build on each other. The second starts with one file gone and the clock at 10 s;
  // after eleven more deletions it stands at 120 s, which is 110 s elapsed. 30 - 1 - 11 leaves the
  // 18 of the last row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(deleteoldfileslimited(folder, "*.tmp", c.seconds, 1), c.handled);
  }

  // A clock that jumps an hour after the first reading stops the collecting at once.
  file("g.tmp", "", noon - 10);
  // The first reading sets the start of the time limit; every later one is an hour on, far beyond
  // the 60 seconds allowed.
  int readings = 0;
  platform::scopedprovider<platform::ClockFunction> jumping{
      platform::clockslot(),
      [&readings, start] { return start + std::chrono::hours(readings++ == 0 ? 0 : 1); }};
  EXPECT_EQ(deleteoldfileslimited(folder, "*.tmp", 60, 1), 0);
  EXPECT_TRUE(exists(dir / "g.tmp"));
}

// ---- Programs ------------------------------------------------------------------------------

TEST(SystemParameters, SplitIntoArguments) {
  struct Case {
    std::string text;
    Lines args;
  };
  // Blanks and tabs separate arguments unless they stand in double quotes, which may begin in the
  // middle of a word. Inside quotes a doubled quote gives one quote, and an empty pair gives an
  // empty argument. Single quotes, backslashes and shell characters have no meaning and stay as
  // text. A quote that is not closed runs to the end.
  const std::vector<Case> cases = {
      {"", {}},
      {"  ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {"\"two words\" x", {"two words", "x"}},
      {"pre\"mid dle\"post", {"premid dlepost"}},
      {"\"\"", {""}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"$(touch x) ; rm -rf / & `id`", {"$(touch", "x)", ";", "rm", "-rf", "/", "&", "`id`"}},
      {"'single quoted'", {"'single", "quoted'"}},
      {"C:\\path\\file.txt", {"C:\\path\\file.txt"}},
      {"\"unclosed arg", {"unclosed arg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitparameters(c.text), c.args);
  }
}

TEST_F(SystemTest, RunAndWaitPassesArgumentsAsTheyAre) {
  const std::string out = dir / "args.txt";
  // The program writes its arguments one per line, then its working folder, and ends with a code
  // that no default would give.
  const std::string prog = script(dir, "echoargs", "printf '%s\\n' \"$@\" > '" + out + "'\npwd >> '" + out + "'\nexit 3");
  int exitcode = -1;
  int events = 0;
  // Events have to be let through while the call waits, or the windows would freeze; the count
  // shows that this happened.
  setprocesseventshook([&events] { ++events; });
  const std::string work = dir.mkdir("work");
  EXPECT_TRUE(runandwaitfor(prog, "one \"two words\" $(touch pwned) ;rm `id`", work, exitcode));
  EXPECT_EQ(exitcode, 3);
  EXPECT_EQ(lastexitcode, 3);
  EXPECT_GT(events, 0);
  // The division binds before the additions, so this is the path of the folder "work" without a
  // closing slash, as pwd prints it.
  EXPECT_EQ(TempDir::read(out), "one\ntwo words\n$(touch\npwned)\n;rm\n`id`\n" + dir / "work" + "\n");
  // If a shell had read the text, $(touch pwned) would have made a file, either in the working
  // folder or next to it.
  EXPECT_FALSE(exists(work + "pwned"));
  EXPECT_FALSE(exists(dir / "pwned"));

  EXPECT_TRUE(runandwait(script(dir, "ok", "exit 0"), ""));
  EXPECT_EQ(lastexitcode, 0);

  exitcode = -1;
  EXPECT_FALSE(runandwaitfor(dir / "missing", "", "", exitcode));
  // A program that cannot be started gives the exit code 1 through the argument, while
  // lastexitcode reads 0.
  EXPECT_EQ(exitcode, 1);
  EXPECT_EQ(lastexitcode, 0);
}

TEST_F(SystemTest, RunAndWaitStopsWaitingOnAQuitRequest) {
  const std::string pidfile = dir / "pid";
  // The number is written to another name and then moved, so the file is complete as soon as it
  // exists. exec keeps the process number, so the number in the file is that of the sleep itself.
  const std::string prog = script(dir, "long", "echo $$ > '" + pidfile + ".tmp'\nmv '" + pidfile + ".tmp' '" +
                                                   pidfile + "'\nexec sleep 30");
  setprocesseventshook([&pidfile] {
    // Waiting for the file makes sure that the program runs before the quit request is raised.
    if (exists(pidfile)) requestquit();
  });
  int exitcode = -1;
  EXPECT_FALSE(runandwaitfor(prog, "", "", exitcode, -1));
  EXPECT_EQ(exitcode, STILL_ACTIVE);
  EXPECT_TRUE(quitrequested());  // left raised for the ordinary shut-down
  const pid_t pid = static_cast<pid_t>(std::atoi(TempDir::read(pidfile).c_str()));
  // kill with 0 or a negative number would reach whole groups of processes, this test among them.
  // An empty file would read as 0.
  ASSERT_GT(pid, 0);
  // Signal 0 sends nothing and only asks whether the process exists. The kill after it spares the
  // machine the rest of the 30 seconds.
  EXPECT_EQ(::kill(pid, 0), 0);  // the program started goes on running
  ::kill(pid, SIGKILL);
}

// Puts a folder with its own xdg-open at the front of PATH. That script reports through a named
// pipe, so a test sees what would have been opened without any desktop program starting.
class SystemOpenWithFakeOpener : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    // getenv gives null when the variable is not set, and a string must not be built from that.
    savedpath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    bin = dir.mkdir("bin");
    fifo = dir / "opened.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    script(dir, "bin/xdg-open", "echo \"opened $*\" > '" + fifo + "'");
    ::setenv("PATH", (bin + ":" + savedpath_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", savedpath_.c_str(), 1);
    SystemTest::TearDown();
  }
  std::string bin;
  std::string fifo;

 private:
  std::string savedpath_;
};

TEST_F(SystemOpenWithFakeOpener, DocumentsOpenWithTheirProgramAndProgramsStart) {
  const std::string doc = dir.write("report with blanks.pdf", "%PDF");
  EXPECT_TRUE(openfile(doc));
  // The script cannot finish before this read opens the pipe. openfile must therefore have
  // returned without waiting for it.
  EXPECT_EQ(readpipe(fifo), "opened " + doc + "\n");

  int error = -1;
  EXPECT_TRUE(shellexecute(dir.path(), "ignored", "", error, 1, "explore"));
  EXPECT_EQ(error, 0);
  // The line holds the folder alone, so the parameters were not handed to the opener.
  EXPECT_EQ(readpipe(fifo), "opened " + dir.path() + "\n");

  // A program found on PATH gets its parameters; nothing waits for it.
  script(dir, "bin/labtool", "echo \"tool $1|$2\" > '" + fifo + "'");
  // The bar in the script's output shows where one argument ends: "a b" arrives as a single one.
  EXPECT_TRUE(runfile("labtool", "-x \"a b\"", "", error, 0));
  EXPECT_EQ(readpipe(fifo), "tool -x|a b\n");

  struct Case {
    std::string file;
    int error;
  };
  // A path that does not exist and a name not found on PATH give the same code, both in the
  // argument and in lastexitcode.
  const std::vector<Case> cases = {
      {dir / "missing.pdf", 2},
      {"no-such-program-here", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    error = -1;
    EXPECT_FALSE(shellexecute(c.file, "", "", error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(lastexitcode, c.error);
  }
}

TEST_F(SystemTest, ProcessRecords) {
  const std::string fifo = dir / "go.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  startuprecord startup;
  processrecord process;
  std::string error = "stale";
  // The double quotes keep the whole command together as one argument for -c. The shell then
  // blocks on the pipe, so it is certain to be running when it is asked about below.
  ASSERT_TRUE(startprocess("sh", "-c \"read x < '" + fifo + "'; exit 7\"", 1, error, startup, process)) << error;
  EXPECT_EQ(error, "");
  int exitcode = 0;
  EXPECT_TRUE(processrunning(process, exitcode));
  EXPECT_EQ(exitcode, STILL_ACTIVE);

  // Let it go on and wait for its end without reaping it.
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  // Opening for writing waits until the shell has the pipe open for reading.
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "go\n", 3), 3);
  ::close(fd);
  siginfo_t info{};
  // WNOWAIT leaves the ended process to be collected, so processrunning can still fetch its exit
  // code. Without it the code 7 would be lost here.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(process.process.pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(processrunning(process, exitcode));
  EXPECT_EQ(exitcode, 7);
  EXPECT_FALSE(process.process.running());
  // Asking again after the process has been collected is allowed and still says that it is not
  // running.
  EXPECT_FALSE(processrunning(process, exitcode));

  // The same records are used for a second program once the first has ended.
  ASSERT_TRUE(startprocess("sleep", "30", 0, error, startup, process));
  stopprocess(process);
  EXPECT_FALSE(process.process.running());
  EXPECT_FALSE(processrunning(process, exitcode));
  stopprocess(process);  // nothing to stop

  EXPECT_FALSE(startprocess("no-such-program-here", "-a b", 0, error, startup, process));
  // The message holds the program and its parameters as given, then the system's text for the
  // error.
  EXPECT_EQ(error, std::string("Cannot start the application no-such-program-here -a b ") + std::strerror(ENOENT));
}

// ---- Dialogs -------------------------------------------------------------------------------

TEST_F(SystemTest, MessagesGoThroughTheUserPrompt) {
  using platform::MessageKind;
  // The flag chooses between a warning and an information. The two short forms after it leave the
  // title empty.
  showmessagedlg("Disk full", true, "Monitor");
  showmessagedlg("Done", false, "Export");
  showwarning("Careful");
  showinfo("Saved");
  struct Expect {
    MessageKind kind;
    std::string title;
    std::string text;
  };
  const std::vector<Expect> expected = {
      {MessageKind::Warning, "Monitor", "Disk full"},
      {MessageKind::Information, "Export", "Done"},
      {MessageKind::Warning, "", "Careful"},
      {MessageKind::Information, "", "Saved"},
  };
  // Stops the test when the number is wrong, since the loop reads the calls by index.
  ASSERT_EQ(prompt.calls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(prompt.calls[i].what, "message");
    EXPECT_EQ(prompt.calls[i].kind, expected[i].kind);
    EXPECT_EQ(prompt.calls[i].title, expected[i].title);
    EXPECT_EQ(prompt.calls[i].text, expected[i].text);
  }
}

TEST_F(SystemTest, InputDialogs) {
  struct Case {
    bool ok;
    std::string answer;
    std::string blanks;
    std::string value;
  };
  // Every character listed in blanks is turned into a blank in the answer, by character and not by
  // byte, so the two-byte letter in the fourth row gives one blank. After a cancel the value stays
  // as it was.
  const std::vector<Case> cases = {
      {true, "new", "", "new"},
      {false, "ignored", "", "start"},
      {true, "a_b-c_", "_-", "a b c "},
      {true, "café_ü", "ü_", "café  "},
      {false, "a_b", "_", "start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The answer has to be queued before the dialog is opened, because the prompt replies at once.
    prompt.queue(c.ok, c.answer);
    std::string value = "start";
    EXPECT_EQ(inputtextdialog(value, "Title", "Prompt", c.blanks), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(prompt.calls.back().what, "input");
    EXPECT_EQ(prompt.calls.back().title, "Title");
    EXPECT_EQ(prompt.calls.back().text, "Prompt");
  }
  prompt.queue(true, "x y");
  std::string value;
  EXPECT_TRUE(inputquery("Email address", "Address", value));
  EXPECT_EQ(value, "x y");
}

TEST_F(SystemTest, FolderPicker) {
  struct Case {
    int style;
    bool ok;
    std::string chosen;
    std::string folder;
  };
  // A slash is added only where none is there yet. After a cancel the start folder is returned
  // just as it was passed in.
  const std::vector<Case> cases = {
      // The modern picker (styles 0 and 2) gives the folder as chosen, the classic one adds "/".
      {0, true, "/srv/orders", "/srv/orders"},
      {2, true, "/srv/R&D", "/srv/R&D"},
      {1, true, "/srv/orders", "/srv/orders/"},
      {1, true, "/srv/orders/", "/srv/orders/"},
      {2, false, "", "/start"},
      {0, false, "", "/start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    prompt.queue(c.ok, c.chosen);
    std::string folder = "stale";
    EXPECT_EQ(selectfolder("Pick a folder", "/start", c.style, folder), c.ok);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(prompt.calls.back().what, "folder");
    EXPECT_EQ(prompt.calls.back().title, "Pick a folder");
    EXPECT_EQ(prompt.calls.back().text, "/start");
  }
  prompt.queue(true, "/x");
  std::string folder;
  EXPECT_TRUE(browsefolderxp("Pick", "/start", folder));
  EXPECT_EQ(folder, "/x");
  // No answer is queued for this call, so it counts as a cancel and gives the start folder.
  EXPECT_FALSE(browsefoldervista("Pick", "/start", folder));
  EXPECT_EQ(folder, "/start");
}

TEST_F(SystemTest, CursorCallsTheHookAndLetsEventsThrough) {
  busycursor();  // no hooks: nothing happens
  std::vector<std::string> seen;
  setcursorhook([&seen](bool busy) { seen.push_back(busy ? "busy" : "normal"); });
  setprocesseventshook([&seen] { seen.push_back("events"); });
  busycursor();
  normalcursor();
  // The cursor is changed first and events are let through after it, in both calls.
  EXPECT_EQ(seen, (Lines{"busy", "events", "normal", "events"}));
}

// ---- System queries ------------------------------------------------------------------------

TEST_F(SystemTest, LocalIpAddressIsCachedOnceFound) {
  int lookups = 0;
  bool resolves = false;
  sethostaddresslookup([&](std::array<unsigned char, 4>& address) {
    ++lookups;
    // The address is filled in even when the lookup reports failure, so the first two calls show
    // that the return value decides and not the bytes.
    address = {192, 168, 1, 20};
    return resolves;
  });
  EXPECT_EQ(localipaddress(), "1.0.0.7");
  EXPECT_EQ(localipaddress(), "1.0.0.7");
  EXPECT_EQ(lookups, 2);  // the fallback is not a cache hit
  resolves = true;
  EXPECT_EQ(localipaddress(), "192.168.1.20");
  EXPECT_EQ(ipaddresscache, "192.168.1.20");
  resolves = false;
  // The lookup would fail again, but the cached address is used; the count below stays at 3.
  EXPECT_EQ(localipaddress(), "192.168.1.20");
  EXPECT_EQ(lookups, 3);
}

// ---- Order-file mail -----------------------------------------------------------------------

class SystemMail : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    setplainmailsender([this](const plainmailmessage& m, StringList& log) {
      sent.push_back(m);
      log.Add("Connecting to " + m.hosttext);
      return succeeds;
    });
  }
  std::vector<plainmailmessage> sent;
  bool succeeds = true;
};

TEST_F(SystemMail, EmailOrderFile) {
  // USER and refer supply the subject, and NOTE stands twice to show that repeated lines are left
  // out together.
  const std::string order = dir.write("order.txt", "USER=ANN\r\nrefer=123\r\nRX=1.25\r\nNOTE=a\r\nNOTE=b\r\n");
  // The names of the fields that must not appear in the body. USER is among them and still reaches
  // the subject.
  const std::string names = dir.write("names.txt", "USER\r\nNOTE\r\n");
  struct Case {
    bool valuesonly;
    Lines body;
  };
  // With the flag set, no order lines follow the greeting at all.
  const std::vector<Case> cases = {
      {false, {"Please find order attached.", "", "refer=123", "RX=1.25"}},
      {true, {"Please find order attached.", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.valuesonly);
    sent.clear();
    EXPECT_TRUE(emailorderfile(names, order, "mail.lab:587", "lab@lab.example", "supplier@example.com",
                               "copy@lab.example", c.valuesonly));
    ASSERT_EQ(sent.size(), 1u);
    const plainmailmessage& m = sent[0];
    EXPECT_EQ(m.subject, "ANN: 123");
    EXPECT_EQ(linesof(m.body), c.body);
    EXPECT_EQ(m.hosttext, "mail.lab:587");
    EXPECT_EQ(m.sender, "lab@lab.example");
    EXPECT_EQ(m.sendername, "");
    EXPECT_EQ(m.recipient, "supplier@example.com");
    EXPECT_EQ(m.copy, "copy@lab.example");
    // The order file itself is attached, which is why the message must not ask for its attachments
    // to be deleted.
    EXPECT_EQ(m.attachment, order);
    EXPECT_FALSE(m.deleteattachments);
  }

  sent.clear();
  // When the file of names is missing, nothing is left out. An order without USER and refer leaves
  // only the separator of the subject.
  EXPECT_TRUE(emailorderfile(dir / "nonames.txt", dir.write("bare.txt", "RX=1\r\n"), "h", "s", "r", "", false));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].subject, ": ");
  EXPECT_EQ(linesof(sent[0].body), (Lines{"Please find order attached.", "", "RX=1"}));

  succeeds = false;
  // The sender's result is passed on to the caller.
  EXPECT_FALSE(emailorderfile(names, order, "h", "s", "r", "", false));
}

TEST_F(SystemMail, SendSmtpMessage) {
  EXPECT_TRUE(sendsmtpmessage("Disk low", "Only 2 GB left", "mail.lab", "mon@lab", "it@lab", "boss@lab"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].subject, "Disk low");
  // The text becomes one line followed by an empty one.
  EXPECT_EQ(linesof(sent[0].body), (Lines{"Only 2 GB left", ""}));
  EXPECT_EQ(sent[0].attachment, "");
  EXPECT_EQ(sent[0].recipient, "it@lab");
  EXPECT_EQ(sent[0].copy, "boss@lab");

  succeeds = false;
  EXPECT_FALSE(sendsmtpmessage("s", "l", "h", "a", "b", ""));
  setplainmailsender(nullptr);
  // Without a sender the call fails and explains itself in lasterrortext, instead of calling an
  // empty function.
  EXPECT_FALSE(sendsmtpmessage("s", "l", "h", "a", "b", ""));
  EXPECT_NE(lasterrortext.find("not available"), std::string::npos);
}

// ---- Timing slots --------------------------------------------------------------------------

TEST(SystemTicks, SlotsAddUpCountsAndMilliseconds) {
  std::int64_t now = 1000;
  settickclock([&now] { return now; });
  // The slots belong to the whole program and may already hold counts, so the checks compare with
  // this copy and not with 0.
  const tickslot before = tickslots[7];
  starttick(7);
  now += 250;
  stoptick(7);
  starttick(7);
  now += 5;
  stoptick(7);
  EXPECT_EQ(tickslots[7].count, before.count + 2);
  // 250 + 5 milliseconds: the time between the two runs does not count, only that between a start
  // and its stop.
  EXPECT_EQ(tickslots[7].total, before.total + 255);

  const auto all = tickslots;
  // Numbers outside the range must be ignored, not written beside the array. The loop below
  // compares every count with the copy.
  for (int slot : {0, -1, 101, 1000}) {
    starttick(slot);
    stoptick(slot);
  }
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(tickslots[i].count, all[i].count) << i;
  // The clock refers to a local variable of this test, so it has to be taken out before the
  // function ends.
  settickclock(nullptr);
}

}  // namespace
