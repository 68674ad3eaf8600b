// The order queries, the data module's SQL runners and the tray table against the server.
#include "base/qzrconvert.h"
#include "base/sessionhook.h"
#include "tests/jobs/orderstoretest.h"

using orderstoretest::OrderStoreTest;

namespace {

// Returns the job numbers of the open selection in ascending order, so expected lists do not
// depend on the order in which the server returns rows. A closed data set gives an empty list. The
// call changes the index and leaves the cursor at the end.
std::vector<long long> jobs(TDBorder& o) {
  std::vector<long long> out;
  if (!o.cds->Active()) return out;
  o.SetIndex("AutoJobnum");
  for (o.cds->First(); !o.cds->Eof(); o.cds->Next()) out.push_back(o.readvalueint64("AutoJobnum"));
  return out;
}

}  // namespace

// The clock stands at 1 January 2025, 12:00 (dbtest).
TEST_F(OrderStoreTest, WorkInProgress) {
  // After the entered stamp, addrow takes the completion stamp, the tray and the cancel stamp.
  // Each row stands for one reason to be in or out of the selection.
  addrow(1, "A1", "open", 5, "2412201000");
  addrow(2, "A1", "done today", 99, "2412201000", "2501011100");
  addrow(3, "A1", "done before", 99, "2412201000", "2412311100");
  addrow(4, "A1", "cancelled", 13, "2412201000", "", "", "2501011000");
  addrow(5, "A1", "nontol", 95, "2412201000");
  addrow(6, "B2", "other account", 5, "2412201000");
  addrow(7, "B2", "other cancelled", 13, "2412201000", "", "", "2501011000");
  addrow(8, "A1", "too old", 5, "2401011000");
  StringList none;
  // For a past day the selection shows what was still in progress then: rows 2 and 3 were
  // completed on or after 31 December, and rows 4 and 7 were cancelled after it, so they come
  // back. Row 5, at 95 without a completion stamp, and row 8, entered a year earlier, are out on
  // both days.
  struct Case {
    const char* day;
    const char* account;
    std::vector<long long> expected;
  } cases[] = {
      {"250101", "", {1, 6}},  // today: below 95 and not cancelled
      {"250101", "A1", {1}},
      {"241231", "", {1, 2, 3, 4, 6, 7}},
      {"241231", "A1", {1, 2, 3, 4}},  // the cancelled group is limited to the account too
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(o().ReadWIP(c.day, c.account, "u1", none, "", "")) << o().Lasterror;
    EXPECT_EQ(jobs(o()), c.expected) << c.day << " " << c.account;
  }
  // A customer list is joined through a temporary table instead of being written into the
  // condition, which is what the check on Lastsql looks for.
  StringList customers;
  customers.Add("B2");
  EXPECT_TRUE(o().ReadWIP("241231", "", "u1", customers, "", ""));
  EXPECT_EQ(jobs(o()), (std::vector<long long>{6, 7}));
  EXPECT_NE(dm->QZROrderds.Lastsql.find(" JOIN `__TMP"), std::string::npos);
  // Hostile values stay values.
  EXPECT_TRUE(o().ReadWIP("250101", "A1\") or (1=1) -- ", "u1", none, "", ""));
  EXPECT_EQ(jobs(o()), std::vector<long long>{});
  // The letter filter has to take "_" literally. As a LIKE wildcard it would match any letter and
  // return job 6 with its "ZA" as well as job 1.
  conn.Execute("UPDATE orders SET Attributes = 'Z_' WHERE AutoJobnum = 1");
  conn.Execute("UPDATE orders SET Attributes = 'ZA' WHERE AutoJobnum = 6");
  EXPECT_TRUE(o().ReadWIP("250101", "", "u1", none, "_", ""));
  EXPECT_EQ(jobs(o()), std::vector<long long>{1});
  EXPECT_TRUE(o().ReadWIP("250101", "", "u1", none, "%\"", ""));
  EXPECT_EQ(jobs(o()), std::vector<long long>{});
  // "!INOUT" adds the orders entered or completed on the day and drops the letter filter.
  addrow(9, "C3", "entered today", 99, "2501010900", "2501010930");
  EXPECT_TRUE(o().ReadWIP("250101", "", "u1", none, "!INOUT", ""));
  EXPECT_EQ(jobs(o()), (std::vector<long long>{1, 2, 6, 9}));  // 2 and 9 completed today
  // Not connected: nothing is opened.
  dm->dbconnected = false;
  dm->dbconnecttries = 99;  // and no reconnection left
  EXPECT_FALSE(o().ReadWIP("250101", "", "u1", none, "", ""));
}

