// What a store's flush does with each failure it meets, by what the server did with the
// statement: not run (the one-time refusal of the first statement on a session made again
// without the user variable or named lock the program held), refused for good (a row another
// workstation stored under the same key first), given up for a passing reason (a lock wait, a
// statement time limit, KILL QUERY) or undone by a deadlock. Each store holds two changes back
// by its count when the flush meets the failure, a new row and a change of a stored row: the
// order, jobs, trace and tray stores of the lab data module, the settings table and a table of
// the table layer, all on the module's database object (which makes a lost session again by
// itself).
// - Not run or passing: the flush answers false with the reason and holds both changes; nothing
//   of them is on the server; the next flush writes each once. Not run for what a lost session
//   held, the program's own next statement is still refused once for it.
// - Refused: the refused row alone is cancelled and named; the other change is written.
// - A deadlock outside a transaction: the flush redoes its unit and writes each change once.
// The same holds for what a read writes first (the jobs store's read of another order) and for
// a setting written while the settings table holds another change back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "platform/textcodec.h"
#include "platform/sqlhelpers.h"
#include "platform/sqloutcome.h"
#include "tables/zysettings.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/endsession.h"
#include "tests/support/lockcrossing.h"
#include "tests/support/rawsql.h"

namespace failureoutcomes {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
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

// Ends with KILL QUERY each statement of one session that has waited longer than a moment
// while another session holds the row it waits for. The statement is named by its query id,
// so a statement that ended meanwhile is never the one ended.
class QueryKiller {
 public:
  explicit QueryKiller(unsigned long victim) : victim_(std::to_string(victim)) {
    killer_.Connect(sqltest::asroot(sqltest::serverparams()));
    thread_ = std::thread([this] { run(); });
  }
  ~QueryKiller() { stop(); }
  QueryKiller(const QueryKiller&) = delete;
  QueryKiller& operator=(const QueryKiller&) = delete;

  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int kills() const { return kills_; }
  const std::string& error() const { return error_; }

