// Tracking files into the orders of an account: matching, status rules, the lab exports, the
// query lines, the not-found file, the session job list and single cancellations.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "jobs/jobslistobj.h"
#include "jobs/jobstatus.h"
#include "jobs/trackingimport.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/textcodec.h"
#include "tests/jobs/orderstoretest.h"

namespace {

TEST(TrackReference, Split) {
  const struct {
    const char* W;
    const char* A;
    const char* B;
    // Na is the first half as a number when it is all digits, Nd the number before a "-" that
    // stayed inside the first half. "105-7;Q" keeps A as "105-7", so Na is 0 and Nd 105, while
    // "12345-678" splits at the "-" and gives Na 12345 and Nd 0.
    long long Na, Nd;
  } cases[] = {
      {"R1", "R1", "", 0, 0},
      {"12345-678", "12345", "678", 12345, 0},
      {"AB;CD", "AB", "CD", 0, 0},
      {"AB CD", "AB", "CD", 0, 0},
      {"AB ", "AB ", "", 0, 0},  // a blank at the end does not split
      {"123456ABC", "123456", "ABC ", 123456, 0},
      {"123456ABC;X", "123456", "ABC X", 123456, 0},
      {"12345-X7;Q", "12345", "X7 Q", 12345, 0},
      {"105-7;Q", "105-7", "Q", 0, 105},
      {"12345-6;Q", "12345-6", "Q", 0, 12345},
      {"0042", "0042", "", 42, 0},
      {"5000000001", "5000000001", "", 5000000001LL, 0},  // job numbers beyond 32 bits
      {"5000000001-7;Q", "5000000001-7", "Q", 0, 5000000001LL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.W);
    const trackreference r = splittrackreference(c.W);
    EXPECT_EQ(r.A, c.A);
    EXPECT_EQ(r.B, c.B);
    EXPECT_EQ(r.Na, c.Na);
    EXPECT_EQ(r.Nd, c.Nd);
  }
}

// References compare as the server compares the order keys (the lab tables' collation):
// case and accents aside, trailing blanks ignored; other letters stay apart.
TEST(TrackReference, ReferencesMatchAsTheServersKeys) {
  struct Case {
    const char* x;
    const char* y;
    bool match;
  };
  // The accented letters are UTF-8 byte pairs. The literals are broken after a hex escape because
  // a following "f" or "1" would be read as one more digit of that escape.
  const Case cases[] = {
      {"R\xC3\xA9" "f1", "R\xC3\x89" "F1", true},  // é and É
      {"R\xC3\xA9" "f1", "REF1", true},             // an unaccented spelling
      {"r\xC3\xA8" "f1", "R\xC3\xA9" "F1", true},  // è and é are one letter
      {"Ref1", "REF1 ", true},                       // trailing blanks aside
      {"Ref1", "Ref2", false},
      {"R\xC3\xA9" "f1", "RAF1", false},
      {"M\xC3\xBC" "ller", "MYLLER", true},         // ü weighs as Y here
      {"M\xC3\xBC" "ller", "MULLER", false},
      {"\xC3\x85" "1", "[1", true},                 // Å weighs as [
      {"\xC3\x98", "\xC3\xB8", true},
      {"Ref1", " Ref1", false},                      // leading blanks count
      {"Ref\t", "Ref", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " / " + c.y);
    EXPECT_EQ(trackmatch(c.x, c.y, false, ""), c.match);
    // The swapped call also allows numbers, so the rule has to be symmetric, and the numeric
    // option must not change the outcome for any of these texts.
    EXPECT_EQ(trackmatch(c.y, c.x, true, ""), c.match);
  }
  // The exact reference of a tracking line is found by the same rule.
  const tracklist L(StringList{"R\xC3\xA9" "f1;201;250101", "Other;202;250101"});
  StringList runlog;
  // find gives the position in the list, counted from zero, or -1 when no order fits.
  EXPECT_EQ(L.find(splittrackreference("REF1"), runlog), 0) << runlog.Text();
}

// Day comes before month, slashes are optional and the year may have two or four digits, so
// 01/02/25 is the first of February and becomes 250201. An empty field stays empty and is not
// turned into a date.
TEST(TrackReference, Dates) {
  const struct {
    const char* field;
    const char* yymmdd;
  } cases[] = {{"01/02/25", "250201"}, {"010225", "250201"}, {"01022025", "250201"},
               {"01/02/2025", "250201"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(trackdate(c.field), c.yymmdd) << c.field;
}

TEST(TrackReference, MatchingOrder) {
  // reference;jobnumber;entered of the account's orders.
  const tracklist L(StringList{"R1;101;250101", "42;102;250101", "123456;103;250101", "12345;104;250101",
                               "X;678;250101", "R10;105;250101", "R1;106;250101", "R20;5000000001;250101"});
  // The order of the rules decides. "123456ABC" has a first half equal to the reference at
  // position 2, yet it is logged under "3 ", because the first choice takes only the undivided
  // reference. "105" equals no reference and so falls through to the job number of R10 at position
  // 5.
  const struct {
    const char* W;
    int position;
    const char* rule;  // the run-log mark of the deciding rule, "" when none is logged
  } cases[] = {
      {"r1", 0, ""},            // the reference itself, the first of equal ones, without case
      {"X-678", 4, "1 "},       // reference and job number
      {"678;X", 4, "2 "},       // job number and reference
      {"0042", 1, "3 "},        // numeric second choice
      {"123456ABC", 2, "3 "},   // six digits and a tail
      {"12345-999", 3, "3 "},   // split at "-"
      {"105", 5, ""},           // third choice: the job number
      {"105-7;Q", 5, ""},       // fourth choice: the number before "-"
      {"5000000001", 7, ""},    // both with a job number beyond 32 bits
      {"5000000001-7;Q", 7, ""},
      {"NOPE", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.W);
    // A fresh log for each case, so that its last line can only come from this lookup.
    StringList runlog;
    EXPECT_EQ(L.find(splittrackreference(c.W), runlog), c.position);
    if (*c.rule) {
      // Has to stop the test here, since the next line indexes the last entry and an empty log has
      // none.
      ASSERT_FALSE(runlog.Empty());
      EXPECT_EQ(runlog[runlog.Count() - 1].substr(0, 2), c.rule) << runlog.Text();
    }
  }
}

TEST(TrackReference, SecondChoiceRunLog) {
  // The second-choice rules on one order: the first half, the second half, or both, each
  // noted with its mark.
  const tracklist L(StringList{"42;102;250101"});
  // A log line is the mark, the half that was tried and the order's reference. Both halves are
  // tried even when the first has already matched, so "0042;42" leaves two lines for the one
  // order.
  const struct {
    const char* W;
    std::vector<std::string> log;
  } cases[] = {
      {"0042;X", {"3 0042 42"}},
      {"X;0042", {"4 0042 42"}},
      {"0042;42", {"3 0042 42", "4 42 42"}},
      {"42-0042", {"3 42 42", "4 0042 42"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.W);
    StringList runlog;
    EXPECT_EQ(L.find(splittrackreference(c.W), runlog), 0);
    EXPECT_EQ(runlog.Lines(), c.log);
  }
}

// The numeric flag lets two texts match by value when both are complete numbers. R then bars one
// spelling, not one value: "0042" against "42" is refused with R "0042" but accepted with R
// "00042".
TEST(TrackReference, MatchRule) {
  // The long numbers guard against parsing into a fixed width. 18446744073709551617 and
  // 18446744073709551616 are both beyond 64 bits, and a parser that stops at its limit would call
  // them equal; the same holds for -9223372036854775809 and its neighbour, which just fits.
  const struct {
    const char* x;
    const char* y;
    bool numeric;
    const char* R;
    bool match;
  } cases[] = {
      {"AbC-1", "abc-1", false, "", true},                    // text, without case
      {"0042", "42", false, "", false},                       // numbers only when allowed
      {"0042", "42", true, "", true},                         // leading zeros
      {"5012345678900", "5012345678900", true, "", true},     // beyond 32 bits
      {"05012345678900", "5012345678900", true, "", true},
      {"4006381333931", "5012345678900", true, "", false},
      {"12.5", "5012345678900", true, "", false},
      {"18446744073709551617", "18446744073709551617", true, "", true},  // beyond 64 bits
      {"18446744073709551617", "18446744073709551616", true, "", false},
      {"-9223372036854775809", "-9223372036854775808", true, "", false},
      {"12.5", "12.50", true, "", true},                      // a decimal part counts
      {"12,5", "12.5", true, "", true},
      {"12.5", "12", true, "", false},
      {"12.05", "12.5", true, "", false},
      {"12.0", "12", true, "", true},
      {"-7", "7", true, "", false},
      {"+7", "007", true, "", true},
      {"", "0", true, "", false},                              // an empty half is no number
      {"0", "", true, "", false},
      {" ", "0", true, "", false},
      {".", "0", true, "", false},
      {"-", "0", true, "", false},
      {"1A", "1", true, "", false},                            // nor a non-numeric one
      {"1e3", "1000", true, "", false},
      {"0042", "42", true, "0042", false},                     // the last second choice
      {"0042", "42", true, "00042", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " / " + c.y);
    EXPECT_EQ(trackmatch(c.x, c.y, c.numeric, c.R), c.match);
  }
  // The order of another reference is not taken for a number that only overflowed.
  const tracklist L(StringList{"5012345678900;201;250101"});
  // The same rule seen through a whole lookup: clamped to 32 bits, 4006381333931 and 5012345678900
  // would be the same number, and the line would be booked on order 201. The form with ";" goes
  // through the splitting as well.
  for (const char* W : {"4006381333931", "12.5", "4006381333931;"}) {
    StringList runlog;
    EXPECT_EQ(L.find(splittrackreference(W), runlog), -1) << W << "\n" << runlog.Text();
  }
}

// A name must stay a single step within the folder: empty names, "." and ".." and anything with a
// slash or backslash are refused. Dots that merely begin or divide a longer name, as in "..x" or
// "A.B", are accepted.
TEST(TrackReference, SafeNames) {
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "/etc/passwd"}) EXPECT_FALSE(safetrackname(bad)) << bad;
  for (const char* good : {"ACC1", "acc 1", "A.B", "..x"}) EXPECT_TRUE(safetrackname(good)) << good;
}

// Gives each test five orders of ACC1 and one of ACC2, a tracking folder under the temporary path,
// and the global data the import works on. Tests write files into that folder, run the import,
// then look at the order rows, the files left behind and the log.
class Tracking : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    installjobslisthooks();
    OrderStoreTest::SetUp();
    createglobalqzrdata();
    // The folder has to be set after the global data is created, because it lives in dataobj, and
    // before the path below is built from it.
    q().dataobj->filesfolder = layer->temp.path() + "files";
    folder = q().dataobj->filesfolder + "/tracking/";
    std::filesystem::create_directories(folder);
    // The starting statuses differ on purpose: 102 begins at 13 and 103 at 99, so a test can see
    // whether a line overrides them. Order 201 shares the reference R1 with 101 but belongs to
    // another account.
    addrow(101, "ACC1", "R1", 0, "250101100000");
    addrow(102, "ACC1", "42", 13, "250101100000");
    addrow(103, "ACC1", "123456", 99, "250101100000");
    addrow(104, "ACC1", "12345", 1, "250101100000");
    addrow(105, "ACC1", "R10", 1, "250101100000");
    addrow(201, "ACC2", "R1", 1, "250101100000");
  }
  void TearDown() override {
    freeglobalqzrdata();
    OrderStoreTest::TearDown();
    // The hook is process-wide, so it is cleared for the tests that run afterwards.
    providers().jobslist = nullptr;
  }
  // Valid only between createglobalqzrdata in SetUp and freeglobalqzrdata in TearDown.
  tQZRDatadefn& q() { return *globalqzrdata; }
  // Binary mode keeps the line ends exactly as the test spells them. The stream is a temporary, so
  // the file is flushed and closed before the next statement runs an import on it.
  void write(const std::string& name, const std::string& text) { std::ofstream(folder + name, std::ios::binary) << text; }
  // A missing file reads as an empty string, so tests ask exists where that difference matters.
  std::string read(const std::string& name) {
    std::ifstream in(folder + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string& name) { return std::filesystem::exists(folder + name); }
  bool logged(const std::string& part) {
    const StringList& log = *q().QZRLoglist;
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  // Compares the end of a log line, for texts too short to search for anywhere in it. The size
  // check must come first: for a shorter log line the subtraction would wrap around and compare
  // would throw.
  bool loggedline(const std::string& line) {
    const StringList& log = *q().QZRLoglist;
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) {
      return l.size() >= line.size() && l.compare(l.size() - line.size(), line.size(), line) == 0;
    });
  }
  // Status, received date and tracking line joined by "|". CONCAT is NULL as soon as one argument
  // is, so the two nullable columns go through IFNULL and an untouched order reads "1||".
  std::string row(int job) {
    return one("SELECT CONCAT(OrderStatus, '|', IFNULL(ReceivedDate, ''), '|', IFNULL(TrackData, '')) FROM orders "
               "WHERE AutoJobnum = " + std::to_string(job));
  }
  std::string folder;
};

