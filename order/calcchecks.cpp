/*
 * Checks an order's entries, runs the lens calculation, writes its figures back into the order and
 * tests the outcome against lens lips and frame limits. The calculation is reached through a hook:
 * calculatediafull prepares shape, range data and picture files for it, then copies each eye's
 * results into inp.Rcalc and inp.LCalc. checkeffectivediameter reads those copies, so it has to
 * run after a calculation. The frame check works from the order's entries and the catalogue's
 * restriction records. Findings go as text lines into the caller's error list, and the frame
 * checks go on only while that list is empty.
 */
#include "order/calcchecks.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "catalogue/techdetail.h"
#include "order/qzrdatadefn.h"
#include "order/rangechecks.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"
#include "traces/lensoptics.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"
#include "base/caughtexception.h"

using platform::trimmed;

// The entry is the clamped diameter less 55: 60 reads entry 5, while 90 is clamped to 80 and reads
// entry 25, so no diameter can index outside the array.
int Catresultsdefn::subs(int x) const {
  return Catdia[static_cast<std::size_t>(std::clamp(x, firstdia, lastdia) - firstdia)];
}

// Same clamping as subs, but writable: storing for 90 mm overwrites the value for 80 mm.
int& Catresultsdefn::at(int x) {
  return Catdia[static_cast<std::size_t>(std::clamp(x, firstdia, lastdia) - firstdia)];
}

teyeCalcresults::teyeCalcresults() = default;
teyeCalcresults::~teyeCalcresults() = default;
teyeCalcresults::teyeCalcresults(teyeCalcresults&&) noexcept = default;
teyeCalcresults& teyeCalcresults::operator=(teyeCalcresults&&) noexcept = default;

// Catedge inside CatResults, MSUResults, the pictures and their file names survive this call; a
// caller that needs a wholly fresh eye assigns a new teyeCalcresults, as tcalcresults::init does.
void teyeCalcresults::clear() {
  errorstr.clear();
  warnstr.clear();
  centstr.clear();
  thinstr.clear();
  thickstr.clear();
  thinanglestr.clear();
  thickanglestr.clear();
  msustr.clear();
  nominal = actual = blankdia = curve1 = curve2 = stdcyldiff = 0;
  BlankHpos = BlankVpos = ProductionAxis = WorkedInset = Vmove = Hmove = PD = 0;
  WorkPrism = WorkPrismAngle = SuggDecbyPrism = knifesat = zerosat = 0;
  SFManufname.clear();
  SFLensname.clear();
  SFInvencode.clear();
  CatResults.clear();
}

// Only the pictures are released; both file names keep their text, so a saved picture can still be
// found by name.
void teyeCalcresults::freeimages() {
  msuimage.reset();
  xsectimage.reset();
}

// Replaces an earlier picture and remembers the file name; nothing is written to disk here.
void teyeCalcresults::setmsuimage(int pwidth, int pheight, const std::string& pfilename) {
  msuimage = makepicture(pwidth, pheight);
  msuimagefilename = pfilename;
}

void teyeCalcresults::setxsectimage(int pwidth, int pheight, const std::string& pfilename) {
  xsectimage = makepicture(pwidth, pheight);
  xsectimagefilename = pfilename;
}

tcalcresults::tcalcresults() { init(); }
tcalcresults::~tcalcresults() { done(); }

// X3DName and the flags MSUShow, MSUShowEdges and WorkedtoDia are not touched, so a reused object
// carries them over.
void tcalcresults::init() {
  righteye = teyeCalcresults();
  lefteye = teyeCalcresults();
  configsettings = std::make_unique<tcalcresultsconfigdefn>();
  rightVezquarodata.reset();
  leftVezquarodata.reset();
  rightcalc.reset();
  leftcalc.reset();
  leftradiilist.reset();
}

