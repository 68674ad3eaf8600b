/*
 * Fills the shipping and payment-terms lists of a shared record from the settings object, one name
 * family at a time, and turns a single code into its description. The lookup works on whichever
 * list it is given and falls back to the code itself.
 */
#include "tables/zycustomersettings.h"

#include "platform/textcodec.h"
#include "tables/zydataapp.h"
#include "tables/zysettings.h"

namespace {

StringList& ensure(stringlistptr& list) {
  if (!list) list = std::make_unique<StringList>();
  return *list;
}

}  // namespace

void loadcustomersettings(zycommondatadefn& c) {
  StringList& shipcodes = ensure(c.shippingcodelist);
  StringList& shipdescrips = ensure(c.shippingdescriplist);
  StringList& paycodes = ensure(c.paymenttermscodelist);
  StringList& paydescrips = ensure(c.paymenttermsdescriplist);
  if (tzysettings* s = getsettingsobj()) {
    s->findmatchingnamevalue("_SHIP", &shipcodes, &shipdescrips);
    s->findmatchingnamevalue("_PAYTERMS", &paycodes, &paydescrips);
  }
  // Set without a settings object too: the flag says that a load was tried.
  c.customersettingsloaded = true;
}

std::string findcustomersetting(const std::string& avalue, const StringList* acodelist) {
  if (!acodelist) return avalue;
  const int i = acodelist->IndexOfName(avalue);
  if (i < 0) return avalue;
  std::string v = platform::trimmed(acodelist->ValueFromIndex(i));
  // A value "1 = Next day" gives "Next day"; one without "=" is used whole.
  const auto eq = v.find('=');
  if (eq != std::string::npos) v = platform::trimmed(v.substr(eq + 1));
  return v.empty() ? avalue : v;
}
