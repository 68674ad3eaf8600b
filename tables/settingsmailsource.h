// The settings the mail objects read (base/mail/settingssource.h), taken from the lab's
// settings table once the data application object is open. Install it with
//   setsettingssource(&zysettingssource());
// It follows the data application object: while none is open (or it holds no settings table)
// every read gives its default, and after a new openzydataapp it reads the new table.
#pragma once

#include <string>

#include "base/mail/settingssource.h"

class tzysettingssource : public SettingsSource {
 public:
  std::string findid2(const std::string& idstr, const std::string& defaultval,
                      bool& idexists) override;
};

// The program's one instance.
tzysettingssource& zysettingssource();
