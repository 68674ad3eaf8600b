// Job numbers under two workstations: two processes each insert 2,000 orders through the
// orders table object (each insert draws its number from the shared counter, flushed at once),
// against two mariadb clients running the equivalent statements from a file at the same time
// (the counter step in a locking transaction, then the INSERT of the same columns). One private
// server is started for the run (scripts/mariadb-start.sh); both sides reach it over TCP to
// 127.0.0.1 on its port, as a lab's workstations reach their server.
// The two sides run one after the other, alternating which goes first, at least five times
// each (DRENMOR_BENCH_RUNS asks for more). Prints the median times, the ratio, every run, the
// statements and round trips per order of both sides (the workstations count what their
// connections send; a client sends each statement of its file as one request), the distinct
// job numbers, the wall and CPU time per order of both sides and the peak resident size.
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
#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"
#include "bench/benchserver.h"

namespace {

constexpr int PerProcess = 2000;

using namespace benchsupport;

privateserver run;
std::string& clientcnf = run.clientcnf;
std::map<std::string, std::string>& server = run.server;
std::map<std::string, std::vector<double>> seconds;
std::map<std::string, long> peakkb;
// CPU seconds of each run: "<side>" whole processes, "<side> loop" the workstations' loops.
std::map<std::string, std::vector<double>> cpu;
std::map<std::string, std::string> distinct;
platform::SqlTraffic traffic;  // summed over the runs of the table object
int trafficruns = 0;
long clientstatements = 0;     // in the two clients' files

// Over TCP, as the two sides reach the server.
platform::SqlConnectParams params() { return run.params("t_bench"); }

void resettables() {
  platform::SqlConnection c;
  c.Connect(params());
  c.Execute("DELETE FROM orders");
  c.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '1000')");
}

std::string countdistinct() {
  platform::SqlConnection c;
  c.Connect(params());
  const auto r = c.Query("SELECT COUNT(*), COUNT(DISTINCT AutoJobnum) FROM orders");
  return r.Text(0, 0) + " rows, " + r.Text(0, 1) + " distinct job numbers";
}

// One workstation: its own connection and data module, PerProcess orders.
int workstation(int station) {
  try {
    tMysqlJardatabase db("t_bench");
    db.configure("t_bench", server["user"], server["password"], platform::SqlLoopbackHost,
                 std::stoi(server["port"]));
    db.open();
    TQZRDataModule dm;
    QZRDataModule = &dm;
    if (!dm.opendatabase(db)) return 3;
    TDBorder& o = *dm.DBOrder;
    o.flushcount = 0;
    const platform::SqlTraffic before = platform::SqlConnection::ProcessTraffic();
    const double cpustart = processcpu();
    int failures = 0;
    for (int i = 0; i < PerProcess; ++i) {
      o.cleardborder();
      o.orderrec.Accountno = "WS" + std::to_string(station);
      o.orderrec.Reference = "REF" + std::to_string(i);
      o.orderrec.OrderStatus = 0;
      o.orderrec.EnteredDate = "250101120000";
      o.orderrec.JobTray = std::to_string(i % 400);
      o.orderrec.Job_Data = "USER=WS\r\nLens=PRG" + std::to_string(i % 90);
      o.orderrec.OrderId = o.makeorderid();
      o.addrecord();
      if (!o.pp && failures++ < 3)
        std::fprintf(stderr, "workstation %d, order %d: error %d %s\n", station, i, o.pperr,
                     o.perrmess.c_str());
    }
    writecpu(run.workdir + "/cpu" + std::to_string(station), processcpu() - cpustart);
    writetraffic(run.workdir + "/traffic" + std::to_string(station), before);
    return failures ? 1 : 0;
  } catch (...) {
    return 4;
  }
}

void TableObject(benchmark::State& state) {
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
    for (pid_t pid : pids) ok = finish(pid, peakkb["table object"], &used) && ok;
    cpu["table object"].push_back(used);
    cpu["table object loop"].push_back(readcpu(run.workdir, 2));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) state.SkipWithError("a workstation failed");
    state.SetIterationTime(s);
    seconds["table object"].push_back(s);
    distinct["table object"] = countdistinct();
    addtraffic(traffic, run.workdir, 2);
    ++trafficruns;
  }
}

