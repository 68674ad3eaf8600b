// What a store writes of a row: only what the program changed since the store last read or wrote
// the row, compared as the column holds it, so no value read before goes back over another
// workstation's or a procedure's; a value set back after a save is written; and a unit the
// server rolled back whole can be entered again at once, through each store and a table of the
// table layer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/rawsql.h"

namespace storewrites {

using orderstoretest::OrderStoreTest;

class StoreWrites : public OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    other.Connect(sqltest::serverparams(true));
    other.SelectDatabase(dbname);
    conn.Execute("CREATE TABLE stock (id VARCHAR(4) NOT NULL PRIMARY KEY, bin VARCHAR(8), "
                 "cost FLOAT NULL, flag CHAR(1) NULL) ENGINE=InnoDB");
    testsupport::runcompound(conn, "CREATE PROCEDURE priceorder(IN j INT) UPDATE orders SET TotalNett = 12.25 WHERE AutoJobnum = j");
    testsupport::runcompound(conn, "CREATE PROCEDURE pricestock(IN i VARCHAR(4)) UPDATE stock SET cost = 3.75 WHERE id = i");
  }
  void TearDown() override {
    tables.clear();
    other.Close();
    OrderStoreTest::TearDown();
  }
  std::string said() {
    return dm->sqlerrorlist.Text() + o().loglist.Text() + o().perrmess + dm->DBTray->loglist.Text() +
           (globaljarerror ? globaljarerror->errormess : std::string());
  }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }

  // Order 1 (status 20, totals 10.50, frame 'F', reference "ref") and tray A of order "a".
  void rows(int fc) {
    conn.Execute("DELETE FROM orders");
    conn.Execute("DELETE FROM tray");
    conn.Execute("DELETE FROM stock");
    addrow(1, "ACC", "ref", 20, "250101120000", "", "T1");
    conn.Execute("UPDATE orders SET TotalNett = 10.5, TotalList = 10.5, FrameStatus = 'F', "
                 "Attributes = 'A' WHERE AutoJobnum = 1");
    conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'a')");
    conn.Execute("INSERT INTO stock VALUES ('S1', 'B1', 2.5, 'F')");
    o().flushcount = fc;
    dm->DBTray->flushcount = fc;
  }
  void openlists() {
    ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said();
    ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
    tables.clear();
    tmysqljartable& t = opentable("stock");
    t.refreshonfind = false;
    ASSERT_TRUE(t.runsql("SELECT * FROM `stock`")) << t.lasterrmess();
  }
  bool flushall() {
    TDBTray& t = *dm->DBTray;
    const int keep = t.flushcount;
    t.flushcount = 0;
    const bool tray = t.flush();
    t.flushcount = keep;
    return o().forceflush() && tray;
  }
  // The order store: status, and with it the tray.
  bool order(int status, const std::string& tray = "") {
    if (!o().findrecord(id("ref"))) return false;
    o().readrecord();
    o().orderrec.OrderStatus = status;
    if (!tray.empty()) o().orderrec.JobTray = tray;
    o().updaterecord();
    return o().pp;
  }
  // The order store without reading the order again: the record as the program keeps it.
  bool orderkept(int status, const std::string& attributes) {
    o().orderrec.OrderStatus = status;
    o().orderrec.Attributes = attributes;
    o().updaterecord();
    return o().pp;
  }
  bool tray(const std::string& v, bool read = true) {
    TDBTray& t = *dm->DBTray;
    if (read) {
      t.findexactrecord("A");
      t.readrecord();
      if (!t.pp || t.trayrec.TrayID != "A") return false;
    }
    t.trayrec.OrderId = v;
    StringList errors;
    t.updaterecord(errors);
    return t.pp && errors.Count() == 0;
  }
  // The table object: the bin changed, the cost put back with two decimals as read.
  bool stock(const std::string& bin) {
    tmysqljartable& t = *tables.back();
    if (!t.cds->Locate("id", {"S1"}, false, false) || !t.readrecord()) return false;
    const std::string cost = t.getfield(2);
    if (!t.setupdatemode(true)) return false;
    t.putfield(1, bin);
    char two[32];
    std::snprintf(two, sizeof two, "%.2f", std::atof(cost.c_str()));
    t.putfield(2, two);
    return t.writerecord() && t.forceflush();
  }

  platform::SqlConnection other;
};

