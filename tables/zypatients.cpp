/*
 * Turns patient and sale records into table rows and "name=value" lists, patients also into
 * comma-separated lines, and runs the searches on both tables. A search hands runquiet a function
 * that builds the statement from the live connection, and the matching rows stay behind as the
 * table's result set, with the row count telling what was found. Both classes pass through
 * runwithoutlog, so the table must be open before a search. The patient's conversions share one
 * array of fields, while the sale's two list conversions are written out name by name and have to
 * be changed together.
 */
#include "tables/zypatients.h"

#include <algorithm>
#include <cctype>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/numparse.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;

namespace {

constexpr const char* listprefix = "_PatReg_";

// The patient's fields in column order with their list names.
struct patientfield {
  // The name as it stands in the lists after the prefix. The column names of the table come from
  // the description at the end instead, so "LastName" here and "Lastname" there are set
  // separately.
  const char* name;
  std::string patientregisterdfn::*field;
};
// The order is the format of the comma line: encodeline writes and decodeline reads by position
// alone. A field put in the middle would shift the values after it in lines already written; one
// put at the end only reads as empty from them.
constexpr patientfield patientfields[] = {
    {"PatientID", &patientregisterdfn::patientid},
    {"Title", &patientregisterdfn::title},
    {"FirstName", &patientregisterdfn::firstname},
    {"LastName", &patientregisterdfn::lastname},
    {"DateOfBirth", &patientregisterdfn::dateofbirth},
    {"Address1", &patientregisterdfn::address1},
    {"Address2", &patientregisterdfn::address2},
    {"Town", &patientregisterdfn::town},
    {"County", &patientregisterdfn::county},
    {"PostCode", &patientregisterdfn::postcode},
    {"Email", &patientregisterdfn::email},
    {"AgreeToBeContacted", &patientregisterdfn::agreetobecontacted},
    {"Telephone", &patientregisterdfn::telephone},
    {"DiscoveryMethod", &patientregisterdfn::DiscoveryMethod},
};

std::string listname(const char* name) { return std::string(listprefix) + name; }

// Runs the statement that build makes with the table's connection, with the table's statement
// log off: the values are personal data. False, with error 7 or 17, when the table is not open
// or the statement could not be built.
bool runwithoutlog(tmysqljartable& table,
                   const std::function<std::string(const platform::SqlConnection&)>& build) {
  // The connection is needed before the statement exists, because build escapes its text values
  // with it.
  if (!table.cds || !table.cds->Connection()) {
    if (globaljarerror) globaljarerror->seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  std::string statement;
  // A failure while building becomes an ordinary SQL error with a false result, so the callers
  // need no exception handling of their own.
  try {
    statement = build(*table.cds->Connection());
  } catch (const std::exception& e) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
  // The earlier setting is kept and put back, not simply set to true, so a table whose log was
  // already off stays off after the search.
  const bool logging = table.logging;
  table.logging = false;
  const bool result = table.runsql(statement);
  table.logging = logging;
  return result;
}

// Records an error for an argument that was turned down before a statement was built. The callers
// then return 0, the same count as for no rows, so only the error tells the two apart.
void refuse(const std::string& what) {
  if (globaljarerror) globaljarerror->seterror(jarerrSql, "SQL Error " + what);
}

// A yymmdd date shown as date and time in the application's format; now for an empty or
// impossible date.
std::string showndate(const std::string& yymmdd) {
  return platform::datetimetostr(yymmddtodate(yymmdd), platform::appformatsettings());
}

// "042025" as the month's name of the start-up locale, a blank and the year; empty without a
// month 01 to 12.
std::string showntestingdate(const std::string& testingdate) {
  // Two characters must be there before they are indexed, and this also keeps substr(2, 4) below
  // within the text. The cast is needed because isdigit is undefined for negative char values.
  if (testingdate.size() < 2 || !std::isdigit(static_cast<unsigned char>(testingdate[0])) ||
      !std::isdigit(static_cast<unsigned char>(testingdate[1])))
    return {};
  // "042025" gives 0 * 10 + 4 = 4, so the name at index 3 is taken, the fourth month, followed by
  // "2025". A bare "04" passes too and gives the month's name and a blank without a year.
  const int month = (testingdate[0] - '0') * 10 + (testingdate[1] - '0');
  if (month < 1 || month > 12) return {};
  return longmonthnames[month - 1] + " " + testingdate.substr(2, 4);
}

}  // namespace

// The digit test comes first because stoi would accept a sign or leading blanks and throws on text
// without a number. Two-digit years all fall in 2000 to 2099: "250430" is 30 April 2025 and
// "991231" is 31 December 2099. A day that does not exist, such as "250230", is left for
// tryencodedate to refuse.
bool parseyymmdd(const std::string& text, TDateTime& value) {
  if (text.size() != 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return platform::tryencodedate(2000 + std::stoi(text.substr(0, 2)), std::stoi(text.substr(2, 2)),
                                 std::stoi(text.substr(4, 2)), value);
}

// ---- patientregisterdfn ---------------------------------------------------------------------

std::string patientregisterdfn::makekey() {
  // The result replaces the record's patientid, so the four parts must be filled in first. The
  // table's own makekey returns empty text and does not call this.
  patientid =
      uppertext(firstname) + uppertext(lastname) + uppertext(dateofbirth) + uppertext(postcode);
  return patientid;
}

std::string patientregisterdfn::encodeline() const {
  StringList values;
  for (const patientfield& f : patientfields) values.Add(this->*f.field);
  std::string line;
  joinline(values, line, ',');
  return line;
}

void patientregisterdfn::decodeline(const std::string& instr) {
  StringList values;
  splitline(instr, values, ',');
  int i = 0;
  // Values are taken by position in the order of patientfields, and values beyond the fourteenth
  // are ignored. The id is read like the other fields and not rebuilt from the names.
  for (const patientfield& f : patientfields) this->*f.field = listitem(values, i++);
}

void patientregisterdfn::tolist(StringList* datalist) const {
  if (!datalist) return;
  datalist->Clear();
  // The ->* operator binds tighter than +, so the text appended after "=" is the member's value.
  for (const patientfield& f : patientfields)
    datalist->Add(listname(f.name) + "=" + this->*f.field);
}

void patientregisterdfn::fromlist(const StringList* datalist) {
  if (!datalist) return;
  // PatientID is taken from the list as given; changed names in the same list do not change it
  // until makekey is called.
  for (const patientfield& f : patientfields) this->*f.field = datalist->Values(listname(f.name));
}

// ---- patient_register -----------------------------------------------------------------------

bool tzypatientreg::createpatientregtable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzypatientreg::opentable(const std::string& dbname) {
  // Column 0 of the description is PatientID, so that column has to stay first. Success is read
  // from TableOpen afterwards.
  opencolumn(dbname, 0);
  return TableOpen;
}

bool tzypatientreg::runquiet(
    const std::function<std::string(const platform::SqlConnection&)>& build) {
  return runwithoutlog(*this, build);
}

// False stands for a failed statement as well as for no match, since the count is looked at only
// after the statement ran. MySQL compares column names without case, so "patientid" here and
// "PatientId" in loadalllike both mean the PatientID column.
bool tzypatientreg::findbypatientid(const std::string& patientid) {
  return runquiet([&](const platform::SqlConnection& c) {
           return "SELECT * FROM " + sql::ident(zytablename) + " WHERE " + sql::ident("patientid") +
                  " = " + sql::str(c, patientid);
         }) &&
         numberofrecords() > 0;
}

// All three values must match, and several patients may do so, because the date of birth is not
// part of the search.
bool tzypatientreg::findbydetails(const std::string& firstname, const std::string& lastname,
                                  const std::string& postcode) {
  return runquiet([&](const platform::SqlConnection& c) {
           return "SELECT * FROM " + sql::ident(zytablename) + " WHERE " + sql::ident("FirstName") +
                  " = " + sql::str(c, firstname) + " AND " + sql::ident("LastName") + " = " +
                  sql::str(c, lastname) + " AND " + sql::ident("PostCode") + " = " +
                  sql::str(c, postcode);
         }) &&
         numberofrecords() > 0;
}

// The id is the names, date of birth and postcode run together, so a piece of one of them finds
// the patient, and so does a piece across two: "1980AB1" matches X1Y21980AB1 2CD. An empty text
// gives the pattern "%%", which matches every row.
bool tzypatientreg::loadalllike(const std::string& akeystr) {
  return runquiet([&](const platform::SqlConnection& c) {
           // "%" + the text + "%": the text's own pattern characters match only themselves.
           return "SELECT * FROM " + sql::ident(zytablename) + " WHERE " + sql::ident("PatientId") +
                  " LIKE " + sql::likecontains(c, akeystr);
         }) &&
         numberofrecords() > 0;
}

void tzypatientreg::makepatientkeylist(StringList& keylist) {
  // Cleared before the statement runs, so a failed search or an empty table leaves an empty list
  // and not the old lines.
  keylist.Clear();
  repeatlastsql = true;
  if (!runquiet([](const platform::SqlConnection&) {
        return "SELECT * FROM " + sql::ident(zytablename);
      }))
    return;
  if (!gotofirst()) return;
  // gotofirst has already placed the table on the first row, hence the test at the end. Each row
  // is read into the shared record d, so whatever d held before the call is lost.
  do {
    readdata();
    keylist.Add(d.encodeline());
  } while (gotonext());
}

// ---- patientorderdfn ------------------------------------------------------------------------

void patientorderdfn::tolist(StringList* datalist) const {
  if (!datalist) return;
  StringList& l = *datalist;
  l.Clear();
  // The names have to match those in fromlist letter for letter in the source, including the
  // lower-case "lensproduct". The lines ending in "Formatted" are for display and are not read
  // back.
  l.Add(listname("PatientID") + "=" + patientid);
  l.Add(listname("TestingOptician") + "=" + testingoptician);
  l.Add(listname("TestingDate") + "=" + testingdate);
  l.Add(listname("TesmaraJobNumber") + "=" + int64totext(tesmarajobnumber));
  l.Add(listname("TesmaraEnteredDate") + "=" + tesmaraentereddate);
  l.Add(listname("TestingDateFormatted") + "=" + showntestingdate(testingdate));
  l.Add(listname("TesmaraEnteredDateFormatted") + "=" + showndate(tesmaraentereddate));
  l.Add(listname("OrderValue") + "=" + floattotext(ordervalue));
  // Written as stored and read back on its own; neither conversion works it out from ordervalue.
  l.Add(listname("OrderValueDiv2") + "=" + floattotext(ordervaluediv2));
  l.Add(listname("OrderTax") + "=" + floattotext(ordertax));
  l.Add(listname("OrderValueEntered") + "=" + booltotext(ordervalueentered));
  l.Add(listname("PaymentTaken") + "=" + floattotext(paymenttaken));
  l.Add(listname("InvoiceDate") + "=" + invoicedate);
  l.Add(listname("InvoiceDateFormatted") + "=" + showndate(invoicedate));
  l.Add(listname("FrameSupplier") + "=" + framesupplier);
  l.Add(listname("FrameModel") + "=" + framemodel);
  l.Add(listname("Colour") + "=" + colour);
  l.Add(listname("Eye") + "=" + eye);
  l.Add(listname("DBL") + "=" + dbl);
  l.Add(listname("lensproduct") + "=" + lensproduct);
}

void patientorderdfn::fromlist(const StringList* datalist) {
  if (!datalist) return;
  // Adds the prefix to the name, so the calls below use the same short names as tolist.
  auto value = [&](const char* name) { return datalist->Values(listname(name)); };
  patientid = value("PatientID");
  testingoptician = value("TestingOptician");
  testingdate = value("TestingDate");
  tesmarajobnumber = texttoint64(value("TesmaraJobNumber"));
  tesmaraentereddate = value("TesmaraEnteredDate");
  ordervalue = texttofloat(value("OrderValue"));
  ordervaluediv2 = texttofloat(value("OrderValueDiv2"));
  ordertax = texttofloat(value("OrderTax"));
  ordervalueentered = texttobool(value("OrderValueEntered"));
  paymenttaken = texttofloat(value("PaymentTaken"));
  invoicedate = value("InvoiceDate");
  framesupplier = value("FrameSupplier");
  framemodel = value("FrameModel");
  colour = value("Colour");
  eye = value("Eye");
  dbl = value("DBL");
  lensproduct = value("lensproduct");
}

// ---- patient_register_sales -----------------------------------------------------------------

bool tzypatientorder::createpatientordertable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzypatientorder::opentable(const std::string& dbname) {
  // Column 0 is PatientID here too, although the key of this table is the job number. The index on
  // PatientID in the description belongs to this column.
  opencolumn(dbname, 0);
  return TableOpen;
}

bool tzypatientorder::runquiet(
    const std::function<std::string(const platform::SqlConnection&)>& build) {
  return runwithoutlog(*this, build);
}

int tzypatientorder::findbyjobnumber(const std::string& jobnum) {
  std::int64_t number = 0;
  // The statement is written from the parsed number and not from the text, so it needs no quotes
  // or escaping and the connection goes unused.
  if (!parsejobnumber(jobnum, number)) {
    refuse("job number is not a whole number");
    return 0;
  }
  if (!runquiet([&](const platform::SqlConnection&) {
        return "SELECT * FROM " + sql::ident(zytablename) + " WHERE " +
               sql::ident("TesmaraJobNumber") + " = " + sql::num(number);
      }))
    return 0;
  return numberofrecords();
}

int tzypatientorder::findbydaterange(const std::string& fromDate, const std::string& toDate) {
  TDateTime from = 0, to = 0;
  // Both ends are checked before a statement is built, and the literals below are made again from
  // the parsed dates.
  if (!parseyymmdd(fromDate, from) || !parseyymmdd(toDate, to)) {
    refuse("date range is not two yymmdd dates");
    return 0;
  }
  if (!runquiet([&](const platform::SqlConnection& c) {
        // The column holds text, and text comparison gives date order because yymmdd has a fixed
        // width with the year first: "250131" sorts before "250201". Rows with an empty or null
        // entered date fall outside the range, and a fromDate after toDate finds nothing.
        const std::string column = sql::ident("TesmaraEnteredDate");
        return "select * from " + sql::ident(tablename) + " where " + column +
               " >= " + sql::str(c, datetoyymmdd(from)) + " and " + column +
               " <= " + sql::str(c, datetoyymmdd(to));
      }))
    return 0;
  return numberofrecords();
}

// The id column has room for its parts at full width: 20 + 20 + 4 + 8 = 52 of 58 characters.
// Widening a name, the date of birth or the postcode means checking this sum again.
const zytabledesc<patientregisterdfn> tzypatientreg::description{
    "patient_register",
    {{"PatientID", sqlvarcharnotnull(58), &patientregisterdfn::patientid, zykey},
     {"Title", sqlvarcharnull(12), &patientregisterdfn::title},
     {"FirstName", sqlvarcharnull(20), &patientregisterdfn::firstname},
     {"Lastname", sqlvarcharnull(20), &patientregisterdfn::lastname},
     {"DateOfBirth", sqlvarcharnull(4), &patientregisterdfn::dateofbirth},
     {"Address1", sqlvarcharnull(30), &patientregisterdfn::address1},
     {"Address2", sqlvarcharnull(30), &patientregisterdfn::address2},
     {"Town", sqlvarcharnull(20), &patientregisterdfn::town},
     {"County", sqlvarcharnull(20), &patientregisterdfn::county},
     {"PostCode", sqlvarcharnull(8), &patientregisterdfn::postcode},
     {"Email", sqlvarcharnull(30), &patientregisterdfn::email},
     {"AgreeToBeContacted", sqlvarcharnull(1), &patientregisterdfn::agreetobecontacted},
     {"Telephone", sqlvarcharnull(30), &patientregisterdfn::telephone},
     {"DiscoveryMethod", sqlvarcharnull(50), &patientregisterdfn::DiscoveryMethod}}};

// The job number is the key, and PatientID has a plain index, so one patient can have several
// sales. The index on TesmaraEnteredDate covers the column that findbydaterange compares.
const zytabledesc<patientorderdfn> tzypatientorder::description{
    "patient_register_sales",
    {{"PatientID", sqlcharnotnull(58), &patientorderdfn::patientid},
     {"TestingOptician", sqlvarcharnull(50), &patientorderdfn::testingoptician},
     {"TestingDate", sqlvarcharnull(10), &patientorderdfn::testingdate},
     {"TesmaraJobNumber", sqlbigint(16), &patientorderdfn::tesmarajobnumber, zykey},
     {"TesmaraEnteredDate", sqlvarcharnull(10), &patientorderdfn::tesmaraentereddate},
     {"OrderValue", sqlfloat(), &patientorderdfn::ordervalue},
     {"OrderValueDiv2", sqlfloat(), &patientorderdfn::ordervaluediv2},
     {"OrderTax", sqlfloat(), &patientorderdfn::ordertax},
     {"OrderValueEntered", sqlbool(), &patientorderdfn::ordervalueentered},
     {"PaymentTaken", sqlfloat(), &patientorderdfn::paymenttaken},
     {"InvoiceDate", sqlvarcharnull(10), &patientorderdfn::invoicedate},
     {"FrameSupplier", sqlvarcharnull(20), &patientorderdfn::framesupplier},
     {"FrameModel", sqlvarcharnull(30), &patientorderdfn::framemodel},
     {"Colour", sqlvarcharnull(20), &patientorderdfn::colour},
     {"Eye", sqlvarcharnull(2), &patientorderdfn::eye},
     {"DBL", sqlvarcharnull(2), &patientorderdfn::dbl},
     {"lensproduct", sqlvarcharnull(150), &patientorderdfn::lensproduct}},
    {zyindex("PatientID", {"PatientID"}), zyindex("TesmaraEnteredDate", {"TesmaraEnteredDate"})}};
