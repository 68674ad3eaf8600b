// The Conant supplier's order text: both eyes in one line, in the Conant layout (0) or the
// Conant2 layout (1).
#include <algorithm>

#include "base/qzrconvert.h"
#include "order/codevocab.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "supplier/csv/csvcommon.h"
#include "supplier/csv/suppliercsv.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

using namespace csvtext;

namespace {

// Builds one comma-separated line for the whole order, in one of two column layouts chosen by
// buildconantcsv. Both layouts share the helpers for prescription, heights and prisms, so a column
// added there shifts both. Layout 0 translates lens, coating and tint through the loaded mapping
// and puts differences between the eyes into the notes. Layout 1 first looks for a mapping entry
// that holds comma-separated parts, and otherwise derives material, colour, design and coating
// from words in the descriptions. Columns are positional, so unused ones are still written as
// blanks.
std::string frameword(const tInputdefn& inp, int layout) {
  // Without a shape the word is empty, which leaves both frame word columns blank.
  if (texttoint(inp.shapesource) == 0) return {};
  switch (inp.frametypecode) {
    case 0: case 5: case 6: return layout == 0 ? "zyl" : "Plastic";
    case 1: case 7: return layout == 0 ? "metal" : "Metal";
    case 2: return layout == 0 ? "rimless" : "Nylor";
    case 3: case 8: return "Drill rimless";
    case 4: return layout == 0 ? "rimless" : "Rimless";
    default: return "metal";
  }
}

// The coating text before any mapping.
std::string coatingtext(const tInputdefn& inp) {
  // Later lines override earlier ones: the right code is preferred to the left, an inclusive
  // coating on the right counts only when the right code is empty, and a right hard coat replaces
  // whatever was chosen. With no right code, left code "X" and the inclusive flag set, the result
  // is "HMC".
  std::string c = inp.rcoatcode.empty() ? inp.lcoatcode : inp.rcoatcode;
  if (inp.rcoatcode.empty() && inp.rinclusivearcoat) c = "HMC";
  if (inp.rhardcoat) c = "HC";
  return c;
}

// Accepts both slash styles; a path without a separator is returned whole, and one ending in a
// separator gives an empty name.
std::string filenameonly(const std::string& path) {
  const auto p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Parts of a comma-separated mapping value; missing parts are empty.
std::string part(const std::string& value, int n) {
  // n counts from 0. For "1.60,Clear,SV" and n = 1, start moves to 5 and the next comma is at 10,
  // giving "Clear".
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    start = value.find(',', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  // For the last part find returns npos, and the resulting huge length makes substr run to the end
  // of the text.
  return value.substr(start, value.find(',', start) - start);
}

// Box heights of both eyes, with flags that are true when the eye's addition is zero; addheights
// uses the flags to pick the columns.
struct heights {
  std::string r, l;
  bool rsv = false, lsv = false;
};

// A blank left height is passed on as it stands instead of being converted. An addition that reads
// as 0 hundredths marks the eye as single vision.
heights boxheights(const tInputdefn& inp) {
  heights h;
  h.r = boxheight(inp.rht, inp.rhtdircode, inp.frameb);
  h.l = blank(inp.lht) ? inp.lht : boxheight(inp.lht, inp.lhtdircode, inp.frameb);
  h.rsv = hund(inp.radd) == 0;
  h.lsv = hund(inp.ladd) == 0;
  return h;
}

// Each height goes into one of two column pairs: right and left without addition, then right and
// left with addition. A right height of 20 without addition and a left of 18 with one give 20,
// blank, blank, 18.
void addheights(std::string& line, const heights& h) {
  addcsvfield(line, h.rsv ? h.r : std::string());
  addcsvfield(line, h.lsv ? h.l : std::string());
  addcsvfield(line, h.rsv ? std::string() : h.r);
  addcsvfield(line, h.lsv ? std::string() : h.l);
}

// Values go out right then left for each item, unformatted, in eight columns.
void addprisms(std::string& line, const tInputdefn& inp) {
  for (const std::string* s : {&inp.rhprism, &inp.lhprism, &inp.rhprismdir, &inp.lhprismdir, &inp.rvprism,
                               &inp.lvprism, &inp.rvprismdir, &inp.lvprismdir})
    addcsvfield(line, *s);
}

// Writes twelve columns in right and left pairs. The near distance is sent only when the same eye
// has a distance PD, so a near value never appears alone.
void addrx(std::string& line, const tInputdefn& inp) {
  addcsvfield(line, two(inp.rsph));
  addcsvfield(line, two(inp.lsph));
  addcsvfield(line, two(inp.rcyl));
  addcsvfield(line, two(inp.lcyl));
  addcsvfield(line, inp.raxis);
  addcsvfield(line, inp.laxis);
  addcsvfield(line, two(inp.radd));
  addcsvfield(line, two(inp.ladd));
  addcsvfield(line, two(inp.rpd));
  addcsvfield(line, two(inp.lpd));
  addcsvfield(line, blank(inp.rpd) ? std::string() : two(inp.rnearpd));
  addcsvfield(line, blank(inp.lpd) ? std::string() : two(inp.lnearpd));
}

// Not read-only: it may fill in the order's ED. It needs O.inpshapelist when A and B are given
// without an ED, and O.csvformat in every case.
std::string layout0(tQZRDatadefn& O, const tcsvmapping& m, const std::string& patterntype, bool senddia) {
  tInputdefn& inp = O.inp;
  const std::string none = O.getmess("None");
  std::string line;
  std::string ref = inp.cusno;
  // The hyphen is added only when both parts are present, so a lone customer number or job
  // reference has no stray separator.
  if (!blank(inp.cusno) && !blank(inp.jobreference)) ref += "-";
  ref += inp.jobreference;
  addcsvfield(line, ref);
  addcsvfield(line, inp.jobtray.empty() ? inp.jobnum : inp.jobtray);
  addcsvfield(line, "");
  const std::string word = frameword(inp, 0);
  addcsvfield(line, word);
  addcsvfield(line, word);
  addcsvfield(line, patterntype);
  addcsvfield(line, wholemm(inp.framea));
  addcsvfield(line, wholemm(inp.frameb));
  // Must run before the ED column is written; the value taken from the shape list stays in the
  // order afterwards.
  if (!inp.framea.empty() && !inp.frameb.empty() && inp.frameed.empty())
    inp.frameed = dec2(O.inpshapelist->ed);
  addcsvfield(line, wholemm(inp.frameed));
  addcsvfield(line, wholemm(inp.framedbl));
  addcsvfield(line, "");
  addcsvfield(line, "");
  // There is one lens column for both eyes, so the right description goes here and a differing
  // left one is added to the notes as OS_LENS.
  addcsvfield(line, m.map("L", inp.rlensdescrip.empty() ? inp.llensdescrip : inp.rlensdescrip));
  // The eye is chosen by whether the right UV code is empty, not by whether its description is.
  const std::string uvdescrip = inp.ruvcode.empty() ? inp.luvdescrip : inp.ruvdescrip;
  // A mirror description takes over the coating column, bypassing both the mapping and the order's
  // coating.
  if (!uvdescrip.empty() && uvdescrip != none && containsnocase(uvdescrip, "Mirror"))
    addcsvfield(line, uvdescrip + " W/ BHMC");
  else
    addcsvfield(line, m.map("T", coatingtext(inp)));
  const std::string uvcode = inp.ruvcode.empty() ? inp.luvcode : inp.ruvcode;
  addcsvfield(line, !uvcode.empty() && !containsnocase(uvcode, "None") ? "Y" : "N");
  // The right tint code decides the eye for both tint columns, so code and description come from
  // the same side.
  const bool righttint = !inp.rtintcode.empty();
  addcsvfield(line, m.map("T", righttint ? inp.rtintcode : inp.ltintcode));
  addcsvfield(line, m.map("T", righttint ? inp.rusertintdescrip : inp.lusertintdescrip));
  addcsvfield(line, !inp.rlenscode.empty() && !inp.llenscode.empty() ? "1"
                    : !inp.rlenscode.empty()                         ? "OD"
                                                                     : "OS");
  // The right diameter is used unless it is zero. With a frame A size and senddia off, the
  // instruction text replaces either value.
  std::string dia = hund(inp.rphysicaldia) != 0 ? inp.rphysicaldia : inp.lphysicaldia;
  if (hund(inp.framea) != 0 && !senddia) dia = "Use Box Measurements";
  addcsvfield(line, dia);
  addcsvfield(line, "");
  addrx(line, inp);
  addheights(line, boxheights(inp));
  addprisms(line, inp);
  addcsvfield(line, inp.rbase);
  addcsvfield(line, inp.lbase);
  addcsvfield(line, "N");

  std::string notes;
  if (!blank(inp.rlensdescrip) && !blank(inp.llensdescrip) && inp.rlensdescrip != inp.llensdescrip)
    notes += " OS_LENS:" + inp.llensdescrip;
  // The single diameter column cannot show two values, so a differing left diameter is noted, but
  // only for orders without a shape.
  if (texttoint(inp.shapesource) == 0 && !blank(inp.rphysicaldia) && !blank(inp.lphysicaldia) &&
      inp.rphysicaldia != inp.lphysicaldia)
    notes += " OS_DIA:" + inp.lphysicaldia;
  // Equal centres are appended, so the lens and diameter notes above still reach the supplier.
  edgecentnotes(notes, inp.redge, inp.ledge, inp.rcent, inp.lcent, true);
  if (!blank(inp.rbase))
    notes += inp.rbase == inp.lbase ? " BASE:" + inp.rbase : " OD_BASE:" + inp.rbase;
  else if (!blank(inp.lbase))
    notes += " OS_BASE:" + inp.lbase;
  if (inp.Knifeedge) notes += " KNIFE";
  if (!blank(inp.freeformanswerstr)) notes += " " + inp.freeformanswerstr;
  if (!blank(inp.specins)) notes += " SPECINS:" + inp.specins;
  addcsvfield(line, platform::trimmed(notes));
  // This column exists only when a precalculation name is set, so the number of fields in the line
  // varies.
  if (!O.csvformat->PrecalName.empty()) addcsvfield(line, filenameonly(O.csvformat->PrecalName));
  return line;
}

struct lenswords {
  std::string material, colour, design;
};

// Starts from a plain clear CR39 single vision lens and lets each matching word overwrite the last
// result, so the order of the tests is part of the logic. boxht is in hundredths, with 0 when the
// height is not known.
lenswords lensfromwords(const std::string& d, int boxht) {
  lenswords w{"CR39", "Clear lens", "SV"};
  auto has = [&](const char* s) { return contains(d, s); };
  auto hasi = [&](const char* s) { return containsnocase(d, s); };
  // Shorter numbers must be tested first, because "1.5" is also found in "1.56" and "1.59", and
  // "1.6" in "1.67". A "1.67" lens is first set to "1.60" and then corrected.
  if (has("1.5")) w.material = "CR39";
  if (has("1.56")) w.material = "1.56";
  if (has("1.6")) w.material = "1.60";
  if (has("1.67")) w.material = "1.67";
  if (hasi("Poly")) w.material = "Polycarbonate";
  if (has("1.59")) w.material = "Polycarbonate";
  if (has("1.74")) w.material = "1.74";

  if (has("Polar")) {
    w.colour = "Polarized(G-15)";
    if (hasi("Grey")) w.colour = "Polarized(Grey)";
    if (hasi("Brown")) w.colour = "Polarized(Brown)";
  }
  // These colour tests are case-sensitive, and each later match replaces the earlier one; without
  // "Brown" they fall back to grey.
  if (has("Photo")) w.colour = has("Brown") ? "Photochromic(Brown)" : "Photochromic(Grey)";
  if (has("optiChromic")) w.colour = has("Brown") ? "Sunsensor(Brown)" : "Sunsensor(Gray)";
  if (has("Trans")) w.colour = has("Brown") ? "Transition (Brown)" : "Transition (Grey)";
  // Must follow the plain "Trans" test, which also matches these descriptions and would otherwise
  // overwrite the Vantage colour.
  if (has("Trans") && has("Vantage"))
    w.colour = has("Brown") ? "Transition Vantage (Brown)" : "Transition Vantage (Grey)";
  if (hasi("XtraActive")) w.colour = "Transitions Xtractive";

  if (hasi("SV Aspheric") || (hasi("Single Vision") && hasi("Asp"))) w.design = "Asph. SV";
  if (hasi("SV Freeform")) w.design = "Free Form SV";
  if (hasi("Round 38") || hasi("R38")) w.design = "Round 38";
  if (hasi("C28")) w.design = "Curve 28";
  if (hasi("Round 24") || hasi("R24")) w.design = "Round 24";
  if (hasi("x28")) w.design = "TriFocal 7X28";
  if (hasi("x35")) w.design = "TriFocal 8X35";
  if (hasi("ft28") || hasi("D28")) w.design = "FT 28";
  if (hasi("ft35") || hasi("D35")) w.design = "FT 35";
  if (hasi("freeform") && (hasi("varifocal") || hasi("Alpha"))) {
    const auto p = platform::asciiupper(d).find("FREEFORM");
    // Keeps the text from index 5 up to the word FREEFORM: "1.50 Alpha Freeform" has p = 11 and
    // gives "Alpha " with its trailing space. The check on p prevents p - 5 from wrapping when the
    // word starts earlier.
    w.design = p > 5 ? d.substr(5, p - 5) : std::string();
  }
  if (hasi("Sporthin") && hasi("SV")) w.design = "Sporthin SV";
  if (hasi("Foreview")) {
    // Heights are in hundredths: "ultra short" means a fitting height under 12 mm.
    if (boxht > 0 && boxht < 1200 && !hasi("Foreview HD")) {
      w.design = "Free Form-Ultra Short";
    } else {
      // An unknown height of 0 also arrives here. "(14mm)" in the description gives "Free
      // Form-MD14"; if several lengths match, the largest wins, and with none the name ends at
      // "MD".
      std::string corridor;
      for (int mm = 8; mm <= 20; ++mm)
        if (hasi(("(" + std::to_string(mm) + "mm)").c_str())) corridor = std::to_string(mm);
      w.design = "Free Form-MD" + corridor;
    }
  }
  // Tested last, so a budget lens overrides any design found above.
  if (hasi("Budget")) w.design = hasi("short") ? "Prog/Short 12" : "Prog/Regular 14";
  return w;
}

// The last match wins, so the general words come first: "SHMC" contains "HMC" and is set to "HMC"
// before becoming "SUPER HMC". Text that matches nothing gives "UNC".
std::string coatfromwords(const std::string& c) {
  std::string r = "UNC";
  for (const char* s : {"HMC", " MAR", "MAR", "(MAR"})
    if (containsnocase(c, s)) r = "HMC";
  if (containsnocase(c, "HC")) r = "HC";
  if (containsnocase(c, "SHMC")) r = "SUPER HMC";
  if (containsnocase(c, "BHMC")) r = "BHMC";
  if (containsnocase(c, "OPTCL")) r = "HMC";
  return r;
}

std::string layout1(tQZRDatadefn& O, const tcsvmapping& m, const std::string& patterntype) {
  tInputdefn& inp = O.inp;
  const tcsvformatdefn& opt = *O.csvformat;
  std::string line;
  addcsvfield(line, inp.jobreference);
  addcsvfield(line, inp.jobtray.empty() ? inp.jobnum : inp.jobtray);
  addcsvfield(line, "");
  const std::string word = frameword(inp, 1);
  // The configured shape name replaces the frame word in the first of the two columns only.
  addcsvfield(line, opt.FrameStyleShape ? opt.FramestyleShapeName : word);
  addcsvfield(line, word);
  const bool hasoma = !O.omafile->omastr.empty() || !O.omafile->omalist.Empty();
  // Order type 11 counts as remote only when OMA data is present, as text or as a list; otherwise
  // the caller's pattern type is sent.
  const bool remote = hasoma && texttoint(inp.ordertypecode) == 11;
  addcsvfield(line, remote ? std::string("Remote") : patterntype);
  addcsvfield(line, remote ? "Yes" : "No");
  addcsvfield(line, wholemm(inp.framea));
  addcsvfield(line, wholemm(inp.frameb));
  addcsvfield(line, wholemm(inp.frameed));
  addcsvfield(line, wholemm(inp.framedbl));
  addcsvfield(line, "");
  addcsvfield(line, "");
  for (const char* name : {"BVD", "Tilt", "Wrap"}) addcsvfield(line, freeformvalue(inp.freeformanswerstr, name));
  addrx(line, inp);
  const heights h = boxheights(inp);
  addheights(line, h);
  addprisms(line, inp);
  for (const std::string* s : {&inp.rbase, &inp.lbase, &inp.rcent, &inp.lcent, &inp.redge, &inp.ledge,
                               &inp.rdecbyprism, &inp.ldecbyprism})
    addcsvfield(line, *s);
  for (int i = 0; i < 6; ++i) addcsvfield(line, "");

  const std::string descrip = inp.rlensdescrip.empty() ? inp.llensdescrip : inp.rlensdescrip;
  lenswords w;
  // A mapping entry for the full description takes precedence, its value read as material, colour,
  // design; words are examined only when there is no entry.
  if (m.has(descrip)) {
    const std::string v = m.value(descrip);
    w = {part(v, 0), part(v, 1), part(v, 2)};
  } else {
    int bh = makeboxht(inp.rhtdircode, hund(inp.rht), hund(inp.frameb));
    // The left height is tried when the right one works out as 0, so an order for the left eye
    // alone can still be recognised as ultra short.
    if (bh == 0) bh = makeboxht(inp.lhtdircode, hund(inp.lht), hund(inp.frameb));
    w = lensfromwords(descrip, bh);
  }
  // lensfromwords always sets a material, so the other branch is reached only by a mapping entry
  // whose first part is empty. The raw description then goes into the design column.
  if (!w.material.empty()) {
    addcsvfield(line, w.material);
    addcsvfield(line, w.colour);
    addcsvfield(line, w.design);
  } else {
    addcsvfield(line, "");
    addcsvfield(line, "");
    addcsvfield(line, descrip);
  }
  const std::string coat = coatingtext(inp);
  addcsvfield(line, m.has(coat) ? part(m.value(coat), 0) : coatfromwords(coat));

  const bool righttint = !inp.rtintcode.empty();
  const std::string usertint = righttint ? inp.rusertintdescrip : inp.lusertintdescrip;
  std::string uv = inp.ruvcode.empty() ? inp.luvcode : inp.ruvcode;
  std::string uvflag, tinttype, tintcolour;
  // A mapping entry supplies the UV flag, tint type and tint colour together, and the order's own
  // UV code is then ignored.
  if (m.has(usertint)) {
    const std::string v = m.value(usertint);
    uvflag = part(v, 0);
    tinttype = part(v, 1);
    tintcolour = part(v, 2);
  } else {
    if (containsnocase(uv, "None")) uv.clear();
    // The UV code comes first; failing that, "+UV" in the tint description sets the flag.
    uvflag = !uv.empty() ? uv : containsnocase(usertint, "+UV") ? std::string("Y") : std::string();
    if (usertint != O.getmess("No treatment")) {
      tinttype = contains(usertint, "Solid") ? "Solid" : contains(usertint, "Grad") ? "Gradient" : "None";
      tintcolour = "Other";
      const std::string upper = platform::asciiupper(usertint);
      // The first colour in this list that occurs wins, wherever it stands in the text. "Solid
      // Brown 50%" gives type "Solid" and colour "Brown 50%", cut from the original text to keep
      // its letter case, at most 30 characters.
      for (const char* c : {"GREY", "BROWN", "G-15", "BLUE", "PINK", "PURPLE", "YELLOW"}) {
        const auto p = upper.find(c);
        if (p != std::string::npos) {
          tintcolour = usertint.substr(p, 30);
          break;
        }
      }
    } else {
      // An untreated lens leaves the tint colour blank, whereas an unrecognised tint is sent as
      // "Other".
      tinttype = "None";
    }
  }
  addcsvfield(line, tinttype);
  addcsvfield(line, tintcolour);
  addcsvfield(line, "");
  addcsvfield(line, inp.freeformanswerstr);
  addcsvfield(line, "N");
  addcsvfield(line, inp.specins);
  // Counts pairs: both eyes are "1", anything else is "0.5".
  addcsvfield(line, !inp.rlenscode.empty() && !inp.llenscode.empty() ? "1" : "0.5");
  // The flag may come from a mapping entry, so the exact word "None" has to count as no UV here as
  // well.
  addcsvfield(line, !uvflag.empty() && uvflag != "None" ? "Y" : "N");
  return line;
}

}  // namespace

// Layout 0 selects the first format and any other value the second. senddia affects only layout 0,
// and the supplier account and ED arguments are not used.
void buildconantcsv(tQZRDatadefn& O, std::string& csvstr, const std::string& /*suppacc*/,
                    const std::string& altname, const std::string& /*frameed*/, const std::string& patterntype,
                    bool senddia, int layout) {
  csvstr.clear();
  tcsvmapping m;
  m.load(altname);
  csvstr = layout == 0 ? layout0(O, m, patterntype, senddia) : layout1(O, m, patterntype);
}

void buildconant2csv(tQZRDatadefn& O, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                     const std::string& frameed, const std::string& patterntype, bool senddia) {
  buildconantcsv(O, csvstr, suppacc, altname, frameed, patterntype, senddia, 1);
}
