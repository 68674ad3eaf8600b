// A change of an order through an order list that holds some of the orders' columns (a lab
// screen's six key columns, and maybe a few more) is compared with the row as the server holds
// it: readrecord takes the columns the list lacks from the server's row of the order, so a
// change that sets one of them (to a value, to empty, or by the store's own rule, as a status
// above 88 takes the frame off) is stored whole or answered not stored naming it, and never
// answered stored while the server keeps the old value; a change that leaves them alone is
// stored as before. The record read through such a list is the record read through the whole
// row. Also: an order just entered through such a list can be changed at once; and whether a new
// order or a change can go through the list is decided at the write from the columns the list
// holds, so columns another workstation adds to the orders during the day, after the list was
// read, are stored whole or named.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "jobs/qzrorder.h"
#include "tests/jobs/orderstoretest.h"

namespace listcolumns {

using orderstoretest::OrderStoreFaults;
using orderstoretest::OrderStoreTest;

const std::string SixKeys =
    "select AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate";
const std::string OfAcc = " from orders where AccountNo = 'ACC' order by AutoJobnum";

std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Every field of a record, for comparing two readings.
std::string shown(const tdborderrec& r) {
  const std::string b = "|";
  return r.getjobnum() + b + r.OrderId + b + r.Accountno + b + r.Reference + b +
         std::to_string(r.OrderStatus) + b + r.EnteredDate + b + r.ReceivedDate + b + r.Job_Data + b +
         r.Track_Data + b + r.JobTray + b + std::to_string(r.TargetDays) + b +
         std::to_string(r.Totallist) + b + std::to_string(r.TotalNett) + b +
         std::to_string(r.Totalcost) + b + std::to_string(r.Totalpost) + b + r.Suppliercode + b +
         std::to_string(r.SupplierStatus) + b + (r.FrameStatus ? "T" : "F") + b +
         (r.StockPicked ? "T" : "F") + b + r.SupplierDelivery + b + r.Attributes + b +
         r.Cancelleddate + b + r.Version + b + r.CompletedDate + b + r.LastActivity + b + r.ScrapDate;
}

// The orders of ACC: A plain, B with a tray, target days, a supplier, its stock picked and its
// frame here.
void rowsof(const std::function<void(const std::string&)>& run) {
  run("DELETE FROM orders");
  run("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '1000')");
  run("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate, "
      "JobTray, LastActivity) VALUES (1, 'ACC       A', 'ACC', 'A', 1, '250101120000', 'T1', "
      "'2501011200')");
  run("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate, "
      "JobTray, TargetDays, Suppliercode, StockPicked, FrameStatus, Attributes, LastActivity) "
      "VALUES (2, 'ACC       B', 'ACC', 'B', 1, '250101120001', 'T5', 4, 'SUP', 'T', 'T', 'U', "
      "'2501011200')");
}

class OrderListColumns : public OrderStoreTest {
 protected:
  void rows() {
    rowsof([this](const std::string& s) { conn.Execute(s); });
  }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }
  // What the server holds of the columns the cases change.
  std::string stored(const std::string& ref) {
    return one("SELECT CONCAT_WS('|', OrderStatus, IFNULL(JobTray, 'NULL'), IFNULL(TargetDays, "
               "'NULL'), IFNULL(Suppliercode, 'NULL'), IFNULL(StockPicked, 'NULL'), "
               "IFNULL(FrameStatus, 'NULL')) FROM orders WHERE OrderID = " + q(id(ref)));
  }
  std::string said() { return dm->sqlerrorlist.Text() + o().loglist.Text() + o().perrmess; }
  // The list's row of the order, read.
  void readorder(const std::string& ref) {
    ASSERT_TRUE(o().findrecord(id(ref))) << said();
    o().readrecord();
    ASSERT_TRUE(o().pp) << said();
  }
};

