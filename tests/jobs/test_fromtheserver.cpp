// Whether a unit stands, whether autocommit is on and where the program's unit was committed are
// the server's, on every path a lab meets:
// - a procedure that begins its own unit, returns rows (the job's row, a message, several result
//   sets, an OUT parameter) and then fails, with no handler, with an exit handler that rolls back
//   and gives the error back, or with one that logs and goes on; called alone, through another
//   procedure, as an ORACLE-mode body, in a batch, through PREPARE and EXECUTE and as a prepared
//   CALL, on the full account and on a lab account: every order, store change and price change
//   after it is stored as answered, or refused naming the procedure; nothing is lost at the close;
// - a procedure that commits the program's unit and one that leaves a unit of its own open, in
//   either order, then the program's ROLLBACK, COMMIT or START: no end is answered ok where the
//   server holds otherwise, and a ROLLBACK after the commit inside names the procedure that
//   committed; one whose own START commits the program's unit and which then fails is refused
//   with the server's error, its words telling the commit inside;
// - the program's own SET autocommit in a batch whose later statement fails is its setting, also
//   on the session made again; a unit lost under a lone CALL is refused until the program ends it
//   or closes the connection, never ended by a reconnect of the library's;
// - a server whose sessions begin with autocommit off (its default, an init_connect): the program
//   that never sets autocommit works in units it ends with COMMIT, also on a session made again
//   after an idle end, a KILL or a restart, and every unit is stored once.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "platform/sqldataset.h"
#include "tests/db/privatelab.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/endsession.h"
#include "tests/support/rawsql.h"

namespace fromtheserver {

using platform::SqlConnection;
using platform::SqlError;
using platform::SqlOutcome;

// What the program was answered, write by write ("N1" a new order, "R1=5" a store's status
// change, "nett=7" a data set's price): at the end, each answered stored must be on the server.
struct answers {
  std::map<std::string, bool> stored;  // answered stored (true), or not (false)
};

// The lab tables, the jobs a procedure closes, the prices a data set changes and the procedures'
// log, made over c (the full account).
void maketables(SqlConnection& c) {
  c.Execute("CREATE TABLE labjobs (job INT NOT NULL PRIMARY KEY, closed INT NOT NULL DEFAULT 0) ENGINE=InnoDB");
  c.Execute("CREATE TABLE closes (job INT NOT NULL PRIMARY KEY) ENGINE=InnoDB");
  c.Execute("CREATE TABLE labprices (code VARCHAR(8) NOT NULL PRIMARY KEY, nett INT) ENGINE=InnoDB");
  c.Execute("CREATE TABLE proclog (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, j INT) ENGINE=InnoDB");
}

// The key of an order, as the order store makes it.
std::string orderid(const std::string& account, const std::string& ref) {
  TDBorder k;
  k.orderrec.Accountno = account;
  k.orderrec.Reference = ref;
  return k.makeorderid();
}

// A workstation: its database object and data module over an account, and what it writes.
class Workstation {
 public:
  Workstation(std::unique_ptr<tMysqlJardatabase> database, int flushcount) : db_(std::move(database)) {
    dm_ = std::make_unique<TQZRDataModule>();
    QZRDataModule = dm_.get();
    ok_ = dm_->opendatabase(*db_);
    EXPECT_TRUE(ok_) << dm_->sqlerrorlist.Text();
    if (!ok_) return;
    o().flushcount = flushcount;
    ok_ = o().runsql("select * from orders") >= 0;
    EXPECT_TRUE(ok_) << o().perrmess;
  }
  ~Workstation() { close(); }
  // The workstation goes: its module (what the stores hold is written) and its connection.
  void close() {
    dm_.reset();
    db_.reset();
  }
  [[nodiscard]] bool ok() const { return ok_; }
  SqlConnection& c() { return *db_->connectioninuse(); }
  TDBorder& o() { return *dm_->DBOrder; }
  TQZRDataModule& dm() { return *dm_; }

  std::optional<SqlError> run(const std::string& sql) {
    try {
      c().Execute(sql);
      return std::nullopt;
    } catch (const SqlError& e) {
      return e;
    }
  }
  // A new order through the order store: answered stored, or the store's words.
  std::optional<std::string> neworder(const std::string& ref) {
    o().cleardborder();
    o().orderrec.Accountno = "ACC";
    o().orderrec.Reference = ref;
    o().orderrec.OrderStatus = 1;
    o().orderrec.EnteredDate = "250101120000";
    o().orderrec.OrderId = o().makeorderid();
    o().addrecord();
    return o().pp && o().forceflush() ? std::nullopt : std::optional<std::string>(o().perrmess + o().Lasterror);
  }
  // The order store's change of an order's status.
  std::optional<std::string> status(const std::string& ref, int value) {
    if (!o().findrecord(orderid("ACC", ref))) return "not found: " + o().perrmess;
    o().readrecord();
    o().orderrec.OrderStatus = value;
    o().updaterecord();
    return o().pp && o().forceflush() ? std::nullopt : std::optional<std::string>(o().perrmess + o().Lasterror);
  }
  // A data set's change of the price.
  std::optional<std::string> price(int value) { return orderstoretest::changeprice(c(), value); }

