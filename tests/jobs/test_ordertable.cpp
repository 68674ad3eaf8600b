// The orders table object against the real server: the row rules, inserts with job numbers
// and their duplicates, lookups, errors, flushes and the upgrade script.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "base/qzrconvert.h"
#include "db/qzrdataset.h"
#include "order/pairchecks.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "tests/jobs/orderstoretest.h"

using orderstoretest::OrderStoreTest;

TEST_F(OrderStoreTest, InsertAndReadBack) {
  setcounter("1041");
  neworder("ab1", "Ref One", 38);
  tdborderrec& r = o().orderrec;
  r.ReceivedDate = "";
  r.Job_Data = "USER=x\r\nLens=SV";
  r.Track_Data = "T1";
  r.JobTray = "t12";
  r.TargetDays = 5;
  r.Totallist = 12.5;
  r.TotalNett = 10;
  r.Totalcost = 4;
  r.Totalpost = 2;
  r.Suppliercode = "SUP";
  r.SupplierStatus = 3;
  r.FrameStatus = true;
  r.Attributes = "Z";
  r.Version = "1";
  r.ScrapDate = "2501021200";
  o().addrecord();
  ASSERT_TRUE(o().pp) << o().perrmess;
  EXPECT_EQ(counter(), "1042");
  EXPECT_EQ(o().orderrec.AutoJobnum, 1042);
  EXPECT_EQ(one("SELECT Cancelled FROM orders WHERE AutoJobnum = 1042"), "2501021200");
  EXPECT_EQ(one("SELECT FrameStatus FROM orders WHERE AutoJobnum = 1042"), "T");
  EXPECT_EQ(one("SELECT StockPicked FROM orders WHERE AutoJobnum = 1042"), "F");
  EXPECT_EQ(one("SELECT LastActivity FROM orders WHERE AutoJobnum = 1042"), "2501011200");
  EXPECT_EQ(one("SELECT Attributes FROM orders WHERE AutoJobnum = 1042"), "Z");  // no "8" on insert

  ASSERT_TRUE(o().readOrderdataviaSQL(upperfixedid("AB1", "REF ONE")));
  o().readrecord();
  ASSERT_TRUE(o().pp);
  EXPECT_EQ(r.AutoJobnum, 1042);
  EXPECT_EQ(r.Reference, "Ref One");
  EXPECT_EQ(r.Job_Data, "USER=x\r\nLens=SV");
  EXPECT_EQ(r.JobTray, "T12");
  EXPECT_EQ(r.TargetDays, 5);
  EXPECT_DOUBLE_EQ(r.Totallist, 12.5);
  EXPECT_EQ(r.ScrapDate, "2501021200");  // a version with a date: a scrap date
  EXPECT_EQ(r.Cancelleddate, "");
  EXPECT_TRUE(r.FrameStatus);

  // Update: status 62 adds "p", LastActivity moves, the frame flag clears above 88.
  layer->advance(3600);
  r.OrderStatus = 62;
  o().updaterecord();
  ASSERT_TRUE(o().pp) << o().perrmess;
  EXPECT_EQ(one("SELECT Attributes FROM orders WHERE AutoJobnum = 1042"), "Zp");
  EXPECT_EQ(one("SELECT LastActivity FROM orders WHERE AutoJobnum = 1042"), "2501011300");
  r.OrderStatus = 95;
  o().updaterecord();
  EXPECT_EQ(one("SELECT FrameStatus FROM orders WHERE AutoJobnum = 1042"), "F");
  EXPECT_EQ(one("SELECT Cancelled FROM orders WHERE AutoJobnum = 1042"), "2501021200");
}

TEST_F(OrderStoreTest, CheckReceivedAndCancelledReading) {
  addrow(1, "A1", "R1", 13, "250101100000", "2501021000");
  addrow(2, "A1", "R2", 50, "250101100000", "2501031000");
  o().runsql("select AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate, "
             "ReceivedDate from orders order by AutoJobnum");
  EXPECT_FALSE(o().CancelledinSQL);
  o().firstrecord();
  o().readrecord();
  EXPECT_EQ(o().orderrec.Cancelleddate, "2501021000");
  EXPECT_EQ(o().orderrec.ReceivedDate, "");
  o().RerunSQL();
  o().CheckReceived = true;
  o().findjobnum(2);
  o().readrecord();
  EXPECT_EQ(o().orderrec.CompletedDate, "2501031000");
  o().updaterecord();
  ASSERT_TRUE(o().pp) << o().perrmess;
  EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 2"), "99");
}

