// Loading and looking up a generated catalogue (scripts/gencatalogue.py, typical tier), next to
// what a user would otherwise run: awk over the same files.
//   cold:    LoadData with no side files and no "brands.txt"  vs  awk -F, building the same
//            code-to-rows indexes of the same files and writing them
//   warm:    LoadData with side files and "brands.txt" present  vs  awk -F, splitting every line
//            of the same data and side files
//   lookups: 100,000 mixed Readlensdata, Readframedata and ReadRangedata  vs  awk answering the
//            same codes from the side files read into arrays
// Reports times, ratios and the load's peak memory against the catalogue's bytes; the large
// tier is loaded once as well.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "platform/process.h"
#include "bench/benchmemory.h"

namespace {

namespace fs = std::filesystem;

// Base names that the rest of the file extends: name + ".1" is a data file, name + "hash.1" its
// side file. The byte count and both awk load runs walk this list, so a name added here needs both
// files on disk.
const char* const kIndexed[] = {"Lenses", "Treat", "Ranges", "Frames", "Frameshapes", "Technical"};

// `shared` and `awkout` end in a slash because file names are appended to them directly; `root`
// does not.
struct Catalogue {
  std::string root, shared, awkout;
  std::int64_t bytes = 0;                       // the data files LoadData reads
  std::vector<std::pair<int, std::string>> codes;  // 0 lens, 1 frame, 2 range
  // Holds the entries of `codes` as "kind,code" lines in the same order, so awk answers exactly
  // what BM_Lookups asks.
  std::string codefile;
};

// args[0] serves both as the program to start and as its own first argument, so the list must not
// be empty. A program that starts but exits with a code other than 0 counts as failed.
bool run(const std::vector<std::string>& args) {
  platform::ProcessHandle h;
  std::string error;
  if (!platform::startprocess(args[0], args, "", h, error)) return false;
  int code = -1;
  return platform::waitforprocess(h, -1, code) && code == 0;
}

// Owns each tier built so far, and main walks it to delete the folders. Adding to a std::map
// leaves references to its other entries valid, so a benchmark may keep its Catalogue& while
// another tier is built.
std::map<std::string, Catalogue>& catalogues() {
  static std::map<std::string, Catalogue> all;
  return all;
}

// Builds a tier on the first request and hands out the same one afterwards. The benchmarks call it
// before their timed loop, so generating is not measured. Since they share one folder, side files
// left by one benchmark are still there for the next.
Catalogue& catalogue(const std::string& tier) {
  auto& all = catalogues();
  auto it = all.find(tier);
  if (it != all.end()) return it->second;
  Catalogue c;
  // mkdtemp overwrites the six X characters in place, which is why the template has to be a
  // writable string.
  std::string tmpl = fs::temp_directory_path().string() + "/drenmorcat-XXXXXX";
  c.root = ::mkdtemp(tmpl.data());
  c.shared = c.root + "/files/";
  c.awkout = c.root + "/awk/";
  fs::create_directories(c.awkout);
  run({"/usr/bin/python3", std::string(DRENMOR_SOURCE_DIR) + "/scripts/gencatalogue.py", "--out",
       c.root, "--tier", tier, "--side", "missing", "--no-optional"});
  // fs::file_size throws when a file is missing, so an incomplete catalogue stops here and never
  // enters the map.
  for (const char* k : kIndexed) c.bytes += static_cast<std::int64_t>(fs::file_size(c.shared + k + ".1"));

  // The codes asked for: a third each of lenses, frames and ranges, drawn from the files.
  std::mt19937 rnd(7);
  std::map<int, std::vector<std::string>> pool;
  const char* files[] = {"Lenses.1", "Frames.1", "Ranges.1"};
  for (int k = 0; k < 3; ++k) {
    std::ifstream in(c.shared + files[k]);
    std::string line;
    // Drops the header line, as the awk index does with FNR==1. The code is the text before the
    // first comma; one that stands on several rows enters the pool several times and is drawn more
    // often.
    std::getline(in, line);
    while (std::getline(in, line)) pool[k].push_back(line.substr(0, line.find(',')));
  }
  c.codefile = c.root + "/codes.txt";
  std::ofstream out(c.codefile);
  // Kinds alternate lens, frame, range, which gives 33,334 lenses and 33,333 of each other kind.
  // The fixed seed repeats the same draw for the same files. Each pool must hold at least one
  // code, because its size is the divisor.
  for (int i = 0; i < 100000; ++i) {
    const int k = i % 3;
    const auto& p = pool[k];
    c.codes.emplace_back(k, p[rnd() % p.size()]);
    out << k << "," << c.codes.back().second << "\n";
  }
  // `out` is closed as the function returns, so the code file is complete before awk reads it.
  return all.emplace(tier, std::move(c)).first->second;
}

// "Lenseshash.1" contains "hash." and goes, while the data file "Lenses.1" stays.
void removesidefiles(const Catalogue& c) {
  for (const auto& e : fs::directory_iterator(c.shared)) {
    const std::string n = e.path().filename().string();
    if (n.find("hash.") != std::string::npos || n == "brands.txt") fs::remove(e.path());
  }
}

// Resident memory of this process in kB. For a line such as "VmRSS:   1234 kB", substr(6) cuts the
// label and stol skips the blanks and stops before the unit, giving 1234. Without such a line the
// result is 0.
long currentkb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

std::string tierof(benchmark::State& state) { return state.range(0) == 0 ? "typical" : "large"; }

// `peak` is in kB. With 50,000 kB for a catalogue of 25,000,000 bytes, peak_MB is 50 and
// peak_per_byte is 50,000 * 1024 / 25,000,000 = 2.05. The awk runs pass 0, which leaves both
// memory counters out.
void counters(benchmark::State& state, const Catalogue& c, long peak) {
  state.counters["catalogue_MB"] = static_cast<double>(c.bytes) / 1e6;
  if (peak > 0) {
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e3;
    state.counters["peak_per_byte"] = static_cast<double>(peak) * 1024.0 / static_cast<double>(c.bytes);
  }
}

// LoadData leaves side files behind, so they are removed before each round, with the clock
// stopped; otherwise only the first round would be cold.
void BM_LoadDataCold(benchmark::State& state) {
  Catalogue& c = catalogue(tierof(state));
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    removesidefiles(c);
    resetpeak();
    // Taken after the peak is reset, so that subtracting it leaves the growth caused by the load
    // and not the memory the process already held.
    const long before = currentkb();
    state.ResumeTiming();
    {
      tdataobj d;
      d.filesfolder = c.shared;
      d.LoadData();
      benchmark::DoNotOptimize(d.Lensdatalist.Count());
      peak = std::max(peak, peakkb() - before);
    }
  }
  counters(state, c, peak);
}

