/*
 * Builds a purchase order's print file as a list of name=value lines and reads the item lines that
 * go into it. Readpo and ReadPOs turn table rows into delimited lines through makepoitemline;
 * MakePrintfile splits such lines again and hands them to a writer that gathers one column per
 * field and puts the columns out when a page closes. Both ends rely on the same field places, so a
 * change to the encoded item line must be matched in the linefields table.
 */
#include "inventory/purchasing/poprintfile.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "base/zycommon.h"
#include "db/labconfigrec.h"
#include "inventory/purchasing/zyPO.h"
#include "inventory/zyinventory.h"
#include "jobs/QZRDataMod.h"
#include "jobs/printdata.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "tables/zycustomer.h"
#include "tables/zydataapp.h"
#include "tables/zysqltext.h"
#include "platform/sqlhelpers.h"

namespace {

// The line block: its names and the item line field each takes (-1 the stock code's
// description, -2 its product code; -3 and -4 the ordered and delivered costs).
struct linefield {
  const char* name;
  int field;
};
// Places count from 0 in the split item line, and the rows' order is the order of the names in the
// file. A new negative code also needs its own case in additem, since fieldof answers an empty
// text for a negative place.
constexpr std::array<linefield, 17> linefields = {{{"Lineno", 1},
                                                   {"Lineopc", 2},
                                                   {"Lineprodcode", 3},
                                                   {"Lineproddescrip", 4},
                                                   {"Lineqtyordered", 5},
                                                   {"Lineqtydelivered", 6},
                                                   {"Linedeliveryreference", 7},
                                                   {"Linedeliverydate", 8},
                                                   {"Linestatus", 9},
                                                   {"Linejob", 10},
                                                   {"Linesubdescrip", -1},
                                                   {"Linecomment", 12},
                                                   {"LineOrderCode", -2},
                                                   {"Linecost", 17},
                                                   {"LineItemCost", -3},
                                                   {"LineDeliveredCost", -4},
                                                   {"LineBin", 18}}};

// A place outside the line gives an empty text, so a line with fewer fields than expected prints
// blanks rather than failing.
std::string fieldof(const StringList& f, int i) { return i >= 0 && i < f.Count() ? f[i] : ""; }

// True when some line of the list names the value non-empty.
bool hasvalue(const StringList& list, const std::string& name) {
  for (const std::string& line : list) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && line.substr(0, eq) == name && eq + 1 < line.size()) return true;
  }
  return false;
}

// Collects the whole file in out. The column values belong to the open page and are emptied when
// it closes, while the page number, line count and totals run on through the order. The order
// header is held by reference and must outlive the writer.
class printfilewriter {
 public:
  printfilewriter(const poheaderdefn& h, int linesperpage)
      : h(h), linesperpage(linesperpage), src(poprintsources()) {
    // The sales job is read once, here, and its lines are kept for the header block. This comes
    // before header() looks up the delivery customer, which can move the same customer object
    // posalesjoblines takes its customer from.
    if (!h.posales.empty()) {
      StringList all;
      if (src.salesjoblines) src.salesjoblines(h.posales, linesperpage, all);
      else posalesjoblines(h.posales, linesperpage, all);
      for (const std::string& line : all) {
        if (line == "<NEWPAGE>") break;
        saleslines.Add(line);
      }
    }
  }

  void header() {
    out.Add("POnumber=" + stripleadingzeros(h.ponum, 1));
    out.Add("Date=" + h.podate);
    out.Add("Suppliercode=" + h.posupplier);
    out.Add("Status=" + (src.statustext ? src.statustext(h.postatus)
                                        : tPOObj::FindPOStatus(h.postatus)));
    out.Add("Delivery=" + h.podelivery);
    out.Add("Page=" + inttotext(page));
    tzycustomer* customers = src.customers ? src.customers : getcustomerobj();
    if (!h.podelivery.empty() && customers && customers->TableOpen &&
        customers->findkey(h.podelivery)) {
      customers->readdata();
      const customerdefn& c = customers->d;
      out.Add("DelName=" + c.name);
      out.Add("DelAdd1=" + c.address1);
      out.Add("DelAdd2=" + c.address2);
      out.Add("DelAdd3=" + c.town);
      out.Add("DelAdd4=" + c.postcode);
      out.Add("DelCounty=" + c.county);
      out.Add("DelCountryCode=" + c.countrycode);
      out.Add("DelTel=" + c.telephone);
    }
    if (!h.powanted.empty()) out.Add("Wanted=" + showdate(h.powanted, true));
    out.Add("Comment=" + h.pocomment);
    out.Add("Sales=" + h.posales);
    out.Add("Reference=" + h.poref);
    out.Add("Deliveryref=" + h.podeliverref);
    // The order's own values win: with Reference=12 already written, a Reference line of the job
    // is dropped, but after an empty Reference= the job's line is added behind it.
    for (const std::string& line : saleslines)
      if (!hasvalue(out, namepart(line))) out.Add(line);
  }

