// A walk over a list inside a unit of the program, with a procedure call per row, as a lab
// program makes one: START TRANSACTION, the list of jobs opened through a data set on the same
// connection (SELECT id, account, status FROM walkjobs WHERE status < 3 ORDER BY id), for each
// row (First, then Next until Eof) CALL nextstep(<id>) (a procedure made on the same account
// that moves the job on a step) and the row's account read through the data set, then COMMIT.
// Against the same statements through the connection alone (SqlConnection::Query for the list,
// then SqlConnection::Execute for each call), the reference a program has without the data set.
// 1,000, 4,000 and 16,000 jobs, over TCP to 127.0.0.1 on a private server; each size runs both
// sides in turns, 5 runs each (DRENMOR_BENCH_RUNS asks for more), a new session each run.
//
// Prints per size and side: the round trips the connection counts from before the START to
// after the COMMIT (the list's reading, the calls and the two ends apart), the rows visited
// (how many, whether every job of the list was visited exactly once, whether the account read
// was non-empty at every visit), the rows the server sent the session (the list's rows, as
// many times as it was read), the calls made and whether every job stands one step on
// after the COMMIT, and the wall time and this program's CPU time of the walk, in all and a job
// (a walk that costs the same a job at every size is linear): the medians of the runs, then
// every run.
// A sound walk costs one reading of the list, one request a call and the two ends: N + 3 round
// trips for N jobs. The same walk with a write per row (the row's account changed through the
// data set, Edit, SetText, Post, ApplyUpdates, before its CALL; through the connection alone an
// UPDATE by text) costs one request more a row: 2N + 3.
// The same walk with a write per row in a unit that rolls back: the list's next use reads the list
// again by its own statement and takes the rows the unit wrote from it by their key (one request);
// its time against a load of those rows (the list opened afresh), the two taken in turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchruns.h"
#include "bench/benchserver.h"
#include "platform/sqlconnection.h"
#include "platform/sqldataset.h"

