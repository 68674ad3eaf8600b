#include "tables/zyinvtx.h"

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "db/jartables.h"
#include "platform/formatsettings.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "tables/zysqltext.h"
#include "tables/zytablehelpers.h"

namespace sql = platform::sql;

namespace {
using X = invtxdefn;

// The stamp one second after stamp (yymmddhhnnss).
std::string nextsecondstamp(const std::string& stamp) {
  return datetimetostamp(stamptodatetime(stamp) + 1.0 / 86400.0);
}
}  // namespace

const zytabledesc<invtxdefn> tzyinvtx::description{
    "inv_tx",
    {{"Code", sqltype("VARCHAR(52) NOT NULL DEFAULT ''"), zykey},
     {"TxType", sqlcharnull(1), &X::txtype},
     {"TxNum", sqltype("INT(10) NULL DEFAULT NULL"), &X::Txnum},
     {"Quantity", sqltype("INT(10) NULL DEFAULT NULL"), &X::Qty},
     {"NewLevel", sqltype("INT(10) NULL DEFAULT NULL"), &X::NewLevel},
     {"Cost", sqltype("FLOAT NULL DEFAULT NULL"), &X::Cost},
     {"Reference", sqlvarcharnull(50), &X::Reference},
     {"Supplier", sqlvarcharnull(10), &X::Supplier},
     {"TxId", sqlvarcharnull(42)},
     {"Operator", sqlvarcharnull(10), &X::OperatorID},
     {"DateTime", sqlvarcharnull(12)},
     {"Lineno", sqltype("INT(5) NULL"), &X::Linenum, zylater}},
    {zyindex("Index 2", {"TxId"}), zyindex("Index 3", {"TxNum"})}};

tzyinvtx::~tzyinvtx() {
  if (loglist) (void)closelog();
}

int tzyinvtx::fieldwidth(int column) {
  if (!cds || !cds->Active() || numberoffields() <= column) return 0;
  return cds->Field(column).Size;
}

bool tzyinvtx::openprimary(const std::string& dbname) {
  bool result = opencolumn(dbname, 0);
  codefieldlen = findcodefieldlen();
  supplierfieldlen = findsupplierfieldlen();
  if (result && (codefieldlen < codewidth || numberoffields() < currentcolumns ||
                 supplierfieldlen < supplierwidth || fieldwidth(8) < txidwidth)) {
    (void)altertable();  // the reopen shows what the upgrade achieved
    close();
    result = opencolumn(dbname, 0);
    codefieldlen = findcodefieldlen();
    supplierfieldlen = findsupplierfieldlen();
  }
  if (TableOpen && !hasindexon(*this, "DateTime") && !addopenindex("DatetimeIndex", "DateTime"))
    Quicklog("Datetime index not added " + lasterrmess());
  if (cds) cds->UpdateMode = platform::SqlWhereMode::KeyOnly;
  discarderrors = true;
  setforlogging();
  changeloglistflushsize = 10;
  lastprodcodeadded.clear();
  lastdatetimeadded.clear();
  writelogging = false;
  return result;
}

bool tzyinvtx::altertable() {
  StringList amend;
  if (codefieldlen < codewidth) amend.Add("Code=`Code` VARCHAR(52) NOT NULL DEFAULT ''");
  if (supplierfieldlen < supplierwidth) amend.Add("Supplier=`Supplier` VARCHAR(16) NULL");
  // A movement id of up to 42 characters must be kept whole: the reading relies on it.
  if (numberoffields() > 8 && fieldwidth(8) < txidwidth) amend.Add("TxId=`TxId` VARCHAR(42) NULL");
  if (amend.Count() > 0 && !Amendfields(amend)) Quicklog("inv_tx not widened " + lasterrmess());
  StringList add;
  add.Add("Lineno=INT(5) Null");
  if (FindFieldnamenumber("Lineno") >= 0) return true;
  return Addnewfield(add, false);
}

void tzyinvtx::fillstamp() {
  if (d.DateTime.empty()) d.DateTime = todayyymmdd() + timehhnnss();
}

std::string tzyinvtx::nowstamp(const std::string& code) const {
  const std::string stamp = todayyymmdd() + timehhnnss();
  if (!lastdatetimeadded.empty() && uppertext(code) == uppertext(lastprodcodeadded) &&
      stamp <= lastdatetimeadded)
    return nextsecondstamp(lastdatetimeadded);
  return stamp;
}

std::string tzyinvtx::makekey() {
  fillstamp();
  return uppertext(d.prodcode) + d.DateTime;
}

