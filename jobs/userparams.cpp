/*
 * Reads order parameters out of name=value lists and fills the session's list from files waiting
 * in the inbox. The value readers build on one another: a raw lookup comes first, then the choice
 * of a half, then conversion to a flag, a number or whole millimetres, with the pair readers
 * starting from the same raw value. The inbox scan splits collected order files before it looks
 * for single ones, then loads the first of those into the store that the lookup and the query
 * string read. Lens range lookup, the picture hook and file-name cleaning stand apart and share no
 * state with the value readers.
 */
#include "jobs/userparams.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "catalogue/dataobj.h"
#include "catalogue/rangedetail.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/stringlist.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "platform/wildcard.h"

using platform::trimmed;

// ---- Value forms -------------------------------------------------------------------------------

std::string userparamraw(const StringList& params, std::string_view key) {
  // The found or not-found result is dropped: value starts empty, so callers cannot tell a missing
  // key from an empty value.
  std::string value;
  (void)findlistvalue(params, key, value);
  return value;
}

std::string userparamplain(const StringList& params, std::string_view key) {
  return trimmed(userparamraw(params, key));
}

// Just the first ";" splits: "62;64" gives "62", and " ;b;c" gives "b;c". The 255 character cut is
// made before trimming, so leading blanks count towards it.
std::string userparamtextof(const std::string& value) {
  const std::size_t semi = value.find(';');
  if (semi == std::string::npos) return trimmed(value);
  std::string result = trimmed(value.substr(0, semi));
  if (result.empty()) result = trimmed(value.substr(semi + 1, 255));
  return result;
}

std::string userparamtext(const StringList& params, std::string_view key) {
  return userparamtextof(userparamraw(params, key));
}

// The text form decides, so "1;0" and " ;1" are both true, while "01" or "yes" is false.
bool userparamflag(const StringList& params, std::string_view key) {
  return userparamtext(params, key) == "1";
}

int userparamint(const StringList& params, std::string_view key) {
  return texttoint(userparamtext(params, key));
}

// 62.5 rounds to 62 and 63.5 to 64. A value of 0.5 rounds to 0 and therefore comes back as the
// empty text, just like a missing one.
std::string userparammmof(const std::string& value) {
  const double mm = texttohundredths(userparamtextof(value)) / 100.0;
  const int whole = static_cast<int>(std::nearbyint(mm));  // the default mode: halves to even
  return whole == 0 ? std::string() : inttotext(whole);
}

std::string userparammm(const StringList& params, std::string_view key) {
  return userparammmof(userparamraw(params, key));
}

void userparampair(const StringList& params, std::string_view key, std::string& right,
                   std::string& left) {
  // Decoding comes before the search for ";", so an encoded separator splits too: "65%3B63" gives
  // right 65 and left 63.
  const std::string value = urldecode(userparamraw(params, key));
  if (!value.empty()) {
    const std::size_t semi = value.find(';');
    if (semi == std::string::npos) {
      right = value;
      left = value;
    } else {
      right = value.substr(0, semi);
      // An empty half is stored as empty: "65;" clears left. The earlier contents survive only
      // when the whole value is empty.
      left = value.substr(semi + 1);
      if (trimmed(left) == "~") left = right;
    }
  }
  right = trimmed(right);
  left = trimmed(left);
}

namespace {

// 65.00 and 65. give 65; 65.50 stays.
std::string dropzerofraction(const std::string& half) {
  const std::size_t dot = half.find('.');
  if (dot == std::string::npos) return half;
  // The fraction is judged as a whole number: "05" reads as 5, so 65.05 stays. A bare ".00" has
  // nothing before its dot and becomes the empty text.
  if (texttoint(half.substr(dot + 1)) != 0) return half;
  return half.substr(0, dot);
}

}  // namespace

