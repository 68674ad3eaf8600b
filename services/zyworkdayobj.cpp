/*
 * Turns dates into working-day numbers and back, and builds on that the target days, planned dates
 * and estimated dates of jobs. A date is mapped to its number, the target is added, and the sum is
 * mapped back to a date. Answers from the calendar and the settings are kept in lists for the life
 * of the object, so later changes to either table are not seen for names already asked. Dates are
 * yymmdd text and are compared as text. Delay factors enter the target days only after
 * makeoutsourcelist has run, and each date calculation refills lastcalclist with its explanation.
 */
#include "services/zyworkdayobj.h"

#include <cmath>
#include <set>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "tables/zydataapp.h"
#include "tables/zysettings.h"
#include "tables/zyworkday.h"

namespace {

// Cuts a longer stamp down to its yymmdd part; a shorter or empty text comes back as it is,
// because substr from position 0 cannot throw.
std::string first6(const std::string& s) { return s.substr(0, 6); }

// Moves by calendar days, not working days, going through a real date so that month and year ends
// carry over.
std::string addcalendardays(const std::string& ayymmdd, int days) {
  return datetoyymmdd(yymmddtodate(first6(ayymmdd)) + days);
}

// The time of a moment as hhnnss.
std::string hhnnss(TDateTime t) {
  std::string s = timetotext("", t);
  return s;
}

}  // namespace

// Takes both tables from the global data application object, so that object must have them ready
// when this constructor runs.
tzyworkday::tzyworkday() : tzyworkday(getworkingdayobj(), getsettingsobj()) {}

tzyworkday::tzyworkday(tzyworkingday* acalendar, tzysettings* asettings)
    : calendar(acalendar), settings(asettings) {
  const TDateTime today = platform::today();
  // This and startofthisweek are fixed when the object is made; an object kept past midnight goes
  // on using the old day.
  onemonthago = datetoyymmdd(today - 30);
  startofthisweek = datetoyymmdd(today - platform::dayofweek(today));
  Collecttime = -1;
  lensstk = texttohundredths(settingvalue("TargetLensstk", "0.5"));
  lensrxstd = texttohundredths(settingvalue("TargetLensrxstd", "1.0"));
  lensrxhigh = texttohundredths(settingvalue("TargetLensrxhigh", "2.0"));
  lensout = texttohundredths(settingvalue("TargetLensout", "5.0"));
  // productionestimate reads fullrim, supra and rimless from here, where a missing setting has a
  // default of 1 or 2 days. targetvalue falls back to 0 instead.
  fullrim = texttohundredths(settingvalue("Targetfullrimrxstd", "1.0"));
  supra = texttohundredths(settingvalue("Targetsuprarxstd", "2.0"));
  rimless = texttohundredths(settingvalue("Targetrimlessrxstd", "2.0"));
  // "1" and "2" choose the two ways of productionestimate; with any other text it gives no
  // estimate and the ordinary target is used.
  ConsiderStatusForEst = settingvalue("Estimate_ConsiderStatus", "");
}

std::string tzyworkday::settingvalue(const std::string& id, const std::string& defaultval) {
  return findid(settings, id, defaultval);
}

// ---- Calendar ---------------------------------------------------------------------------------

std::string tzyworkday::daynumber(const std::string& ayymmdd) {
  const std::string date = first6(ayymmdd);
  const int i = primarylist.IndexOfName(date);
  if (i >= 0) return primarylist.ValueFromIndex(i);
  // With no calendar the number is empty and becomes "-1". That answer is cached as well, so a
  // missing date is looked up once only.
  std::string n = calendar ? calendar->findworkingday(date) : std::string();
  if (n.empty()) n = "-1";
  primarylist.Add(date + "=" + n);
  return n;
}

std::string tzyworkday::dateofnumber(int number) {
  const std::string name = inttotext(number);
  const int i = secondarylist.IndexOfName(name);
  if (i >= 0) return secondarylist.ValueFromIndex(i);
  std::string d = calendar ? calendar->finddateofworkingday(number) : std::string();
  if (d.empty()) d = "-1";
  secondarylist.Add(name + "=" + d);
  return d;
}

// The number of the date plus the target gives the number to look up: a date numbered 100 with
// target 3 gives the date of number 103. The target is in whole working days, while targetdayscalc
// returns hundredths, so a caller must convert between them.
std::string tzyworkday::calctargetdate(const std::string& ain, int atarget) {
  if (atarget < 0) return std::string();
  const std::string date = first6(ain);
  const std::string n = daynumber(date);
  if (n == "-1") return date;
  return dateofnumber(texttoint(n) + atarget);
}

