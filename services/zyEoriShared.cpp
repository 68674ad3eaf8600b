/*
 * Books the values of jobs under commodity classes and turns those classes into codes and
 * descriptions for an area. generateareas has to run first: it gathers areas and origins and
 * builds from them the commodity table that findcommodity reads. processjob then puts the current
 * job into sales, and getcommoditycodes writes sales out as parallel "|"-separated strings with
 * totals. The outputs are rebuilt on each call, but sales is reset only by clearsales.
 * CheckEORIOpen and getEoriCommodity run these steps on the one object shared through
 * zycommondata.
 */
#include "services/zyEoriShared.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/sessionhook.h"
#include "base/zycommon.h"
#include "catalogue/dataobj.h"
#include "catalogue/framedetail.h"
#include "catalogue/lensdetail.h"
#include "catalogue/qzrclassdefn.h"
#include "jobs/QZRDataMod.h"
#include "jobs/jobdata.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "order/codevocab.h"
#include "order/qzrdatadefn.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"
#include "services/priceline.h"
#include "tables/zycustomer.h"
#include "tables/zydataapp.h"
#include "tables/zysettings.h"

using platform::trimmed;

namespace {

// Null while no data application is assigned, so a caller must test it before calling a method on
// it.
tzysettings* settings() { return zydataappassigned() ? getsettingsobj() : nullptr; }

// The classes after the lens classes, in the order they are entered.
const char* const otherclasses[] = {"SemiFin", "FinLens", "Case",     "Cloth",   "Clean",     "SpecMT",
                                    "SpecPL",  "Sunglass", "EmpFrMT", "EmpFrPL", "FrameParts"};

// The value of a job data key, compared without regard to case; empty when absent.
std::string jobvalue(const StringList& lines, const std::string& key) {
  // The first matching line wins. The key is trimmed for the comparison, and lines without "=" are
  // passed over.
  for (const std::string& line : lines) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && platform::sametext(trimmed(line.substr(0, eq)), key))
      return rawvaluepart(line);
  }
  return std::string();
}

// "right;left" into its two halves as the job data reader takes them (a value without ";" is
// the right one only).
void splitrl(const std::string& value, std::string& right, std::string& left) {
  jobdataeyes eyes = jobdataeyevalues(value);
  right = std::move(eyes.right);
  left = std::move(eyes.left);
}

double positive(double x) { return std::fabs(x); }

std::string twodecimals(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", x);
  return buffer;
}

// Appends a field to a "|"-separated output, quoting a field that holds "|".
void appendfield(std::string& line, bool first, const std::string& field) {
  // first is passed in because an empty line proves nothing: the first field may itself be empty,
  // and the second still needs its separator.
  if (!first) line += '|';
  if (field.find('|') != std::string::npos)
    line += '"' + field + '"';
  else
    line += field;
}

}  // namespace

TEoriobj::TEoriobj() {
  // Many customers can share an area; the sorted list that ignores duplicates keeps one entry for
  // each.
  arealist.SetDuplicates(platform::Duplicates::Ignore);
  arealist.SetSorted(true);
  for (tnamevaluelist* nv : {&areanv, &areabox}) {
    nv->saveaslist = true;
    nv->allowupdate = true;
  }
  // Kept in display form because processjob compares them with the frame type of a catalogue
  // record.
  plasticframestr = displaytext("Plastic");
  plasticcoldstr = displaytext("Plastic Cold");
  plasticsafetystr = displaytext("Plastic Safety");
}

TEoriobj::~TEoriobj() = default;

// ---- Areas, origins and commodities ---------------------------------------------------------

