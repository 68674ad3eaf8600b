// The lab data module's jobs and trace chains and order reads, the orderly close, and what
// the order-and-session object makes with them: new order rows, job lists, features and
// supplier lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "jobs/jobslistobj.h"
#include "jobs/orderjoblists.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrtrace.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/rawsql.h"

namespace {

// Runs the lab data module against a real test database, from its table objects up to the order
// object that builds job lists from them. SetUp stores five orders: three for ACC1, one for ACC2
// and one for ACC1X, whose name begins like ACC1 and so shows whether accounts are matched whole.
// Writes wait in a dataset until flushcount is reached, a flush is asked for or the module closes,
// and the tests follow what is stored, refused and logged at those moments. The order reads then
// feed makejoblist, and removeoldjobs deletes from the same rows.
class JobLists : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    // The hooks come before the global order object, because an order object takes its job list
    // from providers().jobslist when it is made.
    installjobslisthooks();
    OrderStoreTest::SetUp();
    // The seconds differ from the minutes and hours, so that a stamp with seconds can be told from
    // one without.
    layer->setclock(platform::encodedatetime(2025, 3, 4, 9, 8, 7));
    createglobalqzrdata();
    addrow(1, "ACC1", "R1", 0, "250304090000");
    // R2 and R3 share an entry date, but R3 has no received date; the reads of recent orders
    // depend on that difference.
    addrow(2, "ACC1", "R2", 5, "241201100000", "241205");
    addrow(3, "ACC1", "R3", 5, "241201100000");
    addrow(4, "ACC2", "S1", 5, "241201100000", "241205");
    addrow(5, "ACC1X", "T1", 5, "250303100000");
  }
  void TearDown() override {
    // The global object goes first, while the store and the provider it was made with are still
    // there.
    freeglobalqzrdata();
    OrderStoreTest::TearDown();
    providers().jobslist = nullptr;
  }
  bool sessionlogged(const std::string& part) {
    const StringList& log = *globalqzrdata->QZRLoglist;
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  // Joins the references in list order, with a space after each. It decodes into the list's own
  // fields, which are left holding the last job.
  std::string refs(const tQZRDatadefn& q) {
    std::string out;
    TJobslistobj& l = *q.JobsEnteredlist;
    for (int i = 0; i < l.Count(); ++i) {
      l.DecodeItem(i);
      out += l.aref + " ";
    }
    return out;
  }
};

TEST_F(JobLists, ChainsAndTableObjects) {
  ASSERT_TRUE(dm->DBJobs);
  ASSERT_TRUE(dm->DBTrace);
  EXPECT_TRUE(dm->DBJobs->SFdatainsql);
  EXPECT_TRUE(dm->sqlinitialised);
  conn.Execute("ALTER TABLE jobs DROP COLUMN SFData");
  // The module is opened again so that the missing column is noticed at opening.
  openmodule();
  EXPECT_FALSE(dm->DBJobs->SFdatainsql);
  conn.Execute("ALTER TABLE jobs ADD SFData LONGTEXT NULL");
  EXPECT_GE(dm->DBJobs->runsql("select * from jobs"), 0);
  EXPECT_TRUE(dm->DBJobs->SFdatainsql);  // detected each time the jobs selection opens
}

TEST_F(JobLists, JobsReconcileError) {
  conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId) VALUES (1, 'K1')");
  TDBJobs& j = *dm->DBJobs;
  // The key K1 is already stored under job 1, so adding it as job 2 is refused by the server.
  j.jobsrec.OrderId = "K1";
  j.addrecord(2);
  EXPECT_EQ(j.pperr, 11);
  EXPECT_TRUE(sessionlogged("Jobs Reconcile error Insert")) << globalqzrdata->QZRLoglist->Text();
  EXPECT_EQ(count("jobs"), 1);
  // The refused insert is also taken out of the dataset, so a later flush does not send it again.
  EXPECT_EQ(dm->cdsJobs.ChangeCount(), 0);
}

