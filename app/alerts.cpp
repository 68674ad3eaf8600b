/*
 * Decides whether an alert goes out and remembers it for the repeat rule. sendalert looks its tag
 * up in the recent list, holds back a repeat, then goes through recipient, database, settings and
 * mail in that order. The list is shared with its owner, so past the repeat check each way out
 * either records the tag or leaves it open for a retry.
 */
#include "app/alerts.h"

#include "app/monitorhost.h"
#include "base/QZRLib.h"
#include "platform/datetime.h"
#include "platform/textcodec.h"

namespace {

constexpr double SuppressionDays = 1.0 / 24.0;  // one hour

}  // namespace

int findrecenttag(const platform::StringList& recentlist, const std::string& tag) {
  for (int i = 0; i < recentlist.Count(); ++i) {
    const std::string& line = recentlist[i];
    // In "a=b=240131094500" the last "=" is at 3, the length of "a=b", so that tag matches and "a"
    // does not.
    const auto eq = line.rfind('=');
    if (eq != std::string::npos && eq == tag.size() && line.compare(0, eq, tag) == 0) return i;
  }
  return -1;
}

talertdispatcher::talertdispatcher(tmonitorhost& host, platform::StringList& recentlist, talertmail& mail,
                                   bool usedb)
    : host_(host), recentlist_(recentlist), mail_(mail), usedb_(usedb) {}

bool talertdispatcher::sendalert(const std::string& subject, const std::string& historytag,
                                 const platform::StringList& bodylist, const std::string& toemail, bool html,
                                 const std::string& folder) {
  const platform::TDateTime now = platform::now();
  const int index = findrecenttag(recentlist_, historytag);
  if (index >= 0) {
    const std::string& line = recentlist_[index];
    // At 10:30 a stamp of 09:45 is later than 09:30, so the alert is held back; at 10:50 it is not
    // later than 09:50 and goes on.
    if (stamptodatetime(line.substr(line.rfind('=') + 1)) > now - SuppressionDays) return false;
  }
  const auto record = [&] {
    const int at = findrecenttag(recentlist_, historytag);
    // The old line must go: findrecenttag returns the first match, and a stale stamp found there
    // would let repeats through.
    if (at >= 0) recentlist_.Delete(at);
    recentlist_.Add(historytag + "=" + datetimetostamp(now));
  };
  const std::string recipient = runningindebugger() && !testrecipient_.empty() ? testrecipient_ : toemail;

  if (platform::trimmed(recipient).empty()) {
    // No address to send to (an empty or missing Email): nothing is handed to the mail road.
    host_.logplain("Email not sent for " + (folder.empty() ? subject : folder) + ": no recipient");
    if (host_.debugging() && !folder.empty()) host_.log("Alert without a recipient: " + subject);
    record();
    return true;
  }
  std::string reason;
  if (usedb_ && !mail_.available(reason)) {
    // Not recorded: the first pass after the database is back sends it.
    host_.logplain("Email not sent to " + recipient + ": " + reason);
    return true;
  }
  // Must run before emailisconfigured, which judges the settings read here.
  mail_.findemailsettings();
  if (usedb_ && mail_.emailisconfigured()) {
    if (host_.debugging()) host_.log("Email is configured, calling Sendemail");
    talert alert{subject, historytag, bodylist, toemail, html};
    if (mail_.sendalertmail(alert, runningindebugger() ? testrecipient_ : std::string(), reason))
      record();
    else
      host_.logplain("Email not sent to " + recipient + ": " + reason);
  } else {
    if (host_.debugging()) host_.logplain(subject);
    host_.logplain("Email not configured");
    record();
  }
  // True even after a failed send: it says only that the alert was not held back.
  return true;
}
