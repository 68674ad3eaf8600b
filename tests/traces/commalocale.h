// A user locale with a decimal comma for the length of a test.
#pragma once
#include <string>

#include "base/qzrconvert.h"
#include "platform/formatsettings.h"

namespace testsupport {

class commalocale {
 public:
  commalocale()
      : savedapp_(platform::appformatsettings().decimalseparator), savedlocale_(localedecimalsep) {
    platform::appformatsettings().decimalseparator = ",";
    localedecimalsep = ',';
  }
  ~commalocale() {
    platform::appformatsettings().decimalseparator = savedapp_;
    localedecimalsep = savedlocale_;
  }
  commalocale(const commalocale&) = delete;
  commalocale& operator=(const commalocale&) = delete;

 private:
  std::string savedapp_;
  char savedlocale_;
};

}  // namespace testsupport
