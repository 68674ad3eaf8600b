// The XFR order file: one spectacle lens order in fixed columns, sent to a lens supplier and
// read back into orders.
//
// The file is Windows-1252 text, every line ending in CR LF. Each line starts with the order
// number (columns 1-6) and the record letter (column 7); the records are written in the order
// S, [C, D], [E], [I], [F], [T, U, V, W], [A], [Q], [R], [K], [L], [Y, Z]. Optical values are
// whole hundredths (dioptres, millimetres), axes whole degrees.
//
// Writing: a builder fills an edidefn and calls writexfrfile, which names the file, completes
// the special instructions, writes the records and a ".savedxfr" copy beside the file, and
// empties the record. Reading: xfrtovalues cuts the columns named in xfrfieldtable into a
// NAME=value list; valuestoorder turns such a list into the order being entered.
//
// Trace radii: radius k of the T-W records lies at (k - 1) x 360 / 128 degrees, on writing and
// on reading. The OMA text of a Z record starts in column 18 on both sides.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/qzrtypes.h"
#include "catalogue/hashedlist.h"

class tQZRDatadefn;

// One extra of an eye: a code, its kind ('C' coating, 'T' tint or UV, 'G' polishing; 0 when
// unset) and its description.
struct ediextdefn {
  std::string extra;
  char chgtype = 0;
  std::string descrip;
};
// Slots 1 to 5 are elements 0 to 4.
using ediextras = std::array<ediextdefn, 5>;

// One eye of an XFR order. Integers are hundredths (dioptres, mm) unless said otherwise.
struct edirxdefn {
  std::string lenscode;
  std::string lensdescrip;
  int orddia = 0;  // whole mm
  int decdia = 0;  // whole mm; not written
  int sph = 0;
  int cyl = 0;
  int axis = 0;  // degrees
  int prism1 = 0;  // horizontal
  int prism2 = 0;  // vertical
  int prism = 0;   // not written
  int psmbase = 0;  // not written
  int add = 0;
  int distpd = 0;
  int ordhdec = 0;  // not written
  int ordvdec = 0;  // positive above the centre line
  int seght = 0;
  int segins = 0;
  char seghtdir = 0;  // '0' On HCL, '1' Above HCL, '2' Below HCL, '3' Above RIM, '4' Below TOP, '9' Above SEG
  ediextras extras{};
  char centresmode = 0;  // 'N' or 'E'
  char psmdir1 = 0;      // 'I' or 'O'
  char psmdir2 = 0;      // 'U' or 'D'
  int ellh = 0;
  int basecurve = 0;
  int edgesubs = 0;
  int centsubs = 0;
  int ocht = 0;
  bool surfacedwanted = false;
  bool stockwanted = false;
  std::string LongerDesc;
  char MaterialCode = 0;
  char LensForm = 0;  // first letter of the lens form name
  int RefIndex = 0;   // index x 1000
  int InputHt = 0;
};

// One XFR order.
struct edidefn {
  std::string cusno;
  std::string ordno;
  std::string refer;
  std::string mailind;  // not used
  std::string specins;
  std::string Comment;
  char ordtype = 0;  // 'G' or 'U'
  edirxdefn rightedi;
  edirxdefn leftedi;
  std::string frame;
  std::string framedescrip;
  std::string frame_case;
  int eyesize = 0;  // mm, hundredths above 100
  int dbl = 0;      // mm, hundredths above 100
  int depth = 0;    // hundredths, mm below 100
  int ed = 0;       // not used
  int shapea = 0;   // not written
  int framepd = 0;  // hundredths, mm below 100
  int dblint = 0;   // not written
  char shf = 0;
  char colourid = 0;
  std::string colstr;  // not written
  std::string coldesc;
  std::string frmtype;
  bool polishededges = false;
  std::string Sourcecodestr;
  std::string remoteedgestr;  // OMA bytes of a remote-edged job
  std::string remotebevelstr;
  std::unique_ptr<StringList> additionallist;

  // Every field empty, the additional list freed.
  void clear();
};

// A write that had to stop: a number wider than its columns. The message names the step and
// the field; nothing was written.
class exfrwrite : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the order record as an XFR file and its ".savedxfr" copy.
// - Nothing happens when record.cusno is empty (no file; filename and record unchanged).
// - filename: in, a name whose folder and extension are used (".xfr" when it has none); out,
//   the full name written.
// - step is set to the step markers "X1" to "X17" as the writer goes.
// - A file that cannot be written leaves no file (the caller tests for it) and a session-log
//   line. Afterwards the record is empty.
// - Special instructions longer than their 60 columns (with the writer's own keywords) are
//   written cut to 60 characters; a warning naming the order number, its reference and the
//   text cut off goes to the session log and, when given, to warnings.
// - Throws exfrwrite (the record then kept, no file written) for a number that does not fit
//   its columns.
void writexfrfile(edidefn& record, tQZRDatadefn& O, const std::string& version, std::string& step,
                  std::string& filename, StringList* warnings = nullptr);

// The pause between two attempts at a "{TIME}" file name (one second); tests set their own.
std::function<void(int milliseconds)>& xfrsleeper();

// One row of the field table: the name, the record letter ('X' computed), the first column,
// whether the value is a number in hundredths, and the width.
struct xfrfielddefn {
  const char* name;
  char letter;
  int column;
  bool numeric;
  int length;
};
constexpr int xfrfieldcount = 95;
const std::array<xfrfielddefn, xfrfieldcount>& xfrfieldtable();

// Reads the XFR file into NAME=value lines appended to values (nothing when values is null; the
// list is not cleared). A missing file gives every row with an empty value and the computed
// rows. Numbers use "."; PRINTED is the library's short date and long time of now.
void xfrtovalues(const std::string& filename, thashedlist* values);

// Fills the order being entered from a list made by xfrtovalues (names ignoring case, the first
// line of a name counts).
void valuestoorder(tQZRDatadefn& O, const thashedlist& values);
