/*
 * Looks up supplier codes for the frame and both eyes in one of two sources, the catalogue's
 * mapping list or a combination file. eyeinput first reduces each eye to comparable text. That
 * text is matched either as a key of the list, from the most specific key down to the bare lens
 * code, or against the columns of each file line. In the list the right eye goes first, because
 * the left may take over its result, and finisheye then settles both. The file route sets the
 * flags itself and also rewrites frame and tint codes in the order.
 */
#include "supplier/xfrmapping.h"

#include <cmath>
#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "base/tnamevaluelist.h"
#include "catalogue/dataobj.h"
#include "catalogue/treatdetail.h"
#include "order/qzrdatadefn.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"
#include "base/caughtexception.h"

namespace {

// Parts joined by ":", an empty part in the middle leaving two colons; trailing colons removed.
std::string mapkey(std::initializer_list<std::string> parts) {
  // Lens AB, no coating and diameter 65 give AB::65; lens AB with an empty coating alone gives
  // just AB, since the colon at the end is stripped.
  std::string key;
  bool first = true;
  for (const auto& p : parts) {
    if (!first) key += ':';
    key += p;
    first = false;
  }
  while (!key.empty() && key.back() == ':') key.pop_back();
  return key;
}

struct eyein {
  std::string lens, coat, dia, base;  // base in hundredths as text, empty when not set
  bool finbigcyl = false;             // finished lens with a cylinder above 2.00 in size
  bool lookedup = false;              // lens code and sphere text set
};

// Codes are trimmed and put in upper case, and a base of 6.25 becomes 625. noneisempty is set for
// the mapping list, whose keys leave a missing coating empty; the file route keeps NONE and
// compares that word itself.
eyein eyeinput(const std::string& lens, const std::string& coat, int catdia, const std::string& base,
               bool fin, const std::string& cyl, const std::string& sph, bool noneisempty) {
  eyein e;
  e.lens = uppertext(platform::trimmed(lens));
  e.coat = uppertext(platform::trimmed(coat));
  if (noneisempty && e.coat == "NONE") e.coat.clear();
  e.dia = inttotext(catdia);
  if (!platform::trimmed(base).empty()) e.base = inttotext(texttohundredths(platform::trimmed(base)));
  e.finbigcyl = fin && std::fabs(texttofloat(cyl)) > 2.0;
  e.lookedup = !e.lens.empty() && !platform::trimmed(sph).empty();
  return e;
}

// The first key of an eye: with a base, or lens::dia:4 for a finished lens with a large cylinder.
std::string firstkey(const eyein& e) {
  // A base wins over the large cylinder. An empty result means that the eye has no such key, so
  // callers test for it before the lookup.
  if (!e.base.empty()) return mapkey({e.lens, e.coat, e.dia, e.base});
  if (e.finbigcyl) return mapkey({e.lens, "", e.dia, "4"});
  return {};
}

void setfromvalue(xfreyemapdefn& m, const std::string& value) {
  const auto colon = value.find(':');
  m.lenscode = value.substr(0, colon);
  m.coatcode = colon == std::string::npos ? std::string() : value.substr(colon + 1);
}

// Runs last in the list route. An entry without a lens code counts as not found and resets the
// eye; an entry without a coating, for an order that has one, means that the lens code covers it.
void finisheye(xfreyemapdefn& m, bool found, const std::string& ordercoat) {
  if (!found || m.lenscode.empty()) {
    m = xfreyemapdefn{};
    return;
  }
  m.mapped = true;
  if (m.coatcode.empty() && !ordercoat.empty()) m.coatincluded = true;
}

void frommappinglist(tQZRDatadefn& O, const tnamevaluelist& nv, xfrmapdefn& out) {
  auto& inp = O.inp;
  const std::string frame = uppertext(platform::trimmed(inp.libframecode));
  out.framecode = frame;
  if (!frame.empty() && nv.namepresent(frame)) out.framecode = nv.getvalue(frame);

  const eyein r = eyeinput(inp.rlenscode, inp.rcoatcode, inp.rcatdia, inp.rbase, inp.finright,
                           inp.rcyl, inp.rsph, true);
  const eyein l = eyeinput(inp.llenscode, inp.lcoatcode, inp.lcatdia, inp.lbase, inp.finleft,
                           inp.lcyl, inp.lsph, true);
  bool rfound = false, lfound = false;
  if (r.lookedup) {
    const std::string keys[4] = {firstkey(r), mapkey({r.lens, r.coat, r.dia}), mapkey({r.lens, r.coat}),
                                 r.lens};
    for (int k = 0; k < 4 && !rfound; ++k) {
      if (keys[k].empty() || !nv.namepresent(keys[k])) continue;
      rfound = true;
      setfromvalue(out.right, nv.getvalue(keys[k]));
      // The left eye takes the right eye's entry only if it agrees in the parts that key k was
      // made of; a match on lens and coating, k = 2, ignores diameter and base.
      bool same = l.lookedup && l.lens == r.lens;
      if (k <= 2) same = same && l.coat == r.coat;
      if (k <= 1) same = same && l.dia == r.dia;
      if (k == 0) same = same && l.base == r.base && l.finbigcyl == r.finbigcyl;
      if (same) {
        lfound = true;
        // A bare lens match did not compare coatings, so the right eye's coating is not carried
        // over.
        if (k == 3) {
          out.left.lenscode = out.right.lenscode;
          out.left.coatcode.clear();
        } else {
          out.left = out.right;
        }
      }
    }
  }
  if (l.lookedup) {
    // Tried even after a copy, because a right eye matched without a base says nothing about a
    // left eye whose base has an entry of its own.
    const std::string k1 = firstkey(l);
    if (!k1.empty() && nv.namepresent(k1)) {
      lfound = true;
      setfromvalue(out.left, nv.getvalue(k1));
    }
    const std::string keys[3] = {mapkey({l.lens, l.coat, l.dia}), mapkey({l.lens, l.coat}), l.lens};
    for (int k = 0; k < 3 && !lfound; ++k) {
      if (!nv.namepresent(keys[k])) continue;
      lfound = true;
      setfromvalue(out.left, nv.getvalue(keys[k]));
    }
  }
  finisheye(out.right, rfound, r.coat);
  finisheye(out.left, lfound, l.coat);
}

void fromcombifile(tQZRDatadefn& O, const std::string& combifile, xfrmapdefn& out) {
  auto& inp = O.inp;
  const std::string nocoat = uppertext(O.getmess("None"));
  out.framecode = uppertext(platform::trimmed(inp.libframecode));
  const eyein r = eyeinput(inp.rlenscode, inp.rcoatcode, inp.rcatdia, inp.rbase, inp.finright,
                           inp.rcyl, inp.rsph, false);
  const eyein l = eyeinput(inp.llenscode, inp.lcoatcode, inp.lcatdia, inp.lbase, inp.finleft,
                           inp.lcyl, inp.lsph, false);
  bool rlook = r.lookedup, llook = l.lookedup;
  std::string rfall, lfall;
  bool framedone = false;
  // The tint codes as ordered are kept apart, so that a replacement made by one line is not itself
  // looked up by a later one.
  const std::string rtint = inp.rtintcode, ltint = inp.ltintcode;

  StringList lines;
  try {
    lines.LoadFromFile(combifile);
  } catch (...) {
    logcaughtexception("Combination file " + combifile);
    return;
  }
  combidetaildefn c;
  auto tryeye = [&](const eyein& e, bool& look, xfreyemapdefn& m, std::string& fallback) {
    if (!look || e.lens != c.incombilens) return;
    // A match on lens and coating ends the search for this eye. The word held in nocoat also
    // matches an empty coating column.
    if (e.coat == c.incombicoat || (e.coat == nocoat && c.incombicoat.empty())) {
      m.mapped = true;
      m.lenscode = c.incode;
      m.coatincluded = true;
      m.hasdescrip = true;
      m.descrip = c.indescrip;
      look = false;
    } else if (c.incombicoat.empty() || c.incombicoat == "NONE") {
      // Only a reserve, overwritten by later lines of the same kind. coatincluded stays false for
      // it, so the coating remains an extra.
      fallback = c.incode;
    }
  };
  for (int i = 1; i < lines.Count(); ++i) {
    c.combidecode(lines[i]);
    tryeye(r, rlook, out.right, rfall);
    tryeye(l, llook, out.left, lfall);
    // The first match wins: without framedone the new code could match a later line and be
    // replaced again.
    if (!framedone && !c.incombilens.empty() && c.incombilens == inp.libframecode) {
      inp.libframecode = c.incode;
      framedone = true;
    }
    if (!rtint.empty() && c.incombilens == rtint) inp.rtintcode = c.incode;
    if (!ltint.empty() && c.incombilens == ltint) inp.ltintcode = c.incode;
  }
  if (rlook && !rfall.empty()) {
    out.right.mapped = true;
    out.right.lenscode = rfall;
  }
  if (llook && !lfall.empty()) {
    out.left.mapped = true;
    out.left.lenscode = lfall;
  }
}

}  // namespace

xfrmapdefn mapxfrcodes(tQZRDatadefn& O, const std::string& combifile) {
  xfrmapdefn out;
  out.framecode = O.inp.libframecode;
  tdataobj* cat = O.dataobj.get();
  // A loaded list settles the source: codes it does not hold are not looked up in the file.
  if (cat && cat->Mappingloaded && cat->Mappingnv) {
    frommappinglist(O, *cat->Mappingnv, out);
  } else if (!combifile.empty()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(combifile, ec)) fromcombifile(O, combifile, out);
  }
  return out;
}

std::string mapxfrtreatment(tQZRDatadefn& O, const std::string& code) {
  tdataobj* cat = O.dataobj.get();
  if (code.empty() || !cat || !cat->Mappingloaded || !cat->Mappingnv) return code;
  if (!cat->Mappingnv->namepresent(code)) return code;
  const std::string v = cat->Mappingnv->getvalue(code);
  return v.substr(0, v.find(':'));
}
