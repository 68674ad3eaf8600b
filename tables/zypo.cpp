/*
 * Maps purchase order headers, their item lines and suppliers to three tables, and converts
 * headers and items to and from lines joined with ":". Most columns go straight to a field; the
 * zyconvert pairs handle those whose stored text differs, such as zero-padded numbers and the
 * enciphered password. An order number is padded to 12 digits in the header and item tables, and
 * searches on it have to pad it the same way. Each altertable adds the later columns by their
 * position in the description, so the column order matters. Supplier FTP settings live in an ini
 * file, not in the table.
 */
#include "tables/zypo.h"

#include <sys/stat.h>

#include <cctype>
#include <exception>

#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "tables/zyposales.h"
#include "platform/inifile.h"
#include "platform/sqlhelpers.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

using H = poheaderdefn;
using I = poitemdefn;
using S = posupplierdefn;

// An index past the end gives empty text, so a line with fewer values than expected still decodes,
// its missing text fields becoming empty.
std::string field(const StringList& t, int i) { return i < t.Count() ? t[i] : std::string(); }
char16_t firstchar(const std::string& s) { return s.empty() ? 0 : static_cast<char16_t>(s[0]); }

// Enciphered text as the stored-setting cipher writes it: upper- or lower-case hex digits, two
// per byte. Anything else, or a text the cipher refuses, does not decipher.
bool decipher(const std::string& stored, std::string& plain) {
  // Cleared first, so a false result never leaves an earlier password behind.
  plain.clear();
  // No stored text means no password, which counts as a success and not as an unreadable value.
  if (stored.empty()) return true;
  if (stored.size() % 2 != 0) return false;
  for (unsigned char c : stored)
    if (!std::isxdigit(c)) return false;
  try {
    plain = unscramblesetting(stored);
    return true;
  } catch (const std::exception&) {
    plain.clear();
    return false;
  }
}

// Padding is done on the way to the table: a record with "42" is stored as "000000000042". Reading
// takes the column as it is, so ponum may be short in a new record and padded in one that was
// read.
zyconvert<H> headerkey() {
  return {[](H& r, const std::string& s) { r.ponum = s; },
          [](const H& r) { return tzypoheader::makeponum(r.ponum); }};
}
// The stored key is always worked out from the order and line numbers; keyval is filled when
// reading but is not what gets written.
zyconvert<I> itemkey() {
  return {[](I& r, const std::string& s) { r.keyval = s; }, [](const I& r) { return r.makekey(); }};
}
// The record holds a number and the column padded text: 42 is written as "000000000042" and read
// back as 42.
zyconvert<I> itemponum() {
  return {[](I& r, const std::string& s) { r.ponum = texttoint(s); },
          [](const I& r) { return r.ponumasstr(); }};
}
// The number is written with four digits, 7 as "0007", the same form it has at the end of the item
// key.
zyconvert<I> itemlineno() {
  return {[](I& r, const std::string& s) { r.lineno = texttoint(s); },
          [](const I& r) { return zeropad(inttotext(r.lineno), 4); }};
}
// The two directions are split: storing enciphers the password here, while reading leaves the
// field alone until aftermap fills it. A row mapped without aftermap would not have its password
// in the record.
zyconvert<S> supplierpassword() {
  // Read in aftermap, where a value that does not decipher can be logged.
  return {[](S&, const std::string&) {}, [](const S& r) { return scramblesetting(r.posupp_Password); }};
}
// A first character other than "0" reads as true and an empty column as false; storing writes "1"
// or "0".
zyconvert<S> createfromso() {
  return {[](S& r, const std::string& s) { r.posupp_CreateFromSO = !s.empty() && s[0] != '0'; },
          [](const S& r) { return std::string(r.posupp_CreateFromSO ? "1" : "0"); }};
}

}  // namespace

// ---- po_header ------------------------------------------------------------------------------