TEST_F(OrderStoreTest, KeepJobNo) {
  setcounter("10");
  neworder("A1", "K1");
  o().orderrec.AutoJobnum = 777;
  o().KeepJobNo = true;
  o().addrecord();
  ASSERT_TRUE(o().pp);
  EXPECT_FALSE(o().KeepJobNo);
  EXPECT_EQ(count("orders", "AutoJobnum = 777"), 1);
  EXPECT_TRUE(logged("Retain Job No:777 A1 K1"));
  neworder("A1", "K2");
  o().addrecord();
  EXPECT_EQ(o().orderrec.AutoJobnum, 11);
}

TEST_F(OrderStoreTest, NextNumber) {
  // Counter present.
  setcounter("1041");
  EXPECT_EQ(dm->findnextautonum("A", "R", false), 1042);
  EXPECT_EQ(counter(), "1042");
  // Forced maximum: the counter jumps to the highest job number plus the step.
  addrow(5000, "A", "X", 0, "250101");
  dm->NextNuminc = 2;
  EXPECT_EQ(dm->findnextautonum("A", "R", true), 5002);
  EXPECT_EQ(counter(), "5002");
  dm->NextNuminc = 1;
  // Missing counter: from the highest stored job, but never below a number this counter has
  // handed out (5002).
  conn.Execute("DELETE FROM settings");
  EXPECT_EQ(dm->findnextautonum("A", "R", false), 5003);
  EXPECT_EQ(counter(), "5003");
  conn.Execute("DELETE FROM settings");
  conn.Execute("DELETE FROM orders");
  EXPECT_EQ(dm->findnextautonum("A", "R", false), 5004);
  // Missing counter and no orders, in a program that has handed out none.
  openmodule();
  conn.Execute("DELETE FROM settings");
  EXPECT_EQ(dm->findnextautonum("A", "R", false), 1);
  EXPECT_EQ(dm->findnextautonum("A", "R", false), 2);
  EXPECT_TRUE(dm->Updatenextautonum(90));
  EXPECT_EQ(counter(), "90");
}

TEST_F(OrderStoreTest, TwoProcessesDrawDistinctNumbers) {
  setcounter("100");
  const auto state = sqltest::serverstate();
  const std::string name = dbname;
  const int perprocess = 60;
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      int failures = 0;
      try {
        tMysqlJardatabase mydb(name);
        mydb.configure(name, state.at("user"), state.at("password"), platform::SqlLoopbackHost,
                       std::stoi(state.at("port")));
        mydb.open();
        TQZRDataModule mine;
        QZRDataModule = &mine;
        if (!mine.opendatabase(mydb)) _exit(3);
        for (int i = 0; i < perprocess; ++i) {
          TDBorder& d = *mine.DBOrder;
          d.cleardborder();
          d.orderrec.Accountno = "P" + std::to_string(p);
          d.orderrec.Reference = "R" + std::to_string(i);
          d.orderrec.EnteredDate = "250101120000";
          d.orderrec.OrderId = d.makeorderid();
          d.addrecord();
          if (!d.pp) ++failures;
        }
      } catch (...) {
        _exit(4);
      }
      _exit(failures ? 1 : 0);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(count("orders"), 2 * perprocess);
  EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders"), std::to_string(2 * perprocess));
  EXPECT_EQ(counter(), std::to_string(100 + 2 * perprocess));
}

// An order applied at once sends what a client sends for it, and fewer requests: the START,
// the counter step, the row and the COMMIT, the two statements prepared once per session.
TEST_F(OrderStoreTest, AnInsertSendsItsStatementsOnly) {
  setcounter("100");
  platform::SqlConnection& c = *db->connection;
  o().flushcount = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    neworder("A1", "R" + std::to_string(i));
    const platform::SqlTraffic before = c.Traffic();
    o().addrecord();
    ASSERT_TRUE(o().pp) << o().perrmess;
    const platform::SqlTraffic after = c.Traffic();
    if (i == 0) continue;  // the first one prepares the two statements of the session
    EXPECT_EQ(after.Statements - before.Statements, 4u);
    EXPECT_EQ(after.RoundTrips - before.RoundTrips, 4u);
    EXPECT_EQ(after.Prepares - before.Prepares, 0u);
  }
  EXPECT_EQ(count("orders"), 4);
  EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders"), "4");
  EXPECT_EQ(counter(), "104");
}

