// The job data readers.
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "base/QZRLib.h"
#include "catalogue/dataobj.h"
#include "jobs/jobdata.h"
#include "jobs/jobdatakeys.h"
#include "order/codevocab.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string lowerkey(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Hundredths to whole millimetres, halves to even.
int wholemm(int hundredths) { return static_cast<int>(std::nearbyint(hundredths / 100.0)); }

bool containsnocase(const std::string& text, const std::string& part) { return posnocase(part, text) > 0; }

// The lines of a job data list by key, without regard to case; the first line of a key wins.
class jobdataindex {
 public:
  // The whole line is stored under its lower-case key and the value is cut out on lookup. Lines
  // without "=" are ignored.
  explicit jobdataindex(const StringList& t) {
    index_.reserve(static_cast<std::size_t>(t.Count()));
    for (const std::string& line : t) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      // emplace leaves an existing entry alone, which is what makes the first line win: after
      // "Tray=1" and "TRAY=2" the value is 1.
      index_.emplace(lowerkey(std::string_view(line).substr(0, eq)), line);
    }
  }
  [[nodiscard]] bool has(std::string_view key) const { return index_.count(lowerkey(key)) > 0; }
  // A missing key, an empty value and a lone U+0000 all come back as empty. Where the presence of
  // the key itself matters, callers ask has().
  [[nodiscard]] std::string value(std::string_view key) const {
    const auto it = index_.find(lowerkey(key));
    if (it == index_.end()) return {};
    std::string v = valuepart(it->second);
    return jobdatablank(v) ? std::string() : v;
  }

 private:
  std::unordered_map<std::string, std::string> index_;
};

// Reads one list into one order. Each step fills its fields from the key index, and the steps
// depend on their order: lenses() decides which eyes later pairs may fill, and some values are
// held in members until keptvalues() or shaperebuild() applies them. The order and the list are
// held by reference and must outlive the reader. Make a new reader for each list, since the held
// values are not reset.
class jobdatareader {
 public:
  jobdatareader(tQZRDatadefn& q, const StringList& t) : q_(q), i_(q.inp), t_(t), x_(t) {}

  void readfull();
  void readbasic(bool rxmode);

 private:
  std::string v(std::string_view key) const { return x_.value(key); }
  // The field is assigned even when the key is missing, so a missing key empties it.
  void text(std::string_view key, std::string& field) const { field = v(key); }
  // Exactly "1" is true; a missing key or any other text sets the flag to false.
  void flag(std::string_view key, bool& field) const { field = v(key) == "1"; }
  // Splits a two-eye value; the item of an excluded eye is emptied.
  void items(std::string_view key, std::string& r, std::string& l) const {
    // The "~" of the left eye is resolved here, before an eye is masked. So "-1.00;~" still gives
    // the left eye -1.00 when the right eye is excluded.
    jobdataeyes eyes = jobdataeyevalues(v(key));
    r = rightin_ ? std::move(eyes.right) : std::string();
    l = leftin_ ? std::move(eyes.left) : std::string();
  }
  void pair(std::string_view key, std::string& r, std::string& l) const { items(key, r, l); }
  void intpair(std::string_view key, int& r, int& l) const {
    std::string a, b;
    items(key, a, b);
    r = texttoint(a);
    l = texttoint(b);
  }

  void head();
  void wholesale(bool stoponfirstgap);
  void frame();
  void bevel();
  void framename();
  void libframe();
  void lenses();
  void treatments();
  void gradandar();
  void diameters();
  void prescription();
  void heightsandthickness();
  void ocheight(std::string& ocht, std::string& dir) const;
  void suppliers();
  void extras();
  std::string marking(const std::string& descrip) const;
  void tracestep();
  std::string tracefolder() const;
  void keptvalues();
  void switches();
  void shaperebuild();
  void bevelfromtrace();
  void addresses();

  tQZRDatadefn& q_;
  tInputdefn& i_;
  const StringList& t_;
  jobdataindex x_;
  // Set by lenses(). Two-eye values read before that step, such as "PAL", are not masked.
  bool rightin_ = true, leftin_ = true;
  // The order type as a number after head() has mapped it; the order keeps the code as it was
  // written.
  int ordertype_ = 0;
  // Values held for a later step.
  std::string shapeno_, ftypecode_, radii_, htdir_r_, htdir_l_, lensform_r_, lensform_l_, lensindex_r_,
      lensindex_l_, lensmat_r_, lensmat_l_, odbl_;
  // Set once the height directions have been read, which report mode skips; it tells keptvalues()
  // that there is something to put back.
  bool htdirkept_ = false;
  // The DBL found in the trace data, in hundredths of a millimetre. 0 means that the trace gave no
  // usable one, and other sources are then tried.
  int retaineddbl_ = 0;
  // True when the list has a "Tracedata" line, even one with an empty value.
  bool hastracedata_ = false;
};

void jobdatareader::head() {
  text("USER", i_.cusno);
  text("refer", i_.jobreference);
  text("Custreference", i_.CustReference);
  text("CustAccount", i_.CustAccount);
  text("Contract", i_.CustContract);
  text("tray", i_.jobtray);
  text("OT", i_.ordertypecode);
  ordertype_ = texttoint(i_.ordertypecode);
  // Types 2 and 3 are handled as 11 and 21 from here on, so that later tests need one number for
  // each kind.
  if (ordertype_ == 2) ordertype_ = 11;
  if (ordertype_ == 3) ordertype_ = 21;
}