void TEoriobj::generateareas(tQZRDatadefn& qzr) {
  // The customers are read only while the list is empty. A later call keeps the areas but builds
  // origins and commodities anew.
  if (arealist.Count() == 0) {
    if (tzycustomer* c = zydataappassigned() ? getcustomerobj() : nullptr; c && c->TableOpen) {
      // The walk moves the customer table and overwrites its record; CheckEORIOpen reads the
      // former customer again afterwards.
      if (c->gotofirst()) {
        do {
          c->readdata();
          const std::string area = trimmed(c->d.EORIArea);
          // In a do-while loop continue still runs the condition, so this moves on to the next
          // customer.
          if (area.empty()) continue;
          arealist.Add(area);
          areanv.setnamevalue(area, c->d.account);
          areabox.setnamevalue(area + ":" + trimmed(c->d.EORIBox), c->d.account);
        } while (c->gotonext());
      }
    }
  }
  // Has to come before loadcommodities, which makes its lens classes from originlist.
  loadorigins(qzr);
  loadcommodities();
}

void TEoriobj::loadorigins(tQZRDatadefn& qzr) {
  StringList manufs;
  manufs.SetDuplicates(platform::Duplicates::Ignore);
  manufs.SetSorted(true);
  if (qzr.dataobj) {
    tdataobj& d = *qzr.dataobj;
    (void)d.Loadlenslist();
    // Entry 0 is passed over. Each decode overwrites the shared RLensData, which is left holding
    // the last lens.
    for (int i = 1; i < d.Lensdatalist.Count(); ++i) {
      d.RLensData->lensdecode(d.Lensdatalist[i]);
      if (!d.RLensData->inmanuf.empty()) manufs.Add(d.RLensData->inmanuf);
    }
  }
  originlist.Clear();
  manuforiginlist.Clear();
  tzysettings* s = settings();
  for (const std::string& m : manufs) {
    // A manufacturer "M1" whose setting "EORIOriginM1" is "DE" gives the line "M1=DE". Without a
    // setting the origin is empty but is still listed.
    const std::string origin = findid(s, "EORIOrigin" + m, "");
    originlist.Add(origin);
    manuforiginlist.Add(m + "=" + origin);
  }
  StringList codes, values;
  // Adds the origins set for manufacturers that no lens in the list names. Those already entered
  // above are skipped, without regard to case.
  if (s) s->findmatchingid("EORIOrigin", &codes, &values);
  for (int i = 0; i < codes.Count() && i < values.Count(); ++i) {
    bool known = false;
    for (const std::string& m : manufs)
      if (platform::sametext(m, codes[i])) known = true;
    if (known) continue;
    originlist.Add(values[i]);
    manuforiginlist.Add(codes[i] + "=" + values[i]);
  }
  // One empty origin makes the inner loop of loadcommodities run at least once, so that plain
  // "LensSV" and "LensMF" exist.
  if (originlist.Count() == 0) originlist.Add("");
}

void TEoriobj::enter(const std::string& area, const std::string& classcode) {
  const std::string name = area + classcode;
  // Several manufacturers may share an origin, so the same name can come again; the first entry
  // stays.
  if (commoditiesnv.namepresent(name)) return;
  std::string descrip;
  finddescripforcode(classcode, descrip);
  // Area "UK" and class "Clean" read the setting "EORICodeUKClean". Without it the value is
  // "Clean:Cleaner", so findcommodity still has a code and a description to split.
  commoditiesnv.setnamevalue(name, findid(settings(), "EORICode" + name, classcode + ":" + descrip));
}

void TEoriobj::loadcommodities() {
  commoditiesnv.clear();
  // Each area gets two lens classes for each origin and the eleven fixed ones: two areas with
  // three different origins make 2 * (6 + 11) = 34 entries.
  for (const std::string& area : arealist) {
    for (const std::string& origin : originlist) {
      enter(area, "LensSV" + origin);
      enter(area, "LensMF" + origin);
    }
    // A class that processjob books needs an entry in this list, else findcommodity returns an
    // empty code and description for it.
    for (const char* c : otherclasses) enter(area, c);
  }
}