 private:
  std::unique_ptr<tMysqlJardatabase> db_;
  std::unique_ptr<TQZRDataModule> dm_;
  bool ok_ = false;
};

// Each case of a table runs whatever an earlier one did; a case that added a failure counts as
// failed, and the count is said at the end.
class Tally {
 public:
  ~Tally() {
    if (failed_ > 0) ADD_FAILURE() << failed_ << " of " << cases_ << " cases failed";
  }
  template <typename Case>
  void run(Case&& c) {
    const int before = failures();
    ++cases_;
    c();
    if (failures() > before) ++failed_;
  }

 private:
  static int failures() {
    const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed() ? 1 : 0;
    return n;
  }
  int cases_ = 0;
  int failed_ = 0;
};

// What the server holds of a write ("N1", "R1=5", "nett=7"), read on c.
bool held(SqlConnection& c, const std::string& w) {
  auto one = [&](const std::string& q) { return dbtest::onevalue(c, q); };
  const std::size_t eq = w.find('=');
  if (eq == std::string::npos) {
    const int n = std::stoi(one("SELECT COUNT(*) FROM orders WHERE OrderID = " +
                                platform::sql::str(c, orderid("ACC", w))));
    EXPECT_LE(n, 1) << w << " stored twice";
    return n > 0;
  }
  if (w.rfind("nett", 0) == 0) return one("SELECT nett FROM labprices") == w.substr(eq + 1);
  return one("SELECT OrderStatus FROM orders WHERE OrderID = " +
             platform::sql::str(c, orderid("ACC", w.substr(0, eq)))) ==
         w.substr(eq + 1);
}

// Every write answered stored is on the server, once (of a value written several times, the
// last answered stored); no job number was handed out twice.
void checkstored(SqlConnection& c, const answers& a) {
  std::map<std::string, std::pair<int, std::string>> last;  // a value's key to its last write
  for (const auto& [w, stored] : a.stored) {
    const std::size_t eq = w.find('=');
    if (!stored) continue;
    if (eq == std::string::npos) {
      EXPECT_TRUE(held(c, w)) << w << " answered stored, not on the server";
      continue;
    }
    const int value = std::stoi(w.substr(eq + 1));
    auto [it, made] = last.emplace(w.substr(0, eq), std::make_pair(value, w));
    if (!made && it->second.first < value) it->second = {value, w};
  }
  for (const auto& [key, write] : last) EXPECT_TRUE(held(c, write.second)) << write.second << " answered stored, not on the server";
  EXPECT_EQ(dbtest::onevalue(c, "SELECT COUNT(DISTINCT AutoJobnum) = COUNT(*) FROM orders"), "1")
      << "a job number handed out twice";
}

class FromTheServer : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    maketables(conn);
    dm.reset();  // each case has a workstation of its own
    root.Connect(sqltest::asroot(sqltest::serverparams()));
  }
  void TearDown() override {
    ws.reset();
    OrderStoreTest::TearDown();
    account.reset();
  }
  // The rows every case begins with: orders R1..R5, job 7 open and closed once already (its
  // closing row there), the price.
  void rows() {
    conn.Execute("DELETE FROM orders");
    for (int r = 1; r <= 5; ++r) addrow(r, "ACC", "R" + std::to_string(r), 1, "250101120000");
    setcounter("100");
    conn.Execute("REPLACE INTO labjobs VALUES (7, 0)");
    conn.Execute("DELETE FROM closes");
    conn.Execute("INSERT INTO closes VALUES (7)");
    conn.Execute("REPLACE INTO labprices VALUES ('SV', 100)");
  }
  // A workstation over the full account or a lab account (SELECT, INSERT, UPDATE, DELETE, EXECUTE).
  void workstation(bool lab, int flushcount = 0) {
    ws.reset();
    auto s = sqltest::serverstate();
    auto d = std::make_unique<tMysqlJardatabase>(dbname);
    if (lab && !account) account = std::make_unique<dbtest::TestAccount>(dbname, dbtest::LabAccountRights);
    d->configure(dbname, lab ? account->name : s["user"], lab ? account->password : s["password"],
                 platform::SqlLoopbackHost, std::stoi(s["port"]));
    d->open();
    ws = std::make_unique<Workstation>(std::move(d), flushcount);
  }

  std::unique_ptr<Workstation> ws;
  std::unique_ptr<dbtest::TestAccount> account;
  SqlConnection root;  // ends a workstation's session as an administrator would (KILL)
};

// ---- Rows, then a failure ----

enum class Rows { Row, Message, Sets, Out };
enum class Handler { None, ExitRollback, LogsOn };
enum class Way { Lone, Nested, Oracle, Batch, PrepareExecute, PreparedCall };

