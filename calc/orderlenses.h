// The lens calculation of an order: both eyes, right first, each filled from the order input
// record, the catalogue, the frame shape, the lab settings and any calculation-service data,
// checked, calculated and copied into the order's results with its two pictures saved as JPEG
// files. The order model reaches it through the start-up wiring (providers().orderlenses,
// base/providers.h), which installcalculateorderlenses() fills.
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "calc/calcresults.h"
#include "calc/calcsimn.h"

class tQZRDatadefn;
struct tInputdefn;
class tradiilist;
class lens_detaildefn;
class lens_techdefn;

// Fills list with the catalogue's range lines of the lens code (trimmed, upper-cased), found
// through the range index; empty lines are left out.
void getlensranges(const std::string& code, StringList& list, tQZRDatadefn& datadefn);

// The state of one driver call and the steps that read and set it.
class tordercalcdriver {
 public:
  tordercalcdriver(tQZRDatadefn& adatadefn, tcalcresults& aresults, StringList& arangelist)
      : datadefn(adatadefn), results(aresults), rangelist(arangelist) {}

  tQZRDatadefn& datadefn;
  tcalcresults& results;
  StringList& rangelist;
  Tcalcsi* calc = nullptr;         // the current eye's calculation
  teyeCalcresults* eye = nullptr;  // the current eye's results
  bool designdecentre = false;
  bool rangefound = false;

  // The blank position of a bifocal or executive lens (or the design-decentration flag of any
  // lens) from the first range line of the code.
  void rangeblankposition(int lensform, const std::string& code, const std::string& description);
  void rangedesigndecentre(const std::string& code);
  // A word such as ROUND or R28 in the description.
  [[nodiscard]] bool isroundsegment(const std::string& description);
  // A word such as FLAT, CURVE, D28 or S35 in the description.
  [[nodiscard]] bool isflattopsegment(const std::string& description);
  // Moves a lens decentred in its design back towards the centre, 1 mm at a time up to 10 mm,
  // until the largest stock blank of its ranges holds it; msu becomes the smallest need found.
  void fitdesigndecentration();
  // The eye's blank names and sizes from the attached calculation-service data, with the
  // blank diameter, edge, centre and crib warnings.
  void serviceeyeresults();

  // Both eyes of the order (the public entry point).
  static void calculateorderlenses(tInputdefn& inp, tradiilist& shape, StringList& rangedata,
                                   tQZRDatadefn& datadefn, tcalcresults& results, bool msuonly);

 private:
  std::string wordsource;
  StringList words;
  const StringList& splitwords(const std::string& description);
  void calculateeye(int eyecode, tInputdefn& inp, tradiilist& shape, bool msuonly,
                    lens_detaildefn& lens, lens_techdefn& tech);
};

// Fills the wiring's lens calculation with tordercalcdriver::calculateorderlenses, with the
// calculation's message texts for the range checks (installcalcmessagelink).
void installcalculateorderlenses();