void TEoriobj::findcommodity(const std::string& areacode, const std::string& classcode,
                             std::string& usedescrip, std::string& usecode) const {
  const std::string name = areacode + classcode;
  // Looks into the dictionary directly; a missing name counts as an empty value and leaves both
  // results empty.
  const auto it = commoditiesnv.dict.find(name);
  const std::string value = it == commoditiesnv.dict.end() ? std::string() : it->second;
  const auto colon = value.find(':');
  // A value without a colon serves as code and description alike.
  if (colon == std::string::npos) {
    usecode = value;
    usedescrip = value;
    return;
  }
  usecode = value.substr(0, colon);
  // Only the first colon divides: "X1:Cloth: blue" gives the code "X1" and the description "Cloth:
  // blue". The description is cut to 50 characters.
  usedescrip = value.substr(colon + 1, 50);
}

void TEoriobj::finddescripforcode(const std::string& acode, std::string& text) {
  text.clear();
  // "LensSV" and "LensMF" are six characters long, so the origin starts behind them: "LensSVDE"
  // gives "SV Lenses(DE)". For other codes this part goes unused.
  const std::string rest = acode.size() > 6 ? acode.substr(6, 30) : std::string();
  const std::string origin = rest.empty() ? std::string() : "(" + rest + ")";
  if (samestart(acode, "LensSV"))
    text = "SV Lenses" + origin;
  else if (samestart(acode, "LensMF"))
    text = "MF Lenses" + origin;
  if (!text.empty()) return;
  static const std::pair<const char*, const char*> spectacles[] = {
      {"SpecMT", "Metal Frame Spectacle"},
      {"SpecPL", "Plastic Frame Spectacle"},
      {"Sunglass", "Sunglasses"}};
  // The loop does not stop at a match, so if one code in the table began with another, the later
  // row would win. A code found in neither table leaves the text empty.
  for (const auto& [code, descrip] : spectacles)
    if (samestart(acode, code)) text = descrip;
  if (!text.empty()) return;
  static const std::pair<const char*, const char*> others[] = {
      {"SemiFin", "Semi-finished"},      {"FinLens", "Finished lenses"},
      {"Case", "Case"},                  {"Cloth", "Cloth"},
      {"Clean", "Cleaner"},              {"EmpFrMT", "Metal Frame Empty"},
      {"EmpFrPL", "Plastic Frame Empty"}, {"FrameParts", "Frame Parts"}};
  for (const auto& [code, descrip] : others)
    if (samestart(acode, code)) text = descrip;
}

// The name must match exactly, case included. An unknown manufacturer gives empty text, which
// classof in processjob takes as the sign to try the lens's own manufacturer.
void TEoriobj::getorigin(const std::string& manuf, std::string& text) const {
  text.clear();
  for (const std::string& line : manuforiginlist)
    if (namepart(line) == manuf) {
      text = rawvaluepart(line);
      return;
    }
}

// ---- Jobs -----------------------------------------------------------------------------------

void TEoriobj::addclass(const std::string& classcode, int jobs, double value) {
  // The class code also stands in for the description; getcommoditycodes looks up the real one for
  // its area later.
  sales.update(classcode, classcode, 0, jobs, 0, 0, 0, value, 0);
}