TEST_F(FromTheServer, AfterRowsThenAFailureEveryWriteIsStoredAsAnsweredOrRefusedNamingTheProcedure) {
  const struct {
    Rows rows;
    const char* name;
    const char* body;
  } rowkinds[] = {
      {Rows::Row, "row", "SELECT job, closed FROM labjobs WHERE job = j;"},
      {Rows::Message, "msg", "SELECT CONCAT('closing job ', j) AS message;"},
      {Rows::Sets, "sets", "SELECT job FROM labjobs WHERE job = j; SELECT COUNT(*) AS closes FROM closes;"},
      {Rows::Out, "out", "SELECT closed INTO n FROM labjobs WHERE job = j;"}};
  const struct {
    Handler handler;
    const char* name;
  } handlers[] = {{Handler::None, "none"}, {Handler::ExitRollback, "exit"}, {Handler::LogsOn, "logs"}};
  const struct {
    Way way;
    const char* name;
  } ways[] = {{Way::Lone, "a lone CALL"},
              {Way::Nested, "a CALL of a procedure that calls it"},
              {Way::Oracle, "a CALL of its ORACLE-mode body"},
              {Way::Batch, "a batch"},
              {Way::PrepareExecute, "PREPARE and EXECUTE"},
              {Way::PreparedCall, "a prepared CALL"}};
  // The closing procedures, made by the full account: each begins its own unit, returns the rows,
  // closes the job and records the close, which the server refuses (the job was closed before).
  for (const auto& r : rowkinds)
    for (const auto& h : handlers) {
      const std::string name = std::string(r.name) + "_" + h.name;
      const std::string params = r.rows == Rows::Out ? "(IN j INT, OUT n INT)" : "(IN j INT)";
      const std::string handler = h.handler == Handler::None ? ""
                                  : h.handler == Handler::ExitRollback
                                      ? "DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END; "
                                      : "DECLARE CONTINUE HANDLER FOR SQLEXCEPTION INSERT INTO proclog (j) VALUES (j); ";
      testsupport::runcompound(conn, "CREATE PROCEDURE lc_" + name + params + " BEGIN " + handler +
                                         "START TRANSACTION; " + r.body +
                                         " UPDATE labjobs SET closed = closed + 1 WHERE job = j; "
                                         "INSERT INTO closes VALUES (j); COMMIT; END");
      testsupport::runcompound(conn, "CREATE PROCEDURE ln_" + name + params + " BEGIN CALL lc_" + name +
                                         (r.rows == Rows::Out ? "(j, n)" : "(j)") + "; END");
    }
  // The same bodies as the lab writes them under sql_mode ORACLE.
  testsupport::runcompound(conn, "SET sql_mode = 'ORACLE'");
  for (const auto& r : rowkinds)
    for (const auto& h : handlers) {
      const std::string name = std::string(r.name) + "_" + h.name;
      const std::string params = r.rows == Rows::Out ? "(j IN INT, n OUT INT)" : "(j IN INT)";
      const std::string insert = h.handler == Handler::LogsOn
                                     ? "BEGIN INSERT INTO closes VALUES (j); EXCEPTION WHEN OTHERS THEN "
                                       "INSERT INTO proclog (j) VALUES (j); END; "
                                     : "INSERT INTO closes VALUES (j); ";
      testsupport::runcompound(conn, "CREATE PROCEDURE lo_" + name + params + " AS BEGIN START TRANSACTION; " +
                                         r.body + " UPDATE labjobs SET closed = closed + 1 WHERE job = j; " + insert +
                                         "COMMIT; " +
                                         (h.handler == Handler::ExitRollback ? "EXCEPTION WHEN OTHERS THEN ROLLBACK; RAISE; "
                                                                             : "") +
                                         "END");
    }
  testsupport::runcompound(conn, "SET sql_mode = 'NO_ENGINE_SUBSTITUTION'");

  int n = 0;
  Tally tally;
  for (const bool lab : {false, true})
    for (const auto& r : rowkinds)
      for (const auto& h : handlers)
        for (const auto& way : ways) tally.run([&] {
          ++n;
          const std::string name = std::string(r.name) + "_" + h.name;
          const std::string procedure = (way.way == Way::Nested ? "ln_" : way.way == Way::Oracle ? "lo_" : "lc_") + name;
          SCOPED_TRACE("a procedure returning a " + std::string(r.name) + ", handler " + h.name + ", " + way.name +
                       (lab ? ", a lab account" : ", the full account") + ", case " + std::to_string(n));
          rows();
          workstation(lab);
          ASSERT_TRUE(ws->ok());
          SqlConnection& c = ws->c();
          const std::string args = r.rows == Rows::Out ? "(7, @n)" : "(7)";
          std::optional<SqlError> called;
          try {
            switch (way.way) {
              case Way::Lone:
              case Way::Nested:
              case Way::Oracle: c.Execute("CALL " + procedure + args); break;
              case Way::Batch: c.ExecuteBatch("CALL " + procedure + args + "; SELECT 1"); break;
              case Way::PrepareExecute:
                c.Execute("PREPARE closing FROM 'CALL " + procedure + args + "'");
                c.Execute("EXECUTE closing");
                break;
              case Way::PreparedCall: {
                const std::string seven = "7";
                c.Prepare("CALL " + procedure + (r.rows == Rows::Out ? "(?, @n)" : "(?)"))
                    ->Execute({platform::SqlParam{seven}});
                break;
              }
            }
          } catch (const SqlError& e) {
            called = e;
          }
          // The duplicate close fails the CALL, unless the handler logs it and goes on.
          EXPECT_EQ(called.has_value(), h.handler != Handler::LogsOn) << (called ? called->what() : "answered ok");
          // Without a handler the procedure's unit stands: not the program's.
          const bool leftopen = h.handler == Handler::None;
          answers a;
          int v = 10 * n;
          auto writes = [&](bool again) {
            const std::string tag = again ? "b" : "a";
            std::vector<std::pair<std::string, std::optional<std::string>>> done;
            done.emplace_back("N1" + tag, ws->neworder("N1" + tag));
            done.emplace_back("N2" + tag, ws->neworder("N2" + tag));
            ++v;
            done.emplace_back("R1=" + std::to_string(v), ws->status("R1", v));
            ++v;
            done.emplace_back("nett=" + std::to_string(v), ws->price(v));
            done.emplace_back("N3" + tag, ws->neworder("N3" + tag));
            for (const auto& [w, refused] : done) {
              a.stored[w] = !refused;
              if (!again && leftopen) {
                EXPECT_TRUE(refused) << w << " answered stored into the unit " << procedure << " left open";
                if (refused) {
                  EXPECT_NE(refused->find(procedure), std::string::npos) << w << ": " << *refused;
                }
              } else {
                EXPECT_FALSE(refused) << w << ": " << *refused;
              }
            }
          };
          writes(false);
          if (leftopen) {
            // Told, the program ends the unit and writes again.
            EXPECT_FALSE(ws->run("ROLLBACK"));
            writes(true);
          }
          ws->close();
          checkstored(conn, a);
          // The procedure's own work is stored only where it committed it.
          EXPECT_EQ(one("SELECT closed FROM labjobs WHERE job = 7"), h.handler == Handler::LogsOn ? "1" : "0");
        });
}