TEST_F(Tracking, ImportsTheAccountsLines) {
  TJobslistobj& jl = *q().JobsEnteredlist;
  // Order 101 is also put into the session list, to show at the end that an import updates that
  // list along with the database.
  jl.addtolist(101, "R1", "250101", "", "ACC1", "", "", 0, 0, 0, 0, "", "", "");
  // Each line takes another path: R1 by its reference, 0042 by value, the next two by their first
  // half. "a,b,c" has too few fields and NOPE fits no order. The fourth line says P, but the word
  // Cancelled in its text wins and gives status 13.
  write("ACC1.TRK",
        "R1,101,Z,01/02/25,Sent,010225,120000,N,N\r\n"
        "0042,102,Z,010225,Sent\r\n"
        "123456ABC,x,P,01/02/2025,In production\r\n"
        "12345-678,x,P,02022025,order Cancelled by the lab\r\n"
        "a,b,c\r\n"
        "NOPE,1,Z,01/02/25,Sent\r\n");
  write("ACC1.err", "R10,01/03/25,lab note\r\n");
  ASSERT_TRUE(UpdateTracking(q(), "ACC1"));

  EXPECT_EQ(row(101), "99|250201|R1,101,Z,01/02/25,Sent,010225,120000,N,N");
  EXPECT_EQ(row(102), "99|250201|0042,102,Z,010225,Sent");
  EXPECT_EQ(row(103), "1|250201|123456ABC,x,P,01/02/2025,In production");
  EXPECT_EQ(row(104), "13|250202|12345-678,x,P,02022025,order Cancelled by the lab");
  // The three fields of the .err line are laid out as a full tracking line before they are stored,
  // with the lab's note among the later fields. The status stays at 1.
  EXPECT_EQ(row(105), "1|250301|R10,,0,01/03/25,Query,01/03/25,lab note,N,N");
  EXPECT_EQ(row(201), "1||");  // another account's order with the same reference

  EXPECT_FALSE(exists("ACC1.TRK"));
  // The .TRK file is used up by the import, whereas the .err file is left in place.
  EXPECT_TRUE(exists("ACC1.err"));
  EXPECT_EQ(read("ACC1.NFT"), "NOPE,1,Z,01/02/25,Sent\r\n");  // a single unmatched line is kept
  EXPECT_TRUE(logged("Tracking file = " + folder + "ACC1.TRK"));
  // Six lines of the .TRK file and one of the .err file; the short line and the unmatched one are
  // counted too.
  EXPECT_TRUE(logged("7 records in tracking"));
  EXPECT_TRUE(logged("Update record " + upperfixed("ACC1", 10, ' ') + upperfixed("R1", 30, ' ') + " 99 250201"));
  for (const char* mark : {"A", "B", "C"}) EXPECT_TRUE(loggedline(" " + std::string(mark))) << mark;
  EXPECT_TRUE(logged("101 ACC1      R1"));

  // DecodeItem loads one entry into the list's a-fields, so it must run before they are read.
  // Their text can carry padding, hence the trimming.
  jl.DecodeItem(0);
  EXPECT_EQ(platform::trimmed(jl.astatus), "99");
  EXPECT_EQ(platform::trimmed(jl.areceived), "250201");
}

