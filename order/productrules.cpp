// Product rules of the catalogue and the lab: codes that must not be ordered together, the
// products a sunglass frame or a frame package allows, mirror coatings, polishing, tracing of
// both eyes and pairs sent as two orders; the null-code test and the lab configuration reader.
#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "catalogue/techdetail.h"
#include "catalogue/treatdetail.h"
#include "order/labconfig.h"
#include "order/qzrdatadefn.h"
#include "platform/inifile.h"
#include "platform/textcodec.h"
#include "traces/omafile.h"

namespace {

constexpr const char* NotPackageMess = "Not a valid package combo";

// A missing list counts as holding nothing, and a code must equal a whole line; a line that merely
// begins with it is no match.
bool inlist(const StringList* list, const std::string& code) {
  if (!list) return false;
  for (const std::string& line : list->Lines())
    if (platform::sametext(line, code)) return true;
  return false;
}

}  // namespace

// "No product" has two spellings, the empty code and genNotWantedCode, which init fills from the
// message for "None". Comparing with the empty string alone would treat a declined coating as a
// real one.
bool tQZRDatadefn::nullcode(const std::string& acode) const { return acode.empty() || acode == genNotWantedCode; }

// ---- Exclusion pairs ---------------------------------------------------------------------------

void tQZRDatadefn::checkexclusioncombos(StringList& errorlist) {
  tdataobj& d = *dataobj;
  // The list is loaded on first need. When it cannot be loaded no exclusions are tested and the
  // order passes.
  if (d.ExcludeComboDatalist.Empty() && !d.LoadExcludeCombolist()) return;
  StringList found;
  std::string founddescrip;
  // Whether found holds lines is the answer here, since the read's own result is dropped; without
  // the Clear, lines of an earlier product would count. founddescrip is kept so that report can
  // name the product these exclusions belong to.
  auto find = [&](const std::string& kind, const std::string& code, const std::string& descrip) {
    found.Clear();
    founddescrip = descrip;
    (void)d.ReadExcludeCombodata(kind + code, found);
    return !found.Empty();
  };
  // Works on the list left by the last find, so it must follow a find that returned true. The
  // letter before a code tells treatments (T), lenses (L) and frames (F) apart: with coating AR
  // and tint BR, the list read for "TAR" is searched for "TBR".
  auto report = [&](const std::string& kind, const std::string& code, const std::string& descrip) {
    if (code.empty()) return;
    if (inlist(&found, kind + code))
      errorlist.Add("Incompatiblity between " + founddescrip + "  and " + descrip);
  };
  const tInputdefn& i = inp;
  if (!nullcode(i.rcoatcode) && find("T", i.rcoatcode, i.rcoatdescrip)) {
    report("T", i.rtintcode, i.rtintdescrip);
    report("T", i.ruvcode, i.ruvdescrip);
    report("L", i.rlenscode, i.rlensdescrip);
    report("F", i.libframecode, i.libframedescrip);
  }
  if (i.lcoatcode != i.rcoatcode && !nullcode(i.lcoatcode) && find("T", i.lcoatcode, i.lcoatdescrip)) {
    report("T", i.ltintcode, i.ltintdescrip);
    report("T", i.luvcode, i.luvdescrip);
    report("L", i.llenscode, i.llensdescrip);
    report("F", i.libframecode, i.libframedescrip);
  }
}

