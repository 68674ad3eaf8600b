/*
 * Maps stock level rows to their columns and keeps the pick and overstock parts in step with the
 * total level. Opening measures the code column and counts the columns, and when either falls
 * short it alters the table and opens it again. A lookup puts the code in the record, finds the
 * row by key and maps it; aftermap then works out the pick level and bin that the bin choices rely
 * on, and beforestore drops a doubled bin before a write. Codes of added rows gather in one list,
 * which adding, reading and closing can flush to the log file.
 */
#include "tables/zyinvheader.h"

#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrstrings.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

using H = invheaderdefn;

// A text other than "1", such as an empty one, reads as false, and false is written as "0".
zyconvert<H> zerocounted() {
  return {[](H& r, const std::string& s) { r.ZeroCounted = s == "1"; },
          [](const H& r) { return std::string(r.ZeroCounted ? "1" : "0"); }};
}
// Upper-cases on the way out only: the record keeps the code as it was given, while the stored
// text agrees with makekey, which upper-cases too.
zyconvert<H> uppercode() {
  return {[](H& r, const std::string& s) { r.code = s; },
          [](const H& r) { return uppertext(r.code); }};
}

}  // namespace

// The order of the entries matters because the table is mapped by position. A column added at the
// end also needs a higher currentcolumns, or openprimary will not upgrade older tables, and a line
// in altertable.
const zytabledesc<invheaderdefn> tzyinvheader::description{
    "inv_header",
    {{"Code", sqlvarcharnotnull(40), uppercode(), zykey},
     {"Description", sqlvarcharnull(80), &H::description},
     {"Category", sqlvarcharnull(8), &H::category},
     {"PackSize", sqltype("MEDIUMINT(5) NULL DEFAULT NULL"), &H::packqty},
     {"PackUnit", sqltype("MEDIUMINT(5) NULL DEFAULT NULL"), &H::packunit},
     {"Level", sqltype("INT(10) NULL DEFAULT NULL"), &H::currlevel},
     {"Available", sqltype("INT(10) NULL DEFAULT NULL"), &H::available},
     {"ReorderMethod", sqltype("SMALLINT(2) NULL DEFAULT NULL"), &H::reordermethod},
     {"SafetyLevel", sqltype("INT(10) NULL DEFAULT NULL"), &H::safetylevel},
     {"TriggerLevel", sqltype("INT(10) NULL DEFAULT NULL"), &H::triggerlevel},
     {"MinOrderQty", sqltype("INT(10) NULL DEFAULT NULL"), &H::minorderqty},
     {"Supplier1", sqlvarcharnull(10), &H::Supplier1},
     {"Supplier1LeadTime", sqltype("INT(10) NULL DEFAULT NULL"), &H::Supplier1lead},
     {"Supplier1Cost", sqltype("FLOAT NULL DEFAULT NULL"), &H::Supplier1cost},
     {"Supplier1LastCost", sqltype("FLOAT NULL DEFAULT NULL"), &H::Supplier1lastcost},
     {"Supplier2", sqlvarcharnull(10), &H::Supplier2},
     {"Supplier2LeadTime", sqltype("INT(10) NULL DEFAULT NULL"), &H::Supplier2lead},
     {"Supplier2Cost", sqltype("FLOAT NULL DEFAULT NULL"), &H::Supplier2cost},
     {"Supplier2LastCost", sqltype("FLOAT NULL DEFAULT NULL"), &H::Supplier2lastcost},
     {"Bin", sqlvarcharnull(6), &H::Bin},
     {"Calc_AverageCost", sqltype("FLOAT NULL DEFAULT NULL"), &H::CalcAveragecost},
     {"LastReorder", sqlcharnull(12), &H::Lastreorderyymmddhhmmss},
     {"MaxTriggerx", sqltype("INT(10) NULL DEFAULT NULL"), &H::MaxTriggerx},
     {"Cat1", sqlvarcharnull(10), &H::Cat1},
     {"Cat2", sqlvarcharnull(10), &H::Cat2},
     {"Cat3", sqlvarcharnull(10), &H::Cat3},
     {"Cat4", sqlvarcharnull(10), &H::Cat4},
     {"Cat5", sqlvarcharnull(10), &H::Cat5},
     {"Cat6", sqlvarcharnull(10), &H::Cat6},
     {"Labnum", sqlvarcharnull(10), &H::Labnumber},
     {"MaxLevel", sqltype("INT(10) NULL DEFAULT -1"), &H::Maxlevel},
     {"Created", sqlcharnull(10), &H::Createddate},
     {"Prodstatus", sqltype("INT(5) NULL DEFAULT -1"), &H::Prodstatus},
     {"OverstockLevel", sqltype("INT(5) NULL DEFAULT NULL"), &H::Overstocklevel},
     {"OverstockBin", sqlvarcharnull(10), &H::Overstockbin},
     {"ExpectDate", sqlvarcharnull(6), &H::Expectdate},
     {"ZeroCounted", sqlcharnull(1), zerocounted()},
     {"LastCounted", sqlvarcharnull(6), &H::Lastcounted}},
    {}};

