/*
 * Converts a lens comparison result between label lines, a compact stored line, numbers and a
 * report line. loadfromvca or CompDecode fills both eyes, and the other methods read them. The
 * values stay text in whichever form they arrived, so the readers first decide through nopoint
 * whether they are hundredths or decimal dioptres. CompEncode and CompDecode share one fixed field
 * order and must change together.
 */
#include "catalogue/compresdefn.h"

#include <cstdlib>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "catalogue/detaillines.h"
#include "platform/textcodec.h"

namespace {

// An empty text has no point and so agrees with either form; two empty values count as hundredths.
bool nopoint(const std::string& a, const std::string& b) {
  return a.find('.') == std::string::npos && b.find('.') == std::string::npos;
}

// Both forms end as the same number: "250" in hundredths form and "2.50" as dioptres each give
// 250.
int readvalue(const std::string& s, bool hundredths) {
  return hundredths ? texttoint(s) : texttohundredths(s);
}

std::string encodeeye(const TCOMPEyeRec& e) {
  // The two spheres alone decide whether the eye is stored; a cylinder or prism without them is
  // not written.
  if (e.MSph.empty() && e.DRSph.empty()) return {};
  const StringList values{e.MSph,  e.MCyl,  e.MAxis,  e.MAdd,  e.MPRVM,  e.MPRVA,
                          e.DRSph, e.DRCyl, e.DRAxis, e.NRSph, e.NRCyl, e.NRAxis,
                          e.ERData.EREncode()};
  std::string line;
  joinline(values, line, ':');
  while (!line.empty() && line.back() == ':') line.pop_back();
  return line;
}

void decodeeye(const std::string& part, TCOMPEyeRec& e) {
  StringList t;
  splitline(part, t, ':');
  // The order must match the list in encodeeye, because stored lines carry no field names.
  // Changing it would shift the values of lines already saved.
  std::string* fields[] = {&e.MSph,  &e.MCyl,  &e.MAxis,  &e.MAdd,  &e.MPRVM, &e.MPRVA,
                           &e.DRSph, &e.DRCyl, &e.DRAxis, &e.NRSph, &e.NRCyl, &e.NRAxis};
  for (int i = 0; i < 12; ++i) *fields[i] = listitem(t, i);
  e.ERData.ERDecode(listitem(t, 12));
}

}  // namespace

bool TCOMPEyeRec::Datapresent() const {
  return !MSph.empty() || !MCyl.empty() || !DRSph.empty() || !DRCyl.empty() || !NRSph.empty() ||
         !NRCyl.empty();
}

// Job is emptied too, and both loadfromvca and CompDecode call this, so a caller must set Job
// after loading.
void CompResDefn::Clear() {
  Job.clear();
  RightEye.Clear();
  LeftEye.Clear();
}

void CompResDefn::loadfromvca(const StringList& isolist) {
  Clear();
  // The member pointer names one field, which is then filled in both eyes from the same label
  // line. A missing label leaves the field empty, as Clear made it.
  const auto read = [&](const char* label, std::string TCOMPEyeRec::*field) {
    const int i = isolist.IndexOfName(label);
    if (i < 0) return;
    splitpair(isolist[i], RightEye.*field, LeftEye.*field);
  };
  const auto readER = [&](const char* label, std::string TERDatarec::*field) {
    const int i = isolist.IndexOfName(label);
    if (i < 0) return;
    splitpair(isolist[i], RightEye.ERData.*field, LeftEye.ERData.*field);
  };
  using E = TCOMPEyeRec;
  read("LDSPH", &E::MSph);
  read("LDCYL", &E::MCyl);
  read("LDAX", &E::MAxis);
  read("LDADD", &E::MAdd);
  read("LDDRSPH", &E::DRSph);
  read("LDDRCYL", &E::DRCyl);
  read("LDDRAX", &E::DRAxis);
  read("LDNRSPH", &E::NRSph);
  read("LDNRCYL", &E::NRCyl);
  read("LDNRAX", &E::NRAxis);
  using R = TERDatarec;
  readER("BCERIN", &R::BCERIN);
  readER("BCERUP", &R::BCERUP);
  readER("ERDRIN", &R::ERDRIN);
  readER("ERDRUP", &R::ERDRUP);
  readER("ERNRIN", &R::ERNRIN);
  readER("ERNRUP", &R::ERNRUP);
  readER("ERSGIN", &R::ERSGIN);
  readER("ERSGUP", &R::ERSGUP);
}

std::string CompResDefn::CompEncode() const {
  const std::string right = encodeeye(RightEye), left = encodeeye(LeftEye);
  if (right.empty() && left.empty()) return {};
  // The bar is written even when one side is empty, so a result for the left eye alone starts with
  // "|" and is not taken for the right.
  return right + "|" + left;
}

void CompResDefn::CompDecode(const std::string& S) {
  Clear();
  const auto bar = S.find('|');
  // Without a bar, find gives npos and substr takes the whole text as the right eye; the left
  // stays cleared.
  decodeeye(S.substr(0, bar), RightEye);
  if (bar != std::string::npos) decodeeye(S.substr(bar + 1), LeftEye);
}