const zytabledesc<poheaderdefn> tzypoheader::description{
    "po_header",
    {{"PONum", sqltype("CHAR(12)"), headerkey(), zykey},
     {"PODate", sqltype("CHAR(12) NULL"), &H::podate},
     {"POSupplier", sqltype("CHAR(12) NULL"), &H::posupplier},
     {"POStatus", sqltype("CHAR(1) NULL"), &H::postatus},
     {"Delivery", sqltype("VARCHAR(10) Null"), &H::podelivery, zylater},
     {"Wanted", sqltype("VARCHAR(6) Null"), &H::powanted, zylater},
     {"Comment", sqltype("VARCHAR(80) Null"), &H::pocomment, zylater},
     {"Sales", sqltype("VARCHAR(12) Null"), &H::posales, zylater},
     {"Reference", sqltype("VARCHAR(30) Null"), &H::poref, zylater},
     {"Deliveryref", sqltype("VARCHAR(30) Null"), &H::podeliverref, zylater},
     {"Deltxnums", sqltype("VARCHAR(80) Null"), &H::podeltxnums, zylater},
     {"Approvedby", sqltype("VARCHAR(12) Null"), &H::poApprovedby, zylater},
     {"Approveddate", sqltype("VARCHAR(6) Null"), &H::poApprovedDate, zylater}}};

// Writes 13 values in column order. The status is a single character and not a string, so it is
// added by itself between the two groups, at position 3.
std::string poheaderdefn::poheaderencode() const {
  StringList t;
  for (const std::string* s : {&ponum, &podate, &posupplier}) t.Add(*s);
  t.Add(chartext(postatus));
  for (const std::string* s : {&podelivery, &powanted, &pocomment, &posales, &poref,
                               &podeliverref, &podeltxnums, &poApprovedby, &poApprovedDate})
    t.Add(*s);
  std::string line;
  joinline(t, line, ':');
  return line;
}

void poheaderdefn::poheaderdecode(const std::string& s) {
  StringList t;
  splitline(s, t, ':');
  ponum = field(t, 0);
  podate = field(t, 1);
  posupplier = field(t, 2);
  postatus = firstchar(field(t, 3));
  std::string* rest[] = {&podelivery, &powanted, &pocomment, &posales, &poref,
                         &podeliverref, &podeltxnums, &poApprovedby, &poApprovedDate};
  // The nine remaining fields stand at positions 4 to 12, after the status at 3. A new field has
  // to be added to this array, to the bound of the loop and at the same place in poheaderencode.
  for (int i = 0; i < 9; ++i) *rest[i] = field(t, 4 + i);
}

bool tzypoheader::openprimary(const std::string& dbname) {
  (void)openandupgrade(dbname, 0, fullcolumns);  // callers read TableOpen
  // Added before they are switched on, and set up at each opening, since maxvalue and minvalue
  // read their results from them.
  MakeAggregates();
  SetAggregates(true);
  return true;
}

bool tzypoheader::altertable() {
  StringList lines;
  // Positions 0 to 3 are the columns up to POStatus; from 4, Delivery, onwards come those marked
  // zylater. A new column belongs at the end, with fullcolumns raised to take it in.
  for (int i = 4; i < fullcolumns; ++i) {
    const zycolumndef& c = description.columns()[static_cast<std::size_t>(i)];
    lines.Add(c.name + "=" + c.typetext());
  }
  return Addnewfield(lines, false);
}

// Numbers of equal width sort as text in the same order as by value: without the padding "9" would
// come after "10".
std::string tzypoheader::makeponum(const std::string& anum) { return zeropad(anum, 12); }

bool tzypoheader::readpoheader(int ponum) {
  // The record itself carries the number to the search, so d.ponum is overwritten even when no
  // such order exists. The row is read into d only after a hit.
  d.ponum = inttotext(ponum);
  if (!getself()) return false;
  readdata();
  return true;
}

int tzypoheader::loadcurrentpos() {
  // In SQL a null status compared with 'X' gives null and not true, so without the second
  // condition orders that have no status would be left out. The result is 0 both for no rows and
  // for a failed statement.
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection&) {
    return "select * from " + sql::ident(tablename) +
           " where `POStatus` <> 'X' or `POStatus` is null";
  });
  return ran ? numberofrecords() : 0;
}

// The order of the names fixes the positions: the maximum is aggregate 0 and the minimum aggregate
// 1, which is how maxvalue and minvalue ask for them.
void tzypoheader::MakeAggregates() { addminmaxaggregates(*this, "MaxPONum", "MinPONum", "POnum"); }
void tzypoheader::SetAggregates(bool b) { setaggregatesactive(*this, b); }
int tzypoheader::maxvalue() { return aggregatevalue(*this, 0); }
int tzypoheader::minvalue() { return aggregatevalue(*this, 1); }

