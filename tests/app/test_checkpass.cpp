#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "app/checkpass.h"
#include "app/drenmorconfig.h"
#include "app/sizebatch.h"
#include "base/QZRLib.h"
#include "platform/formatsettings.h"
#include "platform/scopedprovider.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "tests/app/fakehost.h"
#include "tests/support/processstate.h"
#include "tests/support/tempdir.h"

namespace {

// PATH as the test found it, given back when the test ends; putfirst puts a folder of the
// test's own programs before it.
class searchpath {
 public:
  searchpath() : saved_(platform::getenvironment("PATH")) {}
  ~searchpath() { platform::setenvironment("PATH", saved_); }
  searchpath(const searchpath&) = delete;
  searchpath& operator=(const searchpath&) = delete;
  void putfirst(const std::string& folder) const {
    platform::setenvironment("PATH", folder + ":" + saved_);
  }

 private:
  std::string saved_;
};

using testsupport::FakeHost;
using testsupport::TempDir;
using Clock = std::chrono::system_clock;

const platform::TDateTime kNow = platform::encodedatetime(2024, 3, 5, 10, 0, 0);

// Sets the last write time of a file or folder to some minutes before the test clock.
void age(const std::string& path, int minutes) {
  const auto tp = platform::localtotimepoint(kNow) - std::chrono::minutes(minutes);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1000000000);
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string stamp(int minutesbefore) {
  const auto& fs = platform::appformatsettings();
  const platform::TDateTime t = kNow - minutesbefore / platform::MinutesPerDay;
  return platform::formatdatetime(fs.shortdateformat, t, fs) + " " + platform::formatdatetime(fs.longtimeformat, t, fs);
}

class CheckPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(kNow));
    folder = removeslash(dir.mkdir("watched"));
    host.ini = std::make_unique<platform::IniFile>(dir / "Drenmor.ini");
    pass.startbatch = [this] { ++batchstarts; };
    pass.measurefreespace = [this](const std::string& f, std::int64_t& bytes) {
      measured.push_back(f);
      bytes = freebytes;
      return freeknown;
    };
  }
  void TearDown() override { clock_.reset(); }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock

  // Writes the folder's section and lists it.
  void configure(const std::vector<std::pair<std::string, std::string>>& keys, const std::string& variant = "") {
    const std::string section = cleanfilename(folder) + (variant.empty() ? "" : "&" + variant);
    host.ini->WriteString(section, "Name", folder);
    for (const auto& [k, v] : keys) host.ini->WriteString(section, k, v);
    host.folders.push_back(folder + (variant.empty() ? "" : "&" + variant));
  }
  std::string file(const std::string& name, int minutesold) {
    const std::string p = dir.write("watched/" + name, "x");
    age(p, minutesold);
    return p;
  }
  std::vector<std::string> subjects() const {
    std::vector<std::string> out;
    for (const auto& a : host.mail.sent) out.push_back(a.subject);
    return out;
  }
  const talert* sent(const std::string& tag) const {
    for (const auto& a : host.mail.sent)
      if (a.historytag == tag) return &a;
    return nullptr;
  }
  std::string section() const { return cleanfilename(folder); }

  TempDir dir;
  std::string folder;
  FakeHost host;
  tsizebatch batch{dir / "Maxsize.bat", dir.path()};
  tcheckpass pass{host, batch};
  int batchstarts = 0;
  std::vector<std::string> measured;
  std::int64_t freebytes = 5000000000;
  bool freeknown = true;
};

TEST_F(CheckPassTest, ActiveHoursIncludeBothBounds) {
  struct Case {
    std::string from, to;
    int hour, minute;
    bool runs;
  };
  const std::vector<Case> cases = {
      {"06:30", "19:30", 6, 30, true},   {"06:30", "19:30", 19, 30, true}, {"06:30", "19:30", 19, 31, false},
      {"06:30", "19:30", 6, 29, false},  {"22:00", "06:00", 23, 0, false}, {"22:00", "06:00", 5, 0, false},
      {"  :  ", "19:30", 12, 0, true},   {"06:30", "  :  ", 12, 0, false},
      // One hour digit means the same hour, typed without or with a leading blank.
      {"9:00", "19:30", 9, 0, true},     {" 9:00", "19:30", 8, 59, false}, {" 9:00", "19:30", 10, 0, true},
      {"06:30", " 9:30", 9, 30, true},   {"06:30", "9:30", 9, 31, false},  {"06:30", " 9:30", 12, 0, false},
  };
  for (const auto& c : cases) {
    FakeHost h;
    h.ini = std::make_unique<platform::IniFile>(dir / "none.ini");
    h.from = c.from;
    h.to = c.to;
    tcheckpass p(h, batch);
    int starts = 0;
    p.startbatch = [&] { ++starts; };
    clock_->set(platform::fixedlocalclock(platform::encodedatetime(2024, 3, 5, c.hour, c.minute, 0)));
    p.run();
    EXPECT_EQ(starts, c.runs ? 1 : 0);  // only a pass that checks runs the batch
    EXPECT_EQ(h.haslines("Check"), c.runs) << c.from << "-" << c.to << " at " << c.hour << ":" << c.minute;
    EXPECT_EQ(h.haslines("Outside Active"), !c.runs);
    EXPECT_EQ(h.busycalls, c.runs ? 1 : 0);
    EXPECT_TRUE(h.timer);
    EXPECT_FALSE(h.busy);
  }
  EXPECT_EQ(activetimetext("06:30"), "0630");
  EXPECT_EQ(activetimetext("  :  "), "    ");
  EXPECT_EQ(activetimetext("0630"), "0630");
}

TEST_F(CheckPassTest, OncePassClosesTheWindowInsteadOfRestartingTheTimer) {
  host.once = true;
  pass.run();
  EXPECT_TRUE(host.closed);
  EXPECT_FALSE(host.timer);
  EXPECT_FALSE(host.busy);

  FakeHost outside;
  outside.once = true;
  outside.from = "23:00";
  tcheckpass p(outside, batch);
  p.startbatch = [] {};
  p.run();
  EXPECT_FALSE(outside.closed);  // outside the active hours the window stays open
}

TEST_F(CheckPassTest, RaisesTheAlertsOfTheTable) {
  configure({{"Extension", ".txt|csv"}, {"Limit", "2"}, {"Minutes", "16"}, {"Last", "16"}, {"Email", "lab@example.com"}});
  file("a.txt", 30);
  file("B.TXT", 17);
  file("c.txt", 5);
  file(".hidden.txt", 60);
  file("notes.csv", 60);
  file("plaincsv", 60);
  dir.mkdir("watched/sub.txt");
  age(folder, 20);

  pass.run();

  const std::string s = section();
  const talert* agealert = sent(s + "_Age2");
  ASSERT_NE(agealert, nullptr);
  EXPECT_EQ(agealert->subject, "There are 2 files in folder before " + stamp(16) + " " + folder);
  EXPECT_EQ(agealert->bodylist.Lines(), (std::vector<std::string>{"a.txt", "B.TXT"}));
  EXPECT_EQ(agealert->toemail, "lab@example.com");

  const talert* countalert = sent(s + "_Files3");
  ASSERT_NE(countalert, nullptr);
  EXPECT_EQ(countalert->subject, "There are 3 files in folder " + folder);
  EXPECT_EQ(countalert->bodylist.Lines(), (std::vector<std::string>{"a.txt", "B.TXT", "c.txt"}));

  // The modification check runs for both patterns; the second alert is a repeat.
  const talert* timealert = sent(s + "_Time" + stamp(20));
  ASSERT_NE(timealert, nullptr);
  EXPECT_EQ(timealert->subject, "Folder " + folder + " has not been modified since " + stamp(20));
  EXPECT_EQ(timealert->bodylist.Count(), 0);

  // "csv" gives the mask *csv: notes.csv and plaincsv, both old, so its age alert has the tag
  // of the first one and is held back; two files are not above the limit.
  EXPECT_EQ(host.mail.sent.size(), 3u) << ::testing::PrintToString(subjects());
  EXPECT_TRUE(host.haslines("Total files found: 3"));
  EXPECT_TRUE(host.haslines("Total files found: 2"));
  EXPECT_EQ(host.recentlist.Count(), 3);
}