TEST_F(OrderStoreTest, ListSelections) {
  StringList list;
  for (int i = 1; i <= 600; ++i) addrow(i, "A1", "R" + std::to_string(i), 0, "250101", "", "T" + std::to_string(i));
  // The list is one short of the limit: up to 499 numbers go into the statement as an "in (" list,
  // and from 500 on a temporary table is joined.
  for (int i = 1; i <= 499; ++i) list.Add(std::to_string(i));
  o().selectordersfromalist(list, "u1", "");
  EXPECT_EQ(o().numberofrecords(), 499);
  EXPECT_NE(dm->QZROrderds.Lastsql.find("in ("), std::string::npos);
  list.Add("500");
  o().selectordersfromalist(list, "u1", "`OrderStatus` = 0");
  EXPECT_EQ(o().numberofrecords(), 500);
  EXPECT_NE(dm->QZROrderds.Lastsql.find("JOIN `__TMP"), std::string::npos);
  // Job numbers are whole numbers; anything else is left out.
  StringList odd;
  odd.Add("3");
  odd.Add("4) or (1=1");
  o().selectordersfromalist(odd, "u1", "");
  EXPECT_EQ(o().numberofrecords(), 1);
  // An empty list leaves the selection.
  o().selectordersfromalist(StringList(), "u1", "");
  EXPECT_EQ(o().numberofrecords(), 1);
  // Fills the tray table from the orders, so that a tray id leads to its order: T7 to job 7. The
  // id with a quote in it is compared as text and matches no tray.
  conn.Execute("INSERT INTO tray (TrayId, OrderId) SELECT JobTray, OrderID FROM orders");
  StringList trays;
  trays.Add("T7");
  trays.Add("T8\"");
  o().selectordersfromatraylist(trays, "u1", "");
  EXPECT_EQ(jobs(o()), std::vector<long long>{7});
  StringList ids;
  // Order ids are stored in fixed-width upper case, so the id looked for must be built the same
  // way or it would not match.
  ids.Add(upperfixedid("A1", "R9"));
  o().selectorderidsfromalist(ids, "u1");
  EXPECT_EQ(jobs(o()), std::vector<long long>{9});
  // Unlike the empty list above, an empty string does replace the selection, with one that holds
  // no records.
  o().selectorderidsfromastr("", "u1");
  EXPECT_EQ(o().numberofrecords(), 0);
  // No customers means no orders, not all 600: the query succeeds with an empty result.
  o().selectordersforcustomers(StringList(), "u1");
  EXPECT_TRUE(dm->RunSQLSuccess);
  EXPECT_EQ(dm->cdsVantorra.RecordCount(), 0);
  StringList customers;
  customers.Add("A1");
  o().selectordersforcustomers(customers, "u1");
  EXPECT_EQ(dm->cdsVantorra.RecordCount(), 600);
  // The pattern matches T1, T10 to T19 and T100 to T199: 1 + 10 + 100 = 111.
  EXPECT_EQ(o().countrecords("`JobTray` LIKE 'T1%'"), 111);
  EXPECT_EQ(o().minjobnumber("1"), 1);
}

TEST_F(OrderStoreTest, MissingJobRecords) {
  for (int i = 1; i <= 30; ++i) addrow(i, "A1", "R" + std::to_string(i), 0, "2412301000");
  StringList missing;
  o().findmissingjobnumbers(missing, 5);
  // All 30 orders lack a job record, but the list stops after 25 numbers and ends with one
  // "More..." line, which makes 26 entries.
  ASSERT_EQ(missing.Count(), 26);
  EXPECT_EQ(missing[0], "1");
  EXPECT_EQ(missing[25], "More...30");
}

