#include "app/alerts.h"

#include "app/monitorhost.h"
#include "base/QZRLib.h"
#include "platform/datetime.h"

namespace {

constexpr double SuppressionDays = 1.0 / 24.0;  // one hour

}  // namespace

talertdispatcher::talertdispatcher(tmonitorhost& host, platform::StringList& recentlist, talertmail& mail,
                                   bool usedb)
    : host_(host), recentlist_(recentlist), mail_(mail), usedb_(usedb) {}

bool talertdispatcher::sendalert(const std::string& subject, const std::string& historytag,
                                 const platform::StringList& bodylist, const std::string& toemail) {
  const platform::TDateTime now = platform::now();
  const int index = recentlist_.IndexOfName(historytag);
  if (index >= 0 && stamptodatetime(recentlist_.ValueFromIndex(index)) > now - SuppressionDays) return false;
  recentlist_.SetValue(historytag, datetimetostamp(now));

  mail_.findemailsettings();
  if (usedb_ && mail_.emailisconfigured()) {
    if (host_.debugging()) host_.log("Email is configured, calling Sendemail");
    talert alert{subject, historytag, bodylist, toemail};
    mail_.sendalertmail(alert, runningindebugger() ? testrecipient_ : std::string());
  } else {
    if (host_.debugging()) host_.logplain(subject);
    host_.logplain("Email not configured");
  }
  return true;
}