std::string clientfile(int station) {
  const std::string path = run.workdir + "/client" + std::to_string(station) + ".sql";
  std::ofstream out(path);
  for (int i = 0; i < PerProcess; ++i) {
    std::string account = "CL" + std::to_string(station);
    std::string ref = "REF" + std::to_string(i);
    std::string id = account + std::string(10 - account.size(), ' ') + ref;
    out << "START TRANSACTION;\n"
           "SELECT Setting FROM settings WHERE IDField = 'NextNum' FOR UPDATE;\n"
           "UPDATE settings SET Setting = Setting + 1 WHERE IDField = 'NextNum';\n"
           "INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, "
           "EnteredDate, ReceivedDate, JobData, TrackData, JobTray, FrameStatus, StockPicked, "
           "LastActivity) SELECT Setting, '"
        << id << "', '" << account << "', '" << ref
        << "', 0, '250101120000', '', 'USER=WS\\r\\nLens=PRG" << (i % 90) << "', '', '"
        << (i % 400) << "', 'F', 'F', '2501011200' FROM settings WHERE IDField = 'NextNum';\n"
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
    distinct["mariadb clients"] = countdistinct();
  }
}

}  // namespace

// What an order costs inside a unit of the program: one workstation, the order store at
// flushcount 2, units of 4 orders between the program's START TRANSACTION and COMMIT (those two
// statements counted with the orders). Requests per order: statements and round trips.
void unitcost(double& statements, double& trips) {
  resettables();
  tMysqlJardatabase db("t_bench");
  db.configure("t_bench", server["user"], server["password"], platform::SqlLoopbackHost,
               std::stoi(server["port"]));
  db.open();
  TQZRDataModule dm;
  QZRDataModule = &dm;
  if (!dm.opendatabase(db)) throw std::runtime_error("the data module did not open");
  TDBorder& o = *dm.DBOrder;
  o.flushcount = 2;
  platform::SqlConnection& c = *db.connectioninuse();
  constexpr int Units = 50, PerUnit = 4;
  const platform::SqlTraffic before = c.Traffic();
  for (int u = 0; u < Units; ++u) {
    c.Execute("START TRANSACTION");
    for (int i = 0; i < PerUnit; ++i) {
      o.cleardborder();
      o.orderrec.Accountno = "UNIT";
      o.orderrec.Reference = "U" + std::to_string(u) + "-" + std::to_string(i);
      o.orderrec.OrderStatus = 0;
      o.orderrec.EnteredDate = "250101120000";
      o.orderrec.OrderId = o.makeorderid();
      o.addrecord();
      if (!o.pp) throw std::runtime_error("an order inside a unit failed: " + o.perrmess);
    }
    c.Execute("COMMIT");
  }
  if (!o.forceflush()) throw std::runtime_error("the last flush failed: " + o.perrmess);
  const platform::SqlTraffic after = c.Traffic();
  statements = static_cast<double>(after.Statements - before.Statements) / (Units * PerUnit);
  trips = static_cast<double>(after.RoundTrips - before.RoundTrips) / (Units * PerUnit);
  QZRDataModule = nullptr;
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int status = 0;
  try {
    if (!run.start("t_bench", "bench_orderinsert")) {
      run.stop();
      return 1;
    }
    {
      platform::SqlConnection c;
      c.Connect(params());
      runscript(c, DRENMOR_SOURCE_DIR "/scripts/labtables.sql");
    }
    // At least five runs of each side, alternating which goes first.
    const char* asked = std::getenv("DRENMOR_BENCH_RUNS");
    const int iterations = std::max(5, asked ? std::atoi(asked) : 7);
    registeralternating("orders/table_object_2x2000", TableObject, "orders/mariadb_clients_2x2000", Clients, iterations);
    benchmark::RunSpecifiedBenchmarks();
    const double ours = median(seconds["table object"]);
    const double theirs = median(seconds["mariadb clients"]);
    std::printf("\nSummary (medians of %d runs of each side, alternating; ratio = table object / clients, goal <= 1.2)\n", iterations);
    std::printf("  transport: %s\n", run.transport().c_str());
    std::printf("  2 x %d orders: table object %.1f ms, mariadb clients %.1f ms, ratio %.2f\n", PerProcess,
                ours * 1e3, theirs * 1e3, theirs > 0 ? ours / theirs : 0);
    std::printf("  table object: %s; mariadb clients: %s\n", distinct["table object"].c_str(),
                distinct["mariadb clients"].c_str());
    printsides("table object", "mariadb clients", "order", seconds, peakkb, traffic, trafficruns,
               clientstatements, PerProcess);
    printcpu("table object", "mariadb clients", "order", seconds, cpu, PerProcess);
    double unitstatements = 0, unittrips = 0;
    unitcost(unitstatements, unittrips);
    std::printf("  inside a unit (flushcount 2, 4 orders between START TRANSACTION and COMMIT): "
                "%.2f statements and %.2f round trips per order\n",
                unitstatements, unittrips);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_orderinsert: %s\n", e.what());
    status = 1;
  }
  run.stop();
  return status;
}
