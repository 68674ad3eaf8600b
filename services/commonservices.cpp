#include "services/commonservices.h"

#include "base/zycommon.h"
#include "services/zylocalconfig.h"

void installcommonservices() {
  commonmakers.commontokens = [] { return makeheld<commontokensdefn>(); };
  commonmakers.localconfig = [] { return makeheld<zylocalconfigdefn>(); };
  installdataappservices();
}
