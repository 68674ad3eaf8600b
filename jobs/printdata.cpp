/*
 * Builds the name=value lines for printing a job from its order row, job data, price data,
 * customer and lab, then saves them to a file or hands them back as text. makeprintdata parses the
 * job data into one list, which preparejob changes in place before the pages read it. Price lines
 * collect as '|' separated cells in the columns record, which is written out and cleared at a page
 * break and again at the end. The page total is filled in last, when the number of pages is known.
 */
#include "jobs/printdata.h"

#include <cctype>
#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/zycommon.h"
#include "catalogue/compresdefn.h"
#include "catalogue/qzrclassdefn.h"
#include "db/countries.h"
#include "db/labconfigrec.h"
#include "jobs/QZRDataMod.h"
#include "jobs/jobdata.h"
#include "jobs/jobstatus.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "order/codevocab.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "tables/zycustomer.h"
#include "tables/zycustomersettings.h"
#include "traces/lensoptics.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"

using platform::sametext;

namespace {

bool startsnocase(const std::string& text, const std::string& start) {
  return text.size() >= start.size() && sametext(text.substr(0, start.size()), start);
}

// Values come back trimmed, and callers read an empty result as "not given".
std::string jv(const StringList& job, const std::string& name) {
  std::string v;
  findlistvalue(job, name, v);
  return platform::trimmed(v);
}

// Replaces the first line of that name, ignoring case, so its position in the list is kept;
// further lines of the same name stay as they are.
void setjv(StringList& job, const std::string& name, const std::string& value) {
  for (int i = 0; i < job.Count(); ++i)
    if (sametext(namepart(job[i]), name)) {
      job.Put(i, name + "=" + value);
      return;
    }
  job.Add(name + "=" + value);
}

void removejv(StringList& job, const std::string& name) {
  // Runs from the end because a deletion shifts the lines after it.
  for (int i = job.Count() - 1; i >= 0; --i)
    if (sametext(namepart(job[i]), name)) job.Delete(i);
}

// Right and left of a pair value as the job data reader takes them: without ";" the left is
// empty; a left "~" repeats the right.
void eyes(const std::string& value, std::string& r, std::string& l) {
  jobdataeyes e = jobdataeyevalues(value);
  r = std::move(e.right);
  l = std::move(e.left);
}

// The columns of one page.
struct columns {
  std::string code, descrip, product, qty, eye, cost, size, opc, patient;
  std::string list, disc, nett, pricelist;
  std::string wcode, wdescrip, wqty, wdetail, wcat, wpatient, wopc, wbin, wdia, wrx, wline;
  // Adds an empty cell to every column, so that cells at the same position still belong to the
  // same printed row.
  void addgap() {
    for (std::string* s : all()) addfield(*s, "", '|');
  }
  // A new column has to be listed here too, or a gap leaves it one cell short and its later rows
  // slip. The pointers refer to this object's own members and are valid only while it lives.
  std::vector<std::string*> all() {
    return {&code, &descrip, &product, &qty, &eye, &cost, &size, &opc, &patient, &list, &disc,
            &nett, &pricelist, &wcode, &wdescrip, &wqty, &wdetail, &wcat, &wpatient, &wopc,
            &wbin, &wdia, &wrx, &wline};
  }
};

std::string signed2(int v) { return signedhundredths(v, true); }

// Sphere is written even when it is zero or missing. A zero cylinder drops its axis as well, since
// the axis has no meaning without it, and a zero addition is left out.
std::string lenstext(const StringList& job, bool right) {
  std::string r, l;
  auto side = [&](const char* name) {
    eyes(jv(job, name), r, l);
    return right ? r : l;
  };
  const std::string sph = side("Sph"), cyl = side("Cyl"), axis = side("Axis"), add = side("Add");
  std::string t = signed2(texttohundredths(sph));
  if (!cyl.empty() && texttohundredths(cyl) != 0)
    t += "/" + signed2(texttohundredths(cyl)) + "@" + axis;
  if (!add.empty() && texttohundredths(add) != 0)
    t += " " + platform::trimmed(hundredthstotext(texttohundredths(add)));
  return t;
}

std::string prismtext(const StringList& job, bool right) {
  std::string r, l;
  auto side = [&](const char* name) {
    eyes(jv(job, name), r, l);
    return right ? r : l;
  };
  std::string t = platform::trimmed(hundredthstotext(texttohundredths(side("Hprism")))) + side("Hbase") +
                  " " + platform::trimmed(hundredthstotext(texttohundredths(side("Vprism")))) +
                  side("Vbase");
  return platform::trimmed(t);
}

// The product: the description before the power text (ignoring case), or the whole one.
std::string productof(const std::string& descrip, const std::string& power) {
  if (power.empty()) return descrip;
  // posnocase counts from 1, so p - 1 is the length of the text before the match. For "+2.00" in
  // "Lens A +2.00" p is 8, and the first seven characters trim to "Lens A".
  const int p = posnocase(power, descrip);
  if (p <= 0) return descrip;
  return platform::trimmed(descrip.substr(0, static_cast<std::size_t>(p - 1)));
}

void addcustomerlines(StringList& out, const customerdefn& c, const StringList& job,
                      const tlabconfigrec& lab, const StringList* extra) {
  std::unique_ptr<tnamevaluelist> countries;
  out.Add("Customer=" + c.account);
  out.Add("Customername=" + c.name);
  out.Add("Customeradd1=" + c.address1);
  out.Add("Customeradd2=" + c.address2);
  out.Add("Customertown=" + c.town);
  out.Add("Customerpostcode=" + c.postcode);
  out.Add("Customertelephone=" + c.telephone);
  out.Add("Customerowner=" + c.owner);
  out.Add("Customercontact=" + c.contact);
  out.Add("Customerchain=" + c.chain);
  out.Add("Customerchainid=" + c.chainref);
  out.Add("Customerbuyinggroup=" + c.buyinggroup);
  out.Add("CustomerAlternate=" + c.alternateaccount);
  out.Add("CustomerCountry=" + c.countrycode);
  out.Add("CustomerCountry=" + lookupcountry(countries, c.countrycode));
  out.Add("CustomerCounty=" + c.county);
  out.Add("CustomerOEmess=" + c.OEMessage);
  out.Add("CustomerProdmess=" + c.ProductionMessage);
  out.Add("Customersalesman=" + c.salespersoncode);
  out.Add("Customermatch=" + c.match);
  std::string box = c.Deliverybox;
  // A DeliveryBox line among the extra lines takes the place of the customer's own box; extra may
  // be null.
  if (extra) {
    std::string v;
    if (findlistvalue(*extra, "DeliveryBox", v)) box = v;
  }
  out.Add("Customerbox=" + box);
  out.Add("CustomerVAT=" + c.customervat);
  out.Add("CustomerEORI=" + c.EORINum);
  out.Add("CustomerEmailInvoice=" + c.emailinvoice);
  out.Add("CustomerEmail=" + c.email);
  out.Add("CustomerAltAcc=" + c.alternateaccount);
  out.Add("CustomerCurrency=" + currencysymbol(c.currencycode));
  out.Add("CustomerSettlementphrase=" + c.Settlementphrase);
  out.Add("CustomerDropOff=" + c.DeliveryNotes);
  out.Add("CustomerContract=" + c.Contract);
  if (c.Newcustomer) out.Add("CustomerNew=New Customer");
  // Both lookups below read lists that belong to these settings, so the load has to come first.
  if (!zycommondata.customersettingsloaded) loadcustomersettings();
  out.Add("CustomerShippingGroup=" +
          findcustomersetting(c.shippinggroup, zycommondata.shippingcodelist.get()));
  out.Add("CustomerPayTermsCode=" + c.Paytermscode);
  out.Add("CustomerPayTermsCodeDescrip=" +
          findcustomersetting(c.Paytermscode, zycommondata.paymenttermscodelist.get()));
  const std::string want = jv(job, "Want");
  if (!want.empty()) out.Add("Wanteddate=" + lab.wantedmessage + " " + showdate(want, true));
}

void addlablines(StringList& out, const tlabconfigrec& lab, int page) {
  out.Add("Labname=" + lab.labname);
  out.Add("Labadd1=" + lab.labadd1);
  out.Add("Labadd2=" + lab.labadd2);
  out.Add("Labtown=" + lab.labtown);
  out.Add("Labpostcode=" + lab.labpostcode);
  out.Add("Labtele=" + lab.labtele);
  out.Add("Labfax=" + lab.labfax);
  out.Add("Labemail=" + lab.labemail);
  out.Add("Labvat=" + lab.labvat);
  out.Add("Labweb=" + lab.labweb);
  out.Add("Page=" + inttotext(page));
  // Holds the place of the page total. The closing loop of makeprintdata looks for exactly this
  // text, so the two must change together.
  out.Add("**");
}

void addpricelines(StringList& out, columns& col, const tdborderrec& order) {
  out.Add("Pricecode=" + col.code);
  out.Add("Pricedescrip=" + col.descrip);
  out.Add("Priceproduct=" + col.product);
  out.Add("Priceqty=" + col.qty);
  out.Add("Pricesize=" + col.size);
  out.Add("Pricepatient=" + col.patient);
  out.Add("PriceOPC=" + col.opc);
  out.Add("Priceeye=" + col.eye);
  out.Add("Pricecost=" + col.cost);
  // Six characters keep the date and drop the time: 2405171432 prints as 240517. An empty received
  // date stays empty.
  out.Add("Entered=" + order.EnteredDate.substr(0, 6));
  out.Add("Sent=" + order.ReceivedDate.substr(0, 6));
  out.Add("Status=" + jobstatustext(order.OrderStatus));
  out.Add("Jobnum=" + std::to_string(order.AutoJobnum));
  out.Add("PrintDate=" + showdate(todayyymmdd(), true));
  out.Add("PrintTime=" + showtime(timehhnnss()));
  // Empties the price group so that the next page starts without the rows just written; the
  // wholesale columns are cleared by addwholesalelines.
  for (std::string* s : {&col.code, &col.descrip, &col.product, &col.qty, &col.eye, &col.cost,
                         &col.size, &col.opc, &col.patient, &col.list, &col.disc, &col.nett,
                         &col.pricelist})
    s->clear();
}

void addwholesalelines(StringList& out, columns& col) {
  const std::pair<const char*, std::string*> w[] = {
      {"W-Code", &col.wcode},     {"W-Descrip", &col.wdescrip}, {"W-Qty", &col.wqty},
      {"W-Detail", &col.wdetail}, {"W-Cat", &col.wcat},         {"W-Patient", &col.wpatient},
      {"W-OPC", &col.wopc},       {"W-Bin", &col.wbin},         {"W-Dia", &col.wdia},
      {"W-Rx", &col.wrx},         {"W-Line", &col.wline}};
  for (const auto& [name, value] : w) {
    // A column of blanks is not written, but separators count as content. The column is cleared
    // either way, so nothing is carried to the next page.
    if (!platform::trimmed(*value).empty()) out.Add(std::string(name) + "=" + *value);
    value->clear();
  }
}

// Breaks the reference up in two independent ways: by its leading letters and digits, and at its
// first dash. "1234-AB12-7" gives Refernum 1234, Referelse AB12-7, ReferStore "1234 AB12" and
// ReferStore2 1234-AB.
void addreferencelines(StringList& out, const StringList& job) {
  const std::string refer = jv(job, "refer");
  std::size_t n = 0;
  while (n < refer.size() && std::isalnum(static_cast<unsigned char>(refer[n]))) ++n;
  // A reference that starts with any other character gets neither of these two lines.
  if (n > 0) {
    out.Add("Refernum=" + refer.substr(0, n));
    std::string rest = refer.substr(n);
    if (!rest.empty() && rest[0] == '-') rest.erase(0, 1);
    out.Add("Referelse=" + rest);
  }
  const auto dash = refer.find('-');
  if (dash != std::string::npos) {
    // A dash at the very end is fine: substr may start at the end of the text and gives an empty
    // second part.
    const std::string first = refer.substr(0, dash), second = refer.substr(dash + 1);
    if (!platform::trimmed(first).empty()) out.Add("ReferFirst=" + first);
    if (!platform::trimmed(second).empty()) out.Add("ReferSecond=" + second);
    out.Add("ReferStore=" + uppertext(first + " " + second.substr(0, 4)));
    // Takes the letters found within the first four characters, not the first four letters:
    // "A1B2C" gives AB.
    std::string letters;
    for (char ch : second.substr(0, 4))
      if (std::isalpha(static_cast<unsigned char>(ch))) letters += ch;
    out.Add("ReferStore2=" + uppertext(first) + "-" + uppertext(letters));
  }
  out.Add("ReferFirst15=" + refer.substr(0, 15));
  out.Add("ExternalJobnum=" + jv(job, "ExternalJobnum"));
  const std::string sundries = jv(job, "Sundries");
  if (!sundries.empty()) {
    StringList entries;
    splitnonempty(sundries, '|', entries);
    std::string d;
    for (const std::string& e : entries) {
      StringList f;
      splitline(e, f, ':');
      // The colon depends on the text so far, so blank descriptions ahead of the first filled one
      // leave no leading colon.
      d += (d.empty() ? "" : ":") + listitem(f, 1);
    }
    out.Add("Sundriesdescrip=" + d);
  }
  // Without a customer reference of its own the job prints its ordinary reference here.
  std::string cref = jv(job, "Custreference");
  out.Add("Custreference2=" + (cref.empty() ? refer : cref));
}

}  // namespace

