/*
 * Brings an account's tracking file (.TRK in the tracking folder) into its order rows: the
 * reference of each line is matched to one of the account's orders, whose status, received date
 * and raw line are then updated. The exports of two labs are first rewritten in place as the
 * comma-separated lines the import reads, and queries from a .err file are appended. References
 * are matched against a list built once per run. Lines without an order go to a .NFT file, and the
 * tracking file is deleted only when the changes were written. Two smaller entries fill the
 * session's job list from such a file without the database, and cancel a single order.
 */
#include "jobs/trackingimport.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "jobs/QZRDataMod.h"
#include "jobs/jobslistobj.h"
#include "jobs/jobstatus.h"
#include "jobs/qzrorder.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/datetime.h"
#include "platform/sqlcollation.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"
#include "base/caughtexception.h"

namespace {

using platform::trimmed;

// Characters from..from+count-1 (1-based); what lies beyond the text is left out.
std::string copy(const std::string& s, int from, int count) {
  // substr throws when the start lies past the end, so a text that is too short is answered here
  // with an empty one: position 9 of a six-character date gives "".
  if (from < 1 || count <= 0 || static_cast<std::size_t>(from) > s.size()) return std::string();
  return s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
}

// pos is 1-based, and a position outside the text answers false, so "no digit follows" also holds
// where the text ends. The cast is needed because isdigit is undefined for negative char values.
bool isdigitchar(const std::string& s, int pos) {
  return pos >= 1 && static_cast<std::size_t>(pos) <= s.size() &&
         std::isdigit(static_cast<unsigned char>(s[static_cast<std::size_t>(pos - 1)]));
}

// References compare as the order store's server compares its keys: by the lab tables' fold
// ("Réf1", "RÉF1" and "REF1" are one reference under latin1_swedish_ci).
std::string referencekey(const std::string& s) { return platform::LabKeyFold()->TextKey(s); }

bool sametext(const std::string& a, const std::string& b) {
  return platform::LabKeyFold()->SameText(a, b);
}

// Tab-separated columns, every column kept (a trailing empty one too).
std::vector<std::string> tabcolumns(const std::string& line) {
  std::vector<std::string> cols;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // Two tabs side by side give an empty column. The converters check for an exact count (12 or
    // 8) and read by position, so no column may be dropped.
    cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return cols;
}

std::string withoutcolons(std::string s) {
  std::erase(s, ':');
  return s;
}

// "12:34:56" becomes "123456"; a text that is not six characters long without its colons is
// replaced by timehhnnss().
std::string timefield(const std::string& text) {
  const std::string t = withoutcolons(text);
  return t.size() == 6 ? t : timehhnnss();
}

// An Omega date column: a letter and yymmdd followed by two more characters; otherwise now.
platform::TDateTime omegadate(const std::string& column) {
  // "D24031512" leaves "24031512", whose first six characters "240315" are the date. substr(1)
  // would throw on an empty column, hence the test before it.
  const std::string d = column.empty() ? std::string() : column.substr(1);
  return d.size() == 8 ? yymmddtodate(d.substr(0, 6)) : platform::now();
}

bool fileexists(const std::string& name) {
  // With the error_code an unreadable path counts as no file instead of throwing; a folder of that
  // name does not count either.
  std::error_code ec;
  return std::filesystem::is_regular_file(name, ec);
}

void removefile(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(name, ec);
}

// The exact value of a plain decimal number as text: "-" for a negative one, the whole digits
// without leading zeros ("0" when none are left), then "." and the decimal digits without
// trailing zeros when any are left. "," and "." both mark the decimal part. False for anything
// else, an empty text or one without a digit among them.
bool numericvalue(const std::string& text, std::string& value) {
  // The number is compared as text, so long numbers neither overflow nor lose digits. "+007,50"
  // gives "7.5": the sign is skipped, then the leading zeros, then the trailing zero of the
  // decimals.
  const std::string s = trimmed(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t wholestart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  const std::size_t wholeend = i;
  std::size_t fracstart = i, fracend = i;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    fracstart = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    fracend = i;
  }
  // Anything left over ("12a") or no digit at all ("-", ".") is refused, while ".5" and "5." pass.
  if (i != s.size() || (wholeend == wholestart && fracend == fracstart)) return false;
  std::size_t w = wholestart;
  while (w < wholeend && s[w] == '0') ++w;
  while (fracend > fracstart && s[fracend - 1] == '0') --fracend;
  value.assign(s, w, wholeend - w);
  if (value.empty()) value = "0";
  if (fracend > fracstart) value += "." + s.substr(fracstart, fracend - fracstart);
  // Zero carries no sign, so "-0,0" and "0" give the same value.
  if (negative && value != "0") value.insert(0, "-");
  return true;
}

}  // namespace

