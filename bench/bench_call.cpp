// 300 calls of a procedure that reads one row and updates it, through the connection
// (SqlConnection::Execute) against the same calls through the bare connector (mysql_real_query,
// every answer read), in the same process over the same transport (TCP to 127.0.0.1), the two
// sides alternating. Twice: on the account that made the procedure (the connection reads its
// definition once per session) and on a lab account that may only run it (the connection learns
// what it does at its first call in the session). Prints each side's median, the ratio and the
// time a call.
#include <mysql.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchruns.h"
#include "bench/benchserver.h"
#include "platform/sqlconnection.h"

namespace {

constexpr int Calls = 300;
constexpr int Runs = 7;
const char* const Database = "benchcall";
const char* const LabUser = "benchlab";
const char* const LabPassword = "benchlabpw";

benchsupport::privateserver server;
std::map<std::string, std::vector<double>> seconds;
std::map<std::string, unsigned long long> requests;  // the library's round trips, per side

platform::SqlConnectParams params(bool lab) {
  platform::SqlConnectParams p = server.params(Database);
  if (lab) {
    p.User = LabUser;
    p.Password = LabPassword;
  }
  return p;
}

// A new session each run, as a workstation has: the first call's reading is part of the cost.
double throughlibrary(bool lab, const std::string& side) {
  platform::SqlConnection c;
  c.Connect(params(lab));
  const std::uint64_t before = c.Traffic().RoundTrips;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Calls; ++i) c.Execute("CALL touch(1)");
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  requests[side] += c.Traffic().RoundTrips - before;
  return s;
}

double throughconnector(bool lab) {
  const platform::SqlConnectParams p = params(lab);
  MYSQL* h = mysql_init(nullptr);
  if (!mysql_real_connect(h, p.Host.c_str(), p.User.c_str(), p.Password.c_str(), p.Database.c_str(),
                          p.Port, nullptr, CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS))
    throw std::runtime_error(std::string("connect: ") + mysql_error(h));
  const std::string call = "CALL touch(1)";
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Calls; ++i) {
    if (mysql_real_query(h, call.data(), static_cast<unsigned long>(call.size())) != 0)
      throw std::runtime_error(std::string("call: ") + mysql_error(h));
    do {
      if (MYSQL_RES* r = mysql_store_result(h)) mysql_free_result(r);
    } while (mysql_next_result(h) == 0);
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  mysql_close(h);
  return s;
}

// Round trips the library spends on a plain statement of each kind (a new session, after its first
// statement), counted by the connection: the cost of a statement that is no CALL.
void plaincost() {
  const char* const statements[] = {"UPDATE jobs SET v = v + 1 WHERE id = 1", "SELECT v FROM jobs WHERE id = 1",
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
  for (const bool lab : {false, true}) {
    for (const bool autocommit : {true, false}) {
      platform::SqlConnection c;
      c.Connect(params(lab));
      c.Execute("CALL touch(1)");
      if (!autocommit) c.Execute("SET autocommit = 0");
      // Many calls in one unit.
      c.Execute(autocommit ? "START TRANSACTION" : "UPDATE jobs SET v = v WHERE id = 1");
      std::uint64_t before = c.Traffic().RoundTrips;
      for (int i = 0; i < n; ++i) c.Execute("CALL touch(1)");
      const double many = static_cast<double>(c.Traffic().RoundTrips - before) / n;
      c.Execute("COMMIT");
      // One call a unit, after a write of the unit.
      std::uint64_t calls = 0;
      for (int i = 0; i < n; ++i) {
        c.Execute(autocommit ? "START TRANSACTION" : "UPDATE jobs SET v = v WHERE id = 1");
        if (autocommit) c.Execute("UPDATE jobs SET v = v WHERE id = 1");
        before = c.Traffic().RoundTrips;
        c.Execute("CALL touch(1)");
        calls += c.Traffic().RoundTrips - before;
        c.Execute("COMMIT");
      }
      std::printf("  a CALL inside a unit, %s, %s: %.3f round trips a call in one unit of %d calls, %.3f in "
                  "units of one call each\n",
                  lab ? "lab account" : "definer", autocommit ? "START TRANSACTION units" : "autocommit off",
                  many, n, static_cast<double>(calls) / n);
      if (!autocommit) c.Execute("SET autocommit = 1");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!server.start(Database, "bench_call")) return 1;
  int rc = 0;
  try {
    platform::SqlConnection admin;
    admin.Connect(server.params(Database));
    admin.Execute("CREATE TABLE jobs (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    admin.Execute("INSERT INTO jobs VALUES (1, 0)");
    // The procedure's body holds statements of its own: sent as the server's client sends it.
    {
      const platform::SqlConnectParams p = server.params(Database);
      MYSQL* h = mysql_init(nullptr);
      const std::string create =
          "CREATE PROCEDURE touch(IN n INT) BEGIN DECLARE x INT; "
          "SELECT v INTO x FROM jobs WHERE id = n; UPDATE jobs SET v = x + 1 WHERE id = n; END";
      const bool made = mysql_real_connect(h, p.Host.c_str(), p.User.c_str(), p.Password.c_str(),
                                           p.Database.c_str(), p.Port, nullptr, 0) &&
                        mysql_real_query(h, create.data(), static_cast<unsigned long>(create.size())) == 0;
      const std::string why = mysql_error(h);
      mysql_close(h);
      if (!made) throw std::runtime_error("the procedure was not made: " + why);
    }
    platform::SqlConnectParams root = server.params(Database);
    root.Host = "localhost";
    root.UnixSocket = server.server["socket"];
    root.User = "root";
    root.Password.clear();
    platform::SqlConnection superuser;
    superuser.Connect(root);
    superuser.Execute(std::string("CREATE USER '") + LabUser + "'@'%' IDENTIFIED BY '" + LabPassword + "'");
    superuser.Execute(std::string("GRANT SELECT, INSERT, UPDATE, DELETE, EXECUTE ON ") + Database +
                      ".* TO '" + LabUser + "'@'%'");

    for (const bool lab : {false, true}) {
      const std::string account = lab ? "lab account" : "definer";
      const std::string ours = "library, " + account, theirs = "connector, " + account;
      auto side = [&](const std::string& name, bool library) {
        return [name, lab, library](benchmark::State& state) {
          for (auto _ : state) {
            const double s = library ? throughlibrary(lab, name) : throughconnector(lab);
            seconds[name].push_back(s);
            state.SetIterationTime(s);
          }
        };
      };
      using fn = std::function<void(benchmark::State&)>;
      benchsupport::registeralternating<fn>(ours, side(ours, true), theirs, side(theirs, false), Runs);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d calls of a procedure that reads and updates one row, %s\n", Calls,
                server.transport().c_str());
    for (const char* account : {"definer", "lab account"}) {
      const std::string ours = std::string("library, ") + account, theirs = std::string("connector, ") + account;
      const double m = benchsupport::median(seconds[ours]), n = benchsupport::median(seconds[theirs]);
      std::printf("  %s: library %.2f ms a call, connector %.2f ms a call, ratio %.2f (goal 1.5 or "
                  "less); library requests a call %.3f\n",
                  account, m * 1e3 / Calls, n * 1e3 / Calls, n > 0 ? m / n : 0,
                  static_cast<double>(requests[ours]) / (Calls * static_cast<double>(seconds[ours].size())));
      benchsupport::printpairs(account, "library", seconds[ours], "connector", seconds[theirs]);
    }
    plaincost();
    unitcost();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_call: %s\n", e.what());
    rc = 1;
  }
  server.stop();
  return rc;
}