// True as soon as one item of the semicolon list applies to either eye; "TINT;ADD:2.50" needs a
// tint or a high addition, not both. Designs, indexes and codes are taken from the product
// records, so these must be in line with the order's codes beforehand
// (EnsureProductDataloadedforchecking).
bool tQZRDatadefn::considerexclusions(const std::string& exclstr) {
  if (exclstr.empty()) return false;
  const tdataobj& d = *dataobj;
  StringList items;
  splitline(exclstr, items, ';');
  const bool hasadd = !inp.radd.empty() || !inp.ladd.empty();
  for (const std::string& item : items.Lines()) {
    // Without this skip, the gap in "TINT;;UV" would reach the code comparison below and match a
    // product record whose code is empty.
    if (item.empty()) continue;  // an empty item names nothing
    if (platform::sametext(item, "TINT")) {
      if (!inp.inpnullcode(inp.rtintcode) || !inp.inpnullcode(inp.ltintcode)) return true;
    } else if (platform::sametext(item, "UV")) {
      if (!inp.inpnullcode(inp.ruvcode) || !inp.inpnullcode(inp.luvcode)) return true;
    } else if (samestart(item, "ADD:") && hasadd) {
      // Compared as hundredths, the limit itself is still allowed: "ADD:2.50" gives 250, so an
      // addition of 2.50 passes and 2.75 (275) is excluded. One eye above the limit is enough.
      const int limit = texttohundredths(item.size() > 4 ? item.substr(4, 6) : std::string());
      if (limit < texttohundredths(inp.radd) || limit < texttohundredths(inp.ladd)) return true;
    } else if (samestart(item, "DESIGN:")) {
      const std::string design = item.size() > 7 ? item.substr(7, 50) : std::string();
      if (samestart(d.RLensData->indesign, design) || samestart(d.LLensdata->indesign, design)) return true;
    } else if (samestart(item, "INDEX:")) {
      // The index is matched as the start of a text, not as a number: "INDEX:1.6" applies to 1.60
      // and to 1.67 alike, while "INDEX:1.60" leaves 1.67 out. Designs above work the same way.
      const std::string index = item.size() > 6 ? item.substr(6, 50) : std::string();
      if (samestart(d.RLensData->inrefindex, index) || samestart(d.LLensdata->inrefindex, index)) return true;
    } else {
      // Whatever is no keyword is taken as a product code and compared with the lens, coating,
      // tint and UV records of both eyes.
      for (const std::string* code :
           {&d.RLensData->incode, &d.LLensdata->incode, &d.RCoatData->incode, &d.LCoatdata->incode,
            &d.RTintData->incode, &d.LTintData->incode, &d.RUVData->incode, &d.LUVData->incode})
        if (platform::sametext(item, *code)) return true;
    }
  }
  return false;
}

// ---- Sunglass frames and packages --------------------------------------------------------------

void tQZRDatadefn::checksunglass(StringList& errorlist) {
  try {
    loadsunglass();
    tdataobj& d = *dataobj;
    // A frame without a list of its own restricts nothing. Where there is one, it names the
    // products allowed, the reverse of the exclusion lists above.
    if (!d.Sunglassexists || !d.SunglassDatalist || d.SunglassDatalist->Empty()) return;
    const userconstdefn& m = messdata.inpmess;
    auto test = [&](const std::string& code, const std::string& message) {
      // At most one message is added, and none when the caller's list already holds an error. The
      // order of the calls below therefore decides which mismatch is reported: lens, coating,
      // tint, then UV.
      if (nullcode(code) || !errorlist.Empty()) return;
      if (!inlist(d.SunglassDatalist.get(), code)) errorlist.Add(message);
    };
    test(inp.rlenscode, m.LensandFramenotcompatiblemess);
    if (inp.llenscode != inp.rlenscode) test(inp.llenscode, m.LensandFramenotcompatiblemess);
    test(inp.rcoatcode, m.CoatingandFramenotcompatiblemess);
    if (inp.lcoatcode != inp.rcoatcode) test(inp.lcoatcode, m.CoatingandFramenotcompatiblemess);
    test(inp.rtintcode, m.TintingandFramenotcompatiblemess);
    if (inp.ltintcode != inp.rtintcode) test(inp.ltintcode, m.TintingandFramenotcompatiblemess);
    test(inp.ruvcode, m.UVandFramenotcompatiblemess);
    if (inp.luvcode != inp.ruvcode) test(inp.luvcode, m.UVandFramenotcompatiblemess);
  } catch (const std::exception&) {
    // A list that cannot be searched passes the order.
  }
}

