// OMA record sets read, split into records, joined again and written back, next to what a
// user would run instead: one awk over the same files, splitting on the ten record breaks
// (RS as a regular expression, empty records dropped) and writing every record with CR LF.
// Also, without a baseline, both traces of each set parsed and written back in binary.
// Reports both times, their ratio and the peak memory of each side.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "platform/process.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"
#include "bench/benchmemory.h"

namespace {

// The closing ratio line spells out "1,000 record sets", so that text has to change along with
// this number.
constexpr int setcount = 1000;
// At 4,000 points the angle step in makeset is exactly 36000 / 4000 = 9.
constexpr int tracepoints = 4000;

// Ten values per record: "label=v;v;...".
void addrecords(std::string& out, const char* label, const std::vector<int>& values) {
  // 4,000 values make 400 records; 23 would make records of 10, 10 and 3, and an empty list adds
  // nothing.
  for (std::size_t i = 0; i < values.size(); i += 10) {
    out += label;
    out += '=';
    for (std::size_t k = i; k < values.size() && k < i + 10; ++k) {
      if (k > i) out += ';';
      out += std::to_string(values[k]);
    }
    out += "\r\n";
  }
}

// One large record set: about 200 job records, then for each eye an uneven 4,000-point
// trace (TRCFMT, R, A) and its Z data (ZFMT, Z, ZA).
std::string makeset(int n) {
  // `n` enters the job number and the phase of the radii, so the sets differ from each other but
  // come out the same on each run.
  std::string out = "REQ=FIL\r\nJOB=" + std::to_string(100000 + n) + "\r\nDO=B\r\n";
  for (int k = 0; k < 200; ++k)
    out += "LBL" + std::to_string(k) + "=" + std::to_string(k % 7) + "." +
           std::to_string(10 + k % 90) + ";" + std::to_string(k % 5) + ".25\r\n";
  // Both eyes get the same numbers; only the letter in the two format records tells them apart.
  for (const char eye : {'R', 'L'}) {
    std::vector<int> r, a, z;
    for (int i = 0; i < tracepoints; ++i) {
      const double t = 2.0 * M_PI * i / tracepoints;
      // The two waves add up to at most 340, so radii stay within 2160 and 2840.
      r.push_back(2500 + static_cast<int>(std::lround(300.0 * std::cos(2 * t) + 40.0 * std::sin(5 * t + n))));
      // Adding i % 3 makes the steps uneven but still rising: 0, 10, 20, 27, 37, 47, 54. The last
      // angle is 35991, below the full turn of 36000.
      a.push_back(i * 36000 / tracepoints + (i % 3));
      z.push_back(150 + static_cast<int>(std::lround(20.0 * std::sin(t))));
    }
    out += std::string("TRCFMT=1;") + std::to_string(tracepoints) + ";U;" + eye + ";F\r\n";
    addrecords(out, "R", r);
    addrecords(out, "A", a);
    out += std::string("ZFMT=1;") + std::to_string(tracepoints) + ";U;" + eye + ";F\r\n";
    addrecords(out, "Z", z);
    addrecords(out, "ZA", a);
  }
  return out;
}

// Each benchmark writes to a folder of its own, so the inputs stay untouched and no run overwrites
// another's results.
struct Fixture {
  std::string root, in, out, awkout, binout;
  std::vector<std::string> names;
  std::uintmax_t bytes = 0;
};

// The initializer runs once, on the first call, and the benchmarks make that call before their
// timed loops, so writing the input files is not measured.
Fixture& fixture() {
  static Fixture f = [] {
    Fixture x;
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/drenmoroma-XXXXXX";
    x.root = ::mkdtemp(tmpl.data());
    x.in = x.root + "/in";
    x.out = x.root + "/out";
    x.awkout = x.root + "/awk";
    x.binout = x.root + "/bin";
    for (const auto& d : {x.in, x.out, x.awkout, x.binout}) std::filesystem::create_directory(d);
    for (int n = 0; n < setcount; ++n) {
      const std::string name = "job" + std::to_string(n) + ".oma";
      const std::string text = makeset(n);
      // Binary mode keeps the CR LF pairs as built. The temporary stream is closed at the end of
      // the statement, so the file is complete before anything reads it.
      std::ofstream(x.in + "/" + name, std::ios::binary) << text;
      x.names.push_back(name);
      x.bytes += text.size();
    }
    return x;
  }();
  return f;
}

// A fresh object per file keeps records of one set out of the next. The peak is that of the whole
// process, with no starting value taken off, as awk's figure also covers its whole process.
void BM_OmaReadSplitWrite(benchmark::State& state) {
  Fixture& f = fixture();
  long peak = 0;
  for (auto _ : state) {
    resetpeak();
    for (const auto& name : f.names) {
      tomafileobj o;
      if (!o.readomafile(f.in + "/" + name)) state.SkipWithError("read failed");
      o.omastrtolist();
      o.listtoomastr();
      if (!o.writeomafile(f.out + "/" + name)) state.SkipWithError("write failed");
    }
    peak = std::max(peak, peakkb());
  }
  state.counters["sets"] = setcount;
  state.counters["MB"] = static_cast<double>(f.bytes) / 1e6;
  state.counters["peak_kB"] = static_cast<double>(peak);
}

void BM_AwkSplitWrite(benchmark::State& state) {
  Fixture& f = fixture();
  // One awk for all files, so that starting a process is paid once.
  const std::string program =
      "FNR == 1 { if (o) close(o); n = FILENAME; sub(/.*\\//, \"\", n); o = out \"/\" n }"
      " length($0) > 0 { printf \"%s\\r\\n\", $0 > o }";
  // The ten bytes are put into the class by the C++ compiler, not by awk's own escapes. The "+"
  // takes a run of breaks as one, so CR LF does not yield an empty record; the length test drops
  // one left at the start of a file. Closing each output when the next file begins keeps awk from
  // holding 1,000 files open.
  std::vector<std::string> args = {"awk", "-v", "RS=[\x06\n\r\x11\x13\x15\x1a\x1c\x1d\x1e]+",
                                   "-v", "out=" + f.awkout, program};
  for (const auto& name : f.names) args.push_back(f.in + "/" + name);
  for (auto _ : state) {
    platform::ProcessHandle h;
    std::string error;
    if (!platform::startprocess("awk", args, "", h, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    int code = 0;
    platform::waitforprocess(h, -1, code);
    if (code != 0) state.SkipWithError("awk failed");
  }
  // Covers children that have ended and been waited for, so it has to be read after the loop.
  // ru_maxrss is the largest single child, in kB on Linux, not a sum over the rounds.
  struct rusage ru {};
  ::getrusage(RUSAGE_CHILDREN, &ru);
  state.counters["sets"] = setcount;
  state.counters["peak_kB"] = static_cast<double>(ru.ru_maxrss);
}

void BM_OmaTracesToBinary(benchmark::State& state) {
  Fixture& f = fixture();
  long peak = 0;
  for (auto _ : state) {
    resetpeak();
    for (const auto& name : f.names) {
      tomafileobj o;
      if (!o.readomafile(f.in + "/" + name)) state.SkipWithError("read failed");
      o.omastrtolist();
      tradiilist t, r, l;
      if (!extractradiilistfromomalist2(t, o.omalist, &r, &l, true))
        state.SkipWithError("parse failed");
      // makeset writes format 1; the first character has to become '3' before the traces are
      // passed back to the list, or they would not go out as binary.
      r.trcfmtstr[0] = '3';
      l.trcfmtstr[0] = '3';
      (void)passradiilisttoomalist2(o.omalist, &r, &l, true);
      // Joins the records again after the list has changed, so that the file written next carries
      // the new traces.
      o.listtoomastr();
      if (!o.writeomafile(f.binout + "/" + name)) state.SkipWithError("write failed");
    }
    peak = std::max(peak, peakkb());
  }
  state.counters["sets"] = setcount;
  state.counters["peak_kB"] = static_cast<double>(peak);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      const std::string name = r.benchmark_name();
      // Matched by prefix, because the reported name also carries the iteration count and the
      // timing mode.
      if (name.rfind("BM_OmaReadSplitWrite", 0) == 0) oma_ = r.GetAdjustedRealTime();
      if (name.rfind("BM_AwkSplitWrite", 0) == 0) awk_ = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Zero means the benchmark did not run, so a filtered run prints no ratio and never divides by
    // zero.
    if (oma_ > 0 && awk_ > 0)
      std::printf("\n1,000 record sets: library %.1f ms, awk %.1f ms, ratio %.2f\n", oma_, awk_,
                  oma_ / awk_);
  }

 private:
  double oma_ = 0, awk_ = 0;
};

}  // namespace

// Real time, since awk's work happens in a child process that this thread's CPU time leaves out.
BENCHMARK(BM_OmaReadSplitWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AwkSplitWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OmaTracesToBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
  unitstartup();
  ::setenv("LC_ALL", "C", 1);  // awk in its fastest, byte-wise mode
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(fixture().root, ec);
  return 0;
}