// Leaves configsettings null, so init has to run again before the wishes of this object are read.
// The destructor runs it too, and a second call finds only null pointers to reset.
void tcalcresults::done() {
  righteye.freeimages();
  lefteye.freeimages();
  // The calculations refer to the service data: they go first.
  rightcalc.reset();
  leftcalc.reset();
  rightVezquarodata.reset();
  leftVezquarodata.reset();
  configsettings.reset();
  try {
    leftradiilist.reset();
  } catch (...) {
    // Freeing the left shape cannot stop the rest being freed.
    logcaughtexception("Freeing the left shape");
  }
}

// Returns a reference into the shared providers, so assigning to the result installs or replaces
// the calculation for the whole program.
calculateorderlensesfn& calculateorderlenseshook() { return providers().orderlenses; }

void calculateorderlenses(tInputdefn& inp, tradiilist& shape, StringList& rangedata, tQZRDatadefn& datadefn,
                          tcalcresults& results, bool msuonly) {
  auto& hook = calculateorderlenseshook();
  if (hook) {
    hook(inp, shape, rangedata, datadefn, results, msuonly);
    return;
  }
  // Both eyes get the same text on purpose of reporting: calculatediafull adds equal messages to
  // the error list once, without an eye word.
  results.righteye.errorstr = "Lens calculation not available";
  results.lefteye.errorstr = "Lens calculation not available";
}

tcalcpicturehooks& calcpicturehooks() {
  // One shared instance, made on the first call; a hook set through the returned reference stays
  // in force until it is replaced.
  static tcalcpicturehooks hooks;
  return hooks;
}

