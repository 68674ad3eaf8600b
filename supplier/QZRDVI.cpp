/*
 * Writes one order as an XML document into the folder the peer system polls, translating the lab's
 * product codes on the way. The constructor loads the code table and an index from code to row
 * numbers, which is rebuilt when it does not match the table. makeDVIPrefRXfile checks the file
 * name, lets a jobbuilder fill the document part by part, and writes the finished text. Lookups go
 * from the index to a table row and leave that row decoded in the shared field d. The header step
 * sets OTint, which the lens and service steps read, so it must come first.
 */
#include "supplier/QZRDVI.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "order/frametypes.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/datetime.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"
#include "supplier/supplierformat.h"
#include "supplier/xml/rxpo_preferred.h"
#include "supplier/xml/xmltext.h"
#include "traces/lensoptics.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"
#include "base/caughtexception.h"

namespace fs = std::filesystem;

namespace {

// ---- Text forms of the document -------------------------------------------------------------
// The peer reads "." as the decimal point, whatever the lab's locale.

// Hundredths with two decimals: 1250 gives 12.50, -5 gives -0.05.
std::string twodecimals(int value) {
  // The wider type lets even the smallest int change sign without overflow. The sign is added by
  // hand because -5 / 100 is 0 and would lose it.
  const long long v = value;
  const long long a = v < 0 ? -v : v;
  std::string s = std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
  return v < 0 ? "-" + s : s;
}

// A power with its sign: "+" for positive, "-" for negative, none for zero.
std::string signedpower(int value) {
  if (value > 0) return "+" + twodecimals(value);
  return twodecimals(value);
}

// The value rounded to the nearest multiple of step, ties to the even multiple.
int roundtomultiple(int value, int step) {
  // In steps of 50, 1225 is 24.5 steps and goes to 24, giving 1200, while 1275 is 25.5 steps and
  // goes to 26, giving 1300. The step must not be 0.
  return static_cast<int>(std::nearbyint(static_cast<double>(value) / step)) * step;
}

bool startswith(const std::string& s, char c) { return !s.empty() && s.front() == c; }

// An empty text is refused too, so an order without a job number gets no file.
bool alldigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every occurrence of what removed from s, ASCII letter case ignored.
std::string removeignoringcase(std::string s, const std::string& what) {
  // An empty search text would be found at the same place for ever, so the loop below would not
  // end.
  if (what.empty()) return s;
  const auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string w = lower(what);
  std::string l = lower(s);
  for (std::size_t p = l.find(w); p != std::string::npos; p = l.find(w, p)) {
    // Both copies lose the same characters, so a position found in the lower-case one stays right
    // for s.
    s.erase(p, w.size());
    l.erase(p, w.size());
  }
  return s;
}

// Today as day/month/two-digit year with "/", the form Format="EU" promises.
std::string eudate() {
  int y = 0, m = 0, d = 0;
  platform::decodedate(platform::now(), y, m, d);
  return twodigits(d) + "/" + twodigits(m) + "/" + twodigits(y);
}

// A text that came from data, safe to put on one log line.
std::string logsafe(std::string s) {
  // A line break in the data would otherwise split the log entry in two. The cast keeps bytes
  // above 0x7F from reading as negative and being blanked.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return s;
}

// Whether the file lies in the folder once both are resolved.
bool liesinfolder(const std::string& name, const std::string& folder) {
  // Each error answers false, so a path that cannot be resolved is refused. An empty folder means
  // the current one.
  std::error_code ec;
  fs::path dir = folder.empty() ? fs::current_path(ec) : fs::path(folder).lexically_normal();
  if (ec) return false;
  if (!dir.has_filename()) dir = dir.parent_path();  // the trailing separator
  fs::path parent = fs::path(name).parent_path();
  if (parent.empty()) parent = fs::current_path(ec);
  if (ec) return false;
  // Resolves links and ".." as far as the path exists, so two spellings of one folder compare
  // equal. The parent must be the folder itself; a subfolder does not count.
  const fs::path a = fs::weakly_canonical(dir, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(parent, ec);
  if (ec) return false;
  return a == b;
}

// The values of one eye of the order.
struct eyevalues {
  char letter;
  // These refer to the order's own strings and are not copies, so an eyevalues must not outlive
  // the tInputdefn it was made from.
  const std::string &sph, &cyl, &axis, &add, &lenscode, &pd, &nearpd, &ht, &physicaldia,
      &opticaldia, &base, &cent, &edge, &hprism, &hprismdir, &vprism, &vprismdir, &tintcode,
      &tintdescrip, &usertintdescrip, &coatcode, &uvcode;
  int lensform, htdircode, definset;
};

// The values fill eyevalues by position. Nearly all are strings, so two in the wrong order would
// still compile; a new field must go into the struct and into both functions at the same place.
eyevalues righteye(const tInputdefn& i) {
  return {'R', i.rsph, i.rcyl, i.raxis, i.radd, i.rlenscode, i.rpd, i.rnearpd, i.rht,
          i.rphysicaldia, i.ropticaldia, i.rbase, i.rcent, i.redge, i.rhprism, i.rhprismdir,
          i.rvprism, i.rvprismdir, i.rtintcode, i.rtintdescrip, i.rusertintdescrip, i.rcoatcode,
          i.ruvcode, i.rlensform, i.rhtdircode, i.rdefinset};
}

eyevalues lefteye(const tInputdefn& i) {
  return {'L', i.lsph, i.lcyl, i.laxis, i.ladd, i.llenscode, i.lpd, i.lnearpd, i.lht,
          i.lphysicaldia, i.lopticaldia, i.lbase, i.lcent, i.ledge, i.lhprism, i.lhprismdir,
          i.lvprism, i.lvprismdir, i.ltintcode, i.ltintdescrip, i.lusertintdescrip, i.lcoatcode,
          i.luvcode, i.llensform, i.lhtdircode, i.ldefinset};
}

// The inset of a bifocal segment in hundredths of a mm.
int bifocalinset(const eyevalues& e) {
  // The best source wins: the far and near distances, then the two diameters, then the order's own
  // inset, and last a fixed 2.00 mm.
  if (!e.pd.empty() && !e.nearpd.empty())
    return binoculartomonopd(texttohundredths(e.pd)) - binoculartomonopd(texttohundredths(e.nearpd));
  const int d = texttoroundint(e.opticaldia) - texttoroundint(e.physicaldia);
  // Half the difference of the diameters, in hundredths: 70 and 65 differ by 5 mm, which gives
  // 250, or 2.50 mm.
  if (d > 0) return d * 50;
  if (e.definset != 0) return e.definset;
  return 200;
}

// One line of the code table split into its columns.
void decodeline(const std::string& s, dvicsvlndfn& d) {
  StringList fields;
  splitline(s, fields, ',');
  // A column missing from a short line reads as empty, so every field of d is overwritten and
  // nothing stays from the line decoded before.
  const auto field = [&](int i) { return i < fields.Count() ? fields[i] : std::string(); };
  d.Tesmaracode = field(0);
  const std::string type = field(1);
  d.Tesmaratype = type.empty() ? '\0' : type.front();
  d.DVIMat = field(2);
  d.DVIStyle = field(3);
  d.DVIColor = field(4);
  d.DVITreatment = field(5);
  d.DVIDescrip = field(6);
}

// Reads a row number; false for anything else.
bool readrow(std::string_view piece, int& row) {
  // The number must fill the whole piece: "12x", an empty piece and a number too large for int are
  // all refused. A minus sign passes, so the caller checks the range.
  const auto r = std::from_chars(piece.data(), piece.data() + piece.size(), row);
  return !piece.empty() && r.ec == std::errc() && r.ptr == piece.data() + piece.size();
}

}  // namespace

// ---- The object ------------------------------------------------------------------------------

tQZRDVIObj::tQZRDVIObj(const std::string& aCSVFolder, const std::string& aXMLFolder)
    : DVICSVFolder(addslash(aCSVFolder)), DVIXMLFolder(addslash(aXMLFolder)) {
  const std::string csvname = DVICSVFolder + CodeTableName;
  const std::string hashname = DVICSVFolder + IndexName;
  loadlist(DVICSVList, csvname);

  // The index on disk serves only when it is strictly newer than the table (a missing table
  // has no date, so its index is rebuilt) and still fits the table.
  std::error_code ec1, ec2;
  const fs::file_time_type hashtime = fs::last_write_time(hashname, ec1);
  const fs::file_time_type csvtime = fs::last_write_time(csvname, ec2);
  // Equal times count as stale, since they do not tell which file was written last.
  bool rebuild = ec1 || ec2 || !(hashtime > csvtime);
  // The order matters: the index must be loaded before indexfitstable can compare it with the
  // table.
  if (!rebuild) rebuild = !DVIHashlist.LoadFromFile(hashname) || !indexfitstable();
  if (rebuild) rebuildindex();
}

// Indexes column 0 of the table. A failed save throws out of the constructor, so no object comes
// into being; newdviobj turns that into an error text.
void tQZRDVIObj::rebuildindex() {
  buildhashedindex(DVICSVList, DVIHashlist, 0, ',', ':');
  std::string error;
  if (!DVIHashlist.SaveToFile(DVICSVFolder + IndexName, &error)) throw tDVIIndexError(error);
  Indexrebuilt = true;
}

// Checks both directions. Each row named in the index must carry that key, and as many rows must
// be named as have a code. "A=1:3" and "B=2" name 3 rows; if the table has gained a fourth coded
// row, 3 is not 4 and the index is rebuilt.
bool tQZRDVIObj::indexfitstable() const {
  const int count = DVICSVList.Count();
  int keyed = 0;  // data rows that have a code
  for (int row = 1; row < count; ++row)
    if (!platform::trimmed(catalogfield(DVICSVList[row], ',', 0)).empty()) ++keyed;
  int named = 0;
  for (const std::string& line : DVIHashlist.Lines()) {
    const auto p = line.find('=');
    if (p == std::string::npos) return false;
    const std::string key = line.substr(0, p);
    std::string_view rows = std::string_view(line).substr(p + 1);
    for (;;) {
      const auto q = rows.find(':');
      int row = 0;
      // Row 0 is the header and cannot be named. An empty piece, as after a trailing colon, also
      // fails here.
      if (!readrow(rows.substr(0, q), row) || row < 1 || row >= count) return false;
      if (platform::trimmed(catalogfield(DVICSVList[row], ',', 0)) != key) return false;
      ++named;
      if (q == std::string_view::npos) break;
      rows.remove_prefix(q + 1);
    }
  }
  return named == keyed;
}

void tQZRDVIObj::decodedviline(const std::string& s) { decodeline(s, d); }

// Rows of another type are passed over, and if several fit, the last one wins. The outputs are
// cleared first, so an unknown code leaves them empty. The result tells only whether a style was
// found: a row without one still fills the other outputs.
bool tQZRDVIObj::getDVICodes(const std::string& APProdcode, char prodtype, std::string& DVIMat,
                             std::string& DVIStyle, std::string& DVIColor,
                             std::string& DVITreatment, std::string& DVIDescrip) {
  DVIMat.clear();
  DVIStyle.clear();
  DVIColor.clear();
  DVITreatment.clear();
  DVIDescrip.clear();
  for (const int row : DVIHashlist.rowsof(APProdcode)) {
    if (row < 1 || row >= DVICSVList.Count()) continue;  // the header is never a translation
    decodedviline(DVICSVList[row]);
    if (d.Tesmaratype != prodtype) continue;
    DVIMat = d.DVIMat;
    DVIStyle = d.DVIStyle;
    DVIColor = d.DVIColor;
    DVITreatment = d.DVITreatment;
    DVIDescrip = d.DVIDescrip;
  }
  return !DVIStyle.empty();
}

// ---- The job ---------------------------------------------------------------------------------

namespace {

// found follows the style alone, so treatment or mat may hold a value while found is false.
struct dvicodes {
  std::string mat, style, color, treatment, descrip;
  bool found = false;
};

// Fills one Job element from the order. It holds references to the order and the code table, so
// both must outlive it. Whether the order has a shape is settled once, from shapesource, and
// decides how the lens and frame parts are written.
class jobbuilder {
 public:
  jobbuilder(tQZRDVIObj& dvi, tQZRDatadefn& q, TXMLJob job)
      : dvi_(dvi), q_(q), inp_(q.inp), job_(job), shape_(texttoint(q.inp.shapesource) != 0) {}

