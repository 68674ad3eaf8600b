// The chase and message tables on the real server, opened through the data application
// object: layouts and upgrades, the flags' reading rule, the deletion of finished orders'
// chases, message ids, readback lists (customer 12 never answering for 123) and the message
// sets.
#include <gtest/gtest.h>

#include "base/zycommon.h"
#include "tables/zychase.h"
#include "tables/zymessages.h"
#include "tests/tables/hoteltest.h"

namespace {

// Tests here write chases and messages through the table objects of the data application object,
// then check the stored rows with plain SQL over the fixture's conn. Each fixture first runs
// AppTest's SetUp, which sets app, and then opens its own table, because chase() and messages()
// reach their table objects through app. Expected ids and dates rest on the test clock, which
// stands at 12:00:00 on 1 January 2025 until a test advances it.
class ChaseTable : public hoteltest::AppTest {
 protected:
  void SetUp() override {
    hoteltest::AppTest::SetUp();
    ASSERT_TRUE(app->CheckChaseOpen("ann"));
  }
  // Looked up through app on each call, so it still reaches the current table object after a test
  // closes and reopens the table.
  tzychaser& chase() { return *app->chaseobj; }
  void addchase(const std::string& orderid, const std::string& laststatus) {
    chase().cleardata();
    chase().d.OrderID = orderid;
    chase().d.Laststatusyymmddhhmm = laststatus;
    ASSERT_TRUE(chase().adddata()) << globaljarerror->errormess;
  }
};

TEST_F(ChaseTable, LayoutKeyAndFlags) {
  EXPECT_EQ(layout("chase"),
            "OrderID varchar(40);Jobnum int(10);User varchar(10);Added varchar(6);"
            "Problem longtext;Action longtext;LastStatus int(4);HasChanged char(1);"
            "Monitor char(1);DespEmail char(1);Laststatusyymmddhhmm varchar(10);");
  // The values go in by position, in the same order as the columns above; the three booleans are
  // HasChanged, Monitor and DespEmail, hence 0|1|0 below.
  chase().d = {"Acc1      ref-a", 501, "ann", "250101", "late", "phoned", 8, false, true, false,
               "2501011200"};
  EXPECT_EQ(chase().makekey(), "Acc1      ref-a");
  ASSERT_TRUE(chase().adddata()) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT CONCAT_WS('|', OrderID, Added, HasChanged, Monitor, DespEmail) FROM chase"),
            "Acc1      ref-a|250101|0|1|0");

  conn.Execute("INSERT INTO chase (OrderID, Jobnum) VALUES ('other', 7)");
  ASSERT_TRUE(chase().loadall());
  // The key is set first, getself finds the row by it, and readdata fills d from that row. The
  // chase written above had job 501, so reading 7 shows that the record really changed.
  chase().d.OrderID = "other";
  ASSERT_TRUE(chase().getself());
  chase().readdata();
  EXPECT_EQ(chase().d.Jobnum, 7);
  EXPECT_TRUE(chase().d.HasChanged);  // NULL flags read as set
  EXPECT_TRUE(chase().d.Monitor);
  EXPECT_TRUE(chase().d.EmailSentatDesp);
}

TEST_F(ChaseTable, AnOlderLayoutGetsTheTwoLaterColumns) {
  // Closed before the columns go, so that the next CheckChaseOpen opens the table anew and meets
  // the older layout.
  app->CloseChase();
  conn.Execute("ALTER TABLE chase DROP COLUMN DespEmail, DROP COLUMN Laststatusyymmddhhmm");
  ASSERT_TRUE(app->CheckChaseOpen("ann"));
  EXPECT_EQ(chase().numberoffields(), tzychaser::currentcolumns);
  // One unbroken piece of the layout is searched for, so the columns must come back in their old
  // place after Monitor, not merely exist.
  EXPECT_NE(layout("chase").find("Monitor char(1);DespEmail char(1);Laststatusyymmddhhmm varchar(10);"),
            std::string::npos);
}

