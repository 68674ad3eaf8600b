// The supplier order-file object: names an order's supplier file, has it built and sends the
// copies. One belongs to each order-and-session object.
#pragma once

#include <string>

#include "platform/stringlist.h"

class usersessiondefn;
class tQZRDatadefn;

class TEDIobj {
 public:
  // init: no file name, no error message, no format chosen (-1), no local file.
  TEDIobj();
  // done: the object owns nothing else.
  ~TEDIobj();
  TEDIobj(const TEDIobj&) = delete;
  TEDIobj& operator=(const TEDIobj&) = delete;

  // The full name of the current order's file in the format aEDIFileFormat (negative: the
  // lab's), also kept in edifilename; creates the "waiting" folder and the customer folder of
  // format 5 when missing. Empty, with errormessage set, without a current order object or
  // when the name would leave its folder.
  std::string GetEDIFilename(int aEDIFileFormat);
  // Names, builds and sends the current order's supplier file (format from usersessiondata and
  // its user name; lab rules, XFR build, copies to the alternative folders and mail to the
  // alternative addresses, none after a failed build; session-log lines). True when no error
  // text was set; what was written cut is listed in warnings.
  [[nodiscard]] bool makeedifile(const std::string& ordno, const std::string& enteredyymmdd,
                                 const usersessiondefn& usersessiondata);
  // Writes nothing; false.
  [[nodiscard]] bool makevisionwebfile(const std::string& ordno, const std::string& enteredyymmdd,
                                       const usersessiondefn& usersessiondata, bool fullmode, std::string& filename);
  // Writes nothing; true.
  [[nodiscard]] bool makedirectedifile(platform::StringList& urllist, const usersessiondefn& labusersessiondata,
                                       platform::StringList& edifilenames);

  std::string edifilename;
  std::string errormessage;
  // The warnings of the order's last file build (emptied by makeedifile): the file was written,
  // but something of the order did not fit (special instructions cut to their field).
  platform::StringList warnings;
  std::string aversionstr;
  int Usefileformat = -1;
  bool MakeLocalfile = false;

  // ---- Wholesale order files -------------------------------------------------------------------
  // Each writes the wholesale list of the current order-and-session object, returns whether its
  // file was written and, on failure, sets errormessage and writes it to the session log. A
  // given empty file name becomes GetEDIFilename(-1). The ANG, Lucas and CZV writers draw the
  // next number of the shared order counter (wholesalefiles.h) when given no order number.
  //
  // Record-typed ".cse" lines. Without a customer number the user is asked for the account
  // ("Account not set"); Cancel writes nothing and returns false. Without fullmode the hold
  // copy <folder><cusno><ordno>.holdcse is written instead.
  [[nodiscard]] bool makecsefile(const std::string& ordno, const std::string& enteredyymmdd,
                                 const usersessiondefn& usersessiondata, bool fullmode, std::string& filename,
                                 const platform::StringList* apriceslist = nullptr);
  // ".ang" (hold copy ".holdang"): written only when an item's product code is a number.
  [[nodiscard]] bool makemaxfile(const std::string& ordno, const std::string& enteredyymmdd,
                                 const usersessiondefn& usersessiondata, bool fullmode, std::string& filename);
  // Fixed-width ".txt", or ".checktxt" when an item has no supplier code.
  [[nodiscard]] bool makelucasfile(const std::string& ordno, const std::string& enteredyymmdd,
                                   const usersessiondefn& usersessiondata, bool fullmode, std::string& filename);
  // F<ddmm><number>.csv and .body for the finished lenses, S... for the others, in the folder of
  // the EDI file name; number is the drawn number (6 digits) or the letters and digits of the
  // given order number. csefilename is the F name, else the S name, else empty.
  [[nodiscard]] bool makeczvwholesalefile(const std::string& ordno, const std::string& enteredyymmdd,
                                          const usersessiondefn& usersessiondata, bool fullmode,
                                          std::string& csefilename);
  // "+"-terminated records; filename is always the EDI file name with the extension ".opc".
  [[nodiscard]] bool makeopcfile(const std::string& ordno, const std::string& enteredyymmdd, const std::string& cusno,
                                 const usersessiondefn& usersessiondata, bool fullmode, std::string& filename);
  // The sales-order message (makesalesordermsg) written to edifilename.
  [[nodiscard]] bool makeRhein_Bulkfile(const std::string& ordno, const std::string& edifilename,
                                        const std::string& enteredyymmdd, std::string& errormessage, bool aMakeSave);
};

class usersessiondefn;
class tQZRDatadefn;

// The order-and-session object whose order the order files are written for; none before one
// is made.
[[nodiscard]] tQZRDatadefn* currentdatadefn();

// The extension of an order file of an EDI format number: the Pentax or Hoya name for format 4
// by the lab name, ".T12" for format 5 and ".xml" for formats 6 and 7 by the user name, ".xfr"
// for any number without one of its own.
[[nodiscard]] std::string edifileextension(int format, const usersessiondefn& U);

// Fills the supplier-file entry of the start-up wiring (base/providers.h): the order-and-session
// object's supplier order-file object. The start-up (vantorraruntime) calls it.
void installediobjhooks();