 private:
  void run() {
    const std::string waiting = "SELECT QUERY_ID FROM information_schema.PROCESSLIST WHERE ID = " +
                                victim_ + " AND INFO IS NOT NULL AND TIME_MS > 200";
    try {
      while (!done_) {
        const platform::SqlResult r = killer_.Query(waiting);
        if (r.RowCount() > 0) {
          try {
            killer_.Execute("KILL QUERY ID " + r.Text(0, 0));
            ++kills_;
          } catch (const platform::SqlError&) {
            // The statement ended on its own meanwhile.
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }

  const std::string victim_;
  platform::SqlConnection killer_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<int> kills_{0};
  std::string error_;
};

class FailureOutcome : public orderstoretest::OrderStoreTest {
 protected:
  // A store with two changes held back: the new row k1 and the stored row x changed, both to
  // value in column field.
  struct Store {
    const char* name;
    std::string table, key, field;
    std::string k1, x, value;
    std::string named;  // how the flush's error names k1 when the server refuses it
    std::string holdx;  // another workstation's locking read of row x alone
    std::function<void()> arrange;
    std::function<void()> refusek1;  // the server refuses k1 for good from now on
    std::function<platform::SqlDataSet&()> ds;
    std::function<bool()> flush;  // of everything the store holds
  };
  enum class Then { held, refused, redone };
  struct Kind {
    const char* name;
    std::function<void(const Store&)> arrange;
    Then then;
    std::string reason;  // a part of the flush's error
    bool newsession = false;
  };

  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("CREATE TABLE held (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    holder.Connect(otherparams(true));
  }
  void TearDown() override {
    endfaults();
    settings.reset();
    tables.clear();
    OrderStoreTest::TearDown();
  }

  // The store's session as each case starts: a row lock waited for longer than any case needs,
  // no time limit.
  static constexpr const char* sessionlimits =
      "SET SESSION innodb_lock_wait_timeout = 10, max_statement_time = 0";

  platform::SqlConnection& c() { return *db->connectioninuse(); }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }

  // Every case starts from a fresh module and the same rows on the server.
  void fresh() {
    endfaults();
    settings.reset();
    tables.clear();
    openmodule();
    for (const char* t : {"orders", "jobs", "trace", "tray", "settings", "held"})
      conn.Execute(std::string("DELETE FROM ") + t);
    conn.Execute("DROP TRIGGER IF EXISTS refusetrace");
    setcounter("1000");
    addrow(1, "ACC", "OLDA", 1, "250101120000", "", "old");
    addrow(2, "ACC", "OLDB", 1, "250101120000", "", "old");
    conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES "
                 "(1, 'A', 'old'), (2, 'B', 'old')");
    conn.Execute("INSERT INTO trace (TraceId, OrderId, Jobnum, Updated, Tracedata) VALUES "
                 "(1, 'A', 1, '250101', 'old'), (2, 'B', 2, '250101', 'old')");
    conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'old'), ('B', 'old')");
    conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('LABNAME', 'old')");
    conn.Execute("INSERT INTO held VALUES (1, 10), (2, 20)");
    c().Execute(sessionlimits);
    globaljarerror->clearerror();
  }
  // Lets go of whatever another workstation holds and the store's session limits.
  void endfaults() {
    if (killer) killer->stop();
    killer.reset();
    if (crossing) crossing->finish();
    crossing.reset();
    if (holder.InTransaction()) holder.Execute("ROLLBACK");
    if (db && c().Connected()) c().Execute(sessionlimits);
  }
  void hold(const Store& s) {
    holder.Execute("START TRANSACTION");
    (void)holder.Query(s.holdx);
  }
  // From the account the store uses: an account ends its own sessions.
  void killsession() {
    platform::SqlConnection other;
    other.Connect(otherparams(true));
    testsupport::endsession(other, c().ThreadId());
  }
  // A store's call met the refusal on a session made again: the program's own next statement
  // is still refused once, naming what went.
  void programtold() {
    try {
      c().Execute(sessionlimits);
      ADD_FAILURE() << "the program's next statement ran without being told what went";
    } catch (const platform::SqlError& e) {
      EXPECT_EQ(e.Code(), platform::SqlErrSessionStateLost) << e.what();
    }
  }
  // What the stores and the module reported since clearlogs.
  std::string said() {
    std::string s = OrderStoreTest::said();
    if (settings) s += settings->lasterrmess();
    if (!tables.empty()) s += tables.back()->lasterrmess();
    return s;
  }
  // The rows of the store's table under key k holding the store's value; all rows under k.
  int stored(const Store& s, const std::string& k) {
    return count(s.table, s.key + " = " + q(k) + " AND " + s.field + " = " + q(s.value));
  }
  int rows(const Store& s, const std::string& k) { return count(s.table, s.key + " = " + q(k)); }

  std::vector<Store> stores() {
    return {
        {"the order store", "orders", "OrderID", "JobTray", id("FRESH7"), id("OLDB"), "new",
         platform::trimmed(id("FRESH7")),
         "SELECT * FROM orders WHERE OrderID = " + q(id("OLDB")) + " FOR UPDATE",
         [this] {
           ASSERT_GE(o().runsql("select * from orders"), 0);
           o().flushcount = 2;
           neworder("ACC", "FRESH7", 1);
           o().orderrec.JobTray = "new";
           o().addrecord();
           EXPECT_TRUE(o().pp) << o().perrmess;
           ASSERT_TRUE(o().findrecord(id("OLDB")));
           o().readrecord();
           o().orderrec.JobTray = "new";
           o().updaterecord();
           EXPECT_TRUE(o().pp) << o().perrmess;
         },
         [this] { addrow(900, "ACC", "FRESH7", 1, "250101120000", "", "other"); },
         [this]() -> platform::SqlDataSet& { return dm->cdsVantorra; },
         [this] { return flushall(o()); }},
        {"the jobs store", "jobs", "OrderId", "JobData", "JOB-FRESH7", "B", "new", "JOB-FRESH7",
         "SELECT * FROM jobs WHERE OrderId = 'B' FOR UPDATE",
         [this] {
           TDBJobs& j = *dm->DBJobs;
           ASSERT_GE(j.runsql("select * from jobs"), 0);
           j.flushcount = 2;
           j.cleardbjobs();
           j.jobsrec.OrderId = "JOB-FRESH7";
           j.jobsrec.JobData = "new";
           j.addrecord(3);
           EXPECT_TRUE(j.pp) << j.pperrmess;
           ASSERT_TRUE(j.readloadedjobdata("B"));
           j.jobsrec.JobData = "new";
           j.updaterecord();
           EXPECT_TRUE(j.pp) << j.pperrmess;
         },
         [this] {
           conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES "
                        "(900, 'JOB-FRESH7', 'other')");
         },
         [this]() -> platform::SqlDataSet& { return dm->cdsJobs; },
         [this] { return flushall(*dm->DBJobs); }},
        // The trace's rows are keyed by their number: the order key is not unique.
        {"the trace store", "trace", "OrderId", "Tracedata", "TRC-FRESH7", "B", "new", "TRC-FRESH7",
         "SELECT * FROM trace WHERE TraceId = 2 FOR UPDATE",
         [this] {
           dm->QZRTraceds.setsql("select * from trace");
           ASSERT_TRUE(dm->QZRTraceds.opencds(dm->cdsTrace)) << dm->QZRTraceds.opencdserror;
           TDBTrace& t = *dm->DBTrace;
           t.flushcount = 2;
           t.updatetrace("TRC-FRESH7", 3, "new");
           EXPECT_TRUE(t.pp);
           t.updatetrace("B", 2, "new");
           EXPECT_TRUE(t.pp);
         },
         [this] {
           testsupport::runcompound(
               conn, "CREATE TRIGGER refusetrace BEFORE INSERT ON trace FOR EACH ROW "
                     "IF NEW.OrderId = 'TRC-FRESH7' THEN "
                     "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'trace refused'; END IF");
         },
         [this]() -> platform::SqlDataSet& { return dm->cdsTrace; },
         [this] { return flushall(*dm->DBTrace); }},
        {"the tray store", "tray", "TrayId", "orderid", "TRAY7", "B", "new", "TRAY7",
         "SELECT * FROM tray WHERE TrayId = 'B' FOR UPDATE",
         [this] {
           dm->QZRTrayds.setsql("select * from tray");
           ASSERT_TRUE(dm->QZRTrayds.opencds(dm->cdsTray)) << dm->QZRTrayds.opencdserror;
           TDBTray& t = *dm->DBTray;
           t.flushcount = 100;
           StringList errors;
           t.updatetray("TRAY7", "new", errors);
           t.updatetray("B", "new", errors);
           EXPECT_TRUE(t.pp) << errors.Text();
           EXPECT_EQ(errors.Count(), 0) << errors.Text();
         },
         [this] { conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('TRAY7', 'other')"); },
         [this]() -> platform::SqlDataSet& { return dm->cdsTray; },
         [this] { return flushall(*dm->DBTray); }},
        {"the settings table", "settings", "IDField", "Setting", "FRESHSETTING7", "LABNAME", "new",
         "FRESHSETTING7", "SELECT * FROM settings WHERE IDField = 'LABNAME' FOR UPDATE",
         [this] {
           settings = std::make_unique<tzysettings>();
           ASSERT_TRUE(settings->openprimary(dbname)) << globaljarerror->errormess;
           tzysettings& s = *settings;
           // As the data application has it: a search reads no rows again (nor writes first).
           s.refreshonfind = false;
           s.flushcount = 2;
           s.cleardata();
           s.d.idfield = "FRESHSETTING7";
           s.d.setting = "new";
           EXPECT_TRUE(s.adddata()) << s.lasterrmess();
           s.setkeys("LABNAME");
           ASSERT_TRUE(s.findkey());
           s.readdata();
           s.d.setting = "new";
           EXPECT_TRUE(s.updatedata()) << s.lasterrmess();
         },
         [this] {
           conn.Execute("INSERT INTO settings (IDField, Setting) VALUES "
                        "('FRESHSETTING7', 'other')");
         },
         [this]() -> platform::SqlDataSet& { return *settings->cds; },
         [this] { return flushall(*settings); }},
        {"a table of the table layer", "held", "id", "v", "7007", "2", "30", "'7007'",
         "SELECT * FROM held WHERE id = 2 FOR UPDATE",
         [this] {
           tmysqljartable& h = opentable("held");
           h.refreshonfind = false;
           h.flushcount = 2;
           ASSERT_TRUE(h.runsql("SELECT * FROM `held`")) << h.lasterrmess();
           ASSERT_TRUE(h.setupdatemode(false));
           h.putfield(0, "7007");
           h.putfield(1, "30");
           EXPECT_TRUE(h.writerecord()) << h.lasterrmess();
           ASSERT_TRUE(h.findkey("2") && h.readrecord());
           ASSERT_TRUE(h.setupdatemode(true));
           h.putfield(1, "30");
           EXPECT_TRUE(h.writerecord()) << h.lasterrmess();
         },
         [this] { conn.Execute("INSERT INTO held VALUES (7007, 99)"); },
         [this]() -> platform::SqlDataSet& { return *tables.back()->cds; },
         [this] { return flushall(*tables.back()); }},
    };
  }

  // Named locks are the server's: the name is the test's own.
  std::string lockname() { return "'lab-nightly-import-" + dbname + "'"; }

  std::vector<Kind> kinds() {
    return {
        {"a user variable, the session killed while idle",
         [this](const Store&) {
           c().Execute("SET @operator = 'anna'");
           killsession();
         },
         Then::held, "the statement was not run", true},
        {"a named lock, the session ended by the server's idle limit",
         [this](const Store&) {
           (void)c().Query("SELECT GET_LOCK(" + lockname() + ", 0)");
           c().Execute("SET SESSION wait_timeout = 1");
           std::this_thread::sleep_for(std::chrono::milliseconds(2500));
         },
         Then::held, "the statement was not run", true},
        {"the new row stored first by another workstation", [](const Store& s) { s.refusek1(); },
         Then::refused, ""},
        {"the changed row held past the lock wait",
         [this](const Store& s) {
           c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
           hold(s);
         },
         Then::held, "Lock wait timeout"},
        {"the changed row held past the statement's time limit",
         [this](const Store& s) {
           c().Execute("SET SESSION max_statement_time = 0.3");
           hold(s);
         },
         Then::held, "max_statement_time"},
        {"the wait for the changed row ended by KILL QUERY",
         [this](const Store& s) {
           hold(s);
           killer = std::make_unique<QueryKiller>(c().ThreadId());
         },
         Then::held, "interrupted"},
        // The other has written more, so the server undoes the flush's transaction.
        {"a deadlock with another workstation",
         [this](const Store& s) {
           crossing = std::make_unique<testsupport::LockCrossing>(
               holder, "INSERT INTO scratch VALUES (NULL)");
           crossing->holdfirst(s.holdx);
           const std::string want =
               "SELECT * FROM " + s.table + " WHERE " + s.key + " = " + q(s.k1) + " FOR UPDATE";
           s.ds().BeforeUpdateRecord = [this, want](platform::SqlDataSet&, platform::SqlUpdateKind,
                                                    bool&) {
             // The flush has written the new row: the other asks for it, then the flush for x.
             if (++writes == 2) crossing->wait(want);
           };
         },
         Then::redone, ""},
    };
  }

  platform::SqlConnection holder;
  std::unique_ptr<tzysettings> settings;
  std::unique_ptr<QueryKiller> killer;
  std::unique_ptr<testsupport::LockCrossing> crossing;
  int writes = 0;  // changes the flush went to write, redone ones counted again
};

TEST_F(FailureOutcome, EachStoreKeepsWhatItHoldsUnlessTheServerRefusedItByName) {
  for (const Kind& k : kinds()) {
    for (const Store& s : stores()) {
      SCOPED_TRACE(std::string(s.name) + ": " + k.name);
      fresh();
      s.arrange();
      ASSERT_EQ(s.ds().ChangeCount(), 2) << "the changes are not held back";
      ASSERT_EQ(rows(s, s.k1), 0);
      const unsigned long session = c().ThreadId();
      writes = 0;
      k.arrange(s);
      clearlogs();
      const bool first = s.flush();
      const std::string error = said();
      if (killer) {
        killer->stop();
        EXPECT_GT(killer->kills(), 0);
        EXPECT_EQ(killer->error(), "");
      }
      if (crossing) {
        crossing->finish();
        EXPECT_EQ(crossing->failure(), "");
      }
      s.ds().BeforeUpdateRecord = nullptr;
      switch (k.then) {
        case Then::held:
          EXPECT_FALSE(first);
          EXPECT_TRUE(contains(error, k.reason)) << error;
          EXPECT_EQ(s.ds().ChangeCount(), 2);
          EXPECT_EQ(rows(s, s.k1), 0);
          EXPECT_EQ(stored(s, s.x), 0);
          break;
        case Then::refused:
          EXPECT_FALSE(first);
          EXPECT_TRUE(contains(error, s.named)) << error;
          EXPECT_EQ(s.ds().ChangeCount(), 0);
          EXPECT_EQ(stored(s, s.k1), 0);
          EXPECT_EQ(stored(s, s.x), 1);
          break;
        case Then::redone:
          EXPECT_TRUE(first) << error;
          EXPECT_GT(writes, 2) << "the flush was not redone";
          break;
      }
      if (k.newsession) {
        EXPECT_NE(c().ThreadId(), session) << "the session was not made again";
        programtold();
      }
      endfaults();
      clearlogs();
      // The next flush writes what is still held, each change once; the one after has nothing.
      for (int n = 0; n < 2; ++n) {
        EXPECT_TRUE(s.flush()) << said();
        EXPECT_EQ(s.ds().ChangeCount(), 0);
        EXPECT_EQ(stored(s, s.k1), k.then == Then::refused ? 0 : 1);
        EXPECT_EQ(rows(s, s.k1), k.then == Then::refused && s.table == "trace" ? 0 : 1);
        EXPECT_EQ(stored(s, s.x), 1);
      }
    }
  }
}

// The jobs store's read of another order gives up the rows its data set holds and writes the
// held changes first. Met by the one-time refusal on a session made again, the read fails with
// the reason and the store still holds the job row it added and the change; the program's own
// next statement is still refused once; the next flush writes each once.
TEST_F(FailureOutcome, AJobsReadAfterTheRefusalOnASessionMadeAgainKeepsTheHeldJobRow) {
  const Store jobs = stores()[1];
  const struct {
    const char* name;
    std::function<void()> take;
  } holdings[] = {
      {"a user variable", [this] { c().Execute("SET @operator = 'anna'"); }},
      {"a named lock", [this] { (void)c().Query("SELECT GET_LOCK(" + lockname() + ", 0)"); }},
  };
  for (const auto& h : holdings) {
    SCOPED_TRACE(h.name);
    fresh();
    jobs.arrange();
    ASSERT_EQ(jobs.ds().ChangeCount(), 2);
    h.take();
    killsession();
    clearlogs();
    EXPECT_FALSE(dm->DBJobs->readjobdataviaSQL("A"));
    EXPECT_TRUE(contains(said(), "the statement was not run")) << said();
    programtold();
    EXPECT_EQ(jobs.ds().ChangeCount(), 2);
    EXPECT_EQ(rows(jobs, jobs.k1), 0);
    EXPECT_EQ(stored(jobs, jobs.x), 0);
    EXPECT_TRUE(jobs.flush()) << said();
    EXPECT_EQ(jobs.ds().ChangeCount(), 0);
    EXPECT_EQ(stored(jobs, jobs.k1), 1);
    EXPECT_EQ(stored(jobs, jobs.x), 1);
  }
}

// A setting written while the settings table holds another change back by its count, met by a
// failure that is no refusal of a row (not run, or given up for a passing reason): the write
// answers false with the reason, and the change held before it is still held and written once
// by the next flush.
TEST_F(FailureOutcome, ASettingThatFailsUnrefusedLeavesTheChangeHeldBeforeIt) {
  const Store s = stores()[4];
  for (const Kind& k : kinds()) {
    if (k.then != Then::held) continue;
    SCOPED_TRACE(k.name);
    fresh();
    settings = std::make_unique<tzysettings>();
    ASSERT_TRUE(settings->openprimary(dbname)) << globaljarerror->errormess;
    tzysettings& t = *settings;
    t.refreshonfind = false;
    t.flushcount = 2;
    t.cleardata();
    t.d.idfield = s.k1;
    t.d.setting = s.value;
    ASSERT_TRUE(t.adddata()) << t.lasterrmess();
    ASSERT_EQ(s.ds().ChangeCount(), 1);
    k.arrange(s);
    clearlogs();
    EXPECT_FALSE(t.setid(s.x, s.value));
    EXPECT_TRUE(contains(said(), k.reason)) << said();
    if (k.newsession) programtold();
    endfaults();
    EXPECT_EQ(rows(s, s.k1), 0);
    EXPECT_GE(s.ds().ChangeCount(), 1) << "the held setting was cancelled";
    EXPECT_TRUE(s.flush()) << said();
    EXPECT_EQ(stored(s, s.k1), 1);
  }
}

// A change of the order store written at once (flushcount 0, autocommit on, no unit of the
// program open) or inside a unit of the program, met by a failure that passes (a lock wait, a
// statement time limit, KILL QUERY, a table that is full): the write answers false with the
// server's reason, in its error and its log, and keeps nothing: the store's row shows what the
// server holds, and a later flush of everything the store holds writes nothing of it.
TEST_F(FailureOutcome, AnOrderWrittenAtOnceThatFailsIsAnsweredWithTheReasonAndNotKept) {
  const std::string everyorder = "SELECT * FROM orders FOR UPDATE";
  const struct Fault {
    const char* name;
    std::function<void()> arrange;
    std::string reason;
  } faults[] = {
      {"the rows held past the lock wait",
       [&] {
         c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
         holder.Execute("START TRANSACTION");
         (void)holder.Query(everyorder);
       },
       "Lock wait timeout"},
      {"the rows held past the statement's time limit",
       [&] {
         c().Execute("SET SESSION max_statement_time = 0.3");
         holder.Execute("START TRANSACTION");
         (void)holder.Query(everyorder);
       },
       "max_statement_time"},
      {"the wait for the rows ended by KILL QUERY",
       [&] {
         holder.Execute("START TRANSACTION");
         (void)holder.Query(everyorder);
         killer = std::make_unique<QueryKiller>(c().ThreadId());
       },
       "interrupted"},
      // A MEMORY table as full as the server lets it be, written by every write of an order.
      {"a table that is full",
       [&] {
         conn.Execute("SET SESSION max_heap_table_size = 16384");
         conn.Execute("CREATE TABLE tiny (a CHAR(250)) ENGINE=MEMORY");
         for (bool full = false; !full;) {
           try {
             conn.Execute("INSERT INTO tiny VALUES (REPEAT('x', 250))");
           } catch (const platform::SqlError& e) {
             ASSERT_EQ(e.Code(), 1114) << e.what();
             full = true;
           }
         }
         for (const char* event : {"INSERT", "UPDATE", "DELETE"})
           conn.Execute(std::string("CREATE TRIGGER fill") + event + " BEFORE " + event +
                        " ON orders FOR EACH ROW INSERT INTO tiny VALUES ('y')");
       },
       "is full"},
  };
  const struct Change {
    const char* name;
    std::function<void()> make;
    std::function<bool()> stored;  // the server holds the change
  } changes[] = {
      {"a change of a stored order",
       [&] {
         ASSERT_TRUE(o().findrecord(id("OLDB")));
         o().readrecord();
         o().orderrec.JobTray = "new";
         o().updaterecord();
       },
       [&] { return count("orders", "OrderID = " + q(id("OLDB")) + " AND JobTray = 'new'") > 0; }},
      {"a deletion of a stored order",
       [&] {
         ASSERT_TRUE(o().findrecord(id("OLDB")));
         o().deleterecord();
       },
       [&] { return count("orders", "OrderID = " + q(id("OLDB"))) == 0; }},
      {"a new order",
       [&] {
         neworder("ACC", "FRESH7", 1);
         o().addrecord();
       },
       [&] { return count("orders", "OrderID = " + q(id("FRESH7"))) > 0; }},
  };
  // The tray of the stored order as the store's record reads it.
  const auto tray = [this] {
    EXPECT_TRUE(o().findrecord(id("OLDB")));
    o().readrecord();
    return o().orderrec.JobTray;
  };
  const auto nofulltable = [this] {
    for (const char* event : {"INSERT", "UPDATE", "DELETE"})
      conn.Execute(std::string("DROP TRIGGER IF EXISTS fill") + event);
    conn.Execute("DROP TABLE IF EXISTS tiny");
  };
  for (const bool inunit : {false, true}) {
    for (const Fault& f : faults) {
      for (const Change& ch : changes) {
        SCOPED_TRACE(std::string(inunit ? "inside the program's unit: " : "at once: ") + f.name +
                     ": " + ch.name);
        fresh();
        ASSERT_GE(o().runsql("select * from orders"), 0);
        o().flushcount = 0;
        const std::string before = tray();
        f.arrange();
        if (inunit) c().Execute("START TRANSACTION");
        clearlogs();
        o().perrmess.clear();
        ch.make();
        const bool answer = o().pp;
        const std::string reason = o().perrmess;
        const std::string logged = o().loglist.Text();
        endfaults();
        EXPECT_FALSE(answer) << "a change that was not written answered true";
        EXPECT_TRUE(contains(reason, f.reason)) << "the answer: " << reason;
        EXPECT_TRUE(contains(logged, f.reason)) << "the log: " << logged;
        EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0) << "the change is kept for a later flush";
        if (inunit) c().Execute("COMMIT");
        EXPECT_EQ(tray(), before) << "the store's row is not the server's";
        EXPECT_TRUE(flushall(o())) << said();
        EXPECT_FALSE(ch.stored()) << "the change answered false is stored";
        nofulltable();
      }
    }
  }
}

}  // namespace failureoutcomes