void userparamlistpair(const StringList& params, std::string_view key, bool decode,
                       std::string& right, std::string& left, bool dropzero) {
  std::string value = userparamraw(params, key);
  if (decode) value = urldecode(value);
  if (!value.empty()) {
    splitpair(value, right, left);
    right = trimmed(right);
    left = trimmed(left);
    if (left == "~") left = right;
  }
  right = trimmed(right);
  left = trimmed(left);
  // This stands outside the test for an empty value, so fields the caller brought along are
  // shortened too: a right of 65.00 becomes 65 even when the key is missing.
  if (dropzero) {
    right = dropzerofraction(right);
    left = dropzerofraction(left);
  }
}

// Unlike the pair readers, a missing key clears both sides, because the empty value has no ";" and
// is copied to each.
void userparamchoice(const StringList& params, std::string_view key, std::string& right,
                     std::string& left, std::string& any) {
  const std::string value = userparamraw(params, key);
  const std::size_t semi = value.find(';');
  if (semi == std::string::npos) {
    right = value;
    left = value;
  } else {
    right = value.substr(0, semi);
    left = value.substr(semi + 1);
  }
  any = trimmed(right.empty() ? left : right);
}

// Short and long codes end in one spelling: "2" and "11" both give "11", "4" and "41" both give
// "41". A number outside the cases, such as 5, is passed on as it was written.
std::string userparamordertype(const std::string& raw, const std::string& current) {
  if (raw.empty()) return current;
  switch (texttoint(raw)) {
    case 0: return "0";
    case 1: return "1";
    case 2: case 11: return "11";
    case 3: case 21: return "21";
    case 4: case 41: return "41";
    case 51: return "51";
    default: return raw;
  }
}

// No current type is handed in here, so an empty value needs a fixed answer.
std::string userparamlistordertype(const std::string& raw) {
  if (raw.empty()) return "0";
  switch (texttoint(raw)) {
    case 0: return "0";
    case 1: return "1";
    case 2: return "11";
    case 3: return "21";
    case 4: return "41";
    default: return raw;
  }
}

// ---- The parameter store -------------------------------------------------------------------------

std::string findvaluefromuserparams(const tQZRDatadefn& q, const std::string& tagstr) {
  if (!q.Usersessiondata || !q.Usersessiondata->UserParams) return std::string();
  return userparamraw(*q.Usersessiondata->UserParams, tagstr);
}

std::string UserParamsAsString(const tQZRDatadefn& q) {
  if (!q.Usersessiondata || !q.Usersessiondata->UserParams) return std::string();
  std::string result;
  for (const std::string& line : *q.Usersessiondata->UserParams) {
    const std::size_t eq = line.find('=');
    // The name keeps its "=" so that it can be written back unchanged. A line without "=" has an
    // empty name and is encoded whole as a value.
    const std::string name = eq == std::string::npos ? std::string() : line.substr(0, eq + 1);
    const std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
    // The test looks at the name alone: "Password=" and "bypass=" are dropped, while a value
    // containing "pass" stays.
    if (posnocase("pass", name) > 0) continue;
    // The separator depends on what has been written so far, not on the line's position, so the
    // query still starts with "?" when the first lines were left out.
    result += result.empty() ? "?" : "&";
    result += name + urlencode(value, false, false);
  }
  return result;
}

namespace {

// The names of the inbox files matching the mask, in name order.
std::vector<std::string> inboxfiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error-code forms keep a missing or unreadable folder from throwing; the result is then an
  // empty list. A failure while walking ends the loop with the names found so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (platform::matchesmask(name, mask)) names.push_back(name);
  }
  // Directory order is unspecified, so sorting makes the choice of the first file repeatable.
  // Names compare as text: "x-10.url" comes before "x-2.url".
  std::sort(names.begin(), names.end());
  return names;
}