// Without a calendar the answer is 0, which makes isworkingday false for every date.
int tzyworkday::elapseddays(const std::string& fromdayyymmdd, const std::string& todayyymmdd) {
  if (!calendar) return 0;
  return calendar->findworkdaysbetween(first6(fromdayyymmdd), first6(todayyymmdd));
}

// A date works when the number rises on the day after it. If Friday is 10 and Saturday to Monday
// are 11, Friday to Saturday rises by 1, while Saturday to Sunday rises by 0, so Saturday is no
// working day.
bool tzyworkday::isworkingday(const std::string& ayymmdd) {
  return elapseddays(ayymmdd, addcalendardays(ayymmdd, 1)) > 0;
}

// Non-working days share the number of the working day after them, so the working day is the last
// date with that number. From Friday 10, Saturday to Monday carry 11 and Tuesday 12, so the walk
// stops at Tuesday and returns Monday.
std::string tzyworkday::getnextworkingday(const std::string& ayymmdd) {
  (void)daynumber(ayymmdd);
  std::string result = addcalendardays(ayymmdd, 1);
  const std::string n = daynumber(result);
  // A day the calendar lacks has no number to follow, so plain tomorrow is the answer.
  if (n == "-1") return result;
  // A calendar never gives one number to more than a year of days; the bound only guards
  // against a table that does.
  std::string day = result;
  for (int i = 0; i < 366; ++i) {
    day = addcalendardays(day, 1);
    if (daynumber(day) != n) break;
    result = day;
  }
  return result;
}

std::string tzyworkday::getnextsentdate(TDateTime adt, const std::string& cutoff) {
  const std::string date = datetoyymmdd(adt);
  // Without a cut-off the day itself is returned, even when it is not a working day.
  if (cutoff.empty()) return date;
  // Text of equal length compares in time order. With cut-off "1600" a job at 16:00:00 still goes
  // the same day and one at 16:00:01 goes on the next working day.
  if (hhnnss(adt) > cutoff + "00") return getnextworkingday(date);
  if (!isworkingday(date)) return getnextworkingday(date);
  return date;
}

std::string tzyworkday::findworkingdayfor(const std::string& ayymmdd, const std::string& ahhmm,
                                          const std::string& cutoff) {
  std::string date = first6(ayymmdd);
  // A time equal to the cut-off still counts for the same day. Only the date moves here; the
  // calendar then finds the working day for it.
  if (ahhmm > cutoff) date = addcalendardays(date, 1);
  return calendar ? calendar->findworkingdayfor(date) : std::string();
}

// Works on the clock alone and does not ask the calendar. At collection time 1700 the day runs
// from c = 0.375 (09:00) to k = 0.708 (17:00). A job in at 18:00 on day D with 50 hundredths
// starts at D+1.375 and ends at D+1.875; that is past k, so it becomes D+2.5 and the result is 2.
int tzyworkday::calctargetdays(TDateTime ain, int adays) {
  // An unset time is replaced in the field itself, so later calls and readers of Collecttime see
  // 1700 too.
  if (Collecttime <= 0) Collecttime = 1700;
  const double c = (Collecttime - 800) / 2400.0;
  const double k = Collecttime / 2400.0;
  const double day = std::floor(ain);
  const double frac = ain - day;
  double s = ain;
  if (frac < c)
    s = day + c;
  else if (frac > k)
    s = day + 1 + c;
  double e = s + adays / 100.0;
  // An end after collection moves to noon of the next day; the floor below then counts that day.
  if (e - std::floor(e) > k) e = std::floor(e) + 1.5;
  const int result = static_cast<int>(std::floor(e) - day);
  auto stamp = [](TDateTime t) { return datetoyymmdd(t) + " " + timetotext(":", t); };
  loglist.Add(padfloat10(ain) + ":" + stamp(ain) + ":" + inttotext(Collecttime - 800) + ":" +
              inttotext(Collecttime) + ":" + floattotext(e) + ":" + stamp(e) + ":" +
              inttotext(result));
  return result;
}

// ---- Target days ------------------------------------------------------------------------------

double tzyworkday::targetvalue(const std::string& item, const std::string& aclass) {
  const std::string name = item + aclass;
  const int i = targetdatalist.IndexOfName(name);
  if (i >= 0) return texttofloat(targetdatalist.ValueFromIndex(i));
  const std::string value = settingvalue("Target" + name, "0");
  targetdatalist.Add(name + "=" + value);
  return texttofloat(value);
}

