// Frame and frame shape lines of the catalogue.
//
// A frame line describes one frame variant (model, eye size, bridge and colour) in 38 columns:
// type, supply and glazing flags, status, brand, OPC code and catalogue membership. A frame
// shape line holds the trace of one frame size as a radii text or as a box "ABEDaabbeedd".
// Both follow the catalogue line rules: split with the kind's delimiter, padded to 10 fields,
// later columns read as empty when missing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/qzrtypes.h"

class tradiilist;

// The name of a numeric frame type (0 "Plastic", 1 "Metal", ... 8 "Thick Rimless"; from 100 on
// the lab's own glazing types) through the frame type texts the order model installs
// (glazeframetypetext); until they are installed the nine fixed names are used and other
// numbers give an empty text.
std::string frametypetext(int type);

class framedetaildefn {
 public:
  framedetaildefn();   // init
  ~framedetaildefn();  // done

  std::string incode, indescrip, ineye, indbl, incolourcode, incolourdescrip, inframetype,
      inbrand, instdshape, indepth, inorigframetype;
  bool insupplied = true;
  bool inremoteedged = true;
  std::string infamily, inside, insupplier, instatus, insetbrand, ingroup, inOPC;
  int inpackqty = 0;
  std::string infcase, incommercialtype, inmaterial, inretail, inmarketing, ingender;
  bool insunglasses = false;
  bool intobetraced = false;
  bool inglazeable = true;
  std::string inPMSCode, intarget, incloth, inclean, inpanto, inwrap, inlenspl;
  bool insupplyglazed = false;
  std::string incatalogues, insupplierproductcode;

  void clear();
  void framedecode(const std::string& s);
  std::string frameencode();
  void basicframedecode(const std::string& s);
  void copyover(framedetaildefn& source);
  static std::string maketitlestring(char delimiter);
  std::string exactcode() const;
  std::string makedetaildescrip() const;
  std::string makesubdescrip() const;
  static void readsubdescrip(const std::string& psub, std::string& eye, std::string& dbl,
                             std::string& pcolour);
  std::string findbrand() const;

  bool statusdeleted() const { return instatus == "X"; }
  bool statusorderasentered() const { return instatus == "E"; }
  bool statusoutofstock() const { return instatus == "O"; }
  bool statusdiscontinued() const { return instatus == "D"; }
  bool status_live() const { return instatus.empty() || instatus == "E"; }
  bool statuslocalstock() const { return instatus.empty(); }
  void setstatuslive() { instatus.clear(); }
  void clearstatus() { instatus.clear(); }
  void setstatusoutofstock() { instatus = "O"; }
  void setstatusdiscontinued() { instatus = "D"; }
  void setstatusdeleted() { instatus = "X"; }
  void setstatusorderasentered() { instatus = "E"; }
  static std::string statuscodetomess(const std::string& acode);
  std::string statusmess() const { return statuscodetomess(instatus); }
  static std::string statusmesstocode(const std::string& amess);

  bool useinVantorra() const;
  std::string getcatalogue() const;
  void addcatalogue(const std::string& catalogueid);
  void removecatalogue(const std::string& catalogueid);
  void clearcatalogue();
  bool catalogueset(const std::string& catalogueid) const;
  void getcatalogues(StringList& includedlist, StringList& excludedlist, bool& localonly) const;
  void setcatalogues(StringList& includedlist, StringList& excludedlist, bool& localonly);
};

// The frame type codes of the type column and their names.
std::string frametypecodetoname(const std::string& code);  // empty when not a code
std::string frametypenametocode(const std::string& name);  // empty when not a name

class frameshapedetaildefn {
 public:
  frameshapedetaildefn();   // create / init
  ~frameshapedetaildefn();  // done
  frameshapedetaildefn(const frameshapedetaildefn&) = delete;
  frameshapedetaildefn& operator=(const frameshapedetaildefn&) = delete;

  std::string incode, ineye, indbl, inactdbl, inradiistr, inoma;
  std::unique_ptr<tradiilist> inradiilist;
  bool simpledecode = false;

  void clear();
  void frameshapedecode(const std::string& s);
  std::string frameshapeencode();
  static std::string maketitlestring(char delimiter);
  std::string makeuniquekey() const { return incode + ineye + indbl; }
  // The OMA file of the shape: the OMA text with defext added when it has no extension, in
  // the trace folder unless it is already a full path (holding ":" or starting with "/").
  std::string makefulloma(const std::string& tracefolder, const std::string& defext) const;
};