TEST_F(OrderStoreTest, Runners) {
  // A blank statement counts as a success, whereas the query on an unknown table below clears both
  // the success flag and fDBConnected. The next valid request works without the test reopening
  // anything.
  dm->RunSQLRequest("   ");
  EXPECT_TRUE(dm->RunSQLSuccess);
  dm->RunSQLRequest("select * from nosuchtable");
  EXPECT_FALSE(dm->RunSQLSuccess);
  EXPECT_FALSE(dm->fDBConnected);
  dm->RunSQLRequest("select * from orders");
  EXPECT_TRUE(dm->dbconnected);
  const std::string before = dm->QZROrderds.currentsql();
  // Statements are split at semicolons outside quotes, so "X;Y" and "a;b" arrive whole. The first
  // statement fails, yet the second still runs, and the open order selection keeps its SQL.
  dm->ExecSQLRequest("INSERT INTO nosuch VALUES (1); INSERT INTO settings (IDField, Setting) "
                     "VALUES (\"X;Y\", \"a;b\")", true);
  EXPECT_EQ(one("SELECT Setting FROM settings WHERE IDField = 'X;Y'"), "a;b");
  EXPECT_EQ(dm->QZROrderds.currentsql(), before);
  EXPECT_TRUE(dm->cdsVantorra.Active());
  bool reported = false;
  for (int i = 0; i < dm->sqlerrorlist.Count(); ++i)
    if (dm->sqlerrorlist[i].find("trying to run INSERT INTO nosuch VALUES (1)") != std::string::npos)
      reported = true;
  EXPECT_TRUE(reported);
  addrow(1, "A1", "cur", 5, "2412201000");
  addrow(2, "A1", "done", 99, "2412201000", "2412311000");
  addrow(3, "A1", "old", 5, "2312201000");
  addrow(4, "A1", "cancelled", 13, "2412201000");
  // Only row 1 is current: row 2 is sent, row 3 was entered more than a year before the test's
  // clock, and row 4 is cancelled.
  dm->ReadCurrentOrders();
  EXPECT_EQ(jobs(o()), std::vector<long long>{1});
}

TEST_F(OrderStoreTest, Trays) {
  ASSERT_TRUE(dm->DBTray);
  TDBTray& t = *dm->DBTray;
  StringList errs;
  t.updatetray("123", "ORDER123", errs);
  t.updatetray("12", "ORDER12", errs);
  t.updatetray("ab", "ORDERAB", errs);
  ASSERT_TRUE(t.pp);
  EXPECT_EQ(count("tray"), 3);
  // With 12 and 123 both stored, reading "1" must give nothing: the lookup needs the whole id and
  // must not stop at the first id that begins with it.
  dm->cdsTray.SetIndexFieldNames("TrayId");
  EXPECT_EQ(t.readtraydata("12"), "ORDER12");
  EXPECT_EQ(t.readtraydata("1"), "");
  EXPECT_EQ(t.readtraydata(" "), "");
  // Tray ids are matched without regard to case, so this changes the row stored as "ab" instead of
  // adding a fourth one. The count of 2 after cleartray confirms it.
  t.updatetray("AB", "NEWAB", errs);
  EXPECT_EQ(one("SELECT OrderId FROM tray WHERE TrayId = 'ab'"), "NEWAB");
  t.cleartray(" 12 ");
  EXPECT_EQ(count("tray"), 2);
  // An empty tray id inserts nothing.
  t.trayrec.TrayID = " ";
  t.trayrec.OrderId = "X";
  t.addrecord();
  EXPECT_EQ(count("tray"), 2);
  // The log keeps at most 500 lines and drops the oldest, so the last of the 600 lines sits at
  // index 499.
  for (int i = 0; i < 600; ++i) t.log("line " + std::to_string(i));
  EXPECT_EQ(t.loglist.Count(), 500);
  EXPECT_EQ(t.loglist[499], "line 599");
}