TEST_F(OrderStoreTest, DuplicateOnServerTakesNewNumbers) {
  setcounter("100");
  addrow(101, "X", "1", 0, "250101");
  addrow(102, "X", "2", 0, "250101");
  addrow(150, "X", "3", 0, "250101");
  neworder("A1", "NEW");
  StringList errs;
  o().addrecord(errs);
  ASSERT_TRUE(o().pp) << o().perrmess;
  // 101 taken, 102 taken, then the counter is recomputed from the highest number.
  EXPECT_EQ(count("orders", "Reference = 'NEW'"), 1);
  EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE Reference = 'NEW'"), "151");
  EXPECT_TRUE(logged("Repeat:102"));
  EXPECT_TRUE(logged("     2     1"));
  EXPECT_TRUE(logged("Repeat:151"));
  EXPECT_EQ(dm->NextNuminc, 1);
}

TEST_F(OrderStoreTest, ThreeKeyViolationsFail) {
  setcounter("100");
  addrow(101, "X", "1", 0, "250101");
  addrow(102, "X", "2", 0, "250101");
  o().runsql("select * from orders");
  // A waiting row holds 103, the number the recompute gives.
  o().flushcount = 100;
  neworder("A1", "W");
  o().orderrec.AutoJobnum = 103;
  o().KeepJobNo = true;
  o().addrecord();
  ASSERT_TRUE(o().pp) << o().perrmess;
  neworder("A1", "N");
  o().addrecord();
  EXPECT_EQ(o().pperr, 4);
  EXPECT_EQ(o().perrmess, "Key violation.");
  EXPECT_TRUE(logged("Repeat:102"));
  EXPECT_TRUE(logged("Repeat:103"));
  EXPECT_EQ(o().cds->ChangeCount(), 1);  // the waiting row is kept
  EXPECT_TRUE(o().forceflush());
  EXPECT_EQ(count("orders"), 3);
}

TEST_F(OrderStoreTest, PrimaryKeyDuplicateEnds) {
  setcounter("100");
  addrow(5, "A1", "SAME", 0, "250101");
  neworder("A1", "SAME");
  StringList errs;
  o().addrecord(errs);
  EXPECT_FALSE(o().pp);
  EXPECT_EQ(o().pperr, 11);
  EXPECT_TRUE(logged("Duplicate found"));
  EXPECT_FALSE(logged("Repeat:"));
  EXPECT_EQ(count("orders"), 1);
  EXPECT_EQ(o().cds->ChangeCount(), 0);
}

TEST_F(OrderStoreTest, SelectionRestoredAfterInsert) {
  setcounter("1");
  o().runsql("select * from orders where AccountNo = 'A1'");
  const std::string kept = dm->QZROrderds.Lastsql;
  dm->cdsVantorra.OnNewRecord = [&](platform::SqlDataSet&) {
    dm->QZROrderds.Lastsql = "select * from orders where 1>1";
  };
  neworder("A1", "S");
  o().addrecord();
  dm->cdsVantorra.OnNewRecord = nullptr;
  EXPECT_TRUE(logged("SQL difference:select * from orders where 1>1   " + kept));
  EXPECT_EQ(dm->QZROrderds.Lastsql, kept);
  EXPECT_EQ(o().numberofrecords(), 1);
}

TEST_F(OrderStoreTest, JobNumbersBeyond32Bits) {
  // A 32-bit column refuses a number it cannot hold: error 4, nothing stored.
  setcounter("2147483647");
  neworder("A1", "BIG");
  o().addrecord();
  EXPECT_EQ(o().pperr, 4);
  EXPECT_EQ(count("orders"), 0);
  // A BIGINT column keeps it.
  conn.Execute("ALTER TABLE orders MODIFY AutoJobnum BIGINT NOT NULL");
  openmodule();
  EXPECT_TRUE(o().Jobnum64);
  setcounter("5000000000");
  neworder("A1", "BIG");
  o().addrecord();
  ASSERT_TRUE(o().pp) << o().perrmess;
  EXPECT_EQ(one("SELECT AutoJobnum FROM orders"), "5000000001");
  o().runsql("select * from orders");
  EXPECT_TRUE(o().findjobnumbykey(5000000001LL));
  o().readrecord();
  EXPECT_EQ(o().orderrec.AutoJobnum, 5000000001LL);
  std::int64_t lo = 0, hi = 0;
  EXPECT_EQ(o().findjobnumberrange("1", lo, hi), 1);
  EXPECT_EQ(hi, 5000000001LL);
  EXPECT_EQ(o().maxjobnumber("1"), 5000000001LL);
}