void TEoriobj::processjob(tQZRDatadefn& qzr, TQZRDataModule* dm) {
  // Works on the current record of the jobs and order tables, so the caller has to position them
  // first. Without a module or its tables nothing is booked.
  if (!dm) dm = QZRDataModule;
  if (!dm || !dm->DBJobs || !dm->DBOrder) return;
  const tdbjobsrec& job = dm->DBJobs->jobsrec;

  // 1-3: the values of the price lines.
  StringList pricetexts;
  splitnonempty(job.PriceData, '|', pricetexts);
  // One decoded entry for each price text, in the same order; the wholesale rule below pairs them
  // by index.
  std::vector<pricelinedefn> lines(pricetexts.Count());
  double nett = 0, nettR = 0, nettP = 0, nettO = 0, list = 0, listR = 0, listP = 0, listO = 0;
  for (int i = 0; i < pricetexts.Count(); ++i) {
    pricelinedefn& pl = lines[i];
    pl.pricelinedecode(pricetexts[i]);
    // The list value is quantity times price without its sign, while net amounts are summed as
    // they stand. Lines marked with other letters count only in the overall totals.
    const double lv = pl.aquant * positive(pl.alist);
    nett += pl.anett;
    list += lv;
    if (pl.eyechar == 'R') nettR += pl.anett, listR += lv;
    if (pl.eyechar == 'P') nettP += pl.anett, listP += lv;
    if (pl.eyechar == 'O') nettO += pl.anett, listO += lv;
  }
  // A job with a negative net total books nothing.
  if (nett < 0) return;
  // Amounts marked P and O are no goods and come off: 100 net with 10 and 5 of these leaves 85. If
  // nothing is left, the list values are used in the same way.
  double goods = nett - nettP - nettO;
  if (goods == 0) goods = list - listP - listO;

  // 4: the job data and the supplier's origin.
  StringList jd;
  jd.SetText(job.JobData);
  std::string supplierorigin;
  // Only the first eight characters of the supplier code are looked up. An origin found here takes
  // precedence over the lens manufacturer's in classof.
  if (const std::string sc = dm->DBOrder->orderrec.Suppliercode; !sc.empty())
    getorigin(trimmed(sc.substr(0, 8)), supplierorigin);

  // A value that none of the three branches names books nothing.
  const int ot = texttoint(jobvalue(jd, "OT"));
  if (ot == 0 || ot == 11) {
    // Lens rule.
    std::string rlens, llens, rcyl, lcyl, rsph, lsph;
    splitrl(jobvalue(jd, "Lens"), rlens, llens);
    splitrl(jobvalue(jd, "Cyl"), rcyl, lcyl);
    splitrl(jobvalue(jd, "Sph"), rsph, lsph);
    // Builds the same names as loadcommodities: form "1" with origin "DE" gives "LensSVDE". The
    // lens record is local, so a failed read cannot leave data from the other eye.
    auto classof = [&](const std::string& code) {
      lens_detaildefn lens;
      if (qzr.dataobj) (void)qzr.dataobj->Readlensdata(code, lens, false);
      std::string origin = supplierorigin;
      if (origin.empty()) getorigin(lens.inmanuf, origin);
      return (trimmed(lens.inlensform) == "1" ? "LensSV" : "LensMF") + origin;
    };
    // An eye counts as ordered by its sphere or cylinder, not by its lens code.
    const bool right = !rsph.empty() || !rcyl.empty();
    const bool left = !lsph.empty() || !lcyl.empty();
    // Stays 0 without a right eye, so that the left one then takes all of goods.
    double rightvalue = 0;
    if (right) {
      if (left)
        rightvalue = nettR != 0 ? nettR : listR;
      else
        rightvalue = goods;
      addclass(classof(rlens), 1, rightvalue);
    }
    // The left eye takes the remainder, so both together always make up goods: 85 with 40 for the
    // right leaves 45. Amounts tied to neither eye land here as well.
    if (left) addclass(classof(llens), 1, goods - rightvalue);
  } else if (ot == 1 || ot == 21 || ot == 41) {
    // Spectacle rule.
    const int ftype = texttoint(jobvalue(jd, "ftypecode"));
    const std::string specclass = ftype == 0 || ftype == 5 || ftype == 6 ? "SpecPL" : "SpecMT";
    auto valueof = [&](const std::string& code) {
      // Without this test an absent accessory would match a price line that has no code.
      if (trimmed(code).empty()) return 0.0;
      for (const pricelinedefn& pl : lines)
        if (pl.acode == code) return pl.anett != 0 ? pl.anett : pl.alist;
      return 0.0;
    };
    double value = goods;
    const std::pair<const char*, const char*> extras[] = {{"Case", "Case"}, {"Cth", "Cloth"},
                                                          {"Cln", "Clean"}};
    for (const auto& [key, classcode] : extras) {
      // A priced accessory gets its own class and comes off the spectacle: goods of 120 with a
      // case at 10 and a cloth at 5 leave 105. One without a price stays within the spectacle's
      // value, so nothing is counted twice.
      const double v = valueof(jobvalue(jd, key));
      if (v == 0) continue;
      addclass(classcode, 1, v);
      value -= v;
    }
    addclass(specclass, 1, value);
  } else if (ot == 31) {
    // Wholesale rule: the job is loaded into an order-and-session object of its own, so the
    // order being entered is never touched.
    tQZRDatadefn temp;
    readjobdatalist(temp, jd);
    const StringList& wl = *temp.wholesalelist;
    // Wholesale line and price line belong together by position. A price line beyond the end of
    // the wholesale list works with a default record.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      wholesaledetaildefn w;
      if (static_cast<int>(i) < wl.Count()) w.wholesaledecode(wl[static_cast<int>(i)]);
      // The cast to unsigned char is needed because std::toupper is undefined for negative
      // characters.
      const char cat = w.incategory.empty() ? '\0' : static_cast<char>(std::toupper(
                                                        static_cast<unsigned char>(w.incategory[0])));
      std::string classcode;
      switch (cat) {
        case 'B': case 'R': case 'S': classcode = "SemiFin"; break;
        case 'L': classcode = "FinLens"; break;
        case 'F': {
          // A fresh record for each line; a frame missing from the catalogue is a metal one.
          framedetaildefn frame;
          const bool found = qzr.dataobj && qzr.dataobj->Readframedata(w.incode, frame);
          // The sunglasses flag is asked before the frame type, so plastic sunglasses are booked
          // as "Sunglass" and not as "EmpFrPL".
          if (!found)
            classcode = "EmpFrMT";
          else if (frame.insunglasses)
            classcode = "Sunglass";
          else if (platform::sametext(frame.inframetype, plasticframestr) ||
                   platform::sametext(frame.inframetype, plasticcoldstr) ||
                   platform::sametext(frame.inframetype, plasticsafetystr))
            classcode = "EmpFrPL";
          else
            classcode = "EmpFrMT";
          break;
        }
        default: break;  // services, pricing, delivery and treatments are not goods
      }
      if (classcode.empty()) continue;
      const pricelinedefn& pl = lines[i];
      // The list price is multiplied by the quantity here: three pieces at 4 without a net amount
      // give 12. The quantity is also booked as the count.
      const double v = pl.anett != 0 ? pl.anett : pl.aquant * positive(pl.alist);
      addclass(classcode, pl.aquant, v);
    }
  }
}

