// The mail road of the monitor's alerts: the mail settings read once a run from the lab's
// settings, and each alert handed to the lab's mail object, which picks the route (web
// service, the desktop's mail program or SMTP) and keeps its own logs.
#pragma once

#include "app/alerts.h"

class tmonitorhost;
class SettingsSource;
struct zycommondatadefn;

class tdbalertmail : public talertmail {
 public:
  // settings: the lab's settings table; common: the lab's common record with the mail
  // settings and mail objects; found: the window's "settings read this run" flag.
  tdbalertmail(tmonitorhost& host, SettingsSource& settings, zycommondatadefn& common, bool& found);

  void findemailsettings() override;
  bool emailisconfigured() override;
  void sendalertmail(const talert& alert, const std::string& testrecipient) override;

 private:
  tmonitorhost& host_;
  SettingsSource& settings_;
  zycommondatadefn& common_;
  bool& found_;
};
