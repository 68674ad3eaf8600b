// Diameter, calculation and frame restriction checks of the order being entered, and the
// interface through which the order model runs the lens calculation of both eyes.
//
// The lens calculation lives in a later folder. It installs itself through
// calculateorderlenseshook(); until it does, every calculation reports "Lens calculation not
// available" for each eye and yields no results.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "order/orderrecords.h"

class tQZRDatadefn;
struct tInputdefn;
class tradiilist;

// The results of one eye's calculation.
struct teyeCalcresults {
  std::string errorstr;
  std::string msustr;  // minimum blank size, 1/100 mm as decimal mm text
  std::string centstr, thinstr, thickstr, thinanglestr, thickanglestr;
  catresultsdefn CatResults;
  std::array<int, 362> MSUResults{};  // MSU per degree, index 1 for 1 degree
  int actual = 0;                     // the front curve used
  std::string msuimagefilename, xsectimagefilename;
  int msuimagewidth = 0, msuimageheight = 0, xsectimagewidth = 0, xsectimageheight = 0;

  // The size of the eye's MSU (cross-section) picture and the JPEG file a calculation saves it to.
  void setmsuimage(int pwidth, int pheight, const std::string& pfilename);
  void setxsectimage(int pwidth, int pheight, const std::string& pfilename);
};

// The results of both eyes.
class tcalcresults {
 public:
  tcalcresults();
  ~tcalcresults();
  teyeCalcresults righteye, lefteye;
  bool MSUShow = false, MSUShowEdges = false;
  std::unique_ptr<tradiilist> leftradiilist;  // the left trace when it differs from the right
};

using calculateorderlensesfn = std::function<void(tInputdefn& inp, tradiilist& shape, StringList& rangedata,
                                                  tQZRDatadefn& datadefn, tcalcresults& results, bool msuonly)>;
// The installed calculation (a default that only reports it is not available).
calculateorderlensesfn& calculateorderlenseshook();
void calculateorderlenses(tInputdefn& inp, tradiilist& shape, StringList& rangedata, tQZRDatadefn& datadefn,
                          tcalcresults& results, bool msuonly);

// The picture clean-up's random draw (0..9) and clock; tests replace them.
struct tcalcpicturehooks {
  std::function<int()> draw;
  std::function<double()> now;  // days since 1899-12-30
};
tcalcpicturehooks& calcpicturehooks();

// What the calculation needs of the order; aCheckRanges also runs the range check, and
// IsOutsiderange tells whether it added lines.
void CheckForCalculationValidity(tQZRDatadefn& q, StringList& ErrorList);
void CheckForCalculationValidity(tQZRDatadefn& q, StringList& ErrorList, bool aCheckRanges, bool& IsOutsiderange);

// Runs the calculation for the order and copies its results into it. jpegaction: 1 makes the
// MSU and cross-section pictures, 2 puts the MSU pictures as base-64 into adviselist ("RJPEG",
// "LJPEG"). calcresult may be null.
void calculatedia(tQZRDatadefn& q, StringList& errorlist, StringList& adviselist, int jpegaction, bool fullcalc);
void calculatediafull(tQZRDatadefn& q, StringList& errorlist, StringList& adviselist, int jpegaction, bool fullcalc,
                      tcalcresults* calcresult);

// Whether the shape cuts into the lip of a stepped lens.
void checkeffectivediameter(tQZRDatadefn& q, StringList& errorlist);

// The frame's restriction record applied to the order, then the catalogue's exclusion pairs.
void checkframerestrict(tQZRDatadefn& q, StringList& errorlist);

// Standard base-64 with "=" padding and no line breaks.
[[nodiscard]] std::string base64text(const std::string& bytes);
