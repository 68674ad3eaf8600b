// 300 calls of a procedure through the connection (SqlConnection::Execute) against the same
// calls through the bare connector (mysql_real_query, every answer read), in the same process
// over the same transport (TCP to 127.0.0.1, latin1 on both sides), on a private server.
//
// Every combination of
//   - the account: the definer (the full account that made the procedures and may read their
//     bodies) and a lab account with only SELECT, INSERT, UPDATE, DELETE, EXECUTE (which may
//     run the procedures but not read their bodies);
//   - the procedure: touch, which reads one row and updates it and ends, catches and sets
//     nothing; touchlog, the same read and update inside an exit handler for SQLEXCEPTION that
//     writes a line into a log table (the handler never runs here); touchloop, the same read
//     and update in a cursor loop whose only handler is for NOT FOUND (it ends the loop);
//     touchfail, the same read and update and then a SIGNAL, so that every CALL fails; and
//     touchrows, which begins a unit of its own, returns the row, updates it and then fails,
//     its exit handler rolling its unit back and giving the error back (called alone only: its
//     START would end a unit of the program's);
//   - where the calls run: inside one unit (START TRANSACTION, the 300 calls, COMMIT, all
//     timed) and outside a unit (autocommit, each call its own unit).
// Each combination runs in rounds: a round runs every combination once, the library and the
// connector alternating which goes first from round to round, so that a change of the
// machine's load falls on both alike. Each run is a new session, as a workstation has: the
// connect is not timed, the first call's learning of the procedure is. 7 rounds
// (DRENMOR_BENCH_RUNS asks for more). The server writes its log at each commit and flushes it
// once a second (innodb_flush_log_at_trx_commit = 2), the same for both sides.
//
// Prints, per combination, the medians: ms a call through the library and through the
// connector, their ratio, and the library's round trips a call (counted by the connection
// around the calls alone; the connector spends one a call). Then the goal line and each
// run's pair, the round trips the library spends on plain statements and on a CALL in units
// of other shapes (autocommit off, units of one call each), and a check that every call
// updated its row once (a failing call too: its update stands, but touchrows's, which its handler
// undoes) and no handler ran. A failure costs the library one read more only where what ran may
// have left a unit open (touchrows); the server is asked, never the status of its returned rows.
#include <mysql.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchruns.h"
#include "bench/benchserver.h"
#include "platform/sqlconnection.h"

