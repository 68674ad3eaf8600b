// XFR order files: 10,000 complete orders with traces written into a folder and read back with
// xfrtovalues, next to what a user would run instead: awk printing the same fixed-width lines
// from a prepared tab-separated dump (one file per order), and awk cutting the same columns of
// the field table with substr from the same files. Both sides of the write make 10,000 new
// files, which is most of their time on any file system, so one run of each says little: the
// two sides run in turns, alternating which goes first, at least five times each
// (DRENMOR_BENCH_RUNS asks for more), and the medians, their ratio and each run's pair are
// printed, with the cost per order and the peak memory of each side.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "order/qzrdatadefn.h"
#include "platform/process.h"
#include "supplier/qzrxfr.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"
#include "bench/benchmemory.h"
#include "bench/benchruns.h"

namespace {

constexpr int ordercount = 10000;

// Seconds of each run, by side.
std::map<std::string, std::vector<double>> seconds;
std::map<std::string, long> peaks;

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Fixture {
  std::string root, xfr, awkout, awkread, dump;
  std::unique_ptr<tQZRDatadefn> O;
  std::vector<std::string> written;
};

const char* const oma = "REQ=FIL\r\nJOB=1\r\nDO=B\r\nTRCFMT=1;128;E;R;F\r\n";

void fillorder(edidefn& r, int n) {
  r.cusno = "C0042";
  r.ordno = std::to_string(100000 + n);
  r.refer = "REF-" + std::to_string(n) + "-PATIENT-NAME";
  r.specins = "FRAGILE";
  r.Comment = "Call before delivery";
  r.ordtype = 'G';
  r.Sourcecodestr = "QZR";
  r.frame = "FR100";
  r.framedescrip = "Titan Frame";
  r.frame_case = "CS1";
  r.eyesize = 52;
  r.dbl = 18;
  r.depth = 38;
  r.shf = 'S';
  r.coldesc = "Black";
  r.frmtype = "MT";
  r.remoteedgestr = oma;
  r.additionallist = std::make_unique<StringList>();
  r.additionallist->Add("EXTRA1");
  for (edirxdefn* e : {&r.rightedi, &r.leftedi}) {
    e->lenscode = "PRG16";
    e->lensdescrip = "Progressive 1.6";
    e->orddia = 70;
    e->sph = -125 + n % 100;
    e->cyl = -50;
    e->axis = 90;
    e->add = 200;
    e->distpd = 3200;
    e->seght = 2000;
    e->seghtdir = '3';
    e->centresmode = 'N';
    e->MaterialCode = 'O';
    e->LensForm = 'V';
    e->RefIndex = 1600;
    e->InputHt = 2200;
    e->LongerDesc = "Progressive 1.6 long";
    e->extras[0] = {"HMC", 'C', "Hard multi coat"};
  }
}

Fixture& fixture() {
  static Fixture f = [] {
    Fixture x;
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/drenmorxfr-XXXXXX";
    x.root = ::mkdtemp(tmpl.data());
    x.xfr = x.root + "/xfr";
    x.awkout = x.root + "/awk";
    x.awkread = x.root + "/awkread";
    x.dump = x.root + "/orders.tsv";
    for (const auto& d : {x.xfr, x.awkout, x.awkread}) std::filesystem::create_directory(d);
    x.O = std::make_unique<tQZRDatadefn>();
    tQZRDatadefn& O = *x.O;
    O.Usersessiondata->UserName = "Optika Nord";
    O.Usersessiondata->UserAddress1 = "1 Main St";
    O.Usersessiondata->Labname = "Test Lab";
    O.inp.ordertypecode = "11";
    O.inp.shapesource = "2";
    O.inp.freeformanswerstr = "BVD=12";
    for (int i = 0; i < 360; ++i) {
      const double a = i * M_PI / 180;
      O.inpshapelist->addradiilist(i, static_cast<int>(2400 + 300 * std::cos(2 * a)));
    }
    O.inpshapelist->findabed();
    // The dump awk prints from: the values of each order as the writer puts them out.
    std::ofstream dump(x.dump, std::ios::binary);
    tradiilist t;
    t.copyradii(*O.inpshapelist);
    t.convertshape(128);
    t.centreshape();
    std::string radii;
    for (int k = 0; k < 128; ++k) radii += "\t" + std::to_string(t.extractradiuselement(k));
    for (int n = 0; n < ordercount; ++n) {
      const std::string ordno = std::to_string(100000 + n);
      const std::string ref = "REF-" + std::to_string(n) + "-PATIENT-NAME";
      dump << ordno << "\t" << "C0042" << "\t" << ref << "\tFRAGILE|\tOptika Nord\t1 Main St\t"
           << "Test Lab\tCall before delivery\tFR100\tTitan Frame\tBlack\tCS1" << radii
           << "\tBVD=12|EXTRA1\t" << (-125 + n % 100) << "\tREQ=FIL|JOB=1|DO=B|TRCFMT=1;128;E;R;F|\n";
    }
    return x;
  }();
  return f;
}

// Orders are new files: each run writes into an empty folder, as a lab's outbox is.
void emptyfolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directory(folder, ec);
}

