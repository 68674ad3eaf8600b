/*
 * Decides whether a voucher may be used on an order and under which codes its lenses and coatings
 * are priced. OpenVoucher opens the voucher and product tables, which the data application object
 * owns, and imports a waiting CSV file. LoadVoucherrules copies one voucher into Voucherdata and
 * fills the product and treatment lists. The checks then work on that shared state and leave their
 * verdict in ValidVoucher and Vouchererr. CheckLenses should come before the other checks, since
 * it can reset the verdict and its matching sets UseFirstProduct, which Checkdates reads.
 */
#include "services/zyvoucher.h"

#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "base/zycommon.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "db/sqlexport.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/textcodec.h"
#include "platform/userprompt.h"
#include "services/priceline.h"
#include "tables/zydataapp.h"

namespace fs = std::filesystem;

namespace {

zydataapp* app() { return globalzydataapp; }

void warn(const std::string& text) {
  platform::userprompt().showmessage(platform::MessageKind::Warning, "", text);
}

// Lists used side by side can differ in length; an index past the end reads as empty.
std::string entry(const StringList& list, int i) { return i < list.Count() ? list[i] : std::string(); }

}  // namespace

void tVoucherObj::OpenVoucher(const std::string& userid) {
  Voucheruser = userid;
  if (zydataapp* a = app()) {
    if (!a->vouchertableobj)
      Voucher = a->opengrouptable(a->vouchertableobj, &tzyvoucher::createvouchertable,
                                  &tzyvoucher::openprimary);
    // The product table is opened only once the voucher table is, and Voucheropened needs both.
    if (Voucher && !a->vouchprodobj)
      Products = a->opengrouptable(a->vouchprodobj, &tzyvouchproducts::createvouchproductstable,
                                   &tzyvouchproducts::opentable);
  }
  Voucheropened = Voucher && Products;
  if (Voucheropened) AutoImportVoucher("");
}

void tVoucherObj::CloseVoucher() {
  zydataapp* a = app();
  // The flags limit closing to the tables this object recorded as opened.
  if (Voucher && a) zydataapp::closegrouptable(a->vouchertableobj);
  if (Products && a) zydataapp::closegrouptable(a->vouchprodobj);
  Voucher = Products = Voucheropened = false;
}

// Flushes the second table even when the first fails. A table that is not open does not count as a
// failure, but a missing data application object does.
bool tVoucherObj::flush() {
  zydataapp* a = app();
  if (!a) return false;
  bool ok = true;
  if (a->vouchertableobj && !a->vouchertableobj->forceflush()) ok = false;
  if (a->vouchprodobj && !a->vouchprodobj->forceflush()) ok = false;
  return ok;
}

void tVoucherObj::AutoImportVoucher(const std::string& filename) {
  zydataapp* a = app();
  tzyvoucher* table = a ? a->vouchertableobj.get() : nullptr;
  if (!table || !table->TableOpen) return;
  const std::string name =
      filename.empty() ? addslash(zyfilesfolder) + "vouchers/" + table->tablename + ".csv" : filename;
  std::error_code ec;
  // No waiting file is the normal case, so it gives no warning.
  if (!fs::is_regular_file(name, ec)) return;
  StringList lines;
  readtextlist(lines, name);
  if (lines.Empty()) {
    warn("Cannot load " + name);
    return;
  }
  // The system's list separator is the starting value; the lines themselves may then decide
  // otherwise.
  char delimiter = localelistsep;
  detectdelimiter(lines, delimiter);
  StringList fields;
  splitline(lines[0], fields, delimiter);
  // The first line must have exactly the table's number of columns before anything is loaded.
  if (fields.Count() == tzyvoucher::currentcolumns) {
    if (!LoadfromCSV(*table, name, 'G')) warn("Cannot load " + name);
  } else {
    warn("Incorrect number of columns");
  }
  // Reached after a failed load as well, so a file with the wrong columns is archived and warned
  // about once, not at each opening. The date and time in the name keep successive imports apart.
  const fs::path file(name);
  const fs::path archive = file.parent_path() / "Voucherarc";
  fs::create_directories(archive, ec);
  const TDateTime now = platform::now();
  const std::string archived = (archive / (file.stem().string() + "_" + datetoyymmdd(now) +
                                           timetotext("", now) + ".csv"))
                                   .string();
  // A file left in place would be loaded again on the next import.
  if (movefile(name, archived) != 0) warn("Cannot archive " + name);
  (void)deleteoldfiles(archive.string(), "*.csv", 93);
}

