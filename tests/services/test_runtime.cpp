// The one start-up of a program on the whole library: every link from a lower folder to a
// higher one filled through the real providers, checked at start, and taken down at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/providers.h"
#include "base/zycommon.h"
#include "calc/calcsimn.h"
#include "catalogue/dataobj.h"
#include "catalogue/detaillines.h"
#include "catalogue/hashedlist.h"
#include "catalogue/lensdetail.h"
#include "catalogue/techdetail.h"
#include "inventory/purchasing/zyPO.h"
#include "inventory/zyinventory.h"
#include "jobs/jobslistobj.h"
#include "order/calcchecks.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "services/vantorraruntime.h"
#include "services/web/externaltrack.h"
#include "supplier/ediobj.h"
#include "tables/zylocation.h"
#include "tests/services/orderstatusservice.h"
#include "tests/services/programruntime.h"
#include "tests/tables/apptablestest.h"
#include "traces/radiilist.h"

// This program runs without a window system: no providers of its own.
vantorraruntimeoptions programruntime::programoptions() { return {}; }

namespace {

vantorraruntimeoptions quiet(std::vector<std::string>* lines = nullptr) {
  vantorraruntimeoptions o;
  o.log = [lines](const std::string& line) {
    if (lines) lines->push_back(line);
  };
  return o;
}

// Whether any link of the wiring is still in place.
bool anylinkleft() {
  const vantorraproviders& p = providers();
  return p.orderlenses || p.jobslist || p.ediobj || p.stockengine || p.poobject || p.adv.make ||
         p.voucher.make || p.returns.make || p.safety.make || p.workday || p.trackinghandoff ||
         glazeframetypetext || commonmakers.hearttimer;
}

// Whether every link of the wiring is in place.
bool everylinkthere() {
  const vantorraproviders& p = providers();
  return p.orderlenses && p.jobslist && p.ediobj && p.stockengine && p.poobject && p.adv && p.voucher &&
         p.returns && p.safety && p.workday && p.trackinghandoff && glazeframetypetext && commonmakers.hearttimer;
}

// Every test of this program runs on the program's start-up, made by its main.
TEST(ProgramRuntime, IsUpAndAProviderReplacedInAScopeComesBack) {
  ASSERT_TRUE(programruntime::up());
  EXPECT_TRUE(everylinkthere());
  EXPECT_TRUE(zycommondata.HeartTimer && zycommondata.ChaseObj);
  EXPECT_NE(&trackinghandoff(), static_cast<tzytrackinghandoff*>(&trackingrecorder()));
  EXPECT_EQ(programruntime::runtime().startuplines().size(), 6u);  // no window system here
  int made = 0;
  {
    platform::scopedprovider<std::function<heldobject<TJobslistobj>()>> jobs(providers().jobslist, [&made] {
      ++made;
      return noobject<TJobslistobj>();
    });
    tQZRDatadefn q;
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(q.JobsEnteredlist == nullptr);
    EXPECT_TRUE(q.ediobj != nullptr);  // the rest as the start-up filled it
  }
  tQZRDatadefn q;
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(q.JobsEnteredlist != nullptr);
  EXPECT_TRUE(everylinkthere());
}

// The tests below make start-ups of their own, with the program's taken down meanwhile.
class Runtime : public ::testing::Test {
 protected:
  programruntime::standdown programs;
};

std::vector<std::string> neededproviders() {
  std::vector<std::string> names;
  for (const auto& list : {vantorraruntime::libraryproviders(), vantorraruntime::startsteps()})
    for (const vantorraprovider& p : list)
      if (p.needed) names.push_back(p.name);
  return names;
}

TEST_F(Runtime, FillsEveryLinkAndTakesItDownAtTheEnd) {
  ASSERT_FALSE(anylinkleft());
  std::vector<std::string> lines;
  {
    vantorraruntime runtime(quiet(&lines));
    const vantorraproviders& p = providers();
    EXPECT_TRUE(p.orderlenses && p.jobslist && p.ediobj && p.stockengine && p.poobject);
    EXPECT_TRUE(p.adv && p.voucher && p.returns && p.safety && p.workday);
    EXPECT_NE(&trackinghandoff(), static_cast<tzytrackinghandoff*>(&trackingrecorder()));
    EXPECT_TRUE(zycommondata.HeartTimer && zycommondata.ChaseObj);
    // The window system's providers are the program's: without them each says so at start.
    EXPECT_EQ(lines, runtime.startuplines());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "Start-up: pictures not installed: pictures are recorded, not drawn");
    // The order-and-session object gets its job list and supplier-file object, and frees them.
    tQZRDatadefn q;
    EXPECT_TRUE(q.JobsEnteredlist != nullptr);
    EXPECT_TRUE(q.ediobj != nullptr);
  }
  EXPECT_FALSE(anylinkleft());
  EXPECT_FALSE(zycommondata.HeartTimer);
  EXPECT_EQ(&trackinghandoff(), static_cast<tzytrackinghandoff*>(&trackingrecorder()));
}