long childpeakkb() {
  struct rusage ru {};
  ::getrusage(RUSAGE_CHILDREN, &ru);
  return ru.ru_maxrss;
}

bool runawk(benchmark::State& state, const std::vector<std::string>& args) {
  platform::ProcessHandle h;
  std::string error;
  if (!platform::startprocess("awk", args, "", h, error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  int code = 0;
  platform::waitforprocess(h, -1, code);
  if (code != 0) state.SkipWithError("awk failed");
  return code == 0;
}

void BM_XfrWrite(benchmark::State& state) {
  Fixture& f = fixture();
  long peak = 0;
  for (auto _ : state) {
    emptyfolder(f.xfr);
    resetpeak();
    const auto start = std::chrono::steady_clock::now();
    f.written.clear();
    for (int n = 0; n < ordercount; ++n) {
      edidefn r;
      fillorder(r, n);
      std::string step, name = f.xfr + "/o" + std::to_string(n) + ".xfr";
      writexfrfile(r, *f.O, "1.23", step, name);
      f.written.push_back(name);
    }
    const double s = since(start);
    state.SetIterationTime(s);
    seconds["library write"].push_back(s);
    peak = std::max(peak, peakkb());
  }
  peaks["library"] = std::max(peaks["library"], peak);
  state.counters["orders"] = ordercount;
  state.counters["peak_kB"] = static_cast<double>(peak);
}

// The same lines printed by awk from the dump: S, C, D, I, F, T-W, A, Q, R, K, L, Y, Z.
void BM_AwkWrite(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string program = R"AWK(
function eye(L, Q, sph) {
  printf "%-6sQ%-30sPV%4d%6d\r\n", $1, "Progressive 1.6 long", 1600, 2200 > o
  printf "%-6sL  1%-5s%-20s%2d%-6s%-29s%-6s%-29s%6d%s%6d%6d%3d%6d %6d %6d%6d%6d%6d%6d%6d      3%-6s%-6s%-6s\r\n", $1, "PRG16", "Progressive 1.6", 70, "HMC", "Hard multi coat", "", "", 3200, "N", sph, -50, 90, 0, 0, 200, 2000, 0, 0, 0, 0, "", "", "" > o
}
{
  o = out "/o" (NR - 1) ".xfr"
  printf "%-6sS%-6s%-6sCQZR123NLG%-20s%-60s%-20sNNN \r\n", $1, "040326", $2, substr($3, 1, 20), $4, substr($3, 21, 20) > o
  printf "%-6sC%-30s%-30s%-30s%-30s%-20s\r\n", $1, $5, $6, "", " ", "" > o
  printf "%-6sD%-30s%90s%-20s%-6s\r\n", $1, $7, "", "", $2 > o
  printf "%-6sI%s\r\n", $1, $8 > o
  printf "%-6sF%3d%-12s%-30s%2d%2d %-20s%3dSMT%4d%6s%26s%-20s\r\n", $1, 1, $9, $10, 52, 18, $11, 38, 7000, $12, "", "" > o
  split("TUVW", letter, "")
  for (r = 0; r < 4; r++) {
    line = sprintf("%-6s%s", $1, letter[r + 1])
    for (k = 0; k < 32; k++) line = line sprintf("%4d", $(13 + r * 32 + k))
    printf "%s\r\n", line > o
  }
  printf "%-6sA%s\r\n", $1, $141 > o
  eye("R", "Q", $142)
  eye("L", "K", $142)
  printf "%-6sYOMA %-10s\r\n", $1, "ST" > o
  z = $143; gsub(/\|/, "\r\n", z)
  printf "%-6sZOMA %6d%s\r\n", $1, length(z), z > o
  close(o)
})AWK";
  for (auto _ : state) {
    emptyfolder(f.awkout);
    const auto start = std::chrono::steady_clock::now();
    if (!runawk(state, {"awk", "-F", "\t", "-v", "out=" + f.awkout, program, f.dump})) return;
    const double s = since(start);
    state.SetIterationTime(s);
    seconds["awk write"].push_back(s);
  }
  peaks["awk"] = childpeakkb();
  state.counters["orders"] = ordercount;
  state.counters["peak_kB"] = static_cast<double>(childpeakkb());
}

void BM_XfrRead(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.written.empty()) {
    state.SkipWithError("nothing written");
    return;
  }
  long peak = 0;
  std::size_t lines = 0;
  for (auto _ : state) {
    resetpeak();
    const auto start = std::chrono::steady_clock::now();
    lines = 0;
    for (const auto& name : f.written) {
      thashedlist v;
      xfrtovalues(name, &v);
      lines += static_cast<std::size_t>(v.Count());
    }
    const double s = since(start);
    state.SetIterationTime(s);
    seconds["library read"].push_back(s);
    peak = std::max(peak, peakkb());
  }
  peaks["library"] = std::max(peaks["library"], peak);
  state.counters["orders"] = ordercount;
  state.counters["values"] = static_cast<double>(lines);
  state.counters["peak_kB"] = static_cast<double>(peak);
}