// The untimed load up front makes the measured rounds warm even when this benchmark is run alone
// through a filter.
void BM_LoadDataWarm(benchmark::State& state) {
  Catalogue& c = catalogue(tierof(state));
  {
    tdataobj d;  // writes the side files and "brands.txt"
    d.filesfolder = c.shared;
    d.LoadData();
  }
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetpeak();
    const long before = currentkb();
    state.ResumeTiming();
    tdataobj d;
    d.filesfolder = c.shared;
    d.LoadData();
    benchmark::DoNotOptimize(d.Lensdatalist.Count());
    peak = std::max(peak, peakkb() - before);
  }
  counters(state, c, peak);
}

// The catalogue is loaded once, outside the timing, so only the lookups are measured.
// BM_AwkLookups, by contrast, starts a process and reads the side files again in each round.
void BM_Lookups(benchmark::State& state) {
  Catalogue& c = catalogue(tierof(state));
  tdataobj d;
  d.filesfolder = c.shared;
  d.LoadData();
  lens_detaildefn lens;
  framedetaildefn frame;
  StringList rows;
  int found = 0;
  for (auto _ : state) {
    for (const auto& [k, code] : c.codes) {
      if (k == 0)
        found += d.Readlensdata(code, lens, false);
      else if (k == 1)
        found += d.Readframedata(code, frame);
      else
        found += d.ReadRangedata(code, rows);
    }
  }
  // Works only if a successful lookup adds exactly 1: five rounds over 100,000 codes must give
  // 500,000.
  if (found != static_cast<int>(c.codes.size() * state.iterations())) state.SkipWithError("a code was not found");
}

std::vector<std::string> filesof(const Catalogue& c, const char* suffix) {
  std::vector<std::string> v;
  for (const char* k : kIndexed) v.push_back(c.shared + k + suffix);
  return v;
}

// At the first line of each file awk flushes the previous file's index and picks the new output
// name; END flushes the last one. Rows count from 1 after the header, so a code on rows 1 and 3 of
// Lenses.1 becomes "code=1:3" in Lenses.1.hash. `order` keeps the codes in the order first seen,
// which a walk over `idx` would not.
void BM_AwkCold(benchmark::State& state) {
  Catalogue& c = catalogue(tierof(state));
  // Key = trimmed first field, rows joined with ":" (";" for ranges and technical data), one
  // index file per data file.
  const std::string script =
      "FNR==1 { if (out != \"\") flush(); out = dir FILENAME; sub(/.*\\//, \"\", out);"
      " out = dir out \".hash\"; j = (FILENAME ~ /(Ranges|Technical)/) ? \";\" : \":\"; next }"
      " { k = $1; gsub(/^ +| +$/, \"\", k); if (k == \"\") next;"
      " if (k in idx) idx[k] = idx[k] j (FNR - 1); else { idx[k] = FNR - 1; order[++n] = k } }"
      " function flush(  i) { for (i = 1; i <= n; i++) print order[i] \"=\" idx[order[i]] > out;"
      " close(out); delete idx; delete order; n = 0 }"
      " END { flush() }";
  for (auto _ : state) {
    std::vector<std::string> args = {"awk", "-F,", "-v", "dir=" + c.awkout, script};
    const auto files = filesof(c, ".1");
    args.insert(args.end(), files.begin(), files.end());
    if (!run(args)) state.SkipWithError("awk failed");
  }
  counters(state, c, 0);
}