// Equal ignoring case; with numeric matching also two numbers of the same exact value, unless
// x is the reference of the line's last second choice.
bool trackmatch(const std::string& x, const std::string& y, bool allownumeric, const std::string& R) {
  if (sametext(x, y)) return true;
  // R is the entry the scan took last as second choice. Once that was x's own text, an entry equal
  // only by number must not displace it: with R "12", x "12" no longer matches "012".
  if (!allownumeric || sametext(x, R)) return false;
  std::string vx, vy;
  return numericvalue(x, vx) && numericvalue(y, vy) && vx == vy;
}

tracklist::tracklist(const StringList& Llines) {
  StringList parts;
  for (const std::string& entry : Llines) {
    splitline(entry, parts, ';');
    L.push_back({entry, listitem(parts, 0), listitem(parts, 1), listitem(parts, 2)});
    // emplace keeps the first of several entries with the same folded reference, as a scan from
    // the top would.
    byreference.emplace(referencekey(L.back().Lr), static_cast<int>(L.size()) - 1);
  }
}

// The whole reference is looked up in the index first. Failing that, the list is scanned from the
// top: a match of the whole reference or of both halves ends the scan, while weaker matches are
// only remembered, because a later entry may still match in full.
int tracklist::find(const trackreference& r, StringList& runlog) const {
  const auto named = byreference.find(referencekey(r.W));
  if (named != byreference.end()) return named->second;
  int second = -1, third = -1, fourth = -1;
  std::string R;
  for (int k = 0; k < static_cast<int>(L.size()); ++k) {
    const entry& e = L[static_cast<std::size_t>(k)];
    if (trackmatch(r.W, e.Lr, false, R)) {
      runlog.Add("0 " + r.W + " " + e.Lr + " " + e.Lj);
      return k;
    }
    // "123-45" is split into A "123" and B "45" and fits the entry with reference "123" and job
    // number "45"; the next test takes the halves the other way round.
    if (trackmatch(r.A, e.Lr, false, R) && trackmatch(r.B, e.Lj, false, R)) {
      runlog.Add("1 " + r.A + " " + e.Lr + " " + r.B + " " + e.Lj);
      return k;
    }
    if (trackmatch(r.B, e.Lr, false, R) && trackmatch(r.A, e.Lj, false, R)) {
      runlog.Add("2 " + r.B + " " + e.Lr + " " + r.A + " " + e.Lj);
      return k;
    }
    // Both halves are tried, each noted in the run log; the later one decides.
    if (trackmatch(r.A, e.Lr, true, R)) {
      second = k;
      R = e.Lr;
      runlog.Add("3 " + r.A + " " + e.Lr);
    }
    if (trackmatch(r.B, e.Lr, true, R)) {
      second = k;
      R = e.Lr;
      runlog.Add("4 " + r.B + " " + e.Lr);
    }
    // A job number of 0 counts as none and is not compared, otherwise entries without a number
    // would match references without one.
    if (r.Na != 0 && texttojobnumber(e.Lj) == r.Na) third = k;
    if (r.Nd != 0 && third <= 0 && fourth <= 0 && texttojobnumber(e.Lj) == r.Nd) fourth = k;
  }
  // Weaker matches in order of preference: one half equal to a reference, then the job number in
  // A, then the number before A's dash. When none fits, the result is -1, which the import treats
  // as not found.
  if (second >= 0) return second;
  if (third >= 0) return third;
  return fourth;
}

namespace {

// The session's job list item of the order just written gets its status and received date.
void refreshjoblistitem(tQZRDatadefn& q, const std::unordered_map<std::string, int>& jobindex,
                        const tdborderrec& row) {
  try {
    if (!q.JobsEnteredlist) return;
    const auto it = jobindex.find(row.getjobnum());
    // An order that is not in the session's list is skipped. The positions were taken once before
    // the import's loop, so the list must not be reordered while it runs.
    if (it == jobindex.end()) return;
    TJobslistobj& jl = *q.JobsEnteredlist;
    // The list works on one decoded item at a time: without this call encodeitem would write
    // another item's fields over this one.
    jl.DecodeItem(it->second);
    jl.astatus = inttotext(row.OrderStatus);
    jl.areceived = row.ReceivedDate;
    jl.encodeitem(it->second);
  } catch (...) {
    // The list is a convenience for the screens; the order row is what counts.
    logcaughtexception("Job list item of " + row.getjobnum());
  }
}

}  // namespace

