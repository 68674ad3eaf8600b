// Text files, string lists, the column index and whole files as bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/qzrfiles.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "platform/system.h"
#include "platform/userprompt.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhelpers.h"

namespace {

using Lines = std::vector<std::string>;
using testsupport::TempDir;

using testsupport::exists;
using testsupport::linesof;
using testsupport::makelist;

// Every open goes through here: the first `failures` opens of `path` fail with `error`, and
// each open is recorded.
struct FakeOpener {
  // Without a path nothing is made to fail; the object just records what is opened.
  FakeOpener() = default;
  explicit FakeOpener(std::string p, int e = 0, int f = 0) : path(std::move(p)), error(e), failures(f) {}

  std::string path;
  // A positive errno value; the opener hands it back negated.
  int error = 0;
  int failures = 0;
  int calls = 0;  // opens of path
  std::vector<std::string> opened;  // every path opened, in order

  // The returned function holds a pointer to this object, so the object must outlive the opens
  // made through it. It also means that a test can change error or reset calls while the function
  // is installed.
  fileopenfunction function() {
    return [this](const std::string& p, int flags, mode_t mode) {
      opened.push_back(p);
      if (p == path) {
        ++calls;
        // calls is already raised here: with failures at 2 the first two opens fail and the third
        // reaches the real file. A count of 99 is more than any retry loop in these tests uses up.
        if (calls <= failures) return -error;
      }
      const int fd = ::open(p.c_str(), flags, mode);
      // Real failures follow the same convention as the faked ones: a descriptor, or a negative
      // errno value.
      return fd < 0 ? -errno : fd;
    };
  }
};

class FilesTest : public ::testing::Test {
 protected:
  // The error variables are global and keep their value between calls, so a test that expects 0
  // needs them cleared first. The scripted prompt takes any message the code under test would
  // show.
  void SetUp() override {
    lastioresult = 0;
    lastioerror = 0;
    lasterrortext.clear();
    platform::setuserprompt(&prompt);
    ::setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
    ::setenv("VANTORRA_PUBLIC_DOCUMENTS", (dir / "nopublic").c_str(), 1);
  }
  // Takes out the test's opener, download hook and prompt while the prompt, a member of the
  // fixture, still exists.
  void TearDown() override {
    setfileopener(nullptr);
    setdownloadhook(nullptr);
    platform::setuserprompt(nullptr);
  }
  void useopener(FakeOpener& fake) { setfileopener(fake.function()); }