// awk cutting the rows of the field table from the first line of each letter of every file.
void BM_AwkRead(benchmark::State& state) {
  Fixture& f = fixture();
  std::string cuts;
  for (const xfrfielddefn& row : xfrfieldtable()) {
    if (row.letter == 'X') continue;
    cuts += std::string("  if (l == \"") + row.letter + "\") print \"" + row.name + "=\" substr($0, " +
            std::to_string(row.column) + ", " + std::to_string(row.length) + ") > o\n";
  }
  const std::string program = "FNR == 1 { if (o) close(o); delete seen; n = FILENAME; sub(/.*\\//, \"\", n);"
                              " o = out \"/\" n \".txt\" }\n"
                              "length($0) >= 8 { l = substr($0, 7, 1); if (l in seen) next; seen[l] = 1\n" +
                              cuts + "}\n";
  std::vector<std::string> args = {"awk", "-v", "out=" + f.awkread, program};
  for (const auto& name : f.written) args.push_back(name);
  for (auto _ : state) {
    emptyfolder(f.awkread);  // its 10,000 files are new files each run, as the write's are
    const auto start = std::chrono::steady_clock::now();
    if (!runawk(state, args)) return;
    const double s = since(start);
    state.SetIterationTime(s);
    seconds["awk read"].push_back(s);
  }
  peaks["awk"] = childpeakkb();
  state.counters["orders"] = ordercount;
  state.counters["peak_kB"] = static_cast<double>(childpeakkb());
}

}  // namespace

int main(int argc, char** argv) {
  unitstartup();
  ::setenv("LC_ALL", "C", 1);  // awk in its fastest, byte-wise mode
  benchmark::Initialize(&argc, argv);
  const char* asked = std::getenv("DRENMOR_BENCH_RUNS");
  const int runs = std::max(5, asked ? std::atoi(asked) : 5);
  // The writes first (the reads read what the library wrote last).
  benchsupport::registeralternating("xfr/library_write_10000", BM_XfrWrite, "xfr/awk_write_10000",
                                    BM_AwkWrite, runs);
  benchsupport::registeralternating("xfr/library_read_10000", BM_XfrRead, "xfr/awk_read_10000",
                                    BM_AwkRead, runs);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nSummary (medians of %d runs of each side, in turns; ratio = library / awk)\n", runs);
  benchsupport::printpairs("write 10,000 orders", "library", seconds["library write"], "awk",
                           seconds["awk write"]);
  benchsupport::printpairs("read 10,000 orders", "library", seconds["library read"], "awk",
                           seconds["awk read"]);
  std::printf("  per order: library write %.1f us, read %.1f us\n",
              benchsupport::median(seconds["library write"]) * 1e6 / ordercount,
              benchsupport::median(seconds["library read"]) * 1e6 / ordercount);
  std::printf("  peak resident: library %.1f MB, awk %.1f MB\n", peaks["library"] / 1024.0,
              peaks["awk"] / 1024.0);
  std::error_code ec;
  std::filesystem::remove_all(fixture().root, ec);
  return 0;
}
