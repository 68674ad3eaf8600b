// A data set that holds changes for its owner (its changes written through WriteHeld, as the
// stores write theirs) on the real server: every way a unit of the program begins has what it
// holds written first, in a transaction of the library's own, so nothing held goes with the
// program's end; the library's own statements begin no unit; when what is held cannot be
// written, the program's statement is not sent and fails with the reason; and a data set whose
// connection is destroyed before it learns so and reaches nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/sqltestserver.h"

namespace unitbegins {

using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlError;
using platform::SqlOutcome;

class UnitBeginsTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    conn.Execute("CREATE TABLE lens (id INT NOT NULL PRIMARY KEY, qty INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE notes (n INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("CREATE PROCEDURE labcommit() COMMIT");
    conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
    program.Connect(otherparams(true));
  }
  // Rows 1 and 2 on the server, the data set on them holding a change of row 1 (qty 5) and a new
  // row 3 for its owner, who writes them when asked (WriteHeld).
  void hold(SqlDataSet& ds) {
    conn.Execute("DELETE FROM lens");
    conn.Execute("INSERT INTO lens VALUES (1, 0), (2, 0)");
    ds.Open("SELECT * FROM lens");
    ds.WriteHeld = [](SqlDataSet& d) -> std::string {
      const int failed = d.ApplyUpdates(-1);
      return failed == 0 ? std::string() : std::to_string(failed) + " refused";
    };
    ds.SetIndexFieldNames("id");
    ASSERT_TRUE(ds.Locate("id", {"1"}, false, false));
    ds.Edit();
    ds.SetText("qty", "5");
    ds.Post();
    ds.Append();
    ds.SetText("id", "3");
    ds.SetText("qty", "3");
    ds.Post();
    ASSERT_EQ(ds.ChangeCount(), 2);
  }
  std::vector<std::string> rows() { return sqltest::rowlines(conn, "SELECT id, qty FROM lens ORDER BY id"); }

  SqlConnection program;
};

const std::vector<std::string> Held = {"1|5", "2|0", "3|3"};

