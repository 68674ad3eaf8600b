// The mail road of the monitor's alerts: the mail settings read once a run from the lab's
// settings, and each alert handed to the lab's mail object, which picks the route (web
// service, the desktop's mail program or SMTP) and keeps its own logs.
#pragma once

#include <functional>

#include "app/alerts.h"

class tmonitorhost;
class SettingsSource;
struct zycommondatadefn;

class tdbalertmail : public talertmail {
 public:
  // settings: the lab's settings table; common: the lab's common record with the mail
  // settings and mail objects; found: the window's "settings read this run" flag.
  tdbalertmail(tmonitorhost& host, SettingsSource& settings, zycommondatadefn& common, bool& found);

  // Whether the lab database is open, with the reason when not; installed by the window.
  // Without it the database counts as open.
  std::function<bool(std::string& reason)> database;

  bool available(std::string& reason) override;
  // Reads the settings when the database is open; the flag is set only then, so a run that
  // started without its database reads them once the database is back.
  void findemailsettings() override;
  bool emailisconfigured() override;
  bool sendalertmail(const talert& alert, const std::string& testrecipient, std::string& reason) override;

 private:
  tmonitorhost& host_;
  SettingsSource& settings_;
  zycommondatadefn& common_;
  bool& found_;
};