// ---- po_item --------------------------------------------------------------------------------

const zytabledesc<poitemdefn> tzypoitem::description{
    "po_item",
    {{"Key1", sqltype("CHAR(16)"), itemkey(), zykey},
     {"PONum", sqltype("CHAR(12) NULL"), itemponum()},
     {"Lineno", sqltype("INTEGER(5) NULL"), itemlineno()},
     {"ItemOPC", sqltype("VARCHAR(20) NULL"), &I::item_opc},
     {"ItemProdcode", sqltype("VARCHAR(40) NULL"), &I::item_prodcode},
     {"ItemDescrip", sqltype("VARCHAR(60) NULL"), &I::item_descrip},
     {"ItemQtyOrdered", sqltype("INTEGER NULL"), &I::item_qtyordered},
     {"ItemQtyDelivered", sqltype("INTEGER NULL"), &I::item_qtydelivered},
     {"ItemDeliveryReference", sqltype("VARCHAR(30) NULL"), &I::item_deliveryreference},
     {"ItemDeliveryDate", sqltype("CHAR(12) NULL"), &I::item_deliverydate},
     {"ItemStatus", sqltype("CHAR(1) NULL"), &I::item_status},
     {"ItemLineReference", sqltype("VARCHAR(30) NULL"), &I::item_linereference},
     {"InventoryUpdate", sqltype("CHAR(1) NULL"), &I::item_updateinventory},
     {"SubLineRefer", sqltype("VARCHAR(3) NULL"), &I::sub_linerefer},
     {"ItemComment", sqltype("VARCHAR(255) NULL"), &I::item_comment},
     {"ShipMethod", sqltype("VARCHAR(20) Null"), &I::ShipMethod, zylater},
     {"ExpectDate", sqltype("VARCHAR(6) Null"), &I::ExpectDate, zylater},
     {"LateDate", sqltype("VARCHAR(6) Null"), &I::LateDate, zylater},
     {"InspectDate", sqltype("VARCHAR(6) Null"), &I::InspectDate, zylater},
     {"Itemcost", sqltype("Float Null"), &I::item_cost, zylater},
     {"OrigExpectDate", sqltype("VARCHAR(6) Null"), &I::OrigExpectDate, zylater},
     {"Bin", sqltype("VARCHAR(12) Null"), &I::item_Bin, zylater}},
    {zyindex("Index 2", {"ItemProdcode"})}};

// Uses the same width of 12 as makeponum, so an item's PONum text equals that of its header.
std::string poitemdefn::ponumasstr() const { return zeropad(inttotext(ponum), 12); }

std::string poitemdefn::makekey() const { return ponumasstr() + zeropad(inttotext(lineno), 4); }

// Writes 19 values whose positions poitemdecode repeats as fixed numbers, so both must change
// together. The key, sub_linerefer and OrigExpectDate are not part of the line.
std::string poitemdefn::poitemencode() const {
  StringList t;
  t.Add(inttotext(ponum));
  t.Add(inttotext(lineno));
  t.Add(item_opc);
  t.Add(item_prodcode);
  t.Add(item_descrip);
  t.Add(inttotext(item_qtyordered));
  t.Add(inttotext(item_qtydelivered));
  t.Add(item_deliveryreference);
  t.Add(item_deliverydate);
  t.Add(chartext(item_status));
  t.Add(item_linereference);
  t.Add(item_updateinventory ? "1" : "0");
  t.Add(item_comment);
  t.Add(ShipMethod);
  t.Add(ExpectDate);
  t.Add(LateDate);
  t.Add(InspectDate);
  t.Add(floattotext(item_cost));
  t.Add(item_Bin);
  std::string line;
  joinline(t, line, ':');
  return line;
}

// Fields the line does not carry keep the values they had, so decoding into a used record leaves
// its old keyval, sub_linerefer and OrigExpectDate in place. beforestore makes keyval anew.
void poitemdefn::poitemdecode(const std::string& s) {
  StringList t;
  splitline(s, t, ':');
  ponum = texttoint(field(t, 0));
  lineno = texttoint(field(t, 1));
  item_opc = field(t, 2);
  item_prodcode = field(t, 3);
  item_descrip = field(t, 4);
  item_qtyordered = texttoint(field(t, 5));
  item_qtydelivered = texttoint(field(t, 6));
  item_deliveryreference = field(t, 7);
  item_deliverydate = field(t, 8);
  item_status = firstchar(field(t, 9));
  item_linereference = field(t, 10);
  // The flag is true only for a text beginning with "1"; a missing value gives false.
  item_updateinventory = field(t, 11).starts_with("1");
  item_comment = field(t, 12);
  ShipMethod = field(t, 13);
  ExpectDate = field(t, 14);
  LateDate = field(t, 15);
  InspectDate = field(t, 16);
  item_cost = texttofloat(field(t, 17));
  item_Bin = field(t, 18);
}

