/*
 * Reads safety jobs and works out their two amounts from the text in safetydata. After readdata
 * has mapped a row into d, Invoicevalue and Chequevalue each pass a pair of item names to
 * sumofitems, which splits the text afresh on every call and stores nothing.
 */
#include "tables/zysafety.h"

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "platform/textcodec.h"

bool tzysafety::createsafetytable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzysafety::readdata() {
  const bool result = readrecord();
  mapfields();
  return result;
}

// With "ExamA=10.50|DispA=5" the invoice value is 10.5 + 5 = 15.5.
double tzysafety::sumofitems(const char* first, const char* second) const {
  StringList items;
  splitline(d.safetydata, items, '|');
  // The first item of that name decides, so a repeated name is not added twice. Names are trimmed
  // before comparing, so blanks around them do no harm.
  auto valueof = [&](const char* name) {
    for (const std::string& item : items)
      if (platform::sametext(platform::trimmed(namepart(item)), name))
        return texttofloat(valuepart(item));
    return 0.0;
  };
  return valueof(first) + valueof(second);
}

double tzysafety::Invoicevalue() const { return sumofitems("ExamA", "DispA"); }

double tzysafety::Chequevalue() const { return sumofitems("ExamB", "DispB"); }

const zytabledesc<safetydefn> tzysafety::description{
    "safety",
    {{"Jobnum", sqltype("INTEGER NULL"), &safetydefn::jobnum, zykey},
     {"Del_Account", sqltype("VARCHAR(12) NULL"), &safetydefn::del_account},
     {"Inv_Account", sqltype("VARCHAR(12) NULL"), &safetydefn::inv_account},
     {"Optician", sqltype("VARCHAR(12) NULL"), &safetydefn::optician},
     {"RefOrdno", sqltype("VARCHAR(12) NULL"), &safetydefn::refordno},
     {"Entered", sqltype("CHAR(12) NULL"), &safetydefn::entered},
     {"Sent", sqltype("CHAR(12) NULL"), &safetydefn::sent},
     {"Statuscode", sqltype("INTEGER(5) NULL"), &safetydefn::statuscode},
     {"Chqno", sqltype("VARCHAR(12) NULL"), &safetydefn::chqno},
     {"Safetydata", sqllongtext(), &safetydefn::safetydata},
     {"LensIndex", sqltype("INTEGER(5) NULL"), &safetydefn::lensindex}}};
