// The stock engine's queries: inventory header rows by code, prefix, list or supplier;
// movements by any mix of conditions, by item or by date range; the movement report and the
// quantity issued since the last order. Every value reaches the server through the
// connection's quoting and LIKE prefixes keep only the wildcard the engine adds.
#include <algorithm>
#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "inventory/zyinventory.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;
using platform::SqlConnection;

namespace {

// The condition that `Datetime` lies in the two dates (yymmdd), both days included.
std::string daterange(const SqlConnection& c, const std::string& from, const std::string& to) {
  // The stamps are yymmddhhmmss, so the days are widened to their first and last second: 240105 to
  // 240106 becomes 240105000000 to 240106235959.
  return "(`DateTime` >= " + sql::str(c, from + "000000") + " and `DateTime` <= " +
         sql::str(c, to + "235959") + ")";
}

// Runs a selection on a table with no row limit of its own; false when it failed.
bool selectall(tmysqljartable& table,
               const std::function<std::string(const SqlConnection&)>& build) {
  // The limit belongs to the table object, which other reads share, so it is put back whether or
  // not the selection worked.
  const int saved = table.limitcount;
  table.limitcount = -1;
  const bool ok = zyrunsql(table, build);
  table.limitcount = saved;
  return ok;
}

bool hasrows(tmysqljartable& table) { return table.numberofrecords() > 0; }

// Capitals only: a lower-case letter does not count as a type, so callers that accept one must
// raise it first.
bool istypeletter(char ch) { return ch >= 'A' && ch <= 'Z'; }

// The loaded movements in key order (code, then time stamp).
std::vector<invtxdefn> loadedmoves(tzyinvtx& t) {
  // The rows are copied out because the table shows one at a time in t.d. Walking them moves the
  // table's current row.
  std::vector<invtxdefn> out;
  if (!t.TableOpen || t.numberofrecords() <= 0 || !t.gotofirst()) return out;
  do {
    t.readdata();
    out.push_back(t.d);
  } while (t.gotonext());
  // Only the code is compared. The time order within a code is the order in which the table walks
  // its rows, and the stable sort keeps it; addissue depends on that, since an order wipes out the
  // issues before it.
  std::stable_sort(out.begin(), out.end(), [](const invtxdefn& a, const invtxdefn& b) {
    return a.keycode < b.keycode;
  });
  return out;
}

void addissue(int& total, const invtxdefn& m) {
  if (m.txtype == u'I' || m.txtype == u'J') total += m.Qty;
  else if (m.txtype == u'O') total = 0;
}

}  // namespace

bool tInvenObj::readinvheader(const std::string& prodcode) {
  followunit();
  // A repeated question within the short time recentlyread allows is answered from memory, with
  // the rows of the earlier selection still in the table. The answer "not found" is remembered in
  // the same way.
  if (prodcode == lastreadinvenheadercode && recentlyread()) return lastreadinvenheaderresult;
  tzyinvheader* h = headerobj();
  if (!h) return false;
  // A new selection would drop the changes that could not be written.
  if (!h->forceflush()) return false;
  lastreadinvenheadercode = prodcode;
  const bool ran = selectall(*h, [&](const SqlConnection& c) {
    return "select * from inv_header where `Code` = " + sql::str(c, prodcode);
  });
  // False covers both a failed statement and an empty result, and either is remembered until the
  // time runs out.
  lastreadinvenheaderresult = ran && hasrows(*h);
  lastreadtime = platform::now();
  return lastreadinvenheaderresult;
}

// Selects every header whose code begins with prodcode and is true only when there is at least
// one. It shares the remembered code, result and time with readinvheader.
bool tInvenObj::readinvheaderforcode(const std::string& prodcode) {
  followunit();
  if (prodcode == lastreadinvenheadercode && recentlyread()) return lastreadinvenheaderresult;
  tzyinvheader* h = headerobj();
  if (!h) return false;
  // A new selection would drop the changes that could not be written.
  if (!h->forceflush()) return false;
  lastreadinvenheadercode = prodcode;
  lastreadtime = platform::now();
  const bool ran = selectall(*h, [&](const SqlConnection& c) {
    return "select * from inv_header where `Code` like " + sql::likeprefix(c, prodcode);
  });
  lastreadinvenheaderresult = ran && hasrows(*h);
  return lastreadinvenheaderresult;
}

// The prefix is added before the call, so the remembered code is the full "L-" form and not the
// bare one.
bool tInvenObj::readinvheaderforlenscode(const std::string& prodcode) {
  return readinvheaderforcode("L-" + prodcode);
}

