// Stock snapshots on the real server: week and month ids at year ends, the calendar lists,
// snapshots of weeks and months made from the movement table (twice giving the same rows),
// short weeks, large levels, the upgrade of an older layout, the periods-made file, and the
// weekly demand and level with their default end date, paging, filter and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/qzrfiles.h"
#include "base/zycommon.h"
#include "platform/scopedprovider.h"
#include "tables/zyinvsnap.h"
#include "tables/zyinvtx.h"
#include "tests/tables/apptablestest.h"

namespace {

using platform::encodedatetime;

// Each test builds only the tables it needs: opentx() for the movements that makesnap() reads,
// opensnap() for the snapshots themselves. Expected rows follow from the clock SetUp() fixes, so a
// test that wants another calendar moves the clock before it calls opensnap().
class InvSnapTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    db = makedatabase();
    // Wednesday 8 January 2025.
    layer->setclock(encodedatetime(2025, 1, 8, 10, 0, 0));
    // The weekly demand and level files are written under this global folder, so it points at a
    // temporary directory here.
    masterdatafolder = layer->temp.mkdir("master");
  }
  // Both tables go before the base class takes down what they were opened on. The message pump is
  // cleared because a test may have left in it a lambda that refers to a local variable of that
  // test.
  void TearDown() override {
    s.reset();
    tx.reset();
    commonmessagepump = nullptr;
    apptablestest::AppTablesTest::TearDown();
  }
  // Uses EXPECT since a fatal gtest assertion can only stand in a function returning void; a
  // failed open is therefore reported and the test still runs on.
  tzyinvsnap& opensnap() {
    s = std::make_unique<tzyinvsnap>();
    EXPECT_TRUE(s->createinvsnaptable(*db));
    EXPECT_TRUE(s->openprimary(dbname)) << globaljarerror->errormess;
    return *s;
  }
  tzyinvtx& opentx() {
    tx = std::make_unique<tzyinvtx>();
    EXPECT_TRUE(tx->createinvtxtable(*db));
    EXPECT_TRUE(tx->openprimary(dbname)) << globaljarerror->errormess;
    return *tx;
  }
  // Needs opentx() first, as tx is null until then. A failed ASSERT here ends only this helper,
  // not the test that called it. The stamp is yymmddhhmmss, the form in which the period bounds
  // are compared.
  void move(const std::string& code, char16_t type, int qty, int level, const std::string& stamp) {
    tx->cleardata();
    tx->d.prodcode = code;
    tx->d.txtype = type;
    tx->d.Txnum = 1;
    tx->d.Qty = qty;
    tx->d.NewLevel = level;
    tx->d.DateTime = stamp;
    ASSERT_TRUE(tx->adddata()) << code << " " << stamp;
  }
  // Stores a snapshot row directly, without movements or makesnap(). The key is not set here: it
  // comes from product and period, so "S-OLD" with "W2501" is stored as "S-OLDW2501".
  void snaprow(const std::string& code, const std::string& period, int issue, int closing = 0,
               const std::string& closed = "") {
    s->cleardata();
    s->d.prodcode = code;
    s->d.period = period;
    s->d.issue = issue;
    s->d.closing = closing;
    s->d.closedatetime = closed;
    ASSERT_TRUE(s->adddata()) << code << period;
  }
  // "Keycode Issue Order Receive Reject Closing Closedatetime;" for the period's rows.
  std::string rows(const std::string& period) {
    // Read by SQL over conn and not through the table's own cursor, so the tests compare what the
    // server holds. Order is a reserved word and needs its backquotes.
    const auto r = conn.Query(
        "SELECT Keycode, Issue, `Order`, Receive, Reject, Closing, Closedatetime FROM inv_snap "
        "WHERE Period = " + q(period) + " ORDER BY Keycode");
    std::string out;
    for (int i = 0; i < r.RowCount(); ++i) {
      // An empty Closedatetime still gets its separating blank, which is why expected rows without
      // a closing time end in " ;".
      for (int c = 0; c < 7; ++c) out += (c ? " " : "") + r.Text(i, c);
      out += ";";
    }
    return out;
  }
  // Copied into a sorted map so that comparisons don't depend on the order in which the list keeps
  // its names.
  static std::map<std::string, std::string> entries(const tnamevaluelist& nv) {
    return {nv.dict.begin(), nv.dict.end()};
  }
  std::unique_ptr<tzyinvsnap> s;
  std::unique_ptr<tzyinvtx> tx;
};

