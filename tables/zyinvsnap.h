// Stock snapshots `inv_snap`: one row per inventory code and period (an ISO week "W"+yy+ww or
// a calendar month "M"+yy+mm) with the quantities issued, ordered, received and rejected in
// the period and the level after its last movement. The object builds the calendar lists that
// turn days into week ids and week ids into days, makes the snapshot of one period from the
// movement table, remembers the periods made in "Snapsmade.txt", and turns the weekly rows
// into a weekly demand and a current level per code ("Weeklydemand.txt", "Weeklylevel.txt").
//
// Week ids carry the calendar year of the day, not the ISO week-numbering year: 30 December
// 2024 (ISO week 1 of 2025) is W2401. Stored keys depend on this, so it is kept.
#pragma once

#include <functional>
#include <string>

#include "base/tnamevaluelist.h"
#include "platform/stringlist.h"
#include "tables/tableprotocol.h"

class tzyinvtx;

struct invsnapdefn {
  std::string keycode;
  std::string prodcode;
  std::string period;
  int issue = 0;
  int order = 0;
  int receive = 0;
  int reject = 0;
  int adjust = 0;
  int closing = 0;
  double closecost = 0;
  std::string closedatetime;
};

struct tweeklydemandcalcdefn {
  bool usedefault = true;
  int weekstoconsider = 13;
};

class tzyinvsnap : public tzytableprotocol<tzyinvsnap, invsnapdefn> {
 public:
  static constexpr const char* zytablename = "inv_snap";
  static constexpr int keywidth = 45;
  static const zytabledesc<invsnapdefn> description;

  tzyinvsnap() = default;
  ~tzyinvsnap() override = default;

  std::string snapsfilename;
  tnamevaluelist weeknonv;  // week id -> running week number
  StringList snapsmadelist;
  StringList weeknodaylist;  // yyww=day:day:... (latest day first)
  StringList dayweeknolist;  // yymmdd=yyww
  StringList weeklydemandweekslist;
  tweeklydemandcalcdefn weeklydemandcalc;
  // Rows read per query by the weekly calculations.
  int weeklypagesize = 10000;
  // Progress of a long operation (the text makesnap also hands back); none by default.
  std::function<void(const std::string&)> onprogress;

  bool createinvsnaptable(tMysqlJardatabase& db) { return createdescribed(db); }
  // Opens, widens an older layout (key column, Closing held as text), adds the product index
  // and builds the calendar lists once.
  bool openprimary(const std::string& dbname);
  bool altertable();

  std::string makekey();
  [[nodiscard]] bool adddata();

  // Ids of a day "yymmdd".
  static std::string findweekid(const std::string& ayymmdd);
  static std::string findmonthid(const std::string& ayymmdd);
  // Monday of the week id as "yymmdd"; today for an id that names no week.
  static std::string startofweekid(const std::string& aweekid);
  // The ISO week number (1-53) of a date.
  static int isoweekno(TDateTime date);

  // Builds weeknodaylist, dayweeknolist and weeknonv around the year of today.
  void buildcalendar();

  // The snapshot of one period; progresslab follows the work. False only when something
  // raised.
  bool makesnap(tzyinvtx& invtx, const std::string& aweekid, std::string& progresslab);

  int loadscope(const std::string& ascope);
  bool getlastentrybefore(const std::string& weekid);
  void findlastentryforaweek(const std::string& ayymmdd, const std::string& filterstr,
                             StringList* codelist);
  bool loadentries(const StringList& codelist, const std::string& auser);

  void loadconfig(const std::string& afolder);
  bool getconfig(const std::string& aid) const;
  void addconfig(const std::string& aid);
  // Writes the periods made; true when there was nothing to write or it was written.
  bool saveconfig();

  // Weekly demand (average issue over weekstoconsider weeks up to the end date) and level
  // (closing level of each code's latest week in 26 weeks). An empty end date is the Sunday
  // before the current week. Without a filter the list is written to the master-data folder.
  void calcweeklydemand(const std::string& afilter, const std::string& enddateyymmdd,
                        tnamevaluelist& nv, tnamevaluelist* nvissues, bool recordissues);
  void calcweeklylevel(const std::string& afilter, const std::string& enddateyymmdd,
                       tnamevaluelist& nv, std::string& lastclosingdate);
  static std::string findweeklydemandfilename();
  static std::string findweeklylevelfilename();
  // The default end date of the weekly calculations: the Sunday before today's ISO week.
  static std::string defaultweekend();

 private:
  void progress(std::string& progresslab, const std::string& text, bool pump);
  bool writesnaprow(const std::string& code, const std::string& aweekid, int issue, int order,
                    int receive, int reject, int closing, const std::string& laststamp);
  // The paged read of the weekly rows from startweek to endweek; row for each.
  bool readweekly(const std::string& afilter, const std::string& startweek,
                  const std::string& endweek, const std::function<void()>& row);
  void buildweekslist(TDateTime startdate, TDateTime enddate);
};

// Writes the lines to the file through a temporary file and a rename; false when it failed.
[[nodiscard]] bool savelistreplacing(const StringList& list, const std::string& path);
