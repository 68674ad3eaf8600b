/*
 * Converts stock, blank and send-out records to and from delimited text. The wholesale and
 * semi-finished records read and write their columns through lists of fields, so the order in the
 * decoder and its encoder must stay the same. The wholesale detail is itself a fixed-position text
 * whose layout depends on the category. The send-out part fills in missing stages before writing
 * its line and gets its key from the send-out table object.
 */
#include "catalogue/qzrclassdefn.h"

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "catalogue/detaillines.h"
#include "platform/textcodec.h"
#include "tables/zydataapp.h"

using platform::trimmed;

namespace {

// Characters from the 1-based position, as many as there are.
std::string copy(const std::string& s, int from, int count) {
  // The start is checked because substr throws when it lies past the end; a count that runs over
  // is simply cut short.
  if (from < 1 || static_cast<std::size_t>(from) > s.size() || count <= 0) return {};
  return s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
}

}  // namespace

// ---- Wholesale detail --------------------------------------------------------------------------

void wholesaledetaildefn::clear() { *this = wholesaledetaildefn{}; }

// Copies by encoding and decoding, so the fields arrive trimmed. The source must be another
// record, as this one is emptied first.
void wholesaledetaildefn::copyover(const wholesaledetaildefn& wh) {
  clear();
  wholesaledecode(wh.wholesaleencode());
}

void wholesaledetaildefn::wholesaledecode(const std::string& s) {
  StringList t;
  splitline(s, t, ',');
  std::string* fields[] = {&incategory, &incode, &indescrip, &indetail,
                           &inrefer,    &inqty,  &inopc,     &inbin};
  for (int i = 0; i < 8; ++i) *fields[i] = trimmed(listitem(t, i));
}

std::string wholesaledetaildefn::wholesaleencode() const {
  std::string line;
  for (const std::string* s : {&incategory, &incode, &indescrip, &indetail, &inrefer, &inqty,
                               &inopc, &inbin})
    addfield(line, trimmed(*s), ',');
  return line;
}

// The result is read back by position: two characters of diameter, then six each for sphere and
// cylinder, in hundredths. Changing a width means changing decodelensdetail and generaldecode too.
std::string wholesaledetaildefn::encodelensdetail(int dia, int sph, int cyl) {
  return twodigits(dia) + padhundredths6(sph) + padhundredths6(cyl);
}

// Does not look at the category, so the caller must know that the detail has the lens layout.
void wholesaledetaildefn::decodelensdetail(int& dia, int& sph, int& cyl) const {
  dia = texttoint(copy(indetail, 1, 2));
  sph = texttohundredths(copy(indetail, 3, 6));
  cyl = texttohundredths(copy(indetail, 9, 6));
}

void wholesaledetaildefn::generaldecode(std::string& a1, std::string& a2, std::string& a3,
                                        std::string& a4, std::string& a5) const {
  // Only a5 is cleared up front. For a category other than L, C or F, a1 to a4 keep what the
  // caller had in them.
  a5.clear();
  if (incategory == "L") {
    a1 = trimmed(copy(indetail, 1, 2));
    a2 = trimmed(copy(indetail, 3, 6));
    a3 = trimmed(copy(indetail, 9, 6));
    a4 = "F";
  } else if (incategory == "C") {
    a1 = copy(indetail, 6, 5);
    a2 = copy(indetail, 11, 4);
    a3 = copy(indetail, 15, 3);
    a4 = copy(indetail, 18, 3);
  } else if (incategory == "F") {
    a1 = copy(indetail, 1, 2);
    a2 = copy(indetail, 4, 2);
    a3 = copy(indetail, 7, 1);
    a4 = "A";
    // The text from position 7 up to the bracket goes to a5: "52-18/135[" has it at position 10,
    // so three characters, "135", are taken. A bracket at position 7 or earlier leaves a5 empty.
    const auto bracket = indetail.find('[');
    if (bracket != std::string::npos && static_cast<int>(bracket) + 1 > 7)
      a5 = trimmed(copy(indetail, 7, static_cast<int>(bracket) + 1 - 7));
  }
}

// ---- Semi-finished blanks ----------------------------------------------------------------------

void sflinedefn::clear() { *this = sflinedefn{}; }

void sflinedefn::sflinedecode(const std::string& s) {
  StringList t;
  splitline(s, t, ',');
  std::string* fields[] = {&inmanuf,  &incode,   &india,    &inbase,   &inadd,
                           &ineye,    &inopc,    &inpellavor, &inponum, &inpoline,
                           &inactual, &inengine, &incost,   &inmessage};
  // Columns the line does not reach come out empty, which lets sflineencode drop trailing commas.
  for (int i = 0; i < 14; ++i) *fields[i] = trimmed(listitem(t, i));
}

std::string sflinedefn::sflineencode() const {
  std::string line;
  for (const std::string* s : {&inmanuf, &incode, &india, &inbase, &inadd, &ineye, &inopc,
                               &inpellavor, &inponum, &inpoline, &inactual, &inengine, &incost,
                               &inmessage})
    addfield(line, trimmed(*s), ',');
  while (!line.empty() && line.back() == ',') line.pop_back();
  return line;
}

// ---- Send-out extract --------------------------------------------------------------------------

std::string extractdefn::makeextdata() {
  // Missing stages are filled in the record itself, not just in the line: qc takes the sent value,
  // and sentback takes production when the job went out but has no return entry.
  if (qc.empty()) qc = sent;
  if (!sentout.empty() && sentback.empty() && !production.empty()) sentback = production;
  std::string line;
  for (const std::string* s :
       {&entered, &supplier, &sentout, &sentback, &framein, &production, &qc, &sent})
    addfield(line, *s, ':');
  return line;
}

std::string extractdefn::makesendoutcode() const {
  tzysendout* sendouts = getsendoutobj();
  if (!sendouts) return {};
  // The job number and version are set in the table object's own record before makekey is called,
  // so that record stays changed afterwards. Without a table object the code is empty.
  sendouts->d.jobnum = texttoint64(jobnum);
  sendouts->d.version = version;
  return sendouts->makekey();
}