// ---- A commit inside, then another procedure ----

TEST_F(FromTheServer, AfterACommitInsideAndAUnitLeftOpenNoEndIsAnsweredOkWhereTheServerHoldsOtherwise) {
  // closejob commits at its end; queuejob begins a unit of its own and leaves it open, its insert
  // refused (the CALL fails) or leaving before its COMMIT.
  testsupport::runcompound(conn, "CREATE PROCEDURE closejob(IN j INT) BEGIN "
                                 "UPDATE labjobs SET closed = closed + 1 WHERE job = j; COMMIT; END");
  testsupport::runcompound(conn, "CREATE PROCEDURE queuefails(IN j INT) BEGIN START TRANSACTION; "
                                 "UPDATE labjobs SET closed = closed + 10 WHERE job = j; "
                                 "INSERT INTO closes VALUES (j); COMMIT; END");
  testsupport::runcompound(conn, "CREATE PROCEDURE queueleaves(IN j INT) p: BEGIN START TRANSACTION; "
                                 "UPDATE labjobs SET closed = closed + 10 WHERE job = j; "
                                 "IF j > 0 THEN LEAVE p; END IF; COMMIT; END p");
  const std::vector<std::vector<std::string>> sequences = {
      {"closejob"},           {"closejob", "queuefails"}, {"closejob", "queueleaves"},
      {"queuefails", "closejob"}, {"queueleaves", "closejob"}, {"closejob", "closejob"}};
  int n = 0;
  Tally tally;
  for (const bool lab : {false, true})
    for (const bool off : {false, true})
      for (const auto& sequence : sequences)
        for (const char* end : {"ROLLBACK", "COMMIT", "START TRANSACTION"}) tally.run([&] {
          ++n;
          std::string calls;
          for (const std::string& p : sequence) calls += (calls.empty() ? "" : ", then ") + p;
          SCOPED_TRACE(calls + ", then " + end + (off ? ", autocommit off" : ", START TRANSACTION") +
                       (lab ? ", a lab account" : ", the full account") + ", case " + std::to_string(n));
          rows();
          workstation(lab);
          ASSERT_TRUE(ws->ok());
          answers a;
          std::vector<std::string> since;  // answered stored since the program's last end it was told of
          auto names = [&](const std::string& words) {
            for (const std::string& p : sequence)
              if (words.find(p) != std::string::npos) return true;
            return false;
          };
          auto told = [&](const std::string& words) {
            // A failure that says the unit was committed inside: what the program wrote is stored.
            if (words.find("committed inside") == std::string::npos) return;
            for (const std::string& w : since) a.stored[w] = true;
            since.clear();
          };
          auto wrote = [&](const std::string& w, const std::optional<std::string>& refused) {
            a.stored[w] = false;
            if (refused) {
              EXPECT_TRUE(names(*refused)) << w << " refused without naming a procedure: " << *refused;
              told(*refused);
            } else {
              since.push_back(w);
            }
          };
          int v = 10 * n;
          ASSERT_FALSE(ws->run(off ? "SET autocommit = 0" : "START TRANSACTION"));
          ++v;
          wrote("R1=" + std::to_string(v), ws->status("R1", v));
          ++v;
          wrote("nett=" + std::to_string(v), ws->price(v));
          int ref = 1;
          for (const std::string& p : sequence) {
            const std::optional<SqlError> e = ws->run("CALL " + p + "(7)");
            if (e) {
              EXPECT_TRUE(p == "queuefails" || e->Outcome() == SqlOutcome::NotRun) << p << ": " << e->what();
              told(e->what());
            }
            ++v;
            const std::string r = "R" + std::to_string(++ref);
            const std::optional<std::string> refused = ws->status(r, v);
            // The unit a queue procedure that ran leaves open is not the program's where it works in
            // autocommit: its write is refused, naming the procedure; with autocommit off it is.
            if (p != "closejob" && (!e || e->Outcome() != SqlOutcome::NotRun)) {
              EXPECT_EQ(refused.has_value(), !off) << r << ": " << refused.value_or("answered stored");
              if (refused) {
                EXPECT_NE(refused->find(p), std::string::npos) << *refused;
              }
            }
            wrote(r + "=" + std::to_string(v), refused);
          }
          const std::optional<SqlError> ended = ws->run(end);
          if (ended) {
            EXPECT_TRUE(names(ended->what())) << end << " failed without naming a procedure: " << ended->what();
          } else {
            const bool commits = std::string(end) != "ROLLBACK";
            for (const std::string& w : since)
              EXPECT_EQ(held(conn, w), commits) << w << (commits ? " not on the server after the " : " on the server after the ")
                                                << end << " answered ok";
            for (const std::string& w : since) a.stored[w] = commits;
            since.clear();
          }
          // A ROLLBACK after a commit inside the program was not told of fails, naming where it
          // committed.
          const bool committedfirst = sequence.front() == "closejob" || sequence.front() == "queueleaves";
          if (std::string(end) == "ROLLBACK" && committedfirst) {
            EXPECT_TRUE(ended) << "ROLLBACK answered ok after " << sequence.front() << " committed the unit";
            if (ended) {
              EXPECT_NE(std::string(ended->what()).find(sequence.front()), std::string::npos) << ended->what();
            }
          }
          // The program goes on: its next change is stored.
          if (std::string(end) == "START TRANSACTION" || off) {
            (void)ws->run("ROLLBACK");
            if (!off) {
              ASSERT_FALSE(ws->run("START TRANSACTION"));
            }
          }
          ++v;
          const std::optional<std::string> next = ws->status("R5", v);
          EXPECT_FALSE(next) << *next;
          const std::optional<SqlError> last = ws->run("COMMIT");
          EXPECT_FALSE(last) << last->what();
          a.stored["R5=" + std::to_string(v)] = !next && !last;
          ws->close();
          checkstored(conn, a);
        });
}