// One list serves the whole process and makeprintdata empties it on entry, so it holds the notes
// of the latest call; read them before the next one.
StringList& printdatamessages() {
  static StringList list;
  return list;
}

namespace {

// Steps 2 to 5 of the preparation: shape, treatments, traffic.
void preparejob(StringList& job, const tdborderrec& order, const tlabconfigrec& lab) {
  StringList& notes = printdatamessages();
  // Starts as the entered diameter; the radii step below may replace it.
  setjv(job, "Shapedia", jv(job, "Dia"));
  const std::string source = jv(job, "ShapeSource");
  bool radiiread = false;
  if (!source.empty() && jv(job, "RADII").empty()) {
    // Noted before the conditions are tested, so the note also appears when no glazing file is
    // looked for.
    notes.Add("No radii " + source + " " + (lab.useglazingshape ? "TRUE" : "FALSE") + " " +
              inttotext(order.OrderStatus));
    if (source != "0" && lab.useglazingshape && order.OrderStatus < 89) {
      // The file is named after the tray, or after the job number when the order has no tray.
      std::string name = order.JobTray.empty() ? std::to_string(order.AutoJobnum) : order.JobTray;
      // The tray id is order input: it names one file inside the glazing folder, no more.
      const bool safe = !name.empty() && name != "." && name != ".." &&
                        name.find('/') == std::string::npos &&
                        name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
      if (!safe) {
        notes.Add("Glazing file name refused: " + name);
      } else {
        const std::string file = addslash(lab.glazingfolder) + name + lab.glazingext;
        notes.Add(file);
        tradiilist trace;
        if (platform::fileexists(file) && extractradiilistfromomafile(trace, file, true)) {
          const std::string jobnum = platform::trimmed(trace.loadedjobnum);
          notes.Add("Job " + jobnum + " points " + inttotext(trace.readcount()));
          // A file found by tray name may belong to another job. It is taken when it names no job
          // or names this one; the comparison is by text, so leading zeros make a mismatch.
          if (jobnum.empty() || jobnum == std::to_string(order.AutoJobnum)) {
            setjv(job, "RADII", trace.makeradiistr(true));
            radiiread = true;
          }
        }
      }
    }
  }
  // Only radii loaded from the file just above count here. Without them source "0" loses any radii
  // line, and every other source, an empty one included, shows the word Shape for both eyes.
  if (!radiiread) {
    if (source != "0") setjv(job, "Shapedia", "Shape;Shape");
    else removejv(job, "Radii");
  }

  // Empties an eye whose text is the display word for no treatment, compared in the display
  // language and without regard to case. Where that word is None, "None;Grey" loses its right
  // value and keeps Grey on the left. The line is rewritten only when something changed.
  auto blank = [&](const char* name, const std::string& word) {
    const std::string v = jv(job, name);
    if (v.empty()) return;
    std::string r, l;
    eyes(v, r, l);
    const std::string shown = displaytext(word);
    bool changed = false;
    if (!r.empty() && sametext(r, shown)) r.clear(), changed = true;
    if (!l.empty() && sametext(l, shown)) l.clear(), changed = true;
    if (changed) setjv(job, name, jobdataeyeitem(r) + ";" + jobdataeyeitem(l));
  };
  for (const char* n : {"Coat", "Tint", "UV"}) blank(n, "None");
  for (const char* n : {"Coatdesc", "Tintdesc", "UVdesc"}) blank(n, "No treatment");
  // Each eye falls back on its own to the tint description: "Brown;" requested with "Grey;Grey" as
  // tint gives Brown right and Grey left. This has to follow the blanking above, or the
  // no-treatment text would be copied in.
  const std::string req = jv(job, "Reqtintdesc");
  if (!req.empty() || !jv(job, "Tintdesc").empty()) {
    std::string r, l, tr, tl;
    eyes(req, r, l);
    eyes(jv(job, "Tintdesc"), tr, tl);
    if (r.empty()) r = tr;
    if (l.empty()) l = tl;
    setjv(job, "Reqtintdesc", jobdataeyeitem(r) + ";" + jobdataeyeitem(l));
  }
  const std::string trf = jv(job, "Trf");
  // Only the first character is looked at, and a value starting with anything but 1, 2 or 3 sets
  // no message.
  if (!trf.empty()) {
    if (trf[0] == '1') setjv(job, "Traffic", lab.TrafficNorestrictionsmess);
    else if (trf[0] == '2') setjv(job, "Traffic", lab.TrafficNotSuitablemess);
    else if (trf[0] == '3') setjv(job, "Traffic", lab.TrafficDaytimeOnlymess);
  }
}

// Runs for the first page and after each page break, so this filter keeps job data lines whose
// names start with "Total" off all pages. The Totalqty line is added directly and is not affected.
void addjoblines(StringList& out, const StringList& job) {
  for (const std::string& line : job)
    if (!startsnocase(namepart(line), "Total")) out.Add(line);
}

std::string cmpvalue(const std::string& v, bool hundredths, bool axis) {
  // Missing values stay blank, so they can be told from a measured zero.
  if (platform::trimmed(v).empty()) return std::string();
  if (axis) return inttotext(hundredths ? texttoroundint(v) : texttoroundint(v));
  // The same power can arrive in two notations: "-125" when the data counts in hundredths and
  // "-1.25" otherwise. Both become -125 here.
  const int h = hundredths ? texttoroundint(v) : texttohundredths(v);
  return platform::trimmed(hundredthstotext(h));
}

void addcomparison(StringList& out, const std::string& prefix, const std::string& data) {
  CompResDefn cmp;
  cmp.CompDecode(data);
  const TCOMPEyeRec* eyesrec[2] = {&cmp.RightEye, &cmp.LeftEye};
  // Hundredths unless the first sphere and cylinder of either eye hold a decimal point.
  bool hundredths = true;
  for (const TCOMPEyeRec* e : eyesrec) {
    // An eye with a measured sphere is judged by its measured values, any other by the DR ones.
    // One decimal point in either eye switches the notation for all values of both.
    const bool measured = !e->MSph.empty();
    const std::string s = measured ? e->MSph : e->DRSph, c = measured ? e->MCyl : e->DRCyl;
    if (s.find('.') != std::string::npos || c.find('.') != std::string::npos) hundredths = false;
  }
  for (int eye = 0; eye < 2; ++eye) {
    const TCOMPEyeRec& e = *eyesrec[eye];
    // The eye letter goes in front of the prefix, as in RCMP_MSPH or LVIS_DRAXIS.
    const std::string p = prefix.substr(0, 0) + (eye == 0 ? "R" : "L") + prefix;
    const std::pair<const char*, std::pair<const std::string*, bool>> values[] = {
        {"MSPH", {&e.MSph, false}},   {"MCYL", {&e.MCyl, false}},   {"MAXIS", {&e.MAxis, true}},
        {"MADD", {&e.MAdd, false}},   {"MPRVM", {&e.MPRVM, false}}, {"MPRVA", {&e.MPRVA, true}},
        {"DRSPH", {&e.DRSph, false}}, {"DRCYL", {&e.DRCyl, false}}, {"DRAXIS", {&e.DRAxis, true}},
        {"NRSPH", {&e.NRSph, false}}, {"NRCYL", {&e.NRCyl, false}}, {"NRAXIS", {&e.NRAxis, true}}};
    // Every axis is a whole number, on both eyes.
    for (const auto& [name, v] : values)
      out.Add(p + name + "=" + cmpvalue(*v.first, hundredths, v.second));
  }
}

// Writes the job data and the values derived from it. The derived lines appear once per printout,
// while addjoblines repeats the job data itself on later pages.
void addfirstpage(StringList& out, const StringList& job, const tdborderrec& order,
                  const tdbjobsrec& jobs, const tlabconfigrec& lab) {
  addjoblines(out, job);
  std::string r, l;
  std::string sph[2], cyl[2], axis[2];
  eyes(jv(job, "Sph"), sph[0], sph[1]);
  eyes(jv(job, "Cyl"), cyl[0], cyl[1]);
  eyes(jv(job, "Axis"), axis[0], axis[1]);
  for (int e = 0; e < 2; ++e) {
    const std::string eye = e == 0 ? "R" : "L";
    for (char form : {'+', '-'}) {
      // Read afresh for each form because transposecyl changes its arguments. Sphere 2.00,
      // cylinder -1.00, axis 90 becomes sphere 1.00, cylinder 1.00, axis 180 in the plus form and
      // stays as it is in the minus form.
      int s = texttohundredths(sph[e]), c = texttohundredths(cyl[e]), a = texttoroundint(axis[e]);
      transposecyl(s, c, a, form);
      const std::string f(1, form);
      out.Add(eye + "SPH" + f + "=" + platform::trimmed(hundredthstotext(s)));
      out.Add(eye + "CYL" + f + "=" + platform::trimmed(hundredthstotext(c)));
      out.Add(eye + "AXIS" + f + "=" + inttotext(a));
    }
  }
  std::string sup[2];
  eyes(jv(job, "Sup"), sup[0], sup[1]);
  // A value without ";" leaves the left eye empty, which route would read as made in house, so a
  // single value is applied to both eyes.
  if (jv(job, "Sup").find(';') == std::string::npos) sup[1] = sup[0];
  auto route = [&](const std::string& s) {
    if (sametext(s, "Stock")) return lab.Finishedmess;
    if (s.empty()) return lab.Inhousemess;
    return lab.Orderedinmess;
  };
  out.Add("ROUTE=" + route(sup[0]) + ";" + route(sup[1]));
  std::string pd[2], npd[2];
  eyes(jv(job, "PD"), pd[0], pd[1]);
  eyes(jv(job, "NEARPD"), npd[0], npd[1]);
  for (int e = 0; e < 2; ++e) {
    if (pd[e].empty() || npd[e].empty()) continue;
    const int d = binoculartomonopd(texttohundredths(pd[e])) -
                  binoculartomonopd(texttohundredths(npd[e]));
    // The limits are hundredths: a difference above 0 and up to 10.00 is printed. A near distance
    // equal to or larger than the far one gives no line.
    if (d > 0 && d <= 1000)
      out.Add(std::string(e == 0 ? "R" : "L") + "INSET=" + platform::trimmed(hundredthstotext(d)));
  }
  const std::string frameb = jv(job, "Frameb");
  if (!frameb.empty()) {
    const int b = texttohundredths(frameb);
    std::string ht[2], dir[2], box[2];
    eyes(jv(job, "Height"), ht[0], ht[1]);
    eyes(jv(job, "HtDir"), dir[0], dir[1]);
    eyes(jv(job, "Boxht"), box[0], box[1]);
    // A box height given for the eye wins, then a height with direction code 3 is used as it
    // stands. Other codes are converted with the frame depth b, which is why the whole block
    // depends on Frameb.
    auto rim = [&](int e) -> std::string {
      if (!box[e].empty()) return box[e];
      if (ht[e].empty()) return std::string();
      const int code = texttoint(dir[e]);
      if (code == 3) return ht[e];
      return platform::trimmed(hundredthstotext(makeboxht(code, texttohundredths(ht[e]), b)));
    };
    const std::string rr = rim(0);
    std::string lr;
    if (ht[0] == ht[1] && dir[0] == dir[1]) lr = rr;
    else lr = rim(1);
    if (!rr.empty()) out.Add("RRIMHT=" + rr);
    if (!lr.empty()) out.Add("LRIMHT=" + lr);
  }
  const std::string ocht = jv(job, "OCHtDir");
  if (!ocht.empty()) {
    eyes(ocht, r, l);
    if (!r.empty()) out.Add("ROChtDirDesc=" + ochtdirstr(texttoint(r)));
    if (!l.empty()) out.Add("LOChtDirDesc=" + ochtdirstr(texttoint(l)));
  }
  const std::string tray = jv(job, "tray");
  if (!tray.empty()) {
    out.Add("TRAY+=" + tray + "+");
    out.Add("TRAY-=" + tray + "-");
  }
  // Job 123456 prints 3456. The remainder is taken before the cast, so the size of the job number
  // does not matter to the int.
  out.Add("ORD4=" + fourdigits(static_cast<int>(order.AutoJobnum % 10000)));
  std::string existing;
  // Looks in the output, which already holds the job data, so a comment from the job takes
  // precedence over the EDI one.
  if (!findlistvalue(out, "COMMENT", existing)) {
    StringList comments;
    splitnonempty(jobs.CommentData, '|', comments);
    for (const std::string& c : comments) {
      const int p = posnocase("Entered EDI:", c);
      if (p > 0) {
        // The marker is 12 characters long and p counts from 1. In "x Entered EDI:late" p is 3, so
        // the text is taken from offset 14 and gives "late". The first match ends the search.
        out.Add("COMMENT=" + c.substr(static_cast<std::size_t>(p - 1) + 12));
        break;
      }
    }
  }
  const std::string cmp = jv(job, "CMP");
  if (!cmp.empty()) {
    addcomparison(out, "CMP_", cmp);
    const std::string trial = jv(job, "TrialData");
    // Trial data is printed only beside a comparison, and only when the setting allows it.
    if (zycommondata.Specifics.RuduRuriza && !trial.empty()) addcomparison(out, "VIS_", trial);
  }
  const std::string polish = jv(job, "POLISH");
  if (!polish.empty() && polish != "0") out.Add("_POLISH=POLISH");
}

}  // namespace