  // Adds one item to the open page's columns and to the running totals. With 10 ordered, 4
  // delivered and a cost of 2.5, LineItemCost is 25, LineDeliveredCost is 10 and the order total
  // grows by 25.
  void additem(const StringList& f) {
    const int qty = texttoint(fieldof(f, 5));
    const int delivered = texttoint(fieldof(f, 6));
    const double cost = texttofloat(fieldof(f, 17));
    for (std::size_t i = 0; i < linefields.size(); ++i) {
      std::string v;
      switch (linefields[i].field) {
        // By place, not from the end: a line whose trailing fields are empty splits into
        // fewer fields, and counting from its end would take the bin or the cost instead.
        case -1: v = fieldof(f, 19); break;
        case -2: v = fieldof(f, 20); break;
        case -3: v = floattotext(qty * cost); break;
        case -4: v = floattotext(delivered * cost); break;
        default: v = fieldof(f, linefields[i].field);
      }
      // Each column gets a call for each item, with an empty value too; leaving one out would
      // shift that column against the others.
      addfield(values[i], v, '|');
    }
    ++lines;
    totalqty += qty;
    totalcost += qty * cost;
  }

  void closepage() {
    for (std::size_t i = 0; i < linefields.size(); ++i) {
      out.Add(std::string(linefields[i].name) + "=" + values[i]);
      values[i].clear();
    }
    supplier();
    lab();
  }

  // The order matters: the open page must be written before the marker, and the number raised
  // before header() prints it.
  void newpage() {
    closepage();
    out.Add("<NEWPAGE>");
    ++page;
    header();
  }

  void totals(const std::string& filename) {
    out.Add("Lasttotallines=" + inttotext(lines));
    out.Add("Lasttotalqty=" + inttotext(totalqty));
    out.Add("Lasttotalcost=" + floattotext(totalcost));
    out.Add("Filename=" + filename);
  }

  StringList out;

 private:
  void supplier() {
    tzyposupplier* s = src.suppliers ? src.suppliers : getposupplierobj();
    if (h.posupplier.empty() || !s || !s->TableOpen || !s->findkey(uppertext(h.posupplier)))
      return;
    s->readdata();
    // The row found is checked against the order's code before use, so a near match in the table
    // does not print another supplier's address.
    if (!platform::sametext(s->d.posupp_code, h.posupplier)) return;
    const posupplierdefn& d = s->d;
    out.Add("Supplier=" + d.posupp_code);
    out.Add("Suppliername=" + d.posupp_name);
    out.Add("Supplieradd1=" + d.posupp_address1);
    out.Add("Supplieradd2=" + d.posupp_address2);
    out.Add("Suppliertown=" + d.posupp_town);
    out.Add("Supplierpostcode=" + d.posupp_postcode);
    out.Add("Suppliertelephone=" + d.posupp_phone);
    out.Add("Supplierfax=" + d.posupp_fax);
    out.Add("Supplieremail=" + d.posupp_email);
    out.Add("Suppliercounty=" + d.posupp_state);
    out.Add("Suppliercurrency=" + currencysymbol(d.poSupp_Currency));
    out.Add("SupplierAccount=" + d.poSupp_account);
    out.Add("SupplierCountry=" + d.posupp_country);
  }

  void lab() {
    const tlabconfigrec* l = src.lab ? src.lab : (QZRDataModule ? &QZRDataModule->LabConfigrec : nullptr);
    if (!l) return;
    out.Add("Labname=" + l->labname);
    out.Add("Labadd1=" + l->labadd1);
    out.Add("Labadd2=" + l->labadd2);
    out.Add("Labtown=" + l->labtown);
    out.Add("Labpostcode=" + l->labpostcode);
    out.Add("Labtele=" + l->labtele);
    out.Add("Labfax=" + l->labfax);
    out.Add("Labemail=" + l->labemail);
    out.Add("Labvat=" + l->labvat);
    out.Add("Labweb=" + l->labweb);
  }

  const poheaderdefn& h;
  int linesperpage;
  const tpoprintsources& src;
  StringList saleslines;
  std::array<std::string, linefields.size()> values;
  int page = 1;
  int lines = 0;
  int totalqty = 0;
  double totalcost = 0;
};

}  // namespace

// One object for the whole program, made at the first call; a source set through the reference
// applies until it is changed.
tpoprintsources& poprintsources() {
  static tpoprintsources sources;
  return sources;
}

tzypoheader* poheadertable() {
  tzypoheader* t = poprintsources().headers;
  return t ? t : getpoheaderobj();
}

tzypoitem* poitemtable() {
  tzypoitem* t = poprintsources().items;
  return t ? t : getpoitemobj();
}