void tVoucherObj::LoadVoucherrules(const std::string& aVoucher) {
  // The same voucher again reuses the row in memory and only resets the verdict, so changes made
  // to the table since then are not picked up here.
  if (!Voucherdata.code.empty() && Voucherdata.code == aVoucher) {
    ValidVoucher = true;
    Vouchererr = 0;
    return;
  }
  zydataapp* a = app();
  tzyvoucher* table = a ? a->vouchertableobj.get() : nullptr;
  // An unknown voucher is marked invalid, but Voucherdata and Vouchererr keep their earlier
  // values.
  if (!table || !table->getvoucherdata(aVoucher)) {
    ValidVoucher = false;
    return;
  }
  Voucherdata = table->d;
  ValidVoucher = true;
  Vouchererr = 0;
  // The lists belong to both groups: a change of either reloads them.
  if (!productsread_ || ProductLoaded != Voucherdata.Products1 ||
      product2loaded_ != Voucherdata.Products2)
    LoadProducts();
  // Remembering the two groups lets the next voucher with the same groups keep the lists.
  // productsread_ is needed because two empty group names would otherwise look already loaded.
  ProductLoaded = Voucherdata.Products1;
  product2loaded_ = Voucherdata.Products2;
  productsread_ = true;
}

// Appends the rows of one product group, starting at the first row found for the key and stopping
// at the first row whose code no longer matches it. This relies on the rows of a group being next
// to each other in key order.
void tVoucherObj::readgroup(const std::string& key, StringList& products, StringList& treatments,
                            bool first) {
  zydataapp* a = app();
  tzyvouchproducts* t = a ? a->vouchprodobj.get() : nullptr;
  if (!t || !t->TableOpen || key.empty()) return;
  t->setkeys(key);
  if (!t->searchkey() || t->numberofrecords() == 0) return;
  do {
    t->readdata();
    if (!samestart(t->d.Applicablecode, key)) break;
    // Products and treatments grow together, so an index in one list belongs to the same index in
    // the other.
    products.Add(t->d.Productcode);
    treatments.Add(t->d.Treatment);
    if (first) {
      // Only the first group supplies alternative codes. They join products2 with the treatment of
      // the product they stand beside.
      if (!t->d.Altcode.empty()) {
        products2.Add(t->d.Altcode);
        treatments2.Add(t->d.Treatment);
      }
      if (samestart(t->d.Productcode, "P:")) PackageVoucher = true;
    }
  } while (t->gotonext());
}

void tVoucherObj::LoadProducts() {
  products1.Clear();
  treatments1.Clear();
  products2.Clear();
  treatments2.Clear();
  PackageVoucher = false;
  // The second group is read first, so its rows come before the alternatives that the first group
  // adds to products2.
  if (!Voucherdata.Products2.empty()) readgroup(Voucherdata.Products2, products2, treatments2, false);
  // A code starting with "*" is kept as the only entry instead of being looked up as a group; the
  // blank treatment keeps the two lists the same length.
  if (firstchar(Voucherdata.Products1) == u'*') {
    products1.Add(Voucherdata.Products1);
    treatments1.Add("");
    return;
  }
  readgroup(Voucherdata.Products1, products1, treatments1, true);
}

