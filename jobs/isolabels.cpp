// The ISO label list of an order: OMA-style LABEL=value lines, right;left for the two eyes.
// Numbers are always written with ".", as OMA records need, whatever the user's locale.
#include <array>
#include <string>

#include "base/QZRLib.h"
#include "jobs/jobdata.h"
#include "order/codevocab.h"
#include "order/frametypes.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "traces/lensoptics.h"
#include "traces/trcfmt.h"

namespace {

// floattofixed with "." as the decimal separator, trimmed.
std::string fixedpoint(int digits, int precision, double value) {
  // The padding that the fixed-width conversion may leave is trimmed here, because the text goes
  // straight after the "=" or the ";" of a label line.
  std::string s = platform::trimmed(floattofixed(digits, precision, value));
  const std::string& sep = qzrformatsettings.decimalseparator;
  if (!sep.empty() && sep != ".") {
    // One replacement is enough, as a fixed-point number holds one decimal separator: with ","
    // set, "1,498" becomes "1.498".
    const auto p = s.find(sep);
    if (p != std::string::npos) s = s.substr(0, p) + "." + s.substr(p + sep.size());
  }
  return s;
}

// The index is kept in thousandths, so 1498 is written as 1.498.
std::string idx(int index) { return fixedpoint(3, 10, index / 1000.0); }
// Hundredths of a millimetre with one decimal: 3150 is written as 31.5.
std::string mm1(int hundredths) { return fixedpoint(1, 5, hundredths / 100.0); }
std::string mm2(int hundredths) { return hundredthspoint(hundredths); }

// Adds label lines to the caller's list. An eye counts as ordered when its sphere text is not
// empty. This is decided once, in the constructor, and an eye that is not ordered gets an empty
// half in every pair line.
class isowriter {
 public:
  isowriter(tInputdefn& inp, StringList& t) : t_(t), right_(!inp.rsph.empty()), left_(!inp.lsph.empty()) {}
  // A single label with an empty value is left out, whereas pair() writes its line even when both
  // halves are empty.
  void single(const char* label, const std::string& value) {
    if (!value.empty()) t_.Add(std::string(label) + "=" + value);
  }
  void pair(const char* label, const std::string& r, const std::string& l) {
    t_.Add(makepair(label, right_ ? r : std::string(), left_ ? l : std::string()));
  }
  void pair(const char* label, const std::array<std::string, 2>& v) { pair(label, v[0], v[1]); }

 private:
  StringList& t_;
  bool right_, left_;
};

}  // namespace