void jobdatareader::wholesale(bool stoponfirstgap) {
  if (!q_.wholesalelist) q_.wholesalelist = std::make_unique<StringList>();
  // The list object may be left from an earlier order, so it is emptied before lines are added.
  q_.wholesalelist->Clear();
  for (int n = 0;; ++n) {
    const std::string line = v("W" + inttotext(n));
    if (line.empty()) {
      // The full reader tolerates gaps at W0 and W1 and stops at the first gap from W2 on. With W0
      // missing, W1 and W2 present and W3 missing, it takes two lines. The basic reader stops at
      // the first gap of all.
      if (stoponfirstgap || n >= 2) break;
      continue;
    }
    q_.wholesalelist->Add(line);
  }
}

void jobdatareader::frame() {
  text("FrameA", i_.framea);
  text("FrameB", i_.frameb);
  text("FrameDBL", i_.framedbl);
  text("Shapesource", i_.shapesource);
  // Held as text because framename() needs it soon, while the selected shape is set near the end
  // of the full read.
  shapeno_ = v("Shapeno");
  text("FrameAction", i_.frameactioncode);
  text("Frametype", i_.frametype);
  ftypecode_ = v("Ftypecode");
  flag("FrameWait", i_.Waitingforframe);
  text("Form", i_.labsupplyformcode);
}

void jobdatareader::bevel() {
  radii_ = v("Radii");
  text("Polish", i_.polish);
  text("OMA", i_.forceoma);
  text("BZ", i_.QZRbevelcode);
  text("Bevel", i_.bevelcode);
  // A bevel code is derived when only the "BZ" code was given. This must come before the test
  // below, which decides whether the bevel details are read.
  if (i_.bevelcode.empty() && !i_.QZRbevelcode.empty()) i_.bevelcode = qzrbeveltobevelcode(i_.QZRbevelcode);
  if (!i_.bevelcode.empty()) {
    text("BC", i_.bevelcurve);
    text("BM", i_.bevelmm);
    text("BP", i_.bevelpc);
    // Each digit is a separate switch and they can be combined: "13" sets the incline and the T
    // bevel. bevelfromtrace() may switch on more of them later.
    const std::string bi = v("BI");
    i_.bevelincline = bi.find('1') != std::string::npos;
    i_.bevelstep = bi.find('2') != std::string::npos;
    i_.bevelT = bi.find('3') != std::string::npos;
  }
  text("CHF", i_.chamferfront);
  text("CHB", i_.chamferback);
  text("FPL", i_.fittingplace);
  text("MEI", i_.advglaze);
  text("SQ", i_.squeezein);
  text("GC", i_.glazecell);
  text("GWidth", i_.gwidth);
  text("GDepth", i_.gdepth);
}

void jobdatareader::framename() {
  text("Sendinframe", i_.sendinframe);
  text("LibFramecode", i_.libframecode);
  text("LibFramedescrip", i_.libframedescrip);
  // A library frame takes priority over a send-in frame and removes its name. This step needs the
  // shape source and shape number from frame().
  if (!i_.libframedescrip.empty()) {
    i_.framename = i_.libframedescrip;
    i_.sendinframe.clear();
  } else if (texttoint(i_.shapesource) == 1) {
    // For shape source 1, a send-in name that is empty or begins with "Shape" is shown as
    // "Provided Shape", provided the shape number is below 99. Otherwise the send-in name is used
    // as it is.
    const bool provided = i_.sendinframe.empty() || samestart(i_.sendinframe, "Shape");
    i_.framename = provided && texttoint(shapeno_) < 99 ? std::string("Provided Shape") : i_.sendinframe;
  } else if (!i_.sendinframe.empty()) {
    i_.framename = i_.sendinframe;
  }
}

void jobdatareader::libframe() {
  text("LibFrameOPC", i_.LibFrameOPC);
  text("Eye", i_.libframeeye);
  text("Dbl", i_.libframedbl);
  text("Colourcode", i_.libframecolourcode);
  text("Colourdescrip", i_.libframecolourdescrip);
  // Builds a description from the parts when only the code was given: code F1, colour Black, eye
  // 52, DBL 18 and colour code 001 give "F1 Black 52x18 001". It runs after framename(), so the
  // built text does not become the frame name.
  if (i_.libframedescrip.empty() && !i_.libframecode.empty())
    i_.libframedescrip = i_.libframecode + " " + i_.libframecolourdescrip + " " + i_.libframeeye + "x" +
                         i_.libframedbl + " " + i_.libframecolourcode;
  text("LFR", i_.libframeretail);
  text("Case", i_.fcase[0]);
  text("Cth", i_.fcase[1]);
  text("Cln", i_.fcase[2]);
  text("Trf", i_.Trafficcode);
  pair("PAL", i_.rputaway, i_.lputaway);
  text("PAF", i_.fputaway);
  flag("GenFrm", i_.GenericFrame);
}

void jobdatareader::lenses() {
  // Both eyes are opened first, because the lens values themselves must be read unmasked to decide
  // which eye is ordered.
  rightin_ = leftin_ = true;
  pair("Lens", i_.rlenscode, i_.llenscode);
  pair("Lensdesc", i_.rlensdescrip, i_.llensdescrip);
  // The other spelling of the key is tried when neither eye has a description; one description is
  // enough to skip it.
  if (i_.rlensdescrip.empty() && i_.llensdescrip.empty()) pair("Lensdescrip", i_.rlensdescrip, i_.llensdescrip);
  const bool rightlens = !i_.rlenscode.empty() && !i_.rlensdescrip.empty();
  const bool leftlens = !i_.llenscode.empty() && !i_.llensdescrip.empty();
  const bool rightnone = i_.rlenscode.empty() && i_.rlensdescrip.empty();
  const bool leftnone = i_.llenscode.empty() && i_.llensdescrip.empty();
  // An eye is excluded when it has neither code nor description while the other has both. All
  // two-eye values read afterwards, such as coats and powers, then stay empty for it. If the other
  // eye has just a code or just a description, nothing is excluded.
  if (rightlens && leftnone) leftin_ = false;
  if (leftlens && rightnone) rightin_ = false;
}