TEST_F(OrderStoreTest, NarrowColumnRefusesWiderJobNumbersWithTheReason) {
  // The orders table as created holds the job number in 32 bits: a wider number is refused,
  // on insert and on update, with a reason naming the column; nothing is stored cut.
  ASSERT_FALSE(o().Jobnum64);
  const auto reason = [](const std::string& n) {
    return "Job number " + n + " does not fit column `AutoJobnum` of table `orders` (32-bit, at most 2147483647)";
  };
  setcounter("2147483647");
  neworder("A1", "BIG");
  o().addrecord();
  EXPECT_EQ(o().pperr, 4);
  EXPECT_EQ(o().perrmess, reason("2147483648"));
  EXPECT_EQ(count("orders"), 0);

  addrow(7, "A1", "U1", 1, "250101");
  o().runsql("select * from orders");
  o().firstrecord();
  o().readrecord();
  ASSERT_EQ(o().orderrec.AutoJobnum, 7);
  o().orderrec.AutoJobnum = 5000000001LL;
  o().orderrec.OrderStatus = 2;
  o().updaterecord();
  EXPECT_EQ(o().pperr, 5);
  EXPECT_EQ(o().perrmess, reason("5000000001"));
  ASSERT_TRUE(o().flush());
  EXPECT_EQ(one("SELECT CONCAT(AutoJobnum, '|', OrderStatus) FROM orders"), "7|1");
}

// An order is found by every spelling of its key the server's WHERE OrderID = ... finds.
TEST_F(OrderStoreTest, FindRecordFindsWhatTheServerFinds) {
  for (const auto& [job, id] : std::vector<std::pair<int, std::string>>{
           {1, "ACC1 R\xC3\xA9" "f"}, {2, "L-Caf\xC3\xA9" "1"}, {3, "L-Caf\xC3\xA9" "2"},
           {4, "L-Caf\xC3\xA9" "3"}, {5, "ACC2 Plain"}})
    conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, "
                 "EnteredDate) VALUES (" + std::to_string(job) + ", " + q(id) + ", 'A', 'R', 0, '250101')");
  o().runsql("select * from orders order by AutoJobnum");
  for (const std::string key :
       {"ACC1 R\xC3\x89" "F", "ACC1 REF", "acc1 r\xC3\xA8" "f", "ACC1 RAF", "L-CAF\xC3\x89" "2",
        "L-CAFE3", "l-caf\xC3\xA9" "1", "L-Caf\xC3\xA9" "4", "ACC2 PLAIN  "}) {
    SCOPED_TRACE(key);
    const auto r = conn.Query("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(key));
    const bool server = r.RowCount() == 1;
    EXPECT_EQ(o().findrecord(key), server);
    if (server) {
      EXPECT_EQ(std::to_string(o().readvalueint("AutoJobnum")), r.Text(0, 0));
    }
    ASSERT_TRUE(o().SetIndex("OrderID"));
    EXPECT_EQ(o().findrecordbykey(key), server);
    if (server) {
      EXPECT_EQ(std::to_string(o().readvalueint("AutoJobnum")), r.Text(0, 0));
    }
  }
}

