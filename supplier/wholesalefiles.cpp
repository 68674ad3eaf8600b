/*
 * Draws order numbers from a counter file under a lock and turns an order's wholesale list into
 * the lines of five supplier formats. The line builders decode each list item from its text,
 * return their lines and write nothing to disk; savewholesalelines joins such a list into bytes
 * and writes it. Two builders also report through a bool reference whether the items carry usable
 * codes, and leave the decision to the caller. The CZV builder sorts the items into two halves
 * with a total for each.
 */
#include "supplier/wholesalefiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/qzrclassdefn.h"
#include "catalogue/smallrecords.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/inifile.h"
#include "platform/numparse.h"
#include "platform/textcodec.h"
#include "supplier/csv/suppliercsv.h"

namespace {

char listdelimiter() {
  // Only the first character of the separator counts, and an empty setting falls back to a comma.
  return qzrformatsettings.listseparator.empty() ? ',' : qzrformatsettings.listseparator[0];
}

std::string part(const std::string& text, std::size_t from, std::size_t count) {
  // substr throws when the start lies beyond the end, so an entry stamp that is too short gives an
  // empty part instead.
  return from < text.size() ? text.substr(from, count) : std::string();
}

const StringList& wholesaleitems(const tQZRDatadefn& O) {
  // Static, because a reference to it is returned; an order without a list reads as one without
  // items.
  static const StringList none;
  return O.wholesalelist ? *O.wholesalelist : none;
}

}  // namespace

// ---- Order counter ----------------------------------------------------------------------------

std::string wholesalecounterfile(const tQZRDatadefn& O) {
  const std::string folder = O.dataobj ? O.dataobj->filesfolder : std::string();
  return addslash(folder) + "recno.txt";
}

bool drawordernumber(const std::string& counterfile, int& number, std::string* error) {
  // The lock sits on a companion file because the counter itself is replaced by a rename, and a
  // lock on the replaced file would not cover its successor. The companion is left in place
  // afterwards, so that all processes lock the same file.
  const std::string lockname = counterfile + ".lock";
  const int fd = ::open(lockname.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error) *error = "cannot open " + lockname + ": " + std::strerror(errno);
    return false;
  }
  int r;
  // Waits until the other holder lets go; a signal during the wait only starts it again.
  do r = ::flock(fd, LOCK_EX);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    if (error) *error = "cannot lock " + lockname + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  bool ok = false;
  {
    // Opened after the lock is held, so the number read is the latest one, and gone with the end
    // of this block before the lock is released.
    platform::IniFile ini(counterfile);
    const std::string stored = ini.ReadString("Data", "Recordid", "");
    std::int64_t last = 0;
    // Text that is no number counts as 0; a whole number outside the range of an order
    // number, or the largest one, has no next: the counter is left as it is.
    const bool number64 = platform::tryparseint64(stored, last);
    // A failed parse has two meanings, told apart by the digits: "abc" is no number, counts as 0
    // and draws 1, while a string of thirty nines is a whole number too large for 64 bits and
    // stops the draw.
    const std::string digits = !stored.empty() && (stored[0] == '+' || stored[0] == '-') ? stored.substr(1) : stored;
    const bool wholenumber = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    if (!number64) last = 0;
    if ((!number64 && wholenumber) || last >= std::numeric_limits<int>::max() ||
        last < std::numeric_limits<int>::min()) {
      if (error)
        *error = counterfile + " holds Recordid=" + stored + ": no order number follows it (the largest is " +
                 std::to_string(std::numeric_limits<int>::max()) + ", the smallest " +
                 std::to_string(std::numeric_limits<int>::min()) + "); the counter is left as it is";
    } else {
      // The check above keeps last below the largest int, so adding one cannot overflow:
      // 2147483646 still draws 2147483647, and the draw after that is refused.
      const int n = static_cast<int>(last) + 1;
      ok = ini.WriteInteger("Data", "Recordid", n);
      // The caller's number changes only once the new value is stored, so a number that was not
      // recorded is not handed out.
      if (ok)
        number = n;
      else if (error)
        *error = "cannot write " + counterfile + ": " + ini.LastError();
    }
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return ok;
}

