// Lists derived from the loaded catalogue lines: the value lists of the lens catalogue, all
// product codes, the additions each lens allows, the finished and semi-finished lenses with
// their classes and the range substitutions, and the remote-edging lists.
#include <algorithm>
#include <array>
#include <climits>
#include <unordered_map>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "platform/textcodec.h"

namespace {

// Sorting and duplicate handling are set while the list is empty, so later Adds can be made
// blindly: each value goes to its sorted place and a repeat is dropped.
void makesortedset(StringList& list) {
  list.Clear();
  list.SetSorted(true);
  list.SetDuplicates(platform::Duplicates::Ignore);
}

// Treatment brands: empty, "0" and "1" are not brands.
void addbrand(StringList& list, const std::string& value) {
  const std::string v = platform::trimmed(value);
  if (!v.empty() && v != "0" && v != "1") list.Add(v);
}

// Keeps the trailing slash so a file name can be appended directly: "data/ranges.txt" gives
// "data/". A bare file name gives an empty string, which the caller must handle.
std::string folderof(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The additions of a range line, in hundredths, from low to high in steps. Values above the
// highest step all fall in the last one and values below 0 in the first, so the walk takes
// one value beyond each end and skips the rest.
void addadditions(StringList& set, int low, int high, int step) {
  // 1600 hundredths, or 16.00, is the highest of the quarter steps that MakeAllowedAddlist keeps.
  constexpr int top = 64 * 25;
  int v = low;
  if (v < 0 && v <= high) {
    set.Add(hundredthstotext(v));
    // Jumps from a negative start to the first step at or above zero without losing the phase of
    // the steps. With low -30 and step 25, ahead is (30 + 24) / 25 * 25 = 50, so the walk goes on
    // from 20, then 45, 70 and so on.
    const long long ahead = (static_cast<long long>(-v) + step - 1) / step * step;
    v = static_cast<int>(std::min<long long>(static_cast<long long>(v) + ahead, INT_MAX));
    if (v == low) v += step;
  }
  for (; v <= high; v += step) {
    set.Add(hundredthstotext(v));
    // With low 1500, high 2000 and step 25 the last value added is 1625. The second test leaves
    // before v += step could overflow.
    if (v > top || v > INT_MAX - step) break;
  }
}

// Filling and searching the lens map must both go through this key, or codes that differ in case
// or outer blanks would miss each other.
std::string upperkey(const std::string& code) { return platform::asciiupper(platform::trimmed(code)); }

}  // namespace

void tdataobj::Makealllists() {
  // With either list empty nothing is touched, so lists built earlier stay as they were.
  if (Lensdatalist.Empty() || TreatDatalist.Empty()) return;
  for (StringList* l : {&Allmateriallist, &Alldesignlist, &Allcolourlist, &Allstylelist,
                        &AllManuflist, &Alltreatbrandlist})
    makesortedset(*l);
  // The list is sorted, so "Regular" and "Other" take their sorted places rather than first and
  // last. Both are present even when no lens names a design.
  Alldesignlist.Add("Regular");
  lens_detaildefn lens;
  // Row 0 is the title line, so the data starts at row 1.
  for (int row = 1; row < Lensdatalist.Count(); ++row) {
    lens.lensdecode(Lensdatalist.Strings(row));
    Allmateriallist.Add(lens.inmaterial);
    Allcolourlist.Add(lens.incolour);
    Allstylelist.Add(lens.instyle);
    if (!lens.indesign.empty()) Alldesignlist.Add(lens.indesign);
    AllManuflist.Add(lens.inmanuf);
    for (const std::string* t : {&lens.inarcoat, &lens.inhardcoat, &lens.intint, &lens.inuv})
      addbrand(Alltreatbrandlist, *t);
  }
  Alldesignlist.Add("Other");
  treatdetaildefn treat;
  for (int row = 1; row < TreatDatalist.Count(); ++row) {
    treat.treatdecode(TreatDatalist.Strings(row));
    addbrand(Alltreatbrandlist, treat.inbrand);
  }
}

// The letters L, T and F keep equal codes of lenses, treatments and frames apart. The work set
// drops identical lines only; a code with two descriptions is still there twice until the second
// pass.
void tdataobj::MakeAllproductlist() {
  StringList work;
  makesortedset(work);
  lens_detaildefn lens;
  for (int row = 1; row < Lensdatalist.Count(); ++row) {
    lens.simplelensdecode(Lensdatalist.Strings(row));
    work.Add("L" + uppertext(platform::trimmed(lens.incode)) + "=" + lens.indescrip);
  }
  treatdetaildefn treat;
  for (int row = 1; row < TreatDatalist.Count(); ++row) {
    treat.treatdecode(TreatDatalist.Strings(row));
    if (!treat.incode.empty())
      work.Add("T" + uppertext(platform::trimmed(treat.incode)) + "=" + treat.indescrip);
  }
  framedetaildefn frame;
  std::string previous;
  for (int row = 1; row < Framedatalist.Count(); ++row) {
    frame.framedecode(Framedatalist.Strings(row));
    // Neighbouring rows of one frame code give a single entry, taken from the first of them.
    if (row == 1 || frame.incode != previous)
      work.Add("F" + uppertext(platform::trimmed(frame.incode)) + "=" + frame.indescrip);
    previous = frame.incode;
  }
  // One line per prefixed code: the first in sort order.
  StringList unique;
  std::string lastname;
  for (int i = 0; i < work.Count(); ++i) {
    const std::string name = namepart(work.Strings(i));
    // Sorting has put equal names next to each other, so comparing with the previous name is
    // enough. Of "LAB=Clear" and "LAB=Tinted" only "LAB=Clear" stays.
    if (i > 0 && name == lastname) continue;
    unique.Add(work.Strings(i));
    lastname = name;
  }
  Allproductlist.Clear();
  Allproductlist.AssignFrom(unique);
}

void tdataobj::MakeAllowedAddlist() {
  if (AllowedAddlistmade) return;
  // The range file's name is needed first: it gives the folder of the saved result and the time
  // that result is compared with.
  if (CurrentRangeDatafilename.empty()) (void)LoadRangelist();
  std::string folder = folderof(CurrentRangeDatafilename);
  if (folder.empty()) folder = addslash(filesfolder);
  AllowedAddfilename = folder.empty() ? std::string() : folder + "AllowedAdds.txt";

  if (!AllowedAddfilename.empty() && catalogfileexists(AllowedAddfilename) &&
      !fileolderthan(AllowedAddfilename, CurrentRangeDatafilename)) {
    AllowedAddnv = std::make_unique<tnamevaluelist>();
    AllowedAddnv->loadfromfile(AllowedAddfilename);
    AllowedAddlistmade = true;
    return;
  }

  // Quarter steps from 0 to 16.00, both ends included: 1600 / 25 + 1 = 65.
  constexpr int steps = 65;
  std::array<StringList, steps> codes, designs, styles;
  for (int a = 0; a < steps; ++a) {
    makesortedset(designs[a]);
    makesortedset(styles[a]);
  }
  StringList additions;
  makesortedset(additions);
  lens_detaildefn lens;
  // Closes one range code: finds its lens line and enters the code, design and style under each
  // addition gathered so far. It reads the shared additions set, so it must run before that set is
  // cleared for the next code.
  const auto flush = [&](const std::string& code) {
    if (additions.Empty()) return;
    const std::string* line = firstkeyedrow(LensHashedlist, Lensdatalist, code, 0, lensdelimiter);
    if (line == nullptr) return;  // a range code that is not a lens code
    lens.lensdecode(*line);
    for (const std::string& add : additions) {
      // 1.25 gives 125 / 25 = 5; -0.50 gives -2 and is raised to 0; 16.25 gives 65 and is lowered
      // to 64.
      const int a = std::clamp(texttohundredths(add) / 25, 0, steps - 1);
      codes[a].Add(code);
      designs[a].Add(lens.indesign);
      styles[a].Add(lens.instyle);
    }
  };
  rangesdetaildefn range;
  std::string current;
  for (int row = 1; row < rangedatalist.Count(); ++row) {
    range.rangesdecode(rangedatalist.Strings(row));
    // Rows of one code are gathered while they follow each other; a change of code flushes the
    // finished group.
    if (row == 1 || range.incode != current) {
      if (row > 1) flush(current);
      additions.Clear();
      current = range.incode;
    }
    addadditions(additions, texttohundredths(range.inlowadd1), texttohundredths(range.inuppadd1), 25);
    // The second addition range counts only when both limits are filled in and not zero. It is
    // walked in half steps, so 1.00 to 2.00 adds 1.00, 1.50 and 2.00.
    const int low2 = texttohundredths(range.inlowadd2);
    const int upp2 = texttohundredths(range.inuppadd2);
    if (!platform::trimmed(range.inlowadd2).empty() && !platform::trimmed(range.inuppadd2).empty() &&
        low2 != 0 && upp2 != 0)
      addadditions(additions, low2, upp2, 50);
  }
  // The loop flushes on a change of code, so the last group has to be flushed here.
  if (rangedatalist.Count() > 1) flush(current);

  AllowedAddnv = std::make_unique<tnamevaluelist>();
  for (int a = 0; a < steps; ++a) {
    const std::string k = hundredthstotext(a * 25);
    std::string line;
    joinline(codes[a], line, ':');
    AllowedAddnv->setnamevalue("CODE" + k, line);
    joinline(designs[a], line, ':');
    AllowedAddnv->setnamevalue("DES" + k, line);
    joinline(styles[a], line, ':');
    AllowedAddnv->setnamevalue("STY" + k, line);
  }
  if (!AllowedAddfilename.empty()) AllowedAddnv->savetofile(AllowedAddfilename);
  AllowedAddlistmade = true;
}

void tdataobj::MakeFinishedlenslist() {
  if (Finishedlenslistmade) return;
  // Set before the work, so a later call returns at once until ReloadData clears it.
  Finishedlenslistmade = true;
  Finishedlensstyle.clear();
  StringList finished, semifinished;
  makesortedset(finished);
  makesortedset(semifinished);
  if (CurrentRangeDatafilename.empty()) (void)LoadRangelist();
  rangesdetaildefn range;
  for (const std::string& line : rangedatalist) {
    range.rangesdecode(line);
    if (range.inrangetype == "F")
      finished.Add(range.incode);
    else if (range.inrangetype == "S")
      semifinished.Add(range.incode);
  }

  Finishedclasslist.Clear();
  // Code (upper case) -> description and class; the first line of a code wins.
  std::unordered_map<std::string, std::pair<std::string, std::string>> lenses;
  lens_detaildefn lens;
  for (const std::string& line : Lensdatalist) {
    lens.simplelensdecode(line);
    Finishedlensstyle = lens.instyle;
    const std::string code = platform::trimmed(lens.incode);
    // Semi-finished lenses are classed by design and the others by material. With two levels the
    // colour goes in front, as in "Grey-Plastic".
    const bool semi = semifinished.IndexOf(code) >= 0;
    std::string cls = semi ? lens.indesign : lens.inmaterial;
    if (Twolevelclassification) cls = lens.incolour + "-" + cls;
    lenses.try_emplace(upperkey(code), lens.indescrip, cls);
    // A lens with "(ST)" in its description counts as finished even without an "F" range row.
    if (posnocase("(ST)", lens.indescrip) > 0) finished.Add(code);
  }

  // Turns a code set into "code=description" lines and "class=code;code" lines. Codes without a
  // lens line or a description are left out. Two codes A1 and A2 of class Plastic end as
  // "Plastic=A1;A2".
  const auto fill = [&](const StringList& codes, StringList& lenslist, StringList& classlist,
                        std::unique_ptr<tnamevaluelist>& nv) {
    lenslist.Clear();
    classlist.Clear();
    for (const std::string& code : codes) {
      const auto it = lenses.find(upperkey(code));
      if (it == lenses.end() || it->second.first.empty()) continue;
      lenslist.Add(code + "=" + it->second.first);
      const std::string& cls = it->second.second;
      const int at = classlist.IndexOfName(cls);
      if (at < 0) {
        classlist.Add(cls + "=" + code);
      } else {
        std::string value = classlist.ValueFromIndex(at);
        addfield(value, code, ';');
        classlist.Put(at, cls + "=" + value);
      }
    }
    classlist.Sort();
    nv = std::make_unique<tnamevaluelist>(lenslist);
  };
  fill(finished, Finishedlenslist, Finishedclasslist, Finishedlensnv);
  fill(semifinished, SFlenslist, SFclasslist, SFlensnv);

  const std::string f = addslash(filesfolder.empty() ? datafolder() : filesfolder);
  // When this file exists it replaces the finished classes worked out above; the semi-finished
  // classes stay.
  if (catalogfileexists(f + "Finished_classification.data"))
    loadlist(Finishedclasslist, f + "Finished_classification.data");

  loadlist(Substrangecodelist, f + "Substitute.txt");
  Substrangefinlist.Clear();
  // Runs backwards so that Delete does not shift lines still to be visited; Insert at 0 restores
  // the file order.
  for (int i = Substrangecodelist.Count() - 1; i >= 0; --i) {
    const std::string& line = Substrangecodelist.Strings(i);
    if (line.find('=') == std::string::npos || valuepart(line) != "FIN") continue;
    Substrangefinlist.Insert(0, platform::trimmed(namepart(line)));
    Substrangecodelist.Delete(i);
  }

  if (catalogfileexists(f + "Ignored.txt")) {
    StringList ignored;
    loadlist(ignored, f + "Ignored.txt");
    for (const std::string& code : ignored) {
      const int at = findnameindex(Finishedlenslist, platform::trimmed(code));
      if (at >= 0) Finishedlenslist.Delete(at);
    }
  }
}

void tdataobj::MakeDisallowedRemoteEdgelenslist() {
  if (DisallowedRemoteEdgeLenslistmade) return;
  DisallowedRemoteEdgeLenslistmade = true;
  DisallowedRemoteEdgeLenslist.Clear();
  RemoteEdgeOnlylenslist.Clear();
  lens_detaildefn lens;
  for (const std::string& line : Lensdatalist) {
    lens.lensdecode(line);
    // A lens that allows remote edging without being limited to it is in neither list.
    if (!lens.inremoteedge) DisallowedRemoteEdgeLenslist.Add(lens.incode);
    if (lens.inremoteedgeonly) RemoteEdgeOnlylenslist.Add(lens.incode);
  }
}

// Relies on the lists filled by MakeFinishedlenslist. With the lines "X1=X2" and "X1=FIN", asking
// for X1 returns X2 and sets finonly. A code without a substitute comes back unchanged with
// finonly false, even if it has a FIN line.
std::string tdataobj::checkrangesubstcode(const std::string& acode, bool& finonly) const {
  finonly = false;
  const int at = Substrangecodelist.IndexOfName(acode);
  if (at < 0) return acode;
  const std::string value = platform::trimmed(Substrangecodelist.ValueFromIndex(at));
  if (value.empty()) return acode;
  finonly = Substrangefinlist.IndexOf(acode) >= 0;
  return value;
}