// Each way a unit begins, then the program's own write and its ROLLBACK: what the data set
// held is stored (it went before the unit, committed by the library) and the program's write
// is not. With autocommit off the unit begins with the first statement after an end, whatever
// it is, and after the program sets autocommit off the change is written before that too.
TEST_F(UnitBeginsTest, WhatIsHeldIsWrittenBeforeEveryWayAUnitBegins) {
  struct Case {
    const char* name;
    std::vector<std::string> begin;  // the program's statements that begin its unit ("batch: "
                                     // sends the rest as the library's own batch)
    bool autocommitoff = false;
    std::vector<std::string> end = {"ROLLBACK"};  // how the program ends its unit undone
  };
  const std::vector<Case> cases = {
      {"START TRANSACTION", {"START TRANSACTION"}},
      {"BEGIN", {"BEGIN"}},
      {"start transaction in lower case, commented", {"/* unit */ start transaction read write"}},
      {"SET autocommit = 0, then a write", {"SET autocommit = 0"}, true},
      {"SET @@autocommit = 0, then a read", {"SET @@autocommit = 0", "SELECT COUNT(*) FROM notes"}, true},
      {"a batch whose second statement sets autocommit off", {"batch: DO 1; SET autocommit = 0"}, true},
      {"a batch whose second statement begins", {"batch: DO 1; START TRANSACTION"}},
      {"XA START", {"XA START 'labx'"}, false, {"XA END 'labx'", "XA ROLLBACK 'labx'"}},
      {"XA BEGIN, commented", {"/*!100000 XA BEGIN 'labx' */"}, false, {"XA END 'labx'", "XA ROLLBACK 'labx'"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    conn.Execute("DELETE FROM notes");
    SqlDataSet ds(&program);
    hold(ds);
    for (const std::string& s : k.begin) {
      if (s.rfind("SELECT", 0) == 0)
        (void)program.Query(s);
      else if (s.rfind("batch: ", 0) == 0)
        program.ExecuteBatch(s.substr(7));
      else
        program.Execute(s);
    }
    EXPECT_EQ(ds.ChangeCount(), 0) << "still held as the unit began";
    EXPECT_EQ(rows(), Held) << "not stored before the unit";
    program.Execute("INSERT INTO notes VALUES (1)");
    for (const std::string& e : k.end) program.Execute(e);
    EXPECT_EQ(rows(), Held);
    EXPECT_EQ(sqltest::rowlines(conn, "SELECT COUNT(*) FROM notes"), std::vector<std::string>{"0"});
    if (k.autocommitoff) program.Execute("SET autocommit = 1");
  }
  // A CALL may open a unit (or end one): what is held goes before it.
  SqlDataSet ds(&program);
  hold(ds);
  program.Execute("CALL labrollback()");
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(rows(), Held);
}

// The library's own statements begin no unit of the program, and a data set that holds nothing
// costs no request: a read or a write of the program outside a unit leaves what is held held,
// and an unused data set adds nothing to a START TRANSACTION.
TEST_F(UnitBeginsTest, NothingElseWritesWhatIsHeld) {
  SqlDataSet ds(&program);
  hold(ds);
  (void)program.Query("SELECT COUNT(*) FROM lens");
  program.Execute("INSERT INTO notes VALUES (1)");
  EXPECT_EQ(ds.ChangeCount(), 2);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|0", "2|0"}));
  // Another data set's own apply (a transaction of the library's own) writes only its change.
  SqlDataSet other(&program);
  other.Open("SELECT * FROM notes");
  other.Append();
  other.SetText("n", "2");
  other.Post();
  EXPECT_EQ(other.ApplyUpdates(-1), 0);
  EXPECT_EQ(ds.ChangeCount(), 2);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|0", "2|0"}));
  ds.CancelUpdates();
  const platform::SqlTraffic before = program.Traffic();
  program.Execute("START TRANSACTION");
  EXPECT_EQ(program.Traffic().RoundTrips - before.RoundTrips, 1u);
  program.Execute("ROLLBACK");
}

// What is held cannot be written (another workstation holds the row): the program's START
// TRANSACTION is not sent and fails as not run, naming the reason; the change stays held, and
// once the row is free the next START writes it first.
TEST_F(UnitBeginsTest, AUnitThatCannotBeginWithNothingHeldIsNotBegun) {
  SqlDataSet ds(&program);
  hold(ds);
  program.Execute("SET SESSION innodb_lock_wait_timeout = 1");
  SqlConnection holder;
  holder.Connect(otherparams(true));
  holder.Execute("START TRANSACTION");
  (void)holder.Query("SELECT * FROM lens WHERE id = 1 FOR UPDATE");
  try {
    program.Execute("START TRANSACTION");
    ADD_FAILURE() << "the unit began with changes held";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.Outcome(), SqlOutcome::NotRun) << e.what();
    EXPECT_NE(std::string(e.what()).find("Lock wait timeout"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("the statement was not run"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(program.InTransaction());
  EXPECT_EQ(ds.ChangeCount(), 2);
  holder.Execute("ROLLBACK");
  program.Execute("START TRANSACTION");
  EXPECT_EQ(ds.ChangeCount(), 0);
  program.Execute("ROLLBACK");
  EXPECT_EQ(rows(), Held);
}

// With autocommit off nothing is held: the owner's count is no reason to hold a change there,
// and a library write for itself (ForItself, as a close does) is a transaction of its own even
// with autocommit off, committed although the program never sends COMMIT.
TEST_F(UnitBeginsTest, WithAutocommitOffTheLibrarysOwnWriteCommitsItself) {
  SqlDataSet ds(&program);
  hold(ds);
  program.Execute("SET autocommit = 0");  // what was held went before this
  EXPECT_EQ(rows(), Held);
  ASSERT_TRUE(ds.Locate("id", {"2"}, false, false));
  ds.Edit();
  ds.SetText("qty", "7");
  ds.Post();
  EXPECT_TRUE(ds.WriteDue()) << "a change may not be held with autocommit off";
  {
    SqlConnection::ForItself own(program);
    EXPECT_FALSE(program.ProgramOwnsTransaction());
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
  }
  EXPECT_FALSE(program.InTransaction());
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|5", "2|7", "3|3"}));
  program.Execute("SET autocommit = 1");
}

// With autocommit off a savepoint may be the first statement of the program's unit (a write
// unit's inside it, or the program's own), with no transaction shown open yet: a read of the
// library's own after it is in that unit, and neither commits nor ends it. The undo to the
// savepoint then works and the program's ROLLBACK takes its write back.
TEST_F(UnitBeginsTest, WithAutocommitOffAReadOfTheLibrarysOwnAfterASavepointIsInTheProgramsUnit) {
  conn.Execute("DELETE FROM lens");
  conn.Execute("INSERT INTO lens VALUES (1, 0)");
  program.Execute("SET autocommit = 0");
  for (const bool library : {true, false}) {
    SCOPED_TRACE(library ? "the savepoint of a write unit of the library's" : "the program's own savepoint");
    const std::string name = library ? "jarlib$unit" : "entered";
    std::vector<std::string> sent;
    program.SetTracer([&sent](const std::string& s) { sent.push_back(s); });
    if (library)
      program.Library().Execute("SAVEPOINT " + name);
    else
      program.Execute("SAVEPOINT " + name);
    {
      SqlConnection::ForItself own(program);
      EXPECT_EQ(program.Library().Query("SELECT qty FROM lens WHERE id = 1").Text(0, 0), "0");
    }
    program.Execute("UPDATE lens SET qty = 9 WHERE id = 1");
    EXPECT_NO_THROW(program.Execute("ROLLBACK TO SAVEPOINT " + name));
    program.Execute("INSERT INTO notes VALUES (1)");
    program.Execute("ROLLBACK");
    program.SetTracer(nullptr);
    for (const std::string& s : sent) EXPECT_NE(s, "COMMIT") << "the library ended the program's unit";
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|0"}));
    EXPECT_EQ(sqltest::rowlines(conn, "SELECT COUNT(*) FROM notes"), std::vector<std::string>{"0"});
  }
  program.Execute("SET autocommit = 1");
}

// The connection goes first (its object destroyed) while a data set still borrows it with a
// change held: the data set learns it, reaches nothing and keeps the change, and its own end is
// quiet.
TEST_F(UnitBeginsTest, ADataSetOutlivesItsConnection) {
  auto ds = std::make_unique<SqlDataSet>();
  {
    auto c = std::make_unique<SqlConnection>();
    c->Connect(otherparams(true));
    ds->SetConnection(c.get());
    hold(*ds);
  }
  EXPECT_EQ(ds->Connection(), nullptr);
  EXPECT_EQ(ds->ChangeCount(), 2);
  EXPECT_FALSE(ds->WriteDue());
  EXPECT_THROW((void)ds->ApplyUpdates(-1), SqlError);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|0", "2|0"}));
  ds->WriteHeld = nullptr;
  ds->CancelUpdates();
  ds.reset();
}

}  // namespace unitbegins

namespace unitbegins {

// The program set autocommit off, and its session is lost (killed while idle, or the connection
// closed): until the session made again has been given what the program set, every decision
// on autocommit answers what the program set, so a writer that asks meanwhile writes into the
// program's next unit and commits nothing of its own.
TEST_F(UnitBeginsTest, AutocommitIsWhatTheProgramSetAlsoAcrossALoss) {
  SqlConnection killer;
  killer.Connect(otherparams(true));
  for (const char* off : {"SET autocommit = 0", "SET @@autocommit = 0", "SET SESSION autocommit = OFF"}) {
    SCOPED_TRACE(off);
    program.Execute(off);
    ASSERT_FALSE(program.Autocommit());
    killer.Execute("KILL " + std::to_string(program.ThreadId()));
    EXPECT_THROW((void)program.Query("SELECT 1"), SqlError);  // the loss is met
    EXPECT_FALSE(program.Connected());
    EXPECT_FALSE(program.Autocommit());
    EXPECT_TRUE(program.ProgramOwnsTransaction());
    program.Reconnect();
    // Made again, the setting still to be given back.
    EXPECT_FALSE(program.Autocommit());
    EXPECT_TRUE(program.ProgramOwnsTransaction());
    EXPECT_EQ(sqltest::rowlines(program, "SELECT @@autocommit"), std::vector<std::string>{"0"});
    program.Execute("COMMIT");
    program.Execute("SET autocommit = 1");
    EXPECT_TRUE(program.Autocommit());
  }
}

}  // namespace unitbegins