TEST_F(CheckPassTest, ThresholdsTurnChecksOff) {
  struct Case {
    std::string limit, minutes, last;
    bool age, count, time;
  };
  const std::vector<Case> cases = {
      {"2", "16", "16", true, true, true},
      {"1", "15", "15", false, false, false},
      {"3", "-1", "-1", false, true, false},  // exactly the limit: no alert
      {"abc", "x", "", false, false, false},
  };
  for (const auto& c : cases) {
    TempDir d;
    const std::string f = removeslash(d.mkdir("w"));
    for (const char* n : {"1.txt", "2.txt", "3.txt"}) age(d.write(std::string("w/") + n, "x"), 60);
    age(f, 60);
    FakeHost h;
    h.ini = std::make_unique<platform::IniFile>(d / "c.ini");
    const std::string sec = cleanfilename(f);
    h.ini->WriteString(sec, "Name", f);
    h.ini->WriteString(sec, "Extension", ".txt");
    h.ini->WriteString(sec, "Limit", c.limit);
    h.ini->WriteString(sec, "Email", "lab@example.com");
    h.ini->WriteString(sec, "Minutes", c.minutes);
    h.ini->WriteString(sec, "Last", c.last);
    h.folders = {f};
    tcheckpass p(h, batch);
    p.startbatch = [] {};
    p.run();
    std::vector<std::string> tags;
    for (const auto& a : h.mail.sent) tags.push_back(a.historytag.substr(sec.size(), 5));
    const auto has = [&](const char* t) { return std::find(tags.begin(), tags.end(), t) != tags.end(); };
    EXPECT_EQ(has("_Age3"), c.age) << c.limit << "/" << c.minutes << "/" << c.last;
    EXPECT_EQ(has("_File"), c.count && c.limit == "2") << c.limit;
    EXPECT_EQ(has("_Time"), c.time) << c.last;
    bool counted = false;
    for (const auto& l : h.lines) counted = counted || l.rfind("Total files found: ", 0) == 0;
    EXPECT_EQ(counted, c.count) << c.limit;
  }
}

TEST_F(CheckPassTest, MasksMatchWithoutCaseAndWithoutDotsWhenTheyHaveNone) {
  configure({{"Extension", "txt|\"*.a;*.b\"|.OMA"}, {"Limit", "2"}, {"Email", "lab@example.com"}});
  for (const char* n : {"x.txt", "notestxt", "y.TXT", "1.a", "2.b", "3.c", "job.oma", "JOB2.Oma", "j3.oma", "k4.OMA"})
    file(n, 1);
  pass.run();
  EXPECT_NE(sent(section() + "_Files3"), nullptr);  // *txt: x.txt, notestxt, y.TXT
  const talert* semicolon = nullptr;
  for (const auto& a : host.mail.sent)
    if (a.bodylist.IndexOf("1.a") >= 0) semicolon = &a;
  EXPECT_EQ(semicolon, nullptr);  // "*.a;*.b" counts two files, not above 2
  EXPECT_TRUE(host.haslines("Total files found: 2"));
  ASSERT_EQ(host.mail.sent.size(), 2u);
  EXPECT_EQ(host.mail.sent[1].historytag, section() + "_Files4");
  EXPECT_EQ(host.mail.sent[1].bodylist.Lines(), (std::vector<std::string>{"j3.oma", "job.oma", "JOB2.Oma", "k4.OMA"}));
}