namespace {

const char* const Database = "benchwalk";
constexpr int Sizes[] = {1000, 4000, 16000};
constexpr int Largest = 16000;
const char* const ListText = "SELECT id, account, status FROM walkjobs WHERE status < 3 ORDER BY id";

benchsupport::privateserver server;

// What one walk did.
struct walk {
  double seconds = 0;
  double cpu = 0;  // this program's CPU time, in seconds
  std::uint64_t roundtrips = 0;  // from before the START to after the COMMIT
  std::uint64_t listtrips = 0;   // the list's opening (or its query) alone
  std::uint64_t calltrips = 0;   // the calls and the moves between them
  std::uint64_t endtrips = 0;    // START TRANSACTION and COMMIT
  std::uint64_t statements = 0;
  long rowssent = 0;     // rows the server sent the session for the walk
  long visits = 0;       // rows the cursor stood on
  long calls = 0;        // CALLs sent
  bool once = false;     // every job of the list visited exactly once, and no other
  bool accounts = false; // the account read non-empty at every visit
  bool stepped = false;  // after the COMMIT every job of the list stands one step on
  bool capped = false;   // the walk was stopped at its limit of visits
};

std::map<std::string, std::vector<walk>> walks;  // per side and size, one entry a run

// The rows the server has sent the session so far (a count the server keeps per session; the
// reading's own row counts at the next reading, hence the one taken off between two).
long rowssent(platform::SqlConnection& c) {
  const platform::SqlResult r = c.Query("SHOW SESSION STATUS LIKE 'Rows_sent'");
  return r.RowCount() == 1 ? std::atol(r.Text(0, 1).c_str()) : 0;
}

std::string key(const std::string& side, int size) { return side + "/" + std::to_string(size); }

// The CPU time this program has used, in seconds.
double cputime() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

platform::SqlConnectParams params() { return server.params(Database); }

// The jobs of one run: the first size jobs at the start (status 0), the others past the
// list's end (status 3), so the list holds exactly size jobs.
void resetjobs(int size) {
  platform::SqlConnection c;
  c.Connect(params());
  c.Execute("UPDATE walkjobs SET status = IF(id <= " + std::to_string(size) + ", 0, 3)");
}

// Whether every job of the list stands one step on (status 1) and every other where it was.
bool steppedonce(int size) {
  platform::SqlConnection c;
  c.Connect(params());
  const platform::SqlResult r = c.Query(
      "SELECT SUM(id <= " + std::to_string(size) + " AND status = 1), SUM(id > " +
      std::to_string(size) + " AND status = 3) FROM walkjobs");
  return r.RowCount() == 1 && std::atol(r.Text(0, 0).c_str()) == size &&
         std::atol(r.Text(0, 1).c_str()) == Largest - size;
}

// Counts the visits of each job; a walk that visits more than three times the list's rows is
// stopped (it would call the procedure again on jobs already moved).
struct visitcount {
  explicit visitcount(int size) : seen(static_cast<std::size_t>(size) + 1, 0) {}
  std::vector<int> seen;
  long visits = 0, strays = 0;
  bool accounts = true;
  void visit(long id, const std::string& account) {
    ++visits;
    if (id >= 1 && id < static_cast<long>(seen.size())) ++seen[static_cast<std::size_t>(id)];
    else ++strays;
    if (account.empty()) accounts = false;
  }
  bool full() const { return visits >= 3 * static_cast<long>(seen.size() - 1); }
  bool once() const {
    return strays == 0 && std::all_of(seen.begin() + 1, seen.end(), [](int n) { return n == 1; });
  }
};

walk throughdataset(int size, bool write) {
  resetjobs(size);
  platform::SqlConnection c;
  c.Connect(params());
  walk w;
  visitcount count(size);
  platform::SqlDataSet ds(&c);
  const long sentbefore = rowssent(c);
  const platform::SqlTraffic before = c.Traffic();
  const auto start = std::chrono::steady_clock::now();
  const double cpustart = cputime();
  c.Execute("START TRANSACTION");
  const std::uint64_t opening = c.Traffic().RoundTrips;
  ds.Open(ListText);
  const std::uint64_t opened = c.Traffic().RoundTrips;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    const std::string id = ds.AsText(0);
    if (write) {
      ds.Edit();
      ds.SetText(1, "W" + id);
      ds.Post();
      if (ds.ApplyUpdates(-1) != 0) throw std::runtime_error("a write of job " + id + " was refused");
    }
    c.Execute("CALL nextstep(" + id + ")");
    ++w.calls;
    count.visit(std::atol(id.c_str()), ds.AsText(1));
    if (count.full()) {
      w.capped = true;
      break;
    }
  }
  const std::uint64_t walked = c.Traffic().RoundTrips;
  c.Execute("COMMIT");
  w.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  w.cpu = cputime() - cpustart;
  const platform::SqlTraffic after = c.Traffic();
  ds.Close();
  w.rowssent = rowssent(c) - sentbefore - 1;
  w.roundtrips = after.RoundTrips - before.RoundTrips;
  w.statements = after.Statements - before.Statements;
  w.listtrips = opened - opening;
  w.calltrips = walked - opened;
  w.endtrips = w.roundtrips - w.listtrips - w.calltrips;
  w.visits = count.visits;
  w.once = count.once();
  w.accounts = count.accounts;
  w.stepped = steppedonce(size);
  return w;
}

walk throughconnection(int size, bool write) {
  resetjobs(size);
  platform::SqlConnection c;
  c.Connect(params());
  walk w;
  visitcount count(size);
  const long sentbefore = rowssent(c);
  const platform::SqlTraffic before = c.Traffic();
  const auto start = std::chrono::steady_clock::now();
  const double cpustart = cputime();
  c.Execute("START TRANSACTION");
  const std::uint64_t opening = c.Traffic().RoundTrips;
  const platform::SqlResult list = c.Query(ListText);
  const std::uint64_t opened = c.Traffic().RoundTrips;
  for (int row = 0; row < list.RowCount(); ++row) {
    const std::string id = list.Text(row, 0);
    if (write) c.Execute("UPDATE walkjobs SET account = 'W" + id + "' WHERE id = " + id);
    c.Execute("CALL nextstep(" + id + ")");
    ++w.calls;
    count.visit(std::atol(id.c_str()), list.Text(row, 1));
  }
  const std::uint64_t walked = c.Traffic().RoundTrips;
  c.Execute("COMMIT");
  w.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  w.cpu = cputime() - cpustart;
  const platform::SqlTraffic after = c.Traffic();
  w.rowssent = rowssent(c) - sentbefore - 1;
  w.roundtrips = after.RoundTrips - before.RoundTrips;
  w.statements = after.Statements - before.Statements;
  w.listtrips = opened - opening;
  w.calltrips = walked - opened;
  w.endtrips = w.roundtrips - w.listtrips - w.calltrips;
  w.visits = count.visits;
  w.once = count.once();
  w.accounts = count.accounts;
  w.stepped = steppedonce(size);
  return w;
}

