// A read of a store gives up the rows its data set holds, and with them any change the store
// holds back by its count. Such a change leaves only by being written: the read writes it first.
// When it cannot be written (another workstation holds the rows it goes to) the read fails with
// the reason, the store still holds the change, its data set keeps its selection and its rows,
// and the next flush once the rows are free writes the change, once. The stores: the order
// list (the data module's reads, the order store's own selections), the jobs, trace and tray
// stores, and a table of the table layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tests/jobs/orderstoretest.h"

namespace readsholdchanges {

// What the server says when a row another session holds is not given within the lock wait.
constexpr const char* LockWaitReason = "Lock wait timeout";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The key column of every row a data set holds (its pending rows among them), sorted.
std::vector<std::string> keysof(platform::SqlDataSet& ds, const char* key) {
  if (!ds.Active()) return {"<closed>"};
  std::vector<std::string> out;
  for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(platform::trimmed(ds.AsText(key)));
  std::sort(out.begin(), out.end());
  return out;
}

// A store's flush of everything it holds, its count as it was afterwards.
template <class Store>
bool flushall(Store& store) {
  const int keep = store.flushcount;
  store.flushcount = 0;
  const bool written = store.flush();
  store.flushcount = keep;
  return written;
}

// The statement a list of the data module stands on, as each of its parts keeps it.
std::string selectionof(const QZRDatasetdefn& q, const platform::SqlDataSet& ds) {
  return q.Lastsql + " | " + q.currentsql() + " | " + ds.CommandText();
}

class ReadsHoldChanges : public orderstoretest::OrderStoreTest {
 protected:
  // A store as the reads see it: arranged with a previous selection open and one change held
  // back, and looked at through its data set and the server.
  struct Store {
    const char* name;
    const char* table;  // the table the held change goes to
    std::function<void()> arrange;
    std::function<platform::SqlDataSet&()> ds;
    std::function<std::string()> selection;
    std::function<std::vector<std::string>()> rows;
    std::function<int()> stored;  // how often the held change is on the server
    std::function<bool()> flush;  // the store's flush of everything it holds
  };
  // A read of one store; true when it answered success. thrown: the text of what it raised.
  struct Read {
    const char* name;
    int store;
    std::function<bool(std::string& thrown)> run;
  };

  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("CREATE TABLE held (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    holder.Connect(otherparams(true));
    // A row held by another session fails the write at once (the server's shortest lock wait).
    c().Execute("SET SESSION innodb_lock_wait_timeout = 0");
  }
  void TearDown() override {
    if (holder.InTransaction()) holder.Execute("ROLLBACK");
    tables.clear();
    OrderStoreTest::TearDown();
  }

  platform::SqlConnection& c() { return *db->connectioninuse(); }
  std::string id(const std::string& account, const std::string& ref) { return upperfixedid(account, ref); }