bool tzypoitem::altertable() {
  StringList lines;
  // Position 15 is ShipMethod, the first column marked zylater; the 15 before it, from Key1 to
  // ItemComment, are not added here.
  for (int i = 15; i < fullcolumns; ++i) {
    const zycolumndef& c = description.columns()[static_cast<std::size_t>(i)];
    lines.Add(c.name + "=" + c.typetext());
  }
  return Addnewfield(lines, false);
}

void tzypoitem::beforestore() {
  // The first expected date is kept as the original one. With "250430" stored first and ExpectDate
  // later changed to "250515", OrigExpectDate stays "250430", because it is filled only while
  // empty.
  if (!d.ExpectDate.empty() && d.OrigExpectDate.empty()) d.OrigExpectDate = d.ExpectDate;
  // Made again at every store, so the key follows a changed order or line number.
  d.keyval = d.makekey();
}

// The column holds padded text, so the number is padded before comparing; "42" would not equal
// "000000000042". On true the table stands on the first item, which the caller still has to read
// with readdata. The statement sets no order for the rows.
bool tzypoitem::getpoitems(int ponum) {
  const std::string padded = zeropad(inttotext(ponum), 12);
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
           return "select * from " + sql::ident(tablename) + " where `PONum` = " +
                  sql::str(c, padded);
         }) &&
         numberofrecords() > 0 && gotofirst();
}

// An order may have the same product on several lines. All of them are in the result set, and the
// table is left on the first.
bool tzypoitem::getpoitem(int ponum, const std::string& productcode) {
  const std::string padded = zeropad(inttotext(ponum), 12);
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
           return "select * from " + sql::ident(tablename) + " where `PONum` = " +
                  sql::str(c, padded) + " and `ItemProdcode` = " + sql::str(c, productcode);
         }) &&
         numberofrecords() > 0 && gotofirst();
}

// ---- po_supplier ----------------------------------------------------------------------------

const zytabledesc<posupplierdefn> tzyposupplier::description{
    "po_supplier",
    {{"Code", sqltype("CHAR(12)"), &S::posupp_code, zykey},
     {"Name", sqltype("VARCHAR(50) NULL"), &S::posupp_name},
     {"Address1", sqltype("VARCHAR(50) NULL"), &S::posupp_address1},
     {"Address2", sqltype("VARCHAR(50) NULL"), &S::posupp_address2},
     {"Town", sqltype("VARCHAR(50) NULL"), &S::posupp_town},
     {"State", sqltype("VARCHAR(50) NULL"), &S::posupp_state},
     {"Postcode", sqltype("VARCHAR(12) NULL"), &S::posupp_postcode},
     {"Country", sqltype("VARCHAR(30) NULL"), &S::posupp_country},
     {"Phone", sqltype("VARCHAR(20) NULL"), &S::posupp_phone},
     {"Email", sqltype("VARCHAR(100) NULL"), &S::posupp_email},
     {"Fax", sqltype("VARCHAR(20) NULL"), &S::posupp_fax},
     {"Pellavor", sqltype("VARCHAR(40) NULL"), &S::posupp_Pellavor},
     {"CurrentPONum", sqltype("INTEGER(10) NULL"), &S::poSupp_CurrentPONum},
     {"Account", sqltype("VARCHAR(20) NULL"), &S::poSupp_account},
     {"Cycle", sqltype("VARCHAR(6) NULL"), &S::poSupp_Cycle},
     {"ProdCat", sqltype("VARCHAR(6) NULL"), &S::poSupp_ProdCat},
     {"OrderFormat", sqltype("VARCHAR(2) NULL"), &S::poSupp_OrderFormat},
     {"Currency", sqltype("VARCHAR(3) NULL"), &S::poSupp_Currency},
     {"VATCode", sqltype("VARCHAR(1) NULL"), &S::poSupp_VATCode},
     {"ExternalAccount", sqltype("VARCHAR(16) NULL"), &S::poSupp_ExternalAccount},
     {"OrderMethod", sqltype("VARCHAR(2) NULL"), &S::posupp_OrderMethod},
     {"Webservice", sqltype("VARCHAR(240) NULL"), &S::posupp_Webservice},
     {"Username", sqltype("VARCHAR(30) NULL"), &S::posupp_Username},
     {"Password", sqltype("VARCHAR(120) NULL"), supplierpassword()},
     {"POFolder", sqltype("VARCHAR(250) NULL"), &S::posupp_POFolder},
     {"POLeadDays", sqltype("VARCHAR(4) NULL"), &S::posupp_LeadDays},
     {"POCreatefromSO", sqltype("CHAR(1) NULL"), createfromso()}}};