// A walk with a write per row in a unit that the program rolls back, then the list's next use:
// the time and round trips of that use (the list read again, every row of it taken by key), and
// of a load of the same rows; whether the list shows every job as the server holds it again.
struct readback {
  double readms = 0, loadms = 0;
  std::uint64_t readtrips = 0;
  bool asserver = false;
};
readback afterrollback(int size, bool loadfirst) {
  resetjobs(size);
  platform::SqlConnection c;
  c.Connect(params());
  platform::SqlDataSet ds(&c);
  c.Execute("START TRANSACTION");
  ds.Open(ListText);
  for (ds.First(); !ds.Eof(); ds.Next()) {
    const std::string id = ds.AsText(0);
    ds.Edit();
    ds.SetText(1, "W" + id);
    ds.Post();
    if (ds.ApplyUpdates(-1) != 0) throw std::runtime_error("a write of job " + id + " was refused");
    c.Execute("CALL nextstep(" + id + ")");
  }
  c.Execute("ROLLBACK");
  readback r;
  auto load = [&] {
    platform::SqlDataSet fresh(&c);
    const auto start = std::chrono::steady_clock::now();
    fresh.Open(ListText);
    r.loadms = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3;
  };
  if (loadfirst) load();
  const std::uint64_t trips = c.Traffic().RoundTrips;
  const auto start = std::chrono::steady_clock::now();
  ds.First();
  r.readms = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3;
  r.readtrips = c.Traffic().RoundTrips - trips;
  if (!loadfirst) load();
  const platform::SqlResult server = c.Query(ListText);
  int asread = 0;
  for (int row = 0; !ds.Eof(); ds.Next(), ++row)
    if (row < server.RowCount() && ds.AsText(0) == server.Text(row, 0) && ds.AsText(1) == server.Text(row, 1)) ++asread;
  r.asserver = asread == size && ds.RecordCount() == size && server.RowCount() == size;
  return r;
}

void makedata() {
  platform::SqlConnection c;
  c.Connect(params());
  c.Execute("CREATE TABLE walkjobs (id INT NOT NULL PRIMARY KEY, account VARCHAR(10) NOT NULL, "
            "status INT NOT NULL) ENGINE=InnoDB");
  std::string insert;
  for (int id = 1; id <= Largest; ++id) {
    char row[48];
    std::snprintf(row, sizeof row, "(%d, 'K%05d', 0)", id, (id * 37) % 900 + 1);
    insert += insert.empty() ? "INSERT INTO walkjobs VALUES " : ", ";
    insert += row;
  }
  c.Execute(insert);
  // Made on the account the walks run on, as a lab's procedures are.
  c.Execute("CREATE PROCEDURE nextstep(IN p INT) UPDATE walkjobs SET status = status + 1 WHERE id = p");
}

// The median of one figure over the runs of a side.
template <typename F>
double medianof(const std::vector<walk>& runs, F figure) {
  std::vector<double> v;
  for (const walk& w : runs) v.push_back(static_cast<double>(figure(w)));
  return benchsupport::median(v);
}

const char* yesno(bool b) { return b ? "yes" : "no"; }