// ---- the record -----------------------------------------------------------------------------

std::string invheaderdefn::otherbin(const std::string& abin) const {
  // Empty when neither bin matches. With Bin "A1" and Overstockbin "B2", "a1" gives "B2" and "b2"
  // gives "A1".
  std::string result;
  if (platform::sametext(abin, Bin)) result = Overstockbin;
  if (platform::sametext(abin, Overstockbin)) result = Bin;
  return result;
}

// Relies on the Picklevel that aftermap derives, so the row has to be read first.
std::string invheaderdefn::pickfrombin2(int aqty) const {
  if (Overstockbin.empty()) return Bin;
  // With a Picklevel of 10, a quantity of -8 names the pick bin and -12 the overstock bin.
  if (aqty < 0) return -aqty <= Picklevel ? Bin : Overstockbin;
  if (Picklevel >= aqty) return Bin;
  if (Overstocklevel >= aqty) return Overstockbin;
  // Neither part covers the quantity alone, so the fuller one is named, the pick bin on a tie:
  // levels 4 and 6 with a quantity of 9 give the overstock bin.
  return Picklevel >= Overstocklevel ? Bin : Overstockbin;
}

// ---- the table ------------------------------------------------------------------------------

int tzyinvheader::findcodefieldlen() {
  // 0 stands for an unknown width, which counts as too narrow; openprimary acts on it only when
  // the open itself worked.
  if (!cds || !cds->Active() || numberoffields() < 1) return 0;
  return cds->Field(0).Size;
}

bool tzyinvheader::openprimary(const std::string& dbname) {
  bool result = opencolumn(dbname, 0);
  codefieldlen = findcodefieldlen();
  if (result && (codefieldlen < codewidth || numberoffields() < currentcolumns)) {
    (void)altertable();  // the reopen shows what the upgrade achieved
    // The open data set still describes the old columns, so it is opened afresh and the width
    // measured again. The check runs once per open, so a refused upgrade cannot loop.
    close();
    result = opencolumn(dbname, 0);
    codefieldlen = findcodefieldlen();
  }
  // Updates look for their row by the key alone, not by the old values of the other columns.
  if (cds) cds->UpdateMode = platform::SqlWhereMode::KeyOnly;
  // Codes still waiting in the list are discarded here, so closenewlog has to come before a reopen
  // if they are to reach the file.
  newloglist.reset();
  lognewrecords = false;
  return result;
}

bool tzyinvheader::altertable() {
  // Uses the width openprimary measured. A refused widening is only logged; the result depends on
  // the added columns alone.
  if (codefieldlen < codewidth) {
    StringList amend;
    amend.Add("Code=`Code` VARCHAR(40) NOT NULL");
    if (!Amendfields(amend)) Quicklog("Code not widened " + lasterrmess());
  }
  StringList add;
  for (const char* line :
       {"LastReorder=CHAR(12) NULL DEFAULT NULL", "Cat1=VARCHAR(10) NULL DEFAULT NULL",
        "Cat2=VARCHAR(10) NULL DEFAULT NULL", "Cat3=VARCHAR(10) NULL DEFAULT NULL",
        "Cat4=VARCHAR(10) NULL DEFAULT NULL", "Cat5=VARCHAR(10) NULL DEFAULT NULL",
        "Cat6=VARCHAR(10) NULL DEFAULT NULL", "Labnum=VARCHAR(10) NULL DEFAULT NULL",
        "MaxLevel=INT(10) NULL DEFAULT 0", "Created=CHAR(10) NULL DEFAULT NULL",
        "Prodstatus=INT(5) NULL DEFAULT 0", "OverstockLevel=INT(5) NULL DEFAULT 0",
        "OverstockBin=VARCHAR(12) NULL DEFAULT NULL", "ExpectDate=VARCHAR(6) NULL DEFAULT NULL",
        "ZeroCounted=CHAR(1) NULL DEFAULT NULL", "LastCounted=VARCHAR(6) NULL DEFAULT NULL"})
    add.Add(line);
  return Addnewfield(add, false);
}