void jobdatareader::treatments() {
  // These three are held as text and converted in keptvalues(), where an empty item leaves the
  // order's number unchanged.
  items("Lensform", lensform_r_, lensform_l_);
  items("Lensindex", lensindex_r_, lensindex_l_);
  items("Lensmat", lensmat_r_, lensmat_l_);
  pair("Coat", i_.rcoatcode, i_.lcoatcode);
  pair("Coatdesc", i_.rcoatdescrip, i_.lcoatdescrip);
  // A treatment without a description shows its code instead; tint and UV below follow the same
  // rule.
  if (i_.rcoatdescrip.empty()) i_.rcoatdescrip = i_.rcoatcode;
  if (i_.lcoatdescrip.empty()) i_.lcoatdescrip = i_.lcoatcode;
  pair("CF", i_.rcoatform, i_.lcoatform);
  pair("Tint", i_.rtintcode, i_.ltintcode);
  pair("Tintdesc", i_.rtintdescrip, i_.ltintdescrip);
  if (i_.rtintdescrip.empty()) i_.rtintdescrip = i_.rtintcode;
  if (i_.ltintdescrip.empty()) i_.ltintdescrip = i_.ltintcode;
  pair("Reqtintdesc", i_.rusertintdescrip, i_.lusertintdescrip);
  // The requested tint text falls back in steps: the second key when both eyes are empty, then
  // each eye's own tint description. That description must therefore already be filled from its
  // code.
  if (i_.rusertintdescrip.empty() && i_.lusertintdescrip.empty())
    pair("Usertintdesc", i_.rusertintdescrip, i_.lusertintdescrip);
  if (i_.rusertintdescrip.empty()) i_.rusertintdescrip = i_.rtintdescrip;
  if (i_.lusertintdescrip.empty()) i_.lusertintdescrip = i_.ltintdescrip;
  pair("UV", i_.ruvcode, i_.luvcode);
  pair("UVDesc", i_.ruvdescrip, i_.luvdescrip);
  if (i_.ruvdescrip.empty()) i_.ruvdescrip = i_.ruvcode;
  if (i_.luvdescrip.empty()) i_.luvdescrip = i_.luvcode;
}

void jobdatareader::gradandar() {
  std::string r, l;
  items("Grad", r, l);
  // The right item decides for both eyes; the left item is not looked at.
  i_.rgradtint = i_.lgradtint = r == "1";
  items("AR", r, l);
  i_.rinclusivearcoat = i_.linclusivearcoat = r == "1";
  // A coat counts as included with the lens when no separate coat is ordered, so the coat codes
  // must have been read by treatments() first.
  i_.rinclusivearcoat = i_.rinclusivearcoat && q_.nullcode(i_.rcoatcode);
  // Equal coat codes give both eyes the same answer; otherwise the left eye is checked against its
  // own code.
  if (i_.lcoatcode == i_.rcoatcode)
    i_.linclusivearcoat = i_.rinclusivearcoat;
  else
    i_.linclusivearcoat = i_.linclusivearcoat && q_.nullcode(i_.lcoatcode);
}

void jobdatareader::diameters() {
  pair("Dia", i_.rphysicaldia, i_.lphysicaldia);
  std::string rsecond, lsecond;
  // Cuts a combined diameter such as "70/65" at the slash: "70" stays in the field and "65" is
  // held until the separate diameter keys have been read.
  for (auto [dia, second] : {std::pair{&i_.rphysicaldia, &rsecond}, std::pair{&i_.lphysicaldia, &lsecond}}) {
    const auto slash = dia->find('/');
    if (slash == std::string::npos) continue;
    *second = dia->substr(slash + 1);
    dia->erase(slash);
  }
  pair("Ver", i_.rvertdia, i_.lvertdia);
  pair("Opt", i_.ropticaldia, i_.lopticaldia);
  struct eyedia {
    std::string *physical, *vert, *optical, *second;
  };
  for (const eyedia& e : {eyedia{&i_.rphysicaldia, &i_.rvertdia, &i_.ropticaldia, &rsecond},
                          eyedia{&i_.lphysicaldia, &i_.lvertdia, &i_.lopticaldia, &lsecond}}) {
    if (!e.second->empty()) {
      const int physical = texttoroundint(*e.physical);
      const int second = texttoroundint(*e.second);
      // The second number overrides the separate key. "70/65" makes 65 the optical diameter, since
      // 70 is larger; "65/70" makes 70 the vertical diameter. Equal numbers also go to the
      // vertical one. If either is not positive, the second number is dropped.
      if (physical > 0 && second > 0) {
        if (physical > second)
          *e.optical = *e.second;
        else
          *e.vert = *e.second;
      }
    }
    // Vertical and optical diameters are not kept without a physical one, so all three are emptied
    // when it is missing or rounds to 0.
    if (texttoroundint(*e.physical) == 0) {
      e.physical->clear();
      e.vert->clear();
      e.optical->clear();
    }
  }
  intpair("Cat", i_.rcatdia, i_.lcatdia);
  intpair("Fin", i_.rfindia, i_.lfindia);
}

void jobdatareader::prescription() {
  std::string r, l;
  pair("LQty", i_.rlensqty, i_.llensqty);
  intpair("LBox", i_.rboxes, i_.lboxes);
  pair("Sph", i_.rsph, i_.lsph);
  pair("Cyl", i_.rcyl, i_.lcyl);
  pair("Axis", i_.raxis, i_.laxis);
  pair("Add", i_.radd, i_.ladd);
  i_.SetAxisint();
  pair("HPrism", i_.rhprism, i_.lhprism);
  pair("HPrismdir", i_.rhprismdir, i_.lhprismdir);
  pair("VPrism", i_.rvprism, i_.lvprism);
  pair("VPrismdir", i_.rvprismdir, i_.lvprismdir);
}