// Each store and the table object × what happened since the read × the change: what the program
// changed is stored, every other column holds what the server held before the write.
TEST_F(StoreWrites, OnlyWhatTheProgramChangedIsWritten) {
  struct Since {
    const char* name;
    std::function<void()> run;
    bool inunit;  // needs the program's unit (a procedure of the program's)
  };
  const std::vector<Since> sinces = {
      {"nothing", [] {}, false},
      {"another workstation changed a FLOAT column",
       [this] {
         other.Execute("UPDATE orders SET TotalNett = 12.25 WHERE AutoJobnum = 1");
         other.Execute("UPDATE stock SET cost = 3.75 WHERE id = 'S1'");
       }, false},
      {"another workstation changed a flag",
       [this] {
         other.Execute("UPDATE orders SET FrameStatus = 'T' WHERE AutoJobnum = 1");
         other.Execute("UPDATE stock SET flag = 'Y' WHERE id = 'S1'");
       }, false},
      {"another workstation changed the case of a text",
       [this] {
         other.Execute("UPDATE orders SET Reference = 'REF' WHERE AutoJobnum = 1");
       }, false},
      {"a procedure in the unit changed a FLOAT column",
       [this] {
         db->connectioninuse()->Execute("CALL priceorder(1)");
         db->connectioninuse()->Execute("CALL pricestock('S1')");
       }, true},
  };
  for (const bool unit : {false, true}) {
    for (const int fc : {0, 2}) {
      for (const Since& s : sinces) {
        if (s.inunit && !unit) continue;
        SCOPED_TRACE(std::string(s.name) + (unit ? ", in a unit" : ", no unit") + ", flushcount " +
                     std::to_string(fc));
        rows(fc);
        platform::SqlConnection& c = *db->connectioninuse();
        if (unit) c.Execute("START TRANSACTION");
        openlists();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(o().findrecord(id("ref")));
        o().readrecord();
        ASSERT_TRUE(tables.back()->cds->Locate("id", {"S1"}, false, false));
        s.run();
        if (s.inunit) {
          // The row may have changed behind the list: the change is answered not stored, naming
          // it, and the procedure's value stays.
          EXPECT_FALSE(orderkept(30, "Ah"));
          EXPECT_NE(said().find("changed since it was read"), std::string::npos) << said();
          EXPECT_FALSE(stock("B2"));
          c.Execute("COMMIT");
          EXPECT_EQ(one("SELECT CONCAT(OrderStatus, '/', TotalNett) FROM orders WHERE AutoJobnum = 1"), "20/12.25");
          EXPECT_EQ(one("SELECT CONCAT(bin, '/', cost) FROM stock WHERE id = 'S1'"), "B1/3.75");
          if (HasFailure()) return;
          continue;
        }
        const std::string orders = one("SELECT CONCAT_WS('|', TotalNett, FrameStatus, BINARY Reference) FROM orders WHERE AutoJobnum = 1");
        const std::string stockheld = one("SELECT CONCAT_WS('|', cost, flag) FROM stock WHERE id = 'S1'");
        // A new value, then set back to the first one after a save, without reading again.
        EXPECT_TRUE(orderkept(30, "Ah")) << said();
        EXPECT_TRUE(o().forceflush()) << said();
        EXPECT_TRUE(orderkept(20, "A")) << said();
        EXPECT_TRUE(tray("T7")) << said();
        EXPECT_TRUE(tray("a", false)) << said();
        EXPECT_TRUE(stock("B2")) << tables.back()->lasterrmess();
        EXPECT_TRUE(flushall()) << said();
        if (unit) c.Execute("COMMIT");
        EXPECT_EQ(one("SELECT CONCAT(OrderStatus, '/', Attributes) FROM orders WHERE AutoJobnum = 1"), "20/A")
            << "a change set back is not stored; " << said();
        EXPECT_EQ(one("SELECT orderid FROM tray WHERE TrayId = 'A'"), "a") << "a tray freed stays given";
        EXPECT_EQ(one("SELECT bin FROM stock WHERE id = 'S1'"), "B2");
        EXPECT_EQ(one("SELECT CONCAT_WS('|', TotalNett, FrameStatus, BINARY Reference) FROM orders WHERE AutoJobnum = 1"), orders)
            << "a column the program did not change was written";
        EXPECT_EQ(one("SELECT CONCAT_WS('|', cost, flag) FROM stock WHERE id = 'S1'"), stockheld)
            << "the table object put back a value it read before";
        if (HasFailure()) return;
      }
    }
  }
}

// A unit the server rolled back whole, entered again at once (find, read, the same change,
// COMMIT), through the order store and the tray store, in both ways of working and holding back
// by 0, 2 and 10: stored. After an undo to a savepoint instead, the change made again is stored
// or answered not stored naming the row, never answered stored while the server keeps the old.
TEST_F(StoreWrites, AUnitRolledBackWholeCanBeEnteredAgainAtOnce) {
  enum class Undo { Rollback, Savepoint };
  for (const Undo undo : {Undo::Rollback, Undo::Savepoint}) {
    for (const bool autocommit : {true, false}) {
      for (const int fc : {0, 2, 10}) {
        SCOPED_TRACE(std::string(undo == Undo::Rollback ? "ROLLBACK" : "an undo to a savepoint") +
                     (autocommit ? ", START TRANSACTION" : ", autocommit off") + ", flushcount " +
                     std::to_string(fc));
        rows(fc);
        platform::SqlConnection& c = *db->connectioninuse();
        c.Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
        openlists();
        if (HasFatalFailure()) return;
        if (undo == Undo::Savepoint) c.Execute("SAVEPOINT line");
        ASSERT_TRUE(order(5, "T5")) << said();
        ASSERT_TRUE(tray("T5")) << said();
        c.Execute(undo == Undo::Rollback ? "ROLLBACK" : "ROLLBACK TO SAVEPOINT line");
        if (undo == Undo::Rollback && autocommit) c.Execute("START TRANSACTION");
        ASSERT_EQ(one("SELECT CONCAT(OrderStatus, '/', JobTray) FROM orders WHERE AutoJobnum = 1"), "20/T1");
        // Entered again at once.
        const bool ordered = order(5, "T5") && o().forceflush();
        const bool trayed = tray("T5") && flushall();
        c.Execute("COMMIT");
        if (!autocommit) c.Execute("SET autocommit = 1");
        if (undo == Undo::Rollback) {
          EXPECT_TRUE(ordered) << said();
          EXPECT_TRUE(trayed) << said();
        }
        const std::string held = one("SELECT CONCAT(OrderStatus, '/', JobTray) FROM orders WHERE AutoJobnum = 1");
        if (ordered) {
          EXPECT_EQ(held, "5/T5") << "answered stored; " << said();
        } else {
          EXPECT_EQ(held, "20/T1");
          EXPECT_NE(said().find("changed since it was read"), std::string::npos) << said();
        }
        const std::string given = one("SELECT orderid FROM tray WHERE TrayId = 'A'");
        if (trayed) {
          EXPECT_EQ(given, "T5") << "answered stored; " << said();
        } else {
          EXPECT_EQ(given, "a");
        }
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace storewrites