TEST_F(Tracking, UnchangedLinesWriteNothing) {
  const std::string line = "R1,101,P,01/02/25,In production\r\n";
  write("ACC1.TRK", line);
  ASSERT_TRUE(UpdateTracking(q(), "ACC1"));
  EXPECT_TRUE(logged("Update record"));
  EXPECT_FALSE(exists("ACC1.NFT"));
  // Emptied so that the "Update record" of the first import cannot be taken for one of the second.
  q().QZRLoglist->Clear();
  openmodule();
  // A not-found file left from earlier must go even though this import has no unmatched line to
  // write in its place.
  write("ACC1.NFT", "stale\r\n");
  write("ACC1.TRK", line);
  ASSERT_TRUE(UpdateTracking(q(), "ACC1"));
  EXPECT_FALSE(logged("Update record"));
  EXPECT_FALSE(exists("ACC1.NFT"));  // replaced by nothing: every line matched
}

TEST_F(Tracking, StatusRules) {
  // The third field decides: Z gives 99, P gives 1, ? gives 14 and ! gives 13, whatever the order
  // had before. In the last row the text CANCELLED, here in capitals, overrides the P.
  const struct {
    int job;
    const char* line;
    const char* status;
  } cases[] = {
      {102, "42,102,Z,01/02/25,x", "99"},  // sent, even when cancelled before
      {103, "123456,103,P,01/02/25,x", "1"},  // back in production
      {104, "12345,104,?,01/02/25,x", "14"},
      {105, "R10,105,!,01/02/25,x", "13"},
      {101, "R1,101,P,01/02/25,CANCELLED", "13"},
  };
  std::string text;
  for (const auto& c : cases) text += std::string(c.line) + "\r\n";
  write("ACC1.TRK", text);
  ASSERT_TRUE(UpdateTracking(q(), "ACC1"));
  // The status is the part of the row before the first "|".
  for (const auto& c : cases) EXPECT_EQ(row(c.job).substr(0, row(c.job).find('|')), c.status) << c.line;
}