void jobdatareader::ocheight(std::string& ocht, std::string& dir) const {
  // Splits a direction written inside the height text, and does so when no direction was given
  // separately. "18 above seg" leaves 18 as the height, and the rest becomes the phrase "Above
  // SEG", whose code is stored.
  if (ocht.empty() || !dir.empty()) return;
  std::size_t n = 0;
  while (n < ocht.size() && std::isdigit(static_cast<unsigned char>(ocht[n]))) ++n;
  const std::string rest = platform::trimmed(ocht.substr(n));
  ocht.erase(n);
  std::string word = rest;
  if (containsnocase(rest, "HCL")) word = "Above HCL";
  // Tested last, so "Seg" wins when the text holds both words.
  if (containsnocase(rest, "Seg")) word = "Above SEG";
  dir = inttotext(ochtdirfromstr(word));
}

void jobdatareader::heightsandthickness() {
  pair("SPrism", i_.rsprism, i_.lsprism);
  pair("SPbase", i_.rsprismbase, i_.lsprismbase);
  i_.checksingleprism();
  pair("decbypsm", i_.rdecbyprism, i_.ldecbyprism);
  pair("pd", i_.rpd, i_.lpd);
  pair("Nearpd", i_.rnearpd, i_.lnearpd);
  pair("DBP", i_.rdecbyprism, i_.ldecbyprism);
  pair("OrdPD", i_.rorderpd, i_.lorderpd);
  pair("Height", i_.rht, i_.lht);
  pair("Boxht", i_.rboxht, i_.lboxht);
  pair("OCht", i_.rocht, i_.locht);
  items("Htdir", htdir_r_, htdir_l_);
  htdirkept_ = true;
  // An empty item leaves the code at the value it had after the order was cleared.
  if (!htdir_r_.empty()) i_.rhtdircode = texttoint(htdir_r_);
  if (!htdir_l_.empty()) i_.lhtdircode = texttoint(htdir_l_);
  // A missing height becomes "0" together with its boxed height and direction. A direction that
  // was given in the list is put back later by keptvalues().
  if (i_.rht.empty()) {
    i_.rht = "0";
    i_.rboxht = "0";
    i_.rhtdircode = 0;
  }
  if (i_.lht.empty()) {
    i_.lht = "0";
    i_.lboxht = "0";
    i_.lhtdircode = 0;
  }
  std::string ocr, ocl;
  items("OChtdir", ocr, ocl);
  // Must run before the codes are converted below, since it can fill an empty direction from the
  // height text.
  ocheight(i_.rocht, ocr);
  ocheight(i_.locht, ocl);
  i_.rochtdircode = texttoint(ocr);
  i_.lochtdircode = texttoint(ocl);
  pair("Cent", i_.rcent, i_.lcent);
  pair("Edge", i_.redge, i_.ledge);
  // The edge thickness as ordered is copied to a second field for each eye.
  i_.rreqedge = i_.redge;
  i_.lreqedge = i_.ledge;
  pair("Base", i_.rbase, i_.lbase);
  pair("EstCent", i_.r_estcentre, i_.l_estcentre);
  pair("EstEdge", i_.r_estthinedge, i_.l_estthinedge);
  intpair("Form2", i_.rlabsupplyformcode, i_.llabsupplyformcode);
  pair("LFS", i_.rlifestyle, i_.llifestyle);
  pair("Xcs", i_.RExtendedColour, i_.LExtendedColour);
  pair("Xcs2", i_.RExtendedColourcode, i_.LExtendedColourcode);
  pair("Corr", i_.rcorridor, i_.lcorridor);
  flag("CM", i_.corridorinput);
  flag("Nothin", i_.withoutprismthinning);
  flag("URG", i_.urgentrequest);
  flag("K/E", i_.Knifeedge);
  flag("F/B", i_.Flatterbase);
  text("XP", i_.ExpressDeliverycode);
  // Any code other than an empty one or "0" counts as express delivery.
  i_.ExpressDelivery = !i_.ExpressDeliverycode.empty() && i_.ExpressDeliverycode != "0";
  text("XW", i_.ExtendedWarranty);
  text("P2", i_.SecondPair);
  text("CN", i_.CourierNo);
  text("PV", i_.Promovoucher);
  text("PR", i_.Promovalue);
  text("Comment", i_.specins);
  text("Private", i_.private_comment);
  // The marker "CalcCent" in the comment discards the centre thicknesses that were read. It is an
  // instruction and not text for people, so it is also taken out of the comment. Both values must
  // have been read before this point.
  if (containsnocase(i_.specins, "CalcCent")) {
    i_.rcent.clear();
    i_.lcent.clear();
    replaceall(i_.specins, "CalcCent", "");
  }
}

void jobdatareader::suppliers() {
  pair("Sup", i_.Rsupplier, i_.Lsupplier);
  pair("RCS", i_.rcatsupp, i_.lcatsupp);
  text("Sundries", i_.sundries);
  text("Rmk", i_.RemakeCode);
  text("Sell", i_.reqsell);
  text("Cost", i_.reqcost);
  text("Rtl", i_.retailsell);
}