bool tzyposupplier::altertable() {
  StringList lines;
  // Position 12 is CurrentPONum; the columns from Code to Pellavor are not added here.
  for (int i = 12; i < fullcolumns; ++i) {
    const zycolumndef& c = description.columns()[static_cast<std::size_t>(i)];
    // The last line's own spelling; column names compare without case.
    lines.Add((c.name == "POCreatefromSO" ? std::string("POCreateFromSO") : c.name) + "=" +
              c.typetext());
  }
  return Addnewfield(lines, false);
}

void tzyposupplier::aftermap() {
  // A table without the Password column gives a negative position and is treated like an empty
  // password, so nothing is logged for it. The log line for an unreadable value names the
  // supplier's code and not the stored text.
  const int at = FindFieldnamenumber("Password");
  const std::string stored = at >= 0 ? getfield(at) : std::string();
  if (!decipher(stored, d.posupp_Password)) {
    d.posupp_Password.clear();
    Quicklog("Password of supplier " + d.posupp_code + " could not be read");
  }
}

bool tzyposupplier::supplierexists(const std::string& supplierno) {
  // jarok looks at the shared error state, so an error left by earlier work would otherwise make
  // this search seem to have failed.
  if (globaljarerror) globaljarerror->clearerror();
  (void)searchkey(0, supplierno);  // the nearest row; jarok tells whether the search ran
  if (!jarok() || norows()) return false;
  readdata();
  // The search may stop at a neighbouring code, for example "S100" when "S10" is asked for, so the
  // code is compared as well, without regard to case. By now d holds that row, whether or not it
  // matches.
  return uppertext(d.posupp_code) == uppertext(supplierno);
}

void tzyposupplier::getsupplierFTPdetails(const std::string& inifilename) {
  platform::IniFile ini(inifilename);
  // Settings missing from the file become empty, and passive becomes false, so nothing of an
  // earlier supplier's details stays in ftp.
  ftp.host = ini.ReadString("FTP", "HOST", "");
  ftp.user = ini.ReadString("FTP", "USER", "");
  const std::string stored = ini.ReadString("FTP", "PASSWORD", "");
  if (!decipher(stored, ftp.password)) ftp.password = stored;  // an older plain value
  ftp.folder = ini.ReadString("FTP", "FOLDER", "");
  ftp.passive = ini.ReadBool("FTP", "PASSIVE", false);
}

bool tzyposupplier::savesupplierFTPDetails(const std::string& inifilename) {
  platform::IniFile ini(inifilename);
  bool ok = ini.WriteString("FTP", "HOST", ftp.host);
  // Each write stands to the left of "&& ok", so it runs even after an earlier one failed, while
  // ok still remembers the failure. Turned round, the first failure would skip the rest.
  ok = ini.WriteString("FTP", "USER", ftp.user) && ok;
  // Always written enciphered, so a password that was read as plain text is stored enciphered from
  // the next save on.
  ok = ini.WriteString("FTP", "PASSWORD", scramblesetting(ftp.password)) && ok;
  ok = ini.WriteString("FTP", "FOLDER", ftp.folder) && ok;
  ok = ini.WriteBool("FTP", "PASSIVE", ftp.passive) && ok;
  // The file holds a password, so only its owner may read and write it. chmod comes before "&& ok"
  // so that the rights are set even when a write failed, and a failure of either makes the result
  // false.
  return ::chmod(inifilename.c_str(), S_IRUSR | S_IWUSR) == 0 && ok;
}
