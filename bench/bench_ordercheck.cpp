// 10,000 generated orders on a generated catalogue (scripts/gencatalogue.py, typical tier),
// each checked the way an order entry screen checks it before submitting (product data,
// prescription, prism, centration, diameters, ranges, calculation needs, frame restrictions,
// pair and free-form checks; no reference in-use test and no lens calculation), next to what a
// user would otherwise run: awk -F, joining the same orders with the range file and testing
// each eye's sphere and cylinder against its lens's rules.
// Reports both times, their ratio, the time per order and the peak memory of the checks.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "catalogue/dataobj.h"
#include "order/calcchecks.h"
#include "order/pairchecks.h"
#include "order/qzrdatadefn.h"
#include "order/rangechecks.h"
#include "platform/process.h"
#include "traces/macrodefn.h"
#include "traces/radiilist.h"
#include "bench/benchmemory.h"

namespace {

namespace fs = std::filesystem;

// The eye values are kept as text because the input record and the awk file both take them that
// way. The frame sizes stay integers in hundredths because putorder still calculates with them.
struct Order {
  std::string rcode, lcode, rsph, rcyl, lsph, lcyl, add, prism, rpd, lpd, ht;
  int a = 0, b = 0, dbl = 0;
};

// Both benchmarks use the one Setup, so they work on the same orders. shared ends in a slash
// because file names are appended to it directly.
struct Setup {
  std::string root, shared, orderfile, awkscript;
  std::vector<Order> orders;
};

// True only when the program started and exited with code 0. With an outfile the shell receives
// args[0] as $0 and the rest as "$@", so it does not parse the arguments again; outfile itself
// becomes part of the command text and must hold no spaces or shell characters.
bool run(const std::vector<std::string>& args, const std::string& outfile = "") {
  platform::ProcessHandle h;
  std::string error;
  std::vector<std::string> a = args;
  if (!outfile.empty()) a = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > " + outfile, args[0]};
  if (!outfile.empty())
    for (std::size_t i = 1; i < args.size(); ++i) a.push_back(args[i]);
  if (!platform::startprocess(a[0], a, "", h, error)) return false;
  int code = -1;
  return platform::waitforprocess(h, -1, code) && code == 0;
}

std::string hundredths(int v) { return hundredthstotext(v); }

// Built on the first call and kept for the whole run. The benchmarks call it before their loops,
// so generating the catalogue and the orders is never timed.
Setup& setup() {
  static std::unique_ptr<Setup> s;
  if (s) return *s;
  s = std::make_unique<Setup>();
  // mkdtemp writes the final name over the X characters, so it needs a string it can modify.
  std::string tmpl = fs::temp_directory_path().string() + "/drenmorord-XXXXXX";
  s->root = ::mkdtemp(tmpl.data());
  s->shared = s->root + "/files/";
  run({"/usr/bin/python3", std::string(DRENMOR_SOURCE_DIR) + "/scripts/gencatalogue.py", "--out", s->root,
       "--tier", "typical", "--side", "missing", "--no-optional"});
  std::vector<std::string> codes;
  {
    std::ifstream in(s->shared + "Ranges.1");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      const std::string code = line.substr(0, line.find(','));
      // Only the previous code is compared, so consecutive rows of one code collapse into one
      // entry. A code that came back later in the file would be listed twice and drawn more often.
      if (codes.empty() || codes.back() != code) codes.push_back(code);
    }
  }
  // The fixed seed gives the same orders on each run over the same codes. Every field draws from
  // this one sequence, so adding or moving a draw changes all the values after it.
  std::mt19937 rnd(11);
  // Both ends can be drawn when hi - lo is a multiple of step: pick(75, 350, 25) has 275 / 25 + 1
  // = 12 outcomes, 75, 100 and so on up to 350.
  const auto pick = [&rnd](int lo, int hi, int step) {
    return lo + static_cast<int>(rnd() % static_cast<unsigned>((hi - lo) / step + 1)) * step;
  };
  s->orderfile = s->root + "/orders.csv";
  // The stream is flushed and closed when setup returns, which is before awk is started on the
  // file.
  std::ofstream out(s->orderfile);
  for (int i = 0; i < 10000; ++i) {
    Order o;
    o.rcode = codes[rnd() % codes.size()];
    o.lcode = rnd() % 4 == 0 ? codes[rnd() % codes.size()] : o.rcode;
    o.rsph = hundredths(pick(-800, 800, 25));
    o.lsph = hundredths(pick(-800, 800, 25));
    o.rcyl = hundredths(pick(0, 400, 25));
    o.lcyl = hundredths(pick(0, 400, 25));
    // About one order in three has an add. An empty add also makes putorder choose lens form 1
    // instead of 4.
    o.add = rnd() % 3 == 0 ? hundredths(pick(75, 350, 25)) : "";
    o.prism = rnd() % 8 == 0 ? hundredths(pick(50, 300, 25)) : "";
    o.rpd = hundredths(pick(2800, 3600, 50));
    o.lpd = hundredths(pick(2800, 3600, 50));
    o.ht = hundredths(pick(1600, 2600, 50));
    o.a = pick(4600, 5800, 50);
    o.b = pick(3200, 4400, 50);
    o.dbl = pick(1400, 2200, 50);
    out << o.rcode << "," << o.rsph << "," << o.rcyl << "," << o.lcode << "," << o.lsph << "," << o.lcyl << "\n";
    s->orders.push_back(o);
  }
  // The user's tool: the rules of each code from the range file, then each eye's sphere and
  // sphere + cylinder tested against the rules' sphere bounds and the cylinder against theirs.
  s->awkscript = s->root + "/check.awk";
  // FNR==NR holds only while awk reads the first file, so that part collects the rules and the
  // rest tests the orders. The joined text starts with "|", and the empty first piece is skipped
  // for having fewer than five fields. With sphere bounds -6 to 4, sphere 3 with cylinder 2 fails
  // because 3 + 2 exceeds 4.
  std::ofstream(s->awkscript)
      << "FNR==NR { if (FNR > 1) rules[$1] = rules[$1] \"|\" $12; next }\n"
         "function ok(code, sph, cyl,   n, r, i, f) {\n"
         "  n = split(rules[code], r, \"|\");\n"
         "  for (i = 1; i <= n; i++) { if (split(r[i], f, \":\") < 5) continue;\n"
         "    if (sph >= f[1] && sph <= f[3] && sph + cyl <= f[3] && cyl >= f[2] && cyl <= f[4]) return 1 }\n"
         "  return 0 }\n"
         "{ bad += !ok($1, $2, $3); bad += !ok($4, $5, $6) }\n"
         "END { print bad + 0 }\n";
  return *s;
}

