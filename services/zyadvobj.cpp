/*
 * Manages promotion schemes in four shared tables: scheme names, their products, the customers'
 * allowances and a trail of events. OpenAdv opens them in the data application object and comes
 * first; methods that need a missing table give up. updatecustomer writes a customer's row and
 * records the changes as trail lines, which appendtrailline numbers. A scheme's price comes from
 * the separate prices table, and usage is rebuilt from the trail. Descriptions are remembered as
 * getproductdescrip meets them, and the reverse lookups know only those.
 */
#include "services/zyadvobj.h"

#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zydataapp.h"
#include "tables/zyprices.h"

namespace sql = platform::sql;

namespace {

zydataapp* app() { return globalzydataapp; }

}  // namespace

tAdvObj::tAdvObj() { usagenv.allowupdate = true; }

void tAdvObj::OpenAdv(const std::string& userid) {
  Advuser = userid;
  if (zydataapp* a = app()) {
    // The flags mark tables opened by this object, not those it found already open, because
    // CloseAdv closes by them.
    if (!a->advnameobj)
      Advname = a->opengrouptable(a->advnameobj, &tzyadvname::createadvnametable,
                                  &tzyadvname::openprimary);
    if (Advname) {
      if (!a->advbasketobj)
        AdvBasket = a->opengrouptable(a->advbasketobj, &tzyadvbasket::createadvbaskettable,
                                      &tzyadvbasket::openprimary);
      if (!a->advcustomerobj)
        Advcustomer = a->opengrouptable(
            a->advcustomerobj, &tzyadvcustomer::createadvcustomertable, &tzyadvcustomer::openprimary);
      if (!a->advtrailobj)
        Advtrail = a->opengrouptable(a->advtrailobj, &tzyadvtrail::createadvtrailtable,
                                     &tzyadvtrail::openprimary);
    }
  }
  Advopened = Advname && AdvBasket && Advcustomer && Advtrail;
}

void tAdvObj::CloseAdv() {
  zydataapp* a = app();
  // Each flag guards its own table, so all of them are reset only after the last close.
  if (Advname && a) zydataapp::closegrouptable(a->advnameobj);
  if (AdvBasket && a) zydataapp::closegrouptable(a->advbasketobj);
  if (Advcustomer && a) zydataapp::closegrouptable(a->advcustomerobj);
  if (Advtrail && a) zydataapp::closegrouptable(a->advtrailobj);
  Advname = AdvBasket = Advcustomer = Advtrail = Advopened = false;
}

bool tAdvObj::flush() {
  zydataapp* a = app();
  if (!a) return false;
  bool ok = true;
  // The casts give the four different table types one common type for the list. A failed flush
  // does not keep the later tables from being flushed.
  for (tmysqljartable* t : {static_cast<tmysqljartable*>(a->advnameobj.get()),
                            static_cast<tmysqljartable*>(a->advbasketobj.get()),
                            static_cast<tmysqljartable*>(a->advcustomerobj.get()),
                            static_cast<tmysqljartable*>(a->advtrailobj.get())})
    if (t && !t->forceflush()) ok = false;
  return ok;
}

std::int64_t tAdvObj::trailstamp() {
  // The clock is read once, so date and time cannot fall on different sides of midnight. A date of
  // 240315 and a time starting 1407 give 2403151407, which is too large for a 32-bit int.
  const TDateTime now = platform::now();
  return texttoint64(datetoyymmdd(now) + timetotext("", now).substr(0, 4));
}

// Expects the caller to have filled the other fields of t->d; only the stamp and the line number
// are set here.
bool tAdvObj::appendtrailline() {
  zydataapp* a = app();
  tzyadvtrail* t = a ? a->advtrailobj.get() : nullptr;
  if (!t) return false;
  const std::int64_t stamp = trailstamp();
  int line = lastlinenum + 1;
  // Within the same minute numbering goes on from lastlinenum without a query. A new stamp asks
  // the table first: a stored highest line of 3 gives 4.
  if (stamp != lastjobnum) {
    // The highest line another object (or an earlier run) stored for the stamp.
    line = 1;
    try {
      const auto r = a->dbobj->connection->Library().Query(
          "SELECT MAX(`Linenum`) FROM " + sql::ident(t->tablename) + " WHERE `Jobnum` = " +
          sql::num(stamp));
      if (r.RowCount() > 0) line = texttoint(r.Text(0, 0)) + 1;
    } catch (const std::exception&) {
      // When the query fails, numbering starts at 1 and the loop below searches upwards for a
      // number that is accepted.
      line = 1;
    }
    lastjobnum = stamp;
  }
  t->d.jobnum = stamp;
  // A row that is refused, for instance because its number was taken meanwhile, is cancelled and
  // tried again with the next number, at most 100 times.
  for (int tries = 0; tries < 100; ++tries, ++line) {
    t->d.linenum = line;
    if (t->adddata()) {
      lastlinenum = line;
      return true;
    }
    t->cancelupdates();
  }
  return false;
}