  void header(bool redoorder);
  void eye(const eyevalues& e);
  void frame();
  void boxandcirc();
  void services();
  bool shape() const { return shape_; }

 private:
  dvicodes lookup(const std::string& code, char type) {
    dvicodes c;
    c.found = dvi_.getDVICodes(code, type, c.mat, c.style, c.color, c.treatment, c.descrip);
    return c;
  }
  bool wanted(const std::string& code) const { return !q_.nullcode(code); }

  tQZRDVIObj& dvi_;
  tQZRDatadefn& q_;
  tInputdefn& inp_;
  TXMLJob job_;
  bool shape_;
};

void jobbuilder::header(bool redoorder) {
  // Kept on the shared object, where eye and services read it; calling them first would use the
  // order type of an earlier job.
  dvi_.OTint = texttoint(inp_.ordertypecode);
  const std::string labref = q_.Usersessiondata ? q_.Usersessiondata->UserLabreference : std::string();
  job_.Account().SetId(labref.empty() ? inp_.cusno : labref);
  job_.SetRxNum(inp_.jobnum);
  // A name gets one marker at most, and a redo comes first: "Smith" is sent as "Smith+RE".
  std::string name = inp_.jobreference;
  if (redoorder)
    name += "+RE";
  else if (!name.empty() && name.back() == '+')
    name += "+RN";
  job_.Patient().SetName(name);
  job_.Origin().SetText("TEZU");
  const TXMLJob_Date date = job_.Date();
  date.SetFormat("EU");
  date.SetText(eudate());
  job_.SetStatus("NEW");
  job_.SetEdge(dvi_.OTint != 0 ? "E" : "U");
}

void jobbuilder::eye(const eyevalues& e) {
  // An eye without a sphere is not ordered, so it gets neither a Lens nor an Rx element. An eye
  // with no power must therefore hold a "0".
  if (e.sph.empty()) return;
  const std::string letter(1, e.letter);

  // The lens and its prescription go into separate lists, and the eye letter set on both ties them
  // together.
  const TXMLLensType lens = job_.Lens().Add();
  lens.SetEye(letter);
  lens.SetStatus(dvi_.OTint == 41 ? "E" : "S");
  const dvicodes lenscodes = lookup(e.lenscode, 'L');
  lens.SetStyle(lenscodes.style);
  lens.SetMat(lenscodes.mat);
  lens.SetColor(lenscodes.color);
  if (!e.base.empty()) lens.BaseCurve().SetText(e.base);
  if (!e.cent.empty()) {
    lens.Thick().SetText(e.cent);
    lens.Thick().SetForm("C");
  }
  // Comes after the centre thickness and uses the same element, so when both are given the edge
  // thickness is the one sent.
  if (!e.edge.empty()) {
    lens.Thick().SetText(e.edge);
    lens.Thick().SetForm("E");
  }

  const TXMLRxType rx = job_.Rx().Add();
  rx.SetEye(letter);
  const int add = texttohundredths(e.add);
  const int sph = texttohundredths(e.sph);
  // Lens form 5 sends the sphere with the addition included: -1.00 with an addition of 2.00 gives
  // -100 + 200 = 100, sent as "+1.00".
  rx.SetSphere(signedpower(e.lensform == 5 ? sph + add : sph));
  if (!e.cyl.empty()) {
    rx.Cylinder().SetText(signedpower(texttohundredths(e.cyl)));
    rx.Cylinder().SetAxis(e.axis);
  }
  if (!e.add.empty()) rx.Add().SetPower(e.add);

  if (shape_) {
    const int framepd = q_.calcframepd();
    if (!e.pd.empty()) {
      rx.PD().SetText(twodecimals(pdtomonopd(texttohundredths(e.pd), framepd)));
      rx.PD().SetForm("M");
    }
    if (e.lensform == 2) {
      rx.NearPD().SetText(twodecimals(bifocalinset(e)));
      rx.NearPD().SetForm("I");
    }
    if (!e.ht.empty()) {
      const std::string dir = inttotext(e.htdircode);
      int height = htdirtoheight(texttohundredths(e.ht), dir.front(), texttohundredths(inp_.frameb));
      const bool tenths = q_.Usersessiondata && q_.Usersessiondata->LabPDintenths;
      // Rounds to 0.1 mm when the lab works in tenths, otherwise to 0.5 mm: 1830 stays 18.30 in
      // tenths and becomes 18.50 in halves.
      height = roundtomultiple(height, tenths ? 10 : 50);
      // One height serves two places: with an addition it is the segment height, without one the
      // optical centre, and then only when the order's height is not 0.
      if (add != 0) {
        rx.Add().SegHeight().SetText(twodecimals(height));
        rx.Add().SegHeight().SetForm("B");
      } else if (texttohundredths(e.ht) != 0) {
        rx.OC().SetText(twodecimals(height));
        rx.OC().SetForm("B");
      }
    }
  } else {
    // With no shape the order's own distance and height are not sent. Fixed values stand in: "0"
    // and "0" without an addition, otherwise "2.5" with "4" or "-5" by lens form.
    rx.PD().SetForm("D");
    rx.PD().SetText(add == 0 ? "0" : "2.5");
    if (add == 0) {
      rx.OC().SetText("0");
    } else {
      rx.Add().SegHeight().SetText(e.lensform == 4 || e.lensform == 5 ? "4" : "-5");
      rx.Add().SegHeight().SetForm("M");
    }
  }

  for (const auto& [amount, direction] : {std::pair{&e.hprism, &e.hprismdir}, std::pair{&e.vprism, &e.vprismdir}}) {
    const int prism = texttohundredths(*amount);
    if (prism == 0) continue;
    const TXMLRxType_Prism p = rx.Prism().Add();
    // Prism goes out in quarters: 115 is 4.6 steps of 25, rounds to 5 and is sent as "1.25".
    p.SetText(twodecimals(roundtomultiple(prism, 25)));
    // A direction that was not given is left out rather than sent empty.
    if (!direction->empty()) p.SetDirection(direction->substr(0, 1));
  }

  if (wanted(e.tintcode)) {
    const dvicodes tint = lookup(e.tintcode, 'T');
    // Takes the treatment column without testing found, because found speaks only of the style,
    // which a tint row may leave blank.
    lens.Tint().SetCode(tint.treatment);
    lens.Tint().SetInstruction(!e.usertintdescrip.empty() ? e.usertintdescrip : e.tintdescrip);
  }
  if (wanted(e.coatcode)) lens.Coat().Add(lookup(e.coatcode, 'T').treatment);
  if (wanted(e.uvcode)) lens.Coat().Add(lookup(e.uvcode, 'T').treatment);
}

void jobbuilder::frame() {
  const TXMLFrameType frame = job_.Frame();
  if (shape_) {
    frame.SetStatus("L");
    frame.SetEdge("U");
    if (inp_.frametype.empty()) return;
    // The library code is preferred as the key and the frame name is used when there is none. A
    // translated frame needs only its SKU; the rest is described piece by piece below.
    const dvicodes f = lookup(!inp_.libframecode.empty() ? inp_.libframecode : inp_.framename, 'F');
    if (f.found) {
      frame.SetSKU(f.style);
      return;
    }
    // Marks an untranslated frame with "*" and sends its name without the site name, which would
    // only take up room.
    frame.SetStyle("*" + platform::trimmed(removeignoringcase(inp_.framename, dvi_.DVISiteName)));
    frame.SetColor("NK");
    frame.SetEyeSize(inp_.framea);
    frame.SetDBL(inp_.framedbl);
    const std::string code = frametypetocode(inp_.frametypecode);
    const dvicodes z = lookup(code, 'Z');
    // Replaces the "U" set above with the translated frame type, or with the lab's own code when
    // the table has no treatment for it.
    frame.SetEdge(!z.treatment.empty() ? z.treatment : code);
    frame.SetMat(inp_.frametypecode != 0 ? "METL" : "ZYLO");
    frame.SetBridge(inp_.framedbl);
    return;
  }
  // Uncut lenses on a diameter: a crib frame of the larger diameter.
  const int dia = std::max(texttoroundint(inp_.rphysicaldia), texttoroundint(inp_.lphysicaldia));
  // Diameters of 65 and 70 look up "CRIB70"; without a table row the SKU becomes "15132470".
  // Taking the larger one lets a single frame serve both lenses.
  const std::string dd = twodigits(dia);
  const dvicodes crib = lookup("CRIB" + dd, 'F');
  frame.SetSKU(crib.found ? crib.style : "151324" + dd);
  frame.SetStyle(frame.SKU());
  frame.SetColor("NK");
  frame.SetEyeSize("50");
  frame.SetDBL("20");
  frame.SetBridge("20");
  const TXMLFrameType_Box box = frame.Box();
  box.SetA("50");
  box.SetB("50");
  box.SetED("50");
}

// The order's trace records come first, and its shape list is used only when there are none. A
// count of 1 or less is no shape, and then no box is written.
void jobbuilder::boxandcirc() {
  int a = 0, b = 0, ed = 0, circ = 0;
  tomafileobj* oma = q_.omafile.get();
  if (oma && !oma->omastr.empty()) {
    // The order's records get their traces as ASCII records; the box comes from them.
    oma->omastrtolist();
    StringList ascii;
    if (oma->omafileasascii(ascii, false, 0, false)) {
      oma->omalist.Assign(ascii);
      // Puts the converted records back into the order's text, so list and text agree after the
      // call. The order itself is changed here.
      oma->listtoomastr();
    }
    tradiilist trace;
    (void)extractradiilistfromomalist(trace, oma->omalist, true);
    if (trace.readcount() <= 1) return;  // no trace in the records: no box to tell
    // Must run before a, b and ed are read, as it works them out from the radii.
    trace.findabed();
    a = trace.a, b = trace.b, ed = trace.ed, circ = trace.circ();
  } else if (q_.inpshapelist && q_.inpshapelist->readcount() > 1) {
    tradiilist& shape = *q_.inpshapelist;
    shape.findabed();
    a = shape.a, b = shape.b, ed = shape.ed, circ = shape.circ();
    // The order has no records yet, so a set is made from its shape and stays with the order. One
    // shape is held, so the left side is its mirror image.
    if (!q_.omafile) q_.omafile = std::make_unique<tomafileobj>();
    tradiilist left;
    left.mirrorshape(shape);
    (void)q_.omafile->MakesimpleOMA(shape, left, inp_.jobnum, inp_.framedbl, 'B');
  } else {
    return;
  }
  const TXMLFrameType frame = job_.Frame();
  const TXMLFrameType_Box box = frame.Box();
  box.SetA(twodecimals(a));
  box.SetB(twodecimals(b));
  box.SetED(twodecimals(ed));
  frame.SetCirc(twodecimals(circ));
}

void jobbuilder::services() {
  const std::string& r = inp_.rlenscode;
  const std::string& l = inp_.llenscode;
  // An eye with no lens code agrees with any letter, so the other eye decides: "X12" and an empty
  // code give "SF". "F1" with "X2" fits neither, and no such service is added.
  const auto both = [&](char c) { return (r.empty() || startswith(r, c)) && (l.empty() || startswith(l, c)); };
  bool finished = false;
  if (both('X')) {
    job_.Service().Add().SetText("SF");
  } else if (both('F')) {
    job_.Service().Add().SetText("FIN");
    finished = true;
  }
  // Order type 0 asks for the diameter unless the lenses are finished. The right eye's is used
  // when it has a sphere: "70" gives "CR70".
  if (dvi_.OTint == 0 && !finished)
    job_.Service().Add().SetText("CR" + (inp_.rsph.empty() ? inp_.lphysicaldia : inp_.rphysicaldia));
}

}  // namespace

// An empty result means the job number was refused. Any other result is the file name, also when
// writing failed, so success must be read from the "Saved:" log line and not from the return
// value.
std::string tQZRDVIObj::makeDVIPrefRXfile(tQZRDatadefn& qzrdata, bool doright, bool doleft,
                                          bool redoorder) {
  const std::string jobnum = qzrdata.inp.jobnum;
  const std::string name = DVIXMLFolder + jobnum + FileSuffix;
  // The job number names a file in a folder another system polls: digits only, and the name
  // must stay in that folder.
  if (!alldigits(jobnum) || !liesinfolder(name, DVIXMLFolder)) {
    qzrdata.addsessionlog("Saved:" + logsafe(name) + " FALSE");
    return {};
  }
  bool saved = false;
  // Nothing thrown while building or writing leaves this method; it is logged and saved stays
  // false. The text is complete before the file is opened, so a failure while building leaves no
  // half-written file for the peer.
  try {
    const TXMLRxPODocument doc = NewRxPO();
    jobbuilder job(*this, qzrdata, doc.RxPO().Job().Add());
    job.header(redoorder);
    if (doright) job.eye(righteye(qzrdata.inp));
    if (doleft) job.eye(lefteye(qzrdata.inp));
    job.frame();
    // Only a shape has a trace to measure; without one, frame has already written a fixed box.
    if (job.shape()) job.boxandcirc();
    job.services();
    const std::string text = formatxmlelement(doc.RxPO().DOMNode());
    std::string error;
    std::error_code ec;
    // The text is plain ASCII, so it reads the same as the peer's code page.
    saved = writepeerbytes(name, text, &error) && fs::is_regular_file(name, ec);
    if (!error.empty()) qzrdata.addsessionlog(error);
  } catch (const std::exception& e) {
    qzrdata.addsessionlog(std::string("Exception ") + e.what() + " writing " + name);
  }
  qzrdata.addsessionlog("Saved:" + name + (saved ? " TRUE" : " FALSE"));
  return name;
}

// ---- Making and freeing ------------------------------------------------------------------------

std::unique_ptr<tQZRDVIObj> newdviobj(const std::string& codefolder, const std::string& exchangefolder,
                                      const std::string& sitename, std::string& error) noexcept {
  // Cleared first, so old text is not taken for a new failure. A failure gives null and a reason,
  // never an exception: the function is noexcept, and one that escaped would end the program.
  error.clear();
  try {
    auto obj = std::make_unique<tQZRDVIObj>(codefolder, exchangefolder);
    // Set after the constructor, which does not need it; it is read when an untranslated frame
    // name is sent.
    obj->DVISiteName = sitename;
    return obj;
  } catch (const std::exception& e) {
    error = std::string("DVI code table index not written: ") + e.what();
  } catch (...) {
    error = "DVI code table index not written: " + currentexceptiontext();
  }
  return nullptr;
}

// The pointer must have been released from its unique_ptr, or the object would be deleted twice.
// Null is allowed.
void freedviobj(tQZRDVIObj* obj) { delete obj; }