// Fills both lists from one search: what follows "Target" goes to treatcodelist without its
// "COAT", or to extracodelist. Names are stored in upper case because targetdayscalc looks them up
// that way.
void tzyworkday::makeextracodelist() {
  treatcodelist.Clear();
  extracodelist.Clear();
  StringList codes, values;
  if (settings) settings->findmatchingid("Target", &codes, &values);
  for (int i = 0; i < codes.Count(); ++i) {
    const std::string& rest = codes[i];
    // A blank value is left out, so that it does not replace a class value with 0.
    if (platform::trimmed(values[i]).empty()) continue;
    if (rest.size() >= 4 && uppertext(rest.substr(0, 4)) == "COAT")
      treatcodelist.Add(uppertext(rest.substr(4)) + "=" + values[i]);
    else
      extracodelist.Add(uppertext(rest) + "=" + values[i]);
  }
  extracodelistmade = true;
  treatcodelistmade = true;
}

// Rebuilds the coating list alone. targetdayscalc comes here only when the extras are marked as
// made and the treatments are not.
void tzyworkday::maketreatcodelist() {
  treatcodelist.Clear();
  StringList codes, values;
  if (settings) settings->findmatchingid("Targetcoat", &codes, &values);
  for (int i = 0; i < codes.Count(); ++i)
    if (!platform::trimmed(values[i]).empty())
      treatcodelist.Add(uppertext(codes[i]) + "=" + values[i]);
  treatcodelistmade = true;
}

// Adds up the parts in days and returns hundredths: lens 0.5, full rim 1.0 and framesourcedays 200
// give 3.5 days, so 350.
int tzyworkday::targetdayscalc(bool afinished, bool aoutsource, int aindex,
                               const std::string& aglazestr, char acoattype,
                               const std::string& atintstr, double lensoverride,
                               const std::string& coatcode, const std::string& tintcode,
                               const std::string& uvcode, const std::string& sundries,
                               int framesourcedays, const std::string& outsource, int OT,
                               const std::string& extras) {
  // Outsourcing outranks finished, and finished outranks the index; an index of exactly 1510 is
  // still "rxstd".
  std::string cls;
  if (aoutsource)
    cls = "out";
  else if (afinished)
    cls = "stk";
  else
    cls = aindex > 1510 ? "rxhigh" : "rxstd";

  double lens = targetvalue("lens", cls);
  // An override above 0 and below 61 replaces the lens days, and -1 sets them to 0. Other values
  // leave the setting in force.
  if (lensoverride > 0 && lensoverride < 61)
    lens = lensoverride;
  else if (lensoverride == -1)
    lens = 0;

  double glazing = 0;
  if (!aglazestr.empty()) {
    // A glazing text that names neither type counts as full rim, and one that names both counts as
    // rimless because that test comes last.
    std::string item = "fullrim";
    if (posnocase("supra", aglazestr) > 0) item = "supra";
    if (posnocase("rimless", aglazestr) > 0) item = "rimless";
    glazing = targetvalue(item, cls);
  }

  double coat = 0, tint = 0, uv = 0, sundry = 0, extra = 0, frame = 0;
  if (acoattype == 'U' || !uvcode.empty()) uv = targetvalue("UV", cls);
  if (acoattype == 'H') coat = targetvalue("HC", cls);
  if (acoattype == 'A') coat = targetvalue("AR", cls);
  if (!atintstr.empty() && atintstr != "No treatment") tint = targetvalue("tint", cls);

  if (!extracodelistmade) makeextracodelist();
  if (!treatcodelistmade) maketreatcodelist();

  // Leaves value untouched when the code is empty or unknown, so the class value found earlier
  // stays.
  auto codevalue = [](const StringList& list, const std::string& code, double& value) {
    if (code.empty()) return false;
    const int i = list.IndexOfName(uppertext(code));
    if (i < 0) return false;
    value = texttofloat(list.ValueFromIndex(i));
    return true;
  };

  // Days set for a single code replace those of its class. When there are no coating settings the
  // whole block is passed over, sundries and extras included.
  if (!treatcodelist.Empty()) {
    double v = 0;
    if (codevalue(treatcodelist, coatcode, v)) coat = v;
    if (codevalue(treatcodelist, tintcode, v)) tint = v;
    if (codevalue(treatcodelist, uvcode, v)) uv = v;
    // Keeps a code from counting twice. If AB has 0.5 days, sundries "AB:1" adds 0.5 and an extra
    // "ab" is then skipped. A sundry worth 0 is not recorded, so its extra can still add days.
    std::set<std::string> counted;
    StringList entries;
    splitline(sundries, entries, '|');
    for (const std::string& entry : entries) {
      StringList parts;
      splitline(entry, parts, ':');
      const std::string code = parts.Count() ? parts[0] : std::string();
      double value = 0;
      if (!codevalue(treatcodelist, code, value)) value = 0;
      sundry += value;
      if (value > 0) counted.insert(uppertext(code));
    }
    StringList extralist;
    splitline(extras, extralist, '|');
    for (const std::string& entry : extralist) {
      if (entry.empty() || counted.count(uppertext(entry))) continue;
      double value = 0;
      if (codevalue(extracodelist, entry, value)) extra += value;
    }
  }

  if (OT == 1) frame = targetvalue("FrameSendIn", "");
  if (OT == 21) frame = targetvalue("FrameSupply", "");

  double total = framesourcedays / 100.0 + lens + glazing + coat + tint + uv + sundry + extra + frame;
  loglist.Add(padfloat10(total) + ":" + padfloat10(lens) + ":" + padfloat10(glazing) + ":" +
              padfloat10(coat) + ":" + padfloat10(tint) + ":" + padfloat10(uv) + ":" +
              padfloat10(sundry) + ":" + padfloat10(frame) + ":" +
              padfloat10(framesourcedays / 100.0));

  // The weight scales the whole total: "1.2" reads as 120, so 3.5 days become 4.2. A manufacturer
  // that is not in delaylist, or has a blank weight, changes nothing.
  if (!outsource.empty()) {
    const int i = delaylist.IndexOfName(outsource);
    if (i >= 0 && !delaylist.ValueFromIndex(i).empty()) {
      const int f = texttohundredths(delaylist.ValueFromIndex(i));
      if (f != 100) total = f * total / 100.0;
    }
  }
  return static_cast<int>(std::nearbyint(total * 100.0));
}

