// A job status change recorded in the location table reaches the outside order-status
// service through the hand-off the lab services install.
#include <gtest/gtest.h>

#include <string>

#include "platform/datetime.h"
#include "services/commonservices.h"
#include "services/web/externaltrack.h"
#include "tests/services/orderstatusservice.h"
#include "tests/tables/apptablestest.h"

namespace {

class LocationTracking : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    resettracking();
    settrackingchance([](int) { return false; });
    settrackingprogramname("drenmor");
    installcommonservices();
  }
  void TearDown() override {
    shutdowncommonservices();
    commonmakers = commonmakersdefn{};
    resettracking();
    settrackingchance(nullptr);
    settrackingprogramname("");
    apptablestest::AppTablesTest::TearDown();
  }
  testsupport::OrderStatusService service;
};

TEST_F(LocationTracking, ARowReachesTheService) {
  openapp();
  layer->temp.write("tracking.data", "[Tracking]\r\nWS=" + service.url() + "\r\nMode=1\r\n");
  zyfilesfolder = layer->temp.path();
  // The first change of the run reads the settings; tables opened afterwards hand on theirs.
  trackjobstatus(10, "ann", 500);
  ASSERT_TRUE(app->CheckLocationOpen("ann"));
  ASSERT_TRUE(app->locationobj->ext_track);
  layer->setclock(platform::encodedatetime(2024, 1, 15, 10, 30, 0));
  ASSERT_TRUE(app->locationobj->addlocation(123456, 40, "M1", "SURF", "bob", ""));
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].body.find(">123456</ns1:iP_Reference>"), std::string::npos);
  EXPECT_NE(requests[1].body.find(">123</ns0:iP_Store>"), std::string::npos);
  EXPECT_NE(requests[1].body.find(">bob</ns2:ip_User>"), std::string::npos);
  EXPECT_NE(requests[1].body.find(">40</ns3:iP_Status>"), std::string::npos);
}

}  // namespace