TEST_F(OrderListColumns, AChangeOfAColumnTheListLacksIsStoredWholeOrRefusedNamingIt) {
  const struct {
    const char* name;
    std::string sql;
    std::string lacks;  // "" when the list holds every column the cases change
  } lists[] = {
      {"the six key columns", SixKeys + OfAcc, "all"},
      {"the six and a tray, target days and a supplier",
       SixKeys + ", JobTray, TargetDays, Suppliercode" + OfAcc, "some"},
      {"every column", "select *" + OfAcc, ""},
  };
  // Order B is 1|T5|4|SUP|T|T on the server.
  const struct {
    const char* name;
    const char* column;
    std::function<void(tdborderrec&)> change;
    std::string whole;  // the server's row when the change is stored whole
  } cases[] = {
      {"the tray set", "JobTray", [](tdborderrec& r) { r.JobTray = "T9"; }, "1|T9|4|SUP|T|T"},
      {"the tray emptied", "JobTray", [](tdborderrec& r) { r.JobTray = ""; }, "1||4|SUP|T|T"},
      {"the target days set", "TargetDays", [](tdborderrec& r) { r.TargetDays = 7; }, "1|T5|7|SUP|T|T"},
      {"the target days set to 0", "TargetDays", [](tdborderrec& r) { r.TargetDays = 0; },
       "1|T5|0|SUP|T|T"},
      {"the supplier set", "Suppliercode", [](tdborderrec& r) { r.Suppliercode = "SUP2"; },
       "1|T5|4|SUP2|T|T"},
      {"the supplier cleared", "Suppliercode", [](tdborderrec& r) { r.Suppliercode = ""; },
       "1|T5|4||T|T"},
      {"the stock no longer picked", "StockPicked", [](tdborderrec& r) { r.StockPicked = false; },
       "1|T5|4|SUP|F|T"},
      {"the frame no longer here", "FrameStatus", [](tdborderrec& r) { r.FrameStatus = false; },
       "1|T5|4|SUP|T|F"},
      {"dispatched (status 90 takes the frame off)", "FrameStatus",
       [](tdborderrec& r) { r.OrderStatus = 90; }, "90|T5|4|SUP|T|F"},
      {"dispatched and the tray emptied", "FrameStatus",
       [](tdborderrec& r) {
         r.OrderStatus = 90;
         r.JobTray = "";
       },
       "90||4|SUP|T|F"},
  };
  for (const auto& list : lists) {
    for (const auto& c : cases) {
      for (const int flushcount : {0, 2}) {
        SCOPED_TRACE(std::string(list.name) + ", " + c.name + ", flushcount " + std::to_string(flushcount));
        rows();
        const std::string before = stored("B");
        ASSERT_EQ(before, "1|T5|4|SUP|T|T");
        o().flushcount = flushcount;
        dm->RunSQLRequest(list.sql);
        ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
        readorder("B");
        c.change(o().orderrec);
        o().updaterecord();
        const bool told = o().pp;
        const std::string why = o().perrmess;
        const bool flushed = o().forceflush();
        if (told && flushed) {
          EXPECT_EQ(stored("B"), c.whole) << "answered stored; " << said();
        } else {
          EXPECT_NE(upper(why).find(upper(c.column)), std::string::npos)
              << "not stored without naming " << c.column << ": " << said();
          EXPECT_EQ(stored("B"), before) << "a part of a change answered not stored is stored";
        }
        if (list.lacks.empty()) {
          EXPECT_TRUE(told && flushed) << "refused through a list of every column: " << said();
        }
        EXPECT_EQ(stored("A"), "1|T1|NULL|NULL|NULL|NULL") << "another order changed";
      }
    }
  }
}

// A change that leaves the columns the list lacks alone is stored as before, and they stay as
// the server holds them.
TEST_F(OrderListColumns, AChangeThatLeavesTheColumnsTheListLacksAloneIsStored) {
  const struct {
    const char* name;
    std::function<void(tdborderrec&)> change;
    std::string whole;
  } cases[] = {
      {"a status change", [](tdborderrec& r) { r.OrderStatus = 5; }, "5|T5|4|SUP|T|T"},
      {"the tray set to what it holds", [](tdborderrec& r) { r.JobTray = "T5"; }, "1|T5|4|SUP|T|T"},
      {"a status change with the record's other columns as read",
       [](tdborderrec& r) {
         r.OrderStatus = 6;
         r.TargetDays = 4;
         r.StockPicked = true;
       },
       "6|T5|4|SUP|T|T"},
  };
  for (const auto& c : cases) {
    for (const int flushcount : {0, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", flushcount " + std::to_string(flushcount));
      rows();
      o().flushcount = flushcount;
      dm->RunSQLRequest(SixKeys + OfAcc);
      ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
      readorder("B");
      EXPECT_EQ(o().orderrec.JobTray, "T5") << "a column the list lacks read as empty";
      EXPECT_TRUE(o().orderrec.StockPicked && o().orderrec.FrameStatus);
      c.change(o().orderrec);
      o().updaterecord();
      EXPECT_TRUE(o().pp) << said();
      EXPECT_TRUE(o().forceflush()) << said();
      EXPECT_EQ(stored("B"), c.whole) << said();
    }
  }
}