TEST_F(OrderStoreTest, NavigationAndLookups) {
  addrow(1, "A1", "R1", 0, "250101");
  addrow(2, "A1", "R2", 0, "250101");
  addrow(3, "B2", "R3", 0, "250101");
  o().runsql("select * from orders order by AutoJobnum");
  o().firstrecord();
  o().nextrecord();
  o().nextrecord();
  EXPECT_TRUE(o().pp);
  EXPECT_EQ(o().readvalueint("AutoJobnum"), 3);
  o().nextrecord();
  EXPECT_EQ(o().pperr, 7);
  EXPECT_EQ(o().readvalueint("AutoJobnum"), 1);
  o().prevrecord();
  EXPECT_EQ(o().pperr, 8);
  EXPECT_EQ(o().readvalueint("AutoJobnum"), 3);
  // The nearest-key search without an index fails with 13 and no message.
  o().findnearest("A1");
  EXPECT_EQ(o().pperr, 13);
  EXPECT_EQ(o().perrmess, "");
  EXPECT_TRUE(o().findrecord("b2"));
  EXPECT_EQ(o().readvalueint("AutoJobnum"), 3);
  EXPECT_FALSE(o().findrecord("ZZ"));
  EXPECT_EQ(o().pperr, 6);
  EXPECT_FALSE(o().findrecord(""));
  EXPECT_TRUE(o().pp);
  // The job number search uses the job number index even with the order key's selected.
  ASSERT_TRUE(o().SetIndex("OrderID"));
  EXPECT_TRUE(o().findjobnumbykey(2));
  EXPECT_EQ(o().readvalueint("AutoJobnum"), 2);
  EXPECT_TRUE(o().findrecordbykey(upperfixedid("A1", "R1")));
  EXPECT_EQ(o().readvalueint("AutoJobnum"), 1);
  // A field without an index: made, not selected.
  const std::string before = o().cds->IndexName();
  EXPECT_TRUE(o().SetIndex("Reference"));
  EXPECT_EQ(o().cds->IndexName(), before);
  o().MakeAggregates();
  o().SetAggregates(true);
  EXPECT_EQ(o().maxvalue(), 3);
  EXPECT_EQ(o().minvalue(), 1);
  StringList jobs;
  o().findlistofjobsforaccount("A1", jobs);
  ASSERT_EQ(jobs.Count(), 2);
  EXPECT_EQ(jobs[0], upperfixedid("A1", "R1") + ";1");
  o().findlistofreferencesforaccount("A1", jobs);
  EXPECT_EQ(jobs[1], "R2;2;250101");
}

TEST_F(OrderStoreTest, FlushCountAndFailures) {
  addrow(1, "A1", "R1", 0, "250101");
  addrow(2, "A1", "R2", 0, "250101");
  o().runsql("select * from orders order by AutoJobnum");
  o().flushcount = 1;
  o().firstrecord();  // one change may wait
  o().readrecord();
  o().orderrec.OrderStatus = 5;
  o().updaterecord();
  EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "0");  // waiting
  o().nextrecord();
  o().readrecord();
  o().orderrec.OrderStatus = 6;
  o().updaterecord();
  EXPECT_TRUE(o().flush());
  EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "5");
  EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 2"), "6");
  // A change the server rejects for good: error 11, false, the change named and cancelled, so
  // the next flush answers true.
  o().firstrecord();
  o().readrecord();
  o().orderrec.OrderStatus = 7;
  o().updaterecord();
  conn.Execute("DELETE FROM orders WHERE AutoJobnum = 1");
  EXPECT_FALSE(o().forceflush());
  EXPECT_EQ(o().pperr, 11);
  EXPECT_NE(o().perrmess.find("Not stored: " + platform::trimmed(upperfixedid("A1", "R1"))), std::string::npos)
      << o().perrmess;
  EXPECT_EQ(o().flushcount, 0);
  EXPECT_EQ(o().cds->ChangeCount(), 0);
  EXPECT_TRUE(o().flush()) << o().perrmess;
}

TEST_F(OrderStoreTest, QueryAttachedAndDone) {
  addrow(1, "A1", "R1", 0, "250101");
  platform::SqlDataSet cds;
  QZRQuery query(db->connectioninuse());
  {
    // Without a dataset object the order object makes its own around the query.
    TDBorder t;
    t.setclientdataset(cds, query);
    ASSERT_NE(t.sqlds, nullptr);
    EXPECT_TRUE(t.localsqldscreate);
    EXPECT_EQ(t.sqlds->ASQL, &query);
    EXPECT_EQ(t.runsql("select * from orders order by AutoJobnum"), 1);
    t.flushcount = 100;
    t.firstrecord();
    t.readrecord();
    ASSERT_TRUE(t.pp) << t.perrmess;
    t.orderrec.OrderStatus = 5;
    t.updaterecord();
    EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "0");  // waiting
    EXPECT_TRUE(cds.Active());
  }
  // Done: the pending change is applied, then the client data set is closed.
  EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "5");
  EXPECT_FALSE(cds.Active());

  // With a dataset object attached, the query joins it and nothing is made.
  QZRDatasetdefn ds;
  ds.init();
  TDBorder t;
  t.setclientdataset(cds, ds);
  t.setclientdataset(cds, query);
  EXPECT_EQ(t.sqlds, &ds);
  EXPECT_FALSE(t.localsqldscreate);
  EXPECT_EQ(ds.ASQL, &query);
  EXPECT_EQ(t.runsql("select * from orders"), 1);
}