// A closing procedure whose own START TRANSACTION commits the program's unit (an implicit
// commit) and which then fails, its insert refused as a duplicate or held by another workstation
// past the lock wait, called inside the program's unit: the CALL is refused with the server's
// error (its outcome the error's, never a lost session: the session stays) and its words tell the
// commit inside, naming the procedure; what the program wrote before it is on the server; the
// program's ROLLBACK ends what the procedure left half done, and its next unit is stored.
TEST_F(FromTheServer, ACallThatCommitsTheUnitInsideAndThenFailsIsRefusedWithTheServersError) {
  testsupport::runcompound(conn, "CREATE PROCEDURE closingfails(IN j INT) BEGIN START TRANSACTION; "
                                 "SELECT job, closed FROM labjobs WHERE job = j; "
                                 "UPDATE labjobs SET closed = closed + 1 WHERE job = j; "
                                 "INSERT INTO closes VALUES (j); COMMIT; END");
  enum class Way { Lone, Prepared, Batch };
  const struct {
    const char* name;
    Way way;
    bool lockwait;
  } cases[] = {{"a lone CALL, its insert a duplicate", Way::Lone, false},
               {"a prepared CALL, its insert a duplicate", Way::Prepared, false},
               {"a batch, its insert a duplicate", Way::Batch, false},
               {"a lone CALL, its insert past the lock wait", Way::Lone, true}};
  int n = 0;
  Tally tally;
  for (const bool lab : {false, true})
    for (const bool off : {false, true})
      for (const auto& k : cases) tally.run([&] {
        ++n;
        SCOPED_TRACE(std::string(k.name) + (off ? ", autocommit off" : ", START TRANSACTION") +
                     (lab ? ", a lab account" : ", the full account") + ", case " + std::to_string(n));
        rows();
        // Job 7 is closed already (its row in closes); job 8's close is held by another workstation.
        const int job = k.lockwait ? 8 : 7;
        conn.Execute("REPLACE INTO labjobs VALUES (8, 0)");
        workstation(lab);
        ASSERT_TRUE(ws->ok());
        SqlConnection& c = ws->c();
        if (k.lockwait) c.Execute("SET SESSION innodb_lock_wait_timeout = 1");
        ASSERT_FALSE(ws->run(off ? "SET autocommit = 0" : "START TRANSACTION"));
        answers a;
        const std::string first = "R1=" + std::to_string(10 * n);
        const std::optional<std::string> wrote = ws->status("R1", 10 * n);
        ASSERT_FALSE(wrote) << *wrote;
        if (k.lockwait) {
          conn.Execute("START TRANSACTION");
          conn.Execute("INSERT INTO closes VALUES (8)");
        }
        const unsigned long session = c.ThreadId();
        const std::string call = "CALL closingfails(" + std::to_string(job) + ")";
        std::optional<SqlError> called;
        try {
          switch (k.way) {
            case Way::Lone: c.Execute(call); break;
            case Way::Prepared: {
              const std::string j = std::to_string(job);
              c.Prepare("CALL closingfails(?)")->Execute({platform::SqlParam{j}});
              break;
            }
            case Way::Batch: c.ExecuteBatch(call + "; SELECT 1"); break;
          }
        } catch (const SqlError& e) {
          called = e;
        }
        if (k.lockwait) conn.Execute("ROLLBACK");
        ASSERT_TRUE(called) << "the CALL answered ok";
        const std::string words = called->what();
        EXPECT_EQ(called->Code(), k.lockwait ? platform::SqlErrLockWaitTimeout : platform::SqlErrDuplicateKey) << words;
        EXPECT_EQ(called->Outcome(), k.lockwait ? SqlOutcome::Passing : SqlOutcome::Refused) << words;
        EXPECT_TRUE(c.Connected() && c.ThreadId() == session) << "the session did not stay";
        EXPECT_NE(words.find("committed inside"), std::string::npos) << words;
        EXPECT_NE(words.find("closingfails"), std::string::npos) << words;
        // Committed inside: what the program wrote before the CALL is stored.
        EXPECT_TRUE(held(conn, first)) << first << " not on the server after the commit inside";
        a.stored[first] = true;
        // Told already: the program's ROLLBACK ends what the procedure left and answers ok.
        const std::optional<SqlError> rolledback = ws->run("ROLLBACK");
        EXPECT_FALSE(rolledback) << rolledback->what();
        EXPECT_EQ(one("SELECT closed FROM labjobs WHERE job = " + std::to_string(job)), "0");
        // The program goes on: its next unit is stored.
        if (!off) {
          ASSERT_FALSE(ws->run("START TRANSACTION"));
        }
        const std::string next = "R2=" + std::to_string(10 * n + 1);
        const std::optional<std::string> refused = ws->status("R2", 10 * n + 1);
        EXPECT_FALSE(refused) << *refused;
        const std::optional<SqlError> committed = ws->run("COMMIT");
        EXPECT_FALSE(committed) << committed->what();
        a.stored[next] = !refused && !committed;
        ws->close();
        checkstored(conn, a);
      });
}