// Every line of a ".filesurl" file becomes a ".url" file of its own, named after it with "-"
// and a number: the first number from 1 up whose name is free, so orders of an earlier file of
// the same name that still wait are never overwritten. The file is deleted once split; lines
// that could not be written stay in it for the next scan. A file that cannot be read is
// kept, so its orders wait for the next scan.
void splitfilesurl(tQZRDatadefn& q, const std::string& inbox, const std::string& name) {
  q.addsessionlog("Decode URL:" + inbox + name);
  std::string bytes, error;
  try {
    bytes = readfileansi(inbox + name);
  } catch (const FileOpenError& e) {
    q.addsessionlog("Cannot read " + inbox + name + " " + e.what() + " (kept)");
    return;
  }
  // A UTF-8 byte order mark would otherwise become part of the first parameter name of the first
  // order.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  StringList lines;
  lines.SetText(bytes);
  const std::string base = inbox + filenamenoext(name);
  std::string unwritten;
  // The number runs on across the lines: with "a-1.url" already waiting, the two lines of
  // "a.filesurl" go to "a-2.url" and "a-3.url". After a failed write it is not advanced, so the
  // next line tries the same name.
  int number = 1;
  for (int n = 1; n <= lines.Count(); ++n) {
    while (platform::fileexists(base + "-" + inttotext(number) + ".url")) ++number;
    const std::string target = base + "-" + inttotext(number) + ".url";
    if (platform::writefileatomic(target, lines[n - 1] + "\r\n", &error)) {
      ++number;
    } else {
      q.addsessionlog("Cannot write " + target + " " + error);
      unwritten += lines[n - 1] + "\r\n";
    }
  }
  // The source file goes only when all its lines have been written. Otherwise it is cut down to
  // the unwritten ones, so that orders already split off are not produced a second time.
  if (unwritten.empty()) {
    (void)deletefile(inbox + name);
  } else if (!platform::writefileatomic(inbox + name, unwritten, &error)) {
    q.addsessionlog("Cannot write " + inbox + name + " " + error + " (kept whole)");
  }
}

}  // namespace

// Needs the data module, the session record and its parameter list to exist; none of them is
// tested here.
void scanuserparamsinbox(tQZRDatadefn& q) {
  const std::string inbox = addslash(addslash(q.dataobj->filesfolder) + "inbox");
  q.dataobj->InBoxfolder = inbox;
  // The flag is set before the work, so a file that fails is not tried again by this object.
  // Splitting must precede the "*.url" listing below, which then finds the new files in the same
  // scan.
  if (!q.Autoflags.URLScan) {
    q.Autoflags.URLScan = true;
    for (const std::string& name : inboxfiles(inbox, "*.filesurl")) splitfilesurl(q, inbox, name);
  }
  StringList& store = *q.Usersessiondata->UserParams;
  const std::vector<std::string> orders = inboxfiles(inbox, "*.url");
  // Cleared before the test for files, so the parameters of the previous order do not linger when
  // the inbox is empty.
  store.Clear();
  if (orders.empty()) {
    q.addsessionlog("No files ");
    q.Autoflags.ScanMode = false;
    q.Autoflags.CloseRequest = true;
    return;
  }
  q.Autoflags.ScanFilename = inbox + orders.front();
  q.addsessionlog("Auto scan" + q.Autoflags.ScanFilename);
  StringList lines;
  loadlist(lines, q.Autoflags.ScanFilename);
  // An empty order file leaves the store empty with scan mode still on. The split at "&" happens
  // on the undecoded text, so a "%26" inside a value does not break it apart.
  if (lines.Count() > 0) splitline(lines[0], store, '&');
}

// ---- Range lookup ------------------------------------------------------------------------------