void tzyworkday::makeoutsourcelist(tQZRDatadefn& qzrdata) {
  if (outsourcelistmade) return;
  // Set before the work, so the lists are made once. If there is no data object at that time they
  // stay empty, and outsourcedmanuf answers false for every manufacturer.
  outsourcelistmade = true;
  std::set<std::string> manufs;
  if (qzrdata.dataobj) {
    tdataobj& cat = *qzrdata.dataobj;
    if (cat.Lensdatalist.Empty()) (void)cat.Loadlenslist();
    // Starts at 1 because row 0 is not a lens. The set keeps one entry per manufacturer, so each
    // pair of settings is read once.
    for (int i = 1; i < cat.Lensdatalist.Count(); ++i) {
      lens_detaildefn lens;
      lens.lensdecode(cat.Lensdatalist[i]);
      if (!lens.inmanuf.empty()) manufs.insert(lens.inmanuf);
    }
  }
  outsourcelist.Clear();
  delaylist.Clear();
  for (const std::string& m : manufs) {
    outsourcelist.Add(m + "=" + (findbool(settings, "Outsource" + m, false) ? "1" : "0"));
    delaylist.Add(m + "=" + settingvalue("Delayweight" + m, ""));
  }
}

bool tzyworkday::outsourcedmanuf(const std::string& amanuf, tQZRDatadefn& qzrdata) {
  if (!outsourcelistmade) makeoutsourcelist(qzrdata);
  const int i = outsourcelist.IndexOfName(amanuf);
  return i >= 0 && outsourcelist.ValueFromIndex(i) == "1";
}

// ---- Job dates --------------------------------------------------------------------------------

std::string tzyworkday::calcplanneddate(const std::string& aentered, const std::string& /*asent*/,
                                        const std::string& areject,
                                        const std::string& /*atodayyymmdd*/, int atarget,
                                        int astatuscode, char& asuffix,
                                        const std::string& /*aattr*/, const std::string& version) {
  lastcalclist.Clear();
  if (astatuscode == 13) {
    asuffix = 'C';
    lastcalclist.Add("Cancelled");
    return first6(aentered);
  }
  lastcalclist.Add("In:" + aentered + "  Target days=" + inttotext(atarget));
  // A rejected job starts again from its reject date. If its version also ends in F, 4 working
  // days replace the target.
  const std::string base = areject.empty() ? first6(aentered) : first6(areject);
  const int days = (!areject.empty() && lastchar(version) == u'F') ? 4 : atarget;
  const std::string result = calctargetdate(base, days);
  lastcalclist.Add("Planned=" + result);
  asuffix = 'T';
  return result;
}