TEST_F(Tracking, OmegaExport) {
  // The lab's name selects the export format; "omega" only has to occur somewhere in it.
  q().Usersessiondata->Labname = "The omega lab";
  // Joins cells with tabs. An empty cell further on keeps its place, as in the R10 line, but the
  // first cell must not be empty, since the tab is left out while the string is still empty.
  auto col = [](std::initializer_list<const char*> c) {
    std::string s;
    for (const char* x : c) s += (s.empty() ? "" : "\t") + std::string(x);
    return s;
  };
  write("OM.TRK", col({"1", "101", "3", "ACC1", "R1", "6", "Shipped", "D25020110", "D25020310", "10:11:12", "11", "12"}) +
                      "\r\n" +
                      col({"1", "105", "3", "ACC1", "R10", "6", "", "D25020110", "D25020310", "10:11:12", "11", "12"}) +
                      "\r\n" + col({"1", "201", "3", "ACC2", "R1", "6", "S", "D25020110", "D25020310", "x", "11", "12"}) +
                      "\r\n" + col({"too", "short"}) + "\r\n");
  ASSERT_TRUE(convertomegatrack("ACC1", folder + "OM.TRK"));
  // The file is rewritten in place. The line of ACC2 and the one with two cells are dropped, the
  // text Shipped becomes Z and the empty one P, and the time loses its colons.
  EXPECT_EQ(read("OM.TRK"), "R1,101,Z,04022025," + jobstatustext(99) + ",030225,101112,N,N\r\n" +
                                "R10,105,P,04022025," + jobstatustext(1) + ",030225,101112,N,N\r\n");
  // The import reads the eight-digit date of a converted line as the same day.
  write("ACC1.TRK", col({"1", "101", "3", "ACC1", "R1", "6", "X", "D25020110", "D25020310", "101112", "11", "12"}) + "\r\n");
  ASSERT_TRUE(UpdateTracking(q(), "ACC1"));
  // The X in the seventh cell ends as status 13, and the date 04022025 of the converted line is
  // stored as 250204.
  EXPECT_EQ(row(101).substr(0, 10), "13|250204|");
  EXPECT_TRUE(logged("Omega tracking file = "));

  openmodule();
  // The only line belongs to ACC2, so nothing is left to convert for ACC1. The import logs that
  // and still returns true.
  write("ACC1.TRK", col({"1", "201", "3", "ACC2", "R1", "6", "S", "D25020110", "D25020310", "x", "11", "12"}) + "\r\n");
  ASSERT_TRUE(UpdateTracking(q(), "ACC1"));
  EXPECT_TRUE(logged("Failed to convert Omega track = " + folder + "ACC1.TRK"));
}