// lines stays empty when the data module, the job or its order row cannot be found. When only the
// jobs row is missing, the print data is made with a blank one.
void posalesjoblines(const std::string& salesjob, int linesperpage, StringList& lines) {
  lines.Clear();
  TQZRDataModule* m = QZRDataModule;
  if (!m || !m->DBOrder || !m->ReadJobnum(salesjob)) return;
  TDBorder& orders = *m->DBOrder;
  if (!orders.findjobnum(texttoint64(salesjob))) return;
  orders.readrecord();
  // Copies of the rows: the print data is made from them alone, so the order being entered
  // in the program is left as it is.
  const tdborderrec order = orders.orderrec;
  tdbjobsrec jobs;
  if (m->DBJobs && m->DBJobs->readjobdataviaSQL(order.OrderId)) jobs = m->DBJobs->jobsrec;
  tzycustomer* customers = getcustomerobj();
  const customerdefn customer = customers ? customers->d : customerdefn{};
  std::string text;
  makeprintdata("", order, jobs, m->LabConfigrec, customer, linesperpage, nullptr, text);
  lines.SetText(text);
}

// Joins the row's encoded fields, description and product code with ':'. Both extra fields are
// added even when empty, which keeps their places fixed for additem.
std::string makepoitemline(const poitemdefn& item) {
  std::string line = item.poitemencode();
  std::string descrip, productcode;
  const tpoprintsources& src = poprintsources();
  if (src.stockdescription) {
    src.stockdescription(item.item_prodcode, descrip, productcode);
  } else if (auto* engine = dynamic_cast<tInvenObj*>(getinvenobj())) {
    // The data application object's stock engine, when it holds one.
    descrip = engine->MakeDescrip(item.item_prodcode);
    productcode = engine->ExtractProductcode(item.item_prodcode);
  }
  addfield(line, descrip, ':');
  addfield(line, productcode, ':');
  return line;
}

bool MakePrintfile(poheaderdefn aPOHeaderdata, const StringList& POItemlist, int linesperpage,
                   const std::string& filename) {
  // Guards the remainder below: a page length of 0 would divide by zero.
  const int perpage = std::max(1, linesperpage);
  printfilewriter w(aPOHeaderdata, perpage);
  w.header();
  // The first line decides the delimiter for the whole list, so lines in the two styles must not
  // be mixed. Lines from makepoitemline contain ':'.
  const char delimiter =
      POItemlist.Count() > 0 && POItemlist[0].find(':') != std::string::npos ? ':' : ';';
  for (int j = 0; j < POItemlist.Count(); ++j) {
    // The break comes before the item is added: with 30 lines per page, items 1 to 29 go on page 1
    // and item 30 opens page 2, which runs to item 59.
    if ((j + 1) % perpage == 0) w.newpage();
    StringList f;
    splitline(POItemlist[j], f, delimiter);
    w.additem(f);
  }
  // The last page is still open after the loop, and an empty list has one open page too; it must
  // be closed before the totals.
  w.closepage();
  w.totals(filename);
  // The temporary file sits beside the target, and a leftover is deleted first, so that its
  // presence after the save shows that this run wrote it.
  const std::string temporary = filename + ".$$$";
  (void)deletefile(temporary);
  savelistlines(w.out, temporary);
  if (!platform::fileexists(temporary)) return false;
  if (renamefile(temporary, filename) != 0) {
    (void)deletefile(temporary);
    return false;
  }
  return true;
}

bool Readpo(int Ponum, StringList& poitemlist, const StringList& linenumfilter) {
  poitemlist.Clear();
  tzypoheader* header = poheadertable();
  tzypoitem* items = poitemtable();
  if (!header || !header->TableOpen || !header->readpoheader(Ponum)) return false;
  if (items && items->TableOpen && items->getpoitems(Ponum)) {
    items->WhileNotEOF([&] {
      items->readdata();
      if (items->d.ponum != Ponum) return;
      if (linenumfilter.Count() == 0 || linenumfilter.IndexOf(inttotext(items->d.lineno)) >= 0)
        poitemlist.Add(makepoitemline(items->d));
    });
  }
  return true;
}

bool Readpo(int Ponum, StringList& poitemlist) { return Readpo(Ponum, poitemlist, StringList{}); }

bool ReadPOs(const StringList& Ponums, StringList& poitemlist) {
  poitemlist.Clear();
  std::vector<std::string> keys;
  for (const std::string& n : Ponums) {
    const std::string t = platform::trimmed(n);
    if (!t.empty()) keys.push_back(tzypoheader::makeponum(t));
  }
  tzypoitem* items = poitemtable();
  // An empty key list must stop here, because "in ()" is not valid SQL.
  if (keys.empty() || !items || !items->TableOpen) return false;
  const bool ran = zyrunsql(*items, [&](const platform::SqlConnection& c) {
    std::string in;
    for (const std::string& k : keys) in += (in.empty() ? "" : ",") + platform::sql::str(c, k);
    return "select * from " + platform::sql::ident(tzypoitem::zytablename) + " where `PONum` in (" +
           in + ")";
  });
  if (ran && items->numberofrecords() > 0) {
    items->WhileNotEOF([&] {
      items->readdata();
      poitemlist.Add(makepoitemline(items->d));
    });
  }
  return false;
}
