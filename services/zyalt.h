// Alternative lenses: tzyAltlensobj offers, per eye, the alternatives of the lens ordered (with
// its coating or tint) and of the coating, tint and UV treatment ordered, read from the lab's
// "Altlenslookup.txt", steps through the lens alternatives (skipping those that cannot take
// the tint or UV ordered) and writes the choice into the order of the global order-and-session
// object, with the catalogue's descriptions and lens attributes. Treatments a lens cannot take
// are dropped from the order; codes that are not in the catalogue are never written.
//
// "Altlenslookup.txt": name=value lines. A name is a lens code, a lens code + "+" + a coating
// or tint code, or a treatment code; the value lists alternatives separated by ":". A lens
// alternative is a lens code optionally followed by "+" coating, "+" tint and "+" UV (each part
// may be empty); a treatment's alternatives are treatment codes.
#pragma once

#include <string>

#include "base/qzrtypes.h"
#include "base/tnamevaluelist.h"
#include "catalogue/lensdetail.h"
#include "catalogue/treatdetail.h"

class tQZRDatadefn;

class tzyAltlensobj {
 public:
  // aqzr is not used: the object works on the global order-and-session object.
  explicit tzyAltlensobj(tQZRDatadefn* aqzr = nullptr);
  ~tzyAltlensobj();
  tzyAltlensobj(const tzyAltlensobj&) = delete;
  tzyAltlensobj& operator=(const tzyAltlensobj&) = delete;

  tQZRDatadefn* qzr = nullptr;
  bool loaded = false;
  bool simplemode = true;
  std::string lasttimeerror;
  std::string rreqlens, rreqcoat, rreqtint, rrequv;
  std::string lreqlens, lreqcoat, lreqtint, lrequv;
  bool rchanged = false, lchanged = false;
  StringList altlist;
  StringList rAltItems, lAltItems;
  StringList raltcoatitems, laltcoatitems, ralttintitems, lalttintitems, raltuvitems, laltuvitems;
  lens_detaildefn objlensdetail;
  treatdetaildefn objtreatdetail;
  int rselected = -1, lselected = -1;
  int rcoatselected = 0, lcoatselected = 0, rtintselected = 0, ltintselected = 0,
      ruvselected = 0, luvselected = 0;
  bool rcoatdrop = false, lcoatdrop = false, rtintdrop = false, ltintdrop = false,
       ruvdrop = false, luvdrop = false;
  bool rusertintdescripisset = false, lusertintdescripisset = false;
  std::string notwantedmess;
  bool cleared = false;
  tnamevaluelist altnv;

  // Reads afilesfolder + "Altlenslookup.txt" once (a missing file gives no alternatives).
  void loadalternatives(const std::string& afilesfolder);
  // Takes the order's codes as requested and builds the alternative lists of both eyes.
  void loadrequestedlens();
  // Takes the order's codes as requested, empties the lists and selects entry 0.
  void clear();
  // The number of the next lens alternative (right eye first), -1 when there is none.
  int nextchoice();
  void selectaltnext(int x);
  // Steps each eye to its next acceptable alternative and writes the choice into the order.
  void selectnext();
  void setselection();
  // Drops the UV (index above 1.510, photochromic or polarised lens) and the tint
  // (photochromic or polarised lens) that the ordered lenses cannot take.
  void dropnotrequiredtreatments();

 private:
  struct eyefields;
  eyefields eye(bool right);
  void buildeye(bool right);
  bool readlens(const std::string& code);
  bool acceptable(const std::string& alternative, const std::string& tint, const std::string& uv);
  void stepeye(bool right);
  void applyeye(bool right);
  void takerequested();
  void applytreatment(bool right, int kind);
  // The coating, tint and UV codes the chosen lens alternative names, per eye (0 right).
  std::string named_[2][3];
};