  // Every case starts from a fresh module and the same rows on the server.
  void fresh() {
    if (holder.InTransaction()) holder.Execute("ROLLBACK");
    tables.clear();
    openmodule();
    for (const char* t : {"orders", "jobs", "trace", "tray", "held"})
      conn.Execute(std::string("DELETE FROM ") + t);
    setcounter("1000");
    addrow(1, "ACC", "OLD", 1, "250101120000");
    addrow(2, "OTH", "OTHER", 1, "250101120000");
    conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (1, 'A', 'a'), (2, 'B', 'b')");
    conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES "
                 "('A', 1, '250101', 'YQ=='), ('B', 2, '250101', 'Yg==')");
    conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'a'), ('B', 'b')");
    conn.Execute("INSERT INTO held VALUES (1, 10), (2, 20)");
    globaljarerror->clearerror();
  }
  // Another workstation holds every row of the table (and the gaps between them).
  void hold(const std::string& table) {
    holder.Execute("START TRANSACTION");
    (void)holder.Query("SELECT * FROM " + table + " FOR UPDATE");
  }
  using OrderStoreTest::said;
  bool reportednoerror() { return !contains(said(), "Error"); }
  tmysqljartable& table() { return *tables.back(); }

  std::vector<Store> stores() {
    return {
        {"the order list", "orders",
         [this] {
           ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0);
           o().flushcount = 2;
           neworder("ACC", "NEW", 1);
           o().addrecord();
           EXPECT_TRUE(o().pp) << o().perrmess;
           EXPECT_EQ(o().orderrec.AutoJobnum, 1001);
         },
         [this]() -> platform::SqlDataSet& { return dm->cdsVantorra; },
         [this] { return selectionof(dm->QZROrderds, dm->cdsVantorra); },
         [this] { return keysof(dm->cdsVantorra, "OrderID"); },
         [this] { return count("orders", "OrderID = " + q(id("ACC", "NEW")) + " AND AutoJobnum = 1001"); },
         [this] { return o().forceflush(); }},
        {"the jobs store", "jobs",
         [this] {
           ASSERT_GE(dm->DBJobs->runsql("select * from jobs where OrderId = 'A'"), 0);
           dm->DBJobs->flushcount = 2;
           dm->DBJobs->cleardbjobs();
           dm->DBJobs->jobsrec.OrderId = "N";
           dm->DBJobs->jobsrec.JobData = "new";
           dm->DBJobs->addrecord(3);
           EXPECT_TRUE(dm->DBJobs->pp) << dm->DBJobs->pperrmess;
         },
         [this]() -> platform::SqlDataSet& { return dm->cdsJobs; },
         [this] { return selectionof(dm->QZRJobsds, dm->cdsJobs); },
         [this] { return keysof(dm->cdsJobs, "OrderId"); },
         [this] { return count("jobs", "OrderId = 'N'"); },
         [this] { return dm->DBJobs->forceflush(); }},
        {"the trace store", "trace",
         [this] {
           std::string a = platform::sql::str(c(), "A");
           dm->DBTrace->readtraceorderidsfromastr(a, "");
           // The orders a read of the loaded orders' traces walks.
           ASSERT_GE(o().runsql("select * from orders"), 0);
           dm->DBTrace->flushcount = 2;
           dm->DBTrace->updatetrace("N", 3, "bmV3");
           EXPECT_TRUE(dm->DBTrace->pp);
         },
         [this]() -> platform::SqlDataSet& { return dm->cdsTrace; },
         [this] { return selectionof(dm->QZRTraceds, dm->cdsTrace); },
         [this] { return keysof(dm->cdsTrace, "OrderId"); },
         [this] { return count("trace", "OrderId = 'N'"); },
         [this] { return flushall(*dm->DBTrace); }},
        {"the tray store", "tray",
         [this] {
           dm->DBTray->ReloadActiveTrays();
           ASSERT_TRUE(dm->DBTray->pp);
           dm->DBTray->flushcount = 100;
           StringList errors;
           dm->DBTray->updatetray("C", "c", errors);
           EXPECT_TRUE(dm->DBTray->pp) << errors.Text();
         },
         [this]() -> platform::SqlDataSet& { return dm->cdsTray; },
         [this] { return selectionof(dm->QZRTrayds, dm->cdsTray); },
         [this] { return keysof(dm->cdsTray, "TrayId"); },
         [this] { return count("tray", "TrayId = 'C'"); },
         [this] { return flushall(*dm->DBTray); }},
        {"a table of the table layer", "held",
         [this] {
           tmysqljartable& h = opentable("held");
           h.flushcount = 2;
           ASSERT_TRUE(h.runsql("SELECT * FROM `held` WHERE id <= 1")) << h.lasterrmess();
           ASSERT_TRUE(h.setupdatemode(false));
           h.putfield(0, "3");
           h.putfield(1, "30");
           EXPECT_TRUE(h.writerecord()) << h.lasterrmess();
         },
         [this]() -> platform::SqlDataSet& { return *table().cds; },
         [this] { return table().cds->CommandText() + " | " + table().lastsqlrun; },
         [this] { return keysof(*table().cds, "id"); },
         [this] { return count("held", "id = 3"); },
         [this] { return table().forceflush(); }},
    };
  }

  enum { Orders, Jobs, Traces, Trays, Table };
  // A read that answers nothing itself: how it went is what it reported.
  Read said(const char* name, int store, std::function<void()> run) {
    return {name, store, [this, run](std::string&) {
              run();
              return reportednoerror();
            }};
  }
  std::vector<Read> reads() {
    return {
        {"Readjob of another order", Orders,
         [this](std::string&) { return dm->Readjob(id("OTH", "OTHER"), "test"); }},
        said("ReadRecentOrders", Orders, [this] { dm->ReadRecentOrders(30); }),
        said("Readjobheaders of another account", Orders, [this] { dm->Readjobheaders("OTH"); }),
        said("ReadCurrentOrders", Orders, [this] { (void)dm->ReadCurrentOrders(); }),
        {"readOrderdataviaSQL of another order", Orders,
         [this](std::string&) { return o().readOrderdataviaSQL(id("OTH", "OTHER")); }},
        {"the order store's runsql of another selection", Orders,
         [this](std::string&) { return o().runsql("select * from orders where AccountNo = 'OTH'") >= 0; }},
        {"RunSQLRequest of another selection", Orders,
         [this](std::string&) {
           (void)dm->RunSQLRequest("select * from orders where AccountNo = 'OTH'");
           return dm->RunSQLSuccess;
         }},
        {"GetDBTime", Orders,
         [this](std::string& thrown) {
           try {
             (void)dm->GetDBTime();
             return true;
           } catch (const std::exception& e) {
             thrown = e.what();
             return false;
           }
         }},
        said("RerunSQL", Orders, [this] { o().RerunSQL(); }),
        {"readjobdataviaSQL of another order", Jobs,
         [this](std::string&) { return dm->DBJobs->readjobdataviaSQL("B"); }},
        {"readtraceorderidsfromastr of another order", Traces,
         [this](std::string&) {
           std::string b = platform::sql::str(c(), "B");
           dm->DBTrace->readtraceorderidsfromastr(b, "");
           return reportednoerror();
         }},
        said("Readtracesforloadedorders", Traces, [this] { dm->Readtracesforloadedorders(""); }),
        {"ReloadActiveTrays", Trays,
         [this](std::string&) {
           dm->DBTray->ReloadActiveTrays();
           return dm->DBTray->pp;
         }},
        {"runsql of another selection", Table,
         [this](std::string&) { return table().runsql("SELECT * FROM `held` WHERE id >= 2"); }},
        {"closeandreopen", Table, [this](std::string&) { return table().closeandreopen(); }},
        {"reload", Table, [this](std::string&) { return table().reload(); }},
        {"rerun", Table, [this](std::string&) { return table().rerun(); }},
    };
  }

  platform::SqlConnection holder;
};