std::string base64text(const std::string& bytes) {
  if (bytes.empty()) return {};
  // Every started group of 3 bytes gives 4 characters, and EVP_EncodeBlock also writes a closing
  // zero byte, hence the extra 1. For 4 bytes that is 4 * 2 + 1 = 9, of which 8 are text.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // Cuts off the closing zero byte, which is not counted in n; a negative result gives an empty
  // text.
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

namespace {

// In the default rounding mode ties go to the even number: 64.5 gives 64 and 65.5 gives 66.
int roundhalfeven(double x) { return static_cast<int>(std::nearbyint(x)); }

std::string eyeword(tQZRDatadefn& q, int eye) { return q.getmess(eye == 0 ? "Right" : "Left"); }

// Draws a whole number from 0 to 9 with equal chance. The caller cleans up on a single one of
// these values, so about one picture run in ten pays for it.
int drawpicturecleanup() {
  auto& h = calcpicturehooks().draw;
  if (h) return h();
  std::random_device seed;
  std::mt19937 gen(seed());
  return std::uniform_int_distribution<int>(0, 9)(gen);
}

// Without a calcmessage hook the text comes back unchanged.
std::string calctext(const std::string& s) {
  auto& h = rangecheckhooks().calcmessage;
  return h ? h(s) : s;
}

}  // namespace

// ---- Calculation validity ----------------------------------------------------------------------

void CheckForCalculationValidity(tQZRDatadefn& q, StringList& ErrorList) {
  // Runs the range check as well, but drops the flag; lines it adds still reach ErrorList.
  bool outside = false;
  CheckForCalculationValidity(q, ErrorList, true, outside);
}

void CheckForCalculationValidity(tQZRDatadefn& q, StringList& ErrorList, bool aCheckRanges, bool& IsOutsiderange) {
  tInputdefn& inp = q.inp;
  // The text members are references into the order, so they show its current fields and must not
  // outlive it.
  struct eye {
    bool takes;
    const std::string &sph, &add, &physicaldia, &pd, &nearpd, &ht;
    int lensform, htdircode;
  };
  // An eye takes part only with an index of at least 1451 and a specified power. The per-eye tests
  // below skip the other eye, so an order for one lens gets no lines about the missing one.
  const eye eyes[2] = {
      {inp.rrefindex >= 1451 && q.rightpowerspecified(), inp.rsph, inp.radd, inp.rphysicaldia, inp.rpd, inp.rnearpd,
       inp.rht, inp.rlensform, inp.rhtdircode},
      {inp.lrefindex >= 1451 && q.leftpowerspecified(), inp.lsph, inp.ladd, inp.lphysicaldia, inp.lpd, inp.lnearpd,
       inp.lht, inp.llensform, inp.lhtdircode}};
  // No return here: the shape and frame tests still run, so one call reports those gaps too.
  if (!eyes[0].takes && !eyes[1].takes) ErrorList.Add("Lens not specified");
  for (int e = 0; e < 2; ++e) {
    const eye& x = eyes[e];
    if (!x.takes) continue;
    const int add = texttohundredths(x.add);
    if (trimmed(x.sph).empty()) ErrorList.Add(eyeword(q, e) + " " + q.getmess("lens needs a sphere value"));
    // Lens form 1 is single vision, so an add contradicts it.
    if (x.lensform == 1 && add != 0)
      ErrorList.Add(eyeword(q, e) + " " + q.getmess("Single vision lens should not have an add"));
    // Forms 1 and 5 may go without an add; the others need one that is not zero.
    if (x.lensform != 1 && x.lensform != 5 && add == 0)
      ErrorList.Add(eyeword(q, e) + " " + q.getmess("lens needs an add value"));
  }
  IsOutsiderange = false;
  if (aCheckRanges) {
    // Counting before and after separates range findings from the lines added above, which must
    // not set IsOutsiderange.
    const int before = ErrorList.Count();
    checkranges(q, ErrorList);
    IsOutsiderange = ErrorList.Count() != before;
  }
  // The source decides what is needed: 0 works from a diameter alone, 1 from a numbered shape with
  // typed frame sizes, 2 to 5 from readings already held in inpshapelist. Other values end in the
  // last branch.
  const int source = texttoint(inp.shapesource);
  if (source == 0) {
    for (int e = 0; e < 2; ++e)
      if (eyes[e].takes && texttoint(eyes[e].physicaldia) == 0)
        ErrorList.Add(eyeword(q, e) + " " + q.getmess("diameter needed"));
  } else if (source >= 1 && source <= 5) {
    // Besides 1 to 69 the number 99 is accepted, though calculatediafull copies a catalogue shape
    // for 1 to 69 only.
    if (source == 1 && !((inp.Shapeselected >= 1 && inp.Shapeselected <= 69) || inp.Shapeselected == 99))
      ErrorList.Add(q.getmess("A shape needs to be selected"));
    if (source >= 2 && (!q.inpshapelist || q.inpshapelist->readcount() == 0))
      ErrorList.Add(q.getmess("A shape needs to be selected"));
    if (source == 1) {
      const std::pair<const std::string*, const char*> sizes[3] = {
          {&inp.framea, "Frame A"}, {&inp.frameb, "Frame B"}, {&inp.framedbl, "DBL"}};
      for (const auto& [value, label] : sizes)
        if (texttoroundint(*value) == 0) ErrorList.Add(q.getmess(label) + " " + q.getmess("needs a value"));
    }
    if (inp.frametype.empty()) ErrorList.Add(q.getmess("Frame type") + " " + q.getmess("needs a selection"));
    for (int e = 0; e < 2; ++e) {
      const eye& x = eyes[e];
      // The test on the empty text lets a typed 0 pass, and a near PD alone is enough here; the
      // bifocal rule below is stricter.
      if (x.takes && texttohundredths(x.pd) == 0 && texttohundredths(x.nearpd) == 0 && x.pd.empty())
        ErrorList.Add(eyeword(q, e) + " " + q.getmess("PD") + " " + q.getmess("needs a value"));
    }
    for (int e = 0; e < 2; ++e) {
      const eye& x = eyes[e];
      // The comparison is true when exactly one of the two PDs is zero. With both zero this test
      // stays silent, as an empty PD was already reported by the loop above.
      if (x.takes && x.lensform == 2 && ((texttohundredths(x.pd) == 0) != (texttohundredths(x.nearpd) == 0)))
        ErrorList.Add(eyeword(q, e) + " " + q.getmess("Bifocal needs near and distance pd entered"));
    }
    for (int e = 0; e < 2; ++e) {
      const eye& x = eyes[e];
      if (!x.takes) continue;
      const std::string line = eyeword(q, e) + " " + q.getmess("Direction") + " " + q.getmess("needs a value");
      // Forms other than single vision must have a numeric height, whatever the direction.
      if (x.lensform != 1 && !numericnotempty(x.ht)) {
        ErrorList.Add(line);
      } else if (!(x.lensform == 1 && x.ht.empty() && x.htdircode < 0)) {
        // Reached by numeric heights and by single vision lenses, except those with neither height
        // nor direction. A zero height is accepted only with direction code 0, so an empty height
        // with code 1 is reported.
        if (texttohundredths(x.ht) == 0 && x.htdircode != 0) ErrorList.Add(line);
      }
    }
  } else {
    ErrorList.Add(q.getmess("A shape source needs to be selected"));
  }
}

// ---- Lens calculation --------------------------------------------------------------------------

void calculatedia(tQZRDatadefn& q, StringList& errorlist, StringList& adviselist, int jpegaction, bool fullcalc) {
  // The results live only for this call; the caller sees what is copied into the order and the two
  // lists.
  tcalcresults results;
  calculatediafull(q, errorlist, adviselist, jpegaction, fullcalc, &results);
}

// Works in a fixed order: shape, range data, pictures, calculation, messages, diameters, copies.
// Usersessiondata, inpshapelist and inprangedatalist are used without a null test, so they must be
// set. An error from the calculation does not stop the copying back.
void calculatediafull(tQZRDatadefn& q, StringList& errorlist, StringList& adviselist, int jpegaction, bool fullcalc,
                      tcalcresults* calcresult) {
  tInputdefn& inp = q.inp;
  usersessiondefn& u = *q.Usersessiondata;
  // The two bits are independent, so 3 makes the pictures and also sends them.
  const bool makejpegs = (jpegaction & 1) != 0, sendjpegs = (jpegaction & 2) != 0;
  const int source = texttoint(inp.shapesource);
  std::unique_ptr<tradiilist> lefttrace;
  if (source == 1 && inp.Shapeselected >= 1 && inp.Shapeselected <= 69 && q.dataobj->Currentshapelist) {
    // The shape is copied first and then resized to the order's frame A and B in 1/100 mm, so the
    // resizing is applied to the order's own list.
    q.inpshapelist->copyradii(*q.dataobj->Currentshapelist);
    q.inpshapelist->amendshape(texttohundredths(inp.framea), texttohundredths(inp.frameb));
  } else if (source == 2) {
    // Lines of a trace file take precedence over a saved left shape. If the extraction reports
    // failure, the partly filled left trace is dropped.
    if (q.omafile && q.omafile->omalist.Count() > 0) {
      auto righttrace = std::make_unique<tradiilist>();
      lefttrace = std::make_unique<tradiilist>();
      righttrace->init();
      lefttrace->init();
      if (!extractradiilistfromomalist2(*q.inpshapelist, q.omafile->omalist, righttrace.get(), lefttrace.get(), true))
        lefttrace.reset();
    } else if (q.leftshapelist && q.leftshapelist->readcount() > 10) {
      // A saved left shape counts only with more than 10 readings.
      lefttrace = std::make_unique<tradiilist>();
      lefttrace->copyradii(*q.leftshapelist);
    }
  }
  // Gives a caller that passed null a result object of its own; it must live to the end of the
  // function because calcresult points into it.
  std::unique_ptr<tcalcresults> own;
  if (!calcresult) {
    own = std::make_unique<tcalcresults>();
    calcresult = own.get();
  }
  // One list serves both eyes; it is built for the right lens code, and for the left code only
  // when the right one is empty.
  Makerangedatalist(q, inp.rlenscode.empty() ? inp.llenscode : inp.rlenscode, *q.inprangedatalist);
  bool msuonly = !fullcalc;
  std::string rightmsufile;
  if (makejpegs && !u.LabJpegsfolder.empty()) {
    const std::string name = safename(inp.jobreference, false);
    std::string folder = u.LabJpegsfolder;
    if (folder.back() != '/') folder += '/';
    // The draw keeps the folder scan off most runs, and the ignored result means a failed clean-up
    // does not hold up the calculation.
    if (drawpicturecleanup() == 1) (void)deleteoldfiles(folder, "*.jpeg", 1);
    // The names depend only on the job reference and eye, so running the same job again names the
    // same four files. A reference that safename leaves as 123 gives RMSU123.jpeg for the right
    // blank size picture.
    rightmsufile = folder + "RMSU" + name + ".jpeg";
    calcresult->righteye.setmsuimage(u.LabJpegswidth, u.LabJpegsheight, rightmsufile);
    calcresult->righteye.setxsectimage(u.LabJpegswidth, u.LabJpegsheight, folder + "RXSECT" + name + ".jpeg");
    calcresult->lefteye.setmsuimage(u.LabJpegswidth, u.LabJpegsheight, folder + "LMSU" + name + ".jpeg");
    calcresult->lefteye.setxsectimage(u.LabJpegswidth, u.LabJpegsheight, folder + "LXSECT" + name + ".jpeg");
    calcresult->MSUShow = true;
    calcresult->MSUShowEdges = u.LabJpegsShowEdges;
    // Making pictures turns off the short calculation even when fullcalc is false.
    msuonly = false;
  }
  // The left shape is handed on only when it has as many readings as the right one and the caller
  // has not supplied a left shape already.
  if (lefttrace && lefttrace->readcount() == q.inpshapelist->readcount() && lefttrace->readcount() > 0 &&
      !calcresult->leftradiilist) {
    calcresult->leftradiilist = std::make_unique<tradiilist>();
    calcresult->leftradiilist->copyradii(*lefttrace);
  }
  calculateorderlenses(inp, *q.inpshapelist, *q.inprangedatalist, q, *calcresult, msuonly);

  const teyeCalcresults& r = calcresult->righteye;
  const teyeCalcresults& l = calcresult->lefteye;
  if (!r.errorstr.empty() || !l.errorstr.empty()) {
    // The outer test ensures that equal messages here are not both empty, so a shared fault gives
    // one line and different faults one line per eye.
    if (r.errorstr == l.errorstr) {
      errorlist.Add(r.errorstr);
    } else {
      if (!r.errorstr.empty()) errorlist.Add(eyeword(q, 0) + " " + r.errorstr);
      if (!l.errorstr.empty()) errorlist.Add(eyeword(q, 1) + " " + l.errorstr);
    }
  }
  // An eye the calculation gave no blank size for keeps the diameter it had.
  const auto physical = [](const teyeCalcresults& e, const std::string& before) {
    if (trimmed(e.msustr).empty()) return before;
    // Adds 0.40 mm and rounds to whole millimetres: 64.30 becomes 6470 / 100 = 64.7 and gives 65,
    // while 64.10 becomes 64.5, a tie, and gives 64.
    return inttotext(roundhalfeven((texttohundredths(e.msustr) + 40) / 100.0));
  };
  inp.rphysicaldia = physical(r, inp.rphysicaldia);
  inp.lphysicaldia = physical(l, inp.lphysicaldia);
  const std::string keptr = inp.rphysicaldia, keptl = inp.lphysicaldia;
  // Has to follow the new physical diameters, from which it works the optical ones. The empty
  // arguments mean that no optical diameter is preset for either eye.
  inp.calculateOpticaldia("", "");
  inp.rphysicaldia = keptr;
  inp.lphysicaldia = keptl;
  const auto copy = [](const teyeCalcresults& e, tcalcresultsdefn& c) {
    c.cent = e.centstr;
    c.thin = e.thinstr;
    c.thick = e.thickstr;
    c.thinangle = e.thinanglestr;
    c.thickangle = e.thickanglestr;
    c.catresults.Catdia = e.CatResults.Catdia;
    c.catresults.Catedge = e.CatResults.Catedge;
    // The length of the target decides how many entries are copied. The positions stay the same,
    // so the index is still the degree, which checkeffectivediameter relies on.
    std::copy_n(e.MSUResults.begin(), c.msuresults.size(), c.msuresults.begin());
    c.msuimagename = e.msuimagefilename;
    c.front = e.actual;
  };
  copy(r, inp.Rcalc);
  copy(l, inp.LCalc);
  if (sendjpegs) {
    // A missing name or unreadable file gives an empty text instead of an error, so a lost picture
    // does not fail the order.
    const auto picture = [](const std::string& file) {
      std::string bytes;
      if (file.empty() || !platform::readfilebytes(file, bytes)) return std::string();
      return base64text(bytes);
    };
    adviselist.SetValue("RJPEG", picture(r.msuimagefilename));
    adviselist.SetValue("LJPEG", picture(l.msuimagefilename));
  }
  if (makejpegs) q.addsessionlog("Jpegs=" + r.msuimagefilename);
}

// ---- Lip check ---------------------------------------------------------------------------------

void checkeffectivediameter(tQZRDatadefn& q, StringList& errorlist) {
  tInputdefn& inp = q.inp;
  // A missing record and a blank lip field both count as no lip.
  const auto lipof = [](const std::unique_ptr<lens_techdefn>& t) {
    return t ? trimmed(t->d.inlippc) : std::string();
  };
  if (lipof(q.dataobj->RTechdata).empty() && lipof(q.dataobj->LTechdata).empty()) return;
  struct eye {
    std::string lippc;
    const std::string& add;
    int index;
    const tcalcresultsdefn& calc;
    int dia;
  };
  const eye eyes[2] = {{lipof(q.dataobj->RTechdata), inp.radd, inp.rrefindex, inp.Rcalc, inp.rcatdia},
                       {lipof(q.dataobj->LTechdata), inp.ladd, inp.lrefindex, inp.LCalc, inp.lcatdia}};
  for (int e = 0; e < 2; ++e) {
    const eye& x = eyes[e];
    if (x.lippc.empty()) continue;
    const int denom = x.index - 1000;
    // The add in 1/100 dioptre is scaled by 498 / (index - 1000): an add of 2.00 stays 200 at
    // index 1498 and becomes 99600 / 600 = 166 at index 1600. Index 1000 would divide by zero and
    // gives 0.
    const int addcurve = denom == 0 ? 0 : roundhalfeven(texttohundredths(x.add) * 498.0 / denom);
    // Whole millimetres with the fraction dropped: 35.50 gives 35.
    const int lip = texttohundredths(x.lippc) / 100;
    const auto eff = [&](int angle) { return effectivediaatangle(x.dia, x.calc.front, addcurve, lip, angle); };
    const auto& msu = x.calc.msuresults;
    // A cheap look at a few degrees first: the full scan runs only if the needed blank size comes
    // within 8 mm (800) of the effective diameter there. The diameter is in whole millimetres,
    // hence the factor 100.
    const bool scan = msu[270] + 800 >= eff(270) * 100 || msu[240] + 800 >= eff(240) * 100 ||
                      msu[300] + 800 >= eff(240) * 100;
    if (!scan) continue;
    bool cut = false;
    for (int angle = 180; angle < 360;) {
      // A negative margin means the shape needs more than the lens offers at this degree; exactly
      // 0 still fits.
      const int margin = eff(angle) * 100 - msu[static_cast<std::size_t>(angle)];
      if (margin < 0) {
        cut = true;
        break;
      }
      // The step follows the room left: with 70 mm available, a need of 6350 leaves 650 and skips
      // 6 degrees, 6650 leaves 350 and skips 3, and anything tighter moves 1 degree. This assumes
      // that the need changes little between neighbouring degrees.
      angle += margin > 600 ? 6 : margin > 300 ? 3 : 1;
    }
    if (cut) errorlist.Add(eyeword(q, e) + " " + q.getmess("Cuts into lens lip"));
  }
}

// ---- Frame restrictions ------------------------------------------------------------------------

namespace {

// The lens of an eye, read from the catalogue when the loaded record is for another code.
const lens_detaildefn* eyelens(tQZRDatadefn& q, int e, lens_detaildefn& scratch) {
  // The result points either into the loaded record or at scratch, so scratch must live as long as
  // the pointer is used. Null means no code or no record found.
  const std::string& code = e == 0 ? q.inp.rlenscode : q.inp.llenscode;
  const auto& loaded = e == 0 ? q.dataobj->RLensData : q.dataobj->LLensdata;
  if (loaded && loaded->incode == code) return loaded.get();
  if (code.empty() || !q.dataobj->Readlensdata(code, scratch, false)) return nullptr;
  return &scratch;
}

// True means a record was found and the error list is empty. False has two meanings, no record or
// a line in the list, which the caller tells apart by looking at the list. It may also fill in the
// order's base curve.
bool restrictioncheck(tQZRDatadefn& q, const std::string& code, restrictdatadefn& rec, StringList& errorlist) {
  tInputdefn& inp = q.inp;
  tdataobj& d = *q.dataobj;
  rec.clear();
  // These frame types, or a catalogue restricted by lens code, are looked up by material and form
  // too, taken from the right lens, or from the left when no right lens is entered.
  if (inp.frametypecode == 6 || inp.frametypecode == 7 || d.Restrictbylenscode) {
    const int e = inp.rightentered() ? 0 : 1;
    lens_detaildefn scratch;
    const lens_detaildefn* lens = eyelens(q, e, scratch);
    std::string material, form = "SV";
    if (lens) {
      const int index = texttoint(lens->inrefindex);
      if (lens->polylens() || lens->trivexlens()) {
        material = "1.59";
      } else {
        material = "1.5";
        // Later lines override earlier ones, so the highest band passed wins: 1590 stays 1.5, 1601
        // gives 1.6 and 1670 gives 1.67. Glass overrides them all.
        if (index > 1590) material = "1.6";
        if (index > 1650) material = "1.67";
        if (index > 1700) material = "1.7";
        if (lens->glasslens()) material = "Glass";
      }
      if (lens->transitionlens()) material += "+PHOTO";
      // Compares the first character only: 2 and 3 give BIFO, 4 and above VARI, while an empty
      // form counts as 0 and stays SV.
      const char f = lens->inlensform.empty() ? '0' : lens->inlensform[0];
      if (f > '1') form = "BIFO";
      if (f > '3') form = "VARI";
    }
    (void)d.ReadRestrictdata(code, material, form, e == 0 ? inp.rlenscode : inp.llenscode, rec);
  } else {
    (void)d.ReadRestrictdata(code, rec);
  }
  if (!rec.datapresent()) return false;

  // Both ends are allowed values. If either limit is null the test is skipped rather than read as
  // zero.
  const auto outside = [&rec](int value, int lo, int hi) {
    return !rec.isnull(lo) && !rec.isnull(hi) && (value < lo || value > hi);
  };
  const auto line = [&q](const std::string& label) {
    return q.getmess("Power or PD is outside the range for this frame[" + calctext(label) + "]");
  };
  // The record holds one cylinder limit, used for both signs: 400 allows -400 to 400. A null limit
  // is passed on as null so that outside ignores it; the add range starts at 0 in the same way.
  const int maxcyl = rec.isnull(rec.inmaxcyl) ? rec.nullvalue : rec.inmaxcyl;
  const int mincyl = rec.isnull(rec.inmaxcyl) ? rec.nullvalue : -rec.inmaxcyl;
  const int maxadd = rec.inmaxadd;
  const int minadd = rec.isnull(rec.inmaxadd) ? rec.nullvalue : 0;
  bool added[2] = {false, false};
  for (int e = 0; e < 2; ++e) {
    const bool entered = e == 0 ? inp.rightentered() : inp.leftentered();
    // Once a line has been added the other eye is not range-tested, so this loop yields one line
    // at most.
    if (!entered || !errorlist.Empty()) continue;
    const int sph = texttohundredths(e == 0 ? inp.rsph : inp.lsph);
    const int cyl = texttohundredths(e == 0 ? inp.rcyl : inp.lcyl);
    const int add = texttohundredths(e == 0 ? inp.radd : inp.ladd);
    // The record's PD limits are monocular, so a full PD is converted before the comparison.
    const int mono = binoculartomonopd(texttohundredths(e == 0 ? inp.rpd : inp.lpd));
    std::string found;
    if (e == 0 && uppertext(rec.inlensmat) == "GLASS") {
      errorlist.Add("The frame is not suitable for Glass lenses");
      added[e] = true;
      continue;
    }
    struct test {
      int value, lo, hi;
      const char* label;
      bool skip;
    };
    // The first failing test ends the loop, so the order decides which label the user sees. The
    // second entry tests the power in the other meridian: sphere -5.00 with cylinder +2.00 is
    // tested as -300.
    std::vector<test> tests;
    if (e == 0)
      tests = {{sph, rec.inminpower, rec.inmaxpower, "Power", false},
               {sph + cyl, rec.inminpower, rec.inmaxpower, "Power", false},
               {cyl, mincyl, maxcyl, "Power", false},
               {add, minadd, maxadd, "Power", add == 0},
               {mono, rec.inminmono, rec.inmaxmono, "PD", false}};
    else
      tests = {{sph, rec.inminpower, rec.inmaxpower, "Power", false},
               {sph + cyl, rec.inminpower, rec.inmaxpower, "Power", false},
               {cyl, mincyl, maxcyl, "Cyl", false},
               {mono, rec.inminmono, rec.inmaxmono, "PD", false},
               {add, minadd, maxadd, "Add", add == 0}};
    for (const test& t : tests) {
      if (t.skip || !outside(t.value, t.lo, t.hi)) continue;
      errorlist.Add(line(t.label));
      added[e] = true;
      break;
    }
  }
  for (int e = 0; e < 2; ++e) {
    const bool entered = e == 0 ? inp.rightentered() : inp.leftentered();
    if (!entered || added[e]) continue;
    // This runs for an eye without a range line even if the other eye has one. A lens that cannot
    // be read counts as not flexible.
    if (rec.inwantflexiblelens) {
      lens_detaildefn scratch;
      const lens_detaildefn* lens = eyelens(q, e, scratch);
      if (!lens || !lens->flexiblematerial()) {
        errorlist.Add(q.getmess("This frame needs a flexible lens material"));
        continue;
      }
    }
    std::string& base = e == 0 ? inp.rbase : inp.lbase;
    // Changes the order itself: the frame's base is filled in only where none was entered, so a
    // typed base is kept.
    if (!rec.inbaseneeded.empty() && base.empty()) base = rec.inbaseneeded;
  }
  return errorlist.Empty();
}

}  // namespace

// Restriction records come first, exclusion pairs second, and both lists are loaded on first use.
// A load can clear the matching Exists flag, which is why the flag is tested again after it.
void checkframerestrict(tQZRDatadefn& q, StringList& errorlist) {
  tInputdefn& inp = q.inp;
  tdataobj& d = *q.dataobj;
  if (d.RestrictExists) {
    if (d.RestrictDatalist.Empty()) {
      (void)d.LoadRestrictlist(false);
      if (!d.RestrictExists) return;
    }
    restrictdatadefn rec;
    rec.clear();
    if (d.RestrictbyModel) {
      if (errorlist.Empty()) (void)restrictioncheck(q, inp.libframecode, rec, errorlist);
    } else {
      // The key with the lens code is tried first, then the frame alone. Code AB1, eye 52 and DBL
      // 18 with lens L7 looks for FAB15218L7 and then FAB15218.
      const std::string key = "F" + inp.libframecode + inp.libframeeye + inp.libframedbl;
      bool found = false;
      if (errorlist.Empty())
        found = restrictioncheck(q, key + (inp.rlenscode.empty() ? inp.llenscode : inp.rlenscode), rec, errorlist);
      // With an empty list, false can only mean that no record was found, so the wider key is
      // tried. A record that was found and passed is not overruled by it.
      if (!found && errorlist.Empty()) (void)restrictioncheck(q, key, rec, errorlist);
    }
  }
  if (errorlist.Empty() && d.ExcludeComboExists) {
    if (d.ExcludeComboDatalist.Empty()) {
      (void)d.LoadExcludeCombolist();
      if (!d.ExcludeComboExists) return;
    }
    q.checkexclusioncombos(errorlist);
  }
}