// Loads once untimed so that the six side files exist for awk to open. Adding up NF forces awk to
// split each line, and printing the sum uses the result.
void BM_AwkWarm(benchmark::State& state) {
  Catalogue& c = catalogue(tierof(state));
  {
    tdataobj d;
    d.filesfolder = c.shared;
    d.LoadData();
  }
  for (auto _ : state) {
    std::vector<std::string> args = {"awk", "-F,", "{ n += NF } END { print n > \"/dev/null\" }"};
    for (const auto& f : filesof(c, ".1")) args.push_back(f);
    for (const char* k : kIndexed) args.push_back(c.shared + k + "hash.1");
    if (!run(args)) state.SkipWithError("awk failed");
  }
  counters(state, c, 0);
}

// Files are told apart by their place in ARGV, so the three side files must come in this order,
// with the code file last, when the arrays are already filled. Side file lines are split at "=",
// code lines at the comma. Both sides are upper-cased, so case does not matter.
void BM_AwkLookups(benchmark::State& state) {
  Catalogue& c = catalogue(tierof(state));
  {
    tdataobj d;
    d.filesfolder = c.shared;
    d.LoadData();
  }
  const std::string script =
      "FILENAME == ARGV[1] { split($0, p, \"=\"); lens[toupper(p[1])] = p[2]; next }"
      " FILENAME == ARGV[2] { split($0, p, \"=\"); frame[toupper(p[1])] = p[2]; next }"
      " FILENAME == ARGV[3] { split($0, p, \"=\"); range[toupper(p[1])] = p[2]; next }"
      " { k = toupper($2); if ($1 == 0) r = lens[k]; else if ($1 == 1) r = frame[k]; else r = range[k];"
      " if (r != \"\") found++ } END { print found > \"/dev/null\" }";
  for (auto _ : state) {
    if (!run({"awk", "-F,", script, c.shared + "Lenseshash.1", c.shared + "Frameshash.1",
              c.shared + "Rangeshash.1", c.codefile}))
      state.SkipWithError("awk failed");
  }
}

// Prints the ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The name carries the argument and further settings after the function name, hence the prefix
  // search in Finalize. Times are in the unit set at registration, milliseconds here.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %-8s %12s %12s %8s %6s\n", "tier", "case", "ours (ms)", "awk (ms)", "ratio",
                "goal");
    // `goal` is only printed beside the ratio; nothing fails when it is exceeded.
    const struct {
      const char* name;
      const char* ours;
      const char* awk;
      double goal;
    } pairs[] = {{"cold", "BM_LoadDataCold", "BM_AwkCold", 1.5},
                 {"warm", "BM_LoadDataWarm", "BM_AwkWarm", 1.5},
                 {"lookups", "BM_Lookups", "BM_AwkLookups", 2.0}};
    for (const char* tier : {"0", "1"}) {
      for (const auto& p : pairs) {
        // "BM_AwkCold/0" finds the typical run whatever follows in the name. -1.0 stands for a
        // benchmark that did not run.
        const auto find = [&](const char* prefix) {
          for (const auto& [n, t] : times_)
            if (n.rfind(std::string(prefix) + "/" + tier, 0) == 0) return t;
          return -1.0;
        };
        const double a = find(p.ours);
        const double b = find(p.awk);
        // Skips pairs with a side missing, such as lookups on the large tier, which are not
        // registered, or runs left out by a filter.
        if (a < 0 || b <= 0) continue;
        std::printf("%-10s %-8s %12.1f %12.1f %8.2f %6.1f\n", tier[0] == '0' ? "typical" : "large",
                    p.name, a, b, a / b, p.goal);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

// Real time is needed because awk works in a child process, whose CPU time the benchmark's own
// thread does not show.
BENCHMARK(BM_LoadDataCold)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AwkCold)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LoadDataWarm)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AwkWarm)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Lookups)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AwkLookups)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LoadDataCold)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_AwkCold)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LoadDataWarm)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_AwkWarm)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  unitstartup();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The error_code overload keeps a folder that cannot be deleted from throwing and leaving the
  // others behind.
  for (const auto& [tier, c] : catalogues()) {
    std::error_code ec;
    fs::remove_all(c.root, ec);
  }
  return 0;
}
