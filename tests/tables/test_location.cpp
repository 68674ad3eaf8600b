// The location table on the real server, opened through the data application object: keys,
// events of one job within one second, the tracking hand-off once per stored row, the
// selections by day and after a stamp, removal of rows over a year old, and the upgrade of
// older layouts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "base/qzrconvert.h"
#include "platform/datetime.h"
#include "base/zycommon.h"
#include "tests/tables/apptablestest.h"

namespace {

// Every test starts with the tracking settings marked as loaded and the recorder of hand-offs
// emptied, so a recorded call can only come from the test itself. Rows are written through the
// table object the data application holds, with the clock set by hand, since keys and stamps are
// made from it.
class LocationTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    trackingrecorder().calls.clear();
    // The flag is global and outlives the test, so its old value is kept here and put back in
    // TearDown.
    savedloaded_ = trackingsettingsloaded;
    trackingsettingsloaded = true;
  }
  void TearDown() override {
    trackingsettingsloaded = savedloaded_;
    trackingrecorder().calls.clear();
    apptablestest::AppTablesTest::TearDown();
  }
  // Opens the application and then the table, so whatever a test wants to influence at opening,
  // such as the tracking flag or an older table layout, must be set before this call. The
  // reference is to the object that app holds; after CloseLocation fetch it again through app.
  tzylocation& locations() {
    openapp();
    EXPECT_TRUE(app->CheckLocationOpen("ann"));
    return *app->locationobj;
  }
  // Sets the clock that addlocation takes its stamp from: at(2024, 1, 15, 10, 30, 0) gives rows
  // stamped 240115103000.
  void at(int y, int m, int d, int h, int n, int s) {
    layer->setclock(platform::encodedatetime(y, m, d, h, n, s));
  }

 private:
  bool savedloaded_ = false;
};

TEST_F(LocationTest, Keys) {
  struct Case {
    int job;
    std::string datetime, key;
  };
  tzylocation t;
  // A key is always 24 characters here: the job number filled with zeros to 12 digits, then the
  // stamp in capitals, cut or filled with spaces to 12. The 13-digit stamp loses its last digit,
  // and "abc" becomes ABC and nine spaces.
  for (const Case& c :
       {Case{7, "240115103000", "000000000007240115103000"},
        Case{123456789, "2401151030001", "000123456789240115103000"},
        Case{7, "2401", "0000000000072401        "}, Case{7, "abc", "000000000007ABC         "}}) {
    SCOPED_TRACE(c.key);
    t.d.jobnum = c.job;
    t.d.datetime = c.datetime;
    EXPECT_EQ(t.makekey(), c.key);
  }
}

TEST_F(LocationTest, CreatedAndOpened) {
  tzylocation& t = locations();
  EXPECT_EQ(layout("location"),
            "LocationKey varchar(30);Jobnum int(10);DateTime varchar(12);OrderStatus int(5);"
            "Machine varchar(40);Area varchar(20);User varchar(12);Fail varchar(50);");
  EXPECT_EQ(indexes("location"), "PRIMARY:LocationKey:0;Index2:DateTime:1;");
  EXPECT_TRUE(t.ext_track);
  EXPECT_EQ(t.locationip, "10.1.2.3");
  StringList jobs({"1", "2"});
  // With no rows stored the answer is 0 and the list of jobs keeps both entries.
  EXPECT_EQ(t.getlastlocation(jobs), 0);
  EXPECT_EQ(jobs.Count(), 2);
}

