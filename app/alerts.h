// Alert dispatch: an alert whose tag was sent less than an hour ago is held back; otherwise
// its tag is recorded with the time and the alert goes to the mail road, or the log says that
// mail is not configured.
#pragma once

#include <string>

#include "platform/stringlist.h"

class tmonitorhost;

struct talert {
  std::string subject;
  std::string historytag;
  platform::StringList bodylist;
  std::string toemail;
};

// The road from an alert to a mail. The program has no mail road until the lab database and
// the mail settings are part of it; then this interface is implemented over them.
class talertmail {
 public:
  virtual ~talertmail() = default;
  // Reads the mail settings (once per run; later calls do nothing).
  virtual void findemailsettings() = 0;
  virtual bool emailisconfigured() = 0;
  // Hands the alert to the mail object. testrecipient, when not empty, replaces the alert's
  // recipient while the program runs under a debugger.
  virtual void sendalertmail(const talert& alert, const std::string& testrecipient) = 0;
};

// No mail settings anywhere: nothing is ever configured.
class tnoalertmail : public talertmail {
 public:
  void findemailsettings() override {}
  bool emailisconfigured() override { return false; }
  void sendalertmail(const talert&, const std::string&) override {}
};

class talertdispatcher {
 public:
  // recentlist: tag=yymmddhhnnss lines of the alerts sent this run (sorted, owned by the window).
  talertdispatcher(tmonitorhost& host, platform::StringList& recentlist, talertmail& mail, bool usedb);

  // Raises one alert. False when it was held back as a repeat.
  bool sendalert(const std::string& subject, const std::string& historytag,
                 const platform::StringList& bodylist, const std::string& toemail);

  // A recipient that replaces every alert's recipient under a debugger (empty: none).
  void settestrecipient(const std::string& address) { testrecipient_ = address; }

 private:
  tmonitorhost& host_;
  platform::StringList& recentlist_;
  talertmail& mail_;
  bool usedb_;
  std::string testrecipient_;
};
