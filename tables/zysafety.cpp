#include "tables/zysafety.h"

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "platform/textcodec.h"

bool tzysafety::createsafetytable(tMysqlJardatabase& db) {
  return createtablewith(db, zytablename, [] {
    return createtablehead(zytablename) +
           "`Jobnum` INTEGER NULL,`Del_Account` VARCHAR(12) NULL,`Inv_Account` VARCHAR(12) NULL,"
           "`Optician` VARCHAR(12) NULL,`RefOrdno` VARCHAR(12) NULL,`Entered` CHAR(12) NULL,"
           "`Sent` CHAR(12) NULL,`Statuscode` INTEGER(5) NULL,`Chqno` VARCHAR(12) NULL,"
           "`Safetydata` LONGTEXT NULL,`LensIndex` INTEGER(5) NULL," +
           primarykeyclause("Jobnum") + ")";
  });
}

bool tzysafety::readdata() {
  const bool result = readrecord();
  mapfields();
  return result;
}

double tzysafety::sumofitems(const char* first, const char* second) const {
  StringList items;
  splitline(d.safetydata, items, '|');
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
