/*
 * Accumulates sales figures per product code and walks them in code order. An update looks the
 * code up in codelist, adds it if needed, and applies the figures to the entry of sales whose
 * index the code line carries; lastrow then lets one follow-up call mark that entry. Readers loop
 * with gotofirst, readcurrent and gotonext. findit, addcode, clear and readcurrent share salesptr
 * and salesdescrip as working fields, so their values last only until the next such call.
 */
#include "services/Salesobj.h"

#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrsystem.h"
#include "platform/textcodec.h"
#include "base/caughtexception.h"

namespace {

// A product code must not begin with this text, since navigation would skip its line.
constexpr const char* deletedmark = "_delete";

}  // namespace

// ---- One line of totals -------------------------------------------------------------------------

void tsalesobj::clear() {
  alist = anett = acost = atypecost = apost = 0;
  ajobs = aqty = 0;
  foc = false;
  attr.fill(0);
  acode.clear();
}

// The target keeps its own code, price list, foc mark and attributes.
void tsalesobj::add(const tsalesobj& x) {
  alist += x.alist;
  anett += x.anett;
  acost += x.acost;
  atypecost += x.atypecost;
  apost += x.apost;
  aqty += x.aqty;
  ajobs += x.ajobs;
}

// Amounts add up, but the code and price list are replaced by the latest ones. Quantity precedes
// jobs and post precedes cost, nett and list; swapped arguments of the same type would still
// compile.
void tsalesobj::update(int pqty, int pjobs, int ppricelist, const std::string& pcode,
                       double ppost, double pcost, double pnett, double plist) {
  alist += plist;
  anett += pnett;
  acost += pcost;
  apost += ppost;
  aqty += pqty;
  ajobs += pjobs;
  acode = pcode;
  apricelist = ppricelist;
}

// The type cost is kept apart from the cost, and margin subtracts both: nett 100, cost 40 and type
// cost 10 leave 50.
void tsalesobj::update2(int pqty, int pjobs, int ppricelist, const std::string& pcode,
                        double ppost, double ptypecost, double pcost, double pnett, double plist) {
  update(pqty, pjobs, ppricelist, pcode, ppost, pcost, pnett, plist);
  atypecost += ptypecost;
}

void tsalesobj::setattr(int attnum, int attval) {
  if (attnum < 1 || attnum > 10) attnum = 1;
  attr[static_cast<std::size_t>(attnum)] = attval;
}

// ---- The list -----------------------------------------------------------------------------------

tsalelistobj::tsalelistobj() {
  codelist.SetDuplicates(platform::Duplicates::Ignore);
  // Sorting shifts lines as codes are added, so a position in codelist is no index into sales.
  // currptr is such a position, and adding a code during a walk can change the line it points to.
  codelist.SetSorted(true);
}

tsalelistobj::~tsalelistobj() { (void)reset(); }

void tsalelistobj::encodeline(std::string& text) const {
  text.clear();
  addfield(text, inttotext(salesptr), '|');
  addfield(text, salesdescrip, '|');
}

void tsalelistobj::decodeline(const std::string& text) {
  StringList f;
  splitline(text, f, '|');
  salesptr = texttoint(listitem(f, 0));
  salesdescrip = listitem(f, 1);
}

// Reading "ABC=3|Blue" sets salesptr to 3 and salesdescrip to "Blue"; a code that is not listed
// leaves both unchanged.
int tsalelistobj::findit(const std::string& acode) {
  const int line = findnameindex(codelist, acode);
  if (line < 0) return -1;
  decodeline(codelist.ValueFromIndex(line));
  return salesptr;
}

// The new index is the old size of sales: with two entries present the code gets 2. Cleared
// entries still count, so no index is reused before reset.
int tsalelistobj::addcode(const std::string& acode, const std::string& adescrip) {
  const int n = count();
  salesptr = n;
  salesdescrip = adescrip;
  std::string value;
  encodeline(value);
  codelist.Add(acode + "=" + value);
  auto line = std::make_unique<tsalesobj>();
  line->clear();
  sales.push_back(std::move(line));
  return n;
}

// Shared path of update and update2. With firsttimeonly set, a listed code returns before apply
// runs, and lastrow stays as it was.
template <class Apply>
void tsalelistobj::accumulate(const std::string& acode, const std::string& adescrip, Apply apply) {
  int i = findit(acode);
  if (i < 0)
    i = addcode(acode, adescrip);
  else if (firsttimeonly)
    return;
  if (i < 0 || i >= count()) return;
  apply(*sales[static_cast<std::size_t>(i)]);
  lastrow = i;
}

