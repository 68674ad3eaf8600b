// The courier table on the real server, opened through the data application object: numbers
// of the default and service counters (1000 first, four attempts, never handed out twice, also
// not by two workstations at once), their errors, a number shared by up to 1000 orders, and
// the selections; and a draw whose COMMIT answer is lost on the way through a relay.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "platform/scopedprovider.h"
#include "platform/userprompt.h"
#include "tables/zycourier.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/tables/hoteltest.h"

namespace {

class CourierTable : public hoteltest::AppTest {
 protected:
  void SetUp() override {
    hoteltest::AppTest::SetUp();
    ASSERT_TRUE(app->CheckCourierOpen("ann"));
    app->OpenCouriersettings("ann");
    ASSERT_TRUE(app->CourierSettingsobj && app->CourierSettingsobj->TableOpen);
    platform::setuserprompt(&prompt);
  }
  void TearDown() override {
    platform::setuserprompt(nullptr);
    hoteltest::AppTest::TearDown();
  }
  tzycourier& courier() { return *app->courierobj; }
  tzysettings& settings() { return *app->CourierSettingsobj; }
  std::string setting(const std::string& id) {
    return one("SELECT IFNULL(Setting, 'NULL') FROM settings WHERE IDField = " + quoted(id));
  }
  void setsetting(const std::string& id, const std::string& value) {
    conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES (" + quoted(id) + ", " +
                 quoted(value) + ")");
  }
  // Courier rows holding the numbers (orders of account ACC1 on 1 January 2025 by default).
  void usenumbers(const std::string& courier, const std::vector<std::string>& numbers,
                  const std::string& service = "", const std::string& customer = "ACC1",
                  const std::string& sent = "250101") {
    std::string values;
    for (const std::string& n : numbers)
      values += std::string(values.empty() ? "" : ",") + "(" +
                quoted("ACC1      ref" + std::to_string(next++)) + "," + quoted(sent) + "," +
                quoted(customer) + "," + quoted(courier) + "," + quoted(n) + "," +
                quoted(service) + ")";
    conn.Execute("INSERT INTO courier (OrderID, Sent, Customer, CourierID, CourierNum, "
                 "CourierService) VALUES " + values);
  }
  bool warnednotnumeric() const {
    for (const auto& call : prompt.calls)
      if (call.what == "message" && call.kind == platform::MessageKind::Warning &&
          call.text == "Not numeric" && call.title.empty())
        return true;
    return false;
  }

