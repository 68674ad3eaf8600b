// The wholesale order writers of the EDI object: CSE, ANG, Lucas, CZV and OPC files and the
// sales-order message.
#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "platform/userprompt.h"
#include "supplier/ediobj.h"
#include "supplier/salesordermsg.h"
#include "supplier/wholesalefiles.h"

namespace {

// Saves the lines; a failure goes to the session log and the error message.
bool savefile(tQZRDatadefn& O, std::string& errormessage, const StringList& lines, const std::string& name,
              const char* what) {
  std::string error;
  if (savewholesalelines(lines, name, &error)) return true;
  errormessage = std::string(what) + " file not written: " + name + (error.empty() ? "" : " (" + error + ")");
  O.addsessionlog(errormessage);
  return false;
}

// Draws the next order number; a failure goes to the session log and the error message.
bool drawnumber(tQZRDatadefn& O, std::string& errormessage, int& number) {
  std::string error;
  if (drawordernumber(wholesalecounterfile(O), number, &error)) return true;
  errormessage = "No order number drawn: " + error;
  O.addsessionlog(errormessage);
  return false;
}

// The hold name: the folder of the file name, the customer and the order number made one safe
// file name, and the extension.
std::string holdname(const tQZRDatadefn& O, const std::string& filename, const std::string& ordno,
                     const char* extension) {
  return wholesalefolder(filename) + safename(O.inp.cusno + ordno, true) + extension;
}

}  // namespace

// True needs both a successful save and the file on disk afterwards. filename is in and out: a
// name given is used, an empty one is filled from GetEDIFilename, and the caller gets back the
// final name, hold name included.
bool TEDIobj::makecsefile(const std::string& ordno, const std::string& enteredyymmdd,
                          const usersessiondefn& usersessiondata, bool fullmode, std::string& filename,
                          const StringList* /*apriceslist*/) {
  tQZRDatadefn* O = currentdatadefn();
  if (!O) return false;
  // The customer number must be in the order before csefilelines builds the lines. An answer of
  // only spaces asks again; a refused prompt ends the call.
  if (platform::trimmed(O->inp.cusno).empty()) {
    std::string account;
    while (platform::trimmed(account).empty()) {
      account.clear();
      if (!platform::userprompt().inputline("Account not set", "Account", account)) {
        errormessage = "CSE account not entered";
        O->addsessionlog(errormessage);
        return false;
      }
    }
    O->inp.cusno = account;
    O->addsessionlog("Manual CSE account number entered " + account);
  }
  const StringList lines = csefilelines(*O, ordno, enteredyymmdd, usersessiondata);
  if (filename.empty()) filename = GetEDIFilename(-1);
  if (filename.empty()) return false;  // errormessage says why
  if (!fullmode) filename = holdname(*O, filename, ordno, ".holdcse");
  return savefile(*O, errormessage, lines, filename, "CSE") && platform::fileexists(filename);
}

// One number serves the whole file: with an empty ordno it is drawn here, then goes both into the
// lines and into the hold name. A failed draw ends the call before the lines or the file name are
// made.
bool TEDIobj::makemaxfile(const std::string& ordno, const std::string& enteredyymmdd,
                          const usersessiondefn& usersessiondata, bool fullmode, std::string& filename) {
  tQZRDatadefn* O = currentdatadefn();
  if (!O) return false;
  std::string number = ordno;
  if (number.empty()) {
    int n = 0;
    if (!drawnumber(*O, errormessage, n)) return false;
    number = drawnordno(wholesaleaccount(*O, usersessiondata), n);
  }
  bool numericcode = false;
  const StringList lines = angfilelines(*O, number, enteredyymmdd, usersessiondata, numericcode);
  if (filename.empty()) filename = GetEDIFilename(-1);
  if (filename.empty()) return false;  // errormessage says why
  filename = withextension(filename, ".ang");
  if (!fullmode) filename = holdname(*O, filename, number, ".holdang");
  // angfilelines answers through numericcode, and false stops the file from being written.
  // filename is already changed by then, so a name handed back with false does not mean the file
  // exists.
  if (!numericcode) return false;
  return savefile(*O, errormessage, lines, filename, "ANG");
}