// Every needed provider left out: the start fails naming it, and nothing stays filled.
class RuntimeWithout : public ::testing::TestWithParam<std::string> {
 protected:
  programruntime::standdown programs;
};

TEST_P(RuntimeWithout, FailsAtStartNamingIt) {
  vantorraruntimeoptions o = quiet();
  o.leaveout = {GetParam()};
  try {
    vantorraruntime runtime(std::move(o));
    FAIL() << "started without " << GetParam();
  } catch (const vantorrastartuperror& e) {
    EXPECT_EQ(e.provider(), GetParam());
    EXPECT_NE(std::string(e.what()).find("missing provider: " + GetParam()), std::string::npos) << e.what();
  }
  EXPECT_FALSE(anylinkleft());
  EXPECT_FALSE(zycommondata.HeartTimer);
}

INSTANTIATE_TEST_SUITE_P(Needed, RuntimeWithout, ::testing::ValuesIn(neededproviders()));

TEST_F(Runtime, NeededListIsTheWholeLibrary) {
  const std::vector<std::string> names = neededproviders();
  for (const char* name : {"lens calculation of an order", "job list of an order", "supplier order file of an order",
                           "stock engine", "purchase-order object", "job-status tracking hand-off",
                           "mail sender and downloads", "common lab record"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST_F(Runtime, AProviderThatFillsNothingIsMissing) {
  vantorraruntimeoptions o = quiet();
  o.replace.push_back({"stock engine", "a test", true, "", [] {}, {}, {}});
  o.replace.back().present = [] { return static_cast<bool>(providers().stockengine); };
  EXPECT_THROW(vantorraruntime runtime(std::move(o)), vantorrastartuperror);
  EXPECT_FALSE(anylinkleft());
}

// A provider of the program's own is filled after the library's links and before the common
// lab record, and taken down after the record.
TEST_F(Runtime, AProgramsOwnProviderComesBeforeTheLabRecord) {
  std::vector<std::string> seen;
  vantorraruntimeoptions o = quiet();
  o.program.push_back({"lab screen", "a test", true, "",
                       [&seen] {
                         seen.push_back(std::string("fill, links ") + (providers().stockengine ? "there" : "missing") +
                                        ", record " + (zycommondata.ChaseObj ? "made" : "not made"));
                       },
                       [&seen] {
                         seen.push_back(std::string("empty, record ") + (zycommondata.ChaseObj ? "made" : "gone"));
                       },
                       {}});
  { vantorraruntime runtime(std::move(o)); }
  EXPECT_EQ(seen, (std::vector<std::string>{"fill, links there, record not made", "empty, record gone"}));
}

TEST_F(Runtime, UnknownNamesAreRefused) {
  for (bool replace : {false, true}) {
    vantorraruntimeoptions o = quiet();
    if (replace)
      o.replace.push_back({"lens calculator", "a test", true, "", [] {}, {}, {}});
    else
      o.leaveout = {"lens calculator"};
    try {
      vantorraruntime runtime(std::move(o));
      FAIL();
    } catch (const vantorrastartuperror& e) {
      EXPECT_EQ(e.provider(), "lens calculator");
    }
  }
}

TEST_F(Runtime, ATestReplacesOneProviderAndGetsTheRest) {
  int calls = 0;
  vantorraruntimeoptions o = quiet();
  o.replace.push_back({"lens calculation of an order", "a test", true, "",
                       [&calls] {
                         providers().orderlenses = [&calls](tInputdefn&, tradiilist&, StringList&, tQZRDatadefn&,
                                                            tcalcresults&, bool) { ++calls; };
                       },
                       [] { providers().orderlenses = nullptr; },
                       {}});
  {
    vantorraruntime runtime(std::move(o));
    tQZRDatadefn q;
    tcalcresults results;
    tradiilist shape;
    StringList ranges;
    calculateorderlenses(q.inp, shape, ranges, q, results, false);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(providers().stockengine);
  }
  EXPECT_FALSE(anylinkleft());
}

// The whole library on the test's database: the order's lenses are calculated, the stock and
// purchasing groups open, and a tracking change reaches the outside service.
class RuntimeOnTheLabDatabase : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    resettracking();
    settrackingchance([](int) { return false; });
    settrackingprogramname("drenmor");
    runtime = std::make_unique<vantorraruntime>(quiet());
  }
  void TearDown() override {
    if (globalzydataapp) globalzydataapp->lockedopen = false;
    closezydataapp();
    runtime.reset();
    resettracking();
    settrackingchance(nullptr);
    settrackingprogramname("");
    apptablestest::AppTablesTest::TearDown();
  }
  programruntime::standdown programs;  // taken down before the test's database, back after it
  std::unique_ptr<vantorraruntime> runtime;
  testsupport::OrderStatusService service;
};

TEST_F(RuntimeOnTheLabDatabase, CalculatesOpensStockAndPurchasingAndTracks) {
  // The lens calculation of an order with a single-vision lens in the catalogue.
  {
    tQZRDatadefn q;
    tdataobj& d = *q.dataobj;
    d.CurrentLensDatafilename = "hand-written";
    d.TechnicalExists = false;
    lensdelimiter = ',';
    d.Lensdatalist.Add(
        "Code,Material,Colour,Style,Design,Description,AR,Hard,Tint,UV,Index,Form,O/M,Coat Reqd.,Source,Min.Ht.,"
        "Abbe,Density,Frame,Apps");
    d.Lensdatalist.Add("SV15,CR39,Clear,Single Vision,,SV 1.5,1,1,1,1,1500,1,O,0,Acme,,,,,");
    d.LensHashedlist.Add("SV15", "1");
    d.rangedatalist.Add("Code,Dia");
    q.clearinputrec();
    q.inp.shapesource = "2";
    q.inp.framedbl = "18";
    q.inp.rlenscode = q.inp.llenscode = "SV15";
    q.inp.rsph = q.inp.lsph = "-2.00";
    q.inp.rpd = q.inp.lpd = "32.00";
    Tcalcsi maker;
    maker.makeboxshape(50, 50, 50);
    tradiilist shape;
    shape.copyradii(maker.Radiilist);
    tcalcresults results;
    results.init();
    results.rightcalc = std::make_shared<Tcalcsi>();
    results.leftcalc = std::make_shared<Tcalcsi>();
    StringList ranges;
    calculateorderlenses(q.inp, shape, ranges, q, results, false);
    EXPECT_EQ(results.righteye.errorstr, "");
    EXPECT_EQ(results.lefteye.errorstr, "");
    EXPECT_FALSE(results.righteye.centstr.empty());
  }
  // The stock and purchasing groups of the data application object.
  zydataapp& a = openapp();
  zyfilesfolder = layer->temp.mkdir("labfiles");
  EXPECT_TRUE(a.CheckInventoryOpen("ann")) << a.Openlog.Text();
  EXPECT_NE(dynamic_cast<tInvenObj*>(a.invenobj.get()), nullptr);
  EXPECT_TRUE(a.CheckPOOpen("ann")) << a.Openlog.Text();
  EXPECT_NE(dynamic_cast<tPOObj*>(a.POObj.get()), nullptr);
  // A job-status change in the location table goes to the tracking service.
  layer->temp.write("tracking.data", "[Tracking]\r\nWS=" + service.url() + "\r\nMode=1\r\n");
  zyfilesfolder = layer->temp.path();
  ASSERT_TRUE(a.CheckLocationOpen("ann"));
  ASSERT_TRUE(a.locationobj->ext_track);
  layer->setclock(platform::encodedatetime(2024, 1, 15, 10, 30, 0));
  ASSERT_TRUE(a.locationobj->addlocation(123456, 40, "M1", "SURF", "bob", ""));
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find(">123456</ns1:iP_Reference>"), std::string::npos);
}

}  // namespace