// ---- The program's own setting, and its own close ----

// The program's SET autocommit = 0 sent in a batch whose later statement the server refuses is
// the program's: its writes go into its unit, and the session made again after an idle end or a
// KILL works with autocommit off, so its ROLLBACK undoes what it wrote there.
TEST_F(FromTheServer, TheProgramsOwnSetInABatchThatFailedIsItsSettingAlsoOnTheSessionMadeAgain) {
  enum class Loss { None, Kill, Idle };
  int n = 0;
  Tally tally;
  for (const bool lab : {false, true})
    for (const char* set : {"SET autocommit = 0", "SET @@autocommit = 0", "SET SESSION autocommit = OFF"})
      for (const bool wrotebefore : {false, true})
        for (const Loss loss : {Loss::None, Loss::Kill, Loss::Idle}) {
          // An idle end waits for the server's limit: tried with one spelling.
          if (loss == Loss::Idle && (std::string(set) != "SET autocommit = 0" || wrotebefore)) continue;
          tally.run([&] {
            ++n;
            SCOPED_TRACE(std::string(set) + (wrotebefore ? ", a write before the failure" : "") +
                         (loss == Loss::None ? "" : loss == Loss::Kill ? ", a KILL" : ", an idle end") +
                         (lab ? ", a lab account" : ", the full account") + ", case " + std::to_string(n));
            rows();
            workstation(lab);
            ASSERT_TRUE(ws->ok());
            SqlConnection& c = ws->c();
            if (loss == Loss::Idle) c.Execute("SET SESSION wait_timeout = 1");
            const std::string batch = std::string(set) + "; " +
                                      (wrotebefore ? "UPDATE labjobs SET closed = 5 WHERE job = 7; " : "") +
                                      "INSERT INTO closes VALUES (7)";
            EXPECT_THROW(c.ExecuteBatch(batch), SqlError);
            EXPECT_FALSE(c.Autocommit());
            answers a;
            int v = 10 * n;
            auto write = [&](const std::string& ref) {
              ++v;
              const std::string w = ref + "=" + std::to_string(v);
              const std::optional<std::string> refused = ws->status(ref, v);
              a.stored[w] = false;
              return std::make_pair(w, refused);
            };
            const auto [w1, r1] = write("R1");
            EXPECT_FALSE(r1) << *r1;
            if (loss == Loss::None) {
              EXPECT_FALSE(ws->run("COMMIT"));
              a.stored[w1] = !r1;
              EXPECT_EQ(one("SELECT closed FROM labjobs WHERE job = 7"), wrotebefore ? "5" : "0");
            } else {
              if (loss == Loss::Kill)
                testsupport::endsession(root, c);
              else
                std::this_thread::sleep_for(std::chrono::milliseconds(1600));
              // The unit went with the session: refused until the program ends it.
              const auto [w2, r2] = write("R2");
              EXPECT_TRUE(r2) << w2 << " answered stored after its unit went with the session";
              EXPECT_FALSE(ws->run("ROLLBACK"));
              // On the session made again the program works with autocommit off, as it set.
              EXPECT_FALSE(c.Autocommit());
              const auto [w3, r3] = write("R3");
              EXPECT_FALSE(r3) << *r3;
              EXPECT_FALSE(ws->run("ROLLBACK"));
              EXPECT_FALSE(held(conn, w3)) << w3 << " stored though the program's ROLLBACK answered ok";
              const auto [w4, r4] = write("R4");
              EXPECT_FALSE(r4) << *r4;
              EXPECT_FALSE(ws->run("COMMIT"));
              a.stored[w4] = !r4;
              EXPECT_EQ(one("SELECT closed FROM labjobs WHERE job = 7"), "0");
            }
            EXPECT_FALSE(ws->run("SET autocommit = 1"));
            ws->close();
            checkstored(conn, a);
            EXPECT_EQ(one("SELECT COUNT(*) FROM closes"), "1");
          });
        }
}