bool tzyinvtx::getself() {
  setkeys(makekey());
  const bool result = findkey();
  updatelogging("Get self " + makekey() + " " + (result ? "TRUE" : "FALSE"), false);
  return result;
}

void tzyinvtx::loadfields() {
  if (d.DateTime.empty()) {
    fillstamp();
    // A second movement of the code within the same second waits for the next one; a clock
    // that has not moved on by then (or a stamp already moved past it) gives the second after
    // the last stamp, so the code's movements keep the order they were made in.
    if (!lastdatetimeadded.empty() && uppertext(d.prodcode) == uppertext(lastprodcodeadded) &&
        d.DateTime <= lastdatetimeadded) {
      jarsleep(1000);
      d.DateTime = todayyymmdd() + timehhnnss();
      if (d.DateTime <= lastdatetimeadded) d.DateTime = nextsecondstamp(lastdatetimeadded);
    }
  }
  d.keycode = uppertext(d.prodcode) + d.DateTime;
  description.storeat(*this, d);
  putfield(0, d.keycode);
  d.txid = utf8mid(uppertext(d.prodcode) + uppertext(chartext(d.txtype)) + inttotext(d.Txnum), 0,
                   txidwidth);
  putfield(8, d.txid);
  putfield(10, d.DateTime);
}

bool tzyinvtx::readdata() {
  readrecord();
  description.loadat(*this, d);
  d.keycode = getfield(0);
  const std::string stamp = d.keycode.size() >= 12 ? d.keycode.substr(d.keycode.size() - 12) : "";
  d.prodcode = d.keycode.substr(0, d.keycode.size() - stamp.size());
  d.DateTime = getfield(10);
  if (d.DateTime.empty()) d.DateTime = stamp;
  const std::string suffix = chartext(d.txtype) + inttotext(d.Txnum);
  const std::string storedid = getfield(8);
  const int keychars = static_cast<int>(platform::utf8length(d.keycode));
  if (codefieldlen > 0 && keychars == codefieldlen && storedid.size() > suffix.size() &&
      storedid.compare(storedid.size() - suffix.size(), suffix.size(), suffix) == 0) {
    // The key may have been cut: the code is taken from the movement id.
    d.prodcode = storedid.substr(0, storedid.size() - suffix.size());
    // A lens code whose last digit was lost shows as ".0", ".2", ".5" or ".7" at its end; it
    // is guessed back only for an id that filled the old 30-character column (so was cut).
    if (platform::utf8length(storedid) == oldtxidwidth && d.prodcode.rfind("L-", 0) == 0 &&
        d.prodcode.size() >= 2) {
      const std::string tail = d.prodcode.substr(d.prodcode.size() - 2);
      if (tail == ".0" || tail == ".5") d.prodcode += "0";
      else if (tail == ".2" || tail == ".7") d.prodcode += "5";
    }
    d.keycode = uppertext(d.prodcode) + d.DateTime;
    d.txid = storedid;
  } else {
    d.txid = d.prodcode + suffix;
  }
  return true;
}

void tzyinvtx::settxlinenum(int anum) {
  if (anum == lasttxnum) {
    ++txlinenum;
  } else {
    txlinenum = 1;
    lasttxnum = anum;
  }
}

bool tzyinvtx::adddata() {
  const int waiting = cds && cds->Active() ? cds->ChangeCount() : 0;
  if (!setupdatemode(false)) return false;
  d.Linenum = txlinenum;
  fieldvalues.Clear();
  for (int i = 0; i < fieldnames.Count(); ++i) fieldvalues.Add("");
  loadfields();
  lastprodcodeadded = d.prodcode;
  lastdatetimeadded = d.DateTime;
  if (d.prodcode.empty()) {
    if (cds) cds->Cancel();
    return true;
  }
  // Each write starts with a clean error: the retry below decides on the failure of the write
  // that just failed, never on an older one the layer still keeps.
  if (globaljarerror) globaljarerror->clearerror();
  bool result = writerecord();
  for (int attempt = 1; !result; ++attempt) {
    const std::string message = lasterrmess();
    updatelogging("Add " + d.prodcode + " " + chartext(d.txtype) + " " + d.txid + " " +
                      d.DateTime + " " + message,
                  false);
    // A write refused for its key (another movement in the same second, server error 1062) is
    // tried again one second later (never earlier: the movements of a code keep their order).
    // Any other refusal the server names is not; a lost connection or a lock the server gave up
    // on is the caller's to retry. The refused change must be gone first, or every later apply
    // carries it along.
    if (attempt >= stampattempts || applyoutcome != platform::SqlOutcome::Refused ||
        (applyerrno != 0 && !platform::sqlduplicatekey(applyerrno)))
      break;
    if (cds && cds->ChangeCount() > waiting) {
      if (waiting > 0) break;  // it cannot be taken out alone
      if (!cancelupdates()) break;
    }
    d.DateTime = nextsecondstamp(d.DateTime);
    if (!setupdatemode(false)) break;
    fieldvalues.Clear();
    for (int i = 0; i < fieldnames.Count(); ++i) fieldvalues.Add("");
    loadfields();
    if (d.DateTime > lastdatetimeadded) lastdatetimeadded = d.DateTime;
    if (globaljarerror) globaljarerror->clearerror();
    result = writerecord();
  }
  if (writelogging) writetolog();
  return result;
}

