// A monitor host without widgets: it records log lines, busy and timer changes, and sends
// alerts through the real dispatcher to a recording mail road.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/alerts.h"
#include "app/monitorhost.h"

namespace testsupport {

// A mail road that is configured and records what it is asked to send.
class RecordingMail : public talertmail {
 public:
  void findemailsettings() override { ++settingsreads; }
  bool emailisconfigured() override { return configured; }
  bool sendalertmail(const talert& alert, const std::string& testrecipient, std::string& reason) override {
    if (failwith.empty()) {
      sent.push_back(alert);
      testrecipients.push_back(testrecipient);
      return true;
    }
    reason = failwith;
    return false;
  }
  bool configured = true;
  std::string failwith;  // not empty: every send fails with this reason
  int settingsreads = 0;
  std::vector<talert> sent;
  std::vector<std::string> testrecipients;
};

class FakeHost : public tmonitorhost {
 public:
  explicit FakeHost(bool usedb = true)
      : dispatcher(*this, recentlist, mail, usedb) {
    recentlist.SetSorted(true);
  }

  void log(const std::string& text) override { lines.push_back("* " + text); }
  void logplain(const std::string& text) override { lines.push_back(text); }
  bool debugging() const override { return debug; }
  platform::IniFile* configfile() override { return ini.get(); }
  std::vector<std::string> folderlines() const override { return folders; }
  std::string activefromtext() const override { return from; }
  std::string activetotext() const override { return to; }
  void setbusy() override { busy = true; ++busycalls; }
  void unsetbusy() override { busy = false; }
  void enabletimer(bool on) override { timer = on; }
  int timerintervalms() const override { return interval; }
  bool runningonce() const override { return once; }
  void closedeferred() override { closed = true; }
  void processmessages() override {
    ++pumps;
    if (onprocessmessages) onprocessmessages();
  }
  void sendalert(const std::string& subject, const std::string& tag, const platform::StringList& body,
                 const std::string& email, bool html = false, const std::string& folder = "") override {
    dispatcher.sendalert(subject, tag, body, email, html, folder);
  }

  bool stopping() const override { return stop; }

  bool haslines(const std::string& text) const {
    for (const auto& l : lines)
      if (l == text) return true;
    return false;
  }

  bool debug = false;
  bool once = false;
  bool busy = false;
  int busycalls = 0;
  bool timer = true;
  int interval = 900000;  // the timer's, in milliseconds
  bool closed = false;
  bool stop = false;  // the program is closing
  int pumps = 0;                             // times window messages were let run
  std::function<void()> onprocessmessages;  // what a window message does meanwhile
  std::string from = "00:00";
  std::string to = "23:59";
  std::vector<std::string> folders;
  std::unique_ptr<platform::IniFile> ini;
  std::vector<std::string> lines;
  platform::StringList recentlist;
  RecordingMail mail;
  talertdispatcher dispatcher;
};

}  // namespace testsupport