TEST_F(JobLists, DropConnectionWritesWhatWaits) {
  TDBJobs& j = *dm->DBJobs;
  // One record against a flushcount of 5 stays in memory, which is why both tables still lack the
  // new rows before the drop.
  j.flushcount = 5;
  j.jobsrec.OrderId = "W1";
  j.addrecord(9);
  o().flushcount = 5;
  neworder("ACC9", "N1");
  o().addrecord();
  EXPECT_EQ(count("jobs"), 0);
  // The module lets go of the program's connection without closing it.
  EXPECT_FALSE(dm->DropConnection());
  EXPECT_TRUE(dm->SQLConnected());
  EXPECT_EQ(count("jobs"), 1);
  EXPECT_EQ(count("orders", "AccountNo = 'ACC9'"), 1);
  // The table objects are gone after the drop, so the reference j must not be used from here on.
  EXPECT_FALSE(dm->DBJobs);
  EXPECT_FALSE(dm->DBTrace);
  EXPECT_FALSE(dm->sqlinitialised);
  EXPECT_FALSE(dm->fDBConnected);
  // The connection's owner closes it; now DropConnection can answer true.
  db->close();
  EXPECT_TRUE(dm->DropConnection());  // once more: nothing left to close
}

// A selection that cannot be written loses nothing while nothing waits: its flush is true,
// and the orderly close has nothing to report.
TEST_F(JobLists, ReadOnlySelectionsWithNothingPendingFlushTrue) {
  // A count yields a computed column and no table row to update, which makes the selection
  // read-only.
  ASSERT_EQ(o().sqlds->RunSQLstr(*o().cds, "select count(*) as n from orders"), "");
  ASSERT_FALSE(o().cds->CanModify());
  EXPECT_TRUE(o().flush());
  EXPECT_TRUE(o().pp);
  TDBJobs& j = *dm->DBJobs;
  EXPECT_GE(j.runsql("select count(*) as n from jobs"), 0);
  ASSERT_FALSE(j.cds->CanModify());
  EXPECT_TRUE(j.flush());
  EXPECT_TRUE(j.pp);
  // Closing flushes the same read-only selections, and the log must stay free of any report of
  // unwritten changes.
  dm->closesql();
  EXPECT_FALSE(sessionlogged("not written")) << globalqzrdata->QZRLoglist->Text();
}

// A flush that writes some changes and has one refused names that one alone: the others are
// stored. Traces and trays alike.
TEST_F(JobLists, AFlushNamesOnlyTheChangesItDidNotWrite) {
  TDBTrace& t = *dm->DBTrace;
  EXPECT_EQ(t.readtraces(1, 1, 0), 0);
  // The trigger refuses T2 alone, so a single batch holds both accepted and refused rows.
  ASSERT_EQ(testsupport::rawtext(conn, "CREATE TRIGGER refuse_t2 BEFORE INSERT ON trace FOR EACH ROW "
                                       "IF NEW.OrderId = 'T2' THEN SIGNAL SQLSTATE '45000' "
                                       "SET MESSAGE_TEXT = 'no T2'; END IF").error,
            0u);
  // Four traces against a flushcount of 3: writing may begin inside the loop, and the explicit
  // flush deals with what is left.
  t.flushcount = 3;
  for (int i = 1; i <= 4; ++i) t.updatetrace("T" + std::to_string(i), 100 + i, "QQ==");
  EXPECT_FALSE(t.flush());
  EXPECT_EQ(count("trace"), 3);
  EXPECT_EQ(count("trace", "OrderId = 'T2'"), 0);
  const StringList& log = *globalqzrdata->QZRLoglist;
  const auto line = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.find("Trace changes not written") != std::string::npos;
  });
  ASSERT_NE(line, log.end()) << log.Text();
  // The line gives the number of unwritten changes, then the key with its job number, 100 + 2 =
  // 102, and after the dash the reason.
  EXPECT_NE(line->find("Trace changes not written (1): T2 (job 102) - "), std::string::npos) << *line;
  EXPECT_EQ(line->find("T1 (job"), std::string::npos) << *line;

  ASSERT_TRUE(dm->DBTray);
  TDBTray& y = *dm->DBTray;
  ASSERT_EQ(testsupport::rawtext(conn, "CREATE TRIGGER refuse_y2 BEFORE INSERT ON tray FOR EACH ROW "
                                       "IF NEW.TrayId = 'Y2' THEN SIGNAL SQLSTATE '45000' "
                                       "SET MESSAGE_TEXT = 'no Y2'; END IF").error,
            0u);
  // The same course for trays; the log names a tray by its id and order, Y2=ORD2.
  y.flushcount = 3;
  StringList errs;
  for (int i = 1; i <= 4; ++i) y.updatetray("Y" + std::to_string(i), "ORD" + std::to_string(i), errs);
  EXPECT_FALSE(y.flush());
  EXPECT_EQ(count("tray", "TrayId LIKE 'Y%'"), 3);
  const auto trayline = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.find("Tray changes not written") != std::string::npos;
  });
  ASSERT_NE(trayline, log.end()) << log.Text();
  EXPECT_NE(trayline->find("Tray changes not written (1): Y2=ORD2 - "), std::string::npos) << *trayline;
  EXPECT_EQ(trayline->find("Y1="), std::string::npos) << *trayline;
}