  // The documents folders the test moves are the program's again after it.
  testsupport::RestoreVariables variables{{"XDG_DOCUMENTS_DIR", "VANTORRA_PUBLIC_DOCUMENTS"}};
  TempDir dir;
  // Declared before pausescope, whose function writes to it: members are destroyed in reverse
  // order, so the list outlives that function.
  std::vector<int> pauses;
  // Retries record their pause instead of waiting, until the test ends.
  platform::scopedprovider<retrypausefunction> pausescope{retrypauseslot(),
                                                           [this](int ms) { pauses.push_back(ms); }};
  platform::ScriptedPrompt prompt;
};

// ---- Opening -------------------------------------------------------------------------------

TEST_F(FilesTest, OpenForReadOfMissingFileFailsAtOnce) {
  // Counts opens without making them fail. The count stays 0 because a missing file is noticed
  // before any open is tried, which also means no retries and no pauses.
  FakeOpener fake{dir / "missing.txt"};
  useopener(fake);
  TextFile file;
  EXPECT_FALSE(openforread(file, dir / "missing.txt"));
  EXPECT_EQ(lastioresult, 2);
  EXPECT_EQ(lastioerror, 2);
  EXPECT_EQ(fake.calls, 0);
  EXPECT_TRUE(pauses.empty());
}

TEST_F(FilesTest, OpenRetriesWhileTheFileIsHeld) {
  enum class Fn { Read, Write, Append };
  // tries counts the opens that reach the fake, and pauses the waits between them. Keeping them
  // apart shows which functions retry without waiting.
  struct Case {
    const char* what;
    Fn fn;
    int error;
    int failures;
    bool ok;
    int tries;
    int pauses;
    int result;     // lastioresult
    int lasterror;  // lastioerror afterwards (0 before)
  };
  // Four opens are the limit. Reading goes on after a busy or denied file but stops at once on
  // another error; writing retries after that too. Writing pauses after each failed open, the
  // fourth included; reading and appending do not pause. Busy and locked files are reported as 32,
  // denied ones as 5, and EMFILE keeps its own number. A failed append sets lastioresult but
  // leaves lastioerror alone.
  const std::vector<Case> cases = {
      {"read, busy throughout", Fn::Read, EBUSY, 99, false, 4, 0, 32, 32},
      {"read, locked file", Fn::Read, EWOULDBLOCK, 99, false, 4, 0, 32, 32},
      {"read, denied throughout", Fn::Read, EACCES, 99, false, 4, 0, 5, 5},
      {"read, busy twice", Fn::Read, ETXTBSY, 2, true, 3, 0, 0, 0},
      {"read, other error ends at once", Fn::Read, EMFILE, 99, false, 1, 0, EMFILE, EMFILE},
      {"write, busy throughout", Fn::Write, EBUSY, 99, false, 4, 4, 32, 32},
      {"write, denied once", Fn::Write, EPERM, 1, true, 2, 1, 0, 0},
      {"write, other error retried too", Fn::Write, EMFILE, 99, false, 4, 4, EMFILE, EMFILE},
      {"append, busy throughout", Fn::Append, EBUSY, 99, false, 4, 0, 32, 0},
      {"append, busy once", Fn::Append, EBUSY, 1, true, 2, 0, 0, 0},
  };
  // The file really exists, so a read gets past the check for a missing file and the opens that
  // are let through succeed.
  const std::string name = dir.write("held.txt", "line\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOpener fake{name, c.error, c.failures};
    useopener(fake);
    pauses.clear();
    // Cleared for each row, or the failed append, which must leave 0, would find the EMFILE of the
    // write before it.
    lastioerror = 0;
    TextFile file;
    bool ok = false;
    switch (c.fn) {
      case Fn::Read: ok = openforread(file, name); break;
      case Fn::Write: ok = openforwrite(file, name, true); break;
      case Fn::Append: ok = openforappend(file, name); break;
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(file.isopen(), c.ok);
    EXPECT_EQ(fake.calls, c.tries);
    EXPECT_EQ(static_cast<int>(pauses.size()), c.pauses);
    // Only the range of a pause is checked, not its exact length.
    for (int ms : pauses) EXPECT_TRUE(ms >= 0 && ms <= 999) << ms;
    EXPECT_EQ(lastioresult, c.result);
    EXPECT_EQ(lastioerror, c.lasterror);
    file.close();
  }
}

// A pause replaced for an inner scope goes back to the one it replaced when the scope ends.
TEST_F(FilesTest, RetryPauseIsRestoredAfterItsScope) {
  const std::string name = dir.write("held.txt", "line\r\n");
  // One failed open of a file for writing causes exactly one pause, so each call adds one entry to
  // whichever list is recording at that moment.
  auto writeoncebusy = [&] {
    FakeOpener fake{name, EBUSY, 1};
    useopener(fake);
    TextFile file;
    EXPECT_TRUE(openforwrite(file, name, true));
    file.close();
    // The fake is local to this lambda; a later open through it would reach a destroyed object.
    setfileopener(nullptr);
  };
  std::vector<int> inner;
  {
    platform::scopedprovider<retrypausefunction> scope(retrypauseslot(), [&inner](int ms) { inner.push_back(ms); });
    writeoncebusy();
  }
  // The inner recorder took the first pause and the fixture's got none. After the scope it is the
  // other way round: inner stays at 1 and pauses grows to 1.
  EXPECT_EQ(inner.size(), 1u);
  EXPECT_TRUE(pauses.empty());
  writeoncebusy();
  EXPECT_EQ(inner.size(), 1u);
  EXPECT_EQ(pauses.size(), 1u);
}

TEST_F(FilesTest, OpenTextFileModes) {
  struct Case {
    int mode;
    bool existing;
    bool ok;
    std::string after;  // file content after writing "new" (when opened for writing)
  };
  // Mode 0 reads, 1 starts the file afresh, and 2 appends, creating the file if needed. Other
  // numbers, here 3 and -1, are refused and leave the content untouched.
  const std::vector<Case> cases = {
      {0, true, true, "old\r\n"},
      {0, false, false, ""},
      {1, true, true, "new\r\n"},
      {2, true, true, "old\r\nnew\r\n"},
      {2, false, true, "new\r\n"},
      {3, true, false, "old\r\n"},
      {-1, true, false, "old\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.existing ? " existing" : " missing"));
    const std::string name = dir / "mode.txt";
    // Rows share one file name, so what the previous row left is removed first.
    std::filesystem::remove(name);
    if (c.existing) dir.write("mode.txt", "old\r\n");
    TextFile file;
    EXPECT_EQ(opentextfile(file, name, c.mode), c.ok);
    if (c.ok && c.mode != 0) file.writeln("new");
    if (c.ok && c.mode == 0) {
      std::string line;
      EXPECT_EQ(file.readln(line), 0);
      EXPECT_EQ(line, "old");
    }
    // Closing succeeds exactly when opening did. The content is compared after this, when the
    // written line has been passed on to the file.
    EXPECT_EQ(closetextfile(file), c.ok);
    EXPECT_EQ(TempDir::read(name), c.after);
  }
}

TEST_F(FilesTest, ClosingAFileThatIsNotOpenFails) {
  TextFile file;
  EXPECT_FALSE(closetextfile(file));
  // Closing a file that was never opened is reported as 103 in both variables, not ignored.
  EXPECT_EQ(lastioresult, 103);
  EXPECT_EQ(lastioerror, 103);
}

TEST_F(FilesTest, TextFileReadsBothLineEndsAndWritesCrLf) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  };
  // The line end is not part of the line, and a last line without one still counts. Bytes that are
  // not valid UTF-8 are taken as Windows-1252, so E9 becomes é, while valid UTF-8 stays as it is.
  // The byte-order mark is left in the first line here; readtextlist is the one that removes it.
  const std::vector<Case> cases = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"mixed, last line unterminated", "a\r\nb\nc", {"a", "b", "c"}},
      {"empty lines kept", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"empty file", "", {}},
      {"Windows-1252 line", "caf\xE9\r\nna\xEFve\r\n", {"café", "naïve"}},
      {"UTF-8 line", "café\r\n", {"café"}},
      {"byte-order mark stays", "\xEF\xBB\xBFhead\r\n", {"\xEF\xBB\xBFhead"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.write("lines.txt", c.bytes);
    TextFile file;
    ASSERT_TRUE(openforread(file, name));
    Lines got;
    std::string line;
    while (!file.eof()) {
      EXPECT_EQ(file.readln(line), 0);
      got.push_back(line);
    }
    EXPECT_EQ(got, c.lines);
    // Reading past the end is no error: it returns 0 and empties the line. A loop therefore has to
    // ask eof(), as it could not tell the end from an empty line.
    EXPECT_EQ(file.readln(line), 0);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(closetextfile(file));
  }

  const std::string name = dir / "out.txt";
  TextFile file;
  ASSERT_TRUE(openforwrite(file, name, false));
  file.writeln("café");
  file.writeln();
  std::string line;
  // Reading from a file opened for writing gives 104 and does not disturb the output: the two
  // lines written before it are still complete below.
  EXPECT_EQ(file.readln(line), 104);
  EXPECT_TRUE(closetextfile(file));
  EXPECT_EQ(TempDir::read(name), "café\r\n\r\n");
}

TEST_F(FilesTest, AppendingLines) {
  const std::string log = dir / "log.txt";
  EXPECT_TRUE(addlinestofile(log, makelist({"one"})));
  EXPECT_TRUE(addlinestofile(log, makelist({"two", "three"})));
  EXPECT_EQ(TempDir::read(log), "one\r\ntwo\r\nthree\r\n");

  const std::string other = dir / "other.txt";
  // An empty list counts as success and does not even create the file.
  EXPECT_TRUE(appendlisttofile(StringList(), other));
  EXPECT_FALSE(exists(other));
  EXPECT_TRUE(appendlisttofile(makelist({"a"}), other));
  EXPECT_TRUE(appendlisttofile(makelist({"b"}), other));
  EXPECT_EQ(TempDir::read(other), "a\r\nb\r\n");
  EXPECT_EQ(lastioerror, 0);
}

TEST_F(FilesTest, AppendingFailsWhenTheFileCannotBeOpenedOrWritten) {
  const std::string log = dir.write("log.txt", "kept\r\n");
  // Denies more opens than the retries use, so both functions fail and the old content has to
  // survive.
  FakeOpener fake{log, EACCES, 99};
  useopener(fake);
  EXPECT_FALSE(addlinestofile(log, makelist({"lost"})));
  EXPECT_EQ(TempDir::read(log), "kept\r\n");
  EXPECT_FALSE(appendlisttofile(makelist({"lost"}), log));
  EXPECT_EQ(lastioerror, 5);
  setfileopener(nullptr);

  // A device that takes no data: the error shows when the lines reach it.
  EXPECT_FALSE(appendlisttofile(makelist({"x"}), "/dev/full"));
  // Opening /dev/full works and writing to it fails with ENOSPC. As lines may be buffered, the
  // result must also cover the moment they are passed on, not just the open.
  EXPECT_EQ(lastioerror, ENOSPC);
}

// ---- Lists ---------------------------------------------------------------------------------

TEST_F(FilesTest, LoadListReadsLocalFilesAndMissingOnesQuietly) {
  // The stale entry and the old error 7 show that loading a missing file resets both: the list
  // ends up empty and no error is reported.
  StringList list = makelist({"stale"});
  lastioerror = 7;
  loadlist(list, dir / "missing.txt");
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(lastioerror, 0);

  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  };
  // The UTF-16 text is built with its length, 10 bytes, because its zero bytes would otherwise end
  // the string early.
  const std::vector<Case> cases = {
      {"UTF-8 with a mark", "\xEF\xBB\xBFone\r\ntwo\nthréé", {"one", "two", "thréé"}},
      {"Windows-1252", "one\r\nthr\xE9\xE9\r\n", {"one", "thréé"}},
      {"UTF-16 with a mark", std::string("\xFF\xFEo\0k\0\r\0\n\0", 10), {"ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    loadlist(list, dir.write("list.txt", c.bytes));
    EXPECT_EQ(linesof(list), c.lines);
    EXPECT_EQ(lastioerror, 0);
  }

  // Short names that only begin like "http" are local files.
  const std::filesystem::path saved = std::filesystem::current_path();
  // The names must be relative: with a folder in front they would not begin with "h" and would not
  // put the address check to the test.
  std::filesystem::current_path(dir.path());
  for (const std::string name : {"h", "ht", "http", "HTTP.txt", "https.csv"}) {
    SCOPED_TRACE(name);
    dir.write(name, "local\r\n");
    loadlist(list, name);
    EXPECT_EQ(linesof(list), (Lines{"local"}));
    EXPECT_EQ(lastioerror, 0);
  }
  // The current folder belongs to the whole process, so without this later tests would start in
  // this test's folder.
  std::filesystem::current_path(saved);
}

TEST_F(FilesTest, DownloadsGoThroughTheHttpClient) {
  // No download hook is set yet, so the address is recognised but cannot be fetched: the list is
  // emptied, and the error is -4 with an explanatory text.
  StringList list = makelist({"stale"});
  loadlist(list, "http://example.invalid/list.txt");
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(lastioerror, -4);
  EXPECT_NE(lasterrortext.find("not available"), std::string::npos) << lasterrortext;

  // A file planted under the name the download file once had (a fixed folder and the time of
  // day) is neither read nor removed: downloads go to a file of their own in the private
  // temporary folder.
  platform::scopedprovider<platform::ClockFunction> clock{
      platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2025, 1, 1, 12, 0, 0))};
  // The digits are the fixed clock's 1 January 2025, 12:00:00, written as yymmddhhnnss.
  const std::string planted = dir.write("docs/Vantorra/downloads/__TMP250101120000.txt", "planted=1\r\n");

