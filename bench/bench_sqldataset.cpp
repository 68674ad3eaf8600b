// The data set engine against the mariadb command-line client, side by side on one private
// server started for this run (scripts/mariadb-start.sh):
//   1. loading 100,000 rows of a 12-column table into a data set, versus
//      mariadb -e 'SELECT * FROM t' > /dev/null;
//   2. applying 10,000 modified rows, versus the client running the same 10,000 UPDATE
//      statements from a file (as they are, each committed on its own, and once more inside one
//      transaction, as the engine applies them).
//   3. applying the same 10,000 updates of rows that may have changed since they were read
//      (read inside a unit that rolled back), each written only where the server still holds
//      the row as read.
// Prints the times (and the data set's CPU time), the ratios and the memory: the data set's heap for the loaded rows against
// the rows' raw size (the bytes of their values), and the peak resident size of this program
// and of the client.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/support/statefile.h"

// Handed to posix_spawnp so that children inherit this program's environment. It has to be
// declared outside the unnamed namespace to refer to the C library's variable.
extern char** environ;

namespace {

using platform::SqlConnection;
using platform::SqlDataSet;
namespace sql = platform::sql;

// Must be a multiple of 1000, the batch size of createdata, and at least ten times ModifiedRows,
// because the edit loops take every tenth row and stop on their count, not at the end of the data.
constexpr int RowCount = 100000;
constexpr int ModifiedRows = 10000;

// Stays empty until the folder exists; stopserver relies on that to know whether there is anything
// to remove.
std::string workdir;   // private folder of this run
std::string statefile;
std::string clientcnf;
std::map<std::string, std::string> server;
// The labels given to record must match those main looks up. An unknown label yields an empty
// list, and its median is 0.
std::map<std::string, std::vector<double>> seconds;  // per benchmark, one entry per iteration
long clientpeakkb = 0;

// A status of -1 means the program could not be started, 128 that it ended without a normal exit;
// otherwise it is the exit code. Callers treat any value but 0 as failure.
struct RunResult {
  int status = -1;
  long maxrsskb = 0;
};

// Runs a program with an argument vector; stdin from a file (or /dev/null), stdout to
// /dev/null.
RunResult run(const std::vector<std::string>& args, const std::string& input = "/dev/null",
              bool quiet = true) {
  // The files are opened in the child as its descriptors 0 and 1. Standard error is left alone, so
  // messages from the child still appear.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which outlive the spawn call. The cast is needed
  // only because the interface takes char*, and the list must end in a null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  RunResult result;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return result;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  // wait4 both reaps the child and returns the resource use of that one child, so the peak is not
  // mixed with those of earlier runs. Linux gives ru_maxrss in kilobytes.
  wait4(pid, &status, 0, &usage);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  result.maxrsskb = usage.ru_maxrss;
  return result;
}

// Usable only after main has read the state file into server.
platform::SqlConnectParams params() { return testsupport::socketparams(server, "t_bench"); }

void createdata(SqlConnection& c) {
  c.Execute(
      "CREATE TABLE t (id INT NOT NULL PRIMARY KEY, OrderID VARCHAR(40), AccountNo VARCHAR(10), "
      "Reference VARCHAR(30), OrderStatus SMALLINT, EnteredDate VARCHAR(12), ReceivedDate "
      "VARCHAR(12), JobTray VARCHAR(10), TotalNett DECIMAL(12,2), SupplierCode VARCHAR(10), "
      "Attributes VARCHAR(20), JobData VARCHAR(255)) ENGINE=InnoDB DEFAULT CHARSET=latin1");
  // One transaction around all the inserts avoids a commit for each batch of rows.
  c.Execute("START TRANSACTION");
  std::string text;
  for (int i = 1; i <= RowCount; ++i) {
    char account[16], ref[32], entered[16], tray[16], nett[16], job[160];
    std::snprintf(account, sizeof account, "%06d", i % 5000);
    std::snprintf(ref, sizeof ref, "REF%08d", i);
    // For i = 30 this is month 7, day 3, hour 6, minute 30, giving 240703063000, which exactly
    // fills VARCHAR(12). Taking i % 28 + 1 keeps the day within 1 to 28, valid in any month.
    std::snprintf(entered, sizeof entered, "24%02d%02d%02d%02d00", i % 12 + 1, i % 28 + 1, i % 24, i % 60);
    std::snprintf(tray, sizeof tray, "%03d", i % 400);
    std::snprintf(nett, sizeof nett, "%d.%02d", i % 500, i % 100);
    std::snprintf(job, sizeof job,
                  "R:SPH=-1.25;CYL=-0.50;AX=%d;ADD=2.00|L:SPH=-1.00;CYL=-0.75;AX=%d;ADD=2.00|LENS=PRG%d",
                  i % 180, (i * 7) % 180, i % 90);
    // An empty text means a new batch, which needs the statement's head; later rows of the batch
    // only need a comma. Clearing text after each execution is what starts the next batch.
    text += text.empty() ? "INSERT INTO t VALUES " : ", ";
    std::string orderid = account;
    orderid += "    ";
    orderid += ref;
    const std::string values[] = {sql::num(i), sql::str(c, orderid), sql::str(c, account),
                                  sql::str(c, ref), sql::num(i % 99), sql::str(c, entered),
                                  sql::str(c, i % 3 ? entered : ""), sql::str(c, tray), nett,
                                  sql::str(c, i % 2 ? "ESS" : "HOY"), sql::str(c, "TFZ"), sql::str(c, job)};
    text += '(';
    for (const std::string& v : values) {
      if (text.back() != '(') text += ", ";
      text += v;
    }
    text += ')';
    // Rows are sent 1000 to a statement, so 100,000 rows take 100 INSERTs. Nothing sends a
    // remainder after the loop.
    if (i % 1000 == 0) {
      c.Execute(text);
      text.clear();
    }
  }
  c.Execute("COMMIT");
}

std::vector<std::string> clientargs() {
  // The option file has to be the first argument, as the client accepts --defaults-file only
  // there. Callers append further arguments at the end.
  return {"mariadb", "--defaults-file=" + clientcnf, "t_bench"};
}

void record(const std::string& name, double s) { seconds[name].push_back(s); }

// The CPU time this program has used, in seconds.
double cputime() {
  // This clock covers all threads of this process but no children, so CPU figures are recorded for
  // the data set and not for the client.
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Takes a copy, so sorting leaves the recorded order intact. With an even count it returns the
// upper of the two middle values: 1, 2, 3, 9 gives 3.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---- The benchmarks ----

void RowSetLoad(benchmark::State& state) {
  SqlConnection c;
  c.Connect(params());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = cputime();
    // A new data set for each iteration, so each load starts from nothing. The time is taken while
    // ds still exists, which keeps its destruction out of the result.
    SqlDataSet ds(&c);
    ds.Open("SELECT * FROM t");
    if (ds.RecordCount() != RowCount) state.SkipWithError("wrong row count");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    record("load: data set, CPU", cputime() - cpu);
    // The benchmarks are registered with manual time, so this value is what gets reported for the
    // iteration.
    state.SetIterationTime(s);
    record("load: data set", s);
  }
}

void ClientSelect(benchmark::State& state) {
  auto args = clientargs();
  args.push_back("-e");
  args.push_back("SELECT * FROM t");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // run sends the client's output to /dev/null, but the time still includes starting the
    // process, connecting and writing out the rows.
    const RunResult r = run(args);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.status != 0) state.SkipWithError("mariadb client failed");
    clientpeakkb = std::max(clientpeakkb, r.maxrsskb);
    state.SetIterationTime(s);
    record("load: mariadb client", s);
  }
}

