// A lab database without the markers' table, reached by a lab account that may not make it
// (SELECT, INSERT, UPDATE, DELETE, EXECUTE): a store holds back by its count in autocommit as
// anywhere, and what it holds is written before the program's unit begins, so no change made in
// autocommit rides into a transaction of the program's whose end no words of its own name (a
// COMMIT inside a procedure, which the program is told and then ends, an EXECUTE IMMEDIATE);
// inside the unit each change is written as it is made.
// What was answered stored is stored once, a row with an AUTO_INCREMENT key left empty is never
// written twice, and the flush after has nothing left.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "db/mysqljartable.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/unitends.h"

namespace nomarkers {

class NoMarkers : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("CREATE PROCEDURE labcommit() COMMIT");
    conn.Execute("CREATE TABLE notes (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, note VARCHAR(20) NOT NULL) "
                 "ENGINE=InnoDB");
    // The database as a lab set it up before the markers' table was among the lab tables.
    conn.Execute("DROP TABLE IF EXISTS jarapplymarks");
    account = std::make_unique<dbtest::TestAccount>(dbname, dbtest::LabAccountRights);
    usedatabaseas(*account);
  }
  void TearDown() override {
    tables.clear();
    OrderStoreTest::TearDown();
    account.reset();
  }
  platform::SqlConnection& c() { return *db->connectioninuse(); }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }
  // The table has not been made behind the lab's back, and the connection keeps no markers.
  void expectnomarkers() {
    EXPECT_FALSE(conn.TableExists("jarapplymarks"));
    EXPECT_TRUE(c().MarkersRefused());
  }

  std::unique_ptr<dbtest::TestAccount> account;
};

// The ends of the program's unit that no words of its own name.
const struct {
  const char* name;
  const char* statement;
} endings[] = {{"CALL labcommit()", "CALL labcommit()"},
               {"EXECUTE IMMEDIATE 'COMMIT'", "EXECUTE IMMEDIATE 'COMMIT'"}};

// Order A held in autocommit and written as the unit begins, order B inside the unit, the unit
// ended, then A's status changed and held in autocommit: each answered stored, and stored once.
TEST_F(NoMarkers, TheOrderStoreWritesEveryChangeAsItIsAnswered) {
  for (const auto& e : endings) {
    SCOPED_TRACE(e.name);
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    o().flushcount = 2;
    ASSERT_GE(o().runsql("select * from orders"), 0);
    neworder("ACC", "A", 1);
    o().addrecord();
    EXPECT_TRUE(o().pp) << o().perrmess;
    EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 1) << "order A is not held by the count";
    c().Execute("START TRANSACTION");
    EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0) << "order A is held into the unit";
    EXPECT_EQ(count("orders", "OrderID = " + q(id("A"))), 1);
    neworder("ACC", "B", 1);
    o().addrecord();
    EXPECT_TRUE(o().pp) << o().perrmess;
    EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0) << "order B is held where nothing may be";
    c().Execute(e.statement);
    // Told where a procedure committed it: the program's ROLLBACK ends it, failing so.
    testsupport::endunit(c());
    ASSERT_TRUE(o().findrecord(id("A")));
    o().readrecord();
    o().orderrec.OrderStatus = 5;
    o().updaterecord();
    EXPECT_TRUE(o().pp) << o().perrmess;
    EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 1) << "A's status is not held by the count";
    EXPECT_TRUE(o().forceflush()) << o().perrmess;
    EXPECT_EQ(count("orders", "OrderID = " + q(id("A"))), 1);
    EXPECT_EQ(count("orders", "OrderID = " + q(id("B"))), 1);
    EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE OrderID = " + q(id("A"))), "5");
    EXPECT_EQ(count("orders"), 2);
    EXPECT_TRUE(o().findrecord(id("A")));
    expectnomarkers();
  }
}

// Rows whose AUTO_INCREMENT key the store leaves to the server: T1 held in autocommit and
// written as the unit begins, T2 inside the unit, the unit ended by a COMMIT inside a procedure
// (the program told, and ending it). Each row stored once, no third row.
TEST_F(NoMarkers, RowsWithAServerKeyAreWrittenOnce) {
  const struct {
    const char* name;
    std::function<void()> open;               // the store on its rows, holding back by 2
    std::function<void(const char*)> write;   // a new row of the note
    std::function<bool()> flush;
    std::function<int()> held;  // the changes the store holds
    const char* table;
    const char* column;  // where the note goes
  } stores[] = {
      {"the trace store",
       [this] {
         conn.Execute("DELETE FROM trace");
         dm->QZRTraceds.setsql("select * from trace");
         ASSERT_TRUE(dm->QZRTraceds.opencds(dm->cdsTrace)) << dm->QZRTraceds.opencdserror;
         dm->DBTrace->flushcount = 2;
       },
       [this](const char* note) {
         dm->DBTrace->updatetrace(note, 7, "dHJhY2U=");
         EXPECT_TRUE(dm->DBTrace->pp);
       },
       [this] {
         dm->DBTrace->flushcount = 0;
         return dm->DBTrace->flush();
       },
       [this] { return dm->cdsTrace.ChangeCount(); }, "trace", "OrderId"},
      {"a table of the table layer",
       [this] {
         tables.clear();
         conn.Execute("DELETE FROM notes");
         tmysqljartable& t = opentable("notes");
         t.refreshonfind = false;
         t.flushcount = 2;
       },
       [this](const char* note) {
         tmysqljartable& t = *tables.back();
         ASSERT_TRUE(t.setupdatemode(false)) << t.lasterrmess();
         t.putfield(1, note);
         EXPECT_TRUE(t.writerecord()) << t.lasterrmess();
       },
       [this] { return tables.back()->forceflush(); },
       [this] { return tables.back()->cds->ChangeCount(); }, "notes", "note"},
  };
  for (const auto& s : stores) {
    SCOPED_TRACE(s.name);
    s.open();
    s.write("T1");
    EXPECT_EQ(s.held(), 1) << "T1 is not held by the count";
    c().Execute("START TRANSACTION");
    EXPECT_EQ(s.held(), 0) << "T1 is held into the unit";
    EXPECT_EQ(count(s.table, std::string(s.column) + " = 'T1'"), 1);
    s.write("T2");
    EXPECT_EQ(s.held(), 0) << "T2 is held where nothing may be";
    c().Execute("CALL labcommit()");
    testsupport::endunit(c());
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(count(s.table, std::string(s.column) + " = 'T1'"), 1);
    EXPECT_EQ(count(s.table, std::string(s.column) + " = 'T2'"), 1);
    EXPECT_EQ(count(s.table), 2);
    expectnomarkers();
  }
}

}  // namespace nomarkers