// The record is cleared first so that nothing of the previous order survives in the reused q. Both
// eyes share axis, add and height; a prism is given to the right eye only.
void putorder(tQZRDatadefn& q, const Order& o) {
  q.clearinputrec();
  tInputdefn& i = q.inp;
  i.rlenscode = o.rcode;
  i.llenscode = o.lcode;
  i.rsph = o.rsph;
  i.lsph = o.lsph;
  i.rcyl = o.rcyl;
  i.lcyl = o.lcyl;
  i.raxis = i.laxis = "90";
  i.radd = i.ladd = o.add;
  i.rsprism = o.prism;
  i.rpd = o.rpd;
  i.lpd = o.lpd;
  i.rht = i.lht = o.ht;
  i.rhtdircode = i.lhtdircode = 3;
  i.rrefindex = i.lrefindex = 1500;
  i.rlensform = i.llensform = o.add.empty() ? 1 : 4;
  i.shapesource = "5";
  i.framea = hundredths(o.a);
  i.frameb = hundredths(o.b);
  i.framedbl = hundredths(o.dbl);
  i.frametype = "Plastic";
  i.ordertypecode = "0";
  // Integer division drops the fraction before 4 is added: a 5250 and dbl 1800 make 7050, then 70,
  // then 74.
  i.rphysicaldia = i.lphysicaldia = inttotext((o.a + o.dbl) / 100 + 4);
  tradiilist& s = *q.inpshapelist;
  s.clear();
  // Ninety points at angles 0 to 356 in steps of 4, alternating between half of b and half of a.
  // The list is cleared first because q keeps it from order to order.
  for (int k = 0; k < 90; ++k) s.addradiilist(k * 4, k % 2 ? o.a / 2 : o.b / 2);
  s.makexylists();
  s.a = o.a;
  s.b = o.b;
  s.dbl = o.dbl;
}

void BM_OrderChecks(benchmark::State& state) {
  // The catalogue is loaded once, ahead of the loop, so LoadData is not part of the time. Filling
  // in each order with putorder is.
  Setup& s = setup();
  tQZRDatadefn q;
  q.dataobj->filesfolder = s.shared;
  q.dataobj->LoadData();
  q.dataobj->ExcludeComboExists = false;
  long peak = 0, errors = 0;
  const userconstdefn& m = q.messdata.inpmess;
  for (auto _ : state) {
    resetpeak();
    const long before = peakkb();
    // Starts again at zero in each pass, so the error_lines counter reports the last pass and not
    // the sum of all three.
    errors = 0;
    for (const Order& o : s.orders) {
      putorder(q, o);
      // A new list for each order, so Count() below adds only this order's lines. Checks that are
      // not handed the list do not contribute to errors.
      StringList list;
      q.EnsureProductDataloadedforchecking();
      q.inp.inpcheckrx("R", "L", "Sph", "Cyl", "Axis", "Add", m, 0.25);
      q.inp.inpcheckprism("R", "L", "H", "V", "Dec", false, false, false, false, m);
      q.inp.InpCheckPD("R", "L", "PD", "Near PD", "Ht", "Dir", 0.5, m);
      q.inp.InpCheckDia("R", "L", "Dia", true, true, m);
      bool outside = false;
      CheckForCalculationValidity(q, list, true, outside);
      checkframerestrict(q, list);
      InpCheckColours(q, m, false);
      InpCheckFreeform(q, *q.macrodata, m);
      errors += list.Count();
    }
    peak = std::max(peak, peakkb() - before);
  }
  state.counters["orders"] = static_cast<double>(s.orders.size());
  state.counters["error_lines"] = static_cast<double>(errors);
  // The rate counts the orders once per iteration and is then inverted to seconds per order:
  // 10,000 orders in 3 iterations taking 6 s give 30,000 / 6 = 5,000 per second, shown as 0.0002
  // s.
  state.counters["per_order"] =
      benchmark::Counter(static_cast<double>(s.orders.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e3;
}
BENCHMARK(BM_OrderChecks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AwkRangeJoin(benchmark::State& state) {
  Setup& s = setup();
  // The range file must come before the orders, since the script tells them apart by position.
  // Each iteration includes starting the shell and awk and reading both files again.
  for (auto _ : state)
    run({"/usr/bin/awk", "-F,", "-f", s.awkscript, s.shared + "Ranges.1", s.orderfile}, s.root + "/awk.out");
  state.counters["orders"] = static_cast<double>(s.orders.size());
  state.counters["per_order"] =
      benchmark::Counter(static_cast<double>(s.orders.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
}
// Real time matters here because awk works in a child process, whose CPU time is not part of this
// program's.
BENCHMARK(BM_AwkRangeJoin)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