// ---- Output ---------------------------------------------------------------------------------

void TEoriobj::getcommoditycodes(const std::string& areacode) {
  // Cleared before the test below, so empty sales leave empty strings and zero totals, not those
  // of the last call.
  clearoutputs();
  if (!sales.gotofirst()) return;
  int i = 0;
  do {
    std::string code, descrip;
    tsalesobj* line = nullptr;
    if (!sales.readcurrent(code, descrip, line) || !line) continue;
    SO = line;
    // Counted only after a successful read, so the line numbers have no gaps and the first field
    // written never gets a separator.
    ++i;
    const bool first = i == 1;
    std::string usedescrip, usecode;
    findcommodity(areacode, code, usedescrip, usecode);
    // Each of the five strings gets one field for each class, so the same position in all of them
    // describes the same line.
    appendfield(plinenostr, first, inttotext(i));
    appendfield(pcodestr, first, usecode);
    appendfield(pdescripstr, first, usedescrip);
    appendfield(pnettstr, first, twodecimals(line->anett));
    appendfield(pqtystr, first, padint(line->ajobs, 6));
    totalnett += line->anett;
    totalqty += line->ajobs;
  } while (sales.gotonext());
}

bool TEoriobj::makeEoriSummary(const StringList& EoriCodes, const StringList& EoriDescrip,
                               StringList* EoriSummaryList, const StringList& QtyList,
                               const StringList& PricesList) {
  if (!EoriSummaryList) return true;
  // Declared outside the try block because the log text in the catch needs it.
  int i = 0;
  try {
    for (; i < EoriCodes.Count(); ++i) {
      const std::string code = EoriCodes[i];
      const std::string descrip = EoriDescrip[i];
      int qty = texttoint(trimmed(QtyList[i]));
      double price = texttofloat(PricesList[i]);
      // A code already present is added to: "Cloth;2;10.00" with 3 more at 4.50 becomes
      // "Cloth;5;14.50". The description is replaced by the latest one and must hold no ";", since
      // the parts are read back by position.
      const int at = EoriSummaryList->IndexOfName(code);
      if (at >= 0) {
        StringList parts;
        splitline(EoriSummaryList->ValueFromIndex(at), parts, ';');
        if (parts.Count() > 1) qty += texttoint(parts[1]);
        if (parts.Count() > 2) price += texttofloat(parts[2]);
      }
      const std::string value = descrip + ";" + inttotext(qty) + ";" + twodecimals(price);
      if (at >= 0)
        EoriSummaryList->Put(at, code + "=" + value);
      else
        EoriSummaryList->Add(code + "=" + value);
    }
  } catch (const std::exception& e) {
    // A short list stops the walk; the lines done so far stay.
    zysessionlog("Customs summary stopped at line " + inttotext(i + 1) + " of " +
                 inttotext(EoriCodes.Count()) + ": " + e.what());
    return false;
  }
  return true;
}

