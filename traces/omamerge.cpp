// Merging another record set into this one, building a minimal set from two traces,
// trimming groups of records, trace approval and small derived values.
#include <filesystem>
#include <unordered_set>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"

namespace {

// Changes only ASCII a to z, so the result does not depend on the locale. mergeinto uses it to
// build the keys of taken.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Strips spaces and control characters from both ends. The cast to unsigned char matters: where
// char is signed, bytes from 128 up would compare as negative and be stripped too.
std::string trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// The labels the trace merge takes from its source.
constexpr std::string_view mergetracelabels[] = {
    "VEN",  "MODEL", "SN",     "DEV",   "MNAME",   "MID",   "CIRC", "CIRC3D", "ZTILT",
    "FCRV", "TRCFMT", "ZFMT",  "R",     "Z",       "A",     "ZA",   "HBOX",   "VBOX",
    "FED",  "DBL",   "_Retrace", "DO",  "DRILL",   "DRILLE", "DRLFMT", "GDEPTH", "GWIDTH",
    "MESG", "FTYP",  "ETYP",   "_ETYP2", "BEVP",   "BEVM",  "BEVC"};

// The comparison is exact and case-sensitive, so a label in another case is not taken by the trace
// merge.
bool inmergetracelabels(std::string_view label) {
  for (const std::string_view l : mergetracelabels)
    if (l == label) return true;
  return false;
}

// The two fields of a two-field value (a trailing ";" dropped), as they stand.
void rawpair(std::string_view value, std::string& right, std::string& left) {
  // With "28;29;" the last ";" goes first, giving right "28" and left "29". Without this step the
  // left field would come out as "29;". A value with no ";" left in it goes wholly to right, and
  // left is empty.
  if (!value.empty() && value.back() == ';') value.remove_suffix(1);
  const auto p = value.find(';');
  right = std::string(value.substr(0, p));
  left = p == std::string_view::npos ? std::string() : std::string(value.substr(p + 1));
}


// The merge of mergeomafile (tracesonly false) and mergeomatracefile (tracesonly true).
bool mergeinto(tomafileobj& target, const std::string& filename, bool tracesonly) {
  std::error_code ec;
  // Every return of false happens before target is changed, so a failed merge leaves it as it was.
  // Passing ec keeps a file system error from throwing.
  if (filename.empty() || !std::filesystem::exists(filename, ec)) return false;
  tomafileobj source;
  if (!source.readomafile(filename)) return false;
  source.omastrtolist();
  // The target's list is built only when empty, so edits already made to a filled list are not
  // lost.
  if (target.omalist.Count() == 0) target.omastrtolist();

  // Holds the labels whose first source record has already replaced the target's. A label that was
  // skipped is not entered, so its next source record is judged afresh.
  std::unordered_set<std::string> taken;
  for (const auto& record : source.omalist) {
    const std::string label = omalabel(record);
    const std::string value = trimmed(omavalue(record));
    if (tracesonly) {
      if (!inmergetracelabels(label)) continue;
    } else if (label == "REQ" || label == "ANS" || label == "CRC") {
      continue;
    }
    const std::string key = upper(label);
    // Labels may repeat, as R and A do in a trace. The first record clears the target's old ones
    // and the later ones are appended here in source order; clearing again would leave only the
    // last.
    if (taken.count(key)) {
      target.omalist.Add(record);
      continue;
    }
    if (!tracesonly && (label == "JOB" || label == "DO")) {
      // The target's own job number and DO win. They are filled from the source only when empty or
      // containing a "?".
      const std::string own = target.findvalue(label);
      if ((own.empty() || own.find('?') != std::string::npos) && own != value)
        target.setomatag(label, value);
      continue;
    }
    if (!tracesonly && (label == "FTYP" || label == "ETYP") && !value.empty() && value[0] == '-')
      continue;
    const int ownindex = target.findtagindex(label);
    const std::string own = ownindex >= 0 ? omavalue(target.omalist[ownindex]) : std::string();
    const int sourcefields = omafieldcount(value);
    const int ownfields = omafieldcount(own);
    // A single value in the target is not overwritten by a pair from the source.
    if (sourcefields == 2 && ownindex >= 0 && ownfields != 2) continue;
    // An unknown source value, one starting with "?", does not displace a known value in the
    // target.
    if (sourcefields != 2 && !value.empty() && value[0] == '?' && ownindex >= 0 && !own.empty() &&
        own != "?")
      continue;
    std::string line = record;
    // Two pairs are merged eye by eye, with "?" in the source filled from the target. Source
    // "?;30" over target "28;29" gives right 28 and left 30.
    if (sourcefields == 2 && ownindex >= 0 && ownfields == 2) {
      std::string sr, sl, orr, ol;
      rawpair(value, sr, sl);
      rawpair(own, orr, ol);
      if (sr == "?") sr = orr;
      if (sl == "?") sl = ol;
      line = label + "=" + omajoinpair(sr, sl);
    }
    target.removealltags(label);
    target.omalist.Add(line);
    taken.insert(key);
  }
  for (const char* tag : {"CRC", "REQ", "ANS"}) {
    const int i = target.findtagindex(tag);
    if (i >= 0) target.omalist.Delete(i);
  }
  // Goes in after the old REQ has been looked up and deleted, otherwise this new record could be
  // the one removed.
  target.omalist.Insert(0, "REQ=FIL");
  target.listtoomastr();
  return true;
}

}  // namespace

bool tomafileobj::mergeomafile(const std::string& sourceomafilename) {
  return mergeinto(*this, sourceomafilename, false);
}