// Takes the marking out of a lens description, from the first double quote up to the next one or a
// closing bracket. The description Lens "AB" x gives AB; one without a double quote gives an empty
// text.
std::string jobdatareader::marking(const std::string& descrip) const {
  const auto start = descrip.find('"');
  if (start == std::string::npos) return {};
  std::string mark = "\"";
  // The last character of the description is never taken.
  for (std::size_t p = start + 1; p + 1 < descrip.size(); ++p) {
    const char c = descrip[p];
    mark += c;
    if (c == ')') break;
    // A quote directly after the opening one does not end the marking, so text in doubled quotes
    // is still picked up.
    if (c == '"' && mark != "\"\"") break;
  }
  std::size_t b = 0, e = mark.size();
  auto strip = [](char c) { return c == ' ' || c == '"' || c == '('; };
  while (b < e && strip(mark[b])) ++b;
  while (e > b && strip(mark[e - 1])) --e;
  return mark.substr(b, e - b);
}

// The session's own folder setting comes first, then "trace_files" under the data object's folder.
// The result is empty when neither exists, and safetracefile() then refuses every name.
std::string jobdatareader::tracefolder() const {
  const usersessiondefn* user = q_.Usersessiondata.get();
  std::string folder = user ? user->Labtracefolder : std::string();
  if (folder.empty() && q_.dataobj) folder = addslash(q_.dataobj->filesfolder) + "trace_files";
  return folder;
}

// The full name of the trace file in the customer's trace folder; empty when the customer or
// the file name could reach outside that folder.
std::string safetracefile(const std::string& folder, const std::string& sub, const std::string& name) {
  // Customer and file name must each be a single path component: not empty, not "." or "..", and
  // without a slash, backslash or zero character.
  auto onecomponent = [](const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find_first_of("/\\") == std::string::npos &&
           s.find('\0') == std::string::npos;
  };
  if (folder.empty() || !onecomponent(sub) || !onecomponent(name)) return {};
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string root = folder;
  while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  // The path is made canonical, which also follows symbolic links in its existing part. The
  // comparison below then works on the real locations, and a link that leads out of the folder is
  // noticed.
  const fs::path base = fs::weakly_canonical(fs::path(root), ec);
  if (ec) return {};
  const fs::path full = fs::weakly_canonical(base / sub / name, ec);
  if (ec) return {};
  const auto rel = full.lexically_relative(base);
  // A relative path that begins with ".." lies outside the base folder, and an empty one means
  // that no relation could be formed.
  if (rel.empty() || *rel.begin() == "..") return {};
  return full.string();
}

void jobdatareader::tracestep() {
  tomafileobj& oma = *q_.omafile;
  // The trace data is read from the caller's list itself, untrimmed.
  std::string tracedata;
  for (const std::string& line : t_) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && lowerkey(std::string_view(line).substr(0, eq)) == "tracedata") {
      tracedata = line.substr(eq + 1);
      // Set even for an empty value, so a "Tracedata" line of any content keeps the trace file
      // from being read.
      hastracedata_ = true;
      break;
    }
  }
  if (ordertype_ == 11 && !hastracedata_)
    q_.addsessionlog("Tracedata not found for remote edged job " + i_.cusno + " " + i_.jobreference + " " +
                     i_.tracefilename);
  if (hastracedata_) {
    // The order matters: the base64 text is stored, decoded into the record text and then split
    // into lines. findvalue() and the radii extraction below work on those lines.
    oma.omastrasbase64 = texttoansi(tracedata);
    oma.decodebase64();
    oma.omastrtolist();
    if (oma.findvalue("TRCFMT").empty())
      q_.addsessionlog("No trace format in decoded tracedata. Line count = " + padint6(oma.omalist.Count()) + " " +
                       i_.cusno + " " + i_.jobreference);
    tradiilist temp;
    (void)extractradiilistfromomalist(temp, oma.omalist, true);
    const std::string radiitext = temp.makeradiistr(true);
    std::string dblright, dblleft;
    omasplitpair(platform::trimmed(oma.findvalue("DBL")), dblright, dblleft);
    const std::string dbltext = platform::trimmed(dblright);
    const int dbl = texttohundredths(dbltext);
    // Accepts 0.01 to 30.00 mm. The text "18" gives 1800 and is kept; a value outside the range
    // leaves the field at 0.
    if (dbl >= 1 && dbl <= 3000) retaineddbl_ = dbl;
    tradiilist& shape = *q_.inpshapelist;
    shape.clear();
    shape.loadfromradiistr(radiitext);
    shape.dbl = retaineddbl_;
    shape.findabed();
    // The box measured from the trace replaces "FrameA" and "FrameB" from the list, in whole
    // millimetres. Halves go to the even number: 52.50 becomes 52 and 53.50 becomes 54.
    i_.framea = inttotext(wholemm(shape.a));
    i_.frameb = inttotext(wholemm(shape.b));
    // The bridge is taken from the "Dbl" key, then from "FrameDBL" when that is zero. A usable
    // value from the trace replaces both, and the result is rounded to whole millimetres like the
    // box.
    i_.framedbl = v("DBL");
    if (texttohundredths(i_.framedbl) == 0) i_.framedbl = v("FRAMEDBL");
    if (retaineddbl_ != 0) i_.framedbl = dbltext;
    if (!i_.framedbl.empty()) i_.framedbl = inttotext(wholemm(texttohundredths(i_.framedbl)));
  } else if (!i_.tracefilename.empty()) {
    const usersessiondefn* user = q_.Usersessiondata.get();
    std::string sub;
    // Guests share one folder whatever customer number the order has. Other users read from the
    // order's customer folder, or from their own account's folder when the order names no
    // customer.
    if (user && user->GuestUser)
      sub = "guest";
    else if (!i_.cusno.empty())
      sub = i_.cusno;
    else if (user)
      sub = user->UserAccount;
    const std::string folder = tracefolder();
    const std::string full = safetracefile(folder, sub, i_.tracefilename);
    // The name is empty when the path was refused, so that is tested before the file system is
    // touched.
    if (!full.empty() && platform::fileexists(full) && oma.readomafile(full)) {
      i_.trackdatatext = oma.omastr;
      oma.omastrtolist();
    } else {
      // A refused path has no full name, so the log line is put together from its parts.
      const std::string shown =
          full.empty() ? addslash(addslash(folder) + sub) + i_.tracefilename : full;
      q_.addsessionlog("Missing " + shown);
    }
  }
  if (oma.omalist.Count() > 128) {
    std::string r, l;
    omasplitpair(platform::trimmed(oma.findvalue("CIRC")), r, l);
    // The eyes count as different when their circumferences differ by more than 100 hundredths,
    // that is 1 mm: 150.20 and 151.40 differ by 120 and set the flag. Records of 128 lines or
    // fewer are not compared.
    q_.Eyeshavedifferentshapes = std::abs(texttohundredths(r) - texttohundredths(l)) > 100;
  }
}