std::string wholesaleaccount(const tQZRDatadefn& O, const usersessiondefn& usersessiondata) {
  return usersessiondata.UserLabreference.empty() ? O.inp.cusno : usersessiondata.UserLabreference;
}

std::string drawnordno(const std::string& account, int number) {
  // Account "AB" and number 7 give "AB0007".
  return account + zeropad(inttotext(number), 4);
}

// ---- CSE --------------------------------------------------------------------------------------

StringList csefilelines(const tQZRDatadefn& O, const std::string& ordno, const std::string& enteredyymmdd,
                        const usersessiondefn& usersessiondata) {
  const char d = listdelimiter();
  StringList lines;
  std::string line;
  addcsvfield(line, "0", d);
  addcsvfield(line, wholesaleaccount(O, usersessiondata), d);
  addcsvfield(line, platform::trimmed(ordno) + " " + O.inp.jobreference, d);
  // The entry stamp holds the date in its first six characters and the time in the next four:
  // "2403151430" splits into "240315" and "1430".
  addcsvfield(line, showdate(part(enteredyymmdd, 0, 6), true), d);
  addcsvfield(line, showtime(part(enteredyymmdd, 6, 4)), d);
  addcsvfield(line, "S", d);
  // Taken from the session data attached to the order, which may be null, and not from the
  // usersessiondata argument. The field is added only when filled, so this record has six or seven
  // fields.
  const std::string invoiceto = O.Usersessiondata ? O.Usersessiondata->UserInvoiceto : std::string();
  if (!invoiceto.empty()) addcsvfield(line, invoiceto, d);
  lines.Add(line);

  const auto addressline = [&](const char* record, const Addressdefn& a) {
    // The names alone decide: an address with neither first nor last name gets no record, even if
    // its other parts are filled.
    if (a.FirstName.empty() && a.LastName.empty()) return;
    std::string l;
    addcsvfield(l, record, d);
    addcsvfield(l, a.AddressEncode(), d);
    lines.Add(l);
  };
  addressline("2", O.DelAddress);
  addressline("3", O.InvAddress);
  if (!O.inp.reqsell.empty()) {
    std::string l;
    addcsvfield(l, "4", d);
    addcsvfield(l, O.inp.reqsell, d);
    lines.Add(l);
  }

  const StringList& items = wholesaleitems(O);
  for (int i = 0; i < items.Count(); ++i) {
    wlcorderdefn w;
    w.wlcdecode(items[i]);
    std::string l;
    addcsvfield(l, "5", d);
    // Items count from 1, so the last item's number equals the count in the closing "9" record.
    addcsvfield(l, inttotext(i + 1), d);
    addcsvfield(l, w.inpatient, d);
    addcsvfield(l, inttotext(texttoint(w.inqty)), d);
    addcsvfield(l, w.inopccode, d);
    addcsvfield(l, w.inprodcode, d);
    // For eye "A" the three texts go out exactly as entered. For the others they pass through
    // numbers, which brings the diameter to a whole number and sphere and cylinder to hundredths.
    if (w.ineye == "A") {
      addcsvfield(l, w.india, d);
      addcsvfield(l, w.insph, d);
      addcsvfield(l, w.incyl, d);
    } else {
      addcsvfield(l, inttotext(texttoroundint(w.india)), d);
      addcsvfield(l, hundredthstotext(texttohundredths(w.insph)), d);
      addcsvfield(l, hundredthstotext(texttohundredths(w.incyl)), d);
    }
    addcsvfield(l, w.ineye, d);
    // An "F" line ends with the eye and is one field shorter than the rest.
    if (w.ineye != "F") addcsvfield(l, w.ineye == "C" ? "C" : "S", d);
    lines.Add(l);
  }

  std::string last;
  addcsvfield(last, "9", d);
  addcsvfield(last, inttotext(items.Count()), d);
  lines.Add(last);
  return lines;
}

// ---- ANG --------------------------------------------------------------------------------------