int rounds = 0;  // each round writes other values, so every UPDATE changes its row

// Round 3 and id 120 give R3-120. rounds is shared by all the apply benchmarks and is never reset,
// so a value written by one of them is not repeated by another.
std::string refvalue(int id) {
  std::string out = "R";
  out += std::to_string(rounds);
  out += '-';
  out += std::to_string(id);
  return out;
}

void RowSetApply(benchmark::State& state) {
  SqlConnection c;
  c.Connect(params());
  SqlDataSet ds(&c);
  // Opened once and edited again in each iteration. That works only if ApplyUpdates leaves no
  // pending changes behind, which the ChangeCount test below confirms.
  ds.Open("SELECT * FROM t");
  for (auto _ : state) {
    ++rounds;
    const int ref = ds.FieldIndex("Reference");
    int modified = 0;
    for (ds.First(); modified < ModifiedRows; ds.Next()) {
      // Column 0 is id, the first column of the table. The continue still runs ds.Next(), so
      // skipping a row moves on to the next one.
      if (std::stoi(ds.AsText(0)) % 10 != 0) continue;
      ds.Edit();
      ds.SetText(ref, refvalue(std::stoi(ds.AsText(0))));
      ds.Post();
      ++modified;
    }
    // The clock starts after all the edits are posted, so only the applying is measured.
    const auto start = std::chrono::steady_clock::now();
    const double cpu = cputime();
    const int failed = ds.ApplyUpdates(-1);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    record("apply: data set, CPU", cputime() - cpu);
    if (failed != 0 || ds.ChangeCount() != 0) state.SkipWithError("apply failed");
    state.SetIterationTime(s);
    record("apply: data set", s);
  }
}