TEST_F(Tracking, RheinExport) {
  q().Usersessiondata->Labname = "RHEIN optics";
  // The two heading lines are passed over and the last line is too short to use. The order text
  // gives the status: shipped 99, cancelled 13, anything else such as Packed 1. Dates come year
  // first, with or without a time after "T", so 2025-02-05T10:00 becomes 05022025 and is stored as
  // 250205.
  write("ACC1.TRK",
        "heading\r\nheading\r\n"
        "1\t101\t3\tR1\tOrder shipped\t6\t09:08:07\t2025-02-05T10:00\r\n"
        "1\t105\t3\tR10\tOrder cancelled\t6\t090807\t2025-02-06\r\n"
        "1\t104\t3\t12345\tPacked\t6\t0908\t2025-02-07\r\n"
        "1\t104\t3\t12345\n");
  ASSERT_TRUE(UpdateTracking(q(), "ACC1"));
  EXPECT_TRUE(logged("Rhein tracking file = "));
  EXPECT_EQ(row(101), "99|250205|R1,101,Z,05022025,Order shipped,05022025,090807,N,N");
  EXPECT_EQ(row(105).substr(0, 10), "13|250206|");
  EXPECT_EQ(row(104).substr(0, 9), "1|250207|");
}

TEST_F(Tracking, BatchesOfAHundred) {
  std::string text;
  // 150 is no multiple of a hundred, so the remaining 50 updates have to be written as well once
  // the full hundred is done.
  for (int i = 0; i < 150; ++i) {
    addrow(1000 + i, "ACC3", "B" + std::to_string(i), 1, "250101100000");
    text += "B" + std::to_string(i) + ",x,Z,01/02/25,Sent\r\n";
  }
  write("ACC3.TRK", text);
  ASSERT_TRUE(UpdateTracking(q(), "ACC3"));
  EXPECT_EQ(count("orders", "AccountNo = 'ACC3' AND OrderStatus = 99 AND ReceivedDate = '250201'"), 150);
}

