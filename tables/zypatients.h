// The patient register of a practice: patient_register holds one row per patient,
// patient_register_sales one row per spectacle sale, keyed by the job number of the order
// entered in the lab's order system, with the testing optician, the values and the frame. Both
// row records go to and from name=value lists whose names begin "_PatReg_" (how they reach
// document templates and forms); a patient also goes to and from one comma-separated line.
//
// The rows are personal data. Names, dates of birth, postcodes and the like reach statements
// only as escaped literals; job numbers and dates are parsed and written from the parsed
// value, so a text that is not one is refused before any statement is built. The statements
// and changes of these tables are never written to the table layer's statement or change logs.
//
// The patient key is first name, last name, date of birth and postcode, each upper-cased,
// joined without separator (x1, y2, 1980, ab1 2cd give X1Y21980AB1 2CD). Neither class has a
// key search of its own: getself searches the empty key, and rows are found with the finds.
//
// Job numbers are 64-bit whole numbers (the column is a BIGINT) in the table and in the lists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/jobnumber.h"
#include "platform/sqlconnection.h"
#include "tables/tableprotocol.h"

// ---- patient_register ---------------------------------------------------------------------

struct patientregisterdfn {
  std::string title;
  std::string firstname;
  std::string lastname;
  std::string dateofbirth;
  std::string address1;
  std::string address2;
  std::string town;
  std::string county;
  std::string postcode;
  std::string email;
  std::string telephone;
  std::string agreetobecontacted;
  std::string patientid;
  std::string DiscoveryMethod;

  // Sets patientid from the names, date of birth and postcode (see the head of this file) and
  // returns it.
  std::string makekey();
  // The fourteen values in column order joined with "," (a value holding a comma is quoted).
  std::string encodeline() const;
  // The fields from one line made by encodeline; missing fields become empty.
  void decodeline(const std::string& instr);
  // The fourteen "_PatReg_<column>=value" lines in column order, replacing the list's lines.
  void tolist(StringList* datalist) const;
  // Each field from its "_PatReg_" name (a missing name gives empty text).
  void fromlist(const StringList* datalist);
};

class tzypatientreg : public tzytableprotocol<tzypatientreg, patientregisterdfn> {
 public:
  static constexpr const char* zytablename = "patient_register";
  static const zytabledesc<patientregisterdfn> description;

  bool createpatientregtable(tMysqlJardatabase& db);
  // Opens patient_register on PatientID.
  bool opentable(const std::string& dbname);
  // The layout has no upgrade.
  bool altertable() { return true; }
  // The table has no key search of its own: the empty key.
  std::string makekey() { return {}; }
  // The register keeps no statement or change log.
  void setlogging(const std::string&, const std::string&) {}
  void setforlogging() {}

  // The patient of that id as the result set; true when found.
  bool findbypatientid(const std::string& patientid);
  // The patients of that first name, last name and postcode; true when any.
  bool findbydetails(const std::string& firstname, const std::string& lastname,
                     const std::string& postcode);
  // The patients whose id contains akeystr; true when any.
  bool loadalllike(const std::string& akeystr);
  // Every patient as one encodeline line, in row order, replacing keylist's lines.
  void makepatientkeylist(StringList& keylist);

 private:
  bool runquiet(const std::function<std::string(const platform::SqlConnection&)>& build);
};

// ---- patient_register_sales ---------------------------------------------------------------

struct patientorderdfn {
  std::string patientid;
  std::string testingoptician;
  std::string testingdate;  // two-digit month, then four-digit year (042025)
  jobnumber tesmarajobnumber = 0;
  std::string tesmaraentereddate;  // yymmdd
  double ordervalue = 0;
  double ordertax = 0;
  double ordervaluediv2 = 0;
  bool ordervalueentered = false;
  double paymenttaken = 0;
  std::string invoicedate;  // yymmdd
  std::string framesupplier;
  std::string framemodel;
  std::string colour;
  std::string eye;
  std::string dbl;
  std::string lensproduct;

  // The sale's "_PatReg_" lines, replacing the list's lines: the raw values, and the testing,
  // entered and invoice dates also formatted (month name and year; date and time in the
  // application's format). A testing date without a month 01 to 12 is formatted as empty
  // text; an empty or impossible yymmdd date shows as now.
  void tolist(StringList* datalist) const;
  // The fields from the raw names (the formatted ones are ignored): amounts with texttofloat,
  // the flag with texttobool, the job number as a 64-bit whole number; missing names give
  // empty text, 0 or false.
  void fromlist(const StringList* datalist);
};

class tzypatientorder : public tzytableprotocol<tzypatientorder, patientorderdfn> {
 public:
  static constexpr const char* zytablename = "patient_register_sales";
  static const zytabledesc<patientorderdfn> description;

  bool createpatientordertable(tMysqlJardatabase& db);
  // Opens patient_register_sales on PatientID.
  bool opentable(const std::string& dbname);
  bool altertable() { return true; }
  // The sales have no key search of their own: the empty key.
  std::string makekey() { return {}; }
  void setlogging(const std::string&, const std::string&) {}
  void setforlogging() {}

  // The sale of that job number as the result set; the row count. A text that is not a whole
  // number runs no statement: 0, with error 17.
  int findbyjobnumber(const std::string& jobnum);
  // The sales entered from fromDate to toDate (yymmdd, both included); the row count. A text
  // that is not a yymmdd date runs no statement: 0, with error 17.
  int findbydaterange(const std::string& fromDate, const std::string& toDate);

 private:
  bool runquiet(const std::function<std::string(const platform::SqlConnection&)>& build);
};

// A yymmdd text naming a real date; false for anything else.
bool parseyymmdd(const std::string& text, TDateTime& value);