// Searches up to two lists for the lens, by code or by attribute, and sets pricecode only on a
// match. It returns ValidVoucher, not whether the lens matched, so an earlier refusal still gives
// false.
bool tVoucherObj::lensmatch(const std::string& lenscode, const lens_detaildefn& lens,
                            std::string& pricecode, const StringList& ordertreatments) {
  UseFirstProduct = true;
  const bool action1 = Voucherdata.Actiontype == "1";
  const bool action3 = Voucherdata.Actiontype == "3";
  // Action "1" searches products2 in the first pass when it has entries. A match there still
  // counts as the first product until the repeatable rule below.
  const StringList& list = (action1 && !products2.Empty()) ? products2 : products1;
  const StringList& treat = (action1 && !products2.Empty()) ? treatments2 : treatments1;
  // An entry such as "M:Glass" stands for all lenses whose material is Glass, in any letter case.
  // C, D and S compare colour, design and style in the same way; another letter, such as the P of
  // a package, matches no lens.
  auto attributematch = [&](const std::string& e) {
    if (e.size() < 2 || e[1] != ':') return false;
    const std::string value = e.substr(2);
    switch (e[0]) {
      case 'C': case 'c': return platform::sametext(value, lens.incolour);
      case 'D': case 'd': return platform::sametext(value, lens.indesign);
      case 'M': case 'm': return platform::sametext(value, lens.inmaterial);
      case 'S': case 's': return platform::sametext(value, lens.instyle);
      default: return false;
    }
  };
  // A blank treatment asks for nothing; otherwise one of the order's coat, tint or UV codes must
  // equal it.
  auto treatmentok = [&](const StringList& t, int i) {
    const std::string need = entry(t, i);
    return need.empty() || ordertreatments.IndexOf(need) >= 0;
  };
  // For action "3" or an attribute match, a non-empty entry of products2 at the same index becomes
  // the price code. In other cases the lens is priced under its own code.
  auto price = [&](int i, bool attribute) {
    const std::string alt = entry(products2, i);
    pricecode = ((action3 || attribute) && !alt.empty()) ? alt : lenscode;
  };
  bool examined = false, matched = false;
  // A repeatable voucher with action "3" skips this pass, so it can match only in products2.
  if (!(action3 && Voucherdata.repeatablevoucher())) {
    for (int i = 0; i < list.Count() && !matched; ++i) {
      examined = true;
      const std::string& e = list[i];
      const bool attribute = attributematch(e);
      if ((platform::sametext(e, lenscode) || attribute) && treatmentok(treat, i)) {
        matched = true;
        price(i, attribute);
      }
    }
  }
  if (!matched && !products2.Empty()) {
    for (int i = 0; i < products2.Count() && !matched; ++i) {
      examined = true;
      const std::string& e = products2[i];
      const bool isattribute = e.size() >= 2 && e[1] == ':';
      const bool hit = isattribute ? attributematch(e) : platform::sametext(e, lenscode);
      if (hit && treatmentok(treatments2, i)) {
        matched = true;
        price(i, isattribute);
        UseFirstProduct = false;
      }
    }
  }
  // A match on this lens lifts an earlier "Invalid Product", but only while the voucher is still
  // valid.
  if (matched && Vouchererr == 1 && ValidVoucher) Vouchererr = 0;
  // With nothing to compare against, the lens is not refused.
  if (examined && !matched) refuse(1);
  // Repeatable vouchers of these two actions count as second-product use, which exempts them from
  // the used-order test below.
  if (Voucherdata.repeatablevoucher() && (Voucherdata.Actiontype == "1" || Voucherdata.Actiontype == "2"))
    UseFirstProduct = false;
  if (matched && ValidVoucher) {
    if (UseFirstProduct) {
      // The order recorded for the product must be the job being amended. That job can therefore
      // keep its voucher, while a mismatch is refused as already used.
      if (Voucherdata.Order1 != AmendJobnum) refuse(4);
    } else if (!Voucherdata.repeatablevoucher() && Voucherdata.Order2 != AmendJobnum) {
      refuse(4);
    }
  }
  return ValidVoucher;
}

// Finds the code a coating is priced by: the alternative beside it in products2, or its own code.
// A coating that is not found is not refused. UseFirstProduct is set afresh, so afterwards it
// describes the coating and no longer the lens.
void tVoucherObj::coatmatch(const std::string& coatcode, std::string& pricecode) {
  UseFirstProduct = true;
  bool matched = false;
  for (int i = 0; i < products1.Count() && !matched; ++i)
    if (platform::sametext(products1[i], coatcode)) {
      matched = true;
      const std::string alt = entry(products2, i);
      pricecode = alt.empty() ? coatcode : alt;
    }
  if (!matched && !products2.Empty())
    for (int i = 0; i < products2.Count() && !matched; ++i)
      if (platform::sametext(products2[i], coatcode)) {
        matched = true;
        pricecode = coatcode;
        UseFirstProduct = false;
      }
  // Unlike a lens match, this also makes the voucher valid again, so a coating can rescue an order
  // whose lens was refused as an invalid product.
  if (matched && Vouchererr == 1) {
    ValidVoucher = true;
    Vouchererr = 0;
  }
}