// The record read through a list of some of the orders' columns is the record read through the
// whole row, the derived dates too (a cancellation from the received date, a scrap date, a
// completion from the received date); a list of every column costs no request, a list of some
// one request per row read.
TEST_F(OrderListColumns, TheRecordReadThroughAListOfSomeColumnsIsTheRecordOfTheWholeRow) {
  conn.Execute("DELETE FROM orders");
  const struct {
    const char* name;
    const char* values;
  } rowsread[] = {
      {"cancelled, its date in the received column",
       "13, '250102120000', 'lower tray', NULL, NULL, NULL, 'R SPH -1.00', 'SUP', 2"},
      {"scrapped (a version and a cancellation date)",
       "5, '', 'T2', '2501031200', '2', NULL, '', NULL, NULL"},
      {"received, no completion date", "99, '250104120000', 'T3', NULL, NULL, NULL, NULL, '', 0"},
      {"completed, a total and no list total",
       "98, '250105120000', 't4', NULL, NULL, '2501061200', 'L', 'X', 3"},
  };
  int job = 1;
  for (const auto& row : rowsread) {
    conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, EnteredDate, "
                 "OrderStatus, ReceivedDate, JobTray, Cancelled, Version, Completed, JobData, "
                 "Suppliercode, SupplierStatus) VALUES (" + std::to_string(job) + ", " +
                 q(id("R" + std::to_string(job))) + ", 'ACC', " + q("R" + std::to_string(job)) +
                 ", '250101120000', " + row.values + ")");
    ++job;
  }
  conn.Execute("UPDATE orders SET TotalNett = 12.5, FrameStatus = 'T' WHERE AutoJobnum = 4");
  const std::string lists[] = {
      SixKeys + OfAcc,
      SixKeys + ", ReceivedDate" + OfAcc,
      SixKeys + ", Cancelled, Version, TotalList" + OfAcc,
  };
  // Each row read through every column.
  std::vector<std::string> whole;
  std::vector<bool> wholenull;
  dm->RunSQLRequest("select *" + OfAcc);
  ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
  platform::SqlConnection& c = *db->connectioninuse();
  for (int n = 1; n < job; ++n) {
    dm->cdsVantorra.SetRecNo(n);
    const auto before = c.Traffic().Statements;
    o().readrecord();
    ASSERT_TRUE(o().pp) << said();
    EXPECT_EQ(c.Traffic().Statements, before) << "a list of every column asked the server";
    whole.push_back(shown(o().orderrec));
    wholenull.push_back(o().ListisNull);
  }
  for (const std::string& sql : lists) {
    dm->RunSQLRequest(sql);
    ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
    for (int n = 1; n < job; ++n) {
      SCOPED_TRACE(sql + ": " + rowsread[n - 1].name);
      dm->cdsVantorra.SetRecNo(n);
      const auto before = c.Traffic().Statements;
      o().readrecord();
      EXPECT_TRUE(o().pp) << said();
      EXPECT_EQ(c.Traffic().Statements, before + 1) << "requests of one row read";
      EXPECT_EQ(shown(o().orderrec), whole[static_cast<std::size_t>(n - 1)]);
      EXPECT_EQ(o().ListisNull, wholenull[static_cast<std::size_t>(n - 1)]);
    }
  }
}