bool tomafileobj::mergeomatracefile(const std::string& sourcefilename) {
  return mergeinto(*this, sourcefilename, true);
}

bool tomafileobj::MakesimpleOMA(tradiilist& rightlist, tradiilist& leftlist,
                                const std::string& jobno, const std::string& dblstr, char dochar) {
  omalist.Clear();
  passradiilisttoomalist2(omalist, &rightlist, &leftlist, true);
  setomatag("DBL", dblstr);
  // Each insert goes to index 0, so the records are added in reverse: the list ends up starting
  // with REQ, JOB, DO.
  omalist.Insert(0, std::string("DO=") + dochar);
  omalist.Insert(0, "JOB=" + jobno);
  omalist.Insert(0, "REQ=FIL");
  listtoomastr();
  return true;
}

bool tomafileobj::makevisuallist(StringList& t) const {
  t.Clear();
  std::string line;
  for (const char ch : omastr) {
    const auto c = static_cast<unsigned char>(ch);
    // Such a byte ends the current line and is shown as its decimal code. "AB" followed by CR and
    // LF gives the two lines "AB<#13>" and "<#10>".
    if (c <= 30 || c >= 128) {
      t.Add(line + "<#" + std::to_string(c) + ">");
      line.clear();
    } else {
      line += ch;
    }
  }
  // Text after the last such byte would otherwise be lost.
  if (!line.empty()) t.Add(line);
  return true;
}

void tomafileobj::keeptracedata(bool keepjob) {
  // Runs backwards so that a deletion does not shift the records still to be checked.
  for (int i = omalist.Count() - 1; i >= 0; --i)
    if (!tracetag(omalabel(omalist[i]), keepjob)) omalist.Delete(i);
  bool kept = false, large = false;
  for (const auto& record : omalist) {
    const std::string label = omalabel(record);
    if (label != "FTYP" && label != "ETYP") continue;
    kept = true;
    // One type value above 10 is enough to keep both labels: with FTYP=3 and ETYP=12 both stay,
    // with FTYP=3 and ETYP=1 both go.
    if (texttoint(omavalue(record)) > 10) large = true;
  }
  if (kept && !large) {
    for (const char* tag : {"FTYP", "ETYP"}) {
      for (int i = 0; i < omalist.Count(); ++i)
        if (omalabel(omalist[i]) == tag) {
          omalist.Delete(i);
          break;
        }
    }
  }
}

void tomafileobj::removecrc() {
  const int i = findtagindex("CRC");
  if (i >= 0) omalist.Delete(i);
}

bool tomafileobj::removedrilldata() {
  for (const char* tag : {"DRILL", "DRILLE", "_DRILLREF", "_DRILLLNK"}) removealltags(tag);
  return true;
}

bool tomafileobj::removezdata() {
  removealltags("ZFMT");
  removealltags("Z");
  return true;
}

bool tomafileobj::removetracedata(bool fullremove) {
  // The labels naming the device and the maker go only on a full removal; the shape data below
  // goes in both cases.
  if (fullremove)
    for (const char* tag : {"VEN", "MODEL", "SN", "DEV", "MNAME", "MID"}) removealltags(tag);
  for (const char* tag : {"CIRC", "CIRC3D", "ZTILT", "FCRV", "TRCFMT", "ZFMT", "R", "Z", "A",
                          "ZA", "HBOX", "VBOX", "DBL"})
    removealltags(tag);
  return true;
}

void tomafileobj::SetApproved(const std::string& auser) {
  // A blank user is ignored, so this call cannot withdraw an approval; clearapproval does that by
  // storing an empty value, which TraceisApproved reads as not approved.
  if (trimmed(auser).empty()) return;
  setomatag("_ApprovedTrace", auser);
}

void tomafileobj::clearapproval() { setomatag("_ApprovedTrace", ""); }

bool tomafileobj::TraceisApproved() const { return !findvalue("_ApprovedTrace").empty(); }

std::string tomafileobj::deduceframetype() const {
  std::string fr, fl, er, el;
  omasplitpair(findvalue("FTYP"), fr, fl);
  omasplitpair(findvalue("ETYP"), er, el);
  // The right eye decides; the left one is used only where the right field is empty. FTYP matters
  // only when ETYP is 1, where it separates "PL" from "MT".
  if (fr.empty()) fr = fl;
  if (er.empty()) er = el;
  switch (texttoint(er)) {
    case 1:
      return texttoint(fr) == 1 ? "PL" : "MT";
    case 2:
      return "RL";
    case 3:
      return "NS";
    default:
      return std::string();
  }
}

// Three sources in falling priority: SEGHT as it stands when asked for, then a non-empty _AROCHT,
// then SGOCUP plus SEGHT for each eye.
void tomafileobj::setocht(bool matchseght) {
  if (matchseght) {
    setomatag("OCHT", findvalue("SEGHT"));
    return;
  }
  const std::string arocht = findvalue("_AROCHT");
  if (!arocht.empty()) {
    setomatag("OCHT", arocht);
    return;
  }
  std::string sr, sl, hr, hl;
  omasplitpair(findvalue("SGOCUP"), sr, sl);
  omasplitpair(findvalue("SEGHT"), hr, hl);
  // Added as whole hundredths to avoid floating-point error: 2.50 and 18.00 become 250 + 1800 =
  // 2050, that is 20.50.
  const int r = texttohundredths(sr) + texttohundredths(hr);
  const int l = texttohundredths(sl) + texttohundredths(hl);
  setomatag("OCHT", omajoinpair(hundredthspoint(r), hundredthspoint(l)));
}