TEST_F(LocationTest, RecordsEventsAndHandsOffEachStoredRow) {
  tzylocation& t = locations();
  at(2024, 1, 15, 10, 30, 0);
  // An empty machine name is replaced by the table's locationip, as the stored row shows.
  ASSERT_TRUE(t.addlocation(7, 40, "", "SURF", "ann", ""));
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", LocationKey, Jobnum, DateTime, OrderStatus, Machine, "
                "Area, User) FROM location"),
            "000000000007240115103000|7|240115103000|40|10.1.2.3|SURF|ann");

  // Two more events of job 7 in the same second, another job, and a later second.
  ASSERT_TRUE(t.addlocation(7, 41, "GEN-1", "SURF", "ann", ""));
  // The key of job 7 at 10:30:00 is taken twice by now, so this row gets the suffix -02 after -01.
  // Job 8 needs none, because the job number is part of the key, and neither does the event a
  // second later.
  ASSERT_TRUE(t.addlocation(7, 42, "GEN-1", "SURF", "bob", "Broken"));
  ASSERT_TRUE(t.addlocation(8, 40, "GEN-1", "SURF", "ann", ""));
  at(2024, 1, 15, 10, 30, 1);
  ASSERT_TRUE(t.addlocation(7, 43, "GEN-1", "GLAZE", "ann", ""));
  EXPECT_EQ(one("SELECT GROUP_CONCAT(LocationKey ORDER BY LocationKey SEPARATOR \",\") FROM "
                "location WHERE Jobnum = 7"),
            "000000000007240115103000,000000000007240115103000-01,"
            "000000000007240115103000-02,000000000007240115103001");
  EXPECT_EQ(one("SELECT Fail FROM location WHERE OrderStatus = 42"), "Broken");

  // This is a reference to the recorder's own list, so the size checks further down see calls made
  // after this point. Five rows are stored so far, which makes five calls, in the order of
  // storing.
  const std::vector<tzytrackingrecorder::trackcall>& calls = trackingrecorder().calls;
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[2].status, 42);
  EXPECT_EQ(calls[2].user, "bob");
  EXPECT_EQ(calls[2].jobnum, 7);

  // A row the server refuses is not handed off.
  conn.Execute("ALTER TABLE location ADD CONSTRAINT nobody CHECK (`User` <> \"nobody\")");
  EXPECT_FALSE(t.addlocation(9, 40, "GEN-1", "SURF", "nobody", ""));
  EXPECT_EQ(count("location", "Jobnum = 9"), 0);
  EXPECT_EQ(calls.size(), 5u);
  // The refused row must not stay waiting in the data set, or it could get in the way of the next
  // addlocation.
  EXPECT_FALSE(t.UpdatesPending());

  // Without ext_track nothing is handed off.
  t.ext_track = false;
  ASSERT_TRUE(t.addlocation(10, 40, "GEN-1", "SURF", "ann", ""));
  EXPECT_EQ(calls.size(), 5u);

  // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. Cut to that width it would
  // become job 0, so an exception is expected instead.
  EXPECT_THROW((void)t.addlocation(4294967296LL, 40, "", "", "", ""), std::out_of_range);
  app->CloseLocation();
  tzylocation closed;
  EXPECT_FALSE(closed.addlocation(11, 40, "", "", "", ""));
}

TEST_F(LocationTest, TrackingFollowsTheSettingsAtOpening) {
  trackingsettingsloaded = false;
  EXPECT_FALSE(locations().ext_track);
  at(2024, 1, 15, 10, 30, 0);
  ASSERT_TRUE(app->locationobj->addlocation(7, 40, "M", "A", "ann", ""));
  EXPECT_TRUE(trackingrecorder().calls.empty());

  // Installed in its place, another hand-off receives the rows.
  trackingsettingsloaded = true;
  tzytrackingrecorder mine;
  settrackinghandoff(&mine);
  // ext_track is settled when the table opens, so the changed flag only counts after closing and
  // opening again.
  app->CloseLocation();
  ASSERT_TRUE(app->CheckLocationOpen("ann"));
  ASSERT_TRUE(app->locationobj->addlocation(7, 41, "M", "A", "ann", ""));
  // The recorder is a local object, so the global hand-off has to let go of it before the test
  // ends.
  settrackinghandoff(nullptr);
  EXPECT_EQ(mine.calls.size(), 1u);
  EXPECT_TRUE(trackingrecorder().calls.empty());
}

