/*
 * Translates reason and department numbers into texts and answers whether the lab permits them.
 * The texts come from two constant tables searched by number. The permissions sit in two flag
 * arrays of the global reasonconfig, which are read from a text file at the first question, or set
 * from defaults that are written out when no such file exists. After that the questions are
 * answered from memory, and changes to the arrays reach the file only through
 * savereasonspermitted.
 */
#include "services/Vzqi_reasoncodes.h"

#include <algorithm>
#include <iterator>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "order/codevocab.h"
#include "platform/stringlist.h"
#include "platform/system.h"
#include "base/sessionhook.h"

// Construction only fills the arrays and touches no file, so it does not depend on other globals
// being ready.
treasonconfig reasonconfig;

namespace {

struct fixedtext {
  int num;
  const char* text;
};

// Numbers rise with gaps, so a row's position is not its number: the row after 12 holds 20. A
// number is also the position of the reason's flag in the saved file, so renumbering a row would
// tie it to another reason's stored permission.
constexpr fixedtext reasontexts[] = {
    {1, "Entry-Wrong Rx"},
    {2, "Entry-Wrong Customer"},
    {3, "Entry-Wrong Lens"},
    {4, "Entry-Wrong Frame"},
    {5, "Entry-Wrong Tint"},
    {6, "Entry-Tint Missed"},
    {7, "Entry-Wrong Coat"},
    {8, "Entry-Coat Missed"},
    {9, "Entry-Wrong Height"},
    {10, "Entry-Wrong PD"},
    {11, "Entry-Prism Missed"},
    {12, "Entry-Wrong Input"},
    {20, "Entry-Scratched"},
    {31, "Pick-Wrong Lens Picked"},
    {32, "Pick-Wrong Blank Picked"},
    {33, "Pick-Wrong Frame Picked"},
    {41, "Trace-Poor Scan"},
    {42, "Trace-Wrong DBL"},
    {43, "Trace-Scan Rt for Lt"},
    {44, "Trace-Damaged Frame"},
    {61, "Order-Wrong Product"},
    {62, "Order-Missing Coat"},
    {63, "Order-Missing Tint"},
    {64, "Order-Wrong Rx"},
    {65, "Order-Wrong Prism"},
    {66, "Order-Wrong Height"},
    {67, "Order-Wrong PD"},
    {68, "Order-Faulty Coat"},
    {69, "Order-Faulty Tint"},
    {70, "Order-Off Power"},
    {71, "Order-Scratched"},
    {72, "Order-Will not cut out"},
    {73, "Order-Wrong Edge Subs"},
    {74, "Order-Wrong Centre Subs"},
    {75, "Order-Faulty Photochromatic"},
    {76, "Order-Duplicate"},
    {81, "Surf-Blocking"},
    {82, "Surf-Chucking"},
    {83, "Surf-Off Axis"},
    {84, "Surf-Powers Wrong"},
    {85, "Surf-Prism Wrong"},
    {86, "Surf-Faulty Blank"},
    {87, "Surf-Too Thin"},
    {88, "Surf-Too Thick"},
    {89, "Surf-Too Small"},
    {90, "Surf-Surfacing Left/Right Swop"},
    {91, "Surf-Chipped"},
    {92, "Surf-Scratch"},
    {93, "Surf-Polishing Error"},
    {94, "Surf-Come off Block"},
    {95, "Surf-Centres"},
    {96, "Surf-Flawed"},
    {97, "Surf-Wrong Input to Gen."},
    {98, "Surf-Manual Instruction error"},
    {99, "Surf-Marking"},
    {100, "Surf-Mix up"},
    {101, "Surf-Wrong Blanks"},
    {102, "Surf-Wrong Tools used"},
    {103, "Surf-Wavy"},
    {104, "Surf-Surfacing Marks-Gen."},
    {105, "Surf-Surfacing Marks-S&P"},
    {106, "Surf-S&P Left/Right Swop"},
    {107, "Surf-Rerough/Repolish error"},
    {108, "Surf-Rework Error"},
    {111, "Coat-Cracked"},
    {112, "Coat-Pitted"},
    {113, "Coat-Wrong Coat"},
    {114, "Coat-Missing Coat"},
    {115, "Coat-Damage in Strip"},
    {116, "Coat-Damaged in Process"},
    {117, "Fault AR Coat Warranty"},
    {118, "Coat-Faulty AR Coat"},
    {119, "Coat-Faulty Hard Coat"},
    {120, "Coat-Faulty Mirror"},
    {121, "Coat-Faulty Tint"},
    {122, "Coat-Grad Tint off Axis"},
    {123, "Coat-Mix Up"},
    {124, "Coat-Over-Etched"},
    {125, "Coat-Scratched"},
    {126, "Coat-Split"},
    {127, "Coat-Spring Damage"},
    {128, "Coat-Warped"},
    {129, "Coat-Wrong Tint"},
    {131, "Tint-Off Axis"},
    {132, "Tint-Wrong Tint"},
    {133, "Tint-Missing Tint"},
    {140, "Sent-Wrong Location"},
    {141, "Sent-Courier Error"},
    {151, "Glaze-Wrong Axis"},
    {152, "Glaze-Left/Right Swop"},
    {154, "Glaze-Wrong Height"},
    {155, "Glaze-Not in Rim"},
    {156, "Glaze-Poor Chamfer"},
    {157, "Glaze-Spring Problem"},
    {158, "Glaze-Drill Problem"},
    {159, "Glaze-Bad Bevel"},
    {160, "Glaze-Incorrect Blocking"},
    {161, "Glaze-Chipped"},
    {162, "Glaze-Flat Edge required"},
    {163, "Glaze-Glazed small"},
    {164, "Glaze-Not secure"},
    {165, "Glaze-Rims rolled"},
    {166, "Glaze-Scratched"},
    {167, "Glaze-OCs wide"},
    {168, "Glaze-OCNarrow"},
    {169, "Glaze-Setup"},
    {170, "Glaze-Faulty Frame"},
    {171, "Glaze-Frame Mixup"},
    {172, "Glaze-Lost Lens"},
    {173, "Glaze-Lost Frame"},
    {174, "Glaze-Split"},
    {175, "Glaze-Split Blocking"},
    {176, "Glaze-Stress in Lens"},
    {177, "Glaze-Vertical Imbalance"},
    {178, "Glaze-Wrong DBL"},
    {179, "Glaze-Frame Broken"},
    {180, "Glaze-Scan/Tracing Error"},
    {181, "Glaze-Polish Poor or Missed"},
    {182, "Glaze-Wrong Shape"},
    {183, "Glaze-Bad Trace"},
    {184, "Glaze-Retouch"},
    {185, "Glaze-Markings"},
    {191, "Design - Bad Base"},
    {192, "Design - Too Small"},
    {193, "Design - Too Thick"},
    {194, "Design - Too Thin"},
    {200, "Layoff-90 off"},
    {201, "Marked Rt for Lt"},
    {202, "Seg hts."},
    {203, "Wrong Bevel"},
    {204, "Wrong Shape"},
    {205, "Power"},
    {206, "Axis"},
    {210, "QC-Cleaning"},
    {211, "QC-Scratched"},
    {212, "QC-Frame Broken"},
    {213, "QC-Tint/Coat Omitted"},
    {214, "Comm-Not Wanted"},
    {215, "Comm-Blank too small"},
    {216, "Comm-Wrong Product"},
    {217, "Comm-Wrong Rx"},
    {218, "Comm-Missing Tint"},
    {219, "Comm-Missing Coat"},
    {220, "Comm-Frame Mixup"},
    {221, "Comm-Lens Missing"},
    {222, "Comm-Phone Error"},
    {223, "Comm-Received Damaged"},
    {224, "Comm-Base Selection"},
    {225, "Comm-Faulty Frame"},
    {226, "Comm-Scratched"},
    {227, "Comm-Shape Size/Remote Edge"},
    {228, "Comm-Wrong Price"},
    {229, "Comm-Lens Off Power"},
    {230, "Comm-Faulty Coat"},
    {231, "Comm-Off Power"},
    {232, "Comm-Subs too thick"},
    {233, "Comm-Subs too thin"},
    {234, "Comm-Wrong Prism"},
    {235, "Comm-Off Axis"},
    {236, "Comm-Tint too dark"},
    {237, "Comm-Tint too light"},
    {238, "Comm-Wrong OC"},
    {239, "Comm-Chipped"},
    {240, "Non-Tol"},
    {253, "Machine Error"},
    {254, "Unassigned"},
    {255, "Declined"},
};

// Numbered independently of the reasons: 41 is "Surfacing" here and "Trace-Poor Scan" there. A
// department added here is not permitted by the written defaults unless it also joins
// defaultdepartments.
constexpr fixedtext departmenttexts[] = {
    {1, "Order Entry"},
    {4, "Design"},
    {11, "Ordering"},
    {21, "Tracing"},
    {31, "Picking"},
    {41, "Surfacing"},
    {51, "Coating"},
    {61, "Tinting"},
    {71, "Glazing"},
    {76, "Laying Off"},
    {81, "Inspection"},
    {91, "Commercial"},
    {101, "Delivery"},
    {111, "O/S Lenses"},
    {112, "O/S Coat"},
    {113, "O/S Edging"},
    {200, "Unassigned"},
    {201, "Non-Tol"},
    {211, "Declined"},
    {221, "Machine"},
};

constexpr const char* permittedname = "Permittedreasons.txt";
// The highest number and also the length of a saved line. The flag arrays have 256 elements so
// that 255 is a valid index; raising this value means enlarging them too.
constexpr int maxcode = 255;
// Departments permitted by default: every one of the table but 21 "Tracing" and 76 "Laying Off".
constexpr int defaultdepartments[] = {1,  4,  11,  31,  41,  51,  61,  71,  81,
                                      91, 101, 111, 112, 113, 200, 201, 211, 221};

// One search serves both tables, whatever their length. There is no range check: 13, 0 or 300 have
// no row and come back as their own digits.
template <std::size_t N>
void fixedname(const fixedtext (&table)[N], int num, std::string& text) {
  for (const fixedtext& row : table)
    if (row.num == num) {
      // Only table texts go through displaytext; the number used as a fallback does not.
      text = displaytext(row.text);
      return;
    }
  text = inttotext(num);
}

// Flags 1..255 from a line of "1" and "0"; flags beyond a shorter line are kept.
void readflags(const std::string& line, std::array<bool, 256>& flags) {
  // Characters after the 255th are ignored, which keeps the index inside the array.
  const int n = std::min<int>(static_cast<int>(line.size()), maxcode);
  // Character 0 belongs to number 1. From "101" the flags 1 and 3 become true and 2 false, while 4
  // and up keep their values. Any character other than "1" counts as not permitted.
  for (int i = 1; i <= n; ++i) flags[static_cast<std::size_t>(i)] = line[static_cast<std::size_t>(i - 1)] == '1';
}

std::string writeflags(const std::array<bool, 256>& flags) {
  // Starting from all "0" gives a full-length line in every case, so reading it back sets all 255
  // flags. Element 0 of the array is not written.
  std::string line(maxcode, '0');
  for (int i = 1; i <= maxcode; ++i)
    if (flags[static_cast<std::size_t>(i)]) line[static_cast<std::size_t>(i - 1)] = '1';
  return line;
}

}  // namespace

