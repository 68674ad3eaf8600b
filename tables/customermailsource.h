// The customer placeholders of the mail object ({cusname}, {cusadd1} ... {cusno}) read from the
// current record of the data application object's customer table. Install it with
//   setemailcustomersource(&zycustomermailsource());
// While no data application object (or no customer table) is open, or the record holds no
// account, there is no current customer and the placeholders become empty.
#pragma once

#include "base/mail/zyemaildata.h"

class tzycustomermailsource : public EmailCustomerSource {
 public:
  bool currentcustomer(emailcustomerdefn& customer) override;
};

// The program's one instance.
tzycustomermailsource& zycustomermailsource();