// A unit a lone CALL left open, lost with its session (a KILL): the program is refused, its
// transaction gone, until it ends the unit; a reconnect the library makes (the module's close and
// open, a session made again) ends nothing, nor does the program's Reconnect; the program's own
// close of the connection does, and the next Connect begins clean.
TEST_F(FromTheServer, AUnitLostUnderALoneCallIsRefusedUntilTheProgramEndsItOrClosesTheConnection) {
  testsupport::runcompound(conn, "CREATE PROCEDURE queueleaves(IN j INT) p: BEGIN START TRANSACTION; "
                                 "UPDATE labjobs SET closed = closed + 10 WHERE job = j; "
                                 "IF j > 0 THEN LEAVE p; END IF; COMMIT; END p");
  testsupport::runcompound(conn, "CREATE PROCEDURE queuefails(IN j INT) BEGIN START TRANSACTION; "
                                 "SELECT job, closed FROM labjobs WHERE job = j; "
                                 "UPDATE labjobs SET closed = closed + 10 WHERE job = j; "
                                 "INSERT INTO closes VALUES (j); COMMIT; END");
  enum class Then { ModuleAgain, MadeAgain, Reconnect, CloseConnect, CloseReconnect };
  const struct {
    Then then;
    const char* name;
    bool clean;  // the refusal ends with it
  } thens[] = {{Then::ModuleAgain, "the module's close and open", false},
               {Then::MadeAgain, "the session made again for a write", false},
               {Then::Reconnect, "the program's Reconnect", false},
               {Then::CloseConnect, "the program's Close and Connect", true},
               {Then::CloseReconnect, "the program's Close and Reconnect", true}};
  int n = 0;
  Tally tally;
  for (const bool lab : {false, true})
    for (const char* procedure : {"queueleaves", "queuefails"})
      for (const auto& t : thens) tally.run([&] {
        ++n;
        SCOPED_TRACE(std::string(procedure) + ", a KILL, then " + t.name + (lab ? ", a lab account" : ", the full account") +
                     ", case " + std::to_string(n));
        rows();
        workstation(lab);
        ASSERT_TRUE(ws->ok());
        SqlConnection& c = ws->c();
        (void)ws->run("CALL " + std::string(procedure) + "(7)");
        ASSERT_TRUE(c.InTransaction());
        testsupport::endsession(root, c);
        answers a;
        int v = 10 * n;
        ++v;
        const std::optional<std::string> refused = ws->status("R1", v);
        EXPECT_TRUE(refused) << "answered stored after the unit went with the session";
        EXPECT_TRUE(c.TransactionLost());
        switch (t.then) {
          case Then::ModuleAgain:
            ws->dm().closesql();
            EXPECT_TRUE(ws->dm().RestoreConnection()) << ws->dm().sqlerrorlist.Text();
            break;
          case Then::MadeAgain:
            break;
          case Then::Reconnect:
            c.Reconnect();
            break;
          case Then::CloseConnect: {
            const platform::SqlConnectParams p = c.Params();
            c.Close();
            c.Connect(p);
            break;
          }
          case Then::CloseReconnect:
            c.Close();
            c.Reconnect();
            break;
        }
        ++v;
        const std::string w = "nett=" + std::to_string(v);
        const std::optional<std::string> price = ws->price(v);
        EXPECT_EQ(price.has_value(), !t.clean) << w << ": " << price.value_or("answered stored");
        if (price) {
          EXPECT_NE(price->find("transaction"), std::string::npos) << *price;
          EXPECT_EQ(c.TransactionLostError().Outcome(), SqlOutcome::TransactionGone);
          EXPECT_FALSE(ws->run("ROLLBACK"));
        }
        a.stored[w] = !price;
        // The program goes on (the module opened again reads its list once the unit is ended).
        if (t.then == Then::ModuleAgain) {
          ASSERT_GE(ws->o().runsql("select * from orders"), 0) << ws->o().perrmess;
        }
        ++v;
        const std::optional<std::string> next = ws->status("R2", v);
        EXPECT_FALSE(next) << *next;
        a.stored["R2=" + std::to_string(v)] = !next;
        ws->close();
        checkstored(conn, a);
        EXPECT_EQ(one("SELECT closed FROM labjobs WHERE job = 7"), "0");
      });
}

// ---- Sessions that begin with autocommit off ----