void jobdatareader::extras() {
  text("Mark", i_.Markingstr);
  // Without a "Mark" line the marking is taken from the right lens description, or from the left
  // one when the right is empty. lenses() must have run.
  if (i_.Markingstr.empty())
    i_.Markingstr = marking(!i_.rlensdescrip.empty() ? i_.rlensdescrip : i_.llensdescrip);
  text("CC", i_.Carecard);
  text("SE", i_.SupplierEngraving);
  text("FFData", i_.freeformanswerstr);
  text("Iprofilerdata", i_.IprofilerDataString);
  text("FFError", i_.freeformerror);
  text("Kit", i_.Kitting);
  pair("Clc", i_.RCalcEnginecode, i_.LCalcenginecode);
  text("CMP", i_.CompStr);
  text("TrialData", i_.trialframeanswerstr);
  text("TrialError", i_.trialframeerror);
  text("Auth", i_.Authorisation);
  text("CustCD", i_.CustCD);
  text("PassThroughData", i_.PassThroughData);
  // The writer stores the front lens order data under "ADL"; other producers under
  // "FrontlensorderData", which wins when both are there.
  text(x_.has("FrontlensorderData") ? "FrontlensorderData" : "ADL", i_.Frontlensorderdata);
  text("PricesData", i_.PricesDataStr);
  // Cleared before tracestep(), which may set it again from the circumferences.
  q_.Eyeshavedifferentshapes = false;
  // Reduced to the bare file name before tracestep() uses it to build a path.
  i_.tracefilename = jobdatafilename(v("Tracefilename"));
  tracestep();
  text("TD", i_.externaltraceflag);
  // This bridge is read for an external trace that gave no usable bridge of its own;
  // shaperebuild() uses it.
  if (i_.externaltraceflag == "1" && retaineddbl_ == 0) odbl_ = v("ODBL");
}

void jobdatareader::keptvalues() {
  // The material is a single character, the first of the item; zero stands for none.
  i_.rlensmat = lensmat_r_.empty() ? '\0' : lensmat_r_[0];
  i_.llensmat = lensmat_l_.empty() ? '\0' : lensmat_l_[0];
  if (htdirkept_) {
    // Applied a second time because heightsandthickness() sets the direction to 0 for an eye
    // without a height.
    if (!htdir_r_.empty()) i_.rhtdircode = texttoint(htdir_r_);
    if (!htdir_l_.empty()) i_.lhtdircode = texttoint(htdir_l_);
  }
  // For this and the numbers below, an empty text leaves the value from clearing the order in
  // place.
  if (!ftypecode_.empty()) i_.frametypecode = texttoint(ftypecode_);
  if (!lensform_r_.empty()) i_.rlensform = texttoint(lensform_r_);
  if (!lensform_l_.empty()) i_.llensform = texttoint(lensform_l_);
  if (!lensindex_r_.empty()) i_.rrefindex = texttoint(lensindex_r_);
  if (!lensindex_l_.empty()) i_.lrefindex = texttoint(lensindex_l_);
}

void jobdatareader::switches() {
  flag("STA", i_.StoreAssembly);
  flag("OAG", i_.OrderasGlazed);
  flag("PRO", i_.PriorityOrder);
  flag("AOS", i_.AutoOrdering);
  flag("NOS", i_.NoSendOrder);
  text("GMS", i_.Guidancemessage);
  text("PMS", i_.Prodmessage);
  text("IGN", i_.ignoreflags);
  text("XYZ", i_.XYZfile);
  text("PrivateData", i_.privatedatastr);
}

void jobdatareader::shaperebuild() {
  auto shape = std::make_unique<tradiilist>();
  shape->loadfromradiistr(radii_);
  // The radii from the list replace the shape that tracestep() may have built; the trace's bridge
  // lives on in retaineddbl_.
  q_.inpshapelist = std::move(shape);
  tradiilist& s = *q_.inpshapelist;
  // The bridge comes from the first source that is not zero: the trace, "ODBL", then the frame's
  // own DBL.
  s.dbl = retaineddbl_ != 0 ? retaineddbl_ : texttohundredths(odbl_);
  if (s.dbl == 0) s.dbl = texttohundredths(i_.framedbl);
  bool taken = false;
  // Fewer than 100 radii are not taken as a full trace, so a standard shape may replace them when
  // the shape source is 1.
  if (s.readcount() < 100) {
    i_.Shapeselected = texttoint(shapeno_);
    if (texttoint(i_.shapesource) == 1 && q_.dataobj) {
      tdataobj& d = *q_.dataobj;
      (void)d.LoadshapelistfromOMA(i_.Shapeselected);
      // The result of the load is ignored, so success is checked here: the number must be from 1
      // to 69, it must be the shape now loaded, and the shape must have more than 10 radii.
      if (i_.Shapeselected >= 1 && i_.Shapeselected <= 69 && d.Currentloaded == i_.Shapeselected &&
          d.Currentshapelist && d.Currentshapelist->readcount() > 10) {
        s.copyradii(*d.Currentshapelist);
        // The standard shape is fitted to the ordered box before the bridge is set from the frame.
        s.amendshape(texttohundredths(i_.framea), texttohundredths(i_.frameb));
        s.dbl = texttohundredths(i_.framedbl);
        taken = true;
      }
    }
  }
  // The box is filled from the shape when the order has no usable width. The shape is measured
  // first if that has not been done.
  if (texttoroundint(i_.framea) == 0) {
    if (s.a == 0) s.findabed();
    i_.framea = hundredthstotext(s.a);
    i_.frameb = hundredthstotext(s.b);
  }
  if (q_.dataobj) {
    tdataobj& d = *q_.dataobj;
    // The data object's lists are brought in line with the order's shape. -1 records that they no
    // longer hold a numbered standard shape, so the next test of the loaded number cannot match by
    // mistake.
    if (d.Currentshapelist) d.Currentshapelist->copyradii(s);
    d.Currentloaded = taken ? i_.Shapeselected : -1;
    if (d.UserShapelist) d.UserShapelist->copyradii(s);
  }
  // 99 stands for an order without a numbered shape; framename() likewise treats numbers below 99
  // as provided shapes.
  if (i_.Shapeselected == 0) i_.Shapeselected = 99;
}

