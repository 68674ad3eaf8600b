// The print file of a purchase order: name=value lines split into pages by "<NEWPAGE>" lines,
// each page with the order's header, the values of its item lines joined with "|", the
// supplier and the lab; the last page adds the totals and the file's own name. Layout files
// name these values as fields between "<" and ">".
#pragma once

#include <functional>
#include <string>

#include "base/qzrtypes.h"
#include "tables/zypo.h"

class tlabconfigrec;
class tzyposupplier;
class tzycustomer;

// Where the blocks that do not come from the purchase order itself are read. Empty members
// fall back to the data application object's purchase-order and customer tables, the lab data
// module's lab record and the purchase-order object's status texts.
struct tpoprintsources {
  tzypoheader* headers = nullptr;
  tzypoitem* items = nullptr;
  tzyposupplier* suppliers = nullptr;
  tzycustomer* customers = nullptr;
  const tlabconfigrec* lab = nullptr;
  // The status text of a header's status character.
  std::function<std::string(char16_t)> statustext;
  // The print-data lines of the sales job (its first page), for the header block; the job is
  // loaded into an order object of its own, never into the order being entered.
  std::function<void(const std::string& salesjob, int linesperpage, StringList& lines)>
      salesjoblines;
  // The description and product code of a stock code, for the two fields appended to each
  // item line; when empty, the data application object's stock engine gives them (both empty
  // when it holds none).
  std::function<void(const std::string& stockcode, std::string& descrip,
                     std::string& productcode)>
      stockdescription;
};
// The program's sources; callers and tests install theirs.
tpoprintsources& poprintsources();
// The purchase-order tables the reads use.
tzypoheader* poheadertable();
tzypoitem* poitemtable();
// The first print-data lines of a sales job as the lab data module holds it (none when the
// job is not in the orders table); the standard salesjoblines source.
void posalesjoblines(const std::string& salesjob, int linesperpage, StringList& lines);

// The 21-field item line of an item row: its encoded 19 fields, the stock code's description
// and its product code.
std::string makepoitemline(const poitemdefn& item);

// Writes the print file through a temporary file and a rename; false when it could not be
// written (the old file, if any, stays).
[[nodiscard]] bool MakePrintfile(poheaderdefn aPOHeaderdata, const StringList& POItemlist,
                                 int linesperpage, const std::string& filename);

// The item lines of the purchase order from the data application object's tables, only those
// whose line number the filter holds when it is not empty. True when the header exists, with
// or without lines.
[[nodiscard]] bool Readpo(int Ponum, StringList& poitemlist, const StringList& linenumfilter);
[[nodiscard]] bool Readpo(int Ponum, StringList& poitemlist);
// The item lines of all the listed purchase orders, in the order the server returns them. No
// statement runs for a list without numbers. Always false: callers judge by the lines.
bool ReadPOs(const StringList& Ponums, StringList& poitemlist);