TEST(InvSnapIds, WeeksMonthsAndStarts) {
  struct idcase {
    const char* day;
    const char* week;
    const char* month;
  };
  // A week id joins the day's own calendar year to its ISO week number, so the days around New
  // Year don't follow the ISO year. 30 December 2024 lies in ISO week 1 of 2025 and gives W2401; 1
  // January 2027 lies in week 53 of 2026 and gives W2753.
  for (const idcase& c : {idcase{"241230", "W2401", "M2412"}, idcase{"270101", "W2753", "M2701"},
                          idcase{"250315", "W2511", "M2503"}, idcase{"210103", "W2153", "M2101"},
                          idcase{"201231", "W2053", "M2012"}, idcase{"250105", "W2501", "M2501"}}) {
    EXPECT_EQ(tzyinvsnap::findweekid(c.day), c.week) << c.day;
    EXPECT_EQ(tzyinvsnap::findmonthid(c.day), c.month) << c.day;
  }
  // The clock, given back as it was when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock{
      platform::clockslot(), platform::fixedlocalclock(encodedatetime(2025, 6, 4, 9, 0, 0))};
  struct startcase {
    const char* id;
    const char* monday;
  };
  // This is not the inverse of findweekid(): W2401 starts on 1 January 2024, although 30 December
  // 2024 has that id too. Ids that name no ISO week, such as W2753 (2027 has 52 weeks), week 00 or
  // text without a number, give the clock's own day, here a Wednesday, and not its Monday.
  for (const startcase& c : {startcase{"W2401", "240101"}, startcase{"W2501", "241230"},
                             startcase{"W2653", "261228"}, startcase{"W2053", "201228"},
                             startcase{"W2753", "250604"}, startcase{"W2400", "250604"},
                             startcase{"WXX01", "250604"}, startcase{"W", "250604"}})
    EXPECT_EQ(tzyinvsnap::startofweekid(c.id), c.monday) << c.id;
}

TEST_F(InvSnapTest, CalendarWalk) {
  tzyinvsnap& t = opensnap();
  // 1 January 2024 (a Monday) to 4 January 2026 (a Sunday): 105 whole weeks.
  ASSERT_EQ(t.weeknodaylist.Count(), 105);
  // Weeks run newest first, and the days within each run from Sunday back to Monday.
  EXPECT_EQ(t.weeknodaylist[0], "2601=260104:260103:260102:260101:251231:251230:251229");
  EXPECT_EQ(t.weeknodaylist.Values("2501"), "250105:250104:250103:250102:250101:241231:241230");
  EXPECT_EQ(t.weeknodaylist[104], "2401=240107:240106:240105:240104:240103:240102:240101");
  EXPECT_EQ(t.dayweeknolist[0], "260104=2601");
  // The two lists differ at the year end: 30 December 2024 stands among the days of 2501 in
  // weeknodaylist, but maps to 2401 here, by its own calendar year.
  EXPECT_EQ(t.dayweeknolist.Values("241230"), "2401");
  EXPECT_EQ(t.weeknonv.getvalue("W2401"), "0");  // fixed by 1 January 2024, not 30 December
  EXPECT_EQ(t.weeknonv.getvalue("W2440"), "39");
  // Positions run on across the year end: 2024 has 52 ISO weeks, numbered 0 to 51, so the first
  // week of 2025 is 52.
  EXPECT_EQ(t.weeknonv.getvalue("W2501"), "52");
  EXPECT_EQ(t.weeknonv.getvalue("W2502"), "53");
}

