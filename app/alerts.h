// Alert dispatch: an alert whose tag was sent less than an hour ago is held back; otherwise
// it goes to the mail road, and its tag is recorded with the time once the mail was sent (or
// when no mail is configured at all), so an alert whose mail failed is tried again by the
// next pass.
#pragma once

#include <string>

#include "platform/stringlist.h"

class tmonitorhost;

struct talert {
  std::string subject;
  std::string historytag;
  platform::StringList bodylist;
  std::string toemail;
  bool html = false;  // the body is HTML; otherwise plain text whatever its lines hold
};

// The road from an alert to a mail. The program has no mail road until the lab database and
// the mail settings are part of it; then this interface is implemented over them.
class talertmail {
 public:
  virtual ~talertmail() = default;
  // False, with the reason, while the road cannot be used (the lab database is not open).
  virtual bool available(std::string& reason) { return true; }
  // Reads the mail settings (once per run, counted only when the read reached them).
  virtual void findemailsettings() = 0;
  virtual bool emailisconfigured() = 0;
  // Hands the alert to the mail object. testrecipient, when not empty, replaces the alert's
  // recipient while the program runs under a debugger. True when the mail was sent; otherwise
  // reason says why not.
  [[nodiscard]] virtual bool sendalertmail(const talert& alert, const std::string& testrecipient,
                                           std::string& reason) = 0;
};

// No mail settings anywhere: nothing is ever configured.
class tnoalertmail : public talertmail {
 public:
  void findemailsettings() override {}
  bool emailisconfigured() override { return false; }
  bool sendalertmail(const talert&, const std::string&, std::string& reason) override {
    reason = "no mail road";
    return false;
  }
};

// Index of a tag's line in the recent-alert list ("tag=yymmddhhnnss"), -1 when absent. The
// stamp follows the last "=", so a tag may itself hold "=".
int findrecenttag(const platform::StringList& recentlist, const std::string& tag);

class talertdispatcher {
 public:
  // recentlist: tag=yymmddhhnnss lines of the alerts sent this run (sorted, owned by the window).
  talertdispatcher(tmonitorhost& host, platform::StringList& recentlist, talertmail& mail, bool usedb);

  // Raises one alert. False when it was held back as a repeat. An alert without a recipient
  // cannot go: it is said so, naming the folder (or the subject when there is none), and
  // counts as sent for the repeat rule.
  bool sendalert(const std::string& subject, const std::string& historytag,
                 const platform::StringList& bodylist, const std::string& toemail, bool html = false,
                 const std::string& folder = "");

  // A recipient that replaces every alert's recipient under a debugger (empty: none).
  void settestrecipient(const std::string& address) { testrecipient_ = address; }

 private:
  tmonitorhost& host_;
  platform::StringList& recentlist_;
  talertmail& mail_;
  bool usedb_;
  std::string testrecipient_;
};