StringList angfilelines(const tQZRDatadefn& O, const std::string& ordno, const std::string& enteredyymmdd,
                        const usersessiondefn& usersessiondata, bool& numericcode) {
  const char d = listdelimiter();
  const std::string account = wholesaleaccount(O, usersessiondata);
  StringList lines;
  std::string header;
  addcsvfield(header, ordno, d);
  addcsvfield(header, account + " " + O.inp.jobreference, d);
  addcsvfield(header, ordno, d);
  addcsvfield(header, showdatelong(part(enteredyymmdd, 0, 6), true), d);
  addcsvfield(header, account, d);
  addcsvfield(header, usersessiondata.UserName, d);
  // Empty fields seven to nine hold their places, so that the address starts at field ten.
  for (int i = 0; i < 3; ++i) addcsvfield(header, "", d);
  addcsvfield(header, usersessiondata.UserAddress1, d);
  addcsvfield(header, usersessiondata.UserAddress2, d);
  addcsvfield(header, usersessiondata.UserAddress4, d);
  lines.Add(header);

  // Set afresh here, whatever the caller passed in. One numeric code is enough to turn it true,
  // and an order without items leaves it false.
  numericcode = false;
  const StringList& items = wholesaleitems(O);
  for (const std::string& item : items) {
    // The list items are read as wholesaledetaildefn here, while the other builders read them as
    // wlcorderdefn, so the list must hold the kind of item that suits the format.
    wholesaledetaildefn w;
    w.wholesaledecode(item);
    if (numericnotempty(w.inopc)) numericcode = true;
    std::string l;
    addcsvfield(l, inttotext(texttoint(w.inqty)), d);
    addcsvfield(l, w.inopc, d);
    addcsvfield(l, w.indescrip + " " + w.indetail, d);
    lines.Add(l);
  }
  return lines;
}

// ---- Lucas ------------------------------------------------------------------------------------

std::string lucasfield(const std::string& text, int width) {
  // Cut and padded as code points, so the width counts characters and no UTF-8 sequence is split.
  // The width must not be negative, as it is converted to an unsigned size.
  std::u32string chars = platform::utf8to32(text);
  chars.resize(static_cast<std::size_t>(width), U' ');
  return platform::utf32to8(chars);
}

namespace {
// Blanks up to width characters; a longer text is kept.
std::string padto(const std::string& text, int width) { return padright(text, width); }
}  // namespace

StringList lucasfilelines(const tQZRDatadefn& O, const std::string& enteredyymmdd, bool& allcodes) {
  // "240315" becomes "20240315", which fills the eight columns of the date fields exactly.
  const std::string date = "20" + part(enteredyymmdd, 0, 6);
  const std::string labname = O.Usersessiondata ? O.Usersessiondata->Labname : std::string();
  // The fields add up to 2 + 15 + 15 + 20 + 15 + 8 + 8 + 5 = 88 characters whatever the values
  // are, because lucasfield cuts as well as pads. The padding below therefore always puts "NNN" in
  // columns 127 to 129.
  std::string header = "01" + lucasfield("LUCAS_EUR", 15) + lucasfield(labname, 15) +
                       lucasfield(O.inp.jobreference, 20) + lucasfield(O.inp.cusno, 15) + lucasfield(date, 8) +
                       lucasfield(date, 8) + lucasfield("NORNN", 5);
  header = padto(padto(header, 126) + "NNN", 274);
  StringList lines;
  lines.Add(header);

  // Starts true and is cleared by the first item without a code, so an order without items also
  // reports true.
  allcodes = true;
  const StringList& items = wholesaleitems(O);
  for (int i = 0; i < items.Count(); ++i) {
    wlcorderdefn w;
    w.wlcdecode(items[i]);
    if (w.inopccode.empty()) allcodes = false;
    // The item number starts at 0 here, unlike in the CSE file. The parts take 2 + 4 + 10 + 5 = 21
    // characters, with a quantity of "12" written as "00012".
    lines.Add("10" + fourdigits(i) + lucasfield(w.inopccode, 10) + zeropad(w.inqty, 5));
  }
  return lines;
}

// ---- CZV --------------------------------------------------------------------------------------

