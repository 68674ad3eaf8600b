// Stock issues under two workstations: two processes, each with its own connection and stock
// engine, make 5,000 issues each over 200 codes (each issue draws its movement number from the
// counter row, inserts the inv_tx row and lowers the inv_header level in one transaction),
// against two mariadb clients running the equivalent statements from files at the same time.
// One private server is started for the run (scripts/mariadb-start.sh); both sides reach it over
// TCP to 127.0.0.1 on its port, as a lab's workstations reach their server.
// The two sides run one after the other, alternating which goes first, at least five times
// each (DRENMOR_BENCH_RUNS asks for more). Prints the median times, movements per second, the
// ratio, every run, the statements and round trips per movement of both sides, the wall and CPU
// time per movement of both sides (the engines' CPU in their loops and in their whole
// processes), the peak resident size and whether any change was lost (rows, distinct numbers
// and the level sum).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/mysqljardatabase.h"
#include "inventory/zyinventory.h"
#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"
#include "bench/benchserver.h"

namespace {

constexpr int PerProcess = 5000;
constexpr int Codes = 200;
constexpr int StartLevel = 100000;

using namespace benchsupport;

privateserver run;
std::string& clientcnf = run.clientcnf;
std::map<std::string, std::string>& server = run.server;
std::map<std::string, std::vector<double>> seconds;
std::map<std::string, long> peakkb;
// CPU seconds of each run: "<side>" whole processes, "<side> loop" the workstations' loops.
std::map<std::string, std::vector<double>> cpu;
std::map<std::string, std::string> outcome;
platform::SqlTraffic traffic;  // summed over the runs of the engines
int trafficruns = 0;
long clientstatements = 0;     // in the two clients' files
std::vector<std::string> codes;
// Over TCP, as the two sides reach the server.
platform::SqlConnectParams params() { return run.params("t_bench"); }

std::string twodigit(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// A time stamp of its own for each movement of a station, so that keys never clash.
std::string stamp(int station, int i) {
  const int s = station * 43200 + i;
  return "250101" + twodigit(s / 3600) + twodigit(s / 60 % 60) + twodigit(s % 60);
}

void resettables() {
  platform::SqlConnection c;
  c.Connect(params());
  c.Execute("DELETE FROM inv_tx");
  c.Execute("UPDATE inv_header SET Level = " + std::to_string(StartLevel));
  c.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextInvennum', '0')");
}

std::string check() {
  platform::SqlConnection c;
  c.Connect(params());
  const auto r = c.Query("SELECT COUNT(*), COUNT(DISTINCT TxNum) FROM inv_tx");
  const auto l = c.Query("SELECT SUM(Level) FROM inv_header");
  const long expected = static_cast<long>(StartLevel) * Codes - 2L * PerProcess;
  const bool ok = r.Text(0, 0) == std::to_string(2 * PerProcess) &&
                  r.Text(0, 1) == std::to_string(2 * PerProcess) &&
                  l.Text(0, 0) == std::to_string(expected);
  return r.Text(0, 0) + " rows, " + r.Text(0, 1) + " distinct numbers, level sum " + l.Text(0, 0) +
         (ok ? " (no change lost)" : " (CHANGES LOST)");
}

tMysqlJardatabase* opendb(zydataapp& app) {
  app.dbobj = std::make_unique<tMysqlJardatabase>("t_bench");
  app.dbobj->configure("t_bench", server["user"], server["password"], platform::SqlLoopbackHost,
                       std::stoi(server["port"]));
  app.dbobj->open();
  return app.dbobj.get();
}

// One workstation: its own connection, data application object and engine.
int workstation(int station) {
  try {
    zydataapp app;
    opendb(app);
    tInvenObj e(&app);
    e.OpenInventory("WS" + std::to_string(station));
    if (!e.InventoryOpened) return 3;
    const platform::SqlTraffic before = platform::SqlConnection::ProcessTraffic();
    const double cpustart = processcpu();
    int failures = 0;
    for (int i = 0; i < PerProcess; ++i) {
      app.invtxobj->overridetime = stamp(station, i);
      std::int64_t txnum = 0;
      if (!e.Setstockissue(txnum, codes[(i * 7 + station) % Codes], 1, "JOB" + std::to_string(i), "",
                           "") &&
          failures++ < 3)
        std::fprintf(stderr, "workstation %d, issue %d failed\n", station, i);
    }
    writecpu(run.workdir + "/cpu" + std::to_string(station), processcpu() - cpustart);
    writetraffic(run.workdir + "/traffic" + std::to_string(station), before);
    e.CloseInventory();
    return failures ? 1 : 0;
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "workstation %d: %s\n", station, ex.what());
    return 4;
  }
}

void Engines(benchmark::State& state) {
  for (auto _ : state) {
    resettables();
    const auto start = std::chrono::steady_clock::now();
    pid_t pids[2];
    for (int p = 0; p < 2; ++p) {
      pids[p] = fork();
      if (pids[p] == 0) _exit(workstation(p));
    }
    bool ok = true;
    double used = 0;
    for (pid_t pid : pids) ok = finish(pid, peakkb["engines"], &used) && ok;
    cpu["engines"].push_back(used);
    cpu["engines loop"].push_back(readcpu(run.workdir, 2));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) state.SkipWithError("a workstation failed");
    state.SetIterationTime(s);
    seconds["engines"].push_back(s);
    outcome["engines"] = check();
    addtraffic(traffic, run.workdir, 2);
    ++trafficruns;
  }
}