bool makeisofile(tQZRDatadefn& q, StringList* isolist) {
  if (!isolist) return false;
  StringList& t = *isolist;
  tInputdefn& i = q.inp;
  t.Clear();
  isowriter w(i, t);

  // 1. Names and codes.
  w.single("JOB", i.jobtray);
  w.single("RXNM", i.jobnum);
  w.pair("LNAM", i.rlensdescrip, i.llensdescrip);
  w.pair("_LCODE", i.rlenscode, i.llenscode);

  // 2. Index, material, lens type and prescription.
  if (i.rrefindex == 0) i.rrefindex = 1498;
  if (i.lrefindex == 0) i.lrefindex = 1498;
  // The defaults must be in place before this point, since both LIND and LMATTYPE are derived from
  // the index.
  w.pair("LIND", idx(i.rrefindex), idx(i.lrefindex));
  w.pair("LMATTYPE", inttotext(indextolmattype(i.rrefindex, i.rlensmat)),
         inttotext(indextolmattype(i.lrefindex, i.llensmat)));
  w.pair("LTYP", lensformtoltyp(i.rlensform), lensformtoltyp(i.llensform));
  w.pair("LMATID", "0", "0");
  w.pair("SPH", i.rsph, i.lsph);
  w.pair("CYL", i.rcyl, i.lcyl);
  w.pair("AX", i.raxis, i.laxis);
  w.pair("ADD", i.radd, i.ladd);

  // 3. Resulting prism.
  struct eyeprism {
    const std::string *h, *hdir, *v, *vdir;
  };
  const std::array<eyeprism, 2> prisms = {eyeprism{&i.rhprism, &i.rhprismdir, &i.rvprism, &i.rvprismdir},
                                          eyeprism{&i.lhprism, &i.lhprismdir, &i.lvprism, &i.lvprismdir}};
  std::array<std::string, 2> prvm, prva;
  for (int e = 0; e < 2; ++e) {
    const eyeprism& p = prisms[static_cast<std::size_t>(e)];
    int prism = texttohundredths(*p.h);
    // With no horizontal prism and no direction the angle starts at 0. A direction that is given
    // is converted even when the prism is zero.
    int angle = prism != 0 || !p.hdir->empty() ? basedirtoangle(*p.hdir, e) : 0;
    // The horizontal prism and its angle go in and are replaced by the combined result, which the
    // two lines below write out.
    combineprism(e, prism, angle, texttohundredths(*p.v), basedirtoangle(*p.vdir, e), 'A');
    prvm[static_cast<std::size_t>(e)] = mm2(prism);
    prva[static_cast<std::size_t>(e)] = inttotext(angle);
  }
  w.pair("PRVM", prvm);
  w.pair("PRVA", prva);

  // 4-6. Monocular PDs and insets.
  const int framepd = ordercalcframepd(q) * 100;
  const int depth = texttohundredths(i.frameb);
  std::array<int, 2> farm{}, farinset{}, nearm{}, nearinset{};
  const std::array<const std::string*, 2> pds = {&i.rpd, &i.lpd}, nearpds = {&i.rnearpd, &i.lnearpd};
  for (std::size_t e = 0; e < 2; ++e) {
    farm[e] = pdtomonopd(texttohundredths(*pds[e]), framepd);
    // Half the frame PD less the monocular PD, in hundredths: a frame PD of 7000 and a monocular
    // PD of 3200 give (7000 - 6400) / 2 = 300, written as 3.00. A monocular PD above half the
    // frame PD gives a negative inset.
    farinset[e] = (framepd - 2 * farm[e]) / 2;
    if (!nearpds[e]->empty()) {
      nearm[e] = pdtomonopd(texttohundredths(*nearpds[e]), framepd);
      nearinset[e] = (framepd - 2 * nearm[e]) / 2;
    } else {
      // Without a near PD the eye's near values repeat the distance values.
      nearm[e] = farm[e];
      nearinset[e] = farinset[e];
    }
  }
  w.pair("IPD", mm1(farm[0]), mm1(farm[1]));
  w.pair("NPD", mm1(nearm[0]), mm1(nearm[1]));
  w.pair("FBFCUP", mm2(0), mm2(0));
  w.pair("FBFCIN", mm2(0), mm2(0));

  // 8. Heights and vertical positions.
  std::array<std::string, 2> heights = {!i.rboxht.empty() ? i.rboxht : i.rht, !i.lboxht.empty() ? i.lboxht : i.lht};
  const std::array<int, 2> forms = {i.rlensform, i.llensform}, codes = {i.rhtdircode, i.lhtdircode};
  std::array<std::string, 2> up, farin, nearin;
  for (std::size_t e = 0; e < 2; ++e) {
    const int h = texttohundredths(heights[e]);
    const char code = inttotext(codes[e])[0];
    // Lens form 1 is positioned by rise and every other form by drop, both from the same height,
    // direction code and frame depth.
    const int pos = forms[e] == 1 ? htdirtorise(h, code, depth) : htdirtodrop(h, code, depth);
    up[e] = mm2(pos);
    farin[e] = mm2(farinset[e]);
    nearin[e] = mm2(nearinset[e]);
  }
  // All four vertical labels carry the same position. The insets differ: the OC labels take the
  // distance inset, the SG labels the near one.
  w.pair("FBOCUP", up);
  w.pair("FBOCIN", farin);
  w.pair("FBSGUP", up);
  w.pair("FBSGIN", nearin);
  w.pair("FCOCUP", up);
  w.pair("FCOCIN", farin);
  w.pair("FCSGUP", up);
  w.pair("FCSGIN", nearin);

  // 9. Frame and edge type.
  int frametype = frametypefromstr(i.frametype);
  // The frame type text has priority; the stored code is used when the text is not recognised.
  if (frametype < 0) frametype = i.frametypecode;
  int ftyp = 0, etyp = 0;
  (void)frametypetoftyp(frametype, ftyp, etyp);
  w.single("FTYP", inttotext(ftyp));
  w.single("ETYP", inttotext(etyp));

  // 10. OC heights.
  i.rocht = heights[0];
  i.locht = heights[1];
  std::array<std::string, 2> ocht;
  for (std::size_t e = 0; e < 2; ++e) ocht[e] = mm1(makeboxht(codes[e], texttohundredths(heights[e]), depth));
  w.pair("OCHT", ocht);
  w.pair("SEGHT", ocht);

  // 11. Switches.
  if (i.withoutprismthinning) t.Add("PTOK=0");
  if (texttoint(i.ordertypecode) == 11) t.Add("_RemoteEdge=1");
  // A coat form that begins with "0" or "A" counts as anti-reflection, as does a coat included
  // with the lens.
  auto arform = [](const std::string& form) { return !form.empty() && (form[0] == '0' || form[0] == 'A'); };
  const bool rar = i.rinclusivearcoat || arform(i.rcoatform);
  const bool lar = i.linclusivearcoat || arform(i.lcoatform);
  // The line is left out when neither eye has the coating. It is built without the writer, so an
  // eye that is not ordered shows "0" here and not an empty half.
  if (rar || lar) t.Add(makepair("AR", rar ? "1" : "0", lar ? "1" : "0"));
  return true;
}
