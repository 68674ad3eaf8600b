// The working-day calendar on the real server, created and opened with the database by the
// data application object: day numbers as text, days between dates both ways, the date of a
// working day and the working day a weekend date belongs to.
#include <gtest/gtest.h>

#include "tests/tables/apptablestest.h"

namespace {

class WorkingDayTest : public apptablestest::AppTablesTest {
 protected:
  // Fri 5 Jan 2024 is day 100; Sat 6, Sun 7 and Mon 8 carry 101 (the weekend belongs to the
  // Monday), Tue 9 is 102.
  tzyworkingday& calendar() {
    openapp();
    tzyworkingday* w = getworkingdayobj();
    EXPECT_NE(w, nullptr);
    for (const auto& [date, day] : {std::pair{"240105", 100},
                                    {"240106", 101},
                                    {"240107", 101},
                                    {"240108", 101},
                                    {"240109", 102}})
      EXPECT_TRUE(w->setworkingday(date, day));
    return *w;
  }
};

TEST_F(WorkingDayTest, DayNumbersAsText) {
  struct Case {
    int day;
    std::string text;
  };
  for (const Case& c :
       {Case{42, "000042"}, Case{0, "000000"}, Case{999999, "999999"}, Case{1234567, "1234567"}}) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(tzyworkingday::daynotostr(c.day), c.text);
  }
}

TEST_F(WorkingDayTest, CreatedAndOpenedWithTheDatabase) {
  openapp();
  ASSERT_NE(getworkingdayobj(), nullptr);
  EXPECT_EQ(getworkingdayobj(), app->workingdayobj.get());
  EXPECT_TRUE(app->workingdayobj->TableOpen);
  EXPECT_FALSE(app->workingdayobj->refreshonfind);
  EXPECT_EQ(layout("workingday"), "YYMMDD char(6);Workingday char(6);");
  EXPECT_EQ(indexes("workingday"), "PRIMARY:YYMMDD:0;Index 2:Workingday:1;");
}

TEST_F(WorkingDayTest, StoredAsSixDigits) {
  tzyworkingday& w = calendar();
  EXPECT_EQ(
      one("SELECT GROUP_CONCAT(CONCAT(YYMMDD, \"=\", Workingday) ORDER BY YYMMDD) FROM workingday"),
      "240105=000100,240106=000101,240107=000101,240108=000101,240109=000102");
  // A number written as text is normalised too; a date changed keeps its one row.
  w.d = {"240110", "7"};
  ASSERT_TRUE(w.adddata());
  EXPECT_EQ(one("SELECT Workingday FROM workingday WHERE YYMMDD = \"240110\""), "000007");
  ASSERT_TRUE(w.setworkingday("240110", 103));
  EXPECT_EQ(one("SELECT Workingday FROM workingday WHERE YYMMDD = \"240110\""), "000103");
  EXPECT_EQ(count("workingday"), 6);
  EXPECT_EQ(w.findworkingday("240110"), "000103");
}

TEST_F(WorkingDayTest, LookupsBothWays) {
  tzyworkingday& w = calendar();
  struct Between {
    std::string from, to;
    int days;
  };
  for (const Between& c : {Between{"240105", "240108", 1}, Between{"240108", "240105", -1},
                           Between{"240105", "240109", 2}, Between{"240106", "240108", 0},
                           Between{"240105120000", "240109083000", 2},
                           Between{"240104", "240105", 100},  // an unknown date counts as 0
                           Between{"240105", "240301", -100}}) {
    SCOPED_TRACE(c.from + " to " + c.to);
    EXPECT_EQ(w.findworkdaysbetween(c.from, c.to), c.days);
  }
  EXPECT_EQ(w.findworkingday("240105"), "000100");
  EXPECT_EQ(w.findworkingday("240104"), "");

  // The date of a working day is the latest date carrying its number.
  EXPECT_EQ(w.finddateofworkingday(101), "240108");
  EXPECT_EQ(w.finddateofworkingday(100), "240105");
  EXPECT_EQ(w.finddateofworkingday(99), "");
  EXPECT_FALSE(w.primaryopened);

  // A weekend date belongs to the next working day.
  struct For {
    std::string date, workingday;
  };
  for (const For& c : {For{"240106", "240108"}, For{"240107", "240108"}, For{"240108", "240108"},
                       For{"240105", "240105"}, For{"240111", ""}}) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(w.findworkingdayfor(c.date), c.workingday);
  }
  // Dates come from the cache while the table is open on the number; a date not cached
  // reopens it on the date.
  EXPECT_EQ(w.findworkingday("240109"), "000102");
  EXPECT_FALSE(w.primaryopened);
  EXPECT_EQ(w.findworkingday("240301"), "");
  EXPECT_TRUE(w.primaryopened);
  w.d.yymmdd = "240107";
  EXPECT_TRUE(w.getself());
  w.d.yymmdd = "240104";
  EXPECT_FALSE(w.getself());
}

}  // namespace