namespace {

constexpr int Calls = 300;
const char* const Database = "benchcall";
const char* const LabUser = "benchlab";
const char* const LabPassword = "benchlabpw";

struct procedure {
  const char* name;
  const char* what;  // for the table
  int row;           // the row of jobs it updates
  bool fails = false;  // every CALL of it fails (after its update)
  bool undoes = false;  // ... and its handler rolls its update back; never called inside a unit
};
const procedure Procedures[] = {
    {"touch", "ends nothing", 1},
    {"touchlog", "exit handler", 2},
    {"touchloop", "cursor loop", 4},
    {"touchfail", "fails at its end", 5, true},
    {"touchrows", "rows, then fails", 6, true, true},
};
constexpr int ProcedureCount = static_cast<int>(sizeof Procedures / sizeof Procedures[0]);

// One combination of account, procedure and where the calls run.
struct combination {
  bool lab = false;
  int proc = 0;
  bool unit = false;
  std::string key() const {
    return std::string(lab ? "lab account" : "definer") + ", " + Procedures[proc].name + ", " +
           (unit ? "in a unit" : "autocommit");
  }
  std::string call() const {
    return std::string("CALL ") + Procedures[proc].name + "(" + std::to_string(Procedures[proc].row) + ")";
  }
  bool fails() const { return Procedures[proc].fails; }
};

benchsupport::privateserver server;

struct sidetimes {
  std::vector<double> library, connector;
  std::vector<double> calltrips;  // the library's round trips a call, per run
  std::vector<double> endtrips;   // the library's round trips for START and COMMIT, per run
};
std::map<std::string, sidetimes> results;
std::map<int, long> callsmade;  // per row of jobs, both sides

platform::SqlConnectParams params(bool lab) {
  platform::SqlConnectParams p = server.params(Database);
  if (lab) {
    p.User = LabUser;
    p.Password = LabPassword;
  }
  return p;
}

// A new session each run, as a workstation has: the first call's learning is part of the cost.
double throughlibrary(const combination& k) {
  platform::SqlConnection c;
  c.Connect(params(k.lab));
  const std::string call = k.call();
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t first = c.Traffic().RoundTrips;
  if (k.unit) c.Execute("START TRANSACTION");
  const std::uint64_t before = c.Traffic().RoundTrips;
  int failed = 0;
  for (int i = 0; i < Calls; ++i) {
    try {
      c.Execute(call);
    } catch (const platform::SqlError&) {
      if (!k.fails()) throw;
      ++failed;
    }
  }
  if (k.fails() && failed != Calls) throw std::runtime_error(k.key() + ": a call that fails answered ok");
  const std::uint64_t after = c.Traffic().RoundTrips;
  if (k.unit) c.Execute("COMMIT");
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t last = c.Traffic().RoundTrips;
  if (c.InTransaction()) throw std::runtime_error(k.key() + ": a unit stands after the calls");
  sidetimes& r = results[k.key()];
  r.calltrips.push_back(static_cast<double>(after - before) / Calls);
  r.endtrips.push_back(static_cast<double>((last - first) - (after - before)));
  if (!Procedures[k.proc].undoes) callsmade[Procedures[k.proc].row] += Calls;
  return s;
}

// A statement and every answer of it; fails: it is to fail (at once, or after rows it
// returned), and the failure is its answer.
void send(MYSQL* h, const std::string& sql, bool fails = false) {
  bool failed = mysql_real_query(h, sql.data(), static_cast<unsigned long>(sql.size())) != 0;
  for (int more = 0; !failed && more == 0;) {
    if (MYSQL_RES* r = mysql_store_result(h))
      mysql_free_result(r);
    else if (mysql_field_count(h) != 0)
      failed = true;
    more = mysql_next_result(h);
    failed = failed || more > 0;
  }
  if (failed != fails) throw std::runtime_error(sql + (failed ? ": " + std::string(mysql_error(h)) : ": answered ok"));
}

double throughconnector(const combination& k) {
  const platform::SqlConnectParams p = params(k.lab);
  MYSQL* h = mysql_init(nullptr);
  mysql_options(h, MYSQL_SET_CHARSET_NAME, "latin1");
  if (!mysql_real_connect(h, p.Host.c_str(), p.User.c_str(), p.Password.c_str(), p.Database.c_str(),
                          p.Port, nullptr, CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS)) {
    const std::string why = mysql_error(h);
    mysql_close(h);
    throw std::runtime_error("connect: " + why);
  }
  const std::string call = k.call();
  double s = 0;
  try {
    const auto start = std::chrono::steady_clock::now();
    if (k.unit) send(h, "START TRANSACTION");
    for (int i = 0; i < Calls; ++i) send(h, call, k.fails());
    if (k.unit) send(h, "COMMIT");
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } catch (...) {
    mysql_close(h);
    throw;
  }
  mysql_close(h);
  if (!Procedures[k.proc].undoes) callsmade[Procedures[k.proc].row] += Calls;
  return s;
}

// Round trips the library spends on a plain statement of each kind (a new session, after its first
// statement), counted by the connection: the cost of a statement that is no CALL.
void plaincost() {
  const char* const statements[] = {"UPDATE jobs SET v = v + 1 WHERE id = 3", "SELECT v FROM jobs WHERE id = 3",
                                    "SET @last = 1", "SET SESSION div_precision_increment = 6",
                                    "START TRANSACTION", "COMMIT"};
  for (const bool lab : {false, true}) {
    platform::SqlConnection c;
    c.Connect(params(lab));
    c.Execute("SELECT 1");
    std::printf("  plain statements, %s:", lab ? "lab account" : "definer");
    for (const char* s : statements) {
      const std::uint64_t before = c.Traffic().RoundTrips;
      c.Execute(s);
      std::printf(" \"%s\" %llu;", s, static_cast<unsigned long long>(c.Traffic().RoundTrips - before));
    }
    std::printf(" (round trips)\n");
  }
}

// Round trips a CALL costs inside a unit of the program (a new session, after its first call):
// many calls in one unit, and units of one call each (their START or first statement and their
// COMMIT not counted), with START TRANSACTION units and with autocommit off.
void unitcost() {
  constexpr int n = 100;
  for (const procedure& p : Procedures) {
    if (p.fails) continue;
    const std::string call = std::string("CALL ") + p.name + "(" + std::to_string(p.row) + ")";
    const std::string write = "UPDATE jobs SET v = v WHERE id = " + std::to_string(p.row);
    for (const bool lab : {false, true}) {
      for (const bool autocommit : {true, false}) {
        platform::SqlConnection c;
        c.Connect(params(lab));
        c.Execute(call);
        if (!autocommit) c.Execute("SET autocommit = 0");
        // Many calls in one unit.
        c.Execute(autocommit ? "START TRANSACTION" : write);
        std::uint64_t before = c.Traffic().RoundTrips;
        for (int i = 0; i < n; ++i) c.Execute(call);
        const double many = static_cast<double>(c.Traffic().RoundTrips - before) / n;
        c.Execute("COMMIT");
        // One call a unit, after a write of the unit.
        std::uint64_t calls = 0;
        for (int i = 0; i < n; ++i) {
          c.Execute(autocommit ? "START TRANSACTION" : write);
          if (autocommit) c.Execute(write);
          before = c.Traffic().RoundTrips;
          c.Execute(call);
          calls += c.Traffic().RoundTrips - before;
          c.Execute("COMMIT");
        }
        callsmade[p.row] += 1 + 2 * n;
        std::printf("  %s, %s, %s: %.3f round trips a call in one unit of %d calls, %.3f in units of "
                    "one call each\n",
                    p.name, lab ? "lab account" : "definer",
                    autocommit ? "START TRANSACTION units" : "autocommit off", many, n,
                    static_cast<double>(calls) / n);
        if (!autocommit) c.Execute("SET autocommit = 1");
      }
    }
  }
}

// Sends a statement whose body holds statements of its own, as the server's client sends it.
void sendwhole(const std::string& sql) {
  const platform::SqlConnectParams p = server.params(Database);
  MYSQL* h = mysql_init(nullptr);
  const bool done = mysql_real_connect(h, p.Host.c_str(), p.User.c_str(), p.Password.c_str(),
                                       p.Database.c_str(), p.Port, nullptr, 0) &&
                    mysql_real_query(h, sql.data(), static_cast<unsigned long>(sql.size())) == 0;
  const std::string why = mysql_error(h);
  mysql_close(h);
  if (!done) throw std::runtime_error("not made: " + why);
}

void makedata() {
  platform::SqlConnection admin;
  admin.Connect(server.params(Database));
  admin.Execute("CREATE TABLE jobs (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
  // The lab tables' markers table, as scripts/labtables.sql makes it.
  admin.Execute("CREATE TABLE jarapplymarks (Token CHAR(32) NOT NULL, Made DATETIME NOT NULL, PRIMARY KEY (Token), "
                "KEY (Made)) ENGINE=InnoDB DEFAULT CHARSET=latin1");
  admin.Execute("INSERT INTO jobs VALUES (1, 0), (2, 0), (3, 0), (4, 0), (5, 0), (6, 0)");
  admin.Execute(
      "CREATE TABLE calllog (id INT AUTO_INCREMENT PRIMARY KEY, job INT NOT NULL, "
      "at DATETIME NOT NULL) ENGINE=InnoDB");
  sendwhole(
      "CREATE PROCEDURE touch(IN n INT) BEGIN DECLARE x INT; "
      "SELECT v INTO x FROM jobs WHERE id = n; UPDATE jobs SET v = x + 1 WHERE id = n; END");
  sendwhole(
      "CREATE PROCEDURE touchlog(IN n INT) BEGIN DECLARE x INT; "
      "DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN INSERT INTO calllog (job, at) VALUES (n, NOW()); END; "
      "SELECT v INTO x FROM jobs WHERE id = n; UPDATE jobs SET v = x + 1 WHERE id = n; END");
  sendwhole(
      "CREATE PROCEDURE touchloop(IN n INT) BEGIN DECLARE done INT DEFAULT 0; DECLARE x INT; "
      "DECLARE c CURSOR FOR SELECT v FROM jobs WHERE id = n; DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1; "
      "OPEN c; l: LOOP FETCH c INTO x; IF done THEN LEAVE l; END IF; UPDATE jobs SET v = x + 1 WHERE id = n; "
      "END LOOP; CLOSE c; END");
  sendwhole(
      "CREATE PROCEDURE touchfail(IN n INT) BEGIN DECLARE x INT; "
      "SELECT v INTO x FROM jobs WHERE id = n; UPDATE jobs SET v = x + 1 WHERE id = n; "
      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the job is closed already'; END");
  sendwhole(
      "CREATE PROCEDURE touchrows(IN n INT) BEGIN "
      "DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END; "
      "START TRANSACTION; SELECT id, v FROM jobs WHERE id = n; UPDATE jobs SET v = v + 1 WHERE id = n; "
      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the job is closed already'; COMMIT; END");
  platform::SqlConnectParams root = server.params(Database);
  root.Host = "localhost";
  root.UnixSocket = server.server["socket"];
  root.User = "root";
  root.Password.clear();
  platform::SqlConnection superuser;
  superuser.Connect(root);
  superuser.Execute(std::string("CREATE USER '") + LabUser + "'@'%' IDENTIFIED BY '" + LabPassword + "'");
  superuser.Execute(std::string("GRANT SELECT, INSERT, UPDATE, DELETE, EXECUTE ON ") + Database + ".* TO '" +
                    LabUser + "'@'%'");
  // The log is written at each commit and flushed to disk once a second: a flush a commit costs
  // both sides the same and, on a shared machine, would bury what is compared under the disk's
  // waits.
  superuser.Execute("SET GLOBAL innodb_flush_log_at_trx_commit = 2");
}

// Every call updated its row once and no handler ran.
void check() {
  platform::SqlConnection c;
  c.Connect(server.params(Database));
  const platform::SqlResult r = c.Query("SELECT id, v FROM jobs WHERE id IN (1, 2, 4, 5, 6) ORDER BY id");
  bool ok = r.RowCount() == 5;
  for (int i = 0; ok && i < r.RowCount(); ++i)
    ok = std::atol(r.Text(i, 1).c_str()) == callsmade[std::atoi(r.Text(i, 0).c_str())];
  const platform::SqlResult log = c.Query("SELECT COUNT(*) FROM calllog");
  const long lines = log.RowCount() == 1 ? std::atol(log.Text(0, 0).c_str()) : -1;
  std::printf("  check: every call updated its row once (touchrows's undone): %s; handler lines logged: %ld\n",
              ok ? "yes" : "NO",
              lines);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!server.start(Database, "bench_call")) {
    server.stop();
    return 1;
  }
  int rc = 0;
  try {
    makedata();
    const char* asked = std::getenv("DRENMOR_BENCH_RUNS");
    const int runs = std::max(7, asked ? std::atoi(asked) : 7);
    std::vector<combination> all;
    for (const bool lab : {false, true})
      for (int proc = 0; proc < ProcedureCount; ++proc)
        for (const bool unit : {true, false})
          if (!unit || !Procedures[proc].undoes) all.push_back({lab, proc, unit});

    // One warm-up run of each side before the timed rounds, so that the first round does not
    // pay alone for the server's cold caches.
    for (const combination& k : all) {
      (void)throughlibrary(k);
      (void)throughconnector(k);
    }
    results.clear();

    using fn = std::function<void(benchmark::State&)>;
    for (int r = 0; r < runs; ++r) {
      for (const combination& k : all) {
        for (int turn = 0; turn < 2; ++turn) {
          const bool library = (turn == 0) == (r % 2 == 0);
          const std::string name =
              std::string(library ? "library, " : "connector, ") + k.key() + "/run" + std::to_string(r + 1);
          const fn side = [k, library](benchmark::State& state) {
            for (auto _ : state) {
              const double s = library ? throughlibrary(k) : throughconnector(k);
              (library ? results[k.key()].library : results[k.key()].connector).push_back(s);
              state.SetIterationTime(s);
            }
          };
          benchmark::RegisterBenchmark(name.c_str(), side)
              ->Iterations(1)
              ->UseManualTime()
              ->Unit(benchmark::kMillisecond);
        }
      }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d calls a run, a new session each run, %s; medians of %d runs\n", Calls,
                server.transport().c_str(), runs);
    std::printf("  touch: reads and updates one row, ends, catches and sets nothing; touchlog: the same "
                "inside an exit handler for SQLEXCEPTION that logs a line; touchloop: the same in a cursor loop "
                "with a NOT FOUND handler; touchfail: the same, then a SIGNAL (every call fails); touchrows: "
                "begins its own unit, returns the row, updates it, then a SIGNAL, its handler rolling back and "
                "giving the error back (alone only)\n");
    std::printf("  in a unit: START TRANSACTION, the calls, COMMIT, all timed; autocommit: the calls alone\n");
    std::printf("  the server flushes its log once a second (innodb_flush_log_at_trx_commit = 2), for both sides\n\n");
    std::printf("  %-12s %-9s %-11s %14s %16s %7s %18s\n", "account", "procedure", "where",
                "library ms/call", "connector ms/call", "ratio", "library trips/call");
    for (const combination& k : all) {
      const sidetimes& t = results[k.key()];
      const double m = benchsupport::median(t.library), n = benchsupport::median(t.connector);
      std::printf("  %-12s %-9s %-11s %14.3f %16.3f %7.2f %18.3f\n", k.lab ? "lab account" : "definer",
                  Procedures[k.proc].name, k.unit ? "in a unit" : "autocommit", m * 1e3 / Calls,
                  n * 1e3 / Calls, n > 0 ? m / n : 0, benchsupport::median(t.calltrips));
    }
    std::printf("  (the connector spends 1 round trip a call; the library's START and COMMIT of a unit: ");
    for (const bool lab : {false, true})
      for (int proc = 0; proc < ProcedureCount; ++proc) {
        if (Procedures[proc].undoes) continue;
        const combination k{lab, proc, true};
        std::printf("%s%s %s %.0f", lab || proc ? ", " : "", lab ? "lab" : "definer", Procedures[proc].name,
                    benchsupport::median(results[k.key()].endtrips));
      }
    std::printf(" round trips)\n\n");

    std::printf("goal: in a unit, a procedure that ends nothing (also in a cursor loop): library/connector <= 1.5\n");
    for (const int proc : {0, 2})
      for (const bool lab : {false, true}) {
        const combination k{lab, proc, true};
        const sidetimes& t = results[k.key()];
        const double m = benchsupport::median(t.library), n = benchsupport::median(t.connector);
        const double ratio = n > 0 ? m / n : 0;
        std::printf("  %s, %s: %.2f, %s\n", Procedures[proc].name, lab ? "lab account" : "definer", ratio,
                    ratio <= 1.5 ? "met" : "NOT met");
      }

    std::printf("\nevery run (ms for %d calls, library / connector):\n", Calls);
    for (const combination& k : all) {
      const sidetimes& t = results[k.key()];
      std::printf("  %s:", k.key().c_str());
      for (std::size_t r = 0; r < t.library.size() && r < t.connector.size(); ++r)
        std::printf(" %.1f/%.1f", t.library[r] * 1e3, t.connector[r] * 1e3);
      std::printf("\n");
    }

    std::printf("\nround trips of the library in other shapes:\n");
    plaincost();
    unitcost();
    check();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_call: %s\n", e.what());
    rc = 1;
  }
  server.stop();
  return rc;
}
