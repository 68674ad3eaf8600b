#include "tables/settingsmailsource.h"

#include "base/qzrstrings.h"
#include "tables/zydataapp.h"
#include "tables/zysettings.h"

std::string tzysettingssource::findid2(const std::string& idstr, const std::string& defaultval,
                                       bool& idexists) {
  idexists = false;
  tzysettings* settings = zydataappassigned() ? getsettingsobj() : nullptr;
  if (!settings) return defaultval;
  const std::string value = settings->findid2(idstr, defaultval, idexists);
  // A row found for the key whose identifier differs is not the setting asked for.
  if (idexists && uppertext(settings->d.idfield) != uppertext(idstr)) idexists = false;
  return value;
}

tzysettingssource& zysettingssource() {
  static tzysettingssource source;
  return source;
}
