// Small text codecs of order items: the wholesale detail line, the semi-finished blank line
// and the send-out extract of a job. The lab's shared screen words (zylangmessdefn,
// loadzylangs) come from tables/zylangmess.h, which the customer table shares.
//
// Wholesale line (","; fields trimmed): category, code, description, detail, reference,
// quantity, OPC, bin. A lens detail (category "L") is 14 characters: diameter as two digits,
// sphere and cylinder each right-aligned in six characters ("65  2.50 -0.75").
// Semi-finished line (","; fields trimmed; no trailing commas): manufacturer, code, diameter,
// base, addition, eye, OPC, Pellavor code, PO number, PO line, actual, engine, cost, message.
// An order's blanks travel as such lines joined with "|".
#pragma once

#include <string>

#include "tables/zylangmess.h"

class wholesaledetaildefn {
 public:
  std::string incategory, incode, indescrip, indetail, inrefer, inqty, inopc, inbin;

  void clear();
  void copyover(const wholesaledetaildefn& wh);
  void wholesaledecode(const std::string& s);
  std::string wholesaleencode() const;
  static std::string encodelensdetail(int dia, int sph, int cyl);
  // Diameter (whole mm), sphere and cylinder (hundredths) of a lens detail.
  void decodelensdetail(int& dia, int& sph, int& cyl) const;
  // The parts of the detail by category: L lens, C contact lens, F frame.
  void generaldecode(std::string& a1, std::string& a2, std::string& a3, std::string& a4,
                     std::string& a5) const;
};

class sflinedefn {
 public:
  std::string inmanuf, incode, india, inbase, inadd, ineye, inopc, inpellavor, inponum,
      inpoline, inactual, inengine, incost, inmessage;

  void clear();
  void sflinedecode(const std::string& s);
  std::string sflineencode() const;
};

struct extractdefn {
  std::string jobnum, version, supplier, sentout, sentback, entered, framein, production, qc,
      sent;

  void clear() { *this = extractdefn{}; }
  // entered:supplier:sentout:sentback:framein:production:qc:sent; an empty qc first takes the
  // sent date, and a job sent out but not back takes its production date as sent back.
  std::string makeextdata();
  // The key of the job's send-out row, through the open send-out table; empty when the data
  // application object has no send-out table open.
  std::string makesendoutcode() const;
};