// The trace the server refuses at the orderly close is named in the session log with its
// order key and the server's reason.
TEST_F(JobLists, CloseNamesTheTraceItCouldNotWrite) {
  TDBTrace& t = *dm->DBTrace;
  EXPECT_EQ(t.readtraces(1, 1, 0), 0);  // an empty selection of the trace table
  t.flushcount = 5;
  t.updatetrace("ACC1      R2", 2, "QQ==");
  // The update succeeds because it has so far reached only the dataset; the trigger is created
  // afterwards, so the refusal can come no earlier than the close.
  EXPECT_TRUE(t.pp);
  EXPECT_EQ(count("trace"), 0);
  conn.Execute("CREATE TRIGGER refuse_trace BEFORE INSERT ON trace FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'trace store closed'");
  dm->closesql();
  const StringList& log = *globalqzrdata->QZRLoglist;
  const auto line = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.find("Trace changes not written (1): ACC1      R2 (job 2) - ") != std::string::npos;
  });
  ASSERT_NE(line, log.end()) << log.Text();
  EXPECT_NE(line->find("trace store closed"), std::string::npos) << *line;
  // Two lines are expected, one naming the trace and one saying that it happened at the close, and
  // Closewritten stays false to tell the caller.
  EXPECT_TRUE(sessionlogged("Trace changes not written at close: ")) << log.Text();
  EXPECT_FALSE(dm->Closewritten);
  EXPECT_EQ(count("trace"), 0);
}

// A refusal whose words mention a connection is no lost connection: the order store and the
// jobs table keep their connection and selection.
TEST_F(JobLists, RefusalsMentioningAConnectionAreNoLostConnection) {
  TDBJobs& j = *dm->DBJobs;
  j.jobsrec.OrderId = "M1";
  j.addrecord(21);  // the first write makes the table of apply markers
  ASSERT_EQ(count("jobs", "OrderId = 'M1'"), 1);
  int n = 0;
  for (const char* message : {"Connect to the lab refused", "Gone away for the day", "Closed for stock taking"}) {
    SCOPED_TRACE(message);
    // Both stores write to the marks table along with their own rows, so this one trigger refuses
    // the order and the job alike.
    conn.Execute(std::string("CREATE TRIGGER refuse_marks BEFORE INSERT ON jarapplymarks FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '") +
                 message + "'");
    ++n;
    o().flushcount = 5;
    neworder("ACC7", "M" + std::to_string(n));
    o().addrecord();
    // The order waits under its flushcount of 5 until this flush, which fails with 11 but leaves
    // the goneaway flag unset.
    EXPECT_FALSE(o().forceflush());
    EXPECT_EQ(o().pperr, 11);
    EXPECT_FALSE(o().fgoneaway);
    // The first pass uses M2 with job 31, the next M3 with 32. M1 is stored already, and reusing
    // it could cause a refusal for another reason.
    j.jobsrec.OrderId = "M" + std::to_string(n + 1);
    j.addrecord(30 + n);
    EXPECT_EQ(j.pperr, 11);
    EXPECT_FALSE(j.goneaway);
    conn.Execute("DROP TRIGGER refuse_marks");
    // The refused order still waits in the dataset and would be sent again in the next pass, so it
    // is cancelled.
    o().cds->CancelUpdates();
  }
}