  std::vector<std::string> fetched;
  std::string tempfile;
  setdownloadhook([&](const std::string& address, const std::string& file, const downloadprogress& progress,
                      std::string& error) {
    fetched.push_back(address);
    tempfile = file;
    // An address containing "fail" is refused before any file is written, and its text must later
    // arrive in lasterrortext unchanged.
    if (address.find("fail") != std::string::npos) {
      error = "Reply: 404: Not Found";
      return false;
    }
    // The caller may have given no progress function, so it is tested before the call.
    if (progress) progress(8, 8);
    std::ofstream(file, std::ios::binary) << "a=1\r\nb=2\r\n";
    return true;
  });

  // The second address shows that the scheme is recognised in capitals too.
  for (const std::string address : {"http://lab.example/list.txt", "HTTPS://lab.example/list.txt"}) {
    SCOPED_TRACE(address);
    loadlist(list, address);
    EXPECT_EQ(linesof(list), (Lines{"a=1", "b=2"}));
    EXPECT_EQ(lastioerror, 0);
    EXPECT_EQ(fetched.back(), address);
    // parent_path() drops the final slash, which privatetempfolder() includes, so it is added
    // before comparing.
    EXPECT_EQ(std::filesystem::path(tempfile).parent_path().string() + "/",
              platform::privatetempfolder());
    EXPECT_EQ(std::filesystem::path(tempfile).filename().string().substr(0, 5), "__TMP");
    // The temporary file is gone as soon as its lines are in the list.
    EXPECT_FALSE(exists(tempfile));
  }