void TEoriobj::clearsales() {
  (void)sales.reset();
  // getcommoditycodes points this at a line of sales, so it must not be kept past the reset.
  SO = nullptr;
}

void TEoriobj::clearoutputs() {
  totalnett = 0;
  totalqty = 0;
  plinenostr.clear();
  pcodestr.clear();
  pdescripstr.clear();
  pqtystr.clear();
  pnettstr.clear();
}

// ---- The common record's lookups ------------------------------------------------------------

void CheckEORIOpen(tQZRDatadefn& qzr) {
  // The object is built once and then reused, so later changes to customers or settings do not
  // show while it exists.
  if (zycommondata.EORIData) return;
  zycommondata.EORIData = makeheld<TEoriobj>();
  tzycustomer* c = zydataappassigned() ? getcustomerobj() : nullptr;
  // The account is copied before generateareas walks the customer table; afterwards it serves to
  // read the former customer back in.
  const std::string account = c ? c->d.account : std::string();
  zycommondata.EORIData->generateareas(qzr);
  if (c && !account.empty()) (void)c->Readcustomerdata(account);
}

std::string getEoriCommodity(tQZRDatadefn& qzr, const std::string& areacode,
                             std::string* error) {
  // Cleared at the start, so empty text afterwards means success. It also tells a failed lookup
  // from one that found no classes, as both return an empty string.
  if (error) error->clear();
  try {
    CheckEORIOpen(qzr);
    TEoriobj& e = *zycommondata.EORIData;
    // No module is passed, so the job comes from QZRDataModule.
    e.processjob(qzr);
    e.getcommoditycodes(areacode);
    // Only the codes are returned; descriptions, quantities and amounts remain in the shared
    // object until its outputs are next cleared.
    return e.pcodestr;
  } catch (const std::exception& e) {
    const std::string reason = e.what();
    zysessionlog("Customs commodity lookup for area " + areacode + " failed: " + reason);
    if (error) *error = reason;
    return std::string();
  }
}