TEST_F(LocationTest, SelectionsAndRemoval) {
  tzylocation& t = locations();
  t.ext_track = false;
  // Stores two rows on the 13th, three on the 14th and one on the 15th, an hour apart from 8:00.
  // With the row of June 2022 below that makes seven.
  for (const auto& [day, count] : {std::pair{13, 2}, {14, 3}, {15, 1}})
    for (int i = 0; i < count; ++i) {
      at(2024, 1, day, 8 + i, 0, 0);
      ASSERT_TRUE(t.addlocation(100 + day, 40 + i, "M", "A", "ann", ""));
    }
  at(2022, 6, 1, 12, 0, 0);
  ASSERT_TRUE(t.addlocation(1, 40, "M", "A", "ann", ""));
  at(2024, 1, 15, 18, 0, 0);

  EXPECT_EQ(t.loadforaday("240114"), 3);
  EXPECT_EQ(t.loadforaday("240113"), 2);
  EXPECT_EQ(t.loadforaday("240112"), 0);

  struct After {
    std::string stamp;
    bool found;
    int rows;
  };
  // Only rows strictly later than the stamp count, compared as text. After 240114090000 come 10:00
  // that day and 8:00 on the 15th, so two; the short 240115 sorts before 240115080000, so one. The
  // last three stamps, a month old, empty or holding a quote, are turned down before a statement
  // is built.
  for (const After& c : {After{"240114090000", true, 2}, After{"240115", true, 1},
                         After{"240115080000", false, 0}, After{"231215000000", false, -1},
                         After{"", false, -1}, After{"2401140900\" or \"1", false, -1}}) {
    SCOPED_TRACE(c.stamp);
    // Loads an empty selection first, so that rows left by the previous case cannot pass for this
    // one's result.
    t.runsql("select * from location where 1>1");
    EXPECT_EQ(t.readafter2(c.stamp), c.found);
    if (c.rows >= 0) {
      EXPECT_EQ(t.numberofrecords(), c.rows);
      EXPECT_EQ(t.savesqlstr.rfind("select * from `location` where `datetime` > '", 0), 0u)
          << t.savesqlstr;
    } else {
      EXPECT_EQ(t.savesqlstr, c.stamp);  // no statement was made
    }
  }

  // Rows of the last 365 days are never removed.
  t.removebefore("230116");  // 364 days back
  EXPECT_EQ(count("location"), 7);
  t.removebefore("");
  // Month 13 and day 40 make no date. As text it sorts after every stored stamp, so using it as a
  // limit would empty the table.
  t.removebefore("991340");
  EXPECT_EQ(count("location"), 7);
  t.removebefore("220115");  // two years back: the older rows go
  EXPECT_EQ(count("location"), 7);
  // Exactly 365 days before the clock's date is the latest limit accepted; it removes the row of 1
  // June 2022, which the limit 220115 was too early to reach.
  t.removebefore("230115");
  EXPECT_EQ(count("location"), 6);
  EXPECT_EQ(count("location", "Jobnum = 1"), 0);
}

TEST_F(LocationTest, OlderLayoutsOnOpening) {
  conn.Execute(
      "CREATE TABLE location (LocationKey VARCHAR(24) NOT NULL, Jobnum INT(10), "
      "DateTime VARCHAR(12), OrderStatus INT(5), Machine VARCHAR(40), Area VARCHAR(20), "
      "User VARCHAR(12), PRIMARY KEY (LocationKey))");
  tzylocation& t = locations();
  EXPECT_EQ(layout("location"),
            "LocationKey varchar(30);Jobnum int(10);DateTime varchar(12);OrderStatus int(5);"
            "Machine varchar(40);Area varchar(20);User varchar(12);Failstr varchar(50);");
  EXPECT_EQ(indexes("location"), "PRIMARY:LocationKey:0;Index2:DateTime:1;");
  at(2024, 1, 15, 10, 30, 0);
  ASSERT_TRUE(t.addlocation(7, 40, "M", "A", "ann", "Chipped"));
  // The second event in the same second has a key of 27 characters, which fits only because
  // opening widened the column from 24 to 30.
  ASSERT_TRUE(t.addlocation(7, 41, "M", "A", "ann", "")) << globaljarerror->errormess;
  // The column added to an older table is called Failstr, not Fail as in a new one, and the text
  // must still reach it.
  EXPECT_EQ(one("SELECT Failstr FROM location WHERE OrderStatus = 40"), "Chipped");

  // An eight-column table is left as it is, whatever its last column is called.
  closezydataapp();
  conn.Execute("DROP TABLE location");
  conn.Execute(
      "CREATE TABLE location (LocationKey VARCHAR(30) NOT NULL, Jobnum INT(10), "
      "DateTime VARCHAR(12), OrderStatus INT(5), Machine VARCHAR(40), Area VARCHAR(20), "
      "User VARCHAR(12), Problem VARCHAR(50), PRIMARY KEY (LocationKey), "
      "INDEX Index2 (DateTime))");
  const std::string before = layout("location");
  // The first opening did alter the table, so only statements from here on may count.
  layer->mark();
  locations();
  EXPECT_EQ(layout("location"), before);
  EXPECT_FALSE(layer->logged("ALTER TABLE"));
}

TEST_F(LocationTest, OneRowAsADelimitedLine) {
  locationdefn d;
  d.locationkey = "000000000007240115103000";
  d.jobnum = 7;
  d.datetime = "240115103000";
  d.orderstatus = 40;
  d.machine = "GEN,1";
  d.Area = "SURF";
  d.user = "ann";
  const std::string sep(1, localelistsep);
  // A field is quoted only when it contains the separator in use, so GEN,1 stays bare unless that
  // is a comma. The empty last field still leaves its separator at the end.
  EXPECT_EQ(d.makecsvline(), "000000000007240115103000" + sep + "7" + sep + "240115103000" + sep +
                                 "40" + sep + (localelistsep == ',' ? "\"GEN,1\"" : "GEN,1") + sep +
                                 "SURF" + sep + "ann" + sep);
}

}  // namespace