czvorder czvfilelines(const tQZRDatadefn& O, const std::string& ordno, const usersessiondefn& usersessiondata) {
  czvorder order;
  StringList head;
  head.Add("A/C Number:" + O.inp.cusno + "  " + usersessiondata.UserLabreference);
  head.Add("Name:" + usersessiondata.UserName);
  head.Add("Order id:" + ordno);
  head.Add("Reference:" + O.inp.jobreference);
  // Both halves get the same head, whether or not items follow. A half without items ends up with
  // an empty csv list and "Total:0" in its body.
  order.finished.body.AddStrings(head);
  order.finished.body.Add("Finished lenses");
  order.semifinished.body.AddStrings(head);
  order.semifinished.body.Add("Semi-finished lenses");

  const StringList& items = wholesaleitems(O);
  for (const std::string& item : items) {
    wlcorderdefn w;
    w.wlcdecode(item);
    const int qty = texttoint(w.inqty);
    std::string csv;
    // The comma is fixed here and does not follow the list separator setting used for CSE and ANG.
    addcsvfield(csv, w.inopccode, ',');
    addcsvfield(csv, inttotext(qty), ',');
    const std::string display = w.indescrip + " " + w.india + " " + w.insph + " " + w.incyl + " " + w.ineye;
    // A reference, so the lines and the total below go straight into the chosen half. Quantities 2
    // and 3 with eye "F" and 4 with eye "L" give totals of 5 and 4.
    czvhalf& half = w.ineye == "F" ? order.finished : order.semifinished;
    half.csv.Add(csv);
    half.body.Add(padint(qty, 6) + "  " + w.inopccode + "  " + display + "   " + w.inpatient);
    half.total += qty;
  }
  // Added after the loop, since the totals are complete only then and have to close the body.
  order.finished.body.Add("Total:" + inttotext(order.finished.total));
  order.semifinished.body.Add("Total:" + inttotext(order.semifinished.total));
  return order;
}

std::string czvfilenumber(const std::string& ordno) {
  std::string number;
  for (const char c : ordno)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) number += c;
  return number;
}

// ---- OPC --------------------------------------------------------------------------------------

StringList opcfilelines(const tQZRDatadefn& O, const std::string& ordno, const std::string& cusno) {
  StringList lines;
  lines.Add("FSTDA01+");
  lines.Add("C" + cusno + "+");
  // This is the day of the call, not the day the order was entered.
  lines.Add("D" + platform::formatdatetime("ddMMyyyy", platform::now(), qzrformatsettings) + "+");
  lines.Add("P" + ordno + "+");
  int total = 0;
  const StringList& items = wholesaleitems(O);
  for (const std::string& item : items) {
    wlcorderdefn w;
    w.wlcdecode(item);
    if (!w.inpatient.empty()) lines.Add("T" + w.inpatient + "+");
    // Trimmed first, so a code of blanks counts as missing. The lens is then described by its
    // product code and values, as in "NP1:70:-2.00:0.50:L+".
    const std::string code = platform::trimmed(w.inopccode);
    if (!code.empty())
      lines.Add("N" + code + "+");
    else
      lines.Add("N" + w.inprodcode + ":" + w.india + ":" + w.insph + ":" + w.incyl + ":" + w.ineye + "+");
    // The record carries the quantity as entered, while the total in the closing "X" record adds
    // up the parsed numbers.
    lines.Add("Q" + platform::trimmed(w.inqty) + "+");
    total += texttoint(w.inqty);
  }
  lines.Add("X" + inttotext(total) + "+");
  return lines;
}

// ---- Saving -----------------------------------------------------------------------------------

bool savewholesalelines(const StringList& lines, const std::string& name, std::string* error) {
  // Everything is joined first and handed over in a single write; an empty list gives a file of
  // zero bytes.
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return platform::writefileatomic(name, bytes, error);
}

std::string wholesalefolder(const std::string& filename) {
  // Both kinds of slash end a folder, and the one found is kept: "out/a.csv" gives "out/".
  const std::size_t slash = filename.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : filename.substr(0, slash + 1);
}

std::string withextension(const std::string& filename, const std::string& extension) {
  const std::size_t slash = filename.find_last_of("/\\");
  const std::size_t dot = filename.find_last_of('.');
  // A dot in front of the last slash belongs to a folder: "v1.2/order" with ".csv" gives
  // "v1.2/order.csv". The extension has to bring its own dot.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return filename + extension;
  return filename.substr(0, dot) + extension;
}