TEST_F(Tracking, OrdersKeyedByEntryStamp) {
  // OrderID is the account padded to ten characters followed by the entry stamp. The row is
  // inserted directly to have exactly that key, and with UseEnteredasOrderid set the import must
  // find and update it by the same key.
  conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate) VALUES "
               "(301, 'ACC4      250101100000', 'ACC4', 'E1', 1, '250101100000')");
  o().UseEnteredasOrderid = true;
  write("ACC4.TRK", "E1,301,Z,01/02/25,Sent\r\n");
  ASSERT_TRUE(UpdateTracking(q(), "ACC4"));
  EXPECT_EQ(row(301), "99|250201|E1,301,Z,01/02/25,Sent");
}

// Each import drops the module's connection when it is done, but never the program's own: a
// module bound over a database the program opened and closed brings that connection back for
// the import, and drops what it opened itself again.
TEST_F(Tracking, ImportsAfterTheConnectionWasDropped) {
  EXPECT_FALSE(dm->DropConnection());  // the program's connection stays the program's
  EXPECT_TRUE(dm->SQLConnected());
  // The program closes its own connection here, which leaves the module bound to a database that
  // is not open.
  db->close();
  EXPECT_FALSE(dm->SQLConnected());
  write("ACC1.TRK", "R1,101,Z,01/02/25,Sent\r\n");
  ASSERT_TRUE(UpdateTracking(q(), "ACC1")) << dm->sqlerrorlist.Text();
  EXPECT_EQ(row(101), "99|250201|R1,101,Z,01/02/25,Sent");
  EXPECT_FALSE(dm->SQLConnected());  // dropped again by the import
  // A second import straight after the first shows that the cycle of restoring and dropping can be
  // repeated.
  write("ACC1.TRK", "R10,105,?,02/02/25,Query\r\n");
  ASSERT_TRUE(UpdateTracking(q(), "ACC1")) << dm->sqlerrorlist.Text();
  EXPECT_EQ(row(105), "14|250202|R10,105,?,02/02/25,Query");
  EXPECT_FALSE(exists("ACC1.TRK"));
  EXPECT_TRUE(dm->RestoreConnection());
  // After a restore the module's three database objects must be there again, not just the
  // connection.
  EXPECT_TRUE(dm->DBOrder && dm->DBSetting && dm->DBJobs);
}