TEST_F(JobLists, OrderReads) {
  // The blanks around the key are trimmed before the lookup, while those that pad the account
  // inside it count.
  EXPECT_TRUE(dm->Readjob(" " + upperfixedid("ACC1", "R2") + " ", "test"));
  EXPECT_EQ(o().numberofrecords(), 1);
  EXPECT_TRUE(dm->JobDetailsread);
  // The quotes stay part of the value: the read itself succeeds and finds no order.
  EXPECT_TRUE(dm->Readjob("x\" OR \"1\"=\"1", "test"));
  EXPECT_EQ(o().numberofrecords(), 0);
  dm->Readfirstjob("ACC1", 2);
  // The account is padded to ten characters before the wildcard, which keeps ACC1X out of a read
  // for ACC1.
  EXPECT_EQ(dm->QZROrderds.Lastsql, "SELECT * FROM `orders` WHERE `OrderID` LIKE 'ACC1      %' ESCAPE '!' LIMIT 2");
  EXPECT_EQ(o().numberofrecords(), 2);
  dm->Readjobheaders("");
  EXPECT_EQ(o().numberofrecords(), 5);
  dm->Readjobheaders("ACC1");
  EXPECT_EQ(o().numberofrecords(), 3);
  EXPECT_TRUE(dm->JobHeadersread);
  EXPECT_EQ(dm->JobheadersAccount, "ACC1");
  // The percent sign is taken literally, so no account matches.
  dm->Readjobheaders("AC%");
  EXPECT_EQ(o().numberofrecords(), 0);
  // Thirty days before 4 March 2025 is 2 February, hence 250202. R2 was entered and received
  // before that and drops out.
  dm->Readrecentordersforaccount("ACC1", 30, false);
  EXPECT_EQ(o().numberofrecords(), 2);  // R1 entered today, R3 not received
  EXPECT_NE(dm->QZROrderds.Lastsql.find(" AND ((`EnteredDate` >= '250202') or (`ReceivedDate` = '')"
                                        " or (`ReceivedDate` >= '250202'))"),
            std::string::npos)
      << dm->QZROrderds.Lastsql;
  // Without an account the condition starts directly with the dates, and T1 of ACC1X joins R1 and
  // R3.
  dm->Readrecentordersforaccount("", 30, false);
  EXPECT_EQ(o().numberofrecords(), 3);
  EXPECT_NE(dm->QZROrderds.Lastsql.find("`orders` WHERE ((`EnteredDate`"), std::string::npos);
  StringList accounts{"ACC2", "ACC1X"};
  dm->ReadjobheadersforAccounts(accounts);
  EXPECT_EQ(o().numberofrecords(), 2);
  // After a read for several accounts, the first of the list is the one remembered.
  EXPECT_EQ(dm->JobheadersAccount, "ACC2");
}

