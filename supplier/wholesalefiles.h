// Wholesale order files: the lines of the CSE, ANG, Lucas, CZV and OPC files built from the
// wholesale list of an order-and-session object, the shared order counter and the saving of
// the files. The EDI object's writers (makecsefile and the others) name the files and call
// these.
//
// Delimited files (CSE, ANG) use the list separator of qzrformatsettings; dates are shown
// with showdate and showdatelong and times with showtime, so they follow the library's
// format settings. Every file is saved as UTF-8 lines ending in CR LF, through a temporary
// file in the target folder and a rename.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class tQZRDatadefn;
class usersessiondefn;

// ---- Order counter ----------------------------------------------------------------------------

// "recno.txt" in the catalogue's files folder of the order object: an INI file with section
// "Data" and key "Recordid".
[[nodiscard]] std::string wholesalecounterfile(const tQZRDatadefn& O);
// Draws the next order number from a counter file: the stored number plus one, written back.
// The read and the write hold an exclusive lock on the companion file name + ".lock", so two
// processes never draw the same number; the file is replaced through a temporary file. A stored
// text that is no number counts as 0. False, with the reason in error, when the lock cannot be
// had, the new number not written, or the stored number has no next in an int (the largest, or
// a whole number outside the range): the counter is then left as it is.
[[nodiscard]] bool drawordernumber(const std::string& counterfile, int& number, std::string* error = nullptr);

// The account used in drawn order numbers: UserLabreference of the user, or the order's
// customer number when that is empty.
[[nodiscard]] std::string wholesaleaccount(const tQZRDatadefn& O, const usersessiondefn& usersessiondata);
// The order number of a drawn number: the account followed by the number zero-padded to 4.
[[nodiscard]] std::string drawnordno(const std::string& account, int number);

// ---- File lines -------------------------------------------------------------------------------

// The CSE records "0", "2", "3", "4", "5" per item and "9" (the account must be set).
[[nodiscard]] StringList csefilelines(const tQZRDatadefn& O, const std::string& ordno,
                                      const std::string& enteredyymmdd, const usersessiondefn& usersessiondata);
// The ANG header line and one line per item; numericcode tells whether any item's product
// code is a number (without one the file is not written).
[[nodiscard]] StringList angfilelines(const tQZRDatadefn& O, const std::string& ordno,
                                      const std::string& enteredyymmdd, const usersessiondefn& usersessiondata,
                                      bool& numericcode);
// The Lucas header of 274 characters and the item lines of 21; allcodes tells whether every
// item has a supplier code.
[[nodiscard]] StringList lucasfilelines(const tQZRDatadefn& O, const std::string& enteredyymmdd, bool& allcodes);
// The Lucas fixed-width field: the text right-padded with blanks and cut to width characters.
[[nodiscard]] std::string lucasfield(const std::string& text, int width);

// The two halves of a CZV order: the finished lenses (eye "F") and the semi-finished ones.
struct czvhalf {
  StringList csv;
  StringList body;
  int total = 0;
};
struct czvorder {
  czvhalf finished;
  czvhalf semifinished;
};
// Both halves; the body texts end with "Total:" and the total.
[[nodiscard]] czvorder czvfilelines(const tQZRDatadefn& O, const std::string& ordno,
                                    const usersessiondefn& usersessiondata);
// The file-number part of a CZV name for a given order number: its ASCII letters and digits.
[[nodiscard]] std::string czvfilenumber(const std::string& ordno);

// The "+"-terminated OPC records.
[[nodiscard]] StringList opcfilelines(const tQZRDatadefn& O, const std::string& ordno, const std::string& cusno);

// ---- Saving -----------------------------------------------------------------------------------

// Writes the lines, each followed by CR LF, through a temporary file and a rename.
[[nodiscard]] bool savewholesalelines(const StringList& lines, const std::string& name, std::string* error = nullptr);
// The folder of a file name with a trailing "/" (empty for a bare name).
[[nodiscard]] std::string wholesalefolder(const std::string& filename);
// The file name with its extension replaced (added when it has none).
[[nodiscard]] std::string withextension(const std::string& filename, const std::string& extension);