// Nothing in the way: the read writes the held change first, so it is stored once, and a
// later flush has nothing more to write.
TEST_F(ReadsHoldChanges, AReadWritesWhatItsStoreHoldsFirst) {
  for (const Read& r : reads()) {
    fresh();
    const Store s = stores()[r.store];
    SCOPED_TRACE(std::string(s.name) + ": " + r.name);
    s.arrange();
    ASSERT_EQ(s.ds().ChangeCount(), 1) << "the change is not held back";
    ASSERT_EQ(s.stored(), 0);
    clearlogs();
    std::string thrown;
    EXPECT_TRUE(r.run(thrown)) << said() << thrown;
    EXPECT_EQ(s.stored(), 1);
    EXPECT_EQ(s.ds().ChangeCount(), 0);
    EXPECT_TRUE(s.ds().Active());
    EXPECT_TRUE(s.flush()) << said();
    EXPECT_EQ(s.stored(), 1);
  }
}

// Another workstation holds the rows the change goes to: the read fails naming the reason, and
// the store keeps everything as it was (the change, the selection, the rows). Once the rows are
// free, the next flush writes the change, once.
TEST_F(ReadsHoldChanges, AReadThatCannotWriteWhatIsHeldFailsAndKeepsEverything) {
  for (const Read& r : reads()) {
    fresh();
    const Store s = stores()[r.store];
    SCOPED_TRACE(std::string(s.name) + ": " + r.name);
    s.arrange();
    ASSERT_EQ(s.ds().ChangeCount(), 1) << "the change is not held back";
    const std::string selection = s.selection();
    const std::vector<std::string> rows = s.rows();
    hold(s.table);
    clearlogs();
    std::string thrown;
    EXPECT_FALSE(r.run(thrown));
    EXPECT_TRUE(contains(said() + thrown, LockWaitReason)) << said() << thrown;
    EXPECT_EQ(s.ds().ChangeCount(), 1);
    EXPECT_TRUE(s.ds().Active());
    EXPECT_EQ(s.selection(), selection);
    EXPECT_EQ(s.rows(), rows);
    EXPECT_EQ(s.stored(), 0);
    holder.Execute("ROLLBACK");
    EXPECT_TRUE(s.flush()) << said();
    EXPECT_EQ(s.stored(), 1);
    EXPECT_EQ(s.ds().ChangeCount(), 0);
  }
}

}  // namespace readsholdchanges