// Way "1" answers today, or one working day later after 14:00. Way "2" serves statuses 51 to 60
// and takes the days from the frame type, where C outranks D. Rimless 200 plus 100 for the
// afternoon is 300, so 3 days; the division drops any part of a day.
bool tzyworkday::productionestimate(const std::string& atoday, int astatuscode,
                                    const std::string& aattr, std::string& adate) {
  const bool afternoon = hhnnss(platform::now()) > "140000";
  if (ConsiderStatusForEst == "1") {
    adate = calctargetdate(atoday, afternoon ? 1 : 0);
    return true;
  }
  if (ConsiderStatusForEst != "2") return false;
  adate.clear();
  if (astatuscode < 51 || astatuscode > 60) return false;
  int days = fullrim;
  if (aattr.find('D') != std::string::npos) days = supra;
  if (aattr.find('C') != std::string::npos) days = rimless;
  if (afternoon) days += 100;
  adate = calctargetdate(atoday, days / 100);
  return true;
}

// Cancelled and sent jobs return at once with their own date. Otherwise a target is found, then
// compared with the earliest date still possible. The suffix tells the outcome: C cancelled, S
// sent, T target kept, A date revised.
std::string tzyworkday::calcestimatedate(const std::string& aentered, const std::string& asent,
                                         const std::string& areject,
                                         const std::string& atodayyymmdd, int atarget,
                                         int astatuscode, char& asuffix, const std::string& aattr,
                                         const std::string& version) {
  const bool framewait = aattr.find('5') != std::string::npos;
  lastcalclist.Clear();
  if (astatuscode == 13) {
    asuffix = 'C';
    lastcalclist.Add("Cancelled");
    return first6(aentered);
  }
  if (!asent.empty()) {
    asuffix = 'S';
    lastcalclist.Add("Sent");
    return first6(asent);
  }
  lastcalclist.Add("In:" + aentered + "  Target days=" + inttotext(atarget));
  const std::string today = first6(atodayyymmdd);
  const bool prodstatus = astatuscode == 21 || astatuscode > 40;
  std::string target, prod;
  if (prodstatus && productionestimate(today, astatuscode, aattr, prod)) {
    target = prod;
    lastcalclist.Add("Prod=" + prod);
  } else {
    const std::string base = areject.empty() ? first6(aentered) : first6(areject);
    const int days = (!areject.empty() && lastchar(version) == u'F') ? 4 : atarget;
    target = calctargetdate(base, days);
    lastcalclist.Add("Target=" + target);
  }
  asuffix = 'T';
  // The limit moves beyond today only when the target has already passed. A target of "-1" also
  // sorts before any date and so counts as passed.
  std::string limit = today;
  if (target < today) {
    const bool afternoon = hhnnss(platform::now()) > "140000";
    switch (astatuscode) {
      case 5: case 6: case 8: case 9: case 10: case 11: case 15:
        limit = calctargetdate(today, 2);
        break;
      case 12:
        limit = calctargetdate(today, 1);
        break;
      case 7:
        if (afternoon) limit = calctargetdate(today, 1);
        break;
      default:
        break;
    }
    lastcalclist.Add("Limit date=" + limit);
    if (framewait) {
      // A job entered more than 30 days ago counts 7 working days from the start of the week, so
      // its date holds steady through the week. A newer one counts 1 from today. The frame wait
      // can only make the limit later.
      const std::string framedate = first6(aentered) < onemonthago
                                        ? calctargetdate(startofthisweek, 7)
                                        : calctargetdate(today, 1);
      if (framedate > limit) {
        limit = framedate;
        lastcalclist.Add("Frame wait so limit date=" + limit);
      }
    }
  }
  bool revised = false;
  if (prodstatus) {
    if (productionestimate(today, astatuscode, aattr, prod) && prod < target) {
      target = prod;
      revised = true;
    }
  } else if (limit > target) {
    target = limit;
    revised = true;
  }
  if (revised) {
    asuffix = 'A';
    lastcalclist.Add("Revised=" + target + " Limit=" + limit + " " + booltotext(framewait) +
                     padint(astatuscode, 6));
  }
  return target;
}