TEST_F(JobLists, MakeJobList) {
  tQZRDatadefn q;
  ASSERT_TRUE(q.JobsEnteredlist);
  struct Case {
    std::string account;
    int days;
    int listed;
    std::string refs;
  };
  // A days value of -1 sets no date limit. The jobs come in order of their padded keys, so ACC1X
  // stands between ACC1 and ACC2.
  const Case cases[] = {
      {"ACC1", -1, 3, "R1 R2 R3 "},
      {"ACC1", 30, 2, "R1 R3 "},
      {"", -1, 5, "R1 R2 R3 T1 S1 "},
      {"", 30, 3, "R1 R3 T1 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(makejoblist(q, c.account, c.days, false), c.listed) << c.account << c.days;
    EXPECT_EQ(refs(q), c.refs) << c.account << c.days;
  }
  // makejoblist switches the list to the delimited layout itself; the test never sets it.
  EXPECT_TRUE(q.JobsEnteredlist->ForceDelimMode);
  EXPECT_EQ((*q.JobsEnteredlist->jobslist)[0], "1;250304090000;R1;0;;ACC1;;;0;");
  StringList accounts{"ACC2", "ACC1X"};
  EXPECT_EQ(makejoblist(q, accounts), 2);
  // The order follows the keys, not the list of accounts, which names ACC2 first.
  EXPECT_EQ(refs(q), "T1 S1 ");
  EXPECT_EQ(makewholesalejoblist(q, "ACC1"), 0);
  // A wholesale list of 0 jobs leaves the earlier items standing.
  EXPECT_EQ(refs(q), "T1 S1 ");
  // Without a connection: -1 and the list as it was.
  (void)dm->DropConnection();
  db->close();
  EXPECT_FALSE(dm->SQLConnected());
  EXPECT_FALSE(dm->DBOrder);
  // Both ways back are closed, the retry count and the server's port, since the reads would
  // otherwise reconnect and return jobs.
  dm->dbconnecttries = 99;  // no reconnection left
  // Counting down keeps the indexes still to be visited valid after a deletion.
  for (int i = db->params.Count() - 1; i >= 0; --i)
    if (db->params[i].rfind("port=", 0) == 0) db->params.Delete(i);
  db->params.Add("port=1");  // and the server out of reach
  EXPECT_EQ(makejoblist(q, "ACC1", -1, false), -1);
  EXPECT_EQ(makejoblist(q, accounts), -1);
  EXPECT_EQ(refs(q), "T1 S1 ");
  EXPECT_FALSE(dm->RestoreConnection());
}

TEST_F(JobLists, RemoveOldJobs) {
  struct Case {
    std::string account;
    bool admin;
    int cutoff;
    int result;
    int left;
  };
  const Case cases[] = {
      {"ACC1", false, 30, 0, 5},   // below the 62 days of the list: refused
      {"ACC1", false, 0, 0, 5},    // refused
      {"ACC1", false, 62, -2, 3},  // only ACC1's old orders
      {"", true, 62, -2, 2},       // an admin prunes every account
  };
  // The cases share one table and build on each other: 5 orders, then 3 once R2 and R3 are gone,
  // then 2 when the admin's run also takes S1.
  for (const Case& c : cases) {
    TJobslistobj l;
    // Adding an old job is what arms the pruning, by setting deletebeforejobnum.
    l.addtolist(2, "R2", "241201100000", "", "ACC1", "", "", 5, 0, 0, 0, "", "", "");
    ASSERT_EQ(l.deletebeforejobnum, 2);
    // The result -2 is no count of rows: the third case deletes two orders and the fourth one,
    // with the same answer.
    EXPECT_EQ(l.removeoldjobs(c.account, c.admin, c.cutoff), c.result) << c.cutoff;
    EXPECT_EQ(count("orders"), c.left) << c.cutoff;
    // The limit is reset even when the cutoff was refused, so a second call does nothing until
    // another old job is added.
    EXPECT_EQ(l.deletebeforejobnum, 0);
    EXPECT_EQ(l.removeoldjobs(c.account, c.admin, c.cutoff), 0);  // nothing seen since
  }
}

TEST_F(JobLists, NewOrderRow) {
  tQZRDatadefn& q = *globalqzrdata;
  // The session's account takes precedence over the customer number in the input, so the row gets
  // USER1 and not OTHER.
  q.Usersessiondata->UserAccount = "USER1";
  q.inp.cusno = "OTHER";
  q.inp.jobreference = "Ref 9";
  q.inp.jobtray = "T4";
  for (bool stamp : {true, false}) {
    for (bool full : {true, false}) {
      TDBorder order;
      order.UseEnteredasOrderid = stamp;
      // The job number must survive the filling of the row, while the old received date must be
      // cleared.
      order.orderrec.AutoJobnum = 77;
      order.orderrec.ReceivedDate = "x";
      makeneworderrec(q, order, full);
      const tdborderrec& r = order.orderrec;
      EXPECT_EQ(r.Accountno, "USER1");
      EXPECT_EQ(r.Reference, "Ref 9");
      // With UseEnteredasOrderid the stamp carries seconds, 12 digits; otherwise it ends at the
      // minute, 10 digits.
      EXPECT_EQ(r.EnteredDate, stamp ? "250304090807" : "2503040908");
      EXPECT_EQ(r.OrderId, order.makeorderid());
      EXPECT_EQ(r.ReceivedDate, "");
      EXPECT_EQ(r.JobTray, "T4");
      EXPECT_EQ(r.Track_Data, " ");
      EXPECT_EQ(r.AutoJobnum, 77);
      // The full flag alone decides whether the job data is written; without it the field stays
      // empty.
      if (full) {
        EXPECT_FALSE(r.Job_Data.empty());
        EXPECT_TRUE(r.Job_Data.ends_with("\r\n"));
      } else {
        EXPECT_EQ(r.Job_Data, "");
      }
    }
  }
}

TEST_F(JobLists, Features) {
  tQZRDatadefn& q = *globalqzrdata;
  tInputdefn& inp = q.inp;
  inp.rlenscode = inp.llenscode = "L1";
  inp.rlensdescrip = "Single vision";
  inp.llensdescrip = "Other";
  inp.rcoatcode = inp.lcoatcode = "C1";
  inp.rcoatdescrip = "Hard coat";
  // Equal codes on both sides give one description, the right one, so Other does not appear
  // although it is filled in.
  EXPECT_EQ(makefeatures(q), "Single vision:Hard coat");
  inp.llenscode = "L2";
  inp.ltintcode = "GREY";
  inp.ruvcode = "UV";
  // Different lens codes bring in both descriptions. A tint on the left alone, or a UV code on the
  // right alone, is enough for its mark.
  EXPECT_EQ(makefeatures(q), "Single vision:Other:Hard coat:HAS TINT:HAS UV");
}

}  // namespace