TEST_F(ChaseTable, ChasesOfFinishedOrdersAreDeleted) {
  // Sent is status 8, cancelled 99; today is 1 January 2025.
  conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, OrderStatus) VALUES "
               "(1, 'cancelled-today', 99), (2, 'cancelled-old', 99), (3, 'sent-today', 8), "
               "(4, 'sent-old', 8), (5, 'done-old', 12), (6, 'open-old', 5), (7, 'sent-never', 9)");
  addchase("cancelled-today", "2501011130");
  addchase("cancelled-old", "2412311130");
  // Midnight today is the earliest stamp that still counts as today; sent-old, one minute earlier
  // at 2412312359, is already old.
  addchase("sent-today", "2501010000");
  addchase("sent-old", "2412312359");
  addchase("done-old", "2411010000");
  addchase("open-old", "2411010000");
  addchase("sent-never", "");
  addchase("no-order", "2301010000");
  // A cancelled order loses its chase whatever the date. From status 8 up, the chase goes only
  // when its last status is stamped before today, so sent-old and done-old go. An empty stamp
  // (sent-never), a lower status (open-old) or no order at all keeps it.
  ASSERT_TRUE(chase().deleteinactivechases(8, 99));
  const auto r = conn.Query("SELECT OrderID FROM chase ORDER BY OrderID");
  std::vector<std::string> left;
  for (int i = 0; i < r.RowCount(); ++i) left.push_back(r.Text(i, 0));
  EXPECT_EQ(left, (std::vector<std::string>{"no-order", "open-old", "sent-never", "sent-today"}));
}

class MessageTable : public hoteltest::AppTest {
 protected:
  void SetUp() override {
    hoteltest::AppTest::SetUp();
    ASSERT_TRUE(app->CheckMessageOpen("ann"));
    // Set after the base SetUp, which clears it; the tests expect this code as FromCode.
    zyusercode = "ANN";
  }
  tzymessage& messages() { return *app->messageobj; }
  std::vector<std::string> readback(const std::string& cusno) {
    StringList list;
    // A line left from before must not survive the call, not even for a customer without
    // readbacks.
    list.Add("stale");
    messages().getreadback(cusno, &list);
    return list.Lines();
  }
};

TEST_F(MessageTable, LayoutIndexAndIds) {
  EXPECT_EQ(layout("Messages"),
            "MessageID varchar(28);FromCode varchar(10);ToSection char(2);Status int(5);"
            "ReadUser char(10);Readtime char(12);Messagedata longtext;");
  EXPECT_EQ(indexes("Messages"), "PRIMARY:MessageID;Index2:Status;");

  struct Case {
    std::string id, source, number, stamp;
  };
  // The last twelve characters are the time, the first is the source, and what lies between is the
  // number, which may be empty. An id shorter than twelve, such as 250101, is taken wholly as the
  // time.
  for (const Case& c : {Case{"J1234250101120000", "J", "1234", "250101120000"},
                        Case{"R250101120000", "R", "", "250101120000"},
                        Case{"C12345678901234567890123456", "C", "12345678901234", "567890123456"},
                        Case{"250101", "", "", "250101"}}) {
    SCOPED_TRACE(c.id);
    Messagedefn m;
    m.readmessageid(c.id);
    EXPECT_EQ(m.MessageSource + "|" + m.Messagenum + "|" + m.Date_Time,
              c.source + "|" + c.number + "|" + c.stamp);
    // The id without a source is only read, not built again.
    if (c.source.size() == 1) {
      EXPECT_EQ(m.makemessageid(), c.id);
    }
  }
}

TEST_F(MessageTable, AnEmailWaitsAsAJobMessage) {
  ASSERT_TRUE(messages().addemailmessage("1234", "SV", "a@lab.example", "Late", "Your job"));
  EXPECT_EQ(one("SELECT CONCAT_WS('|', MessageID, FromCode, ToSection, Status, Messagedata) FROM Messages"),
            "J1234250101120000|ANN|SV|3|a@lab.example|Late|Your job");

  // A message whose time was emptied gets the time of its next write, and with it a new id.
  layer->advance(90);
  messages().d.Date_Time.clear();
  ASSERT_TRUE(messages().updatedata()) << globaljarerror->errormess;
  // 90 seconds after 12:00:00 is 12:01:30, so the id ends in 120130.
  EXPECT_EQ(one("SELECT MessageID FROM Messages"), "J1234250101120130");
  EXPECT_EQ(messages().d.Date_Time, "250101120130");
}

