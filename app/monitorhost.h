// What the check pass and the alert dispatch need of the window that runs them. The window
// implements it; tests implement it without any widgets.
#pragma once

#include <string>
#include <vector>

#include "platform/inifile.h"
#include "platform/stringlist.h"

class tmonitorhost {
 public:
  virtual ~tmonitorhost() = default;

  // On-screen log: a stamped line (local date and time first) or a plain line.
  virtual void log(const std::string& text) = 0;
  virtual void logplain(const std::string& text) = 0;
  virtual bool debugging() const = 0;

  // The open configuration file (null when none is open) and the folder-list lines.
  virtual platform::IniFile* configfile() = 0;
  virtual std::vector<std::string> folderlines() const = 0;
  // The active-hours edits as shown ("06:30", or "  :  " when empty).
  virtual std::string activefromtext() const = 0;
  virtual std::string activetotext() const = 0;

  virtual void setbusy() = 0;
  virtual void unsetbusy() = 0;
  virtual void enabletimer(bool on) = 0;
  // How long the timer waits between two passes, in milliseconds.
  virtual int timerintervalms() const = 0;
  virtual bool runningonce() const = 0;
  // Closes the window once the running handler has returned.
  virtual void closedeferred() = 0;
  // Lets pending window messages run.
  virtual void processmessages() = 0;

  // Raises one alert (repeat suppression and mailing are the host's). html: the body is HTML;
  // otherwise it goes as plain text. folder: the watched folder the alert is about (empty for
  // the test alert), named when the alert cannot go.
  virtual void sendalert(const std::string& subject, const std::string& historytag,
                         const platform::StringList& bodylist, const std::string& toemail,
                         bool html = false, const std::string& folder = "") = 0;

  // Called once at the start of every pass inside the active hours: a lab database that is
  // not open is tried again.
  virtual void checkdatabase() {}

  // The program is closing: a pass ends without waiting for anything more.
  virtual bool stopping() const { return false; }
};
