/*
 * Tests the disk-space batch end to end: a shell script is written from the configuration, the
 * script leaves a host name file and a free space file, and the batch object reads both back and
 * deletes them. Every test builds its own temporary folder, and where log lines matter a FakeHost
 * records them in order. One test runs the script with a real shell; the reading tests write the
 * output files by hand instead. The last tests cover the text form of sizes, the clean-up, and the
 * tag that keeps the files of different configurations apart.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/sizebatch.h"
#include "base/QZRLib.h"
#include "platform/folderlisting.h"
#include "platform/process.h"
#include "tests/app/fakehost.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::FakeHost;
using testsupport::TempDir;

TEST(SizeBatch, ScriptListsFoldersWithASizeLimitQuoted) {
  TempDir dir;
  FakeHost host;
  platform::IniFile ini(dir / "c.ini");
  ini.WriteString("_Active", "Activefrom", "06:30");
  // Only "one" and "three" get script lines: a Size of 0 or no Size at all leaves a folder out,
  // and so does a section without a Name, such as _Active.
  ini.WriteString("one", "Name", "/srv/lab orders");
  ini.WriteString("one", "Size", "1");
  ini.WriteString("two", "Name", "/srv/none");
  ini.WriteString("two", "Size", "0");
  ini.WriteString("three", "Name", "/srv/it's");
  ini.WriteString("three", "Size", "5000");
  ini.WriteString("four", "Name", "/srv/nosize");
  tsizebatch batch(dir / "Maxsize.bat", "/tmp/x y/");
  // The host name first, then each folder unless the batch is told to leave it out, named on
  // the batch's output before it is entered.
  const std::string expected =
      "hostname > '/tmp/x y/hostname.txt'\n"
      "leftout() { f=$1; shift; for a in \"$@\"; do [ \"$a\" = \"$f\" ] && return 0; done; return 1; }\n"
      "leftout '/srv/lab orders' \"$@\" || { printf '%s\\n' '/srv/lab orders'; (cd -- '/srv/lab orders' &&\n"
      " df -P -B1 . | awk 'NR==2{print $4 \" bytes free\"}' > '/tmp/x y/freespace.txt'); }\n"
      "leftout '/srv/it'\\''s' \"$@\" || { printf '%s\\n' '/srv/it'\\''s'; (cd -- '/srv/it'\\''s' &&\n"
      " df -P -B1 . | awk 'NR==2{print $4 \" bytes free\"}' > '/tmp/x y/freespace.txt'); }\n";
  // In the script, leftout shifts the folder off its arguments and returns 0 when the rest name
  // it, so the || skips that block. The parentheses keep each cd in a subshell. In '/srv/it'\''s'
  // the quote closes, an escaped apostrophe follows and the quote opens again.
  EXPECT_TRUE(batch.createsizebatch(ini, host));
  EXPECT_EQ(TempDir::read(batch.batchfile()), expected);
  EXPECT_EQ(host.lines, (std::vector<std::string>{"Added folder to batch: /srv/lab orders, MaxSize: 1",
                                                  "Added folder to batch: /srv/it's, MaxSize: 5000"}));

  // Written also when no folder qualifies.
  platform::IniFile empty(dir / "none.ini");
  EXPECT_TRUE(batch.createsizebatch(empty, host));
  // Without a qualifying folder even the hostname line is absent.
  EXPECT_EQ(TempDir::read(batch.batchfile()), "");
}

TEST(SizeBatch, HostileFolderNamesRunNothing) {
  TempDir dir;
  FakeHost host;
  // Here / binds tighter than +, so each dir / "pN" is a full path inside the name. A piece run by
  // the shell would leave its marker file behind.
  const std::string evil = "a'b $(touch " + dir / "p1" + ") `touch " + dir / "p2" + "`; touch " + dir / "p3" + " & x";
  const std::string folder = dir.mkdir(evil);
  platform::IniFile ini(dir / "c.ini");
  ini.WriteString("evil", "Name", folder);
  ini.WriteString("evil", "Size", "100");
  ini.WriteString("gone", "Name", dir / "missing; touch " + dir / "p4");
  ini.WriteString("gone", "Size", "100");
  const std::string out = dir.mkdir("out");
  tsizebatch batch(dir / "Maxsize.bat", out);
  ASSERT_TRUE(batch.createsizebatch(ini, host));

  platform::ProcessHandle h;
  std::string error;
  // The script gets no arguments, so leftout finds nothing to skip and both folders are tried.
  ASSERT_TRUE(platform::startprocess("sh", {"sh", batch.batchfile()}, "", h, error)) << error;
  int code = 0;
  // The output files are complete only after this wait. The exit code goes unchecked because the
  // last folder's cd fails by design.
  ASSERT_TRUE(platform::waitforprocess(h, -1, code));
  for (const char* p : {"p1", "p2", "p3", "p4"}) EXPECT_FALSE(std::filesystem::exists(dir / p)) << p;

  // The output describes the folder that could be entered.
  std::int64_t total = -1;
  // Each folder overwrites the same freespace.txt, but the && after cd keeps the missing one from
  // touching it.
  batch.readfreespace(host, total);
  std::int64_t actual = 0;
  ASSERT_TRUE(platform::freespace(folder, actual));
  // Free space can change between df and this second measurement, hence the 64 MiB tolerance.
  EXPECT_NEAR(static_cast<double>(total), static_cast<double>(actual), 64.0 * 1024 * 1024);
  std::string name;
  batch.ReadHostname(host, name);
  EXPECT_FALSE(name.empty());
}

TEST(SizeBatch, ReadsFreeSpaceLines) {
  struct Case {
    std::string content;
    std::int64_t expect;
    bool complaint;
  };
  const std::vector<Case> cases = {
      {"123456 bytes free\n", 123456, false},
      {" Volume in drive C\r\n               3 Dir(s)  52,613,349,376 bytes free\r\n", 52613349376, false},
      {"first 10 bytes free\nsecond 20 bytes free\n", 10, false},
      {"no digits bytes free\n", 7, true},
      {"bytes free\n", 7, true},
      {"nothing here\n", 7, false},
      {"", 7, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    FakeHost host;
    dir.write("freespace.txt", c.content);
    tsizebatch batch(dir / "Maxsize.bat", dir.path());
    // Starting at 7 shows when a read leaves the total alone: a "bytes free" line without a number
    // does so with a complaint, a text without such a line silently.
    std::int64_t total = 7;
    batch.readfreespace(host, total);
    EXPECT_EQ(total, c.expect) << c.content;
    EXPECT_EQ(host.haslines("Cannot read textfile"), c.complaint) << c.content;
  }
  TempDir dir;
  FakeHost host;
  std::int64_t total = 9;
  tsizebatch(dir / "b", dir.path()).readfreespace(host, total);
  EXPECT_EQ(total, 9);
}

TEST(SizeBatch, ReadsTheHostName) {
  TempDir dir;
  tsizebatch batch(dir / "Maxsize.bat", dir.path());
  FakeHost host;
  std::string name = "kept";
  batch.ReadHostname(host, name);
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(host.lines.back(), "Hostname file does not exist: " + dir / "hostname.txt");
  dir.write("hostname.txt", "");
  batch.ReadHostname(host, name);
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(host.lines.back(), "Hostname file is empty: " + dir / "hostname.txt");
  dir.write("hostname.txt", "  SERVER1  \r\nother\r\n");
  batch.ReadHostname(host, name);
  // Only the first line counts, trimmed and in lower case.
  EXPECT_EQ(name, "server1");
  EXPECT_EQ(host.lines.back(), "Hostname: server1");
}

// The unit changes at decimal thresholds while the division is binary: 1000000 / 1048576 gives
// 0.95 MB, and 1000000000 / 1073741824 gives 0.93 GB.
TEST(SizeBatch, SizeTexts) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0.00 Bytes"},           {999999, "999999.00 Bytes"}, {1000000, "0.95 MB"},
      {1048576, "1.00 MB"},        {999999999, "953.67 MB"},    {1000000000, "0.93 GB"},
      {1073741824, "1.00 GB"},     {52613349376, "49.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(sizetext(bytes), text) << bytes;
}

TEST(SizeBatch, DeletesItsFilesAtClose) {
  TempDir dir;
  tsizebatch batch(dir / "Maxsize.bat", dir.path());
  for (const char* f : {"Maxsize.bat", "hostname.txt", "freespace.txt"}) dir.write(f, "x");
  FakeHost host;
  batch.deletefiles(host);
  for (const char* f : {"Maxsize.bat", "hostname.txt", "freespace.txt"}) EXPECT_FALSE(std::filesystem::exists(dir / f));
  EXPECT_EQ(host.lines, (std::vector<std::string>{"Deleted Free Space", "Deleted Hostname", "Deleted Batch File"}));
  batch.deletefiles(host);  // nothing there: the lines all the same
  EXPECT_EQ(host.lines.size(), 6u);
}

// Each configuration file other than the default gives its batch and output files names of its
// own, the same at every start, made only of letters, digits, "-", "_" and ".".
TEST(SizeBatch, NamesOfItsOwnForEachConfiguration) {
  const std::string def = "/srv/data/config_files/Drenmor.ini";
  EXPECT_EQ(sizebatchtag(def, def), "");
  // The ".." step cancels out, so another spelling of the default path still gets the empty tag.
  EXPECT_EQ(sizebatchtag("/srv/data/config_files/../config_files/Drenmor.ini", def), "");
  const std::string first = sizebatchtag("/etc/lab/Drenmor.ini", def);
  const std::string second = sizebatchtag("/etc/lab2/Drenmor.ini", def);
  // Both files are called Drenmor.ini, so the tag has to depend on the folder too.
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind("Drenmor-", 0), 0u) << first;
  EXPECT_EQ(sizebatchtag("/etc/lab/Drenmor.ini", def), first);
  const std::string hostile = sizebatchtag("/etc/lab/a b;$(rm -rf ~)'\n..ini", def);
  EXPECT_EQ(hostile.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."),
            std::string::npos)
      << hostile;
  TempDir dir;
  const tsizebatch batch(dir / ("Maxsize-" + first + ".bat"), dir.path(), first);
  EXPECT_EQ(batch.hostnamefile(), dir / ("hostname-" + first + ".txt"));
  EXPECT_EQ(batch.freespacefile(), dir / ("freespace-" + first + ".txt"));
}

}  // namespace