bool CompResDefn::Mode100() const {
  // The distance-reference values decide only when neither eye has a main sphere. One decimal
  // point in either eye makes the answer false for both.
  if (!RightEye.MSph.empty() || !LeftEye.MSph.empty())
    return nopoint(RightEye.MSph, RightEye.MCyl) && nopoint(LeftEye.MSph, LeftEye.MCyl);
  return nopoint(RightEye.DRSph, RightEye.DRCyl) && nopoint(LeftEye.DRSph, LeftEye.DRCyl);
}

void CompResDefn::Rxvalues(int eyecode, int& sph, int& cyl, int& axis, int& add, int& prismval,
                           int& prismangle) const {
  const TCOMPEyeRec& e = eyecode == 0 ? RightEye : LeftEye;
  bool hundredths = false;
  if (!e.DRSph.empty()) {
    // The form is judged from this eye's sphere and cylinder, then applied to its addition and
    // prism, so these must be written in the same form.
    hundredths = nopoint(e.DRSph, e.DRCyl);
    sph = readvalue(e.DRSph, hundredths);
    cyl = readvalue(e.DRCyl, hundredths);
    axis = texttoroundint(e.DRAxis);
    if (!e.NRSph.empty()) {
      // The addition is near sphere minus distance sphere: -100 and 150 give 250. A negative
      // difference becomes 0.
      add = readvalue(e.NRSph, hundredths) - sph;
      if (add < 0) add = 0;
    } else {
      add = readvalue(e.MAdd, hundredths);
    }
  } else {
    hundredths = nopoint(e.MSph, e.MCyl);
    sph = readvalue(e.MSph, hundredths);
    cyl = readvalue(e.MCyl, hundredths);
    axis = texttoroundint(e.MAxis);
    add = readvalue(e.MAdd, hundredths);
  }
  // Prism comes from the main values even when the sphere came from the distance reference.
  prismval = readvalue(e.MPRVM, hundredths);
  prismangle = texttoroundint(e.MPRVA);
}

void CompResDefn::Rxvaluesstr(int eyecode, std::string& sph, std::string& cyl,
                              std::string& axis, std::string& add, std::string& prismval,
                              std::string& prismangle) const {
  const TCOMPEyeRec& e = eyecode == 0 ? RightEye : LeftEye;
  // Returns without touching the outputs, so the caller's strings keep their earlier content.
  if (e.MSph.empty() && e.MCyl.empty() && e.DRSph.empty()) return;
  int s = 0, c = 0, a = 0, ad = 0, pv = 0, pa = 0;
  Rxvalues(eyecode, s, c, a, ad, pv, pa);
  sph = hundredthstotext(s);
  cyl = hundredthstotext(c);
  axis = inttotext(a);
  add = ad == 0 ? std::string() : hundredthstotext(ad);
  if (pv == 0) {
    prismval.clear();
    prismangle.clear();
  } else {
    prismval = hundredthstotext(pv);
    prismangle = inttotext(pa);
  }
}

std::string CompResDefn::MakeCompCSV(char delim, bool HideNearonSV) {
  const bool hundredths = Mode100();
  if (HideNearonSV) {
    // This empties the fields of the record itself, so a later CompEncode no longer has the near
    // values.
    for (TCOMPEyeRec* e : {&RightEye, &LeftEye}) {
      if (e->DRSph.empty()) continue;
      const int dr = readvalue(e->DRSph, hundredths), nr = readvalue(e->NRSph, hundredths);
      // In hundredths, a difference of 29 is hidden and one of 30 is kept.
      if (std::abs(nr - dr) < 30) {
        e->NRSph.clear();
        e->NRCyl.clear();
        e->NRAxis.clear();
      }
    }
  }
  // Dioptre values in hundredths form are written with two decimals.
  const auto power = [&](const std::string& v) {
    return hundredths && !v.empty() ? hundredthstotext(texttoint(v)) : v;
  };
  const TCOMPEyeRec& r = RightEye;
  const TCOMPEyeRec& l = LeftEye;
  // Position is the only thing that identifies a field here: main values and prism of both eyes,
  // then the reference values eye by eye, then the edge texts.
  const std::string fields[] = {
      power(r.MSph),  power(r.MCyl),  r.MAxis,         power(r.MAdd),  power(l.MSph),
      power(l.MCyl),  l.MAxis,        power(l.MAdd),   power(r.MPRVM), r.MPRVA,
      power(l.MPRVM), l.MPRVA,        power(r.DRSph),  power(r.DRCyl), r.DRAxis,
      power(r.NRSph), power(r.NRCyl), r.NRAxis,        power(l.DRSph), power(l.DRCyl),
      l.DRAxis,       power(l.NRSph), power(l.NRCyl),  l.NRAxis,       r.ERData.EREncode(),
      l.ERData.EREncode()};
  std::string line;
  // Empty fields at the end are trimmed afterwards, so a line can hold fewer than 26 fields; empty
  // ones in the middle keep their place.
  for (const std::string& f : fields) addfield(line, f, delim);
  while (!line.empty() && line.back() == delim) line.pop_back();
  return line;
}
