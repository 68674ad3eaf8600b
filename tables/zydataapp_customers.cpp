// The data application object's customer, price, sales and product objects: opened at
// start-up (customers after the settings they read, then the prices) and closed in the order
// of closezydatabase.
#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "tables/zydataapp.h"

namespace {

// Opens and closes the customer and price table objects that the data application object owns.
// Both open functions make a fresh object for each role, open it on the database named by dbobj
// and turn refreshonfind off, so dbobj must be set before either runs. Values from the settings
// are copied into the objects once, at opening. The close functions go through closetable, which
// skips an empty pointer, so they can run when only some tables are held.
template <class T>
void closetable(std::unique_ptr<T>& obj) {
  if (obj) {
    obj->close();
    obj.reset();
  }
}

}  // namespace

void zydataapp::opencustomertables() {
  const int minlength = texttoint(findid(settingsobj.get(), "MinAccountLength", "0"));
  customerobj = std::make_unique<tzycustomer>();
  customerobj->openprimary(dbobj->databasename);
  customerobj->refreshonfind = false;
  customerobj->mincustomerlength = minlength;
  customermatchobj = std::make_unique<tzycustomer>();
  customermatchobj->opensecondary(dbobj->databasename);
  customermatchobj->refreshonfind = false;
  customermatchobj->mincustomerlength = minlength;
}

void zydataapp::openpricetables() {
  tzysettings* settings = settingsobj.get();
  pricesobj = std::make_unique<tzyprices>();
  pricesobj->openprimary(dbobj->databasename);
  pricesobj->refreshonfind = false;
  productpricesobj = std::make_unique<tzyprices>();
  productpricesobj->opensecondary(dbobj->databasename);
  productpricesobj->refreshonfind = false;
  discountsobj = std::make_unique<tzyprices>();
  discountsobj->openprimary(dbobj->databasename);
  discountsobj->refreshonfind = false;

  pricesobj->usepowerrangedefaults = findbool(settings, "PricingDefaults", false);
  if (pricesobj->usepowerrangedefaults) {
    pricesobj->defaultmaxcyl = texttohundredths(findid(settings, "PricingDefaultsMaxcyl", ""));
    pricesobj->defaultmaxprism = texttohundredths(findid(settings, "PricingDefaultsMaxPrism", ""));
    // Defaults stay on when at least one limit is not zero: 0 and 200 keep them, 0 and 0 turn them
    // off.
    if (pricesobj->defaultmaxcyl == 0 && pricesobj->defaultmaxprism == 0)
      pricesobj->usepowerrangedefaults = false;
  }
  // Copied only after the zero check above, so both price objects hold the same final answer;
  // discountsobj is not given these values.
  productpricesobj->usepowerrangedefaults = pricesobj->usepowerrangedefaults;
  productpricesobj->defaultmaxcyl = pricesobj->defaultmaxcyl;
  productpricesobj->defaultmaxprism = pricesobj->defaultmaxprism;

  const std::string axisout = findid(settings, "AxisOutFolder", "");
  if (!axisout.empty()) {
    const std::string name = addslash(axisout) + "Price_change.txt";
    pricesobj->set_external(name, 10);
    productpricesobj->set_external(name, 10);
  }
}

void zydataapp::closecustomertables() {
  closetable(customerobj);
  closetable(customermatchobj);
}

void zydataapp::closepricetables() {
  closetable(salesobj);
  closetable(productsobj);
  closetable(pricesobj);
  closetable(productpricesobj);
  closetable(discountsobj);
  closetable(inddiscountsobj);
}

// The pointer is borrowed: it is null while no customer object is held and must not be kept past
// closecustomertables.
tzycustomer* getcustomerobj() {
  return globalzydataapp ? globalzydataapp->customerobj.get() : nullptr;
}

tzyprices* getpricesobj() { return globalzydataapp ? globalzydataapp->pricesobj.get() : nullptr; }