void tVoucherObj::CheckLenses(tQZRDatadefn& q) {
  // These vouchers do not depend on single lenses. The verdict is reset here, so a refusal made
  // before this call is lost.
  if (Voucherdata.allordervoucher() || PackageVoucher) {
    ValidVoucher = true;
    Vouchererr = 0;
    return;
  }
  if (!q.dataobj) return;
  tdataobj& cat = *q.dataobj;
  const tInputdefn& inp = q.inp;
  if (!inp.rlenscode.empty()) {
    (void)cat.Readlensdata(inp.rlenscode, *cat.RLensData, true);
    RLenstoprice.clear();
    RCoattoprice.clear();
    const StringList treatments{inp.rcoatcode, inp.rtintcode, inp.ruvcode};
    const bool ok = lensmatch(inp.rlenscode, *cat.RLensData, RLenstoprice, treatments);
    // The coating is looked up when the lens passed and a coating was ordered, or when the lens
    // failed under action "3", where the coating alone may qualify.
    if ((ok && !q.nullcode(inp.rcoatcode)) || (!ok && Voucherdata.Actiontype == "3"))
      coatmatch(inp.rcoatcode, RCoattoprice);
  }
  // Once the right eye has been refused, the left is not examined.
  if (!inp.llenscode.empty() && ValidVoucher) {
    if (inp.llenscode != inp.rlenscode) {
      (void)cat.Readlensdata(inp.llenscode, *cat.LLensdata, true);
      LLenstoprice.clear();
      const StringList treatments{inp.lcoatcode, inp.ltintcode, inp.luvcode};
      if (lensmatch(inp.llenscode, *cat.LLensdata, LLenstoprice, treatments) &&
          !q.nullcode(inp.lcoatcode))
        coatmatch(inp.lcoatcode, LCoattoprice);
    } else {
      // The same lens in both eyes takes over the right eye's result without a second search; the
      // coating's price code is shared only when the coatings are equal too.
      LLenstoprice = RLenstoprice;
      if (inp.lcoatcode == inp.rcoatcode) LCoattoprice = RCoattoprice;
    }
  }
}

void tVoucherObj::Checkdates() {
  const std::string today = datetoyymmdd(platform::now());
  // Dates are compared as text, which works while both sides have the same year-first form:
  // "250131" sorts before "250201". The start and end days themselves are still valid.
  if (!Voucherdata.Startdate.empty() && Voucherdata.Startdate > today) Vouchererr = 5;
  if (!Voucherdata.Enddate.empty() && Voucherdata.Enddate < today) Vouchererr = 2;
  // Skipped when the voucher is already invalid, so the earlier reason is not replaced by "already
  // used".
  if (!Voucherdata.repeatablevoucher() && ValidVoucher) {
    const int slot = UseFirstProduct ? Voucherdata.Order1 : Voucherdata.Order2;
    if (slot != AmendJobnum) refuse(4);
  }
  // The date tests set only the number; this turns any pending error into an invalid voucher.
  if (Vouchererr != 0) ValidVoucher = false;
}

void tVoucherObj::CheckCustomer(tQZRDatadefn& q) {
  // Only an empty account or "0" leaves the voucher open to every customer; any other account
  // must be the order's, compared as trimmed text without regard to case.
  const std::string account = platform::trimmed(Voucherdata.Account);
  if (account.empty() || account == "0") return;
  if (!platform::sametext(account, platform::trimmed(q.inp.cusno))) refuse(3);
}

// Looks through the price lines marked 'V' from the last to the first; one package of the voucher
// is enough. A line with code "PK1" matches the product entry "P:PK1". An empty price list leaves
// the verdict unchanged.
void tVoucherObj::CheckPackage(const StringList& priceslist) {
  if (priceslist.Empty()) return;
  bool seen = false;
  for (int i = priceslist.Count() - 1; i >= 0; --i) {
    pricelinedefn line;
    line.pricelinedecode(priceslist[i]);
    if (line.eyechar != 'V') continue;
    seen = true;
    if (products1.IndexOf("P:" + line.acode) >= 0) return;
  }
  // 11 means packages were priced but none belongs to the voucher; 12 means no package was priced
  // at all.
  refuse(seen ? 11 : 12);
}

// Resets the voucher and its verdict between orders. The product lists and the remembered group
// names stay, so a following voucher with the same groups need not read them again.
void tVoucherObj::Clear() {
  Vouchercode.clear();
  RCoattoprice.clear();
  LCoattoprice.clear();
  RLenstoprice.clear();
  LLenstoprice.clear();
  ValidVoucher = UseFirstProduct = voucherapplied = false;
  Vouchererr = 0;
  Sourcevalue = Vouchervalue = 0;
  Voucherdata.clear();
}

void tVoucherObj::Errormessage(std::string& text) const {
  static const char* const messages[] = {"",
                                         "Invalid Product",
                                         "Voucher Expired",
                                         "Voucher assigned to another account",
                                         "Voucher already used",
                                         "Voucher not ready for use",
                                         "First order not located",
                                         "Rx Mismatch with earlier order",
                                         "Lens on first order is not in voucher",
                                         "Lens on first order is a lower index",
                                         "Package data is not correctly set",
                                         "Voucher not valid for this package",
                                         "Voucher is for package orders"};
  // The error number is the position in the table, so the order of the texts matters and the upper
  // bound must grow with them. 0 gives an empty text; a number outside the table is shown as
  // digits.
  text = (Vouchererr >= 0 && Vouchererr <= 12) ? messages[Vouchererr] : inttotext(Vouchererr);
}