TEST_F(OrderStoreTest, ColumnFlagsAndUpgradeScript) {
  EXPECT_TRUE(o().TrackDatainSQL && o().LastActivityinSQL && o().totalpostinsql);
  conn.Execute("ALTER TABLE orders DROP COLUMN TargetDays, DROP COLUMN TotalPost, "
               "DROP COLUMN LastActivity");
  openmodule();
  EXPECT_FALSE(o().targetdaysinsql || o().totalpostinsql || o().LastActivityinSQL);
  EXPECT_TRUE(o().AttributesinSQL);
  // Without TotalPost the postage is folded into the totals.
  setcounter("1");
  neworder("A1", "P");
  o().orderrec.Totallist = 10;
  o().orderrec.Totalpost = 2;
  o().addrecord();
  ASSERT_TRUE(o().pp) << o().perrmess;
  EXPECT_EQ(one("SELECT TotalList FROM orders"), "12");
  std::string file;
  o().MakeNewfieldSQL(layer->datafolder, file);
  EXPECT_EQ(file, layer->datafolder + "Orders_Newfields.SQL");
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "USE `" + dbname + "`;\r\n"
                 "ALTER TABLE `orders` ADD `TargetDays` SMALLINT(5) UNSIGNED NULL;\r\n"
                 "ALTER TABLE `orders` ADD `TotalPost` FLOAT UNSIGNED;\r\n"
                 "ALTER TABLE `orders` ADD `LastActivity` VARCHAR(10) NULL;\r\n");
  EXPECT_EQ(one("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = '" + dbname +
                "' AND table_name = 'orders' AND column_name IN ('TargetDays','TotalPost','LastActivity')"),
            "3");
  EXPECT_TRUE(o().LastActivityinSQL);  // the selection reopened with the new columns
}

// The three writers side by side on the same record.
TEST_F(OrderStoreTest, WritersRules) {
  addrow(1, "A1", "R1", 0, "2501010900");
  o().runsql("select * from orders");
  o().CheckReceived = true;
  struct Case {
    const char* writer;
    int status;
    const char* received;
    const char* attributes;
    const char* storedstatus;
    const char* storedattributes;
  } cases[] = {
      {"load", 38, "", "", "38", "8"},
      {"load", 47, "", "", "47", "9"},
      {"load", 62, "", "", "62", ""},
      {"update", 62, "", "", "62", "p"},
      {"update", 4, "", "p", "4", "p9"},
      {"update", 50, "2501011000", "", "99", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.writer) + " " + std::to_string(c.status));
    o().findjobnum(1);
    o().readrecord();
    o().orderrec.OrderStatus = c.status;
    o().orderrec.ReceivedDate = c.received;
    o().orderrec.Attributes = c.attributes;
    if (std::string(c.writer) == "load") {
      int debugcode = 7;
      o().cds->Edit();
      o().loadfields(debugcode);
      o().cds->Post();
      EXPECT_EQ(debugcode, 7);
      ASSERT_TRUE(o().flush());
    } else {
      o().updaterecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
    }
    EXPECT_EQ(one("SELECT OrderStatus FROM orders"), c.storedstatus);
    EXPECT_EQ(one("SELECT Attributes FROM orders"), c.storedattributes);
  }
  EXPECT_EQ(one("SELECT Completed FROM orders"), "2501011000");
  // The insert writer with CheckReceived stores a completed job as sent too.
  setcounter("10");
  neworder("A1", "DONE", 50);
  o().orderrec.ReceivedDate = "2501011000";
  o().addrecord();
  EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 11"), "99");
}

// The order-entry check of a reference reads the orders table of the open module, and stops
// reading it when the module goes.
TEST_F(OrderStoreTest, ReferenceCheckReadsTheModulesOrders) {
  addrow(5, "ACC1", "JOB7", 1, "2301010900");
  tQZRDatadefn q;
  q.init();  // freed by its destructor
  q.Usersessiondata->UserAccount = "ACC1";
  const auto check = [&q](const std::string& ref) {
    q.inp.jobreference = ref;
    inpcheckreference(q, false, false, "Reference", "Order type", "Source", "", q.messdata.inpmess);
    return q.inp.refererrlab;
  };
  EXPECT_EQ(check("job7"), q.messdata.inpmess.orderonfilemess);
  EXPECT_EQ(check("JOB8"), "");
  dm.reset();
  QZRDataModule = nullptr;
  EXPECT_EQ(check("JOB7"), "");  // no module: the in-use test is skipped
}