// Checks that both edges of the week count, Monday 00:00:00 and Sunday 23:59:59, while the
// movements just outside don't. L-ABC issues 3 + 2 = 5, and its closing level 7 is that of the
// latest movement in the week.
TEST_F(InvSnapTest, WeekSnapshotTotalsAndRepeat) {
  opentx();
  tzyinvsnap& t = opensnap();
  // Week 2 of 2025: Monday 6 to Sunday 12 January.
  move("L-abc", u'I', 3, 7, "250106000000");
  move("L-abc", u'I', 2, 5, "250107100000");
  move("L-abc", u'R', 10, 15, "250108100000");
  move("L-abc", u'C', 7, 7, "250112235959");
  move("L-abc", u'I', 1, 6, "250113000000");  // the next week
  move("L-abc", u'I', 4, 9, "250105235959");  // the week before
  move("F-X1", u'O', 4, 0, "250109080000");
  move("F-X1", u'J', 1, 123456, "250110080000");
  ASSERT_TRUE(tx->forceflush());
  int pumps = 0;
  commonmessagepump = [&] { ++pumps; };
  const std::string expected =
      "F-X1W2502 0 4 0 1 123456 250110080000;L-ABCW2502 5 0 10 0 7 250112235959;";
  // The second round must replace the rows of the first: added on top, the issues of L-ABC would
  // come to 10.
  for (int round = 0; round < 2; ++round) {
    // Starts with text in it to show that makesnap() leaves the progress label empty when it ends.
    std::string progresslab = "x";
    EXPECT_TRUE(t.makesnap(*tx, "W2502", progresslab)) << globaljarerror->errormess;
    EXPECT_EQ(progresslab, "");
    EXPECT_EQ(rows("W2502"), expected) << round;
  }
  EXPECT_GE(pumps, 4);
  // Read back through the record: a level beyond five digits is kept whole.
  ASSERT_EQ(t.loadscope("W2502"), 2);
  t.gotofirst();
  t.readdata();
  EXPECT_EQ(t.d.keycode, "F-X1W2502");
  EXPECT_EQ(t.d.closing, 123456);
  EXPECT_EQ(t.d.order, 4);
}

TEST_F(InvSnapTest, MonthsEmptyPeriodsAndShortWeeks) {
  opentx();
  // Two movements lie inside February and two a second or less outside it, so M2502 issues 2 + 5 =
  // 7 and closes at 3, the level at 23:59:59 on the 28th.
  move("S-abc", u'I', 2, 8, "250201000000");
  move("S-abc", u'I', 5, 3, "250228235959");
  move("S-abc", u'I', 7, 1, "250301000000");
  move("S-abc", u'I', 9, 1, "250131235959");
  ASSERT_TRUE(tx->forceflush());
  // Built in 2026: the walk stops at Wednesday 1 January 2025, so week 1 of 2025 is short.
  layer->setclock(encodedatetime(2026, 3, 2, 10, 0, 0));
  tzyinvsnap& t = opensnap();
  std::string progresslab;
  EXPECT_TRUE(t.makesnap(*tx, "M2502", progresslab));
  EXPECT_EQ(rows("M2502"), "S-ABCM2502 7 0 0 0 3 250228235959;");

  snaprow("S-OLD", "W2503", 1);
  snaprow("S-OLD", "W2501", 1);
  EXPECT_TRUE(t.makesnap(*tx, "W2503", progresslab));  // no movements: old rows go
  EXPECT_EQ(rows("W2503"), "");
  EXPECT_EQ(t.weeknodaylist.Values("2501"), "250105:250104:250103:250102:250101");
  EXPECT_TRUE(t.makesnap(*tx, "W2501", progresslab));  // short week: nothing done
  EXPECT_EQ(rows("W2501"), "S-OLDW2501 1 0 0 0 0 ;");
  // A period that begins with neither W nor M is answered with true as well, so the result alone
  // doesn't tell that a snapshot was made.
  EXPECT_TRUE(t.makesnap(*tx, "X2501", progresslab));
}