TEST_F(OrderStoreTest, TrayChangesTheServerRefusesAreReported) {
  ASSERT_TRUE(dm->DBTray);
  std::vector<std::string> logged;
  // The hook holds a reference to the local vector, so it has to be removed before the test
  // returns; the last line does that.
  setsessionloghook([&](const std::string& line) {
    if (line.find("Tray changes") != std::string::npos) logged.push_back(line);
  });
  conn.Execute("CREATE TRIGGER tray_refused BEFORE INSERT ON tray FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'tray store closed'");
  StringList errs;
  dm->DBTray->updatetray("T9", "ORD9", errs);
  EXPECT_EQ(dm->DBTray->pperr, 11);
  EXPECT_EQ(errs.Text(), "flush failed\r\n");
  // Refused for good: named in the session log at once and cancelled, never written later.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("Tray changes not written (1): T9=ORD9 - ", 0), 0u) << logged[0];
  EXPECT_NE(logged[0].find("tray store closed"), std::string::npos) << logged[0];
  EXPECT_EQ(count("tray"), 0);
  conn.Execute("DROP TRIGGER tray_refused");
  // The trigger is gone, so a change still waiting would now be written by close(). The table
  // staying empty shows that the refused one was really dropped.
  EXPECT_TRUE(dm->DBTray->close());
  EXPECT_EQ(count("tray"), 0);
  errs.Clear();
  dm->DBTray->updatetray("T9", "ORD9", errs);
  EXPECT_TRUE(errs.Text().empty()) << errs.Text();
  EXPECT_EQ(count("tray", "TrayId = 'T9'"), 1);

  // The destruction says what it could not write, though the object's own log goes with it.
  conn.Execute("CREATE TRIGGER tray_refused BEFORE UPDATE ON tray FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'tray store closed'");
  // With a count of 5 the single change stays in the cache, and the server sees it only when
  // DBTray is destroyed. T9 already exists by now, which is why this trigger guards updates
  // instead of inserts.
  dm->DBTray->flushcount = 5;
  dm->DBTray->updatetray("T9", "ORD10", errs);
  // Cleared so that the one line expected next can only come from the destruction.
  logged.clear();
  dm->DBTray.reset();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("Tray changes not written (1): T9=ORD10 - ", 0), 0u) << logged[0];
  EXPECT_EQ(one("SELECT OrderId FROM tray WHERE TrayId = 'T9'"), "ORD9");
  conn.Execute("DROP TRIGGER tray_refused");
  setsessionloghook(nullptr);
}

TEST_F(OrderStoreTest, TrayRecreate) {
  conn.Execute("INSERT INTO tray VALUES ('OLD', 'x')");
  // The trays "t1" and "T1" count as the same tray, so orders 1 and 2 compete for it.
  addrow(1, "A1", "first", 5, "2412201000", "", "t1");
  addrow(2, "A1", "second", 6, "2412201000", "", "T1");
  addrow(3, "A1", "cancelled", 13, "2412201000", "", "T2");
  addrow(4, "A1", "open", 50, "2412201000", "", "T3");
  addrow(5, "A1", "no tray", 50, "2412201000", "", "");
  dm->ReadCurrentOrders();
  // Recreate takes the orders from this data set. Sorting it by job number makes order 1 the first
  // one met for the shared tray; the result would otherwise depend on the row order.
  dm->cdsVantorra.SetIndexFieldNames("AutoJobnum");
  dm->DBTray->Recreate();
  EXPECT_TRUE(dm->DBTray->pp);
  EXPECT_EQ(count("tray"), 2);
  // The first order met for a tray keeps it; cancelled orders and the empty tray are left out.
  EXPECT_EQ(one("SELECT OrderId FROM tray WHERE TrayId = 'T1'"),
            one("SELECT TRIM(OrderID) FROM orders WHERE AutoJobnum = 1"));  // stored trimmed
  EXPECT_EQ(count("tray", "TrayId = 'T3'"), 1);
}

