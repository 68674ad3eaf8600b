// The working-day calculator on the real server's calendar: target dates, elapsed days, the
// next working day, the send date by cut-off, the collection-time rule, target days by class
// and treatment, and the planned and estimated dates of a job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "services/zyworkdayobj.h"
#include "tests/services/labservicestest.h"

namespace {

using platform::encodedatetime;

class WorkDays : public labservicestest::LabServicesTest {
 protected:
  tzyworkday& make() {
    makecalendar();
    w = std::make_unique<tzyworkday>(calendar.get(), settings.get());
    return *w;
  }
  std::unique_ptr<tzyworkday> w;
};

TEST_F(WorkDays, TargetDatesAndElapsedDays) {
  tzyworkday& c = make();
  const struct {
    const char* in;
    int target;
    const char* out;
  } cases[] = {
      {"250101", 2, "250103"},        // Wednesday + 2: Friday
      {"250103", 1, "250106"},        // over the weekend
      {"250104", 0, "250106"},        // Saturday carries Monday's number
      {"250103123000", 1, "250106"},  // a stamp is cut to its date
      {"240101", 3, "240101"},        // not in the calendar: the date itself
      {"250117", 5, "-1"},            // beyond the calendar's last number
      {"250101", -1, ""},
  };
  for (const auto& k : cases) EXPECT_EQ(c.calctargetdate(k.in, k.target), k.out) << k.in;
  EXPECT_EQ(c.primarylist.Values("240101"), "-1");  // gaps are cached too
  EXPECT_EQ(c.elapseddays("250103", "250107"), 2);
  EXPECT_EQ(c.elapseddays("250107", "250103"), -2);
}

TEST_F(WorkDays, WorkingDaysAndTheNextOne) {
  tzyworkday& c = make();
  EXPECT_TRUE(c.isworkingday("250103"));   // Friday
  EXPECT_FALSE(c.isworkingday("250104"));  // Saturday
  EXPECT_FALSE(c.isworkingday("250105"));
  EXPECT_TRUE(c.isworkingday("250106"));
  EXPECT_EQ(c.getnextworkingday("250101"), "250102");
  EXPECT_EQ(c.getnextworkingday("250103"), "250106");
  EXPECT_EQ(c.getnextworkingday("250104"), "250106");
  EXPECT_EQ(c.findworkingdayfor("250103", "1600", "1500"), "250106");
  EXPECT_EQ(c.findworkingdayfor("250103", "1400", "1500"), "250103");
}

TEST_F(WorkDays, SendDateByCutOff) {
  tzyworkday& c = make();
  const struct {
    int day, hour, minute;
    const char* cutoff;
    const char* sent;
  } cases[] = {
      {3, 15, 30, "1500", "250106"},  // Friday after the cut-off: Monday
      {3, 14, 59, "1500", "250103"},
      {3, 15, 0, "1500", "250103"},   // on the minute is not later
      {4, 10, 0, "1500", "250106"},   // Saturday
      {4, 10, 0, "", "250104"},       // no cut-off: the day itself
  };
  for (const auto& k : cases)
    EXPECT_EQ(c.getnextsentdate(encodedatetime(2025, 1, k.day, k.hour, k.minute, 0), k.cutoff),
              k.sent)
        << k.day << " " << k.hour << ":" << k.minute;
}

TEST_F(WorkDays, CollectionTimeRule) {
  tzyworkday& c = make();
  const struct {
    int hour, minute, days, result;
  } cases[] = {
      {18, 0, 50, 2},   // after collection: starts next day 09:00, ends past 17:00
      {10, 0, 50, 1},   // ends at 22:00: the day after at 12:00
      {8, 0, 100, 1},   // before 09:00: starts at 09:00
      {10, 0, 20, 0},   // ends at 14:48
  };
  for (const auto& k : cases)
    EXPECT_EQ(c.calctargetdays(encodedatetime(2025, 1, 1, k.hour, k.minute, 0), k.days), k.result)
        << k.hour;
  EXPECT_EQ(c.Collecttime, 1700);
  EXPECT_EQ(c.loglist.Count(), 4);
  // 17:30 is 0.7208 of a day by the hhmm/2400 rule, so 17:20 counts as after collection: the
  // start moves to the next day at 0.3875 and the end is 0.4875.
  c.Collecttime = 1730;
  EXPECT_EQ(c.calctargetdays(encodedatetime(2025, 1, 1, 17, 20, 0), 10), 1);
  EXPECT_NE(c.loglist[4].find(":930:1730:45659.49:"), std::string::npos) << c.loglist[4];
}

class TargetDays : public WorkDays {
 protected:
  void SetUp() override {
    WorkDays::SetUp();
    for (const auto& [id, v] :
         {std::pair{"Targetlensstk", "0.5"}, {"Targetlensrxstd", "1"}, {"Targetlensrxhigh", "2"},
          {"Targetlensout", "5"}, {"Targetfullrimrxstd", "1"}, {"Targetsuprarxstd", "1.5"},
          {"Targetrimlessrxstd", "2"}, {"TargetUVrxstd", "0.25"}, {"TargetHCrxstd", "0.5"},
          {"TargetARrxstd", "1"}, {"Targettintrxstd", "0.75"}, {"TargetFrameSendIn", "1"},
          {"TargetFrameSupply", "2"}})
      set(id, v);
  }
};

TEST_F(TargetDays, ClassesGlazingTreatmentsAndFrame) {
  tzyworkday& c = make();
  const struct {
    bool finished, outsource;
    int index;
    const char* glaze;
    char coat;
    const char* tint;
    double overrid;
    const char* uv;
    int framedays, ot, result;
  } cases[] = {
      {true, true, 1500, "", ' ', "", 0, "", 0, 0, 500},  // finished and outsourced: "out"
      {true, false, 1500, "", ' ', "", 0, "", 0, 0, 50},
      {false, false, 1510, "", ' ', "", 0, "", 0, 0, 100},
      {false, false, 1511, "", ' ', "", 0, "", 0, 0, 200},
      {false, false, 1500, "", ' ', "", 61, "", 0, 0, 100},  // override ignored
      {false, false, 1500, "", ' ', "", 60, "", 0, 0, 6000},
      {false, false, 1500, "", ' ', "", -1, "", 0, 0, 0},
      {false, false, 1500, "Full", ' ', "", 0, "", 0, 0, 200},
      {false, false, 1500, "SUPRA", ' ', "", 0, "", 0, 0, 250},
      {false, false, 1500, "supra rimless", ' ', "", 0, "", 0, 0, 300},
      {false, false, 1500, "", 'A', "", 0, "", 0, 0, 200},
      {false, false, 1500, "", 'H', "", 0, "", 0, 0, 150},
      {false, false, 1500, "", 'U', "", 0, "", 0, 0, 125},
      {false, false, 1500, "", 'A', "", 0, "UV1", 0, 0, 225},
      {false, false, 1500, "", ' ', "Grey", 0, "", 0, 0, 175},
      {false, false, 1500, "", ' ', "No treatment", 0, "", 0, 0, 100},
      {false, false, 1500, "", ' ', "", 0, "", 50, 0, 150},
      {false, false, 1500, "", ' ', "", 0, "", 0, 1, 200},
      {false, false, 1500, "", ' ', "", 0, "", 0, 21, 300},
  };
  int i = 0;
  for (const auto& k : cases) {
    ++i;
    EXPECT_EQ(c.targetdayscalc(k.finished, k.outsource, k.index, k.glaze, k.coat, k.tint,
                               k.overrid, "", "", k.uv, "", k.framedays, "", k.ot, ""),
              k.result)
        << i;
  }
  EXPECT_EQ(c.loglist.Count(), i);
}

TEST_F(TargetDays, TreatmentCodesCountedOnce) {
  set("TargetcoatAR7", "2");
  set("TargetCOATSUN", "0.5");
  set("TargetENGR", "0.3");
  tzyworkday& c = make();
  // The coating code's days replace those of the coating kind.
  EXPECT_EQ(c.targetdayscalc(false, false, 1500, "", 'A', "", 0, "AR7", "", "", "", 0, "", 0, ""),
            300);
  // A sundry with treatment days is not counted again among the extras.
  EXPECT_EQ(c.targetdayscalc(false, false, 1500, "", ' ', "", 0, "", "", "", "SUN:1|XX:2", 0, "",
                             0, "SUN|ENGR"),
            180);
  EXPECT_EQ(c.treatcodelist.Values("AR7"), "2");
  EXPECT_EQ(c.extracodelist.Values("ENGR"), "0.3");
}

TEST_F(TargetDays, OutsourcedManufacturersAndDelays) {
  set("OutsourceESS", "1");
  set("OutsourceHOY", "0");
  set("DelayweightESS", "1.5");
  tzyworkday& c = make();
  tQZRDatadefn q;
  for (const char* line : {"Code,Material,Colour,Style,Design,Description,AR,Hard,Tint,UV,Index,"
                           "Form,OM,Coat,Source",
                           "SV15,CR39,Clear,Std,SV,Single,,,,,1500,1,O,,ESS",
                           "SV16,CR39,Clear,Std,SV,Single,,,,,1600,1,O,,HOY",
                           "SV17,CR39,Clear,Std,SV,Single,,,,,1600,1,O,,ESS",
                           "SV18,CR39,Clear,Std,SV,Single,,,,,1600,1,O,,"})
    q.dataobj->Lensdatalist.Add(line);
  EXPECT_TRUE(c.outsourcedmanuf("ESS", q));
  EXPECT_FALSE(c.outsourcedmanuf("HOY", q));
  EXPECT_FALSE(c.outsourcedmanuf("General", q));
  EXPECT_EQ(c.outsourcelist.Lines(), (std::vector<std::string>{"ESS=1", "General=0", "HOY=0"}));
  EXPECT_EQ(c.delaylist.Values("ESS"), "1.5");
  // A delay factor of 1.5 turns 2.00 days into 3.00.
  EXPECT_EQ(c.targetdayscalc(false, false, 1600, "", ' ', "", 0, "", "", "", "", 0, "ESS", 0, ""),
            300);
  EXPECT_EQ(c.targetdayscalc(false, false, 1600, "", ' ', "", 0, "", "", "", "", 0, "HOY", 0, ""),
            200);
}

TEST_F(WorkDays, PlannedDates) {
  tzyworkday& c = make();
  char suffix = ' ';
  EXPECT_EQ(c.calcplanneddate("250101093000", "", "", "250101", 2, 5, suffix, "", ""), "250103");
  EXPECT_EQ(suffix, 'T');
  EXPECT_EQ(c.lastcalclist.Text(), "In:250101093000  Target days=2\r\nPlanned=250103\r\n");
  EXPECT_EQ(c.calcplanneddate("250101093000", "", "", "250101", 2, 13, suffix, "", ""), "250101");
  EXPECT_EQ(suffix, 'C');
  // A reject of an "F" version takes four working days from the reject date.
  EXPECT_EQ(c.calcplanneddate("250101", "", "250106120000", "250106", 1, 5, suffix, "", "2F"),
            "250110");
  EXPECT_EQ(c.calcplanneddate("250101", "", "250106120000", "250106", 1, 5, suffix, "", "2"),
            "250107");
}

TEST_F(WorkDays, EstimatedDates) {
  layer->setclock(encodedatetime(2025, 1, 8, 10, 0, 0));  // Wednesday
  tzyworkday& c = make();
  const struct {
    const char* entered;
    const char* sent;
    int status;
    const char* attr;
    const char* result;
    char suffix;
  } cases[] = {
      {"241230", "", 6, "", "250110", 'A'},         // late: today + 2 working days
      {"241230", "", 12, "", "250109", 'A'},        // today + 1
      {"241230", "", 3, "", "250108", 'A'},         // today
      {"241230", "", 7, "", "250108", 'A'},         // + 1 only after 14:00
      {"250107", "", 6, "", "250108", 'T'},         // on time
      {"241230", "250102", 6, "", "250102", 'S'},  // sent
      {"241230", "250102", 13, "", "241230", 'C'},
      {"241231", "", 6, "5", "250110", 'A'},  // frame wait not later than the limit
      {"241201", "", 6, "5", "250115", 'A'},  // older than a month: week start + 7
  };
  for (const auto& k : cases) {
    char suffix = ' ';
    EXPECT_EQ(c.calcestimatedate(k.entered, k.sent, "", "250108", 1, k.status, suffix, k.attr, ""),
              k.result)
        << k.entered << " " << k.status;
    EXPECT_EQ(suffix, k.suffix) << k.entered << " " << k.status;
  }
  EXPECT_EQ(c.lastcalclist[c.lastcalclist.Count() - 2], "Frame wait so limit date=250115");
  EXPECT_EQ(c.lastcalclist[c.lastcalclist.Count() - 1], "Revised=250115 Limit=250115 TRUE     6");
}

TEST_F(WorkDays, ProductionEstimates) {
  set("Estimate_ConsiderStatus", "2");
  layer->setclock(encodedatetime(2025, 1, 8, 10, 0, 0));
  tzyworkday& c = make();
  char suffix = ' ';
  EXPECT_EQ(c.calcestimatedate("250107", "", "", "250108", 9, 55, suffix, "C", ""), "250110");
  EXPECT_EQ(c.lastcalclist[1], "Prod=250110");
  EXPECT_EQ(c.calcestimatedate("250107", "", "", "250108", 9, 55, suffix, "D", ""), "250110");
  EXPECT_EQ(c.calcestimatedate("250107", "", "", "250108", 9, 55, suffix, "", ""), "250109");
  layer->setclock(encodedatetime(2025, 1, 8, 15, 0, 0));
  EXPECT_EQ(c.calcestimatedate("250107", "", "", "250108", 9, 55, suffix, "C", ""), "250113");
  // Outside 51 to 60 the target stands.
  EXPECT_EQ(c.calcestimatedate("250107", "", "", "250108", 2, 45, suffix, "C", ""), "250109");
  c.ConsiderStatusForEst = "1";
  EXPECT_EQ(c.calcestimatedate("250107", "", "", "250108", 9, 45, suffix, "", ""), "250109");
  layer->setclock(encodedatetime(2025, 1, 8, 10, 0, 0));
  EXPECT_EQ(c.calcestimatedate("250107", "", "", "250108", 9, 45, suffix, "", ""), "250108");
  EXPECT_EQ(suffix, 'T');
}

}  // namespace