void findlensdecentration(tQZRDatadefn& q, const std::string& lenscode, int& fitth, int& fittv,
                          int& definset, bool& availableinfinishedonly, std::string& defadd,
                          double& rxstep, bool& planoonly) {
  // All results but rxstep are reset first, so an unknown code or an early failure leaves defined
  // values.
  fitth = 0;
  fittv = 0;
  definset = 0;
  defadd.clear();
  planoonly = false;
  availableinfinishedonly = false;
  // Records how far the lookup got, with the positions in use; it is written to the log if
  // something throws. Results set before that point are kept.
  std::string marker = "A";
  try {
    tdataobj& d = *q.dataobj;
    const std::string code = upperfixed(trimmed(lenscode), static_cast<int>(trimmed(lenscode).size()), ' ');
    const int at = d.rangehashedlist.IndexOfName(code);
    marker = code + padint6(at) + padint6(d.rangehashedlist.Count());
    if (at < 0) {
      q.addsessionlog("No range data for " + code);
      return;
    }
    const std::string positions = d.rangehashedlist.ValueFromIndex(at);
    StringList list;
    splitnonempty(positions, ';', list);
    marker = "B";
    if (list.Count() == 0) return;
    rangesdetaildefn r;
    const int first = texttoint(list[0]);
    marker = "C" + padint6(first);
    r.rangesdecode(d.rangedatalist.Strings(first));
    fitth = texttohundredths(r.infitth);
    fittv = texttohundredths(r.infittv);
    definset = texttohundredths(r.ininset);
    // An addition is preset only when the range offers a single one. The two limits are compared
    // as text, so they must be written alike.
    if (r.inlowadd1 == r.inuppadd1) defadd = r.inlowadd1;
    availableinfinishedonly = r.inrangetype == "F";
    // Stops at the first line of another type: with F, F, S, F the third line is the last one
    // decoded. A negative position is logged and r keeps the line before it.
    for (int i = 1; availableinfinishedonly && i < list.Count(); ++i) {
      marker = "D" + padint6(i) + padint6(list.Count());
      const int pos = texttoint(list[i]);
      if (pos < 0)
        q.addsessionlog("Range data look up error " + padint6(pos) + " " + padint6(i) + " " + positions);
      else
        r.rangesdecode(d.rangedatalist.Strings(pos));
      availableinfinishedonly = r.inrangetype == "F";
    }
    // From here r is the last line decoded, not necessarily the first. A blank step sets 0, but
    // one that is empty after cleaning leaves the caller's rxstep alone.
    if (!trimmed(r.inpowerstep).empty()) {
      const std::string step = r.cleanpowerstep();
      if (!step.empty()) rxstep = texttofloat(step);
    } else {
      rxstep = 0;
    }
    planoonly = r.inprism == "~";
  } catch (const std::exception& e) {
    q.addsessionlog("Findlensdecentration " + std::string(e.what()) + " " + marker);
  }
}

// ---- Shape pictures --------------------------------------------------------------------------------

namespace {
// A static inside the function is built at first use, so the hook can be installed during start-up
// whatever the order in which other units are initialised.
userparamsjpegfunction& jpeghook() {
  static userparamsjpegfunction hook;
  return hook;
}
}  // namespace

// Installing an empty function removes the drawing again.
void setuserparamsjpeghook(userparamsjpegfunction hook) { jpeghook() = std::move(hook); }

bool makeuserparamsjpeg(tradiilist& shape, int width, int height, std::string& jpegfilename) {
  // Calling an empty std::function would throw, so its absence is reported as false instead.
  if (!jpeghook()) return false;
  return jpeghook()(shape, width, height, jpegfilename);
}

// ---- Safe names ------------------------------------------------------------------------------------

std::string userparamsafename(const std::string& name) { return safename(name, false); }

// Just the last dot can survive: "a.tar.gz" gives "a_tar.gz". A leading or trailing dot does not
// count as an extension, so ".oma" gives "_oma" and "a." gives "a_"; "a.o-b" is cleaned whole to
// "a_o_b".
std::string userparamsafefilename(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
    const std::string ext = name.substr(dot + 1);
    if (safename(ext, false) == ext) return safename(name.substr(0, dot), false) + "." + ext;
  }
  return safename(name, false);
}
