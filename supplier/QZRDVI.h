// The DVI exchange: the lab hands jobs to an outside lab system by dropping one RxPO document
// per job into an exchange folder. The export object owns the DVI code table "DVI.CSV", which
// translates the lab's product codes (lenses "L", treatments "T", frames "F", frame types "Z")
// into DVI's material, style, colour and treatment codes, and its index "DVIhash.txt", and
// writes the document of the order held by an order-and-session object.
//
// "DVI.CSV": a header line, then one line per translation with seven comma-separated columns
// (code, type, Mat, Style, Color, Treatment, Descrip); a field that begins with a double quote
// runs to the closing quote. "DVIhash.txt": one line per code, "code=row:row", rows counted
// from the header as 0.
//
// The index is kept on disk and used only when it is newer than the table and still fits it:
// every row it names lies inside the table and begins with its code, and it names every data
// row that has a code. Otherwise it is rebuilt and written again.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "base/qzrtypes.h"
#include "catalogue/hashedlist.h"

class tQZRDatadefn;

// One decoded line of the code table.
struct dvicsvlndfn {
  std::string Tesmaracode;  // the lab's product code
  char Tesmaratype = '\0';  // product type letter; 0 when the column is empty
  std::string DVIMat;
  std::string DVIStyle;
  std::string DVIColor;
  std::string DVITreatment;
  std::string DVIDescrip;
};

// Raised by the constructor when the index cannot be written.
class tDVIIndexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class tQZRDVIObj {
 public:
  static constexpr const char* CodeTableName = "DVI.CSV";
  static constexpr const char* IndexName = "DVIhash.txt";
  static constexpr const char* FileSuffix = "_tezu.xml";

  // Loads the code table from aCSVFolder and its index (rebuilt and written when stale);
  // documents go to aXMLFolder. Raises tDVIIndexError when the index has to be written and
  // cannot be. The code table is read only here.
  tQZRDVIObj(const std::string& aCSVFolder, const std::string& aXMLFolder);
  tQZRDVIObj(const tQZRDVIObj&) = delete;
  tQZRDVIObj& operator=(const tQZRDVIObj&) = delete;

  StringList DVICSVList;     // the lines of "DVI.CSV", header included
  thashedlist DVIHashlist;   // the index lines
  std::string DVICSVFolder;  // with a trailing separator (empty stays empty)
  std::string DVIXMLFolder;  // with a trailing separator (empty stays empty)
  dvicsvlndfn d;             // the line decoded last
  int OTint = 0;             // order type of the job being exported
  // Removed (ignoring letter case) from frame names sent as a style; empty removes nothing.
  std::string DVISiteName;
  // True when the constructor rebuilt (and wrote) the index.
  bool Indexrebuilt = false;

  // Splits one table line into d: column 1 the code, the first character of column 2 the
  // type, columns 3 to 7 the rest; missing columns give empty texts.
  void decodedviline(const std::string& s);

  // The DVI codes of a product code for one product type: the last line of that type (exact
  // letter) wins; a code or type the table lacks gives empty texts. True when the style is not
  // empty (a matching line with an empty style gives false but its other columns).
  bool getDVICodes(const std::string& APProdcode, char prodtype, std::string& DVIMat,
                   std::string& DVIStyle, std::string& DVIColor, std::string& DVITreatment,
                   std::string& DVIDescrip);

  // Writes the RxPO document of the order held by qzrdata (the right eye when doright, the
  // left when doleft; redoorder marks a re-made job) as the job number followed by
  // "_tezu.xml" in the exchange folder, and returns that name. The file is written under a
  // temporary name and renamed, so the polling system never reads half a file. The session
  // log gets "Saved:" + name + " TRUE" or " FALSE". A job number that is not all digits writes
  // nothing, logs FALSE and returns an empty name. With a shape the order's OMA record set is
  // rewritten (traces as ASCII records, or a simple set made from the shape).
  std::string makeDVIPrefRXfile(tQZRDatadefn& qzrdata, bool doright, bool doleft, bool redoorder);

 private:
  [[nodiscard]] bool indexfitstable() const;
  void rebuildindex();
};

// The export object for a code-table folder and an exchange folder, with the site name removed
// from frame names; null, with the reason in error, when the index cannot be written. Raises
// nothing.
[[nodiscard]] std::unique_ptr<tQZRDVIObj> newdviobj(const std::string& codefolder,
                                                    const std::string& exchangefolder,
                                                    const std::string& sitename,
                                                    std::string& error) noexcept;

// Frees an object made by newdviobj (for owners that hold it through a declared pointer).
void freedviobj(tQZRDVIObj* obj);
