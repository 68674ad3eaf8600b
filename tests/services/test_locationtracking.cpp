// A job status change recorded in the location table reaches the outside order-status
// service through the hand-off the program's start-up installs.
#include <gtest/gtest.h>

#include <string>

#include "platform/datetime.h"
#include "services/web/externaltrack.h"
#include "tests/services/orderstatusservice.h"
#include "tests/tables/apptablestest.h"

namespace {

// Follows one status change from the location table to an HTTP request. The fixture clears the
// tracking state, which outlives a single test, both before and after. The test writes settings
// that name the fake service, opens the table so that they are loaded, adds a row and inspects the
// request received.
class LocationTracking : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    resettracking();
    // A fixed answer in place of the chance function, so that each run takes the same path.
    settrackingchance([](int) { return false; });
    settrackingprogramname("drenmor");
  }
  void TearDown() override {
    resettracking();
    settrackingchance(nullptr);
    settrackingprogramname("");
    apptablestest::AppTablesTest::TearDown();
  }
  testsupport::OrderStatusService service;
};

TEST_F(LocationTracking, ARowReachesTheService) {
  openapp();
  // File and folder have to be in place before the table is opened, since that is when the
  // settings are read.
  layer->temp.write("tracking.data", "[Tracking]\r\nWS=" + service.url() + "\r\nMode=1\r\n");
  zyfilesfolder = layer->temp.path();
  // Opening the table reads the tracking settings.
  ASSERT_FALSE(trackingsettingsloaded);
  ASSERT_TRUE(app->CheckLocationOpen("ann"));
  EXPECT_TRUE(trackingsettingsloaded);
  ASSERT_TRUE(app->locationobj->ext_track);
  layer->setclock(platform::encodedatetime(2024, 1, 15, 10, 30, 0));
  ASSERT_TRUE(app->locationobj->addlocation(123456, 40, "M1", "SURF", "bob", ""));
  const auto requests = service.requests();
  // Stops the test here if nothing arrived, because the lines below index the first request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find(">123456</ns1:iP_Reference>"), std::string::npos);
  EXPECT_NE(requests[0].body.find(">123</ns0:iP_Store>"), std::string::npos);
  EXPECT_NE(requests[0].body.find(">bob</ns2:ip_User>"), std::string::npos);
  EXPECT_NE(requests[0].body.find(">40</ns3:iP_Status>"), std::string::npos);
}

}  // namespace