void tsalelistobj::update(const std::string& acode, const std::string& adescrip, int apricelist,
                          int ajobs, int aqty, double apost, double acost, double anett,
                          double alist) {
  accumulate(acode, adescrip, [&](tsalesobj& s) {
    // Jobs come before quantity in the list's parameters but after it in the line's, hence the
    // changed order.
    s.update(aqty, ajobs, apricelist, acode, apost, acost, anett, alist);
  });
}

void tsalelistobj::update2(const std::string& acode, const std::string& adescrip,
                           int apricelist, int ajobs, int aqty, double apost, double atypecost,
                           double acost, double anett, double alist) {
  accumulate(acode, adescrip, [&](tsalesobj& s) {
    s.update2(aqty, ajobs, apricelist, acode, apost, atypecost, acost, anett, alist);
  });
}

void tsalelistobj::clear(const std::string& acode) {
  const int line = findnameindex(codelist, acode);
  if (line < 0) return;
  decodeline(codelist.ValueFromIndex(line));
  // The entry is zeroed but stays in the vector, because removing it would shift the indexes held
  // by other code lines.
  if (salesptr >= 0 && salesptr < count()) sales[static_cast<std::size_t>(salesptr)]->clear();
  codelist.Delete(line);
  // The index keeps each marker distinct, such as "_delete3=", so the list does not drop it as a
  // duplicate. The code itself may be added again and then gets a new entry.
  codelist.Add(deletedmark + inttotext(salesptr) + "=");
}

bool tsalelistobj::deleted(int aptr) const {
  return listitem(codelist, aptr).rfind(deletedmark, 0) == 0;
}

bool tsalelistobj::gotofirst() {
  try {
    currptr = 0;
    while (currptr < codelist.Count() && deleted(currptr)) ++currptr;
    return currptr < codelist.Count();
  } catch (const std::exception&) {
    return false;
  }
}

bool tsalelistobj::gotolast() {
  currptr = codelist.Count() - 1;
  while (currptr >= 0 && deleted(currptr)) --currptr;
  return currptr >= 0;
}

// At the end currptr goes back to 0 without checking for a deleted line, so a loop must stop on
// false and not read there.
bool tsalelistobj::gotonext() {
  ++currptr;
  while (currptr < codelist.Count() && deleted(currptr)) ++currptr;
  if (currptr < codelist.Count()) return true;
  currptr = 0;
  return false;
}

// Mirrors gotonext: running off the front leaves currptr on the last line, or at -1 for an empty
// list.
bool tsalelistobj::gotoprev() {
  --currptr;
  while (currptr >= 0 && deleted(currptr)) --currptr;
  if (currptr >= 0) return true;
  currptr = codelist.Count() - 1;
  return false;
}

bool tsalelistobj::readcurrent(std::string& pcode, std::string& pdescrip, tsalesobj*& mysalesobj) {
  try {
    if (currptr < 0 || currptr >= codelist.Count()) {
      pcode.clear();
      pdescrip.clear();
      mysalesobj = nullptr;
      return false;
    }
    pcode = codelist.Names(currptr);
    decodeline(codelist.ValueFromIndex(currptr));
    // The pointer is borrowed: sales owns the object, which stays in place when codes are added
    // and dies at reset.
    mysalesobj = salesptr >= 0 && salesptr < count()
                     ? sales[static_cast<std::size_t>(salesptr)].get()
                     : nullptr;
    pdescrip = salesdescrip;
    // The stored code must agree with the line, ignoring case. A line made by addcode alone has an
    // empty acode until an update fills it, and fails here. The outputs may already be set, so
    // callers must go by the result.
    if (!mysalesobj || !platform::sametext(mysalesobj->acode, pcode)) {
      showwarning("Error - cannot find record for " + pcode);
      return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool tsalelistobj::reset() {
  bool ok = true;
  try {
    sales.clear();
  } catch (...) {
    logcaughtexception("Sales list reset");
    ok = false;
  }
  // Runs after a failure too, so that both lists end up empty together.
  sales.clear();
  codelist.Clear();
  return ok;
}

// lastrow is used up by the call, so after one update either this or setlastrowattribute takes
// effect, not both.
void tsalelistobj::setlastrowasfoc() {
  if (lastrow >= 0 && lastrow < count()) sales[static_cast<std::size_t>(lastrow)]->setfoc();
  lastrow = -1;
}

void tsalelistobj::setlastrowattribute(int attnum, int attval) {
  if (lastrow >= 0 && lastrow < count())
    sales[static_cast<std::size_t>(lastrow)]->setattr(attnum, attval);
  lastrow = -1;
}