bool tAdvObj::Addtrailcomment(const std::string& pname, const std::string& s,
                              const std::string& Acust) {
  zydataapp* a = app();
  tzyadvtrail* t = a ? a->advtrailobj.get() : nullptr;
  if (!t) return false;
  // Clears what the previous trail row left in the shared buffer, such as its quantity or sent
  // date.
  t->cleardata();
  // The mark 'C' keeps comments out of generateusage, which reads only 'J' rows.
  t->d.trailid = u'C';
  t->d.name = pname;
  t->d.entered = datetoyymmdd(platform::now());
  t->d.comment = "[" + Advuser + "]" + s;
  t->d.customer = Acust;
  return appendtrailline();
}

void tAdvObj::getproductdescrip(char producttype, const std::string& productcode,
                                std::string& descrip) {
  descrip.clear();
  tQZRDatadefn* q = globalqzrdata;
  if (!q || !q->dataobj) return;
  tdataobj& cat = *q->dataobj;
  std::string code;
  if (producttype == 'L') {
    // The lens list is loaded on first need and kept for later calls.
    if (cat.Lensdatalist.Empty()) (void)cat.Loadlenslist();
    (void)cat.Readlensdata(productcode, lensdetail, true);
    descrip = lensdetail.indescrip;
    code = lensdetail.incode;
  } else if (producttype == 'T') {
    (void)cat.Readtreatdata(productcode, treatdetail);
    descrip = treatdetail.indescrip;
    code = treatdetail.incode;
  } else {
    return;
  }
  const std::string type(1, producttype);
  producttypelist.allowupdate = productcodelist.allowupdate = productdescriplist.allowupdate = true;
  // For a lens with code "0012" the three lists map the description to "L", the description to
  // "L0012", and "L0012" to the description. The type letter keeps a lens and a treatment with
  // equal codes apart.
  producttypelist.setnamevalue(descrip, type);
  productcodelist.setnamevalue(descrip, type + code);
  productdescriplist.setnamevalue(type + code, descrip);
}

// A description not yet met by getproductdescrip counts as a lens.
char tAdvObj::getproducttype(const std::string& pdescrip) {
  if (!producttypelist.namepresent(pdescrip)) return 'L';
  const std::string v = producttypelist.getvalue(pdescrip);
  return v.empty() ? 'L' : v[0];
}

// The code found includes the leading type letter, which is the form updatebasket takes.
void tAdvObj::getproductcode(const std::string& pdescrip, std::string& result) {
  result = productcodelist.namepresent(pdescrip) ? productcodelist.getvalue(pdescrip) : "";
}

void tAdvObj::getdescrip(const std::string& pcode, std::string& result) {
  result = productdescriplist.namepresent(pcode) ? productdescriplist.getvalue(pcode) : "";
}

std::string tAdvObj::promopricecode(const std::string& code) {
  std::string c = code;
  // Padding comes before the prefix, as a code with "P" is no longer numeric: "12" becomes "0012"
  // and then "P0012", while "P7" stays as it is. An empty code gives "P".
  if (numericnotempty(c)) c = fourdigits(texttoint(c));
  if (firstchar(c) != u'P') c = "P" + c;
  return c;
}

void tAdvObj::loadpromoprices(const std::string& promopricecode_,
                              const std::string& promotreatpricecode) {
  tzyprices* prices = zydataappassigned() ? getpricesobj() : nullptr;
  if (!prices) return;
  prices->repeatlastsql = true;
  // Tested before conversion, because promopricecode would turn an empty code into "P". The rows
  // found stay in the prices object, where getpriceforpromo walks them.
  if (!promotreatpricecode.empty()) {
    StringList codes;
    codes.Add(promopricecode(promopricecode_));
    codes.Add(promopricecode(promotreatpricecode));
    (void)prices->findpricesforpricelists(codes);
  } else {
    (void)prices->findpricesforcustomerproduct(promopricecode(promopricecode_), "");
  }
}

double tAdvObj::getpriceforpromo(const std::string& promoname) {
  zydataapp* a = app();
  tzyadvname* names = a ? a->advnameobj.get() : nullptr;
  if (!names) return 0;
  // The names buffer doubles as a cache of one scheme: asking for the same name again does not
  // read its row again.
  if (names->d.name != promoname) {
    names->cleardata();
    names->d.name = promoname;
    if (!names->getself()) {
      names->cleardata();  // an unknown scheme leaves no name behind
      return 0;
    }
    names->readdata();
  }
  // The stored name must equal the requested one exactly, including case; otherwise the price is
  // 0.
  if (names->d.name != promoname) return 0;
  loadpromoprices(names->d.pricelist, names->d.treatpricelist);
  tzyprices* prices = getpricesobj();
  if (!prices) return 0;
  double result = 0;
  if (!prices->gotofirst()) return 0;
  do {
    prices->readdata();
    const double p = texttofloat(prices->d.prices);
    // The first non-zero price of a product starting with 'L' wins, so treatment rows and zero
    // prices are passed over. Without such a row the result stays 0.
    if (p != 0 && firstchar(prices->d.productid) == u'L') {
      result = p;
      break;
    }
  } while (prices->gotonext());
  return result;
}