// A private server whose sessions begin with autocommit off, by its default (SET GLOBAL
// autocommit = 0, as a configuration file sets it) or by an init_connect: the program never sets
// autocommit and works in units it ends with COMMIT; its orders, the store's changes and a data
// set's change are never refused for autocommit. A unit lost with its session (a KILL, an idle
// end, a restart) fails its COMMIT, and done again on the session made again (which begins as the
// server begins it) is stored once.
TEST(FromTheServerSessions, AProgramOnASessionThatBeginsWithAutocommitOffStoresEachUnitOnce) {
  dbtest::LayerControl layer;
  dbtest::PrivateLab server(layer.temp.path(), "t_acoff");
  ASSERT_TRUE(server.start());
  SqlConnection admin;
  // The administrator's session works in autocommit whatever the server's default.
  auto connectadmin = [&] {
    admin.Connect(sqltest::asroot(server.params()));
    admin.Execute("SET autocommit = 1");
  };
  connectadmin();
  sqltest::runscript(admin, sqltest::labtablesfile());
  maketables(admin);
  enum class Begins { Default, InitConnect };
  enum class Loss { None, Kill, Idle, Restart };
  auto begin = [&](Begins how) {
    if (how == Begins::Default) {
      admin.Execute("SET GLOBAL init_connect = ''");
      admin.Execute("SET GLOBAL autocommit = 0");
    } else {
      admin.Execute("SET GLOBAL autocommit = 1");
      admin.Execute("SET GLOBAL init_connect = 'SET autocommit = 0'");
    }
  };
  int n = 0;
  Tally tally;
  for (const Begins how : {Begins::Default, Begins::InitConnect})
    for (const bool lab : {false, true})
      for (const int fc : {0, 2})
        for (const Loss loss : {Loss::None, Loss::Kill, Loss::Idle, Loss::Restart}) {
          // An idle end and a restart take their time: tried once for each way the sessions begin.
          if (loss == Loss::Idle && (lab || fc != 0)) continue;
          if (loss == Loss::Restart && (!lab || fc != 2)) continue;
          tally.run([&] {
            ++n;
            SCOPED_TRACE(std::string(how == Begins::Default ? "the server's default autocommit off" : "an init_connect") +
                         (lab ? ", a lab account" : ", the full account") + ", flushcount " + std::to_string(fc) +
                         (loss == Loss::None   ? ""
                          : loss == Loss::Kill ? ", a KILL"
                          : loss == Loss::Idle ? ", an idle end"
                                               : ", a restart") +
                         ", case " + std::to_string(n));
            begin(how);
            admin.Execute("DELETE FROM orders");
            for (int r = 1; r <= 3; ++r)
              admin.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate) "
                            "VALUES (" + std::to_string(r) + ", " + platform::sql::str(admin, orderid("ACC", "R" + std::to_string(r))) +
                            ", 'ACC', 'R" + std::to_string(r) + "', 1, '250101120000')");
            admin.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '100')");
            admin.Execute("REPLACE INTO labprices VALUES ('SV', 100)");
            Workstation ws(lab ? server.open(server.labuser, server.labpassword)
                               : server.open(server.params().User, server.params().Password),
                           fc);
            ASSERT_TRUE(ws.ok());
            SqlConnection& c = ws.c();
            EXPECT_FALSE(c.Autocommit()) << "the session began with autocommit on";
            if (loss == Loss::Idle) c.Execute("SET SESSION wait_timeout = 1");
            answers a;
            int v = 10 * n;
            // One unit: a new order, a store's change, a data set's change, the program's COMMIT.
            auto unit = [&](const std::string& order, const std::string& ref) {
              std::vector<std::string> wrote;
              if (const std::optional<std::string> refused = ws.neworder(order)) {
                ADD_FAILURE() << order << ": " << *refused;
              } else {
                wrote.push_back(order);
              }
              ++v;
              if (const std::optional<std::string> refused = ws.status(ref, v)) {
                ADD_FAILURE() << ref << ": " << *refused;
              } else {
                wrote.push_back(ref + "=" + std::to_string(v));
              }
              ++v;
              if (const std::optional<std::string> refused = ws.price(v)) {
                ADD_FAILURE() << "price: " << *refused;
              } else {
                wrote.push_back("nett=" + std::to_string(v));
              }
              return wrote;
            };
            for (const std::string& w : unit("N1", "R1")) a.stored[w] = false;
            ASSERT_FALSE(ws.run("COMMIT"));
            for (auto& [w, stored] : a.stored) stored = true;
            std::vector<std::string> second = unit("N2", "R2");
            switch (loss) {
              case Loss::None: break;
              case Loss::Kill: testsupport::endsession(admin, c); break;
              case Loss::Idle: std::this_thread::sleep_for(std::chrono::milliseconds(1600)); break;
              case Loss::Restart:
                server.restart();
                connectadmin();
                admin.SelectDatabase(server.database);
                begin(how);
                break;
            }
            if (const std::optional<SqlError> e = ws.run("COMMIT")) {
              EXPECT_NE(loss, Loss::None) << e->what();
              for (const std::string& w : second) {
                EXPECT_FALSE(held(admin, w)) << w << " stored though its unit's COMMIT failed";
              }
              // Done again on the session made again, as it begins there.
              EXPECT_FALSE(c.Autocommit()) << "the session made again works in autocommit";
              second = unit("N2", "R2");
              EXPECT_FALSE(ws.run("COMMIT"));
            } else {
              EXPECT_EQ(loss, Loss::None) << "COMMIT answered ok after the unit went with its session";
            }
            for (const std::string& w : second) a.stored[w] = true;
            ws.close();
            checkstored(admin, a);
          });
        }
  admin.Execute("SET GLOBAL init_connect = ''");
  admin.Execute("SET GLOBAL autocommit = 1");
}

}  // namespace fromtheserver