TEST_F(InvSnapTest, OlderLayoutWidenedOnOpen) {
  // The table must exist before opensnap() so that the open meets the narrow columns. Closing is
  // text here, and the three rows cover a number of full width, an empty text and NULL; the last
  // two must read as 0 once the column is an integer.
  conn.Execute(
      "CREATE TABLE inv_snap (`Keycode` VARCHAR(20) NOT NULL, `Product` VARCHAR(20) NULL, "
      "`Period` CHAR(5) NULL, `Issue` INT(5) DEFAULT 0, `Order` INT(5) DEFAULT 0, "
      "`Receive` INT(5) DEFAULT 0, `Reject` INT(5) DEFAULT 0, `Adjust` INT(5) DEFAULT 0, "
      "`Closing` CHAR(5) NULL, `Closecost` FLOAT DEFAULT 0, `Closedatetime` VARCHAR(12) NULL, "
      "PRIMARY KEY (`Keycode`))");
  conn.Execute("INSERT INTO inv_snap (Keycode, Product, Period, Closing) VALUES "
               "('L-AW2501', 'L-A', 'W2501', '-9999'), ('L-BW2501', 'L-B', 'W2501', ''), "
               "('L-CW2501', 'L-C', 'W2501', NULL)");
  tzyinvsnap& t = opensnap();
  EXPECT_TRUE(t.TableOpen);
  EXPECT_EQ(layout("inv_snap").substr(0, 43), "Keycode varchar(45);Product varchar(40);Per");
  EXPECT_NE(layout("inv_snap").find("Closing int(11);"), std::string::npos) << layout("inv_snap");
  EXPECT_NE(indexes("inv_snap").find("Index2:Product:1;"), std::string::npos);
  EXPECT_EQ(rows("W2501"), "L-AW2501 0 0 0 0 -9999 ;L-BW2501 0 0 0 0 0 ;L-CW2501 0 0 0 0 0 ;");
  // Eight characters with the sign, more than the old CHAR(5) column could hold.
  snaprow("L-D", "W2501", 0, -1234567);
  EXPECT_NE(rows("W2501").find("L-DW2501 0 0 0 0 -1234567 ;"), std::string::npos);
}

TEST_F(InvSnapTest, CreatedLayoutAndKeys) {
  tzyinvsnap& t = opensnap();
  EXPECT_EQ(layout("inv_snap"),
            "Keycode varchar(45);Product varchar(40);Period char(5);Issue int(5);Order int(5);"
            "Receive int(5);Reject int(5);Adjust int(5);Closing int(11);Closecost float;"
            "Closedatetime varchar(12);");
  // The key is the product in capitals plus a period brought to exactly five characters: a shorter
  // one is filled with dots and a longer one cut. With a 40 character product that makes the 45 of
  // Keycode.
  for (const auto& [period, key] : std::map<std::string, std::string>{
           {"W2401", "L-ABCW2401"}, {"m2503", "L-ABCM2503"}, {"W1", "L-ABCW1..."},
           {"W240155", "L-ABCW2401"}}) {
    t.cleardata();
    t.d.prodcode = "l-abc";
    t.d.period = period;
    EXPECT_EQ(t.makekey(), key) << period;
  }
}

TEST_F(InvSnapTest, LatestWeekPerProductAndEntries) {
  tzyinvsnap& t = opensnap();
  snaprow("L-A", "W2450", 1);
  snaprow("L-A", "W2502", 2);
  snaprow("L-A", "W2505", 3);  // after the week asked for
  snaprow("L-A", "M2501", 4);
  snaprow("F-\"Q", "W2449", 5);
  snaprow("F-\"Q", "W2501", 6);
  StringList codes;
  // 10 January 2025 falls in W2502, so for each product the latest week row up to W2502 is taken;
  // month rows don't count. An empty filter takes all products, otherwise it is a LIKE pattern.
  t.findlastentryforaweek("250110", "", &codes);
  codes.Sort();
  EXPECT_EQ(codes.CommaText(), "\"F-\"\"QW2501\",L-AW2502");
  // The list passed in is replaced, not added to: the F- key found by the call before is gone.
  t.findlastentryforaweek("250110", "L-%", &codes);
  EXPECT_EQ(codes.CommaText(), "L-AW2502");
  // With a list passed in, only keys are delivered and the cursor holds no rows; loadentries()
  // then fetches the rows for those keys.
  EXPECT_EQ(t.numberofrecords(), 0);
  codes.Add("F-\"QW2501");
  ASSERT_TRUE(t.loadentries(codes, "ann"));
  EXPECT_EQ(t.numberofrecords(), 2);
  ASSERT_TRUE(t.getlastentrybefore("W2502"));
  EXPECT_EQ(t.numberofrecords(), 2);  // L-AW2502 and F-"QW2501 (month rows sort first)
}