TEST_F(Tracking, WithoutTheDatabaseTheFileStays) {
  write("ACC1.TRK", "R1,101,Z,01/02/25,Sent\r\n");
  (void)dm->DropConnection();
  // Dropping the module's connection is not enough, as the import could go on over the program's
  // open one; that has to be closed before its port is changed.
  db->close();
  // Runs backwards because deleting an entry moves the later ones down, and a forward loop would
  // step over the next one.
  for (int i = db->params.Count() - 1; i >= 0; --i)
    if (db->params[i].rfind("port=", 0) == 0) db->params.Delete(i);
  db->params.Add("port=1");  // the server out of reach
  layer->sleeps.clear();
  EXPECT_FALSE(UpdateTracking(q(), "ACC1"));
  // The sleeps lie between the rounds, so two of them mean three attempts. They are recorded by
  // the test layer, and the list was cleared above so that only this import counts.
  EXPECT_EQ(layer->sleeps.size(), 2u);  // three rounds
  // The file must survive a failed import, since it is still the only record of these lines and a
  // later import can pick it up. No not-found file is written either, as nothing was looked up.
  EXPECT_TRUE(exists("ACC1.TRK"));
  EXPECT_FALSE(exists("ACC1.NFT"));
  EXPECT_EQ(row(101), "0||");
}