TEST_F(MessageTable, ReadbacksBelongToExactlyOneCustomer) {
  // Left-over reader fields must not reach the new row: the query below shows '-' only where the
  // column is NULL.
  messages().d.ReadUser = "stale";
  messages().d.ReadTime = "999999999999";
  ASSERT_TRUE(messages().addreadback("12", "one"));
  EXPECT_EQ(one("SELECT CONCAT_WS('|', MessageID, FromCode, ToSection, Status, "
                "IFNULL(ReadUser, '-'), IFNULL(Readtime, '-'), Messagedata) FROM Messages"),
            "R12250101120000|ANN|RB|11|-|-|one");
  // With the clock moved on, the id check further down can tell a kept id from a new one, which
  // would end in 120001.
  layer->advance(1);
  ASSERT_TRUE(messages().addreadback("123", "x"));
  ASSERT_TRUE(messages().addreadback("12", "two"));
  ASSERT_TRUE(messages().addreadback("12", "three"));
  ASSERT_TRUE(messages().addreadback("12", "four"));
  ASSERT_TRUE(messages().addreadback("12", "one"));  // moves to the front
  ASSERT_TRUE(messages().addreadback("1", "y"));
  // Newest first, without duplicates: four, three, two, one becomes one, four, three, two when
  // "one" is added again.
  EXPECT_EQ(readback("12"), (std::vector<std::string>{"one", "four", "three", "two"}));
  EXPECT_EQ(readback("123"), std::vector<std::string>{"x"});
  EXPECT_EQ(readback("1"), std::vector<std::string>{"y"});
  EXPECT_EQ(readback("9"), std::vector<std::string>{});
  // The underscore is a LIKE wildcard for one character, yet it must not find customer 12.
  EXPECT_EQ(readback("1_"), std::vector<std::string>{});
  // Seven calls leave three rows, one for each customer.
  EXPECT_EQ(count("Messages"), 3);
  // The row keeps the id it was first written with.
  EXPECT_EQ(one("SELECT MessageID FROM Messages WHERE Messagedata LIKE 'one:%'"), "R12250101120000");

  ASSERT_TRUE(messages().loadall());
  const int rows = messages().numberofrecords();
  messages().getreadback("12", nullptr);  // no list: no query
  EXPECT_EQ(messages().numberofrecords(), rows);
}

TEST_F(MessageTable, MessageSets) {
  conn.Execute("INSERT INTO Messages (MessageID, Status, Messagedata) VALUES "
               "('J1250101090000', 0, 'a'), ('J2250101090000', 3, 'b'), ('A7250101090000', 0, 'c'),"
               " ('A8250101090000', 3, 'd'), ('A9250101090000', 5, 'e'), ('C12250101090000', 0, 'f'),"
               " ('C12250101090100', 3, 'g'), ('C123250101090000', 0, 'h'), ('R12250101090000', 11, 'i')");
  // The counts fit the J and A rows alone: J1 and A7 at status 0, J2 and A8 at status 3, four
  // together. The alerts are A7 and A8, without A9 at status 5.
  EXPECT_EQ(messages().getactive(), 2);
  EXPECT_EQ(messages().getemailtosend(), 2);
  EXPECT_EQ(messages().getactiveandemailtosend(), 4);
  EXPECT_EQ(messages().getactivealerts(), 2);
  EXPECT_EQ(messages().loadmessagesforaccount("12"), 2);
  EXPECT_EQ(messages().loadmessagesforaccount("123"), 1);
  // The C rows all begin with C1, but a customer number must match whole.
  EXPECT_EQ(messages().loadmessagesforaccount("1"), 0);
  // The same statement twice in a minute runs again: a message added between counts.
  conn.Execute("INSERT INTO Messages (MessageID, Status) VALUES ('J3250101090000', 0)");
  EXPECT_EQ(messages().getactive(), 3);
}

}  // namespace