TEST_F(InvSnapTest, PeriodsMadeFile) {
  tzyinvsnap& t = opensnap();
  const std::string folder = layer->temp.mkdir("snaps");
  t.loadconfig(folder);
  EXPECT_EQ(t.snapsfilename, folder + "Snapsmade.txt");
  EXPECT_FALSE(t.getconfig("W2501"));
  // With no period held, saving succeeds but creates no file.
  EXPECT_TRUE(t.saveconfig());
  EXPECT_FALSE(std::filesystem::exists(t.snapsfilename));
  t.addconfig("W2501");
  EXPECT_TRUE(t.getconfig("w2501"));
  EXPECT_EQ(readfile(t.snapsfilename), "W2501\r\n");
  // The file is removed so that any further write would show by its return.
  std::filesystem::remove(t.snapsfilename);
  t.addconfig("w2501");  // held already: not written again
  EXPECT_FALSE(std::filesystem::exists(t.snapsfilename));
  // A new period writes the whole held list again, so W2501 is back in the file too and the second
  // object finds both. That object never opens a table, as the periods need only the file.
  t.addconfig("M2501");
  tzyinvsnap other;
  other.loadconfig(folder);
  EXPECT_TRUE(other.getconfig("W2501"));
  EXPECT_TRUE(other.getconfig("M2501"));
}

TEST(InvSnapDates, DefaultEndDateOnEachWeekday) {
  // Monday 6 to Sunday 12 January 2025 all end on Sunday 5 January; the next Monday moves on.
  // The clock, moved day by day and given back as it was when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock{platform::clockslot(), nullptr};
  // The end date is the last Sunday before today, so on Sunday the 12th itself it is still the
  // 5th.
  for (int day = 6; day <= 13; ++day) {
    clock.set(platform::fixedlocalclock(encodedatetime(2025, 1, day, 23, 30, 0)));
    EXPECT_EQ(tzyinvsnap::defaultweekend(), day < 13 ? "250105" : "250112") << day;
  }
}