bool TEDIobj::makelucasfile(const std::string& ordno, const std::string& enteredyymmdd,
                            const usersessiondefn& /*usersessiondata*/, bool /*fullmode*/, std::string& filename) {
  tQZRDatadefn* O = currentdatadefn();
  if (!O) return false;
  if (ordno.empty()) {
    // The layout has no field for the number; it is drawn so the counter moves on as the
    // other wholesale writers expect.
    int n = 0;
    if (!drawnumber(*O, errormessage, n)) return false;
  }
  // When lucasfilelines clears this flag the file is still written and the call can still return
  // true; only the extension .checktxt in place of .txt marks it. The lines must therefore be
  // built before the name is finished.
  bool allcodes = true;
  const StringList lines = lucasfilelines(*O, enteredyymmdd, allcodes);
  if (filename.empty()) filename = GetEDIFilename(-1);
  if (filename.empty()) return false;  // errormessage says why
  filename = withextension(filename, allcodes ? ".txt" : ".checktxt");
  return savefile(*O, errormessage, lines, filename, "Lucas");
}

// Writes up to two halves, each as a .csv and a .body file. csefilename is only an output: it is
// emptied first and then gets the .csv name of the first half written completely, so an S name
// comes back only when no F half was written.
bool TEDIobj::makeczvwholesalefile(const std::string& ordno, const std::string& /*enteredyymmdd*/,
                                   const usersessiondefn& usersessiondata, bool /*fullmode*/,
                                   std::string& csefilename) {
  csefilename.clear();
  tQZRDatadefn* O = currentdatadefn();
  if (!O) return false;
  std::string number = ordno;
  // This can be empty even when ordno is not. A number is then drawn for the file name, 123 giving
  // 000123, while the lines keep the caller's ordno.
  std::string filenumber = czvfilenumber(ordno);
  if (filenumber.empty()) {
    int n = 0;
    if (!drawnumber(*O, errormessage, n)) return false;
    filenumber = zeropad(inttotext(n), 6);
    if (number.empty()) number = drawnordno(wholesaleaccount(*O, usersessiondata), n);
  }
  const czvorder order = czvfilelines(*O, number, usersessiondata);
  const std::string ediname = GetEDIFilename(-1);
  if (ediname.empty()) return false;  // errormessage says why
  const std::string folder = addslash(wholesalefolder(ediname));
  const std::string ddmm = platform::formatdatetime("ddMM", platform::now(), qzrformatsettings);
  // Two flags, because an empty order and a failed save differ: true needs at least one half
  // written and no save failed. With both totals 0 nothing is written and the result is false.
  bool ok = true, wrote = false;
  // On 5 March with file number 000123 the finished half becomes F0503000123.csv. A failed csv
  // save skips its body file; the return leaves only this lambda, so the other half is still
  // tried.
  const auto write = [&](const czvhalf& half, const char* letter) {
    if (half.total == 0) return;
    const std::string name = folder + letter + ddmm + filenumber + ".csv";
    if (!savefile(*O, errormessage, half.csv, name, "CZV") ||
        !savefile(*O, errormessage, half.body, withextension(name, ".body"), "CZV")) {
      ok = false;
      return;
    }
    wrote = true;
    if (csefilename.empty()) csefilename = name;
  };
  write(order.finished, "F");
  write(order.semifinished, "S");
  return ok && wrote;
}

// Unlike the writers that keep a name given to them, this one replaces filename once
// GetEDIFilename gives a name. The customer comes from the cusno argument, not from the order, and
// an empty ordno is passed on without drawing a number.
bool TEDIobj::makeopcfile(const std::string& ordno, const std::string& /*enteredyymmdd*/, const std::string& cusno,
                          const usersessiondefn& /*usersessiondata*/, bool /*fullmode*/, std::string& filename) {
  tQZRDatadefn* O = currentdatadefn();
  if (!O) return false;
  const StringList lines = opcfilelines(*O, ordno, cusno);
  const std::string ediname = GetEDIFilename(-1);
  if (ediname.empty()) return false;  // errormessage says why
  filename = withextension(ediname, ".opc");
  return savefile(*O, errormessage, lines, filename, "OPC");
}

bool TEDIobj::makeRhein_Bulkfile(const std::string& ordno, const std::string& edifilename,
                                 const std::string& enteredyymmdd, std::string& errormessage, bool aMakeSave) {
  return makesalesordermsg(ordno, edifilename, enteredyymmdd, errormessage, aMakeSave);
}