void makeprintdata(const std::string& filename, const tdborderrec& orderrec, tdbjobsrec& jobsrec,
                   const tlabconfigrec& labconfig, const customerdefn& customer,
                   int linesperpage, const StringList* extralines, std::string& result) {
  StringList& notes = printdatamessages();
  notes.Clear();
  // A page holds at least one line; 0 or less would make every line a page break by zero.
  if (linesperpage <= 0) linesperpage = 1;
  // The job record must belong to the order. On a mismatch the right one is fetched by order id;
  // if it is not found or the read throws, printing goes on with the record passed in and the
  // notes tell what happened.
  if (jobsrec.OrderId != orderrec.OrderId) {
    notes.Add("Order / jobsrec mismatch - reload");
    try {
      if (QZRDataModule && QZRDataModule->DBJobs &&
          QZRDataModule->DBJobs->findrecordbykey(orderrec.OrderId)) {
        QZRDataModule->DBJobs->readrecord();
        // Replaces the caller's own record, which is passed by reference.
        jobsrec = QZRDataModule->DBJobs->jobsrec;
        notes.Add("Order / jobsrec mismatch - Found in CDS");
      }
    } catch (const std::exception& e) {
      notes.Add(std::string("Reload failed: ") + e.what());
    }
  }
  StringList job;
  job.SetText(jobsrec.JobData);
  // Must come before the first page, which copies the job lines as they then stand.
  preparejob(job, orderrec, labconfig);

  StringList out;
  addfirstpage(out, job, orderrec, jobsrec, labconfig);

  const bool wholesale = jv(job, "OT") == "31";
  std::string pricedata = jobsrec.PriceData;
  // A bare line break is not empty text and would otherwise count as one price line.
  if (pricedata == "\r\n" || pricedata == "\n" || pricedata == "\r") pricedata.clear();
  StringList lines;
  splitnonempty(pricedata, '|', lines);
  columns col;
  int onpage = 0, page = 1, totalqty = 0;
  std::string firstcode, previouscode, eyechar = "R", previouseye;
  for (int j = 0; j < lines.Count(); ++j) {
    // With 20 lines per page the break comes when 19 rows are on the page. A gap row can carry the
    // count from 18 straight to 20, past the first test, and the second one then ends the page
    // once the count exceeds 20.
    if ((onpage + 1) % linesperpage == 0 || onpage > linesperpage) {
      addpricelines(out, col, orderrec);
      addwholesalelines(out, col);
      addcustomerlines(out, customer, job, labconfig, extralines);
      addlablines(out, labconfig, page);
      if (extralines) out.AddStrings(*extralines);
      out.Add("<NEWPAGE>");
      // The new page repeats the job data but not the values that addfirstpage derived from it.
      addjoblines(out, job);
      ++page;
      onpage = 0;
    }
    StringList f;
    splitline(lines[j], f, ':');
    // Counted before the padding, since it shows whether the line brought its own eye field. The
    // padding makes f[0] to f[8] valid for short lines.
    const int nfields = f.Count();
    while (f.Count() < 9) f.Add("");
    const std::string code = f[0];
    if (j == 0) firstcode = code;
    std::string lineeye;
    if (nfields > 7) {
      lineeye = f[7];
    } else {
      // Lines without an eye belong to the right eye until the first code turns up again, and to
      // the left from there on: codes A, B, A, B give R, R, L, L.
      if (j > 0 && code == firstcode) eyechar = "L";
      f.Put(7, eyechar);
      lineeye = eyechar;
    }
    const bool comment = lineeye == "O" && code == "_Comment_";
    std::string descrip = f[1], power, product;
    std::string wopc, wpatient, wdiatext, wrxtext;
    wholesaledetaildefn w;
    if (wholesale) {
      // The wholesale details are matched to price lines by position, counted from 0, whereas the
      // W-Line column prints the same position counted from 1.
      w.wholesaledecode(jv(job, "W" + inttotext(j)));
      descrip = w.indescrip.empty() ? descrip : w.indescrip;
      power = w.indetail;
      // The detail has fixed widths: two characters of diameter, then six of sphere and six of
      // cylinder. "65 +2.00 -1.00" splits into 65, +2.00 and -1.00. The length tests matter
      // because substr throws when it starts past the end.
      std::string wrx = w.indetail.size() > 2 ? w.indetail.substr(2, 20) : std::string();
      const std::string wdia = w.indetail.substr(0, std::min<std::size_t>(2, w.indetail.size()));
      // For these lenses the size column shows the diameter alone, and the power is rebuilt in two
      // cells six characters wide.
      if (w.incategory == "L" && labconfig.separatesize) {
        power = wdia;
        int s = texttohundredths(w.indetail.size() > 2 ? w.indetail.substr(2, 6) : "");
        int c = texttohundredths(w.indetail.size() > 8 ? w.indetail.substr(8, 6) : "");
        // The detail holds no axis, so a dummy goes into the transposition and its result is
        // dropped.
        int a = 0;
        if (c < 0 && labconfig.alwayspluscyl) transposecyl(s, c, a, '+');
        else if (c > 0 && labconfig.alwaysminuscyl) transposecyl(s, c, a, '-');
        wrx = padleftwith(signedhundredths(s, true), 6, ' ') + padleftwith(signedhundredths(c, true), 6, ' ');
      }
      // Searches for the full detail and not for power, which may have been cut to the diameter by
      // now.
      product = productof(descrip, w.indetail);
      // Cutting the description before the power also cuts a closing asterisk, so it is put back.
      if (!descrip.empty() && descrip.back() == '*' && (product.empty() || product.back() != '*'))
        product += "*";
      wopc = w.inopc;
      wpatient = w.inrefer;
      wdiatext = wdia;
      wrxtext = wrx;
    } else {
      // The power goes on the first line of a run for one eye. Later lines of that run stay
      // without it, except those with "Prism" in their code, which show the prism.
      if (lineeye == previouseye) {
        if (posnocase("Prism", code) > 0) power = prismtext(job, lineeye == "R");
      } else if (lineeye == "R" || lineeye == "L") {
        power = lenstext(job, lineeye == "R");
      } else if (lineeye == "F") {
        power = jv(job, "Eye") + " " + jv(job, "Dbl") + " " + jv(job, "Colourdescrip");
      }
      product = productof(descrip, power);
    }
    // Set before the line can be left out, so an excluded line still counts as part of a run.
    previouseye = lineeye;
    bool included = !(lineeye == "P" && labconfig.excludepostage);
    // Category "O" lines are kept even with a zero quantity.
    if (wholesale && labconfig.excludezeroqty && texttoint(f[2]) == 0 && w.incategory != "O")
      included = false;
    // previouscode starts empty, so a first line with a code also gets a gap above it. The gap
    // takes up a row of the page.
    if (wholesale && labconfig.gapbetweenproducts && code != previouscode &&
        !(j == 0 && code.empty())) {
      col.addgap();
      ++onpage;
    }
    previouscode = code;
    if (included) {
      // Each included line adds one cell to each column, empty where nothing applies. Skipping a
      // cell instead would shift the rows of that column against the others.
      addfield(col.code, code, '|');
      addfield(col.descrip, descrip, '|');
      addfield(col.product, product, '|');
      addfield(col.qty, comment ? "" : f[2], '|');
      addfield(col.eye, lineeye, '|');
      addfield(col.cost, comment ? "" : f[8], '|');
      addfield(col.size, power, '|');
      addfield(col.opc, comment ? "" : wopc, '|');
      addfield(col.patient, wpatient, '|');
      addfield(col.list, comment ? "" : f[3], '|');
      addfield(col.disc, comment ? "" : f[4], '|');
      addfield(col.nett, comment ? "" : f[5], '|');
      addfield(col.pricelist, comment ? "" : f[6], '|');
      if (wholesale) {
        addfield(col.wcode, w.incode, '|');
        addfield(col.wdescrip, w.indescrip, '|');
        addfield(col.wqty, w.inqty, '|');
        addfield(col.wdetail, w.indetail, '|');
        addfield(col.wcat, w.incategory, '|');
        addfield(col.wpatient, w.inrefer, '|');
        addfield(col.wopc, w.inopc, '|');
        addfield(col.wbin, w.inbin, '|');
        addfield(col.wdia, wdiatext, '|');
        addfield(col.wrx, wrxtext, '|');
        addfield(col.wline, inttotext(j + 1), '|');
      }
    }
    // Stands outside the included test, so the postage amount is written even when the postage
    // line itself is kept out of the columns.
    if (lineeye == "P") out.Add("Postage=" + floattotext(texttofloat(f[5])));
    if (lineeye != "O" && lineeye != "P" && lineeye != "V" && !comment)
      totalqty += texttoint(f[2]);
    // Lines left out take no room on the page.
    if (included) ++onpage;
  }
  addpricelines(out, col, orderrec);
  if (wholesale) addwholesalelines(out, col);
  addcustomerlines(out, customer, job, labconfig, extralines);
  addreferencelines(out, job);
  if (extralines) out.AddStrings(*extralines);
  addlablines(out, labconfig, page);
  // Page numbers were written as the pages were made, but the total is known only now; the marker
  // of every page is replaced where it stands.
  for (int i = 0; i < out.Count(); ++i)
    if (out[i] == "**") out.Put(i, "TotPages=" + inttotext(page));
  out.Add("Filename=" + filename);
  out.Add("Totalqty=" + inttotext(totalqty));
  // With a file name the result argument is left untouched.
  if (filename.empty()) result = out.Text();
  else savelist(out, filename);
}