void jobdatareader::bevelfromtrace() {
  const tomafileobj& oma = *q_.omafile;
  // Gives the first half of a "right;left" value; the bevel is judged by that half alone.
  auto first = [&](const char* label) {
    std::string r, l;
    omasplitpair(platform::trimmed(oma.findvalue(label)), r, l);
    return platform::trimmed(r);
  };
  const int n = texttoint(first("ETYP"));
  // Edge types up to 30 add nothing, and the frame type and the second edge label are then not
  // looked at either.
  if (n <= 30) return;
  // From here on switches are turned on and not off, so those set from the "BI" digits stay.
  if (n == 33 || n == 36) i_.bevelT = true;
  if (n == 34 || n == 37) i_.bevelstep = true;
  const std::string ftyp = first("FTYP");
  if (ftyp == "201" || ftyp == "202") i_.bevelincline = true;
  if (first("_ETYP2") == "1") i_.bevelincline = true;
}

void jobdatareader::addresses() {
  text("LoginUser", i_.LoginUser);
  text("Lock", i_.LockReason);
  text("SAL", i_.Salesman);
  for (const auto& [prefix, address] : {std::pair<const char*, Addressdefn*>{"Del", &q_.DelAddress},
                                        std::pair<const char*, Addressdefn*>{"Inv", &q_.InvAddress}}) {
    for (const auto& [name, field] : jobdataaddresskeys()) {
      // The key is the prefix plus the name from the shared table, which keeps reader and writer
      // on the same spelling. The marked fields are unescaped because the writer doubles their
      // backslashes.
      address->*field = v(std::string(prefix) + name);
      if (jobdataunescaped(field)) address->*field = sqlunescape(address->*field);
    }
  }
}

// Runs the steps in the order they need. Report mode leaves out the bevel, the heights and
// thicknesses, the trace, the shape and the addresses, so those fields stay as clearing left them.
void jobdatareader::readfull() {
  const bool report = q_.reportmode;
  head();
  text("Discount", i_.overdisc);
  text("Ship", i_.Shipto);
  text("SB", i_.Shipby);
  text("Want", i_.WantedDate);
  // An order of type 31 carries a list of wholesale lines and not a pair of spectacles, so the
  // read ends here, with the heartbeat set on this path too.
  if (ordertype_ == 31) {
    text("Source", i_.Salessource);
    text("Con", i_.Consignmentcode);
    i_.orderinstock = v("DDS") == "0";
    text("OP", i_.EntryOperator);
    flag("Prs", i_.pairs);
    wholesale(false);
    q_.Heartbeattime = platform::now();
    return;
  }
  frame();
  if (!report) bevel();
  framename();
  libframe();
  lenses();
  treatments();
  gradandar();
  diameters();
  prescription();
  if (!report) heightsandthickness();
  suppliers();
  if (!report) extras();
  // Set before shaperebuild(), which may replace it. Without a "Shapeno" line the cleared value
  // stays.
  if (!report && x_.has("Shapeno")) i_.Shapeselected = texttoint(shapeno_);
  keptvalues();
  switches();
  // The presence of the key decides, so an empty "Radii" line also starts the rebuild, and a
  // standard shape can then be loaded.
  if (!report && x_.has("Radii")) shaperebuild();
  // Must follow bevel(), whose assignments would otherwise undo what the trace switches on.
  if (!report && hastracedata_) bevelfromtrace();
  text("OP", i_.EntryOperator);
  text("VN", i_.VersionID);
  if (!report) addresses();
  q_.Heartbeattime = platform::now();
}

