// The working-day calculator `tzyworkday`: date questions for job planning in working days,
// on the lab's working-day calendar (tables/zyworkday.h), whose rows give each date the number
// of its working day (non-working days carry the number of the next working day). Every
// answer of the calendar is cached per date and per number, so a job list reads the calendar
// once per distinct date.
//
// On the same object: the target days of a job (from the "Target" + item + class settings,
// the treatments, extras and frame source), the outsourced manufacturers with their delay
// factors, and the planned and estimated dates of a job.
//
// The data application object makes one with the working-day table when it opens the database
// (the lab services install the maker) and frees it when it closes. "Now" is the library's
// clock (platform/datetime.h), so tests set the moment.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class tzyworkingday;
class tzysettings;
class tQZRDatadefn;

class tzyworkday {
 public:
  // Reads the target settings from settings (none: the defaults) and works on calendar (none:
  // every date is unknown to the calendar).
  tzyworkday(tzyworkingday* calendar, tzysettings* settings);
  // On the global data application object's calendar and settings.
  tzyworkday();

  tzyworkingday* calendar = nullptr;
  tzysettings* settings = nullptr;

  StringList targetdatalist;  // item + class = value (days)
  StringList primarylist;     // date = number, "-1" when the calendar lacks the date
  StringList secondarylist;   // number = date, "-1" when no date carries it
  StringList outsourcelist;   // manufacturer = "1" (outsourced) or "0"
  bool outsourcelistmade = false;
  StringList delaylist;  // manufacturer = delay factor
  StringList treatcodelist;
  bool treatcodelistmade = false;
  StringList extracodelist;
  bool extracodelistmade = false;
  StringList lastcalclist;   // explanation of the last planned or estimated date
  std::string onemonthago;   // today - 30 days, yymmdd
  std::string startofthisweek;  // the Saturday before this Sunday-to-Saturday week, yymmdd
  StringList loglist;
  int Collecttime = -1;  // hhmm
  int lensstk = 0, lensrxstd = 0, lensrxhigh = 0, lensout = 0, fullrim = 0, supra = 0,
      rimless = 0;  // hundredths of a day
  std::string ConsiderStatusForEst;

  // ---- Calendar ----
  // The date atarget working days after ain (first six characters); the date itself when the
  // calendar lacks it; "-1" when no date carries the target number; empty for a negative target.
  std::string calctargetdate(const std::string& ain, int atarget);
  // Working-day number of the second date less that of the first.
  int elapseddays(const std::string& fromdayyymmdd, const std::string& todayyymmdd);
  bool isworkingday(const std::string& ayymmdd);
  std::string getnextworkingday(const std::string& ayymmdd);
  // The date a job collected at adt is sent: after the cut-off ("hhnn") or on a non-working
  // day, the next working day.
  std::string getnextsentdate(TDateTime adt, const std::string& cutoff);
  std::string findworkingdayfor(const std::string& ayymmdd, const std::string& ahhmm,
                                const std::string& cutoff);
  // Whole calendar days from ain to the end of adays hundredths of a working day, by the daily
  // collection time.
  int calctargetdays(TDateTime ain, int adays);

  // ---- Target days ----
  // Target days of a job in hundredths of a day.
  int targetdayscalc(bool afinished, bool aoutsource, int aindex, const std::string& aglazestr,
                     char acoattype, const std::string& atintstr, double lensoverride,
                     const std::string& coatcode, const std::string& tintcode,
                     const std::string& uvcode, const std::string& sundries, int framesourcedays,
                     const std::string& outsource, int OT, const std::string& extras);
  void makeoutsourcelist(tQZRDatadefn& qzrdata);
  bool outsourcedmanuf(const std::string& amanuf, tQZRDatadefn& qzrdata);
  void maketreatcodelist();
  void makeextracodelist();
  // The days (decimal) of a target setting "Target" + item + aclass; 0 when missing.
  double targetvalue(const std::string& item, const std::string& aclass);

  // ---- Job dates ----
  std::string calcplanneddate(const std::string& aentered, const std::string& asent,
                              const std::string& areject, const std::string& atodayyymmdd,
                              int atarget, int astatuscode, char& asuffix,
                              const std::string& aattr, const std::string& version);
  std::string calcestimatedate(const std::string& aentered, const std::string& asent,
                               const std::string& areject, const std::string& atodayyymmdd,
                               int atarget, int astatuscode, char& asuffix,
                               const std::string& aattr, const std::string& version);

 private:
  std::string daynumber(const std::string& ayymmdd);  // cached; "-1" when absent
  std::string dateofnumber(int number);               // cached; "-1" when absent
  // The production estimate; false when it does not apply.
  bool productionestimate(const std::string& atoday, int astatuscode, const std::string& aattr,
                          std::string& adate);
  std::string settingvalue(const std::string& id, const std::string& defaultval);
};