TEST_F(OrderStoreTest, TrayAltertable) {
  // Narrows the column to 6 to imitate a table that needs widening, then reopens the module so
  // that it works on the changed table. Altertable has to bring the width back to 8.
  conn.Execute("ALTER TABLE tray MODIFY TrayId VARCHAR(6) NOT NULL DEFAULT ''");
  openmodule();
  dm->DBTray->Altertable();
  EXPECT_EQ(one("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.columns WHERE table_schema = '" +
                dbname + "' AND table_name = 'tray' AND column_name = 'TrayId'"),
            "8");
  const std::string sizenow = one("SELECT COUNT(*) FROM tray");
  dm->DBTray->Altertable();  // nothing to do at 8
  EXPECT_EQ(one("SELECT COUNT(*) FROM tray"), sizenow);
}

TEST_F(OrderStoreTest, TrayBatchRejectedChangeIsCancelledAndNamed) {
  TDBTray& t = *dm->DBTray;
  // Inserted over a separate connection, so the data set does not know the row. Adding T2 below
  // therefore succeeds in the cache and fails only when the server meets the duplicate key.
  conn.Execute("INSERT INTO tray VALUES ('T2', 'taken elsewhere')");
  t.flushcount = 100;
  for (const char* id : {"T1", "T2", "T3"}) {
    t.trayrec.TrayID = id;
    t.trayrec.OrderId = std::string("O") + id;
    t.addrecord();
  }
  // Only the row inserted directly is there: with a count of 100 the three additions are still
  // waiting in the cache.
  EXPECT_EQ(count("tray"), 1);
  t.flushcount = 0;
  EXPECT_FALSE(t.flush());
  EXPECT_EQ(t.pperr, 11);
  // One refused row does not hold back the others: T1 and T3 are stored beside the existing T2, 1
  // + 2 = 3, although flush reports false.
  EXPECT_EQ(count("tray"), 3);
  EXPECT_EQ(one("SELECT OrderId FROM tray WHERE TrayId = 'T2'"), "taken elsewhere");
  // The rejected row (a key the server refuses) leaves the cache, named; the next flush is true.
  EXPECT_EQ(dm->cdsTray.ChangeCount(), 0);
  bool reported = false;
  for (int i = 0; i < t.loglist.Count(); ++i)
    if (t.loglist[i].rfind("Apply update error:1 Not stored: T2", 0) == 0) reported = true;
  EXPECT_TRUE(reported) << t.loglist.Text();
  EXPECT_TRUE(t.flush());
  EXPECT_EQ(one("SELECT OrderId FROM tray WHERE TrayId = 'T2'"), "taken elsewhere");
}

TEST_F(OrderStoreTest, UtfTable) {
  dm->UsingUTF = true;
  // The order object takes over UsingUTF in this call, so the flag has to be set before it.
  dm->Setcdsetc(nullptr);
  EXPECT_TRUE(o().UTFTable);
  setcounter("1");
  neworder("A1", "Müller");
  // Replaces the order id with a plain ASCII one, so the umlaut is tested in the reference and the
  // job data but not in the key used to read the order back.
  o().orderrec.OrderId = upperfixedid("A1", "MULLER");
  o().orderrec.Job_Data = "Note=Grüße";
  o().addrecord();
  ASSERT_TRUE(o().pp) << o().perrmess;
  // The bytes are checked on the server because a wrong conversion undone on reading would go
  // unnoticed in the client: ü must be stored as the two bytes C3 BC.
  EXPECT_EQ(one("SELECT HEX(Reference) FROM orders"), "4DC3BC6C6C6572");  // UTF-8 bytes
  ASSERT_TRUE(o().readOrderdataviaSQL(upperfixedid("A1", "MULLER")));
  o().readrecord();
  EXPECT_EQ(o().orderrec.Reference, "Müller");
  EXPECT_EQ(o().orderrec.Job_Data, "Note=Grüße");
}