void ClientUpdates(benchmark::State& state, bool transaction) {
  for (auto _ : state) {
    ++rounds;
    state.PauseTiming();
    const std::string file = workdir + "/updates.sql";
    {
      SqlConnection c;  // for the escaping only
      c.Connect(params());
      // The stream closes at the end of this block, so the whole script is written out before the
      // client reads it as standard input.
      std::ofstream out(file);
      if (transaction) out << "START TRANSACTION;\n";
      // Ids 10 to 100,000 in steps of 10 are the same 10,000 rows that the data set benchmarks
      // modify.
      for (int id = 10; id <= ModifiedRows * 10; id += 10)
        out << "UPDATE t SET Reference = "
            << sql::str(c, refvalue(id))
            << " WHERE id = " << id << ";\n";
      if (transaction) out << "COMMIT;\n";
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = run(clientargs(), file);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Without --force the client stops at the first failing statement and exits with an error, so
    // status 0 means that the whole file ran.
    if (r.status != 0) state.SkipWithError("mariadb client failed");
    clientpeakkb = std::max(clientpeakkb, r.maxrsskb);
    state.SetIterationTime(s);
    record(transaction ? "apply: mariadb client, one transaction" : "apply: mariadb client", s);
  }
}

// The same 10,000 updates of rows that may have changed since they were read (read inside a
// unit that then rolled back): each is written only where the server still holds the row as
// read.
void MayHaveChangedApply(benchmark::State& state) {
  SqlConnection c;
  c.Connect(params());
  SqlDataSet ds(&c);
  for (auto _ : state) {
    ++rounds;
    c.Execute("START TRANSACTION");
    // Reopened in every round, unlike in RowSetApply, because it is the reading inside the
    // transaction that puts the rows in this state.
    ds.Open("SELECT * FROM t");
    // The rollback comes before any edit. The rows already loaded remain in ds, and the changes
    // made next exist only there until ApplyUpdates.
    c.Execute("ROLLBACK");
    const int ref = ds.FieldIndex("Reference");
    int modified = 0;
    for (ds.First(); modified < ModifiedRows; ds.Next()) {
      if (std::stoi(ds.AsText(0)) % 10 != 0) continue;
      ds.Edit();
      ds.SetText(ref, refvalue(std::stoi(ds.AsText(0))));
      ds.Post();
      ++modified;
    }
    const auto start = std::chrono::steady_clock::now();
    const int failed = ds.ApplyUpdates(-1);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed != 0 || ds.ChangeCount() != 0) state.SkipWithError("apply failed");
    state.SetIterationTime(s);
    record("apply: rows that may have changed", s);
  }
}

// Heap held by one loaded data set, against the bytes of its values.
void measurememory(double& heapmb, double& rawmb) {
  SqlConnection c;
  c.Connect(params());
  // Taken after connecting, so the connection's own memory is not counted. The difference covers
  // what is still allocated once Open has returned.
  const std::size_t before = mallinfo2().uordblks;
  SqlDataSet ds(&c);
  ds.Open("SELECT * FROM t");
  const std::size_t after = mallinfo2().uordblks;
  std::size_t raw = 0;
  for (ds.First(); !ds.Eof(); ds.Next())
    for (int f = 0; f < ds.FieldCount(); ++f) raw += ds.AsBytes(f).size();
  heapmb = (after - before) / 1048576.0;
  rawmb = raw / 1048576.0;
}