// Same scheme as checksunglass, but only the lens codes are held against the package's list;
// treatments are not looked at.
void tQZRDatadefn::checkpackage(StringList& errorlist) {
  try {
    loadpackage();
    tdataobj& d = *dataobj;
    if (!d.packageexists || !d.Packagedatalist || d.Packagedatalist->Empty()) return;
    auto test = [&](const std::string& code) {
      if (nullcode(code) || !errorlist.Empty()) return;
      if (!inlist(d.Packagedatalist.get(), code)) errorlist.Add(NotPackageMess);
    };
    test(inp.rlenscode);
    if (inp.llenscode != inp.rlenscode) test(inp.llenscode);
  } catch (const std::exception&) {
  }
}

// Tests one lens code without an error list. Callers should set result beforehand: it is left as
// it was when there is no package list or an exception ends the check, and is otherwise
// overwritten with the message or with an empty text.
void tQZRDatadefn::checkpackagebylenscode(const std::string& lenscode, std::string& result) {
  try {
    loadpackage();
    tdataobj& d = *dataobj;
    if (!d.packageexists || !d.Packagedatalist || d.Packagedatalist->Empty()) return;
    result = !nullcode(lenscode) && !inlist(d.Packagedatalist.get(), lenscode) ? NotPackageMess : "";
  } catch (const std::exception&) {
  }
}

// ---- Mirror, polish, both eyes, pairs ----------------------------------------------------------

bool tQZRDatadefn::docheckmirror(lens_detaildefn& ld, lens_techdefn& td, const std::string& atint) {
  // The condition is met by a tint or by a polarised lens, and the polarisation may be known from
  // either the lens record or the technical record.
  return !nullcode(atint) || ld.polarisedlens() || td.d.inpolarised;
}

bool tQZRDatadefn::checkmirror() {
  tdataobj& d = *dataobj;
  const bool right = inp.rlenscode.empty() || docheckmirror(*d.RLensData, *d.RTechdata, inp.rtintcode);
  bool left = true;
  if (!inp.llenscode.empty()) {
    // With the same lens, coating, tint and UV on both eyes the right eye's answer stands for the
    // left, and the left records are not consulted. An eye without a lens passes.
    if (inp.llenscode == inp.rlenscode && inp.lcoatcode == inp.rcoatcode && inp.ltintcode == inp.rtintcode &&
        inp.luvcode == inp.ruvcode)
      left = right;
    else
      left = docheckmirror(*d.LLensdata, *d.LTechdata, inp.ltintcode);
  }
  return right && left;
}

// The lab's polish-on-all setting overrides the frame type. Otherwise each group of frame types
// has its own default, and an order with no type yet (-1 after clearinputrec) falls through to
// false.
bool tQZRDatadefn::CheckPolish() const {
  const usersessiondefn& u = *Usersessiondata;
  if (u.LabPolishonAll) return true;
  switch (inp.frametypecode) {
    case 3: case 8: return u.DefPolishRimless;
    case 2: case 4: return u.DefPolishSupra;
    case 1: case 7: return u.DefPolishMetal;
    case 0: case 5: case 6: return u.DefPolishPlastic;
    default: return false;
  }
}

// True means there is nothing to object to. The test concerns full-rim frames on orders of type
// 11, with a lens for both eyes, in labs that ask for both eyes to be traced; everything else
// leaves early.
bool tQZRDatadefn::CheckForBothEyes() {
  const int ft = inp.frametypecode;
  const bool fullrim = ft == 0 || ft == 1 || ft == 5 || ft == 6 || ft == 7;
  if (!Usersessiondata->LabTraceBothFullRim || texttoint(inp.ordertypecode) != 11 || !fullrim) return true;
  if (inp.rlenscode.empty() || inp.llenscode.empty()) return true;
  if (posnocase("library_traces", omafile->omadatafilename) > 0) return true;
  // A trace that was neither taken from a single eye nor mirrored from one covers both eyes.
  if (!omafile->singleeyetraced() && !omafile->HasBeenMirrored()) return true;
  // The labels are split out of the trace text if that has not been done, so that the three
  // lookups below have something to search. All three must agree for a one-eye trace to be
  // accepted.
  if (omafile->omalist.Empty()) (void)omafile->omastrtolist();
  return platform::sametext(platform::trimmed(omafile->findvalue("VEN")), "BRI") &&
         platform::sametext(platform::trimmed(omafile->findvalue("DEV")), "UPL") &&
         platform::sametext(platform::trimmed(omafile->findvalue("MODEL")), "GENER");
}