TEST_F(InvSnapTest, WeeklyDemand) {
  tzyinvsnap& t = opensnap();
  snaprow("L-A", "W2441", 13);
  snaprow("L-A", "W2445", 0);
  snaprow("L-A", "W2452", 26);
  snaprow("L-A", "W2439", 100);  // before the start week
  snaprow("L-A", "W2502", 100);  // after the end week
  snaprow("L-A", "M2412", 100);  // a month
  snaprow("F-B", "W2440", 1);
  snaprow("F-B", "W2501", 12);
  snaprow("S-C", "W2450", 7);
  // The span is the 14 weeks W2440 to W2501, but the total is divided by 13: L-A has 13 + 0 + 26 =
  // 39, giving 3.00, and S-C has 7 / 13, giving 0.54.
  const std::map<std::string, std::string> demand = {
      {"F-B", "1.00"}, {"L-A", "3.00"}, {"S-C", "0.54"}};
  // One number per week, oldest first: the 13 of L-A in W2441 stands second, its 26 in W2452
  // thirteenth. Weeks without a row count as 0.
  const std::map<std::string, std::string> issues = {
      {"F-B", "1:0:0:0:0:0:0:0:0:0:0:0:0:12:"},
      {"L-A", "0:13:0:0:0:0:0:0:0:0:0:0:26:0:"},
      {"S-C", "0:0:0:0:0:0:0:0:0:0:7:0:0:0:"}};
  // Small pages split the rows of one product over several reads; the totals must not depend on
  // where a page ends.
  for (int page : {10000, 2, 1}) {
    SCOPED_TRACE(page);
    t.weeklypagesize = page;
    tnamevaluelist nv, nvissues;
    // An entry left from earlier use must be gone after the call.
    nv.setnamevalue("old", "1");
    std::filesystem::remove(tzyinvsnap::findweeklydemandfilename());
    // The empty end date stands for defaultweekend(), 250105 by this clock. The last argument asks
    // for the issue histories.
    t.calcweeklydemand("", "", nv, &nvissues, true);
    EXPECT_EQ(entries(nv), demand);
    EXPECT_EQ(entries(nvissues), issues);
    EXPECT_EQ(readfile(masterdatafolder + "Weeklydemand.txt"),
              "F-B=1.00\r\nL-A=3.00\r\nS-C=0.54\r\n");
  }
  ASSERT_EQ(t.weeklydemandweekslist.Count(), 14);
  EXPECT_EQ(t.weeklydemandweekslist[0], "241006");
  EXPECT_EQ(t.weeklydemandweekslist[13], "250105");

  // A filter: only its codes, no file.
  std::filesystem::remove(tzyinvsnap::findweeklydemandfilename());
  tnamevaluelist nv, nvissues;
  t.calcweeklydemand("L-", "250105", nv, &nvissues, false);
  EXPECT_EQ(entries(nv), (std::map<std::string, std::string>{{"L-A", "3.00"}}));
  EXPECT_EQ(nvissues.count(), 0);
  EXPECT_FALSE(std::filesystem::exists(tzyinvsnap::findweeklydemandfilename()));

  // Without the average only the histories are kept.
  t.weeklydemandcalc.usedefault = false;
  // The call puts 13 in place of a week count of 0, as the last check shows, so the history still
  // covers its 14 weeks.
  t.weeklydemandcalc.weekstoconsider = 0;
  t.calcweeklydemand("S-", "250105", nv, &nvissues, true);
  EXPECT_EQ(nv.count(), 0);
  EXPECT_EQ(nvissues.getvalue("S-C"), "0:0:0:0:0:0:0:0:0:0:7:0:0:0:");
  EXPECT_EQ(t.weeklydemandcalc.weekstoconsider, 13);
}

TEST_F(InvSnapTest, WeeklyLevel) {
  tzyinvsnap& t = opensnap();
  // The level list holds 27 weeks, W2427 to W2501, so this row falls just before the first of
  // them.
  snaprow("L-A", "W2426", 0, 50, "240628100000");  // before the 26 weeks
  snaprow("L-A", "W2430", 0, 40, "240725100000");
  snaprow("L-A", "W2450", 0, 30, "241212100000");
  snaprow("F-B", "W2501", 0, 123456, "250104100000");
  snaprow("F-B", "W2502", 0, 9, "250110100000");  // after the end
  for (int page : {10000, 1}) {
    t.weeklypagesize = page;
    tnamevaluelist nv;
    std::string last = "x";
    t.calcweeklylevel("", "", nv, last);
    // The level is the closing of each product's latest week in range, not a sum: L-A gives 30
    // from W2450 and not 40 from W2430.
    EXPECT_EQ(entries(nv),
              (std::map<std::string, std::string>{{"F-B", "123456"}, {"L-A", "30"}}));
    // The latest closing time among the rows used, over all products; the later one in W2502 lies
    // past the end date.
    EXPECT_EQ(last, "250104100000");
    EXPECT_EQ(readfile(masterdatafolder + "Weeklylevel.txt"), "F-B=123456\r\nL-A=30\r\n");
  }
  EXPECT_EQ(t.weeklydemandweekslist.Count(), 27);
  tnamevaluelist nv;
  std::string last;
  // Without the default no levels are delivered, but the latest closing time is still found, here
  // among the L- rows up to Sunday 15 December.
  t.weeklydemandcalc.usedefault = false;
  t.calcweeklylevel("L-", "241215", nv, last);
  EXPECT_EQ(nv.count(), 0);
  EXPECT_EQ(last, "241212100000");
}

}  // namespace