void printside(const char* label, const std::vector<walk>& runs, int size) {
  if (runs.empty()) {
    std::printf("    %s: no run finished\n", label);
    return;
  }
  bool once = true, accounts = true, stepped = true, capped = false;
  long visitsmin = runs.front().visits, visitsmax = runs.front().visits;
  for (const walk& w : runs) {
    once = once && w.once;
    accounts = accounts && w.accounts;
    stepped = stepped && w.stepped;
    capped = capped || w.capped;
    visitsmin = std::min(visitsmin, w.visits);
    visitsmax = std::max(visitsmax, w.visits);
  }
  const double trips = medianof(runs, [](const walk& w) { return w.roundtrips; });
  std::printf("    %s: %.0f round trips (%.3f a job; list %.0f, calls and moves %.0f, START and "
              "COMMIT %.0f), %.0f statements, %.0f rows sent by the server; wall %.1f ms (%.1f us a job), "
              "CPU %.1f ms (%.1f us a job)\n",
              label, trips, trips / size, medianof(runs, [](const walk& w) { return w.listtrips; }),
              medianof(runs, [](const walk& w) { return w.calltrips; }),
              medianof(runs, [](const walk& w) { return w.endtrips; }),
              medianof(runs, [](const walk& w) { return w.statements; }),
              medianof(runs, [](const walk& w) { return w.rowssent; }),
              medianof(runs, [](const walk& w) { return w.seconds; }) * 1e3,
              medianof(runs, [](const walk& w) { return w.seconds; }) * 1e6 / size,
              medianof(runs, [](const walk& w) { return w.cpu; }) * 1e3,
              medianof(runs, [](const walk& w) { return w.cpu; }) * 1e6 / size);
  std::printf("      visits %ld", visitsmin);
  if (visitsmax != visitsmin) std::printf(" to %ld", visitsmax);
  std::printf(" of %d jobs, calls %.0f; every job visited exactly once: %s; account read at every "
              "visit: %s; every job one step on after the COMMIT: %s%s\n",
              size, medianof(runs, [](const walk& w) { return w.calls; }), yesno(once),
              yesno(accounts), yesno(stepped), capped ? " (stopped at 3 visits a job)" : "");
  std::printf("      runs (round trips / ms / CPU ms):");
  for (const walk& w : runs)
    std::printf(" %llu/%.0f/%.0f", static_cast<unsigned long long>(w.roundtrips), w.seconds * 1e3, w.cpu * 1e3);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!server.start(Database, "bench_walkcall")) {
    server.stop();
    return 1;
  }
  int rc = 0;
  try {
    makedata();
    const char* asked = std::getenv("DRENMOR_BENCH_RUNS");
    const int runs = std::max(5, asked ? std::atoi(asked) : 5);
    using fn = std::function<void(benchmark::State&)>;
    for (const int size : Sizes) for (const bool write : {false, true}) {
      auto side = [size, write](bool dataset) -> fn {
        return [size, dataset, write](benchmark::State& state) {
          for (auto _ : state) {
            try {
              const walk w = dataset ? throughdataset(size, write) : throughconnection(size, write);
              walks[key(std::string(dataset ? "data set" : "connection") + (write ? " write" : ""), size)].push_back(w);
              state.SetIterationTime(w.seconds);
              state.counters["round_trips"] = static_cast<double>(w.roundtrips);
              state.counters["visits"] = static_cast<double>(w.visits);
            } catch (const std::exception& e) {
              std::fprintf(stderr, "bench_walkcall: %s\n", e.what());
              state.SkipWithError("the walk failed");
            }
          }
        };
      };
      const std::string n = std::string(write ? "write_" : "") + std::to_string(size);
      benchsupport::registeralternating<fn>("walk/data_set_" + n, side(true), "walk/connection_" + n,
                                            side(false), runs);
    }
    benchmark::RunSpecifiedBenchmarks();
    std::map<int, std::vector<readback>> readbacks;
    for (const int size : Sizes)
      for (int run = 0; run < runs; ++run) readbacks[size].push_back(afterrollback(size, run % 2 == 1));

    std::printf("\nSummary (medians of %d runs of each side, in turns; %s)\n", runs,
                server.transport().c_str());
    std::printf("  a unit walking a list with a CALL per row: START, the list, N calls, COMMIT; "
                "sound: N + 3 round trips\n");
    for (const bool write : {false, true}) for (const int size : Sizes) {
      const std::string w = write ? " write" : "";
      const auto& ours = walks[key("data set" + w, size)];
      const auto& theirs = walks[key("connection" + w, size)];
      const double m = medianof(ours, [](const walk& x) { return x.seconds; });
      const double t = medianof(theirs, [](const walk& x) { return x.seconds; });
      std::printf("  %d jobs%s (goal %d round trips): time ratio data set / connection %.2f\n", size,
                  write ? ", a write per row" : "", (write ? 2 * size : size) + 3, t > 0 ? m / t : 0);
      printside("data set", ours, size);
      printside("connection alone", theirs, size);
      if (static_cast<int>(ours.size()) < runs || static_cast<int>(theirs.size()) < runs) rc = 1;
    }
    std::printf("  the walk with a write per row in a unit rolled back, then the list's next use (the rows "
                "read again, taken by key) against a load of those rows\n");
    for (const int size : Sizes) {
      std::vector<double> read, load, trips;
      bool asserver = true;
      for (const readback& r : readbacks[size]) {
        read.push_back(r.readms);
        load.push_back(r.loadms);
        trips.push_back(static_cast<double>(r.readtrips));
        asserver = asserver && r.asserver;
      }
      const double m = benchsupport::median(read), l = benchsupport::median(load);
      std::printf("  %d jobs: next use %.1f ms (%.0f round trips), load %.1f ms, ratio %.2f; every job as "
                  "the server holds it: %s\n",
                  size, m, benchsupport::median(trips), l, l > 0 ? m / l : 0, yesno(asserver));
      if (!asserver) rc = 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_walkcall: %s\n", e.what());
    rc = 1;
  }
  server.stop();
  benchmark::Shutdown();
  return rc;
}
