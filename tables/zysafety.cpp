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
