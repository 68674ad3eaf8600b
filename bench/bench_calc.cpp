// 1,000 pairs of surfaced lenses calculated end to end (setters, input check and the pass loop
// for both eyes, no debug folder) from a fixed table of plus, minus, cylinder, prism,
// varifocal and rimless prescriptions, next to the arithmetic floor of that work: awk
// evaluating the front and back sags at 360 angles for as many passes as each calculation
// took (bench/calcsags.awk). Reports both times, their ratio, the time per pair and the peak
// memory of the calculations.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "calc/calcsimn.h"
#include "platform/process.h"
#include "traces/radiilist.h"
#include "bench/benchmemory.h"

namespace {

namespace fs = std::filesystem;

struct Rx {
  int sph, cyl, axis, add, lensform, index, hprism, frametype;
};

// plus, minus, cylinder, prism, varifocal and rimless, both eyes alike but the axis.
constexpr std::array<Rx, 12> table = {{
    {-200, 0, 0, 0, 1, 1498, 0, 0},      {400, 0, 0, 0, 1, 1498, 0, 0},
    {-150, -125, 175, 0, 1, 1498, 0, 1}, {275, -100, 90, 0, 1, 1600, 0, 0},
    {-600, -200, 20, 0, 1, 1670, 0, 2},  {50, 0, 0, 200, 4, 1600, 0, 0},
    {-325, 0, 0, 0, 1, 1498, 200, 0},    {125, -75, 45, 250, 4, 1498, 150, 1},
    {-400, -50, 160, 0, 1, 1530, 0, 3},  {300, 0, 0, 0, 1, 1600, 0, 3},
    {-100, -300, 90, 175, 4, 1670, 0, 8}, {600, -150, 135, 0, 1, 1498, 100, 0},
}};

struct Setup {
  std::string root, awkinput;
  std::array<tradiilist, 3> shapes;
};

bool run(const std::vector<std::string>& args, const std::string& outfile) {
  platform::ProcessHandle h;
  std::string error;
  std::vector<std::string> a = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > " + outfile, args[0]};
  for (std::size_t i = 1; i < args.size(); ++i) a.push_back(args[i]);
  if (!platform::startprocess(a[0], a, "", h, error)) return false;
  int code = -1;
  return platform::waitforprocess(h, -1, code) && code == 0;
}

Setup& setup() {
  static std::unique_ptr<Setup> s;
  if (s) return *s;
  s = std::make_unique<Setup>();
  std::string tmpl = fs::temp_directory_path().string() + "/drenmorcalc-XXXXXX";
  s->root = ::mkdtemp(tmpl.data());
  s->awkinput = s->root + "/eyes.txt";
  const int sizes[3][3] = {{50, 40, 0}, {54, 36, 0}, {48, 44, 50}};
  for (int i = 0; i < 3; ++i) {
    Tcalcsi maker;
    maker.makeboxshape(sizes[i][0], sizes[i][1], sizes[i][2]);
    s->shapes[i].copyradii(maker.Radiilist);
  }
  return *s;
}

const char* shapesize(int k, int part) {
  static const char* const texts[3][3] = {{"50", "40", "18"}, {"54", "36", "17"}, {"48", "44", "20"}};
  return texts[k][part];
}

// One eye from the table: pair number n varies the PD, height and shape.
int calculate(Setup& s, int n, int eye, std::ofstream* floor) {
  const Rx& rx = table[static_cast<std::size_t>(n) % table.size()];
  const int k = n % 3;
  Tcalcsi calc;
  calc.setrxcalculation(0, 0, rx.sph, rx.cyl, eye == 0 ? rx.axis : 180 - rx.axis, rx.add,
                        3000 + (n % 9) * 50, 2000 + (n % 5) * 100, 3);
  calc.setlensdata(rx.lensform, rx.index);
  calc.setprism(0, 0, rx.hprism, rx.hprism != 0 ? "IN" : "", 0, "");
  calc.setrequest(0, 0, 0);
  calc.rxrec.eyecode = eye;
  calc.setframe(shapesize(k, 0), shapesize(k, 1), shapesize(k, 2), rx.frametype, s.shapes[k]);
  if (!calc.validateinputs()) return 0;
  const std::string result = calc.SimpleCalculate(false);
  if (!result.empty()) return 0;
  if (floor != nullptr) {
    const rxrecdefn& r = calc.rxrec;
    *floor << r.front << " " << r.Stdsph << " " << r.Stdcyl << " " << r.StdShapeAxis << " "
           << std::max(r.msu - 2 * r.CalcAllowance, 0) << " " << calc.passcount << "\n";
  }
  return calc.passcount;
}

void BM_CalcPairs(benchmark::State& state) {
  Setup& s = setup();
  long peak = 0;
  long passes = 0;
  for (auto _ : state) {
    resetpeak();
    const long before = peakkb();
    passes = 0;
    for (int n = 0; n < 1000; ++n) {
      passes += calculate(s, n, 0, nullptr);
      passes += calculate(s, n, 1, nullptr);
    }
    peak = std::max(peak, peakkb() - before);
  }
  state.counters["pairs"] = 1000;
  state.counters["passes"] = static_cast<double>(passes);
  state.counters["per_pair"] = benchmark::Counter(
      1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e3;
}
BENCHMARK(BM_CalcPairs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AwkSagFloor(benchmark::State& state) {
  Setup& s = setup();
  {
    std::ofstream floor(s.awkinput);
    for (int n = 0; n < 1000; ++n) {
      calculate(s, n, 0, &floor);
      calculate(s, n, 1, &floor);
    }
  }
  for (auto _ : state)
    run({"/usr/bin/awk", "-f", std::string(DRENMOR_SOURCE_DIR) + "/bench/calcsags.awk", s.awkinput},
        s.root + "/awk.out");
  state.counters["pairs"] = 1000;
  state.counters["per_pair"] = benchmark::Counter(
      1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AwkSagFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