  platform::ScriptedPrompt prompt;
  int next = 0;
};

TEST_F(CourierTable, LayoutIndexAndTexts) {
  EXPECT_EQ(layout("courier"),
            "OrderID char(40);Sent char(6);Customer varchar(10);Jobnum int(10);Postcode varchar(10);"
            "CourierID varchar(3);CourierNum varchar(20);CourierService varchar(12);"
            "CourierStatus varchar(4);");
  EXPECT_EQ(indexes("courier"), "PRIMARY:OrderID;Index2:CourierNum;");
  EXPECT_EQ(courier().MakeCourierSettingsid("DPD"), "Courier_DPD_");
  EXPECT_EQ(courier().maxperbox, 1000);
  struct Case {
    int code;
    std::string text;
  };
  for (const Case& c : {Case{0, "Error code:0"}, Case{1, "Next Service number is not numeric"},
                        Case{2, "Next Service number is not allocated"}, Case{7, "Error code:7"}}) {
    courier().lasterrcode = c.code;
    EXPECT_EQ(courier().reportlasterror(), c.text);
  }

  courier().d = {"acc1      ref-a", "250101", "ACC1", 501, "AB1 2CD", "DPD", "5000", "NXT", "OK"};
  EXPECT_EQ(courier().makekey(), "acc1      ref-a");
  ASSERT_TRUE(courier().adddata()) << globaljarerror->errormess;
  EXPECT_EQ(courier().LoadOrderid("acc1      ref-a"), 1);
  EXPECT_EQ(courier().LoadJobs("250101", "DPD"), 1);
  EXPECT_EQ(courier().LoadJobs("250102", "DPD"), 0);
  EXPECT_EQ(courier().LoadJobsForAccount("250101", "ACC1"), 1);
  EXPECT_EQ(courier().LoadJobsForAccount("250101", "\" or \"\"=\""), 0);
}

TEST_F(CourierTable, DefaultNumbersStartAt1000AndAreNeverHandedOutTwice) {
  EXPECT_EQ(courier().allocatenextdefnumber("DPD", settings()), "1000");
  EXPECT_EQ(setting("COURIER_DPD_NEXTNUM"), "1000");
  EXPECT_EQ(settings().findid("Courier_DPD_Nextnum", ""), "1000");
  EXPECT_TRUE(layer->sleeps.empty());
  // Handed out: the next allocation moves on even though no courier row holds 1000 yet.
  EXPECT_EQ(courier().allocatenextdefnumber("DPD", settings()), "1001");
  usenumbers("DPD", {"1002"});
  EXPECT_EQ(courier().allocatenextdefnumber("DPD", settings()), "1003");
  EXPECT_EQ(layer->sleeps, std::vector<int>{100});
  EXPECT_EQ(setting("COURIER_DPD_NEXTNUM"), "1003");

  // Four candidates in use: nothing after four attempts and three waits, nothing stored.
  layer->sleeps.clear();
  usenumbers("UPS", {"1000", "1001", "1002", "1003"});
  EXPECT_EQ(courier().allocatenextdefnumber("UPS", settings()), "");
  EXPECT_EQ(layer->sleeps, (std::vector<int>{100, 100, 100}));
  EXPECT_EQ(setting("COURIER_UPS_NEXTNUM"), "<no row>");
  usenumbers("UPS", {"1004"});
  setsetting("COURIER_UPS_NEXTNUM", "1004");
  EXPECT_EQ(courier().allocatenextdefnumber("UPS", settings()), "1005");

  // A counter that is not a number warns the user; one at the top of the range raises.
  setsetting("COURIER_TNT_NEXTNUM", "ABC");
  EXPECT_EQ(courier().allocatenextdefnumber("TNT", settings()), "");
  EXPECT_TRUE(warnednotnumeric());
  EXPECT_EQ(setting("COURIER_TNT_NEXTNUM"), "ABC");
  setsetting("COURIER_TNT_NEXTNUM", "2147483647");
  EXPECT_THROW(courier().allocatenextdefnumber("TNT", settings()), std::range_error);
  EXPECT_EQ(setting("COURIER_TNT_NEXTNUM"), "2147483647");
  EXPECT_GT(courier().allocatelog->Count(), 0);
}

TEST_F(CourierTable, ServiceNumbers) {
  // The first number of a service comes from the default counter.
  EXPECT_EQ(courier().allocatenextservicenumber("DPD", "NXT", settings()), "1000");
  EXPECT_EQ(courier().lasterrcode, 0);
  EXPECT_EQ(setting("COURIER_DPD_SERVICENUMNXT"), "1000");
  EXPECT_EQ(setting("COURIER_DPD_NEXTNUM"), "1000");
  EXPECT_EQ(courier().usednumsnv->getvalue("Courier_DPD__NXT"), "1000");
  EXPECT_EQ(courier().allocatenextservicenumber("DPD", "NXT", settings()), "1001");
  EXPECT_EQ(setting("COURIER_DPD_NEXTNUM"), "1000");

  // A counter set back below the number handed out here: the next one follows that number.
  setsetting("COURIER_DPD_SERVICENUMNXT", "990");
  EXPECT_EQ(courier().allocatenextservicenumber("DPD", "NXT", settings()), "1002");

  // Five candidates in use: the highest number of the service is followed, or the service's
  // lower limit when that is higher.
  layer->sleeps.clear();
  setsetting("COURIER_DPD_SERVICENUMSV", "2000");
  usenumbers("DPD", {"2001", "2002", "2003", "2004", "2005"});
  usenumbers("DPD", {"2007"}, "SV");
  EXPECT_EQ(courier().allocatenextservicenumber("DPD", "SV", settings()), "2008");
  EXPECT_EQ(courier().lasterrcode, 0);
  EXPECT_EQ(layer->sleeps, (std::vector<int>{100, 100, 100, 100}));
  setsetting("COURIER_DPD_SERVICENUMSV", "2000");
  setsetting("COURIER_DPD_SERVICELASTSV", "3000");
  ASSERT_TRUE(settings().loadall());
  courier().usednumsnv->clear();
  EXPECT_EQ(courier().allocatenextservicenumber("DPD", "SV", settings()), "3000");
  EXPECT_EQ(courier().lasterrcode, 2);
  EXPECT_EQ(setting("COURIER_DPD_SERVICENUMSV"), "3000");

  // Counters that are not numbers.
  setsetting("COURIER_DPD_SERVICENUMBAD", "ABC");
  EXPECT_EQ(courier().allocatenextservicenumber("DPD", "BAD", settings()), "");
  EXPECT_EQ(courier().lasterrcode, 1);
  EXPECT_EQ(courier().reportlasterror(), "Next Service number is not numeric");
  EXPECT_FALSE(warnednotnumeric());
  setsetting("COURIER_TNT_NEXTNUM", "ABC");
  EXPECT_EQ(courier().allocatenextservicenumber("TNT", "EXP", settings()), "");
  EXPECT_EQ(courier().lasterrcode, 2);
  EXPECT_TRUE(warnednotnumeric());
  EXPECT_EQ(setting("COURIER_TNT_SERVICENUMEXP"), "<no row>");
}

TEST_F(CourierTable, ANumberIsSharedByUpTo1000Orders) {
  EXPECT_EQ(courier().GetTrackingNumber("DPD", "250101", "ACC1", "NXT", "ACC1      new"), "");
  usenumbers("DPD", {"5000", "5000", "5000"}, "NXT");
  struct Case {
    std::string courierid, day, customer, service, orderid, number;
  };
  for (const Case& c :
       {Case{"DPD", "250101", "ACC1", "NXT", "ACC1      new", "5000"},
        Case{"DPDX", "250101", "ACC1", "NXT", "ACC1      other ref", "5000"},
        Case{"DPD", "250102", "ACC1", "NXT", "ACC1      new", ""},
        Case{"DPD", "250101", "ACC2", "NXT", "ACC1      new", ""},
        Case{"DPD", "250101", "ACC1", "", "ACC1      new", ""},
        Case{"DPD", "250101", "ACC1", "NXT", "ACC2      new", ""},
        Case{"DPD", "250101", "ACC1", "NXT", "ACC%", ""}}) {
    SCOPED_TRACE(c.courierid + " " + c.day + " " + c.customer + " " + c.service + " " + c.orderid);
    EXPECT_EQ(courier().GetTrackingNumber(c.courierid, c.day, c.customer, c.service, c.orderid),
              c.number);
  }
  usenumbers("DPD", std::vector<std::string>(997, "5000"), "NXT");
  EXPECT_EQ(courier().GetTrackingNumber("DPD", "250101", "ACC1", "NXT", "ACC1      new"), "");
  usenumbers("DPD", {"5001"}, "NXT");
  EXPECT_EQ(courier().GetTrackingNumber("DPD", "250101", "ACC1", "NXT", "ACC1      new"), "5001");

  EXPECT_TRUE(courier().trackingnumberexists("DPD", "5001"));
  EXPECT_FALSE(courier().trackingnumberexists("UPS", "5001"));
  EXPECT_TRUE(courier().trackingnumberexists2("DPD", "NXT", "5001"));
  EXPECT_FALSE(courier().trackingnumberexists2("DPD", "SV", "5001"));
  usenumbers("DPD", {"999", "6000"}, "SV");
  EXPECT_EQ(courier().lasttrackingnumber("DPD", "5000"), "999");  // text order
  EXPECT_EQ(courier().lasttrackingnumber2("DPD", "NXT", "5000"), "5001");
  EXPECT_EQ(courier().lasttrackingnumber2("DPD", "NXT", "7000"), "7000");
}

TEST_F(CourierTable, TwoWorkstationsAllocatingAtOnce) {
  usenumbers("DPD", {"1000"});
  auto second = otherworkstation();
  {
    tzysettings othersettings;
    ASSERT_TRUE(othersettings.openprimary(dbname));
    tzycourier othercourier;
    ASSERT_TRUE(othercourier.openprimary(dbname));
    ASSERT_NE(othercourier.cds->Connection(), courier().cds->Connection());
    othercourier.cds->Connection()->Execute("SET SESSION innodb_lock_wait_timeout = 0");

    // The other workstation asks while this one is between two attempts, holding the counter
    // (its own pause before trying the lock again does not ask once more).
    std::vector<std::string> meanwhile;
    bool asking = false;
    platform::scopedprovider<jarsleepfunction> sleeper{jarsleeperslot(), [&](int ms) {
      layer->sleeps.push_back(ms);
      if (meanwhile.empty() && !asking) {
        asking = true;
        meanwhile.push_back(othercourier.allocatenextdefnumber("DPD", othersettings));
        meanwhile.push_back(othercourier.allocatenextservicenumber("DPD", "NXT", othersettings));
        asking = false;
      }
    }};
    EXPECT_EQ(courier().allocatenextdefnumber("DPD", settings()), "1001");
    EXPECT_EQ(meanwhile, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(othercourier.lasterrcode, 2);
    EXPECT_EQ(othercourier.allocatelog->Strings(0).rfind("Not locked Courier_DPD_ ", 0), 0u);
    EXPECT_NE(othercourier.allocatelog->Text().find("Lock wait timeout"), std::string::npos)
        << othercourier.allocatelog->Text();
    EXPECT_EQ(othercourier.allocatenextdefnumber("DPD", othersettings), "1002");
    EXPECT_EQ(courier().allocatenextdefnumber("DPD", settings()), "1003");
    EXPECT_EQ(othercourier.allocatenextservicenumber("DPD", "NXT", othersettings), "1004");
    EXPECT_EQ(courier().allocatenextservicenumber("DPD", "NXT", settings()), "1005");
    EXPECT_EQ(setting("COURIER_DPD_NEXTNUM"), "1004");
    EXPECT_EQ(othersettings.findid("COURIER_DPD_NEXTNUM", ""), "1004");
  }
}

// A workstation whose session runs through a relay that cuts a request of an allocation (the
// answer to its COMMIT, or the statement itself), the server away for 1.5 s after the cut in
// some cases. Every number is handed out once, or the allocation says that its outcome is not
// known and hands nothing out; no number is ever handed out twice, and the next allocation
// goes on from what the server holds.
TEST_F(CourierTable, ADrawWhoseCommitAnswerIsLostIsHandedOutOnceOrSaidNotKnown) {
  auto s = sqltest::serverstate();
  sqltest::CutProxy proxy(static_cast<unsigned>(std::stoul(s["port"])));
  auto relayed = std::make_unique<tMysqlJardatabase>(dbname);
  relayed->configure(dbname, s["user"], s["password"], platform::SqlLoopbackHost,
                     static_cast<int>(proxy.Port()));
  relayed->open();
  tzysettings rsettings;
  ASSERT_TRUE(rsettings.openprimary(dbname));
  tzycourier rcourier;
  ASSERT_TRUE(rcourier.openprimary(dbname));
  ASSERT_EQ(rsettings.cds->Connection(), relayed->connectioninuse());

  struct Case {
    const char* name;
    bool service;  // a service counter's first number, drawn with the default counter's
    sqltest::CutProxy::Cut cut;
    const char* prefix;  // the statement cut
    int awayms;          // the server away after the cut
    bool handed;         // the number is handed out (else "not known" is said)
  };
  using Cut = sqltest::CutProxy::Cut;
  const Case cases[] = {
      {"default, the commit's answer lost", false, Cut::AfterCommit, "COMMIT", 0, true},
      {"default, the commit's answer lost, the server away", false, Cut::AfterCommit, "COMMIT",
       1500, false},
      {"default, cut before the update", false, Cut::BeforeCommit, "UPDATE", 0, true},
      {"service, the commit's answer lost", true, Cut::AfterCommit, "COMMIT", 0, true},
      {"service, the commit's answer lost, the server away", true, Cut::AfterCommit, "COMMIT",
       1500, false},
      {"service, cut before the default counter's update", true, Cut::BeforeCommit, "UPDATE", 0,
       true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A courier of its own for each case: its counters start empty.
    const std::string code = "C" + std::to_string(++round);
    const std::string nextnum = "COURIER_" + code + "_NEXTNUM";
    const std::string servicenum = "COURIER_" + code + "_SERVICENUMNXT";
    auto allocate = [&] {
      return c.service ? rcourier.allocatenextservicenumber(code, "NXT", rsettings)
                       : rcourier.allocatenextdefnumber(code, rsettings);
    };
    rcourier.allocatelog->Clear();
    proxy.Arm(c.cut, c.prefix);
    proxy.AwayAfterCut(c.awayms);
    const std::string first = allocate();
    proxy.AwayAfterCut(0);
    proxy.Up();
    const std::string log = rcourier.allocatelog->Text();
    EXPECT_TRUE(proxy.Cutdone()) << log;
    if (c.handed) {
      EXPECT_EQ(first, "1000") << log;
    } else {
      EXPECT_EQ(first, "") << log;
      EXPECT_NE(log.find("not known whether stored"), std::string::npos) << log;
      if (c.service) {
        EXPECT_EQ(rcourier.lasterrcode, 2);
      }
    }
    // Whatever was said, the server holds the number drawn once (the COMMIT, or the redone
    // draw, reached it), and the next allocation follows it.
    EXPECT_EQ(setting(nextnum), "1000");
    if (c.service) {
      EXPECT_EQ(setting(servicenum), "1000");
    }
    const std::string second = allocate();
    EXPECT_EQ(second, "1001") << rcourier.allocatelog->Text();
    EXPECT_EQ(setting(c.service ? servicenum : nextnum), "1001");
    if (c.service) {
      EXPECT_EQ(setting(nextnum), "1000");
    }
    EXPECT_FALSE(relayed->connection->TransactionLost());
  }
}

}  // namespace