// An order entered through a list of some of the orders' columns (the store opens the orders
// whole for it and gives the program's selection back on the row the program stood on) can be
// changed right after: the record is the order as stored, so only what the program changes then
// counts, and the change goes to the order's own row (on the server where the list's rows do not
// take it), never to the row the list stands on.
TEST_F(OrderListColumns, AnOrderEnteredThroughAListOfSomeColumnsIsChangedRightAfter) {
  const std::string lists[] = {
      SixKeys + OfAcc,
      SixKeys + ", ReceivedDate, JobTray, TargetDays" + OfAcc,
      SixKeys + " from orders where AccountNo = 'ACC' and Reference < 'M' order by AutoJobnum",
  };
  int n = 0;
  for (const std::string& sql : lists) {
    for (const int flushcount : {0, 2}) {
      SCOPED_TRACE(sql + ", flushcount " + std::to_string(flushcount));
      rows();
      o().flushcount = flushcount;
      dm->RunSQLRequest(sql);
      ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
      const std::string ref = "NEW" + std::to_string(n++);
      neworder("ACC", ref, 1);
      o().orderrec.JobTray = "T9";
      o().orderrec.TargetDays = 3;
      o().orderrec.StockPicked = true;
      o().addrecord();
      ASSERT_TRUE(o().pp) << said();
      o().orderrec.OrderStatus = 5;
      o().updaterecord();
      const bool told = o().pp;
      const bool flushed = o().forceflush();
      EXPECT_TRUE(told && flushed) << said();
      EXPECT_EQ(stored(ref), "5|T9|3||T|F") << said();
      EXPECT_EQ(stored("A"), "1|T1|NULL|NULL|NULL|NULL") << "another order changed";
      EXPECT_EQ(stored("B"), "1|T5|4|SUP|T|T") << "another order changed";
      EXPECT_EQ(dm->QZROrderds.Lastsql, sql);
    }
  }
}

// The server's row of the order cannot be read when readrecord reads it through a list of some
// of the orders' columns (the server away, the row gone): the read says so, and a change of that
// record is refused, never answered stored while the server keeps what the list lacks.
class OrderListColumnsFaults : public OrderStoreFaults {
 protected:
  // The module over the relay as the full account (lab false) or the lab account.
  void as(bool lab) {
    const auto [user, password] = useaccount(lab ? dbtest::LabAccountRights : nullptr);
    usedatabase(viaproxy(user, password));
  }
  std::string stored() {
    return one("SELECT CONCAT_WS('|', OrderStatus, IFNULL(JobTray, 'NULL'), IFNULL(FrameStatus, "
               "'NULL')) FROM orders WHERE AutoJobnum = 2");
  }
  std::string said() { return dm->sqlerrorlist.Text() + o().loglist.Text() + o().perrmess; }
};

TEST_F(OrderListColumnsFaults, AChangeOfARecordWhoseServerRowCouldNotBeReadIsRefused) {
  const struct {
    const char* name;
    std::function<void()> before;  // before readrecord
    std::function<void()> after;   // after it, before the change
  } faults[] = {
      {"the server away", [this] { proxy->Down(); }, [this] { proxy->Up(); }},
      {"the row gone (and back)",
       [this] { conn.Execute("DELETE FROM orders WHERE AutoJobnum = 2"); },
       [this] {
         conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, "
                      "OrderStatus, EnteredDate, JobTray, FrameStatus) VALUES (2, 'ACC       B', "
                      "'ACC', 'B', 1, '250101120001', 'T5', 'T')");
       }},
  };
  for (const auto& f : faults) {
    for (const int flushcount : {0, 2}) {
      SCOPED_TRACE(std::string(f.name) + ", flushcount " + std::to_string(flushcount));
      rowsof([this](const std::string& s) { conn.Execute(s); });
      o().flushcount = flushcount;
      dm->RunSQLRequest(SixKeys + OfAcc);
      ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
      dm->cdsVantorra.SetRecNo(2);
      f.before();
      o().readrecord();
      EXPECT_FALSE(o().pp);
      EXPECT_EQ(o().pperr, 3) << said();
      f.after();
      o().orderrec.OrderStatus = 90;
      o().orderrec.JobTray = "";
      o().updaterecord();
      const bool told = o().pp;
      const bool flushed = o().forceflush();
      EXPECT_FALSE(told && flushed) << "answered stored; the server holds " << stored();
      EXPECT_EQ(stored(), "1|T5|T") << said();
    }
  }
}