void tzyinvheader::aftermap() {
  // With a level of 10, an overstock level of 15 and an overstock bin, the pick level becomes 0
  // and the overstock level 10, so the parts add up again. Without an overstock bin a negative
  // pick level stays.
  d.Picklevel = d.currlevel - d.Overstocklevel;
  if (d.Picklevel < 0 && !d.Overstockbin.empty()) {
    d.Picklevel = 0;
    d.Overstocklevel = d.currlevel;
  }
  // The overstock bin is chosen only when there is stock and the pick part is used up; an item
  // with no stock keeps its pick bin.
  d.Pickfrombin = (d.currlevel > 0 && d.Picklevel <= 0 && !d.Overstockbin.empty())
                      ? d.Overstockbin
                      : d.Bin;
}

void tzyinvheader::beforestore() {
  // Two empty bins are equal as well, hence the first test. currlevel is left alone, so the former
  // overstock counts as pick stock at the next read.
  if (!d.Bin.empty() && d.Overstockbin == d.Bin) {
    d.Overstockbin.clear();
    d.Overstocklevel = 0;
  }
}

bool tzyinvheader::readcode(const std::string& acode) {
  // Clearing first keeps values of the previous row from standing beside a code that is not found.
  cleardata();
  d.code = acode;
  const bool found = getself();
  if (found) readdata();
  return found;
}

bool tzyinvheader::readdata() {
  // Waiting codes are written out before another row is read, without waiting for the flush count.
  if (lognewrecords && newloglist && newloglist->Count() > 0) (void)flushnewlog();
  readrecord();
  mapfields();
  updatelogging("Read:" + d.code, false);
  return true;
}

bool tzyinvheader::adddata() {
  // Date and time together fill the ten characters of the Created column; a value already set is
  // kept.
  if (d.Createddate.empty()) d.Createddate = todayyymmdd() + timehhnn();
  const bool result = tzytableprotocol::adddata();
  if (lognewrecords && result) writetonewlog();
  updatelogging("Add:" + d.code + " " + (result ? "TRUE" : "FALSE"), false);
  return result;
}

bool tzyinvheader::updatedata() {
  const bool result = tzytableprotocol::updatedata();
  updatelogging("Update:" + d.code + " " + (result ? "TRUE" : "FALSE"), false);
  return result;
}

// Selects on the first five characters only, so other codes with the same start are loaded too.
bool tzyinvheader::loadit(const std::string& acode) { return loadrecords(utf8mid(acode, 0, 5)); }

bool tzyinvheader::loadrecords(const std::string& acode) {
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `Code` like " +
           sql::likeprefix(c, acode);
  });
}

void tzyinvheader::setpicklevel(int x) {
  if (x < 0) x = 0;
  // Moves the total and leaves the overstock alone: level 10, overstock 4 and pick 6 with x = 2
  // give level 6 and pick 2.
  d.currlevel += x - d.Picklevel;
  d.Picklevel = d.currlevel - d.Overstocklevel;
  if (d.Picklevel < 0) {
    d.Picklevel = 0;
    d.Overstocklevel = d.currlevel;
  }
}

void tzyinvheader::setoverstocklevel(int x) {
  if (x < 0) x = 0;
  // The same difference goes onto the total, so the pick part stays: level 10 and overstock 4 with
  // x = 7 give level 13 and pick 6.
  const int diff = x - d.Overstocklevel;
  d.Overstocklevel += diff;
  d.currlevel += diff;
  d.Picklevel = d.currlevel - d.Overstocklevel;
}

void tzyinvheader::setlognewrecords(const std::string& alogname, int alogflushcount) {
  // While a list exists, a further call changes neither the file name nor the flush count. adddata
  // fills the list only while lognewrecords is true.
  if (newloglist) return;
  newloglist = std::make_unique<StringList>();
  newlogname = alogname;
  newlogflushcount = alogflushcount;
}

void tzyinvheader::writetonewlog() {
  if (!newloglist) return;
  newloglist->Add(d.code);
  // With a flush count of 5 the sixth code triggers the write; with 0 a code is written as soon as
  // it is added.
  if (newloglist->Count() > newlogflushcount) (void)flushnewlog();
}

bool tzyinvheader::flushnewlog() {
  if (!newloglist || newloglist->Count() == 0) return true;
  if (!appendlisttofile(*newloglist, newlogname)) {
    Quicklog("New-record log not written " + newlogname);
    return false;
  }
  newloglist->Clear();
  return true;
}

void tzyinvheader::closenewlog() {
  (void)flushnewlog();
  lognewrecords = false;
}
