// The dashboard table on the real server, opened through the data application object with
// the cells of a date window: cell keys, and a lookup that returns only the cell asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/tables/apptablestest.h"

namespace {

class DashTest : public apptablestest::AppTablesTest {
 protected:
  void cell(tzydash& t, const std::string& date, const std::string& page, const std::string& row,
            const std::string& col, const std::string& value) {
    t.cleardata();
    t.d.pdate = date;
    t.d.pagestr = page;
    t.d.rowstr = row;
    t.d.colstr = col;
    t.d.valstr = value;
    if (t.getself()) {
      t.readdata();
      t.d.valstr = value;
      ASSERT_TRUE(t.updatedata()) << globaljarerror->errormess;
    } else {
      ASSERT_TRUE(t.adddata()) << globaljarerror->errormess;
    }
  }
};

TEST_F(DashTest, CellKeys) {
  struct Case {
    std::string date, page, row, col, key;
  };
  for (const Case& c : {Case{"240115", "sales", "r1", "c2", "240115SALES R1  C2"},
                        Case{"240115", "sales", "r1", "", "240115SALES R1"},
                        Case{"240115", "salesmonthly", "r1", "", "240115SALESMR1"},
                        Case{"240115", "p", "row12345", "column", "240115P     ROW1COLU"},
                        Case{"", "", "", "", ""}}) {
    SCOPED_TRACE(c.key);
    dashdefn d;
    d.pdate = c.date;
    d.pagestr = c.page;
    d.rowstr = c.row;
    d.colstr = c.col;
    EXPECT_EQ(d.makekey(), c.key);
  }
}

TEST_F(DashTest, OpensTheCellsOfTheWindowAndFindsExactCells) {
  openapp().OpenDash("240301");
  ASSERT_NE(app->dashobj, nullptr);
  tzydash& t = *app->dashobj;
  EXPECT_FALSE(t.refreshonfind);
  EXPECT_EQ(layout("dash"),
            "Key1 char(20);Date char(6);Page char(6);Row char(4);Col char(4);Value varchar(20);");
  cell(t, "240115", "sales", "r1", "c2", "41");
  cell(t, "240115", "sales", "r1", "", "40");
  cell(t, "240115", "sales", "r3", "", "12");
  cell(t, "231229", "sales", "r1", "", "7");  // 63 days before the window's end
  cell(t, "231230", "sales", "r1", "", "8");  // 62 days before
  cell(t, "240302", "sales", "r1", "", "9");
  EXPECT_EQ(one("SELECT Key1 FROM dash WHERE Value = \"41\""), "240115SALES R1  C2");

  struct Case {
    std::string date, page, row, col, value;
  };
  for (const Case& c :
       {Case{"240115", "Sales", "R1", "C2", "41"}, Case{"240115", "sales", "r1", "", "40"},
        Case{"240115", "sales", "r2", "", ""},    // the search stops on r3
        Case{"240115", "sales", "r1", "c1", ""},  // and here on c2
        Case{"240116", "sales", "r1", "", ""}}) {
    SCOPED_TRACE(c.date + c.page + c.row + c.col);
    EXPECT_EQ(t.finddash(c.date, c.page, c.row, c.col), c.value);
  }

  // Two pages with the same first six characters share their cells.
  cell(t, "240115", "salesweek", "r9", "", "1");
  cell(t, "240115", "salesweekend", "r9", "", "2");
  EXPECT_EQ(t.finddash("240115", "salesweek", "r9", ""), "2");
  EXPECT_EQ(count("dash", "`Row` = \"r9\""), 1);

  // The window: the 62 days up to the given day.
  closezydataapp();
  openapp().OpenDash("240301");
  std::vector<std::string> dates;
  app->dashobj->WhileNotEOF([&] { dates.push_back(app->dashobj->getfield(1)); });
  EXPECT_EQ(std::count(dates.begin(), dates.end(), "231229"), 0);
  EXPECT_EQ(std::count(dates.begin(), dates.end(), "231230"), 1);
  EXPECT_EQ(std::count(dates.begin(), dates.end(), "240302"), 0);
  EXPECT_EQ(dates.size(), 5u);
}

}  // namespace