  std::int64_t done = 0;
  EXPECT_TRUE(downloadstrings(list, "https://lab.example/s.txt", [&](std::int64_t d, std::int64_t) { done = d; }));
  EXPECT_EQ(linesof(list), (Lines{"a=1", "b=2"}));
  EXPECT_EQ(done, 8);

  // A failed download empties the list, which still held two lines from the call before.
  EXPECT_FALSE(downloadlist(list, "https://lab.example/fail.txt"));
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(lastioerror, -4);
  EXPECT_EQ(lasterrortext, "Reply: 404: Not Found");
  EXPECT_FALSE(exists(tempfile));
  EXPECT_EQ(TempDir::read(planted), "planted=1\r\n");
}

TEST_F(FilesTest, ReadTextListRemovesTheByteOrderMark) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  };
  // The mark is dropped even when the text after it is not UTF-8. A file holding nothing else
  // gives one empty line, not an empty list, and a mark further down is ordinary text. The literal
  // is split before "b" because that letter is a hex digit and would be taken into the escape.
  const std::vector<Case> cases = {
      {"UTF-8 mark", "\xEF\xBB\xBFH1;H2\r\nx;y\r\n", {"H1;H2", "x;y"}},
      {"mark before Windows-1252 text", "\xEF\xBB\xBFH\xE9\r\n", {"Hé"}},
      {"mark alone", "\xEF\xBB\xBF", {""}},
      {"no mark", "H1\nx\n", {"H1", "x"}},
      {"mark only at the start counts", "a\r\n\xEF\xBB\xBF" "b\r\n", {"a", "\xEF\xBB\xBF" "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.write("text.txt", c.bytes);
    StringList list = makelist({"stale"});
    readtextlist(list, name);
    EXPECT_EQ(linesof(list), c.lines);
    // Runs on the list filled just before: it must replace the lines, not add to them. The same
    // goes for loadhashedlist below.
    readtextstrings(list, name);
    EXPECT_EQ(linesof(list), c.lines);
    loadhashedlist(list, name);
    EXPECT_EQ(linesof(list), c.lines);
  }
  readtextlist(nullptr, dir / "text.txt");  // no list: nothing happens

  StringList list = makelist({"stale"});
  readtextlist(list, dir / "missing.txt");
  EXPECT_TRUE(list.Empty());
  loadhashedlist(list, dir / "missing.txt");
  EXPECT_TRUE(list.Empty());
}

TEST_F(FilesTest, ReadTextListReadsACopyOfAFileThatStaysBusy) {
  const std::string name = dir.write("orders.txt", "1\r\n2\r\n");
  // Each try makes up to four opens and is followed by one pause, hence 8 opens and 2 pauses
  // before the copy is used. From the ninth open on, the fake lets the file through.
  FakeOpener fake{name, EBUSY, 8};  // two tries of four opens each
  useopener(fake);
  StringList list;
  readtextlist(list, name);
  EXPECT_EQ(linesof(list), (Lines{"1", "2"}));
  EXPECT_EQ(pauses.size(), 2u);
  // The copy lies beside the original, with .tmpread in place of its extension, and is deleted
  // after reading.
  const std::string copy = dir / "orders.tmpread";
  EXPECT_NE(std::find(fake.opened.begin(), fake.opened.end(), copy), fake.opened.end());
  EXPECT_FALSE(exists(copy));
}

TEST_F(FilesTest, OnlyASharingViolationLeadsToTheCopy) {
  const std::string name = dir.write("orders.txt", "1\r\n");
  // A denied file is reported as 5, not as the 32 of a busy one, so it does not lead to a copy.
  FakeOpener fake{name, EACCES, 99};
  useopener(fake);
  StringList list;
  readtextlist(list, name);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(fake.calls, 8);
  // As many opens in all as opens of the file itself, so no other path was touched.
  EXPECT_EQ(fake.opened.size(), 8u);

  fake.calls = 0;
  pauses.clear();
  // The installed opener reads this field at each open, so it need not be installed again. The
  // same fake now reports a busy file.
  fake.error = EBUSY;
  readtextstrings(list, name);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(fake.calls, 16);  // four tries, no copy
  EXPECT_EQ(pauses.size(), 4u);
}

TEST_F(FilesTest, SaveListReplacesLargeCsvFilesSafely) {
  struct Case {
    int lines;
    const char* name;
    bool existing;
    bool safe;
  };
  // The detour through a second file needs more than 10000 lines and the extension .csv in any
  // case: 10000 lines are written directly, and so are 10001 lines in a .txt file. Whether the
  // target already exists makes no difference.
  const std::vector<Case> cases = {
      {10001, "big.CSV", true, true},
      {10001, "big.csv", false, true},
      {10000, "edge.csv", true, false},
      {10001, "big.txt", true, false},
      {3, "small.csv", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir / c.name;
    if (c.existing) dir.write(c.name, "old\r\n");
    StringList list;
    std::string expected;
    for (int i = 0; i < c.lines; ++i) {
      list.Add("row" + std::to_string(i) + ";x");
      expected += "row" + std::to_string(i) + ";x\r\n";
    }
    // Fails nothing; it is there for its record of paths. The first one shows the route taken: the
    // name with .$$$ added, or the target itself.
    FakeOpener fake;
    useopener(fake);
    savelist(list, name);
    setfileopener(nullptr);
    EXPECT_EQ(lastioerror, 0);
    // Has to stop the test, since front() on an empty vector is undefined.
    ASSERT_FALSE(fake.opened.empty());
    EXPECT_EQ(fake.opened.front(), c.safe ? name + ".$$$" : name);
    EXPECT_EQ(TempDir::read(name), expected);
    // Neither the new file's working name nor the .$save name may be left behind once the target
    // is in place.
    EXPECT_FALSE(exists(name + ".$$$"));
    EXPECT_FALSE(exists(name + ".$save"));
    std::filesystem::remove(name);
  }
  EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(FilesTest, SaveListKeepsTheOldFileWhenTheNewOneCannotBeWritten) {
  const std::string name = dir.write("big.csv", "old\r\n");
  StringList list;
  // One line over the limit, so the list is written through the .$$$ file. The fake refuses just
  // that name, and the old file must stay as it was.
  for (int i = 0; i < 10001; ++i) list.Add("r");
  FakeOpener fake{name + ".$$$", EACCES, 99};
  useopener(fake);
  savelist(list, name);
  EXPECT_EQ(lastioerror, 5);
  EXPECT_EQ(TempDir::read(name), "old\r\n");
}

// A prompt that notes what the saved file held when the warning came.
class WatchingPrompt : public platform::ScriptedPrompt {
 public:
  std::string file;
  std::vector<std::string> contents;
  // Reads the file before passing the message on, so contents holds its state at the moment of the
  // warning; the base class then records the call.
  void showmessage(platform::MessageKind kind, const std::string& title, const std::string& message) override {
    contents.push_back(TempDir::read(file));
    ScriptedPrompt::showmessage(kind, title, message);
  }
};

TEST_F(FilesTest, SavingOmaRecordsAsTextWarnsOnceAfterWriting) {
  struct Case {
    const char* name;
    Lines lines;
    bool warns;
  };
  // A warning needs both the extension .oma or .iso, in any case, and a line that begins with a
  // capital "R=". A small r or a leading space does not count, and two such lines still give one
  // warning.
  const std::vector<Case> cases = {
      {"job.oma", {"JOB=1", "R=1.50;1.50", "R=2.00;2.00"}, true},
      {"job.ISO", {"R=1.50;1.50"}, true},
      {"job.txt", {"R=1.50;1.50"}, false},
      {"job.oma", {"JOB=1", "r=1.50;1.50", " R=1"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchingPrompt watch;
    watch.file = dir / c.name;
    platform::setuserprompt(&watch);
    savelist(makelist(c.lines), watch.file);
    if (c.warns) {
      ASSERT_EQ(watch.calls.size(), 1u);
      EXPECT_EQ(watch.calls[0].kind, platform::MessageKind::Warning);
      EXPECT_EQ(watch.calls[0].title, "");
      EXPECT_EQ(watch.calls[0].text, "Saving OMA file as a text file");
      EXPECT_EQ(watch.contents[0], TempDir::read(watch.file));
      // Without this, two empty strings would pass the comparison above even if nothing had been
      // written yet.
      EXPECT_FALSE(watch.contents[0].empty());
    } else {
      EXPECT_TRUE(watch.calls.empty());
    }
    // The same lines saved through savelistlines must add no warning, so the count stays where
    // savelist left it.
    savelistlines(makelist(c.lines), watch.file);
    EXPECT_EQ(watch.calls.size(), c.warns ? 1u : 0u);
    // watch is destroyed at the end of this round, so the fixture's prompt takes its place first.
    platform::setuserprompt(&prompt);
  }
}

TEST_F(FilesTest, FreeingLists) {
  StringList* list = new StringList;
  // The pointer is passed by reference and set to null, so freeing it a second time is harmless
  // and also returns true.
  EXPECT_TRUE(freelist(list));
  EXPECT_EQ(list, nullptr);
  EXPECT_TRUE(freelist(list));
  auto owned = std::make_unique<StringList>();
  EXPECT_TRUE(freehashedlist(owned));
  EXPECT_EQ(owned, nullptr);
}

// ---- Column index --------------------------------------------------------------------------

std::map<std::string, std::string> indexmap(const StringList& index) {
  // A map makes the comparison independent of the order of entries, but it also merges repeated
  // keys; the caller compares Count() as well for that reason.
  std::map<std::string, std::string> m;
  for (int i = 0; i < index.Count(); ++i) m[index.Names(i)] = index.ValueFromIndex(i);
  return m;
}

TEST(FilesColumnIndex, BuildsKeyToRows) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Lines rows;
    int column;
    char delimiter;
    char joiner;
    Map index;
  };
  // Rows are numbered by their place in the list, with the header as 0, so "a" in the first and
  // third data rows gives 1:3. Rows skipped for an empty key or a missing column still use up
  // their number. A delimiter of 0 asks for detection, and a delimiter inside quotes does not
  // split the field.
  const std::vector<Case> cases = {
      {"first column", {"k;v", "a;x", "b;y", "a;z"}, 0, ';', ':', {{"a", "1:3"}, {"b", "2"}}},
      {"second column", {"k;v", "a;x", "b;y", "a;x"}, 1, ';', ':', {{"x", "1:3"}, {"y", "2"}}},
      {"other joiner", {"k;v", "a;x", "a;y"}, 0, ';', ';', {{"a", "1;2"}}},
      {"keys trimmed, empty keys skipped", {"k,v", " a ,1", ",2", "a,3"}, 0, ',', ':', {{"a", "1:3"}}},
      {"short rows skipped", {"k;v;w", "a;b", "c;d;e"}, 2, ';', ':', {{"e", "2"}}},
      {"delimiter detected", {"k,v", "a,x", "b,y"}, 1, 0, ':', {{"x", "1"}, {"y", "2"}}},
      {"tab detected", {"k\tv", "a\tx"}, 0, 0, ':', {{"a", "1"}}},
      {"header only", {"k;v"}, 0, ';', ':', {}},
      {"quoted field", {"k,v", "\"a,b\",1", "\"a,b\",2"}, 0, ',', ':', {{"a,b", "1:2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // rowjoiner is a global that the builder reads, so it is changed just for the call and put
    // back before anything is checked.
    const char saved = rowjoiner;
    rowjoiner = c.joiner;
    StringList index = makelist({"stale=1"});
    buildcolumnindex(makelist(c.rows), index, c.column, c.delimiter);
    rowjoiner = saved;
    EXPECT_EQ(indexmap(index), c.index);
    EXPECT_EQ(index.Count(), static_cast<int>(c.index.size()));
  }
}

TEST(FilesColumnIndex, SpellingsOfOneKeyShareItsRows) {
  const StringList rows = makelist({"code;name", "sv1;a", "SV2;b", "SV1;c", "Sv1;d", "sv2;e", "\xC3\xA9x;f",
                                    "\xC3\x89X;g"});
  StringList index;
  buildcolumnindex(rows, index, 0, ';');
  // The spelling met first becomes the key and later ones add their rows to it: sv1, SV1 and Sv1
  // are rows 1, 3 and 4. Folding case covers é and É too, not just ASCII letters.
  EXPECT_EQ(linesof(index), (Lines{"sv1=1:3:4", "SV2=2:5", "\xC3\xA9x=6:7"}));
  for (const auto& [key, found] : std::vector<std::pair<std::string, Lines>>{
           {"SV1", {"sv1;a", "SV1;c", "Sv1;d"}}, {"sv1", {"sv1;a", "SV1;c", "Sv1;d"}},
           {"sv2", {"SV2;b", "sv2;e"}}, {"\xC3\x89x", {"\xC3\xA9x;f", "\xC3\x89X;g"}}}) {
    StringList result;
    rowsforkey(index, rows, key, ':', result);
    EXPECT_EQ(linesof(result), found) << key;
  }
  // An index that tells case apart keeps the spellings apart, as its lookup does.
  StringList exact;
  // Must be set before building, because keys are merged according to the index list's own
  // setting.
  exact.SetCaseSensitive(true);
  buildcolumnindex(rows, exact, 0, ';');
  EXPECT_EQ(linesof(exact), (Lines{"sv1=1", "SV2=2", "SV1=3", "Sv1=4", "sv2=5", "\xC3\xA9x=6", "\xC3\x89X=7"}));
}

TEST(FilesColumnIndex, ShortcutsPickColumnAndDelimiter) {
  const StringList rows = makelist({"code;name;group", "A1;Lens;S", "B2;Frame;S"});
  StringList index;
  // No delimiter is passed here or in the next two calls, yet the fields are split at the
  // semicolons.
  indexlistbyfirstcolumn(rows, index);
  EXPECT_EQ(indexmap(index), (std::map<std::string, std::string>{{"A1", "1"}, {"B2", "2"}}));
  indexlistbycolumn(rows, index, 1);
  EXPECT_EQ(indexmap(index), (std::map<std::string, std::string>{{"Lens", "1"}, {"Frame", "2"}}));
  // Columns can be named by letter as in a spreadsheet: C is the third, where both rows hold S.
  indexlistbyletters(rows, index, "C");
  EXPECT_EQ(indexmap(index), (std::map<std::string, std::string>{{"S", "1:2"}}));
  // The given delimiter is used even though it does not occur, so the whole line becomes the first
  // column.
  indexlistwithdelim(rows, index, ',');
  EXPECT_EQ(indexmap(index), (std::map<std::string, std::string>{{"A1;Lens;S", "1"}, {"B2;Frame;S", "2"}}));

  StringList empty;
  // Without rows the index is emptied, here of the entries left by the call above. A null list on
  // either side is accepted and does nothing that could crash.
  buildcolumnindex(empty, index, 0, ';');
  EXPECT_TRUE(index.Empty());
  buildcolumnindex(nullptr, &index, 0, ';');
  buildcolumnindex(&rows, nullptr, 0, ';');
}

TEST(FilesColumnIndex, RowsForKey) {
  const StringList rows = makelist({"k;v", "a;x", "b;y", "a;z"});
  struct Case {
    const char* what;
    Lines index;
    std::string key;
    char delimiter;
    Lines result;
  };
  // The numbers after "=" are places in the row list: 1:3 picks a;x and a;z, and 0 picks the
  // header. Numbers past the end, such as 4 and 9 in a list of four rows, are passed over. A
  // semicolon between the numbers is understood even when a colon was asked for.
  const std::vector<Case> cases = {
      {"rows of a key", {"a=1:3", "b=2"}, "a", ':', {"a;x", "a;z"}},
      {"name compared ignoring case", {"a=1:3"}, "A", ':', {"a;x", "a;z"}},
      {"missing key", {"a=1:3"}, "c", ':', {}},
      {"rows beyond the list ignored", {"a=1:4:9"}, "a", ':', {"a;x"}},
      {"semicolon joiner found in the value", {"a=1;3"}, "a", ':', {"a;x", "a;z"}},
      {"semicolon delimiter", {"a=2;3"}, "a", ';', {"b;y", "a;z"}},
      {"header row by number", {"h=0"}, "h", ':', {"k;v"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The old entry must disappear even when the key is not found.
    StringList result = makelist({"stale"});
    rowsforkey(makelist(c.index), rows, c.key, c.delimiter, result);
    EXPECT_EQ(linesof(result), c.result);
  }
}

// ---- Whole files ---------------------------------------------------------------------------

TEST_F(FilesTest, WholeFilesAsBytes) {
  // Built with its length because of the zero byte. The bytes that are not UTF-8 and the CR LF
  // must come back unconverted.
  const std::string bytes = std::string("a\0b\xE9\xFF\r\nz", 8);
  const std::string name = dir.write("raw.bin", bytes);
  EXPECT_EQ(readfileansi(name), bytes);
  EXPECT_EQ(loadfileansi(name), bytes);
  EXPECT_EQ(readfileansi(dir.write("empty.bin", "")), "");

  // The two readers differ on a missing file: this one returns empty text, while readfileansi
  // throws with code 2.
  EXPECT_EQ(loadfileansi(dir / "missing.bin"), "");
  try {
    readfileansi(dir / "missing.bin");
    FAIL() << "no error raised";
  } catch (const FileOpenError& e) {
    EXPECT_EQ(e.code, 2);
  }

  std::string big;
  // The pattern repeats after 251 bytes, so a block moved or repeated while writing would show
  // unless it were off by a multiple of that.
  for (int i = 0; i < 25003; ++i) big += static_cast<char>(i % 251);
  EXPECT_TRUE(writeansifile(big, dir / "big.bin"));
  EXPECT_EQ(TempDir::read(dir / "big.bin"), big);
  // Empty content still truncates the 25003 bytes written before.
  EXPECT_TRUE(writeansifile("", dir / "big.bin"));
  EXPECT_EQ(TempDir::read(dir / "big.bin"), "");
  // Missing folders are not created; the call reports failure.
  EXPECT_FALSE(writeansifile("x", dir / "no/such/folder.bin"));

  EXPECT_TRUE(writetextfile("café €", dir / "text.bin"));
  // é is U+00E9 and takes the single byte E9, while €, U+20AC, is written as the two bytes 20 and
  // AC, high byte first.
  EXPECT_EQ(TempDir::read(dir / "text.bin"), "caf\xE9 \x20\xAC");
}

TEST_F(FilesTest, LoadFileAnsiDeniesWritersAndMeetsTheirLock) {
  const std::string name = dir.write("held.bin", "data");
  // A flock lock belongs to the open file description, so the one held through this descriptor
  // conflicts with a lock taken through another, even in the same process.
  const int writer = ::open(name.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  // LOCK_NB makes the test fail at once, instead of waiting, if the lock cannot be had.
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  try {
    loadfileansi(name);
    ADD_FAILURE() << "no error raised";
  } catch (const FileOpenError& e) {
    EXPECT_EQ(e.code, 32);
  }
  EXPECT_EQ(readfileansi(name), "data");  // shares with everyone
  ::close(writer);
  // Closing the writer's descriptor gave up its lock, so the read that met error 32 before now
  // succeeds.
  EXPECT_EQ(loadfileansi(name), "data");
}

}  // namespace
