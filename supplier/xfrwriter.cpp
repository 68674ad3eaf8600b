// The XFR writer: file name, special instructions, records and the saved copy.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/framedetail.h"
#include "order/qzrdatadefn.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"
#include "supplier/qzrxfr.h"
#include "supplier/supplierformat.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"
#include "base/caughtexception.h"

// Assigning a default-built record resets the fields without naming them. writexfrfile does this
// to its caller's record at the end.
void edidefn::clear() {
  additionallist.reset();
  *this = edidefn();
}

// Returns a reference to one function kept for the whole run, so a caller can put another wait in
// its place.
std::function<void(int)>& xfrsleeper() {
  static std::function<void(int)> sleeper = [](int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  return sleeper;
}

namespace {

using platform::trimmed;

bool hasnocase(std::string_view text, std::string_view part) { return posnocase(part, text) > 0; }

// Replaces every occurrence of the placeholder, ignoring case.
void putplaceholder(std::string& text, std::string_view placeholder, const std::string& value) {
  text = replacedtext(text, placeholder, value);
}

// The six characters of the reference that start at position length - 6 (1-based): the last
// character is not among them. A reference of six characters or fewer gives its first six.
std::string ref6(const std::string& refer) {
  if (refer.size() <= 6) return refer.substr(0, 6);
  // For example, "12345678" gives "234567" and "1234567" gives "123456".
  return refer.substr(refer.size() - 7, 6);
}

// A name part made of data: one safe file-name component.
std::string onecomponent(std::string name) {
  // A slash in the order's data would otherwise add a folder to the path, so "A/B" becomes "A_B".
  for (char& c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
  }
  if (name == "." || name == "..") name = "_";
  return name;
}

// The name part of the file from the template (or the given name) at the current time.
std::string namepart(const edidefn& r, const usersessiondefn& u, const std::string& given) {
  const std::string time = timehhnnss();
  if (!u.LabEDIFileName.empty()) {
    std::string name = u.LabEDIFileName;
    const std::string cust =
        !u.UserLabreference.empty() ? u.UserLabreference : trimmed(r.cusno);
    putplaceholder(name, "{CUST}", safename(cust, false));
    putplaceholder(name, "{ORDNO}", safename(trimmed(r.ordno), false));
    putplaceholder(name, "{REF6}", safename(ref6(r.refer), false));
    putplaceholder(name, "{REF}", safename(trimmed(r.refer), false));
    putplaceholder(name, "{TIME}", time);
    return onecomponent(name);
  }
  std::string name = given;
  putplaceholder(name, "{TIME}", time);
  return name;
}

// The full name: folder of the given name, the name part, its extension (".xfr" without one).
std::string xfrfilename(const edidefn& r, const usersessiondefn& u, const std::string& given) {
  // Folder and extension come from the given name even when a template supplies the name part:
  // "out/a.xfr" with the template "LAB" gives "out/LAB.xfr".
  const std::filesystem::path p(given);
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string();
  std::string ext = p.extension().string();
  if (ext.empty()) ext = ".xfr";
  const std::string stem = p.stem().string();
  const bool timed = u.LabEDIFileName.empty() ? hasnocase(stem, "{TIME}")
                                              : hasnocase(u.LabEDIFileName, "{TIME}");
  // A taken name with {TIME} in it is tried again after a second, when the clock gives another
  // name; the number of tries has no limit. Other names are returned at once, since waiting would
  // not change them.
  for (;;) {
    std::string full = (folder.empty() ? std::string() : folder + "/") + namepart(r, u, stem) + ext;
    std::error_code ec;
    if (!timed || !std::filesystem::exists(full, ec)) return full;
    xfrsleeper()(1000);
  }
}

// Values are hundredths and 0 means none. Equal values are written once; otherwise a slash
// separates right from left and a side that is 0 stays blank, so a left value alone follows
// "EDGE=/".
std::string keywordvalues(const char* keyword, int right, int left) {
  if (right == 0 && left == 0) return {};
  std::string s = std::string(" ") + keyword;
  if (right != 0) s += hundredthstotext(right, supplierformatsettings());
  if (right != left) {
    s += "/";
    if (left != 0) s += hundredthstotext(left, supplierformatsettings());
  }
  return s;
}

// Step 2: the machine keywords and marks after the free text.
void extendinstructions(edidefn& r, tQZRDatadefn& O) {
  const tInputdefn& inp = O.inp;
  const usersessiondefn& u = *O.Usersessiondata;
  const edirxdefn& R = r.rightedi;
  const edirxdefn& L = r.leftedi;
  std::string& s = r.specins;
  // The text grows in the record itself. writexfrfile trims and cuts a copy of it to 60
  // characters, but later searches this full text for "CEF".
  s += keywordvalues("EDGE=", R.edgesubs, L.edgesubs);
  s += keywordvalues("CENT=", R.centsubs, L.centsubs);
  s += keywordvalues("ELLH=", R.ellh, L.ellh);
  s += keywordvalues("BASE=", R.basecurve, L.basecurve);
  s += keywordvalues("OCHT=", R.ocht, L.ocht);
  if (inp.labsupplyformcode == "1") s += u.LabEDIFileFormat == 6 ? " USEFIN=Y" : " USEFIN:Y";
  if (inp.withoutprismthinning) s += " THIN=0";
  if (inp.Knifeedge) s += " THINNER EDGE";
  if (!inp.Authorisation.empty()) s += " AUTH=" + inp.Authorisation;
  if ((inp.ordertypecode == "1" || inp.ordertypecode == "11") && O.omafile &&
      !O.omafile->omastr.empty()) {
    // Kept for the Y record, where a code that is not empty replaces the marker "ST".
    r.remotebevelstr = inp.bevelcode;
    s += " BEVEL:" + inp.bevelcode;
  }
  if (!s.empty()) s += "|";
  if (!inp.Markingstr.empty()) s += "Mk:" + inp.Markingstr;
  if (hasnocase(u.Labname, "GKB")) {
    if (R.lensdescrip.find('(') != std::string::npos) s += R.lensdescrip;
    else if (L.lensdescrip.find('(') != std::string::npos) s += L.lensdescrip;
    if (!trimmed(inp.freeformanswerstr).empty()) s += " FF";
  }
}

// Cuts text to its first width characters; the characters cut off.
std::string cuttowidth(std::string& text, std::size_t width) {
  if (platform::utf8length(text) <= width) return {};
  // The cut counts code points, not bytes, so it cannot split a multi-byte UTF-8 character. With
  // width 60, a text of 65 characters keeps 60 and returns the other 5.
  const std::u32string all = platform::utf8to32(text);
  std::string kept, rest;
  for (std::size_t i = 0; i < all.size(); ++i) platform::appendutf8(i < width ? kept : rest, all[i]);
  text = std::move(kept);
  return rest;
}

bool isupperalnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

int roundhalfeven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Step 7: the extras of one eye arranged for the R or L record.
void arrangeextras(edirxdefn& e, bool tintinextra2) {
  ediextras& x = e.extras;
  for (int i = 0; i < 4; ++i) {
    if (x[i].extra.empty() && x[i].descrip.empty() && x[i + 1].extra.empty()) {
      x[i].extra = x[i + 1].extra;
      x[i].descrip = x[i + 1].descrip;
      x[i].chgtype = x[i + 1].chgtype;
    }
  }
  for (ediextdefn& s : x) {
    if (!s.descrip.empty() && s.extra.empty()) s.extra = "??";
    else if (!s.extra.empty() && s.descrip.empty()) s.descrip = s.extra;
  }
  // Slots 0 and 1 are written with code and description, slots 2 to 4 with the code alone. An
  // entry here whose chgtype is not 0, 'C' or 'T' moves to the first free later slot, or stays
  // when none is free.
  for (int i = 0; i < 2; ++i) {
    ediextdefn& s = x[i];
    if (s.extra.empty() || s.chgtype == 0 || s.chgtype == 'C' || s.chgtype == 'T') continue;
    for (int j = 2; j < 5; ++j) {
      if (x[j].extra.empty()) {
        x[j] = s;
        s = ediextdefn();
        break;
      }
    }
  }
  if (x[0].extra.empty() && !x[1].extra.empty() && !tintinextra2) {
    x[0] = x[1];
    x[1] = ediextdefn();
  }
  // Blanked only after the moves, so the slot counted as taken and slot 1 was not shifted into it.
  // Its description is still written.
  if (x[0].extra == "*&*&*") x[0].extra.clear();
  if (e.centresmode != 'N') e.centresmode = 'E';
}

// Gathers the records in memory. Each line begins with the order number in columns 1 to 6 and the
// record letter in column 7, and add throws for a line that holds an error. step_ refers to the
// caller's string, which must outlive this object.
class xfrlines {
 public:
  xfrlines(std::string ordno, std::string upperordno, std::string& step)
      : ordno_(std::move(ordno)), upper_(std::move(upperordno)), step_(step) {}

  tfixedline start(char letter, bool upper = false) {
    tfixedline l(step_);
    l.bytes(1, 6, upper ? upper_ : ordno_).character(7, letter);
    return l;
  }
  void add(tfixedline& l) {
    if (!l.ok()) throw exfrwrite(l.error());
    file.addline(l.line());
  }
  tpeerfile file;

 private:
  std::string ordno_, upper_;
  std::string& step_;
};

// Prefers the frame already loaded when its code matches, else reads it by code. A failed read is
// logged and gives an empty supplier, so the frame record is still written.
std::string framesupplier(tQZRDatadefn& O) {
  const std::string& code = O.inp.libframecode;
  if (code.empty() || !O.dataobj) return {};
  if (O.dataobj->Framedata && O.dataobj->Framedata->incode == code) return O.dataobj->Framedata->insupplier;
  framedetaildefn f;
  try {
    if (O.dataobj->Readframedata(code, f)) return f.insupplier;
  } catch (...) {
    logcaughtexception("Frame supplier of " + code);
  }
  return {};
}

void eyelines(xfrlines& out, const edirxdefn& eye, char qletter, char rletter, bool withq,
              const usersessiondefn& u, std::string& step, const char* qstep, const char* rstep) {
  if (withq) {
    step = qstep;
    tfixedline q = out.start(qletter);
    char mat = eye.MaterialCode;
    if (mat == 'O') mat = 'P';
    else if (mat == 'M') mat = 'G';
    q.text(8, 30, eye.LongerDesc).character(38, mat).character(39, eye.LensForm)
        .number(40, 4, eye.RefIndex, "refractive index").number(44, 6, eye.InputHt, "input height");
    out.add(q);
  }
  step = rstep;
  edirxdefn e = eye;
  arrangeextras(e, u.LabTintinXFRExtra2);
  const ediextras& x = e.extras;
  tfixedline l = out.start(rletter);
  // Columns count from 1 and the fields follow one another without gaps: the raw text fills 8 to
  // 10, then 11 + 5 = 16 and 16 + 20 = 36. Changing a width means moving the positions after it.
  l.raw("  1")
      .text(11, 5, e.lenscode)
      .text(16, 20, e.lensdescrip)
      .number(36, 2, e.orddia, "diameter")
      .text(38, 6, x[0].extra)
      .text(44, 29, x[0].descrip)
      .text(73, 6, x[1].extra)
      .text(79, 29, x[1].descrip)
      .number(108, 6, e.distpd, "distance PD")
      .character(114, e.centresmode)
      .number(115, 6, e.sph, "sphere")
      .number(121, 6, e.cyl, "cylinder")
      .number(127, 3, e.axis, "axis")
      .number(130, 6, e.prism1, "horizontal prism")
      .character(136, e.psmdir1)
      .number(137, 6, e.prism2, "vertical prism")
      .character(143, e.psmdir2)
      .number(144, 6, e.add, "addition")
      .number(150, 6, e.seght, "segment height")
      .number(156, 6, e.segins, "segment inset")
      .number(162, 6, e.ordvdec, "vertical decentration")
      .number(168, 6, 0, "")
      .number(174, 6, 0, "")
      .character(180, hasnocase(u.Labname, "Asda") ? 'B' : ' ')
      .padto(185)
      .character(186, e.seghtdir)
      .text(187, 6, x[2].extra)
      .text(193, 6, x[3].extra)
      .text(199, 6, x[4].extra);
  out.add(l);
}

}  // namespace

// Builds all records first and saves last, so an exception on the way leaves no file from this
// call. filename arrives as the wanted name and leaves as the one used; step names the stage
// reached, which a caller can report after an exception. warnings may be null.
void writexfrfile(edidefn& record, tQZRDatadefn& O, const std::string& version, std::string& step,
                  std::string& filename, StringList* warnings) {
  if (record.cusno.empty()) return;
  edidefn& r = record;
  const usersessiondefn& u = *O.Usersessiondata;
  const tInputdefn& inp = O.inp;

  // 1. The file name.
  step = "X1";
  filename = xfrfilename(r, u, filename);
  std::string ordno = r.ordno;
  // This changes the number inside the records; the file name and the warning below still use
  // r.ordno.
  if (u.LabEDIUseRefAsOrdNo) ordno = trimmed(ref6(r.refer));

  // 2. Instructions.
  step = "X2 " + filename;
  extendinstructions(r, O);
  // Trimmed before the cut: a keyword starts with a blank, which would use up one of the 60
  // characters when there is no free text.
  std::string specins = trimmed(r.specins);
  const std::string unsent = cuttowidth(specins, 60);
  if (!unsent.empty()) {
    const std::string warning = "Order " + trimmed(r.ordno) + " (" + trimmed(r.refer) +
                                "): special instructions cut to 60 characters, not sent: " + unsent;
    O.addsessionlog(warning);
    if (warnings) warnings->Add(warning);
  }

  // 3. Version: characters 1, 3 and 4 of the version padded with "0" to 4.
  step = "X3";
  std::string v = version;
  // The padding also keeps both substr calls within range. "12" becomes "0012" and gives "012";
  // "3.14" gives "314".
  if (v.size() < 4) v.insert(0, 4 - v.size(), '0');
  const std::string ver = v.substr(0, 1) + v.substr(2, 2);

  // 4. Lens codes lose a first character that is not a digit or a letter A-Z.
  for (edirxdefn* e : {&r.rightedi, &r.leftedi}) {
    // At most one character goes. A code left empty by this gives its eye no records further down.
    if (!e->lenscode.empty() && !isupperalnum(e->lenscode[0])) e->lenscode.erase(0, 1);
  }

  const std::string ordno1252 = peerfieldtext(ordno);
  xfrlines out(ordno1252, platform::asciiupper(ordno1252), step);
  const bool gkb = hasnocase(u.Labname, "GKB");

  // 6. The records.
  {
    // Converted before it is split, so the split counts converted bytes: of 45, the first 20 start
    // at column 30, the next 20 at column 110, and 5 are not sent.
    const std::string ref = peerfieldtext(r.refer);
    tfixedline s = out.start('S');
    s.text(8, 6, todayddmmyy())
        .text(14, 6, r.cusno)
        .character(20, 'C')
        .text(21, 3, upperfixed(r.Sourcecodestr, 3, ' '))
        .text(24, 3, ver)
        .raw("NL")
        .character(29, r.ordtype)
        .bytes(30, 20, ref.substr(0, std::min<std::size_t>(ref.size(), 20)))
        .text(50, 60, specins)
        .bytes(110, 20, ref.size() > 20 ? ref.substr(20, 20) : std::string())
        .raw("NNN ");
    step = "X4";
    out.add(s);
  }
  step = "X5";
  if (!u.UserName.empty() || !u.UserAddress1.empty()) {
    tfixedline c = out.start('C');
    c.text(8, 30, u.UserName)
        .text(38, 30, u.UserAddress1)
        .text(68, 30, u.UserAddress2)
        .text(98, 30, u.UserAddress3 + " " + u.UserAddress4)
        .text(128, 20, u.UserTelephone);
    out.add(c);
    tfixedline d = out.start('D');
    d.text(8, 30, u.Labname).padto(127).text(128, 20, u.Labtele).text(148, 6, r.cusno);
    out.add(d);
  }
  if (gkb && (!trimmed(inp.Carecard).empty() || !trimmed(inp.Markingstr).empty())) {
    tfixedline e = out.start('E');
    e.text(8, 50, inp.Carecard).text(58, 30, inp.Markingstr);
    out.add(e);
  }
  step = "X6";
  if (!r.Comment.empty()) {
    tfixedline i = out.start('I');
    i.raw(peerfieldtext(r.Comment));
    out.add(i);
  }
  step = "X7";
  if (r.eyesize != 0 && (!trimmed(r.frame).empty() || !trimmed(r.framedescrip).empty())) {
    // Values above 100 are taken as hundredths, and halves round to the even number: 5250 gives
    // 52, 5350 gives 54, and 52 stays 52.
    int eye = r.eyesize > 100 ? roundhalfeven(r.eyesize / 100.0) : r.eyesize;
    int dbl = r.dbl > 100 ? roundhalfeven(r.dbl / 100.0) : r.dbl;
    // Values below 100 are scaled up so that one division serves both forms: 35 passes through
    // 3500 back to 35, and 3550 gives 36.
    int depth = r.depth < 100 ? r.depth * 100 : r.depth;
    depth = roundhalfeven(depth / 100.0);
    int qty = 1;
    if (r.ordtype == 'U') qty = hasnocase(r.specins, "CEF") ? 1 : 0;
    // Without a frame PD, eye size plus bridge is used. The field holds hundredths, so 52 + 18 =
    // 70 is written as 7000.
    int pd = r.framepd != 0 ? r.framepd : eye + dbl;
    if (pd < 100) pd *= 100;
    tfixedline f = out.start('F');
    f.number(8, 3, qty, "frame quantity")
        .text(11, 12, r.frame)
        .text(23, 30, r.framedescrip)
        .number(53, 2, eye, "eye size")
        .number(55, 2, dbl, "bridge")
        .character(57, r.colourid)
        .text(58, 20, r.coldesc)
        .number(78, 3, depth, "frame depth")
        .character(81, r.shf)
        .text(82, 2, r.frmtype)
        .number(84, 4, pd, "frame PD")
        .righttext(88, 6, r.frame_case)
        .padto(119)
        .text(120, 20, framesupplier(O));
    out.add(f);
  }
  step = "X8";
  const tradiilist* trace = O.inpshapelist.get();
  const bool hastrace = trace && trace->readcount() > 0 && texttoint(inp.shapesource) != 0;
  if (hastrace) {
    // The steps below change the points, so they run on a copy and the shape list held by O keeps
    // its own. The 128 points asked for fill four records of 32.
    tradiilist t;
    t.copyradii(*trace);
    if (t.a == 0) t.findabed();
    t.convertshape(128);
    t.centreshape();
    static const char letters[] = "TUVW";
    for (int rec = 0; rec < 4; ++rec) {
      tfixedline l = out.start(letters[rec], true);
      for (int k = 0; k < 32; ++k) {
        // Record U starts at index 32, for example. An index past the end of the trace is written
        // as radius 0.
        const int index = rec * 32 + k;
        const int radius = index < t.readcount() ? t.extractradiuselement(index) : 0;
        l.number(8 + 4 * k, 4, radius, "trace radius " + std::to_string(index + 1));
      }
      out.add(l);
    }
  }
  step = "X9";
  // Answers and list items are joined by bars. A list that exists but is empty still produces a
  // record, even without answers.
  if (r.additionallist || !inp.freeformanswerstr.empty()) {
    std::string a = inp.freeformanswerstr;
    if (r.additionallist) {
      for (int i = 0; i < r.additionallist->Count(); ++i) {
        if (!a.empty()) a += "|";
        a += (*r.additionallist)[i];
      }
    }
    tfixedline l = out.start('A');
    l.raw(peerfieldtext(a));
    out.add(l);
  }
  const bool withq = !gkb && !hasnocase(u.Labname, "ASDA");
  step = "X10";
  if (!r.rightedi.lenscode.empty()) eyelines(out, r.rightedi, 'Q', 'R', withq, u, step, "X10", "X11");
  step = "X12";
  if (!r.leftedi.lenscode.empty()) eyelines(out, r.leftedi, 'K', 'L', withq, u, step, "X14", "X15");
  step = "X16";
  if (hastrace && inp.ordertypecode == "11" && !r.remoteedgestr.empty()) {
    std::string marker = "ST";
    if (!r.remotebevelstr.empty()) marker = "M" + r.remotebevelstr;
    // The marker is brought to four characters first, so that the P falls in column 16 for short
    // and long bevel codes alike.
    if (r.polishededges) marker = upperfixed(marker, 4, ' ') + "P";
    tfixedline y = out.start('Y', true);
    y.raw("OMA ").text(12, 10, marker);
    out.add(y);
    tfixedline z = out.start('Z', true);
    z.raw("OMA ").number(12, 6, static_cast<long long>(r.remoteedgestr.size()), "OMA length");
    if (!z.ok()) throw exfrwrite(z.error());
    z.raw(r.remoteedgestr);
    out.add(z);
  }

  // 5, 8. The file and its saved copy, complete or not at all.
  step = "X17";
  const std::filesystem::path p(filename);
  std::string copy = p.parent_path().string();
  if (!copy.empty()) copy += "/";
  copy += p.stem().string() + ".savedxfr";
  std::string error;
  if (!out.file.savewithcopy(filename, copy, &error)) O.addsessionlog("XFR file not written: " + error);
  // Also reached after a failed save, which is logged and not thrown. An exception further up
  // leaves the record filled.
  record.clear();
}