bool tInvenObj::readinvheaderforSFlenscode(const std::string& prodcode) {
  return readinvheaderforcode("S-" + prodcode);
}

// Loads the headers of all listed codes, as whole codes or as beginnings of codes. Blank entries
// are removed from the caller's own list. True means that the selection ran; it may have found
// nothing.
bool tInvenObj::readinvheaderforcodes(StringList& prodcodelist, bool exactmatch) {
  // Running backwards keeps the indexes still to be visited valid after a Delete.
  for (int i = prodcodelist.Count() - 1; i >= 0; --i)
    if (platform::trimmed(prodcodelist[i]).empty()) prodcodelist.Delete(i);
  tzyinvheader* h = headerobj();
  // An empty list must stop here, as the condition built below would have nothing in it.
  if (!h || prodcodelist.Count() == 0) return false;
  if (!h->forceflush()) return false;
  // The rows are about to change while the remembered code does not; without this call a later
  // readinvheader for that code could give its old answer over the wrong rows.
  forceinvheaderreload();
  return selectall(*h, [&](const SqlConnection& c) {
    // Codes "A" and "B" give `Code` in('A','B') for an exact match, and otherwise `Code` like 'A%'
    // or `Code` like 'B%'.
    std::string cond;
    for (int i = 0; i < prodcodelist.Count(); ++i) {
      if (exactmatch) {
        cond += (i ? "," : "") + sql::str(c, prodcodelist[i]);
      } else {
        cond += (i ? " or " : "") + std::string("`Code` like ") +
                sql::likeprefix(c, prodcodelist[i]);
      }
    }
    if (exactmatch) cond = "`Code` in(" + cond + ")";
    return "Select * FROM inv_header WHERE (" + cond + ")";
  });
}

// Only the Supplier1 column is compared. True means that the selection ran, even if the supplier
// has no items.
bool tInvenObj::readinvheaderforsupplier(const std::string& suppliercode) {
  tzyinvheader* h = headerobj();
  if (!h) return false;
  // A new selection would drop the changes that could not be written.
  if (!h->forceflush()) return false;
  forceinvheaderreload();
  return selectall(*h, [&](const SqlConnection& c) {
    return "select * from inv_header where `Supplier1` = " + sql::str(c, suppliercode);
  });
}

// Each argument that is given narrows the selection, and one left empty adds no condition. With
// none given the whole movement table is read, up to the limit in the statement. The result tells
// whether the selection ran, not whether it found rows.
bool tInvenObj::readtx(char txtypech, int txnum, const std::string& txyymmdd,
                       const std::string& partcode, const std::string& fromdate,
                       const std::string& enddate) {
  tzyinvtx* t = txobj();
  if (!t) return false;
  return selectall(*t, [&](const SqlConnection& c) {
    std::vector<std::string> conds;
    if (!partcode.empty()) conds.push_back("(`Code` like " + sql::likeprefix(c, partcode) + ")");
    // A capital selects that one type and "+" the four types listed below; any other character
    // leaves the type open.
    if (istypeletter(txtypech))
      conds.push_back("(`TxType` = " + sql::str(c, std::string(1, txtypech)) + ")");
    else if (txtypech == '+')
      conds.push_back("(`TxType` in('I','R','C','J'))");
    // Zero or a negative number means any number.
    if (txnum > 0) conds.push_back("(`TxNum` = " + sql::num(txnum) + ")");
    // The date may be cut short, since it is matched as a beginning: "2401" takes every movement
    // of that month.
    if (!txyymmdd.empty())
      conds.push_back("(`DateTime` like " + sql::likeprefix(c, txyymmdd) + ")");
    // A range needs both ends; a single date is ignored.
    if (!fromdate.empty() && !enddate.empty()) conds.push_back(daterange(c, fromdate, enddate));
    std::string s = "Select * FROM inv_tx";
    for (std::size_t i = 0; i < conds.size(); ++i) s += (i ? " AND " : " WHERE ") + conds[i];
    // selectall lifts the table's own limit, so this one has to stand in the statement itself.
    return s + " LIMIT 500000";
  });
}

// Takes movements strictly later than the stamp, so one made at that very second is left out.
// Unlike readtx, it is true only when rows were found.
bool tInvenObj::readtxafter(const std::string& code, const std::string& txyymmddhhmmss) {
  tzyinvtx* t = txobj();
  if (!t) return false;
  const bool ran = selectall(*t, [&](const SqlConnection& c) {
    return "select * from inv_tx where `Code` like " + sql::likeprefix(c, code) +
           " and `DateTime` > " + sql::str(c, txyymmddhhmmss);
  });
  return ran && hasrows(*t);
}