// Another workstation upgrades the orders table during the day (adds the target days and the
// supplier) while this workstation's order list, read before, holds every column the table had
// then (and an order entered through it since). A new order with a tray, target days and a
// supplier, and a change of an older order's target days through that list (its record read
// before the upgrade or after), are stored whole, or answered not stored naming the column the
// list lacks; never answered stored with the new columns left as they were. On the full account
// and a lab account with only SELECT, INSERT, UPDATE, DELETE and EXECUTE.
TEST_F(OrderListColumnsFaults, ColumnsAnotherWorkstationAddsDuringTheDayAreStoredOrNamed) {
  enum class act { neworder, changereadbefore, changereadafter };
  const struct {
    const char* name;
    act what;
  } acts[] = {
      {"a new order", act::neworder},
      {"an older order read before the upgrade, changed after", act::changereadbefore},
      {"an older order read after the upgrade", act::changereadafter},
  };
  const std::string sql = "select * from orders where AccountNo = 'ACC' order by AutoJobnum";
  auto held = [this](const std::string& ref) {
    return one("SELECT CONCAT_WS('|', OrderStatus, IFNULL(JobTray, 'NULL'), IFNULL(TargetDays, "
               "'NULL'), IFNULL(SupplierCode, 'NULL')) FROM orders WHERE OrderID = " +
               q(upperfixedid("ACC", ref)));
  };
  int n = 0;
  for (const bool lab : {false, true}) {
    for (const auto& a : acts) {
      for (const int flushcount : {0, 2}) {
        SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + a.name + ", flushcount " +
                     std::to_string(flushcount));
        // The table before the upgrade, and the module opened over it.
        conn.Execute("ALTER TABLE orders DROP COLUMN IF EXISTS TargetDays, DROP COLUMN IF EXISTS SupplierCode");
        as(lab);
        conn.Execute("DELETE FROM orders");
        setcounter("1000");
        addrow(1, "ACC", "OLD", 1, "250101120000", "", "T1");
        o().flushcount = flushcount;
        dm->RunSQLRequest(sql);
        ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
        // The workstation at work: an order entered through the list.
        neworder("ACC", "EARLY" + std::to_string(n), 1);
        o().orderrec.JobTray = "T2";
        o().addrecord();
        ASSERT_TRUE(o().pp) << said();
        ASSERT_TRUE(o().forceflush()) << said();
        if (a.what == act::changereadbefore) {
          ASSERT_TRUE(o().findrecord(upperfixedid("ACC", "OLD"))) << said();
          o().readrecord();
          ASSERT_TRUE(o().pp) << said();
        }
        // The upgrade, from another workstation.
        second().Execute("ALTER TABLE orders ADD COLUMN TargetDays SMALLINT(5) UNSIGNED NULL AFTER JobTray, "
                         "ADD COLUMN SupplierCode VARCHAR(8) NULL AFTER TotalCost");
        if (a.what == act::neworder) {
          const std::string ref = "LATE" + std::to_string(n++);
          neworder("ACC", ref, 1);
          o().orderrec.JobTray = "T8";
          o().orderrec.TargetDays = 5;
          o().orderrec.Suppliercode = "SUP";
          o().addrecord();
          const bool told = o().pp;
          const bool flushed = o().forceflush();
          if (told && flushed) {
            EXPECT_EQ(held(ref), "1|T8|5|SUP") << "answered stored; " << said();
          } else {
            EXPECT_EQ(count("orders", "OrderID = " + q(upperfixedid("ACC", ref))), 0) << said();
            EXPECT_NE(upper(o().perrmess).find("TARGETDAYS"), std::string::npos) << said();
          }
        } else {
          if (a.what == act::changereadafter) {
            ASSERT_TRUE(o().findrecord(upperfixedid("ACC", "OLD"))) << said();
            o().readrecord();
            ASSERT_TRUE(o().pp) << said();
          }
          o().orderrec.TargetDays = 7;
          o().updaterecord();
          const bool told = o().pp;
          const std::string why = o().perrmess;
          const bool flushed = o().forceflush();
          if (told && flushed) {
            EXPECT_EQ(held("OLD"), "1|T1|7|NULL") << "answered stored; " << said();
          } else {
            EXPECT_NE(upper(why).find("TARGETDAYS"), std::string::npos) << said();
            EXPECT_EQ(held("OLD"), "1|T1|NULL|NULL") << said();
          }
          // A change of a column the list holds is stored.
          ASSERT_TRUE(o().findrecord(upperfixedid("ACC", "OLD"))) << said();
          o().readrecord();
          o().orderrec.OrderStatus = 4;
          o().updaterecord();
          EXPECT_TRUE(o().pp) << said();
          EXPECT_TRUE(o().forceflush()) << said();
          EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE OrderID = " + q(upperfixedid("ACC", "OLD"))), "4");
        }
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace listcolumns
