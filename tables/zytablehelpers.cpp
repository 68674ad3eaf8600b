/*
 * Checks or rewrites callers' date and stamp texts, and looks up single-column indexes through a
 * table's open data set. The strict checks build on each other: validstamp hands its first six
 * digits to strictyymmdd, and both read digits in pairs.
 */
#include "tables/zytablehelpers.h"

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "platform/datetime.h"
#include "platform/textcodec.h"

namespace {

// True for an empty text, so callers must check the length as well.
bool alldigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int pairat(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

std::string yymmddparam(const std::string& text) {
  return datetoyymmdd(platform::dateof(yymmddtodate(text)));
}

std::optional<std::string> strictyymmdd(std::string_view text) {
  if (text.size() != 6 || !alldigits(text)) return std::nullopt;
  platform::TDateTime date = 0;
  // Years run from 2000 to 2099; 240230 is refused because February 2024 has no 30th.
  if (!platform::tryencodedate(2000 + pairat(text, 0), pairat(text, 2), pairat(text, 4), date))
    return std::nullopt;
  return std::string(text);
}

bool validstamp(std::string_view text) {
  if (text.size() < 6 || text.size() > 12 || text.size() % 2 != 0 || !alldigits(text)) return false;
  if (!strictyymmdd(text.substr(0, 6))) return false;
  const int limits[] = {24, 60, 60};
  // The 12-digit cap keeps i within limits; 2401152360 passes with hour 23 but fails at minute 60.
  for (std::size_t at = 6, i = 0; at < text.size(); at += 2, ++i)
    if (pairat(text, at) >= limits[i]) return false;
  return true;
}

bool hasindexon(tmysqljartable& table, const std::string& column, bool unique) {
  if (!table.cds || !table.cds->Active()) return false;
  try {
    table.cds->RefreshIndexDefs();
    for (const platform::SqlIndexDef& def : table.cds->IndexDefs())
      if (!def.Client && def.FieldList.size() == 1 &&
          platform::sametext(def.FieldList[0], column) && (def.Unique || !unique))
        return true;
  } catch (const std::exception& e) {
    // A failed refresh is reported, then answered with false, just like a missing index.
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
  }
  return false;
}