bool tzyinvtx::updatedata() {
  discarderrors = true;
  const bool result = tzytableprotocol::updatedata();
  updatelogging("Update " + makekey() + " " + (result ? "TRUE" : "FALSE"), false);
  return result;
}

bool tzyinvtx::lastqueries(const StringList& codes, const std::string& adate, bool sametime) {
  if (codes.Count() == 0) return false;
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    const std::string t = sql::ident(tablename);
    std::string where;
    for (const std::string& code : codes) {
      if (!where.empty()) where += " or ";
      const std::string inner = " from " + t + " where `Code` like " + sql::likeprefix(c, code) +
                                " and `DateTime` < " + sql::str(c, adate);
      if (sametime)
        where += "(`DateTime` = (select max(`DateTime`)" + inner + "))";
      else
        where += "(`Code` = (select max(`Code`)" + inner + "))";
    }
    return "select * from " + t + " where " + where;
  });
}

bool tzyinvtx::loadlasttxforitem(const std::string& Acode, const std::string& adate) {
  StringList l;
  l.Add(Acode);
  return lastqueries(l, adate, false);
}
bool tzyinvtx::loadlasttxforitem2(const std::string& Acode, const std::string& adate) {
  StringList l;
  l.Add(Acode);
  return lastqueries(l, adate, true);
}
bool tzyinvtx::loadlasttxforitems(const StringList& Acodelist, const std::string& adate) {
  return lastqueries(Acodelist, adate, false);
}
bool tzyinvtx::loadlasttxforitems2(const StringList& Acodelist, const std::string& adate) {
  return lastqueries(Acodelist, adate, true);
}

bool tzyinvtx::loadtxbetweendates(const std::string& Fromdate, const std::string& todate) {
  std::string from = Fromdate, to = todate;
  if (from.size() < 6) from = "230101000000";
  else if (from.size() < 12) from = from.substr(0, 6) + "000000";
  if (to.size() < 6) to = todayyymmdd() + "235959";
  else if (to.size() < 12) to = to.substr(0, 6) + "235959";
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `DateTime` between " +
           sql::str(c, from) + " and " + sql::str(c, to);
  });
}

void tzyinvtx::set_logging(const std::string& alogname, int alogflushcount) {
  logname = alogname;
  logflushcount = alogflushcount;
  if (!loglist) loglist = std::make_unique<StringList>();
  writelogging = true;
}

void tzyinvtx::writetolog() {
  if (logname.empty() || !loglist) return;
  if (d.OperatorID == "ELIS" || d.OperatorID == "GSM") return;
  const std::string& sep = platform::appformatsettings().listseparator;
  const char delim = sep.empty() ? ',' : sep[0];
  std::string line;
  for (const std::string& f :
       {d.prodcode, chartext(d.txtype), inttotext(d.Txnum), inttotext(d.Qty), d.DateTime,
        floattotextshort(d.Cost), d.Supplier, inttotext(d.Linenum)})
    addfield(line, f, delim);
  loglist->Add(line);
  (void)flushlog();
}

bool tzyinvtx::flushlog() {
  if (!loglist || !writelogging || loglist->Count() == 0 || loglist->Count() < logflushcount)
    return true;
  if (!appendlisttofile(*loglist, logname)) {
    Quicklog("Movement log not written " + logname);
    return false;
  }
  loglist->Clear();
  return true;
}

bool tzyinvtx::forceflushlog() {
  const int saved = logflushcount;
  logflushcount = 0;
  const bool result = flushlog();
  logflushcount = saved;
  return result;
}

bool tzyinvtx::closelog() {
  logflushcount = 0;
  const bool result = flushlog();
  loglist.reset();
  writelogging = false;
  return result;
}