void tAdvObj::generateusage() {
  zydataapp* a = app();
  tzyadvtrail* t = a ? a->advtrailobj.get() : nullptr;
  // Cleared before the table is checked, so a missing table or failed query leaves no old usage
  // behind.
  usagenv.clear();
  usagenv.allowupdate = true;
  if (!t) return;
  t->repeatlastsql = true;
  if (!t->runsql("select * from " + sql::ident(t->tablename) + " where `Trailid` = 'J'"))
    return;
  t->WhileNotEOF([&] {
    t->readdata();
    if (t->d.trailid != u'J') return;
    // Usage is kept per customer and scheme, under the key "customer:name".
    usagenv.addnamevalue(t->d.customer + ":" + t->d.name, t->d.qty);
  });
}

bool tAdvObj::updatecustomer(const advcustomerdefn& c, const std::string& preason,
                             bool updateused) {
  zydataapp* a = app();
  tzyadvcustomer* t = a ? a->advcustomerobj.get() : nullptr;
  tzyadvtrail* trail = a ? a->advtrailobj.get() : nullptr;
  if (!t || !trail) return false;
  t->d = c;
  bool ok = true;
  if (t->getself()) {
    t->readdata();
    // A copy is needed because t->d receives the new values before the update.
    const advcustomerdefn old = t->d;
    if (old.name != c.name || old.customer != c.customer || old.productcode != c.productcode)
      return true;
    // A trail line that fails turns the result false, but the customer row is still written.
    auto comment = [&](const std::string& s) {
      if (!Addtrailcomment(old.name, s, old.customer)) ok = false;
    };
    // A change of the allowance from 5 to 8 is recorded as "Set 5 > 8" followed by the reason.
    if (old.allowed != c.allowed)
      comment("Set " + inttotext(old.allowed) + " > " + inttotext(c.allowed) + " " + preason);
    if (updateused && old.used != c.used)
      comment("Used " + inttotext(old.used) + " > " + inttotext(c.used) + " " + preason);
    if (old.paidfor != c.paidfor) comment("Paid for > " + booltotext(c.paidfor) + " " + preason);
    if (old.startdate != c.startdate)
      comment("Start > " + showdate(c.startdate, true) + " " + preason);
    if (old.enddate != c.enddate) comment("End > " + showdate(c.enddate, true) + " " + preason);
    // readdata filled the buffer with the stored row, so the new values must go back in before
    // updatedata.
    t->d = c;
    if (!t->updatedata()) ok = false;
    return ok;
  }
  t->d = c;
  if (!t->adddata()) ok = false;
  if (!Addtrailcomment(c.name, "Add Customer:" + c.customer, c.customer)) ok = false;
  if (!Addtrailcomment(c.name, "Add Product:" + c.productcode, c.customer)) ok = false;
  if (!Addtrailcomment(c.name, "Add Set:" + inttotext(c.allowed), c.customer)) ok = false;
  // Addtrailcomment left its last comment in this buffer. In this row, entered and sent hold the
  // start and end dates, not the time of writing, and comment holds the source id.
  trail->cleardata();
  trail->d.trailid = u'M';
  trail->d.name = c.name;
  trail->d.entered = c.startdate;
  trail->d.sent = c.enddate;
  trail->d.comment = c.sourceid;
  trail->d.customer = c.customer;
  if (!appendtrailline()) ok = false;
  return ok;
}

bool tAdvObj::updatebasket(const std::string& apromo, const std::string& acode) {
  zydataapp* a = app();
  tzyadvbasket* t = a ? a->advbasketobj.get() : nullptr;
  // An empty code is refused here because the split below needs a first character, and substr(1)
  // would throw on an empty text.
  if (!t || acode.empty()) return false;
  t->cleardata();
  t->d.name = apromo;
  // The first character is the product type and the rest the code: "L0012" gives type 'L' and code
  // "0012".
  t->d.productcode = acode.substr(1);
  // The step through unsigned char keeps a byte above 127 from being sign-extended into a
  // different 16-bit character.
  t->d.producttype = static_cast<char16_t>(static_cast<unsigned char>(acode[0]));
  // A product already in the basket counts as success and is not written again.
  if (t->getself()) {
    t->readdata();
    return true;
  }
  return t->adddata();
}