std::string clientfile(int station) {
  const std::string path = run.workdir + "/client" + std::to_string(station) + ".sql";
  std::ofstream out(path);
  for (int i = 0; i < PerProcess; ++i) {
    const std::string code = codes[(i * 7 + station) % Codes];
    const std::string st = stamp(station, i);
    out << "START TRANSACTION;\n"
           "SELECT Setting FROM settings WHERE IDField = 'NextInvennum' FOR UPDATE;\n"
           "UPDATE settings SET Setting = Setting + 1 WHERE IDField = 'NextInvennum';\n"
           "SELECT Level FROM inv_header WHERE Code = '" << code << "' FOR UPDATE;\n"
           "INSERT INTO inv_tx (Code, TxType, TxNum, Quantity, NewLevel, Cost, Reference, "
           "Supplier, TxId, Operator, DateTime, Lineno) SELECT '" << code << st
        << "', 'I', Setting, 1, (SELECT Level - 1 FROM inv_header WHERE Code = '" << code
        << "'), 2.5, 'JOB" << i << "', '^', CONCAT('" << code << "I', Setting), 'CL"
        << station << "', '" << st << "', 1 FROM settings WHERE IDField = 'NextInvennum';\n"
           "UPDATE inv_header SET Level = Level - 1 WHERE Code = '" << code << "';\n"
           "COMMIT;\n";
  }
  return path;
}

void Clients(benchmark::State& state) {
  const std::string files[] = {clientfile(0), clientfile(1)};
  clientstatements = countstatements(files[0]) + countstatements(files[1]);
  for (auto _ : state) {
    resettables();
    const auto start = std::chrono::steady_clock::now();
    pid_t pids[2];
    for (int p = 0; p < 2; ++p)
      pids[p] = spawn({"mariadb", "--defaults-file=" + clientcnf, "t_bench"}, files[p]);
    bool ok = true;
    double used = 0;
    for (pid_t pid : pids) ok = finish(pid, peakkb["mariadb clients"], &used) && ok;
    cpu["mariadb clients"].push_back(used);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) state.SkipWithError("a mariadb client failed");
    state.SetIterationTime(s);
    seconds["mariadb clients"].push_back(s);
    outcome["mariadb clients"] = check();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int status = 0;
  try {
    if (!run.start("t_bench", "bench_stock")) {
      run.stop();
      return 1;
    }
    {
      platform::SqlConnection c;
      c.Connect(params());
      runscript(c, DRENMOR_SOURCE_DIR "/scripts/labtables.sql");
    }
    {
      // The stock tables as the engine makes them, and the 200 codes.
      zydataapp app;
      opendb(app);
      tInvenObj e(&app);
      e.OpenInventory("setup");
      if (!e.InventoryOpened) throw std::runtime_error("the stock tables did not open");
      e.CloseInventory();
      platform::SqlConnection c;
      c.Connect(params());
      for (int i = 0; i < Codes; ++i) {
        std::string sub;
        codes.push_back(e.MakeInvencode("BNC", "65", std::to_string(i * 0.25), "0", sub));
        c.Execute("INSERT INTO inv_header (Code, Description, Level, Supplier1Cost, ZeroCounted) "
                  "VALUES (" + platform::sql::str(c, codes.back()) + ", 'Bench', 0, 2.5, '0')");
      }
    }
    // At least five runs of each side, alternating which goes first.
    const char* asked = std::getenv("DRENMOR_BENCH_RUNS");
    const int iterations = std::max(5, asked ? std::atoi(asked) : 7);
    registeralternating("stock/engines_2x5000", Engines, "stock/mariadb_clients_2x5000", Clients, iterations);
    benchmark::RunSpecifiedBenchmarks();
    const double ours = median(seconds["engines"]);
    const double theirs = median(seconds["mariadb clients"]);
    const double n = 2.0 * PerProcess;
    std::printf("\nSummary (medians of %d runs of each side, alternating; ratio = engines / clients, goal <= 1.0)\n", iterations);
    std::printf("  transport: %s\n", run.transport().c_str());
    std::printf("  2 x %d issues over %d codes: engines %.1f ms (%.0f movements/s), mariadb clients "
                "%.1f ms (%.0f movements/s), ratio %.2f\n",
                PerProcess, Codes, ours * 1e3, ours > 0 ? n / ours : 0, theirs * 1e3,
                theirs > 0 ? n / theirs : 0, theirs > 0 ? ours / theirs : 0);
    std::printf("  engines: %s\n  mariadb clients: %s\n", outcome["engines"].c_str(),
                outcome["mariadb clients"].c_str());
    printsides("engines", "mariadb clients", "movement", seconds, peakkb, traffic, trafficruns,
               clientstatements, PerProcess);
    printcpu("engines", "mariadb clients", "movement", seconds, cpu, PerProcess);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_stock: %s\n", e.what());
    status = 1;
  }
  run.stop();
  return status;
}