// True keeps the pair together as one order. That is also the answer when the lab does not split
// pairs, or when an eye has neither sphere nor cylinder and so there is no pair to compare.
bool tQZRDatadefn::MatchingPair() {
  const usersessiondefn& u = *Usersessiondata;
  if (!u.LabMake2Orderswheredifferent) return true;
  if ((inp.rsph.empty() && inp.rcyl.empty()) || (inp.lsph.empty() && inp.lcyl.empty())) return true;
  // For this file format the lens codes may differ, as long as index, design, coating and stock
  // status agree.
  if (u.LabEDIFileFormat == 21) {
    tdataobj& d = *dataobj;
    if (d.CurrentLensDatafilename.empty()) (void)d.Loadlenslist();
    auto readline = [&d](const std::string& code, lens_detaildefn& rec) {
      // The hashed list gives the row of a code in the lens list. Row 0 and rows past the end are
      // refused, and the record then stays as constructed. The records are local, so the order's
      // own lens records are not disturbed.
      const int row = texttoint(d.LensHashedlist.Values(code));
      if (row > 0 && row < d.Lensdatalist.Count()) rec.lensdecode(d.Lensdatalist.Strings(row));
    };
    lens_detaildefn r, l;
    readline(inp.rlenscode, r);
    readline(inp.llenscode, l);
    const bool rstock = inp.ravailableonlyinfinished || r.IsStock();
    const bool lstock = inp.lavailableonlyinfinished || l.IsStock();
    bool result = r.inrefindex == l.inrefindex && inp.rcoatcode == inp.lcoatcode && rstock == lstock &&
                  r.indesign == l.indesign;
    // Uncoated pairs must also agree in the last three characters of their lens codes: "A150UNC"
    // and "B167UNC" both end in "UNC" and pass. Codes of three characters or fewer are compared
    // whole.
    if (result && nullcode(inp.rcoatcode) && nullcode(inp.lcoatcode)) {
      auto last3 = [](const std::string& s) { return s.size() > 3 ? s.substr(s.size() - 3) : s; };
      result = last3(inp.rlenscode) == last3(inp.llenscode);
    }
    return result;
  }
  bool supplierlab = false;
  for (const char* name : {"Essilor", "GKB", "Seiko", "Hoya", "Zeiss", "Nikon"})
    if (posnocase(name, u.Labname) > 0) supplierlab = true;
  // These labs, recognised by a name found anywhere in the lab's name, go by the lens code alone,
  // so differing additions do not split the pair.
  if (supplierlab) return inp.rlenscode == inp.llenscode;
  // Additions are compared as hundredths, so "2.5" and "2.50" are equal although their texts
  // differ.
  return texttohundredths(inp.radd) == texttohundredths(inp.ladd) && inp.rlenscode == inp.llenscode;
}

// An empty result stands for a missing configuration file as well as for a missing section or tag,
// so callers cannot tell these apart.
void tQZRDatadefn::getlabconfigdata(const std::string& asect, const std::string& atag, std::string& result) {
  const std::string folder = addslash(dataobj->filesfolder);
  if (!labfileexists(folder, labconfigfilename)) {
    result.clear();
    return;
  }
  platform::IniFile ini(findlabfile(folder, labconfigfilename), false);
  result = ini.ReadString(asect, atag, "");
}