// Used on the failed start and at the normal end alike. The server is stopped first, because the
// state file that the stop script needs lies in the folder removed afterwards.
void stopserver() {
  if (!statefile.empty())
    run({DRENMOR_SOURCE_DIR "/scripts/mariadb-stop.sh", "--state", statefile}, "/dev/null", true);
  if (!workdir.empty()) std::filesystem::remove_all(workdir);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/drbench.XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  workdir = tmpl;
  statefile = workdir + "/state";
  // The start script's output is left visible. If it fails, stopserver is still called, so that
  // the folder does not stay behind.
  if (run({DRENMOR_SOURCE_DIR "/scripts/mariadb-start.sh", "--state", statefile, "--database", "t_bench"},
          "/dev/null", false)
          .status != 0) {
    std::fprintf(stderr, "bench_sqldataset: the MariaDB server did not start\n");
    stopserver();
    return 1;
  }
  int status = 0;
  // Everything that can throw once the server is up sits in this block, so an exception still
  // leads to stopserver below.
  try {
    server = testsupport::readstatefile(statefile);
    clientcnf = workdir + "/client.cnf";
    {
      // Mode 0600 limits the file to its owner because it holds the password, and using a file
      // keeps the password off the client's command line.
      const int fd = ::open(clientcnf.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const std::string text = "[client]\nuser=" + server["user"] + "\npassword=" + server["password"] +
                               "\nsocket=" + server["socket"] + "\n";
      if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write the client option file");
      ::close(fd);
    }
    SqlConnection c;
    c.Connect(params());
    createdata(c);

    const char* asked = std::getenv("DRENMOR_BENCH_RUNS");
    // Unset gives 3, "10" gives 10, and "1" or text that is not a number gives 3.
    const int iterations = std::max(3, asked ? std::atoi(asked) : 3);
    // Registered here and not by macro because the iteration count is known only at run time.
    benchmark::RegisterBenchmark("load/data_set_100k_rows", RowSetLoad)
        ->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/mariadb_client_100k_rows", ClientSelect)
        ->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("apply/data_set_10k_updates", RowSetApply)
        ->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("apply/mariadb_client_10k_updates",
                                 [](benchmark::State& s) { ClientUpdates(s, false); })
        ->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("apply/mariadb_client_10k_updates_one_transaction",
                                 [](benchmark::State& s) { ClientUpdates(s, true); })
        ->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("apply/data_set_10k_updates_of_rows_that_may_have_changed", MayHaveChangedApply)
        ->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    // Measured after the timed runs, so this extra load cannot disturb them. It does count towards
    // the peak resident size read just below.
    double heapmb = 0, rawmb = 0;
    measurememory(heapmb, rawmb);
    struct rusage self {};
    getrusage(RUSAGE_SELF, &self);

    // A benchmark left out by a command-line filter has no entries and a median of 0, which is why
    // the ratios below test their divisor first.
    const double load = median(seconds["load: data set"]);
    const double loadclient = median(seconds["load: mariadb client"]);
    const double apply = median(seconds["apply: data set"]);
    const double applyclient = median(seconds["apply: mariadb client"]);
    const double applyclienttx = median(seconds["apply: mariadb client, one transaction"]);
    std::printf("\nSummary (medians of %d runs; ratio = data set / client, goal <= 1.5)\n", iterations);
    std::printf("  load 100,000 rows x 12 columns: data set %.1f ms (CPU %.1f ms), mariadb client %.1f ms, "
                "ratio %.2f\n",
                load * 1e3, median(seconds["load: data set, CPU"]) * 1e3, loadclient * 1e3,
                loadclient > 0 ? load / loadclient : 0);
    std::printf("  apply 10,000 updates: data set %.1f ms (CPU %.1f ms), mariadb client %.1f ms (ratio %.2f), "
                "client in one transaction %.1f ms (ratio %.2f)\n",
                apply * 1e3, median(seconds["apply: data set, CPU"]) * 1e3, applyclient * 1e3,
                applyclient > 0 ? apply / applyclient : 0, applyclienttx * 1e3,
                applyclienttx > 0 ? apply / applyclienttx : 0);
    std::printf("  memory: data set heap %.1f MB for %.1f MB of raw row values (%.2f x, goal < 3); "
                "peak resident: this program %.1f MB, mariadb client %.1f MB\n",
                heapmb, rawmb, rawmb > 0 ? heapmb / rawmb : 0, self.ru_maxrss / 1024.0,
                clientpeakkb / 1024.0);
    const double applychanged = median(seconds["apply: rows that may have changed"]);
    std::printf("  apply 10,000 updates of rows that may have changed (read in a unit that rolled back): "
                "data set %.1f ms (%.2f x the plain apply)\n",
                applychanged * 1e3, apply > 0 ? applychanged / apply : 0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_sqldataset: %s\n", e.what());
    status = 1;
  }
  stopserver();
  benchmark::Shutdown();
  return status;
}
