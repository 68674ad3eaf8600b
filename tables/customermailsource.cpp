/*
 * Fills a mail customer from the customer table's current record; when it returns false, the
 * caller's struct is left as it was.
 */
#include "tables/customermailsource.h"

#include "tables/zycustomer.h"
#include "tables/zydataapp.h"

bool tzycustomermailsource::currentcustomer(emailcustomerdefn& customer) {
  tzycustomer* table = zydataappassigned() ? getcustomerobj() : nullptr;
  if (!table || table->d.account.empty()) return false;
  const customerdefn& d = table->d;
  // Values go in by position, so their order matters.
  customer = {d.name,     d.address1,  d.address2, d.town,   d.county,
              d.postcode, d.telephone, d.email,    d.account};
  return true;
}

tzycustomermailsource& zycustomermailsource() {
  static tzycustomermailsource source;
  return source;
}
