// The common record's external message hand-over reaching a REST server on loopback.
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/zycommon.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "services/web/externalmess.h"
#include "services/zycommonlists.h"
#include "tests/support/httpserver.h"
#include "tests/support/tempdir.h"

namespace {

// Sends a message through ApplyExternalMessage and checks the JSON that a local HTTP server got.
// The fixture pins the clock and points zyfilesfolder at a temporary folder, then puts both back.
// The server's handler appends the posted body to received, and bodies() hands the test a copy;
// both take mutex because the handler can run on a server thread.
class ApplyExternal : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2024, 5, 10, 9, 0, 0)));
    saved_ = zyfilesfolder;
    zyfilesfolder = home.path();
  }
  void TearDown() override {
    zyfilesfolder = saved_;
    clock_.reset();
  }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  std::vector<std::string> bodies() {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }
  testsupport::TempDir home;
  std::mutex mutex;
  std::vector<std::string> received;
  // Declared after mutex and received, so it is destroyed before them, while what the handler uses
  // still exists.
  testsupport::HttpServer server{[this](httplib::Server& s) {
    s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back(req.body);
      res.set_content("{}", "application/json");
    });
  }};

 private:
  std::string saved_;
};

TEST_F(ApplyExternal, ReachesTheServer) {
  const std::string file = home.write(
      "tracking.data", "[Message]\r\nHost=" + server.url("/msg") + "\r\n[Tracking]\r\nMode=1\r\n");
  ::chmod(file.c_str(), 0600);
  zycommondatadefn c;
  c.init();
  c.Externalmess = makeheld<texternalmessobj>();
  ApplyExternalMessage(2, 77, "T12", "bob", c);
  // There is no wait here: the test relies on the body being recorded before ApplyExternalMessage
  // returns.
  EXPECT_EQ(bodies(), (std::vector<std::string>{
                          "{\"RefernceId\":\"77\",\"AssignTray\":\"T12\",\"UserId\":\"bob\"}"}));
  EXPECT_EQ(c.Externalmess->Jobnum, 77);
  zycommondatadefn none;
  ApplyExternalMessage(2, 78, "T13", "bob", none);  // no message object: nothing is sent
  EXPECT_EQ(bodies().size(), 1u);
}

}  // namespace