// With no tracking file to read the import returns false, and neither the order nor the folder
// changes.
TEST_F(Tracking, MissingFileChangesNothing) {
  EXPECT_FALSE(UpdateTracking(q(), "ACC1", "  "));
  EXPECT_EQ(row(101), "0||");
  EXPECT_FALSE(exists("ACC1.NFT"));
}

TEST_F(Tracking, HostileNamesTouchNothingOutside) {
  // Lies one level above the tracking folder, just where "../ACC1" would lead. Its line is valid,
  // so reading it would show as status 99 on order 101.
  const std::string outside = layer->temp.path() + "files/ACC1.TRK";
  std::ofstream(outside, std::ios::binary) << "R1,101,Z,01/02/25,Sent\r\n";
  // A not-found file outside the folder, which must not be cleared away as a stale one inside it
  // would be.
  std::ofstream(layer->temp.path() + "files/x.NFT", std::ios::binary) << "keep\r\n";
  for (const char* name : {"../ACC1", "..", ".", "sub/../../ACC1", "..\\ACC1"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(UpdateTracking(q(), "ACC1", name));
    // The session list import takes a name as well and has to refuse the same ones.
    TrkToEnteredList(q(), name);
  }
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(layer->temp.path() + "files/x.NFT"));
  EXPECT_EQ(row(101), "0||");
  EXPECT_TRUE(logged("Tracking name refused: ../ACC1"));
}

TEST_F(Tracking, EnteredListFromTheFile) {
  TJobslistobj& jl = *q().JobsEnteredlist;
  jl.ForceDelimMode = true;
  // An entry from before, which must be gone afterwards: the list is replaced, not added to.
  jl.addtolist(9, "OLD", "250101", "", "ACC1", "", "", 1, 0, 0, 0, "", "", "");
  // S000123 loses its S and the leading zeros and becomes 123. The status letter counts without
  // case, so z gives 99, while an unknown letter such as a gives 0. The last line has five fields
  // instead of six and is left out, hence three entries.
  write("ACC1.TRK",
        "S000123,L1,z,01/02/2025,Sent,030225\r\n"
        "R2,L2,a,04/02/2025,x,050225\r\n"
        "R3,L3,P,06/02/2025,x,070225\r\n"
        "short,L4,Z,01/02/2025,x\r\n");
  TrkToEnteredList(q(), "ACC1");
  ASSERT_EQ(jl.Count(), 3);
  const struct {
    const char *ref, *status, *entered, *received, *labref;
  } want[] = {{"123", "99", "250201", "250203", "L1"}, {"R2", "0", "250204", "250205", "L2"},
              {"R3", "1", "250206", "250207", "L3"}};
  for (int i = 0; i < 3; ++i) {
    jl.DecodeItem(i);
    EXPECT_EQ(jl.aref, want[i].ref);
    EXPECT_EQ(jl.astatus, want[i].status);
    EXPECT_EQ(jl.aentered, want[i].entered);
    EXPECT_EQ(jl.areceived, want[i].received);
    EXPECT_EQ(jl.aLabRef, want[i].labref);
    EXPECT_EQ(jl.acusno, "ACC1");
  }
  // The displayed list has to be brought in line with the underlying one by the import itself.
  EXPECT_EQ(jl.DisplayList->Lines(), jl.jobslist->Lines());
  // Unlike UpdateTracking, this only reads the file, which stays for the import into the orders.
  EXPECT_TRUE(exists("ACC1.TRK"));
}

TEST_F(Tracking, CancelOrder) {
  CancelOrder(q(), "ACC1", "  ");
  CancelOrder(q(), "ACC1", "NONE");
  // Account and reference are found without regard to case. The blank reference and the unknown
  // one above must cancel nothing, which the count at the end would show.
  CancelOrder(q(), "acc1", "r10");
  EXPECT_EQ(row(105).substr(0, 3), "13|");
  EXPECT_EQ(count("orders", "OrderStatus = 13"), 2);  // 102 was cancelled already
}

}  // namespace