// Type and number must both match exactly. The result is true even when there is no such movement.
bool tInvenObj::readtxfortxnum(char txid, int txnum) {
  tzyinvtx* t = txobj();
  if (!t) return false;
  return selectall(*t, [&](const SqlConnection& c) {
    return "select * from inv_tx where `TxType` = " + sql::str(c, std::string(1, txid)) +
           " and `TxNum` = " + sql::num(txnum);
  });
}

// The item reads below all end here once they have built their code. Unless both dates are given,
// movements of all dates are selected.
bool tInvenObj::readtxforprefix(const std::string& prefix, const std::string& startyymmdd,
                                const std::string& endyymmdd) {
  tzyinvtx* t = txobj();
  if (!t) return false;
  return selectall(*t, [&](const SqlConnection& c) {
    std::string s = "select * from inv_tx where `Code` like " + sql::likeprefix(c, prefix);
    if (!startyymmdd.empty() && !endyymmdd.empty())
      s += " and " + daterange(c, startyymmdd, endyymmdd);
    return s;
  });
}

bool tInvenObj::readtxrecords(const std::string& code, const std::string& dia,
                              const std::string& sph, const std::string& cyl,
                              const std::string& startyymmdd, const std::string& endyymmdd) {
  std::string sub;
  // Without a diameter no full code can be built, so the code is used in capitals as it was given
  // and the sphere and cylinder are ignored.
  const std::string prefix =
      platform::trimmed(dia).empty() ? uppertext(code) : MakeInvencode(code, dia, sph, cyl, sub);
  return readtxforprefix(prefix, startyymmdd, endyymmdd);
}

bool tInvenObj::readSFtxrecords(const std::string& code, const std::string& dia,
                                const std::string& base, const std::string& add,
                                const std::string& eye, const std::string& startyymmdd,
                                const std::string& endyymmdd) {
  std::string sub;
  // As with finished lenses, a blank diameter means that base, addition and eye play no part and
  // the given code is the whole prefix.
  const std::string prefix = platform::trimmed(dia).empty()
                                 ? uppertext(code)
                                 : MakeInvenSFcode(code, dia, base, add, eye, sub);
  return readtxforprefix(prefix, startyymmdd, endyymmdd);
}

bool tInvenObj::readCLtxrecords(const std::string& code, int base, int power, int add, int cyl,
                                int axis, const std::string& startyymmdd,
                                const std::string& endyymmdd) {
  std::string sub;
  // A base above zero asks for one exact lens; with zero or less the other measurements are
  // ignored and everything under the code is read.
  const std::string prefix =
      base > 0 ? MakeinvenCLcode(code, base, power, add, cyl, axis, sub) : uppertext(code);
  return readtxforprefix(prefix, startyymmdd, endyymmdd);
}

bool tInvenObj::readframetxrecords(const std::string& code, const std::string& eye,
                                   const std::string& dbl, const std::string& colcode,
                                   const std::string& startyymmdd, const std::string& endyymmdd,
                                   const std::string& consigncode) {
  std::string sub;
  const int eyesize = texttoint(eye);
  // Bridge and colour count only together with an eye size above zero; otherwise all sizes and
  // colours under the code are read.
  std::string prefix = eyesize > 0
                           ? MakeInvenFramecode(code, eyesize, texttoint(dbl), colcode, sub)
                           : uppertext(code);
  // Movements of consigned frames are found under the consignment code, a "*" and the frame code.
  // LIKE matches from the start of the code, so this part has to come first.
  if (!consigncode.empty()) prefix = consigncode + "*" + prefix;
  return readtxforprefix(prefix, startyymmdd, endyymmdd);
}

// A null atypelist means every type, whereas an empty one is answered with false before anything
// is sent.
bool tInvenObj::readtxbetweendates(const std::string& prefixstr, const std::string& startyymmdd,
                                   const std::string& endyymmdd, const StringList* atypelist) {
  tzyinvtx* t = txobj();
  if (!t) return false;
  // A type list holding no type selects nothing.
  if (atypelist && atypelist->Count() == 0) return false;
  return selectall(*t, [&](const SqlConnection& c) {
    std::string s = "Select * FROM inv_tx where ";
    // The condition for an empty prefix also gives the " and " parts below something to follow.
    s += prefixstr.empty() ? std::string("`Code` <> ''")
                           : "`Code` like " + sql::likeprefix(c, prefixstr);
    if (!startyymmdd.empty() && !endyymmdd.empty())
      s += " and " + daterange(c, startyymmdd, endyymmdd);
    if (atypelist) {
      std::string in;
      for (int i = 0; i < atypelist->Count(); ++i)
        in += (i ? "," : "") + sql::str(c, (*atypelist)[i]);
      s += " and `TxType` in(" + in + ")";
    }
    return s;
  });
}