// The path ends in a slash, so callers append the file name directly. It is empty without a data
// object, and callers stop on that.
std::string trackingfolder(tQZRDatadefn& q) {
  if (!q.dataobj) return std::string();
  return addslash(addslash(q.dataobj->filesfolder) + "tracking");
}

bool safetrackname(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A separator would make the name point into another folder. The explicit length 3 keeps the NUL
  // in the set, where a plain C string would end before it.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

trackreference splittrackreference(const std::string& W) {
  trackreference r;
  r.W = W;
  r.A = W;
  // A ";" wins over a "-" wherever it stands, so A can still hold a dash afterwards. A blank
  // splits only when something follows it.
  std::size_t p = W.find(';');
  if (p == std::string::npos) p = W.find('-');
  if (p == std::string::npos) {
    const std::size_t blank = W.find(' ');
    if (blank != std::string::npos && blank + 1 < W.size()) p = blank;
  }
  if (p != std::string::npos) {
    r.A = W.substr(0, p);
    r.B = W.substr(p + 1);
  }
  // Six digits followed by something else are taken as the number and the rest moves to the front
  // of B: "123456A;7" gives A "123456" and B "A 7". Seven digits in a row stay whole.
  if (r.A.size() >= 7 && isnumeric(r.A.substr(0, 6)) && !isdigitchar(r.A, 7)) {
    r.B = r.A.substr(6) + " " + r.B;
    r.A = r.A.substr(0, 6);
  } else {
    const std::size_t dash = r.A.find('-');
    const int pos = dash == std::string::npos ? 0 : static_cast<int>(dash) + 1;
    // The same for at least four digits before a dash that no digit follows: "12345-x;7" gives A
    // "12345" and B "x 7". pos is the dash's 1-based place, so substr(pos) starts just after it.
    if (pos >= 5 && isnumeric(copy(r.A, 1, pos - 1)) && !isdigitchar(r.A, pos + 1)) {
      r.B = r.A.substr(static_cast<std::size_t>(pos)) + " " + r.B;
      r.A = copy(r.A, 1, pos - 1);
    } else {
      // With a digit after the dash A stays whole and the number before it is kept as a last
      // resort for the match: "12345-6;7" leaves A "12345-6" and Nd 12345.
      r.Nd = pos == 0 ? 0 : texttojobnumber(copy(r.A, 1, pos - 1));
    }
  }
  r.Na = texttojobnumber(r.A);
  return r;
}

// Gives yymmdd from a day-first date, told apart by length and slash: "15032024", "15/03/24",
// "150324" and "15/03/2024" all become "240315".
std::string trackdate(const std::string& f) {
  if (f.size() == 8 && f.find('/') == std::string::npos) return copy(f, 7, 2) + copy(f, 3, 2) + copy(f, 1, 2);
  if (f.size() == 8) return copy(f, 7, 2) + copy(f, 4, 2) + copy(f, 1, 2);
  if (f.size() == 6) return copy(f, 5, 2) + copy(f, 3, 2) + copy(f, 1, 2);
  return copy(f, 9, 2) + copy(f, 4, 2) + copy(f, 1, 2);
}

bool convertomegatrack(const std::string& Account, const std::string& F) {
  StringList exportlines, converted;
  loadlist(exportlines, F);
  for (const std::string& line : exportlines) {
    const std::vector<std::string> c = tabcolumns(line);
    // Other accounts' rows and rows of another shape are dropped; the account must match exactly,
    // case included.
    if (c.size() == 12 && c[3] == Account) {
      const std::string& state = c[6];
      // The state's first letter is turned into the import's letters: "S" becomes "Z" (status 99)
      // and "X" becomes "!" (13). Other letters pass as they are with status 1, and an empty state
      // counts as "P".
      std::string letter = "P";
      int status = 1;
      if (!state.empty()) {
        letter = state.substr(0, 1);
        if (letter == "S") {
          letter = "Z";
          status = 99;
        } else if (letter == "X") {
          letter = "!";
          status = 13;
        }
      }
      std::string t;
      addfielddefault(t, c[4]);
      addfielddefault(t, c[1]);
      addfielddefault(t, letter);
      // This fourth field is what the import stores as received date. A TDateTime counts days, so
      // it lies three days after the date in c[7].
      addfielddefault(t, datetoddmmyyyy(omegadate(c[7]) + 3.0));
      addfielddefault(t, jobstatustext(status));
      addfielddefault(t, datetoddmmyy(omegadate(c[8])));
      addfielddefault(t, timefield(c[9]));
      addfielddefault(t, "N");
      addfielddefault(t, "N");
      converted.Add(t);
    }
  }
  // The export is replaced by what it held for the account, which may be nothing.
  if (!exportlines.Empty()) savelist(converted, F);
  return converted.Count() > 0;
}

bool convertrheintrack(const std::string& F) {
  StringList exportlines, converted;
  loadlist(exportlines, F);
  // The first two lines of the export are skipped, whatever they hold.
  for (int i = 2; i < exportlines.Count(); ++i) {
    const std::vector<std::string> c = tabcolumns(exportlines[i]);
    if (c.size() != 8) continue;
    // Only these two exact texts close an order; any other state becomes "P", which has no case of
    // its own in UpdateTracking.
    const std::string letter = c[4] == "Order shipped" ? "Z" : c[4] == "Order cancelled" ? "!" : "P";
    // An ISO date yyyy-mm-dd...; a date that cannot be read is today.
    const std::string& iso = c[7];
    // "2024-03-15T10:00" is read by position as 2024, 3 and 15, so what follows the day does not
    // matter.
    platform::TDateTime d = 0;
    if (!platform::tryencodedate(texttoint(copy(iso, 1, 4)), texttoint(copy(iso, 6, 2)), texttoint(copy(iso, 9, 2)), d))
      d = platform::now();
    std::string t;
    addfielddefault(t, c[3]);
    addfielddefault(t, c[1]);
    addfielddefault(t, letter);
    addfielddefault(t, datetoddmmyyyy(d));
    addfielddefault(t, c[4]);
    addfielddefault(t, datetoddmmyyyy(d));
    addfielddefault(t, timefield(c[6]));
    addfielddefault(t, "N");
    addfielddefault(t, "N");
    converted.Add(t);
  }
  savelist(converted, F);
  return converted.Count() > 0;
}

void addtrackqueries(tQZRDatadefn& q, const std::string& E, const std::string& F) {
  StringList queries, lines, values;
  loadlist(queries, E);
  loadlist(lines, F);
  const std::string query = q.getmess("Query");
  for (const std::string& line : queries) {
    // A query line may have fewer than three values; it is filled up with empty ones because all
    // three are read below.
    splitstrict(',', line, values);
    while (values.Count() < 3) values.Add("");
    std::string t;
    addfielddefault(t, values[0]);
    addfielddefault(t, "");
    // Like "P", the letter "0" has no case of its own in UpdateTracking.
    addfielddefault(t, "0");
    addfielddefault(t, values[1]);
    addfielddefault(t, query);
    addfielddefault(t, values[1]);
    addfielddefault(t, values[2]);
    addfielddefault(t, "N");
    addfielddefault(t, "N");
    lines.Add(t);
  }
  savelist(lines, F);
}

bool UpdateTracking(tQZRDatadefn& q, const std::string& Account) { return UpdateTracking(q, Account, Account); }

bool UpdateTracking(tQZRDatadefn& q, const std::string& Account, const std::string& TrackName) {
  q.addsessionlog("Find list of jobs");
  std::string name = trimmed(TrackName);
  if (name.empty()) name = Account;
  const std::string T = trackingfolder(q);
  if (T.empty()) return false;
  // The name goes straight into the paths of the files read, written and deleted below, so it is
  // checked before the first of them is built.
  if (!safetrackname(name)) {
    q.addsessionlog("Tracking name refused: " + name);
    return false;
  }
  const std::string F = T + name + ".TRK";
  if (!fileexists(F)) return false;
  TQZRDataModule* dm = QZRDataModule;
  if (!dm) return false;

  // The account's orders.
  // Without the database the file stays for the next import.
  if (!dm->RestoreConnection()) {
    q.addsessionlog("No database for tracking file " + F);
    return false;
  }
  dm->Readfirstjob(Account, -1);
  if (!dm->DBOrder) {
    q.addsessionlog("No orders table for tracking file " + F);
    return false;
  }
  TDBorder& o = *dm->DBOrder;
  StringList Llines;
  o.findlistofreferencesforaccount(Account, Llines);
  const tracklist L(Llines);
  std::unordered_map<std::string, int> jobindex;
  bool rowsnotwritten = false;  // a refused row keeps the file for the next import
  if (q.JobsEnteredlist) {
    TJobslistobj& jl = *q.JobsEnteredlist;
    for (int i = 0; i < jl.Count(); ++i) {
      jl.DecodeItem(i);
      // The key is trimmed because the lookup uses the order's plain job number; of two items with
      // the same number the first is kept.
      jobindex.emplace(trimmed(jl.anum), i);
    }
  }

  // The two labs whose own exports arrive in place of tracking lines.
  const std::string lab = q.Usersessiondata ? q.Usersessiondata->Labname : std::string();
  // The lab's name only has to contain the word, in upper or lower case.
  if (posnocase("Omega", lab) > 0) {
    q.addsessionlog(convertomegatrack(Account, F) ? "Omega tracking file = " + F : "Failed to convert Omega track = " + F);
  } else if (posnocase("Rhein", lab) > 0) {
    q.addsessionlog(convertrheintrack(F) ? "Rhein tracking file = " + F : "Failed to convert Rhein track = " + F);
  } else {
    q.addsessionlog("Tracking file = " + F);
  }
  const std::string E = T + name + ".err";
  // The queries are added after the conversion: their comma lines have no tab columns, so a
  // converter running later would drop them.
  if (fileexists(E)) addtrackqueries(q, E, F);

  StringList lines, fields, runlog, notfound;
  loadlist(lines, F);
  // Changes are gathered and written in groups: until the count is reached, flush in the loop
  // leaves them pending.
  o.flushcount = 100;
  q.addsessionlog(inttotext(lines.Count()) + " records in tracking");
  for (const std::string& line : lines) {
    splitline(line, fields, ',');
    if (fields.Count() <= 3) continue;
    runlog.Add(" " + line);
    const trackreference r = splittrackreference(fields[0]);
    const int k = L.find(r, runlog);
    if (k < 0) {
      notfound.Add(line);
      continue;
    }
    const tracklist::entry& e = L.L[static_cast<std::size_t>(k)];
    runlog.Add(e.line + " " + line);
    const std::string D = trackdate(fields[3]);
    // The order's key is the account in capitals, padded to 10 characters, followed by the entered
    // id or the reference, depending on how the store forms its order ids.
    const std::string K = upperfixed(Account, 10, ' ') + (o.UseEnteredasOrderid ? e.Le : uppertext(e.Lr));
    bool found = o.findrecord(K);
    if (found) {
      o.readrecord();
      // The row is compared with the key once more before it is changed, so that a find that lands
      // on another row does not put this line's status on the wrong order. Both sides are trimmed
      // because the key is padded.
      if (trimmed(o.orderrec.OrderId) != trimmed(K)) {
        q.addsessionlog("Incorrect orderid found " + K + "  " + o.orderrec.OrderId +
                        " AutoJobno: " + o.orderrec.getjobnum());
        found = false;
      }
    }
    if (!found) {
      q.addsessionlog("Not found " + K);
      notfound.Add(line);
      continue;
    }
    tdborderrec& row = o.orderrec;
    runlog.Add(row.getjobnum() + " " + K);
    // An order still at status 0 counts as 1 once a tracking line names it.
    int S = row.OrderStatus == 0 ? 1 : row.OrderStatus;
    const std::string letter = fields[2];
    if (letter == "Z") {
      S = 99;
    } else {
      if (letter == "?") S = 14;
      if (letter == "!") S = 13;
      // This test comes after the letters, so a text with "cancelled" turns a "?" line from 14
      // into 13.
      if (posnocase("CANCELLED", fields[4]) > 0) S = 13;
      // A line without "Z" takes a finished order back: at 99 with letter "P" it goes to 1, while
      // with "!" it is already 13 here.
      if (S == 99) S = 1;
    }
    bool changed = false;
    if (S != row.OrderStatus) {
      row.OrderStatus = S;
      runlog.Add("A");
      changed = true;
    }
    // The whole line is kept in the row, so a line that was imported before and changes nothing
    // else causes no write.
    if (line != row.Track_Data) {
      row.Track_Data = line;
      runlog.Add("B");
      changed = true;
    }
    if (D != row.ReceivedDate) {
      runlog.Add("C");
      row.ReceivedDate = D;
      changed = true;
    }
    if (changed) {
      q.addsessionlog("Update record " + row.OrderId + " " + inttotext(row.OrderStatus) + " " + row.ReceivedDate +
                      " " + row.Track_Data);
      o.updaterecord();
      if (!o.flush()) {
        q.addsessionlog("Update record " + row.OrderId + " not written: " + o.perrmess);
        // A change the server refuses leaves the store's log, so the last flush can succeed
        // without it. The flag remembers the failure, and the loop goes on with the other lines.
        rowsnotwritten = true;
      }
      refreshjoblistitem(q, jobindex, row);
    }
  }
  q.addsessionloglist(runlog);
  // With the count at 0 the flush writes everything still pending, however few changes are left.
  o.flushcount = 0;
  const bool written = o.flush() && !rowsnotwritten;
  if (!written) q.addsessionlog("Tracking updates not written: " + o.perrmess);

  // Every line that found no order is kept, even a single one, since F goes next.
  const std::string N = T + name + ".NFT";
  // The file of an earlier run is removed even when this run has nothing to put there, so old
  // lines are not taken for new ones.
  removefile(N);
  if (notfound.Count() >= 1) savelist(notfound, N);
  // A tracking file whose changes could not be written stays for the next import.
  if (written) removefile(F);
  (void)dm->DropConnection();
  return written;
}

void TrkToEnteredList(tQZRDatadefn& q, const std::string& Account) {
  const std::string T = trackingfolder(q);
  if (T.empty() || !safetrackname(Account) || !q.JobsEnteredlist) return;
  const std::string F = T + Account + ".TRK";
  if (!fileexists(F)) return;
  StringList lines, f;
  loadlist(lines, F);
  TJobslistobj& jl = *q.JobsEnteredlist;
  // The list is cleared only once the file is known to exist; without one the session keeps the
  // list it has.
  jl.clearlist();
  for (const std::string& line : lines) {
    splitline(line, f, ',');
    // The fields up to f[5] are read below, so shorter lines are passed over.
    if (f.Count() < 6) continue;
    const std::string letter = uppertext(f[2].substr(0, 1));
    const int status = letter == "A" ? 0 : letter == "Z" ? 99 : 1;
    // Both dates become yymmdd but come in different forms: "15/03/2024" for entered and "150324"
    // for received each give "240315".
    const std::string entered = copy(f[3], 9, 2) + copy(f[3], 4, 2) + copy(f[3], 1, 2);
    const std::string received = copy(f[5], 5, 2) + copy(f[5], 3, 2) + copy(f[5], 1, 2);
    std::string reference = f[0];
    // "S0001234" is listed as "1234".
    if (reference.starts_with("S000")) reference.erase(0, 4);
    jl.addtolist(0, reference, entered, received, Account, f[1], "", status, 0, 0, 0, "", "", "");
  }
  // DisplayList is a list of its own and would go on showing the old items without this copy.
  jl.DisplayList->Assign(*jl.jobslist);
}

void CancelOrder(tQZRDatadefn& q, const std::string& aAccount, const std::string& aReference) {
  // A blank reference would leave a key that names only the account and no order.
  if (trimmed(aReference).empty()) return;
  TQZRDataModule* dm = QZRDataModule;
  if (!dm) return;
  (void)dm->RestoreConnection();
  // Account and reference are padded to 10 and 30 characters, giving a key of fixed width.
  const std::string K = upperfixed(aAccount, 10, ' ') + upperfixed(aReference, 30, ' ');
  (void)dm->Readjob(K, "Cancel");
  if (!dm->DBOrder) return;
  TDBorder& o = *dm->DBOrder;
  if (!o.findrecord(K)) return;
  o.readrecord();
  // 13 is also the status the import gives a line with the letter "!".
  o.orderrec.OrderStatus = 13;
  o.updaterecord();
  // The caller gets no result: a failed write shows only in the session log, and an order that is
  // not found ends the call without a word.
  if (!o.flush()) q.addsessionlog("Cancel not written: " + K + " " + o.perrmess);
}