// Reads directly into the fields, without the repairs and derived values of the full read: no
// frame name is built, no trace is opened and the heartbeat is left alone.
void jobdatareader::readbasic(bool rxmode) {
  head();
  text("Ship", i_.Shipto);
  text("Want", i_.WantedDate);
  if (i_.ordertypecode == "31") {
    // With the strict gap rule a list without W0 gives no lines at all.
    wholesale(true);
    return;
  }
  text("FrameA", i_.framea);
  text("FrameB", i_.frameb);
  text("FrameDBL", i_.framedbl);
  text("Shapesource", i_.shapesource);
  text("FrameAction", i_.frameactioncode);
  text("Frametype", i_.frametype);
  ftypecode_ = v("Ftypecode");
  text("Form", i_.labsupplyformcode);
  text("Sendinframe", i_.sendinframe);
  text("LibFramecode", i_.libframecode);
  text("LibFrameOPC", i_.LibFrameOPC);
  text("LibFramedescrip", i_.libframedescrip);
  text("Eye", i_.libframeeye);
  text("Dbl", i_.libframedbl);
  text("Colourcode", i_.libframecolourcode);
  text("Colourdescrip", i_.libframecolourdescrip);
  text("LFR", i_.libframeretail);
  text("Case", i_.fcase[0]);
  text("Cth", i_.fcase[1]);
  text("Cln", i_.fcase[2]);
  // lenses() is not called here, so neither eye is excluded and both items of every pair are kept.
  pair("Lens", i_.rlenscode, i_.llenscode);
  pair("Lensdesc", i_.rlensdescrip, i_.llensdescrip);
  if (i_.rlensdescrip.empty() && i_.llensdescrip.empty()) pair("Lensdescrip", i_.rlensdescrip, i_.llensdescrip);
  pair("Coat", i_.rcoatcode, i_.lcoatcode);
  pair("Coatdesc", i_.rcoatdescrip, i_.lcoatdescrip);
  pair("CF", i_.rcoatform, i_.lcoatform);
  pair("Tint", i_.rtintcode, i_.ltintcode);
  pair("Tintdesc", i_.rtintdescrip, i_.ltintdescrip);
  pair("Reqtintdesc", i_.rusertintdescrip, i_.lusertintdescrip);
  if (i_.rusertintdescrip.empty() && i_.lusertintdescrip.empty())
    pair("Usertintdesc", i_.rusertintdescrip, i_.lusertintdescrip);
  if (i_.rusertintdescrip.empty()) i_.rusertintdescrip = i_.rtintdescrip;
  if (i_.lusertintdescrip.empty()) i_.lusertintdescrip = i_.ltintdescrip;
  pair("UV", i_.ruvcode, i_.luvcode);
  pair("UVDesc", i_.ruvdescrip, i_.luvdescrip);
  if (rxmode) {
    pair("Sph", i_.rsph, i_.lsph);
    pair("Cyl", i_.rcyl, i_.lcyl);
    pair("Axis", i_.raxis, i_.laxis);
    pair("Add", i_.radd, i_.ladd);
    i_.SetAxisint();
    pair("HPrism", i_.rhprism, i_.lhprism);
    pair("HPrismdir", i_.rhprismdir, i_.lhprismdir);
    pair("VPrism", i_.rvprism, i_.lvprism);
    pair("VPrismdir", i_.rvprismdir, i_.lvprismdir);
    pair("SPrism", i_.rsprism, i_.lsprism);
    pair("SPbase", i_.rsprismbase, i_.lsprismbase);
    i_.checksingleprism();
    pair("decbypsm", i_.rdecbyprism, i_.ldecbyprism);
    pair("pd", i_.rpd, i_.lpd);
    pair("Nearpd", i_.rnearpd, i_.lnearpd);
    pair("OrdPD", i_.rorderpd, i_.lorderpd);
    pair("DBP", i_.rdecbyprism, i_.ldecbyprism);
    pair("Height", i_.rht, i_.lht);
    items("Htdir", htdir_r_, htdir_l_);
  }
  text("Sundries", i_.sundries);
  text("Rmk", i_.RemakeCode);
  // Without the prescription these two texts are still empty, and the direction codes then stay as
  // cleared.
  if (!htdir_r_.empty()) i_.rhtdircode = texttoint(htdir_r_);
  if (!htdir_l_.empty()) i_.lhtdircode = texttoint(htdir_l_);
  if (!ftypecode_.empty()) i_.frametypecode = texttoint(ftypecode_);
  text("OP", i_.EntryOperator);
  text("VN", i_.VersionID);
  text("SAL", i_.Salesman);
}

void prepare(tQZRDatadefn& q) {
  // Comes first, so that a key missing from the new list cannot leave a value from the previous
  // order.
  q.clearinputrec();
  // Clearing an address keeps its delivery note and telephone; nothing of an earlier order
  // may survive a read.
  for (Addressdefn* a : {&q.DelAddress, &q.InvAddress}) {
    a->DelInstructions.clear();
    a->Telephone.clear();
  }
  // The full read uses both objects without testing them, so they are created here when the order
  // has none yet.
  if (!q.inpshapelist) q.inpshapelist = std::make_unique<tradiilist>();
  if (!q.omafile) q.omafile = std::make_unique<tomafileobj>();
}

}  // namespace

jobdataeyes jobdataeyevalues(std::string_view value) {
  jobdataeyes eyes;
  const std::string v = platform::trimmed(value);
  // A value that is blank as a whole gives two empty eyes without being split.
  if (jobdatablank(v)) return eyes;
  StringList parts;
  splitline(v, parts, ';');
  eyes.right = platform::trimmed(listitem(parts, 0));
  eyes.left = platform::trimmed(listitem(parts, 1));
  if (jobdatablank(eyes.right)) eyes.right.clear();
  if (jobdatablank(eyes.left)) eyes.left.clear();
  // Must come after the trimming and the blank tests, so that the left eye copies the finished
  // right value: "-1.25; ~" gives -1.25 for both. A "~" on the right has no such meaning.
  if (eyes.left == "~") eyes.left = eyes.right;
  return eyes;
}

void readjobdatalist(tQZRDatadefn& q, const StringList& t) {
  prepare(q);
  // The reader lives for this one call, so its masks and held values start fresh for each order.
  jobdatareader(q, t).readfull();
}

void readbasicjobdatalist(tQZRDatadefn& q, const StringList& t, bool rxmode) {
  prepare(q);
  jobdatareader(q, t).readbasic(rxmode);
}

void makenewinprec(tQZRDatadefn& q, const std::string& datalist) {
  StringList t;
  t.SetText(datalist);
  readjobdatalist(q, t);
}