void reasonname(int num, std::string& text) { fixedname(reasontexts, num, text); }
void departmentname(int num, std::string& text) { fixedname(departmenttexts, num, text); }
int reasoncount() { return static_cast<int>(std::size(reasontexts)); }
// Row counts, not highest numbers. A loop from 1 to 20 would meet only departments 1, 4 and 11,
// although the table goes up to 221.
int departmentcount() { return static_cast<int>(std::size(departmenttexts)); }

treasonconfig::treasonconfig() {
  // Everything starts as permitted because readflags keeps what a short or empty line does not
  // cover; such numbers therefore stay permitted after loading.
  permittedreasons.fill(true);
  permitteddepartments.fill(true);
}

// The name is appended directly, so datafolder has to return a path that ends in a separator.
std::string treasonconfig::permittedfilename() { return datafolder() + permittedname; }

void treasonconfig::loadpermitted() {
  // Set before reading, so the file is tried just once, whatever the outcome. Later changes to the
  // file are not noticed by this object.
  permittedloaded = true;
  const std::string name = permittedfilename();
  StringList lines;
  loadlist(lines, name);
  std::string reasons, departments;
  if (lines.Count() > 0) {
    reasons = lines[0];
    // A file with a single line gives an empty department text, which leaves all departments
    // permitted.
    departments = lines.Count() > 1 ? lines[1] : std::string();
  } else if (!platform::fileexists(name)) {
    // Defaults apply only when the file does not exist. A file that exists but yields no lines
    // skips both branches: it is not overwritten, and the flags stay as they were.
    reasons.assign(maxcode, '1');
    departments.assign(maxcode, '0');
    // Department d sits at character d - 1, so 1, 4 and 11 make the line begin with "10010000001".
    for (int d : defaultdepartments) departments[static_cast<std::size_t>(d - 1)] = '1';
    StringList defaults;
    defaults.Add(reasons);
    defaults.Add(departments);
    std::string error;
    // A file that cannot be written leaves the defaults in memory.
    if (!platform::writefileatomic(name, defaults.Text(), &error))
      zysessionlog("Reason code defaults not written " + name + ": " + error);
  }
  // File contents and defaults take the same way into the arrays, so memory matches the defaults
  // just written. Flags changed by hand before the first load are overwritten here.
  readflags(reasons, permittedreasons);
  readflags(departments, permitteddepartments);
}

bool treasonconfig::isreasonpermitted(int num) {
  if (!permittedloaded) loadpermitted();
  // Tested after loading, so even a number out of range triggers the first read; it also keeps the
  // index inside the array.
  if (num < 1 || num > maxcode) return false;
  return permittedreasons[static_cast<std::size_t>(num)];
}

bool treasonconfig::isdepartmentpermitted(int num) {
  // Called for its side effect: the reason question loads both lines, and its answer is dropped.
  if (!permittedloaded) (void)isreasonpermitted(1);
  if (num < 1 || num > maxcode) return false;
  return permitteddepartments[static_cast<std::size_t>(num)];
}

// Writes the arrays as they stand, without loading first. Ask one of the permission questions
// before changing flags and saving, or the constructor's all-permitted values replace the flags
// stored in the file.
bool treasonconfig::savereasonspermitted() {
  StringList lines;
  lines.Add(writeflags(permittedreasons));
  lines.Add(writeflags(permitteddepartments));
  std::string error;
  // The error text is dropped here and not logged, so the caller has only the result to act on.
  return platform::writefileatomic(permittedfilename(), lines.Text(), &error);
}
