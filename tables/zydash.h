// The dashboard table `dash`: the stored cells of the lab's dashboard, one value for one day
// at a page, row and column of that page.
//
// The cell key is the date, the page and the row, upper-cased and padded with blanks or cut
// to 6, 6 and 4 characters, then the column likewise to 4 when there is one, trimmed of
// surrounding blanks (at most 20 characters). Page names longer than six characters share
// the keys of their first six: such pages overwrite each other's values.
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct dashdefn {
  std::string keyval;
  std::string pdate;
  std::string pagestr;
  std::string rowstr;
  std::string colstr;
  std::string valstr;

  std::string makekey() const;
};

class tzydash : public tzytableprotocol<tzydash, dashdefn> {
 public:
  static constexpr const char* zytablename = "dash";
  static const zytabledesc<dashdefn> description;

  bool createdashtable(tMysqlJardatabase& db);
  // Opens `dash` on Key1; true.
  bool openprimary(const std::string& dbname);

  std::string makekey() { return d.makekey(); }
  // The key is worked out from the cell's address.
  void beforestore();
  void aftermap();

  // The value of the cell; empty when that cell is not stored (also when the search stops on
  // a neighbouring one).
  std::string finddash(std::string adate, std::string apage, std::string arow, std::string acol);
};
