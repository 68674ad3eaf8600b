// One check pass over a folder of many files with three patterns (age, count and
// modification checks on), next to what a user would run instead: one `find` for one pattern.
// Each side runs five times; the medians, their ratio, the time per file at several sizes and
// the pass's peak memory are reported. Then both run in turns, nine times each, so that a
// busy machine weighs on both alike, and the medians and ratio of those runs are reported.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/alerts.h"
#include "app/checkpass.h"
#include "app/monitorhost.h"
#include "app/sizebatch.h"
#include "base/QZRLib.h"
#include "platform/process.h"
#include "bench/benchmemory.h"

namespace {

// A host without a window: the alerts go through the dispatcher to nowhere.
class BenchHost : public tmonitorhost {
 public:
  explicit BenchHost(const std::string& ininame)
      : ini(std::make_unique<platform::IniFile>(ininame)), dispatcher(*this, recent, mail, false) {
    recent.SetSorted(true);
  }
  void log(const std::string&) override {}
  void logplain(const std::string&) override {}
  bool debugging() const override { return false; }
  platform::IniFile* configfile() override { return ini.get(); }
  std::vector<std::string> folderlines() const override { return folders; }
  std::string activefromtext() const override { return "00:00"; }
  std::string activetotext() const override { return "23:59"; }
  void setbusy() override {}
  void unsetbusy() override {}
  void enabletimer(bool) override {}
  int timerintervalms() const override { return 900000; }
  bool runningonce() const override { return false; }
  void closedeferred() override {}
  void processmessages() override {}
  void sendalert(const std::string& s, const std::string& t, const platform::StringList& b,
                 const std::string& e, bool html = false, const std::string& folder = "") override {
    recent.Clear();  // every pass raises its alerts afresh
    dispatcher.sendalert(s, t, b, e, html, folder);
  }

  std::unique_ptr<platform::IniFile> ini;
  std::vector<std::string> folders;
  platform::StringList recent;
  tnoalertmail mail;
  talertdispatcher dispatcher;
};

constexpr int Repetitions = 5;

struct Fixture {
  std::string root;
  std::string folder;
  std::unique_ptr<BenchHost> host;
  std::unique_ptr<tsizebatch> batch;
  std::unique_ptr<tcheckpass> pass;
};

std::map<int, Fixture>& fixtures() {
  static std::map<int, Fixture> f;
  return f;
}

// A folder of n files, a third each .txt, .csv and .oma, half of them two hours old.
Fixture& fixture(int n) {
  auto& all = fixtures();
  auto it = all.find(n);
  if (it != all.end()) return it->second;
  Fixture f;
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/drenmorbench-XXXXXX";
  f.root = ::mkdtemp(tmpl.data());
  f.folder = f.root + "/watched";
  std::filesystem::create_directory(f.folder);
  const char* ext[] = {".txt", ".csv", ".oma"};
  const auto old = std::chrono::system_clock::now() - std::chrono::hours(2);
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(old.time_since_epoch()).count();
  for (int i = 0; i < n; ++i) {
    const std::string p = f.folder + "/job" + std::to_string(i) + ext[i % 3];
    const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) {
      if (i % 2 == 0) {
        struct timespec t[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
        ::futimens(fd, t);
      }
      ::close(fd);
    }
  }
  f.host = std::make_unique<BenchHost>(f.root + "/Drenmor.ini");
  const std::string section = cleanfilename(f.folder);
  f.host->ini->WriteString(section, "Name", f.folder);
  f.host->ini->WriteString(section, "Extension", ".txt|.csv|.oma");
  f.host->ini->WriteString(section, "Limit", "10");
  f.host->ini->WriteString(section, "Minutes", "60");
  f.host->ini->WriteString(section, "Last", "60");
  f.host->folders = {f.folder};
  f.batch = std::make_unique<tsizebatch>(f.root + "/Maxsize.bat", f.root);
  f.pass = std::make_unique<tcheckpass>(*f.host, *f.batch);
  f.pass->startbatch = [] {};
  return all.emplace(n, std::move(f)).first->second;
}

void BM_CheckPass(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  f.pass->run();  // warm the folder's entries in the page cache, as find's run is warmed too
  long before = 0;
  long peak = 0;
  for (auto _ : state) {
    resetpeak();
    before = peakkb();
    f.pass->run();
    peak = std::max(peak, peakkb() - before);
  }
  state.counters["files"] = static_cast<double>(state.range(0));
  state.counters["ns_per_file"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.counters["peak_extra_kB"] = static_cast<double>(peak);
}

// find over the folder for one pattern and the age test, as a user would run it.
bool runfind(const Fixture& f, std::string& error) {
  platform::ProcessHandle h;
  if (!platform::startprocess("find",
                              {"find", f.folder, "-maxdepth", "1", "-type", "f", "-iname", "*.txt", "-mmin", "+60",
                               "-fprint", "/dev/null"},
                              "", h, error))
    return false;
  int code = 0;
  platform::waitforprocess(h, -1, code);
  return true;
}

void BM_FindOnePattern(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string error;
    if (!runfind(f, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["files"] = static_cast<double>(state.range(0));
}

// The pass and find taken in turns, so that both see the same load of the machine; the
// medians of each side and their ratio.
void comparewithfind(const std::vector<int>& sizes, int rounds) {
  using Steady = std::chrono::steady_clock;
  std::printf("\nIn turns, %d runs each (medians)\n%-10s %14s %14s %8s\n", rounds, "files", "pass (ms)", "find (ms)",
              "ratio");
  for (const int n : sizes) {
    Fixture& f = fixture(n);
    f.pass->run();
    std::string error;
    if (!runfind(f, error)) {
      std::printf("%-10d find did not run: %s\n", n, error.c_str());
      continue;
    }
    std::vector<double> pass, find;
    for (int i = 0; i < rounds; ++i) {
      auto t0 = Steady::now();
      f.pass->run();
      auto t1 = Steady::now();
      runfind(f, error);
      auto t2 = Steady::now();
      pass.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      find.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double p = median(pass), q = median(find);
    std::printf("%-10d %14.1f %14.1f %8.2f\n", n, p, q, p / q);
  }
}

// Prints the medians of the pass and of find at each size, and their ratio, after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
      const std::string name = r.benchmark_name();
      const double t = r.GetAdjustedRealTime();
      const std::string size = name.substr(name.find('/') + 1, name.find('/', name.find('/') + 1) - name.find('/') - 1);
      if (name.rfind("BM_CheckPass", 0) == 0) pass_[std::stol(size)] = t;
      if (name.rfind("BM_FindOnePattern", 0) == 0) find_[std::stol(size)] = t;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nMedians of %d runs each\n%-10s %14s %14s %8s\n", Repetitions, "files", "pass (ms)", "find (ms)",
                "ratio");
    for (const auto& [size, p] : pass_) {
      const auto f = find_.find(size);
      if (f == find_.end()) continue;
      std::printf("%-10ld %14.1f %14.1f %8.2f\n", size, p, f->second, p / f->second);
    }
  }

 private:
  std::map<long, double> pass_, find_;
};

}  // namespace

BENCHMARK(BM_CheckPass)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FindOnePattern)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  unitstartup();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  comparewithfind({25000, 50000, 100000}, 9);
  for (auto& [n, f] : fixtures()) {
    std::error_code ec;
    std::filesystem::remove_all(f.root, ec);
  }
  return 0;
}