// Fills alist with one delimited line for each movement found. When a time stamp is missing or the
// selection fails, the only line is a message; when nothing matches, the list stays empty. Both
// stamps are compared as given, with no widening to whole days: an end point of 240106 would miss
// a movement at 240106093000.
void tInvenObj::reporttx(const std::string& startpoint, const std::string& endpoint,
                         const StringList& atxtypes, StringList& alist) {
  alist.Clear();
  tzyinvtx* t = txobj();
  if (!t) return;
  if (startpoint.empty() || endpoint.empty()) {
    alist.Add("A report needs a start and an end time stamp");
    return;
  }
  // The type letters of every line (other characters ignored).
  std::string letters;
  // Each letter is kept once and in capitals: the lines "IR" and "i" give "IR". If no letter is
  // left, no type condition is added and all types are reported.
  for (int i = 0; i < atxtypes.Count(); ++i)
    for (char ch : uppertext(atxtypes[i]))
      if (istypeletter(ch) && letters.find(ch) == std::string::npos) letters += ch;
  const bool ran = selectall(*t, [&](const SqlConnection& c) {
    std::string s = "Select * FROM inv_tx WHERE (`DateTime` >= " + sql::str(c, startpoint) +
                    " and `DateTime` <= " + sql::str(c, endpoint) + ")";
    if (!letters.empty()) {
      std::string in;
      for (std::size_t i = 0; i < letters.size(); ++i)
        in += (i ? "," : "") + sql::str(c, std::string(1, letters[i]));
      s += " AND `TxType` in(" + in + ")";
    }
    return s;
  });
  if (!ran) {
    alist.Add(t->lasterrmess());
    return;
  }
  if (!hasrows(*t) || !t->gotofirst()) return;
  const std::string sep = platform::appformatsettings().listseparator;
  // Only the first character of the list separator is used, with a comma when the setting is
  // empty.
  const char delim = sep.empty() ? ',' : sep[0];
  do {
    t->readdata();
    // This refers to the table's row buffer and is not a copy, so the line must be complete before
    // the next readdata.
    const invtxdefn& m = t->d;
    std::string line;
    addfield(line, m.prodcode, delim);
    addfield(line, chartext(m.txtype), delim);
    addfield(line, inttotext(m.Txnum), delim);
    addfield(line, inttotext(m.Qty), delim);
    addfield(line, inttotext(m.NewLevel), delim);
    addfield(line, m.DateTime, delim);
    addfield(line, floattotextshort(m.Cost), delim);
    addfield(line, m.Reference, delim);
    addfield(line, m.Supplier, delim);
    addfield(line, m.OperatorID, delim);
    addfield(line, floattotextshort(m.Cost), delim);
    addfield(line, inttotext(m.Linenum), delim);
    alist.Add(line);
  } while (t->gotonext());
}

// Sums the issues since the last order for codes beginning with aprodcode. It sends no query and
// works on the movements already loaded, so one of the reads above must come first.
int tInvenObj::findissues(const std::string& aprodcode) {
  tzyinvtx* t = txobj();
  if (!t) return 0;
  const std::string key = uppertext(aprodcode);
  int total = 0;
  for (const invtxdefn& m : loadedmoves(*t)) {
    // The rows are sorted by code: those before the key are skipped, and the first one past it
    // that no longer begins with the key ends the search.
    if (m.keycode < key) continue;
    if (!samestart(uppertext(m.prodcode), key)) break;
    addissue(total, m);
  }
  return total;
}

// Works on the loaded movements as findissues does, but keeps a total for each code and puts it in
// alist under that code. The return value is always 0; the answer is the list.
int tInvenObj::findissuestolist(tnamevaluelist& alist) {
  alist.clear();
  tzyinvtx* t = txobj();
  if (!t) return 0;
  std::string code;
  int total = 0;
  auto store = [&] {
    // Codes whose total is zero are left out: with A I 3, A O, A I 2, B I 1, B O the list holds
    // only A with 2. The empty code is the state before the first row.
    if (!code.empty() && total != 0) (void)alist.setnamevalue(code, inttotext(total));
  };
  for (const invtxdefn& m : loadedmoves(*t)) {
    // A change of code closes the previous total, which works only because loadedmoves puts the
    // rows of one code together.
    if (m.prodcode != code) {
      store();
      code = m.prodcode;
      total = 0;
    }
    addissue(total, m);
  }
  // No change of code follows the last group, so it has to be stored here.
  store();
  return 0;
}