// Blanks around a pattern are not part of it, also around the masks of a pattern separated by
// ";"; a pattern of blanks only matches nothing.
TEST_F(CheckPassTest, BlanksAroundAPatternAreNotPartOfIt) {
  for (const char* n : {"1.txt", "2.txt", "3.txt", "a.oma", "b.oma", "c.oma", "d.oma"}) file(n, 1);
  struct Case {
    std::string extension;
    std::vector<std::string> tags;  // the count alerts raised
  };
  const std::vector<Case> cases = {
      {"*.txt |*.oma", {"_Files3", "_Files4"}},
      {" .txt|\t*.oma  ", {"_Files3", "_Files4"}},
      {"\"*.txt ; *.oma \"", {"_Files7"}},
      {"*.txt|  ", {"_Files3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    host.ini = std::make_unique<platform::IniFile>(dir / "Drenmor.ini");
    host.folders.clear();
    host.mail.sent.clear();
    host.recentlist.Clear();
    host.lines.clear();
    configure({{"Extension", c.extension}, {"Limit", "2"}, {"Email", "lab@example.com"}});
    pass.run();
    std::vector<std::string> tags;
    for (const auto& a : host.mail.sent) tags.push_back(a.historytag.substr(section().size()));
    EXPECT_EQ(tags, c.tags) << ::testing::PrintToString(host.lines);
    EXPECT_FALSE(host.haslines("Total files found: 0")) << ::testing::PrintToString(host.lines);
  }
}

// The masks of a pattern separated by ";" select the same files for the age check as for the
// count, blanks around them aside, and each file once however many of them take it (mask by
// mask, a file where the first mask that takes it finds it).
TEST_F(CheckPassTest, AnAgeCheckReadsTheMasksOfTheCount) {
  for (const char* n : {"1.txt", "2.TXT", "3.txt", "4.pdf", "5.PDF", "6.csv", "7.doc"}) file(n, 120);
  const std::vector<std::string> txt = {"1.txt", "2.TXT", "3.txt"};
  struct Case {
    std::string extension;
    std::vector<std::string> names;  // files matching, all older than the age limit
  };
  const std::vector<Case> cases = {
      {" *.TXT;*.pdf ", {"1.txt", "2.TXT", "3.txt", "4.pdf", "5.PDF"}},
      {"*.txt ; *.csv", {"1.txt", "2.TXT", "3.txt", "6.csv"}},
      {"\".txt;.csv\"", txt},  // the second mask is ".csv" itself: a name beginning with "." is never found
      {"*.txt|*.pdf", txt},
      // Masks that take the same files.
      {"*.txt;*.TXT", txt},
      {"*.TXT;*.txt;*.Txt", txt},
      {"*.txt;3*", txt},
      {"*.pdf;*;*.csv", {"4.pdf", "5.PDF", "1.txt", "2.TXT", "3.txt", "6.csv", "7.doc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    host.ini = std::make_unique<platform::IniFile>(dir / ("masks" + std::to_string(&c - cases.data()) + ".ini"));
    host.folders.clear();
    host.mail.sent.clear();
    host.recentlist.Clear();
    host.lines.clear();
    host.debug = true;
    configure({{"Extension", c.extension}, {"Limit", "2"}, {"Minutes", "30"}, {"Email", "lab@example.com"}});
    pass.run();
    const std::string n = inttotext(static_cast<int>(c.names.size()));
    EXPECT_TRUE(host.haslines("* Files found before cutoff: " + n)) << ::testing::PrintToString(host.lines);
    EXPECT_TRUE(host.haslines("Total files found: " + n)) << ::testing::PrintToString(host.lines);
    const talert* agealert = sent(section() + "_Age" + n);
    ASSERT_NE(agealert, nullptr) << ::testing::PrintToString(subjects());
    EXPECT_EQ(agealert->subject, "There are " + n + " files in folder before " + stamp(30) + " " + folder);
    EXPECT_EQ(agealert->bodylist.Lines(), c.names);
    const talert* countalert = sent(section() + "_Files" + n);
    ASSERT_NE(countalert, nullptr) << ::testing::PrintToString(subjects());
    EXPECT_EQ(countalert->subject, "There are " + n + " files in folder " + folder);
    EXPECT_EQ(countalert->bodylist.Lines(), c.names);
  }
}

TEST_F(CheckPassTest, MissingFolderGivesNoAlert) {
  folder = dir / "nothere";
  configure({{"Extension", ".txt"}, {"Limit", "2"}, {"Minutes", "20"}, {"Last", "20"}, {"Size", "1000"}});
  freeknown = false;
  pass.run();
  EXPECT_TRUE(host.mail.sent.empty());
  // Said so once, never counted as an empty folder.
  EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "Folder not found: " + folder), 1);
  EXPECT_FALSE(host.haslines("Total files found: 0"));
  EXPECT_TRUE(host.haslines("maxsize: 1000, totalspace: 0"));
}

TEST_F(CheckPassTest, VariantsKeepTheirOwnLimits) {
  configure({{"Extension", ".txt"}, {"Limit", "5"}}, "a");
  host.ini->WriteString(section() + "&b", "Name", folder);
  host.ini->WriteString(section() + "&b", "Extension", ".txt");
  host.ini->WriteString(section() + "&b", "Limit", "2");
  host.ini->WriteString(section() + "&b", "Email", "lab@example.com");
  host.folders.push_back(folder + "&b");
  host.debug = true;
  for (const char* n : {"1.txt", "2.txt", "3.txt"}) file(n, 1);
  pass.run();
  ASSERT_EQ(host.mail.sent.size(), 1u);
  EXPECT_EQ(host.mail.sent[0].historytag, section() + "&b_Files3");
  EXPECT_TRUE(host.haslines("* Variant detected: " + folder + " & a"));
  EXPECT_TRUE(host.haslines("* Configurations: .txt, 5, -1, -1, "));
}

TEST_F(CheckPassTest, DiskSpaceAlertWhenFreeBytesFallBelowTheSize) {
  configure({{"Size", "1073741824"}, {"Email", "it@example.com"}});
  dir.write("hostname.txt", "LABPC7\n");
  freebytes = 52613349;
  pass.run();
  ASSERT_EQ(host.mail.sent.size(), 1u);
  const talert& a = host.mail.sent[0];
  EXPECT_EQ(a.historytag, section());
  EXPECT_EQ(a.subject, "Space is low on labpc7");
  EXPECT_EQ(a.toemail, "it@example.com");
  EXPECT_NE(a.bodylist[0].find(">Space on labpc7 has exceeded 1.00 GB out of 50.18 MB</h1>"), std::string::npos);
  EXPECT_EQ(measured, std::vector<std::string>{folder});
  EXPECT_TRUE(host.haslines("maxsize: 1073741824, totalspace: 52613349"));

  // Enough space, an unknown free space, or a size of 1: no alert.
  for (auto [size, bytes, known] : {std::tuple{"1073741824", std::int64_t{2000000000}, true},
                                    std::tuple{"1073741824", std::int64_t{10}, false},
                                    std::tuple{"1", std::int64_t{0}, true}}) {
    FakeHost h;
    h.ini = std::make_unique<platform::IniFile>(dir / "Drenmor.ini");
    h.ini->WriteString(section(), "Size", size);
    h.folders = {folder};
    tcheckpass p(h, batch);
    p.startbatch = [] {};
    p.measurefreespace = [=](const std::string&, std::int64_t& b) {
      b = bytes;
      return known;
    };
    p.run();
    EXPECT_TRUE(h.mail.sent.empty()) << size << " " << bytes;
  }
}

TEST_F(CheckPassTest, UrgentFormForConfiguredServers) {
  configure({{"Size", "2000"}, {"Email", "it@example.com"}});
  host.ini->WriteString("_Alerts", "UrgentHosts", "web1, LABSERVER");
  dir.write("hostname.txt", " labserver \n");
  freebytes = 1000;
  pass.run();
  ASSERT_EQ(host.mail.sent.size(), 1u);
  const talert& a = host.mail.sent[0];
  EXPECT_EQ(a.subject, "URGENT: Disk Space on labserver is low");
  ASSERT_EQ(a.bodylist.Count(), 9);
  EXPECT_EQ(a.bodylist[4], "<h3>Once Teamviewer access has been granted please follow these steps:</h3>");
  EXPECT_EQ(a.bodylist[7], "For reference the batch file results can be found at <code>" + dir / "freespace.txt</code>");
  EXPECT_EQ(a.bodylist[8], "<footer style=\"text-align: center;\"><hr> Drenmor monitoring " + folder + "</footer>");
}

// A folder whose path holds "&" or "=" is checked as that folder, and its repeated alert is
// held back like any other.
TEST_F(CheckPassTest, HostileFolderNamesAreCheckedAsThemselves) {
  for (const char* name : {"R&D", "a=b", "x&y=z"}) {
    SCOPED_TRACE(name);
    FakeHost h;
    h.ini = std::make_unique<platform::IniFile>(dir / (std::string(name) + ".ini"));
    const std::string f = removeslash(dir.mkdir(std::string("hostile/") + name));
    for (const char* n : {"1.txt", "2.txt", "3.txt"}) dir.write(std::string("hostile/") + name + "/" + n, "x");
    const std::string sec = cleanfilename(f);
    h.ini->WriteString(sec, "Name", f);
    h.ini->WriteString(sec, "Extension", ".txt");
    h.ini->WriteString(sec, "Limit", "2");
    h.ini->WriteString(sec, "Email", "lab@example.com");
    h.folders = {f};
    tcheckpass p(h, batch);
    p.startbatch = [] {};
    p.measurefreespace = nullptr;
    p.run();
    ASSERT_EQ(h.mail.sent.size(), 1u);
    EXPECT_EQ(h.mail.sent[0].subject, "There are 3 files in folder " + f);
    EXPECT_EQ(h.mail.sent[0].historytag, sec + "_Files3");
    clock_->set(platform::fixedlocalclock(kNow + 30 / platform::MinutesPerDay));
    p.run();
    EXPECT_EQ(h.mail.sent.size(), 1u);  // the same condition within the hour
    clock_->set(platform::fixedlocalclock(kNow));
  }
}

// A folder that cannot be read says so instead of counting no files.
TEST_F(CheckPassTest, UnreadableFolderIsSaidSo) {
  configure({{"Extension", ".txt"}, {"Limit", "2"}, {"Minutes", "20"}});
  for (const char* n : {"1.txt", "2.txt", "3.txt"}) file(n, 60);
  ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
  const auto check = [this] {
    pass.run();
    const std::string expected = "Cannot read folder " + folder + ": " + std::strerror(EACCES);
    return host.mail.sent.empty() && host.haslines(expected) && !host.haslines("Total files found: 0");
  };
  if (::geteuid() == 0) {
    // Root reads every folder: the check runs as a user without the right.
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EXIT(
        {
          if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
          std::_Exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  } else {
    EXPECT_TRUE(check());
  }
  ::chmod(folder.c_str(), 0755);
}

// File and folder times far from now and the largest limits never overflow the arithmetic.
TEST_F(CheckPassTest, ExtremeTimesAndLimits) {
  const std::string past = file("past.txt", 0);
  const std::string future = file("future.txt", 0);
  // The year asked for, or the furthest a 32-bit file system keeps when it refuses that.
  const auto settime = [](const std::string& path, std::int64_t sec) {
    struct timespec times[2] = {{static_cast<time_t>(sec), 0}, {static_cast<time_t>(sec), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0) return true;
    times[0].tv_sec = times[1].tv_sec = sec < 0 ? INT32_MIN : INT32_MAX;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
  };
  ASSERT_TRUE(settime(past, -30610224000));   // the year 1000, or the oldest the disk keeps
  ASSERT_TRUE(settime(future, 32503680000));  // the year 3000, or the latest the disk keeps
  struct Case {
    std::string minutes, last;
    std::vector<std::string> tags;
  };
  const std::string sec = section();
  const std::vector<Case> cases = {
      {"2147483647", "2147483647", {}},
      {"16", "2147483647", {sec + "_Age1"}},
      {"2147483647", "16", {"time"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes + " " + c.last);
    FakeHost h;
    h.ini = std::make_unique<platform::IniFile>(dir / "extreme.ini");
    h.ini->WriteString(sec, "Name", folder);
    h.ini->WriteString(sec, "Extension", ".txt");
    h.ini->WriteString(sec, "Limit", "2147483647");
    h.ini->WriteString(sec, "Email", "lab@example.com");
    h.ini->WriteString(sec, "Minutes", c.minutes);
    h.ini->WriteString(sec, "Last", c.last);
    h.folders = {folder};
    ASSERT_TRUE(settime(folder, c.tags == std::vector<std::string>{"time"} ? -30610224000 : 32503680000));
    tcheckpass p(h, batch);
    p.startbatch = [] {};
    p.measurefreespace = nullptr;
    p.run();
    ASSERT_EQ(h.mail.sent.size(), c.tags.size());
    if (c.tags.empty()) continue;
    if (c.tags[0] == "time") {
      EXPECT_EQ(h.mail.sent[0].historytag.rfind(sec + "_Time", 0), 0u);
    } else {
      EXPECT_EQ(h.mail.sent[0].historytag, c.tags[0]);
      EXPECT_EQ(h.mail.sent[0].bodylist.Lines(), std::vector<std::string>{"past.txt"});
    }
  }
}

// File lists go as plain text whatever the names hold; only the disk-space alert is HTML.
TEST_F(CheckPassTest, FileListsArePlainText) {
  configure({{"Extension", ".txt"}, {"Limit", "2"}, {"Size", "1000"}, {"Email", "lab@example.com"}});
  for (const char* n : {"<b>1.txt", "<html>2.txt", "3.txt"}) file(n, 1);
  freebytes = 10;
  pass.run();
  ASSERT_EQ(host.mail.sent.size(), 2u);
  EXPECT_EQ(host.mail.sent[0].bodylist.Lines(), (std::vector<std::string>{"3.txt", "<b>1.txt", "<html>2.txt"}));
  EXPECT_FALSE(host.mail.sent[0].html);
  EXPECT_TRUE(host.mail.sent[1].html);  // the disk-space alert
}

// A folder whose checks raise ends its own checks with a log line naming it and the reason;
// the folders after it are still checked and alerted on.
TEST_F(CheckPassTest, OneFolderRaisingLeavesTheOthersChecked) {
  const std::string broken = removeslash(dir.mkdir("broken"));
  host.ini->WriteString(cleanfilename(broken), "Name", broken);
  host.ini->WriteString(cleanfilename(broken), "Extension", ".txt");
  host.folders.push_back(broken);
  configure({{"Extension", ".txt"}, {"Limit", "2"}, {"Email", "lab@example.com"}});
  for (const char* n : {"1.txt", "2.txt", "3.txt"}) file(n, 1);

  struct raising {
    std::function<void()> raise;
    std::string reason;
  };
  const std::vector<raising> cases = {
      {[] { throw std::runtime_error("disk gone"); }, "disk gone"},
      {[] { throw 42; }, "unknown exception"},
  };
  for (const auto& c : cases) {
    host.lines.clear();
    host.mail.sent.clear();
    host.recentlist.Clear();
    pass.measurefreespace = [&](const std::string& f, std::int64_t& bytes) {
      if (f == broken) c.raise();
      bytes = freebytes;
      return true;
    };
    pass.run();
    EXPECT_TRUE(host.haslines("* Error: " + broken + ": " + c.reason)) << ::testing::PrintToString(host.lines);
    ASSERT_EQ(host.mail.sent.size(), 1u) << c.reason;
    EXPECT_EQ(host.mail.sent[0].historytag, section() + "_Files3");
    EXPECT_FALSE(host.busy);
    EXPECT_TRUE(host.timer);
  }
}

// The real batch file on the first pass of a run (every pass of a ONCE run is a first pass):
// the pass waits for the batch, so the disk alert names this machine, in the urgent form when
// the machine is listed as a server.
TEST_F(CheckPassTest, TheRealBatchFileNamesThisHostOnTheFirstPass) {
  const std::string me = platform::tolowerutf8(platform::hostname());
  ASSERT_FALSE(me.empty());
  configure({{"Size", "2000"}, {"Email", "it@example.com"}});
  struct Case {
    bool once;
    std::string urgenthosts;
    std::string subject;
  };
  const std::vector<Case> cases = {
      {false, "", "Space is low on " + me},
      {true, "", "Space is low on " + me},
      {false, "web1, " + platform::asciiupper(me), "URGENT: Disk Space on " + me + " is low"},
      {true, "web1, " + me, "URGENT: Disk Space on " + me + " is low"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "once " << c.once << ", servers " << c.urgenthosts);
    std::filesystem::remove(dir / "hostname.txt");
    std::filesystem::remove(dir / "freespace.txt");
    host.ini->WriteString("_Alerts", "UrgentHosts", c.urgenthosts);
    FakeHost h;
    h.ini = std::make_unique<platform::IniFile>(dir / "Drenmor.ini");
    h.folders = host.folders;
    h.once = c.once;
    ASSERT_TRUE(batch.createsizebatch(*h.ini, h));
    tcheckpass first(h, batch);  // the batch as the window starts it
    first.measurefreespace = [](const std::string&, std::int64_t& bytes) {
      bytes = 1000;
      return true;
    };
    first.run();
    EXPECT_TRUE(h.haslines("Hostname: " + me)) << ::testing::PrintToString(h.lines);
    ASSERT_EQ(h.mail.sent.size(), 1u);
    const talert& a = h.mail.sent[0];
    EXPECT_EQ(a.subject, c.subject);
    EXPECT_NE(a.bodylist[0].find(">Space on " + me + " has exceeded 2000.00 Bytes out of 1000.00 Bytes</h1>"),
              std::string::npos)
        << a.bodylist[0];
    EXPECT_EQ(h.closed, c.once);
  }
}

// A batch that does not end is stopped after the time limit, with a line that says so; the
// window's messages run while the pass waits, and a pass asked for meanwhile does not start.
TEST_F(CheckPassTest, ABatchThatDoesNotEndIsStoppedAndSaidSo) {
  configure({{"Size", "2000"}});
  dir.write("hostname.txt", "labpc7\n");
  dir.write("Maxsize.bat", "exec sleep 30\n");
  tcheckpass p(host, batch);
  p.batchtimeoutms = 300;
  int nested = 0;
  host.onprocessmessages = [&] {
    if (nested++ == 0) p.run();  // a click on "Folders to monitor" while the batch runs
  };
  p.run();
  EXPECT_TRUE(host.haslines("The batch file " + dir / "Maxsize.bat" + " did not finish within 300 ms and was stopped"))
      << ::testing::PrintToString(host.lines);
  EXPECT_GT(host.pumps, 1);
  EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "Check"), 1);
  EXPECT_TRUE(host.haslines("Hostname: labpc7"));  // the pass goes on with what is there
  EXPECT_FALSE(p.running());

  // A batch file that is not there is said so, too.
  std::filesystem::remove(dir / "Maxsize.bat");
  host.lines.clear();
  host.onprocessmessages = nullptr;
  p.run();
  EXPECT_TRUE(host.haslines("No batch file " + dir / "Maxsize.bat")) << ::testing::PrintToString(host.lines);
}

// The batch's "df" hung (on a dead network mount, say) is stopped with the batch at the time
// limit, at every pass: none is left running behind the passes, whether it goes on SIGTERM
// or only on SIGKILL.
TEST_F(CheckPassTest, AHungDfIsStoppedWithTheBatchAtEveryPass) {
  struct Case {
    std::string what;
    std::string tail;  // how the fake "df" waits
  };
  const std::vector<Case> cases = {
      {"a df that ends on SIGTERM", "exec sleep 1000\n"},
      {"a df that ignores SIGTERM", "trap '' TERM\nwhile :; do sleep 1; done\n"},
  };
  configure({{"Size", "2000"}});
  const searchpath programs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir bin;
    const std::string pids = bin / "df.pids";
    // Each "df" writes its pid and its process group, then waits.
    const std::string df = bin.write("df", "#!/bin/sh\nread -r pid name state parent group rest < /proc/$$/stat\n"
                                           "echo \"$$ $group\" >> '" + pids + "'\n" + c.tail);
    ::chmod(df.c_str(), 0755);
    programs.putfirst(removeslash(bin.path()));
    FakeHost h;
    h.ini = std::make_unique<platform::IniFile>(dir / "Drenmor.ini");
    h.folders = host.folders;
    ASSERT_TRUE(batch.createsizebatch(*h.ini, h));
    tcheckpass p(h, batch);
    // Long enough for the batch to reach its df on a loaded machine before it is stopped.
    p.batchtimeoutms = 1500;
    p.measurefreespace = [](const std::string&, std::int64_t& bytes) {
      bytes = 5000000000;
      return true;
    };
    for (int pass = 0; pass < 3; ++pass) p.run();
    EXPECT_EQ(std::count(h.lines.begin(), h.lines.end(),
                         "The batch file " + dir / "Maxsize.bat" + " did not finish within 1500 ms and was stopped"),
              3)
        << ::testing::PrintToString(h.lines);

    std::ifstream in(pids);
    pid_t pid = 0;
    pid_t group = 0;
    int count = 0;
    while (in >> pid >> group) {
      ++count;
      const bool ended = testsupport::endedwithin10s(pid);
      EXPECT_TRUE(ended) << "a df of the pass still runs";
      if (!ended) ::kill(pid, SIGKILL);
      EXPECT_NE(group, ::getpgrp()) << "the batch runs in a group of its own";
      if (group != ::getpgrp()) {
        EXPECT_TRUE(testsupport::groupendedwithin10s(group)) << "the batch's group runs on";
      }
    }
    EXPECT_EQ(count, 3) << "one df at each pass";
  }
}

// A file-system call that does not answer until it is let go: a dead network mount. It gives up
// after 20 seconds of its own, so that a pass that waits for it does not wait for ever.
class HangingCall {
 public:
  void hang() {
    std::unique_lock<std::mutex> lock(m_);
    ++calls_;
    released_.wait_for(lock, std::chrono::seconds(20), [&] { return free_; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_);
      free_ = true;
    }
    released_.notify_all();
  }
  // The calls from now on hang again (the share is dead once more).
  void hangagain() {
    std::lock_guard<std::mutex> lock(m_);
    free_ = false;
  }
  int calls() {
    std::lock_guard<std::mutex> lock(m_);
    return calls_;
  }

 private:
  std::mutex m_;
  std::condition_variable released_;
  bool free_ = false;
  int calls_ = 0;
};

// Two watched folders, the first on a file system whose free-space, listing or time call does
// not answer, the second with more files than its limit.
struct DeadAndLive {
  enum class Call { Free, List, Time };
  // With withbatch, both folders have a size limit and the pass runs the real batch file.
  explicit DeadAndLive(const tsizebatch& batch, Call hung, bool withbatch = false) : pass(host, batch) {
    dead = removeslash(dir.mkdir("dead"));
    live = removeslash(dir.mkdir("live"));
    for (const char* n : {"1.txt", "2.txt", "3.txt"}) dir.write(std::string("live/") + n, "x");
    // The dead folder holds files, too: once it answers, its figures are checked.
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) dir.write(std::string("dead/") + n, "x");
    host.ini = std::make_unique<platform::IniFile>(dir / "c.ini");
    for (const std::string& f : {dead, live}) {
      const std::string sec = cleanfilename(f);
      host.ini->WriteString(sec, "Name", f);
      host.ini->WriteString(sec, "Extension", ".txt");
      host.ini->WriteString(sec, "Limit", "2");
      host.ini->WriteString(sec, "Email", "ops@example.com");
      if (withbatch) host.ini->WriteString(sec, "Size", "2000");
      host.folders.push_back(f);
    }
    if (!withbatch) pass.startbatch = [] {};
    // Copies only: a call left hanging may outlive the test's own objects.
    const auto gate = hanging;
    const std::string deadfolder = dead;
    const auto deadfree = freebytes;
    pass.measurefreespace = [gate, deadfolder, hung, deadfree](const std::string& f, std::int64_t& bytes) {
      if (hung == Call::Free && f == deadfolder) gate->hang();
      bytes = f == deadfolder ? deadfree->load() : 5000000000;
      return true;
    };
    pass.listfolder = [gate, deadfolder, hung](const std::string& f, std::vector<platform::FolderEntry>& entries,
                                               std::string* error, bool* notfound) {
      if (hung == Call::List && f == deadfolder) gate->hang();
      return platform::listfolder(f, entries, error, notfound);
    };
    const auto reads = answered;
    pass.modifiedtime = [gate, deadfolder, hung, reads](const std::string& f, platform::FileTime& when) {
      if (hung == Call::Time && f == deadfolder) gate->hang();
      const bool found = platform::modifiedtime(f, when);
      if (f == deadfolder) ++*reads;
      return found;
    };
  }
  // Waits until the dead folder has answered as many reads as given (its time call is the last
  // of a read); false after 20 seconds.
  bool waitforanswers(int reads) const {
    for (int i = 0; i < 2000 && answered->load() < reads; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return answered->load() >= reads;
  }
  ~DeadAndLive() { hanging->release(); }
  std::vector<std::string> subjects() const {
    std::vector<std::string> out;
    for (const auto& a : host.mail.sent) out.push_back(a.subject);
    return out;
  }

  TempDir dir;
  std::string dead;
  std::string live;
  FakeHost host;
  std::shared_ptr<HangingCall> hanging = std::make_shared<HangingCall>();
  // The free bytes of the dead folder's disk, and how many reads of the dead folder answered.
  std::shared_ptr<std::atomic<std::int64_t>> freebytes = std::make_shared<std::atomic<std::int64_t>>(5000000000);
  std::shared_ptr<std::atomic<int>> answered = std::make_shared<std::atomic<int>>(0);
  tcheckpass pass;
};

// A folder whose file system does not answer is named, the other folders are checked on time,
// its call is the only one left waiting however many passes come, and once it answers the
// folder is checked on that answer at the next pass (with its figures, and said so), however
// long after the limit it came; a later answer within the limit is old, and the folder is asked
// afresh.
TEST_F(CheckPassTest, AFolderThatDoesNotAnswerIsNamedAndTriedAgain) {
  using Call = DeadAndLive::Call;
  struct Case {
    Call hung;
    int hungpasses;  // passes the call hangs through before it answers
    bool variant = false;  // the folder is listed a second time, with a variant
  };
  const std::vector<Case> cases = {
      {Call::Free, 2}, {Call::List, 2}, {Call::Time, 2},
      // Answers between the first pass and the second: a folder slower than the limit.
      {Call::Free, 1}, {Call::List, 1}, {Call::Time, 1},
      // Both lines of the folder are checked on the one late answer.
      {Call::List, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "call " << static_cast<int>(c.hung) << ", " << c.hungpasses << " passes"
                                      << (c.variant ? ", with a variant" : ""));
    DeadAndLive t(batch, c.hung);
    const int lines = c.variant ? 2 : 1;
    if (c.variant) {
      const std::string sec = cleanfilename(t.dead) + "&night";
      t.host.ini->WriteString(sec, "Name", t.dead);
      t.host.ini->WriteString(sec, "Extension", ".txt");
      t.host.ini->WriteString(sec, "Limit", "2");
      t.host.ini->WriteString(sec, "Email", "night@example.com");
      t.host.folders.insert(t.host.folders.begin() + 1, t.dead + "&night");
    }
    t.pass.foldertimeoutms = 1000;  // time enough for the folder that answers, on a busy machine too
    const std::string named = "Folder " + t.dead + " did not answer within 1 second; it is checked again at the next pass";
    const auto count = [&](const std::string& line) { return std::count(t.host.lines.begin(), t.host.lines.end(), line); };
    const auto late = [&] {
      const std::string start = "Folder " + t.dead + " is checked on its answer from the earlier pass, which took ";
      int n = 0;
      for (const auto& l : t.host.lines)
        if (l.rfind(start, 0) == 0 && l.size() > start.size() && l.back() == 's') ++n;
      return n;
    };
    int minutes = 0;
    const auto nextpass = [&] {
      minutes += 15;
      clock_->set(platform::fixedlocalclock(kNow + minutes / platform::MinutesPerDay));
      t.host.lines.clear();
      t.host.mail.sent.clear();
      t.pass.run();
    };

    t.pass.run();
    EXPECT_EQ(count(named), 1) << ::testing::PrintToString(t.host.lines);
    EXPECT_EQ(t.subjects(), std::vector<std::string>{"There are 3 files in folder " + t.live});
    EXPECT_FALSE(t.host.busy);
    EXPECT_TRUE(t.host.timer);

    if (c.hungpasses > 1) {
      nextpass();
      EXPECT_EQ(count(named), 1);
      EXPECT_EQ(t.hanging->calls(), 1) << "a second call to the folder while the first still hangs";
      EXPECT_EQ(t.pass.unansweredfolders(), 1u);
    }

    t.hanging->release();
    nextpass();
    EXPECT_EQ(count(named), 0) << ::testing::PrintToString(t.host.lines);
    EXPECT_EQ(late(), 1) << ::testing::PrintToString(t.host.lines);
    EXPECT_EQ(count("Total files found: 4"), lines);  // the dead folder, checked on its late answer
    EXPECT_EQ(t.subjects(), std::vector<std::string>(lines, "There are 4 files in folder " + t.dead))
        << "the live folder's alert is a repeat";
    EXPECT_LE(t.hanging->calls(), 2) << "the late answer, and at most the call made for the next pass";

    // The call made for this pass answered at once: old, so the folder is asked afresh.
    nextpass();
    EXPECT_EQ(count(named), 0) << ::testing::PrintToString(t.host.lines);
    EXPECT_EQ(late(), 0) << ::testing::PrintToString(t.host.lines);
    EXPECT_EQ(count("Total files found: 4"), lines);
    EXPECT_EQ(t.hanging->calls(), 2 + lines);
    EXPECT_EQ(t.pass.unansweredfolders(), 0u);
    clock_->set(platform::fixedlocalclock(kNow));
  }
}

// A late answer is the folder's only while it is fresh. The dead folder's call hangs at the
// first pass and answers soon after (four files two hours old, its disk nearly full); then the
// folder changes (one new file, space enough). A pass within the timer's interval checks the
// folder on that late answer, a slow share as ever: its count, ages, time and free space. A
// pass long after it (the next morning, or past a shorter interval) drops the answer, says so
// and asks the folder again: it counts what the folder holds now, or, when that call hangs too,
// names the folder as one that did not answer; nothing of the old answer is used.
TEST_F(CheckPassTest, AnAnswerFromLongBeforeThePassIsAskedAgain) {
  using Call = DeadAndLive::Call;
  struct Case {
    std::string what;
    Call hung;
    int laterminutes;   // the next pass, after the first
    int intervalminutes;  // the timer's
    bool hangsagain;    // the call made afresh hangs as well
  };
  const std::vector<Case> cases = {
      {"slow share", Call::List, 15, 15, false},
      {"slow share, free space", Call::Free, 15, 15, false},
      {"back in the night", Call::List, 24 * 60, 15, false},
      {"back in the night, free space", Call::Free, 24 * 60, 15, false},
      {"back in the night, folder time", Call::Time, 24 * 60, 15, false},
      {"older than a one-minute interval", Call::List, 15, 1, false},
      {"back in the night, dead again", Call::List, 24 * 60, 15, true},
      {"back in the night, dead again, free space", Call::Free, 24 * 60, 15, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clock_->set(platform::fixedlocalclock(kNow));
    DeadAndLive t(batch, c.hung);
    t.pass.foldertimeoutms = 1000;
    t.host.interval = c.intervalminutes * 60000;
    const std::string sec = cleanfilename(t.dead);
    t.host.ini->WriteString(sec, "Minutes", "60");
    t.host.ini->WriteString(sec, "Last", "60");
    t.host.ini->WriteString(sec, "Size", "2000");
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) age(t.dead + "/" + n, 120);
    age(t.dead, 120);
    t.freebytes->store(1000);
    const std::string named = "Folder " + t.dead + " did not answer within 1 second; it is checked again at the next pass";
    const std::string late = "Folder " + t.dead + " is checked on its answer from the earlier pass, which took ";
    const std::string dropped = "Folder " + t.dead + " answered the call of an earlier pass at ";
    const auto lineswith = [&](const std::string& start) {
      return std::count_if(t.host.lines.begin(), t.host.lines.end(),
                           [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };

    t.pass.run();
    ASSERT_EQ(lineswith(named), 1) << ::testing::PrintToString(t.host.lines);
    t.hanging->release();
    ASSERT_TRUE(t.waitforanswers(1));
    if (c.hangsagain) t.hanging->hangagain();
    // The folder as it is at the next pass, five minutes before it.
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) std::filesystem::remove(t.dead + "/" + n);
    t.dir.write("dead/e.txt", "x");
    age(t.dead + "/e.txt", 5 - c.laterminutes);
    age(t.dead, 5 - c.laterminutes);
    t.freebytes->store(5000000000);
    t.host.lines.clear();
    t.host.mail.sent.clear();
    clock_->set(platform::fixedlocalclock(kNow + c.laterminutes / platform::MinutesPerDay));
    t.pass.run();

    std::vector<std::string> alerts;  // the dead folder's, by their tags without the section
    for (const auto& a : t.host.mail.sent)
      if (a.historytag.rfind(sec, 0) == 0) alerts.push_back(a.historytag.substr(sec.size()));
    const bool stale = c.laterminutes > c.intervalminutes;
    if (!stale) {
      EXPECT_EQ(lineswith(late), 1) << ::testing::PrintToString(t.host.lines);
      EXPECT_EQ(lineswith(dropped), 0);
      EXPECT_EQ(alerts, (std::vector<std::string>{"_Age4", "_Time" + stamp(120), "_Files4", ""}));
      continue;
    }
    EXPECT_EQ(lineswith(late), 0) << ::testing::PrintToString(t.host.lines);
    ASSERT_EQ(lineswith(dropped), 1) << ::testing::PrintToString(t.host.lines);
    for (const auto& l : t.host.lines) {
      if (l.rfind(dropped, 0) != 0) continue;
      EXPECT_TRUE(l.ends_with(", too long before this pass to be counted; it is asked again")) << l;
    }
    EXPECT_EQ(t.hanging->calls(), 2) << "the folder is asked again";
    EXPECT_EQ(alerts, std::vector<std::string>{}) << ::testing::PrintToString(t.host.lines);
    if (c.hangsagain) {
      EXPECT_EQ(lineswith(named), 1) << ::testing::PrintToString(t.host.lines);
      EXPECT_EQ(lineswith("maxsize: "), 1) << "only the live folder is checked";
      EXPECT_EQ(t.pass.unansweredfolders(), 1u);
    } else {
      EXPECT_EQ(lineswith(named), 0) << ::testing::PrintToString(t.host.lines);
      EXPECT_EQ(lineswith("Total files found: 1"), 1) << ::testing::PrintToString(t.host.lines);
    }
  }
  clock_->set(platform::fixedlocalclock(kNow));
}

// A folder whose earlier call still waits when the batch starts is left out of the batch's run
// and named once a pass: the batch never waits on it a second time, so a dead mount holds at
// most one waiting process however many passes come.
TEST_F(CheckPassTest, AFolderStillWaitingIsLeftOutOfTheBatch) {
  const searchpath programs;
  TempDir bin;
  // A "df" that notes the folder it was run in (one process of the batch there) and answers.
  const std::string runs = bin / "df.runs";
  const std::string df = bin.write("df", "#!/bin/sh\npwd >> '" + runs + "'\n"
                                         "echo 'Filesystem 1-blocks Used Available Capacity Mounted on'\n"
                                         "echo 'fake 9000000000 1000 8000000000 1% /'\n");
  ::chmod(df.c_str(), 0755);
  programs.putfirst(removeslash(bin.path()));

  DeadAndLive t(batch, DeadAndLive::Call::Free, true);
  ASSERT_TRUE(batch.createsizebatch(*t.host.ini, t.host));
  t.pass.foldertimeoutms = 1000;
  const std::string leftout =
      "Folder " + t.dead + " is left out of the disk-space batch: its earlier call has not answered";
  const auto runsin = [&](const std::string& folder) {
    std::ifstream in(runs);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == folder ? 1 : 0;
    return n;
  };
  const auto count = [&](const std::string& line) { return std::count(t.host.lines.begin(), t.host.lines.end(), line); };

  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE(pass);
    t.host.lines.clear();
    t.pass.run();
    EXPECT_EQ(count(leftout), pass == 1 ? 0 : 1) << ::testing::PrintToString(t.host.lines);
    EXPECT_EQ(runsin(t.dead), 1) << "one process of the batch at the dead folder, however many passes";
    EXPECT_EQ(runsin(t.live), pass);
    EXPECT_TRUE(t.host.haslines("Hostname: " + platform::tolowerutf8(platform::hostname())));
  }
}

// The disk alert names its host when the batch cannot reach the first folder with a size limit
// (the host name comes first), and when the batch wrote no host name at all (the pass takes
// the machine's own).
TEST_F(CheckPassTest, ADiskAlertAlwaysNamesItsHost) {
  const searchpath programs;
  const std::string dead = removeslash(dir.mkdir("deadshare"));
  const std::string low = removeslash(dir.mkdir("lowdisk"));
  TempDir bin;
  // Every command of the batch run in the dead folder waits (a share that takes calls and never
  // answers them); elsewhere "hostname" names the lab's machine.
  const std::string waitindead = "if [ \"$(pwd)\" = '" + dead + "' ]; then while :; do sleep 1; done; fi\n";
  for (const auto& [name, answer] :
       std::vector<std::pair<std::string, std::string>>{{"hostname", "echo LabPC7\n"}, {"df", "exit 1\n"}}) {
    const std::string path = bin.write(name, "#!/bin/sh\n" + waitindead + answer);
    ::chmod(path.c_str(), 0755);
  }
  programs.putfirst(removeslash(bin.path()));

  struct Case {
    std::string what;
    std::string batchfile;  // empty: the batch as written at start
    std::string host;
  };
  const std::vector<Case> cases = {
      {"the first folder's share dead", "", "labpc7"},
      {"no host name written", "exit 0\n", platform::tolowerutf8(platform::hostname())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "hostname.txt");
    std::filesystem::remove(dir / "freespace.txt");
    FakeHost h;
    h.ini = std::make_unique<platform::IniFile>(dir / "twosizes.ini");
    for (const std::string& f : {dead, low}) {
      h.ini->WriteString(cleanfilename(f), "Name", f);
      h.ini->WriteString(cleanfilename(f), "Size", "2000");
      h.ini->WriteString(cleanfilename(f), "Email", "it@example.com");
      h.folders.push_back(f);
    }
    ASSERT_TRUE(batch.createsizebatch(*h.ini, h));
    if (!c.batchfile.empty()) dir.write("Maxsize.bat", c.batchfile);
    tcheckpass p(h, batch);
    p.batchtimeoutms = 1500;
    p.measurefreespace = [dead](const std::string& f, std::int64_t& bytes) {
      bytes = f == dead ? 9000000000 : 1000;
      return true;
    };
    p.run();
    ASSERT_EQ(h.mail.sent.size(), 1u) << ::testing::PrintToString(h.lines);
    EXPECT_EQ(h.mail.sent[0].subject, "Space is low on " + c.host);
    EXPECT_NE(h.mail.sent[0].bodylist[0].find(">Space on " + c.host + " has exceeded "), std::string::npos)
        << h.mail.sent[0].bodylist[0];
  }
}

// A stop (the window closed, SIGTERM, SIGHUP) while a folder's call hangs ends the pass at once:
// the folder's time limit is not waited out, and no folder after it is checked.
TEST_F(CheckPassTest, AStopEndsThePassWhileAFolderHangs) {
  DeadAndLive t(batch, DeadAndLive::Call::Free);
  t.pass.foldertimeoutms = 600000;
  t.host.onprocessmessages = [&] {
    if (t.hanging->calls() > 0) t.host.stop = true;  // the stop comes while the folder hangs
  };
  t.pass.run();
  EXPECT_EQ(t.hanging->calls(), 1);
  EXPECT_TRUE(t.host.mail.sent.empty()) << ::testing::PrintToString(t.subjects());
  for (const auto& line : t.host.lines) EXPECT_EQ(line.find("did not answer"), std::string::npos) << line;
  EXPECT_FALSE(t.pass.running());
  EXPECT_FALSE(t.host.busy);
}

// Every folder setting the check cannot use is named with its folder and key, at each pass as
// the Size is; the check reads it as before (0: off). Texts the check can use are not named.
TEST_F(CheckPassTest, SettingsThatCannotBeReadAreNamed) {
  const auto number = [&](const std::string& key, const std::string& text, const std::string& what,
                          const std::string& check) {
    return key + " of " + folder + " cannot be read: \"" + text + "\" (" + what + " up to 2147483647); its " + check +
           " is not checked";
  };
  struct Case {
    std::string key, text;
    std::string line;  // empty: nothing is named
  };
  const std::vector<Case> cases = {
      {"Limit", "abc", number("Limit", "abc", "a whole number", "file count")},
      {"Limit", "2k", number("Limit", "2k", "a whole number", "file count")},
      {"Limit", "99999999999", number("Limit", "99999999999", "a whole number", "file count")},
      {"Minutes", "30m", number("Minutes", "30m", "a whole number of minutes", "file age")},
      {"Minutes", "1.5", number("Minutes", "1.5", "a whole number of minutes", "file age")},
      {"Last", "abc", number("Last", "abc", "a whole number of minutes", "last change")},
      {"Last", "99999999999", number("Last", "99999999999", "a whole number of minutes", "last change")},
      {"Size", "-5",
       "Size of " + folder +
           " cannot be read: \"-5\" (-1, or a whole number of bytes up to 2147483647); its disk space is not checked"},
      {"Limit", "", ""},
      {"Limit", " 2 ", ""},
      {"Minutes", "-1", ""},
      {"Last", "16", ""},
      {"Size", "-1", ""},
      {"Size", "0", ""},
  };
  for (const char* n : {"1.txt", "2.txt", "3.txt"}) file(n, 60);
  age(folder, 60);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.text);
    FakeHost h;
    std::filesystem::remove(dir / (c.key + ".ini"));
    h.ini = std::make_unique<platform::IniFile>(dir / (c.key + ".ini"));
    const std::string sec = section();
    h.ini->WriteString(sec, "Name", folder);
    h.ini->WriteString(sec, "Extension", ".txt");
    h.ini->WriteString(sec, "Email", "ops@example.com");
    h.ini->WriteString(sec, c.key, c.text);
    h.folders = {folder};
    tcheckpass p(h, batch);
    p.startbatch = [] {};
    p.measurefreespace = [](const std::string&, std::int64_t& bytes) {
      bytes = 10;
      return true;
    };
    p.run();
    p.run();
    const auto named = std::count_if(h.lines.begin(), h.lines.end(),
                                     [](const std::string& l) { return l.find("cannot be read") != std::string::npos; });
    if (c.line.empty()) {
      EXPECT_EQ(named, 0) << ::testing::PrintToString(h.lines);
      continue;
    }
    EXPECT_EQ(std::count(h.lines.begin(), h.lines.end(), "* " + c.line), 2) << ::testing::PrintToString(h.lines);
    EXPECT_EQ(named, 2);
    // The check stays off, as the text reads as 0 (or -1 for a Size).
    std::vector<std::string> tags;
    for (const auto& a : h.mail.sent) tags.push_back(a.historytag);
    EXPECT_TRUE(tags.empty()) << ::testing::PrintToString(tags);
  }
}

// A section written by hand under another name than the one the check reads: the folder is
// listed, and each pass says where its limits must be.
TEST_F(CheckPassTest, AFolderWhoseSectionHasAnotherNameIsNamed) {
  host.ini->WriteString("Outbox", "Name", folder);
  host.ini->WriteString("Outbox", "Extension", ".txt");
  host.ini->WriteString("Outbox", "Limit", "2");
  host.ini->WriteString("Outbox", "Email", "ops@example.com");
  host.folders = {folderlistline("Outbox", folder)};
  for (const char* n : {"1.txt", "2.txt", "3.txt"}) file(n, 1);
  pass.run();
  const std::string line = "* No limits for " + folder + ": its section must be named [" + section() + "]";
  EXPECT_TRUE(host.haslines(line)) << ::testing::PrintToString(host.lines);
  EXPECT_TRUE(host.mail.sent.empty());

  // Under the right name: checked, and nothing said.
  host.lines.clear();
  configure({{"Extension", ".txt"}, {"Limit", "2"}, {"Email", "ops@example.com"}});
  host.folders = {folder};
  pass.run();
  EXPECT_FALSE(host.haslines(line));
  EXPECT_EQ(host.mail.sent.size(), 1u);
}

// An alert for a folder whose Email is empty or missing cannot go: it is said so, naming the
// folder, once an hour as any alert; nothing is handed to the mail road.
TEST_F(CheckPassTest, AnAlertWithoutARecipientIsSaidSo) {
  for (const std::optional<std::string>& email : {std::optional<std::string>(), std::optional<std::string>(""),
                                                 std::optional<std::string>("  ")}) {
    SCOPED_TRACE(email ? "[" + *email + "]" : "no Email");
    TempDir d;
    const std::string f = removeslash(d.mkdir("w"));
    for (const char* n : {"1.txt", "2.txt", "3.txt"}) d.write(std::string("w/") + n, "x");
    FakeHost h;
    h.ini = std::make_unique<platform::IniFile>(d / "c.ini");
    const std::string sec = cleanfilename(f);
    h.ini->WriteString(sec, "Name", f);
    h.ini->WriteString(sec, "Extension", ".txt");
    h.ini->WriteString(sec, "Limit", "2");
    h.ini->WriteString(sec, "Size", "1000");
    if (email) h.ini->WriteString(sec, "Email", *email);
    h.folders = {f};
    tcheckpass p(h, batch);
    p.startbatch = [] {};
    p.measurefreespace = [](const std::string&, std::int64_t& bytes) {
      bytes = 10;
      return true;
    };
    p.run();
    const std::string line = "Email not sent for " + f + ": no recipient";
    EXPECT_EQ(std::count(h.lines.begin(), h.lines.end(), line), 2) << ::testing::PrintToString(h.lines);  // count and disk
    EXPECT_TRUE(h.mail.sent.empty());
    clock_->set(platform::fixedlocalclock(kNow + 30 / platform::MinutesPerDay));
    p.run();
    EXPECT_EQ(std::count(h.lines.begin(), h.lines.end(), line), 2);  // held back within the hour
    clock_->set(platform::fixedlocalclock(kNow));
  }
}

// A batch run stopped while it waited on a dead folder may leave a process there that no signal
// ends: that folder is left out of every later batch until the process is gone, and a pass
// outside the active hours starts no batch at all, so a dead folder holds at most one waiting
// process at any hour. Only a folder the batch visits (one with a Size) is said to be left out.
TEST_F(CheckPassTest, AFolderWhoseBatchProcessStillWaitsIsLeftOutAtAnyHour) {
  const searchpath programs;
  TempDir bin;
  const std::string dead = removeslash(dir.mkdir("deadshare"));
  const std::string live = removeslash(dir.mkdir("liveshare"));
  const std::string slow = removeslash(dir.mkdir("slowshare"));
  // A "df" that notes the folder it was run in, and waits there for ever in the dead one.
  const std::string runs = bin / "df.runs";
  const std::string df = bin.write("df", "#!/bin/sh\npwd >> '" + runs + "'\n"
                                         "if [ \"$(pwd)\" = '" + dead + "' ]; then while :; do sleep 1; done; fi\n"
                                         "echo 'Filesystem 1-blocks Used Available Capacity Mounted on'\n"
                                         "echo 'fake 9000000000 1000 8000000000 1% /'\n");
  ::chmod(df.c_str(), 0755);
  programs.putfirst(removeslash(bin.path()));
  const auto runsin = [&](const std::string& folder) {
    std::ifstream in(runs);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == folder ? 1 : 0;
    return n;
  };

  FakeHost h;
  h.ini = std::make_unique<platform::IniFile>(dir / "night.ini");
  for (const std::string& f : {dead, live, slow}) {
    h.ini->WriteString(cleanfilename(f), "Name", f);
    h.ini->WriteString(cleanfilename(f), "Extension", ".txt");
    if (f != slow) h.ini->WriteString(cleanfilename(f), "Size", "104857600");
    h.folders.push_back(f);
  }
  ASSERT_TRUE(batch.createsizebatch(*h.ini, h));
  tcheckpass p(h, batch);
  p.batchtimeoutms = 1500;
  p.foldertimeoutms = 300;
  // The folder without a Size does not answer its own calls; the others answer them.
  const auto gate = std::make_shared<HangingCall>();
  struct releaseatend {
    std::shared_ptr<HangingCall> gate;
    ~releaseatend() { gate->release(); }
  } released{gate};
  p.measurefreespace = [gate, slow](const std::string& f, std::int64_t& bytes) {
    if (f == slow) gate->hang();
    bytes = 9000000000;
    return true;
  };
  // The stopped run's process is taken to wait in the kernel until the test says otherwise.
  bool stuck = true;
  std::vector<int> asked;
  p.batchstillwaits = [&](int group) {
    asked.push_back(group);
    return stuck;
  };
  const std::string stopped = "The batch file " + dir / "Maxsize.bat" + " did not finish within 1500 ms and was stopped";
  const std::string leftdead =
      "Folder " + dead + " is left out of the disk-space batch: its batch process from an earlier pass still waits";
  const auto count = [&](const std::string& line) { return std::count(h.lines.begin(), h.lines.end(), line); };
  const auto leftoutlines = [&] {
    return std::count_if(h.lines.begin(), h.lines.end(), [](const std::string& l) {
      return l.find("is left out of the disk-space batch") != std::string::npos;
    });
  };
  struct Step {
    const char* what;
    int hour;
    bool wedged;      // the stopped run's process still waits
    bool batch;       // the pass starts the batch
    int deadruns;     // batch processes run at the dead folder so far
    int liveruns;
    bool stoppedrun;  // the batch is stopped at its time limit
  };
  const std::vector<Step> steps = {
      {"first pass: the batch waits on the dead folder", 10, true, true, 1, 0, true},
      {"inside the hours: the dead folder is left out", 10, true, true, 1, 1, false},
      {"outside the hours: no batch", 22, true, false, 1, 1, false},
      {"outside again", 23, true, false, 1, 1, false},
      {"inside again", 11, true, true, 1, 2, false},
      {"the process has gone: the folder is visited again", 12, false, true, 2, 2, true},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    h.lines.clear();
    h.from = "06:30";
    h.to = "19:30";
    stuck = st.wedged;
    clock_->set(platform::fixedlocalclock(platform::encodedatetime(2024, 3, 5, st.hour, 0, 0)));
    p.run();
    EXPECT_EQ(h.haslines("Outside Active"), !st.batch);
    EXPECT_EQ(count(stopped), st.stoppedrun ? 1 : 0) << ::testing::PrintToString(h.lines);
    EXPECT_EQ(runsin(dead), st.deadruns);
    EXPECT_EQ(runsin(live), st.liveruns);
    const bool leftout = st.batch && st.wedged && std::string(st.what).rfind("first", 0) != 0;
    EXPECT_EQ(count(leftdead), leftout ? 1 : 0) << ::testing::PrintToString(h.lines);
    EXPECT_EQ(leftoutlines(), leftout ? 1 : 0) << "a folder without a Size is not in the batch";
  }
  ASSERT_FALSE(asked.empty());
  for (int group : asked) EXPECT_GT(group, 0);
  clock_->set(platform::fixedlocalclock(kNow));
}

}  // namespace
