#include <gtest/gtest.h>

#include "app/alerts.h"
#include "base/QZRLib.h"
#include "platform/scopedprovider.h"
#include "platform/system.h"
#include "tests/app/fakehost.h"

namespace {

using testsupport::FakeHost;

const platform::TDateTime kStart = platform::encodedatetime(2024, 3, 5, 10, 0, 0);

class AlertsTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::setdebuggeranswer(-1); }
  void at(int minutes) { clock_.set(platform::fixedlocalclock(kStart + minutes / platform::MinutesPerDay)); }
  platform::StringList body{"line 1", "line 2"};
  // The test's clock, moved by at(); the one before comes back when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock_{platform::clockslot(), nullptr};
};

TEST_F(AlertsTest, RepeatsWithinAnHourAreHeldBackSilently) {
  FakeHost host;
  struct Step {
    int minute;
    std::string tag;
    bool sent;
  };
  const std::vector<Step> steps = {
      {0, "A_Files3", true},   {59, "A_Files3", false}, {0, "B", true},          {61, "A_Files3", true},
      {91, "A_Files3", false}, {122, "A_Files3", true}, {59, "B", false},     {60, "B", true},
  };
  std::size_t expected = 0;
  for (const auto& s : steps) {
    at(s.minute);
    const auto lines = host.lines.size();
    EXPECT_EQ(host.dispatcher.sendalert("subject", s.tag, body, "lab@example.com"), s.sent) << s.minute << " " << s.tag;
    if (s.sent) ++expected;
    EXPECT_EQ(host.mail.sent.size(), expected);
    if (!s.sent) {
      EXPECT_EQ(host.lines.size(), lines);  // nothing logged
    }
  }
  // The record holds the time of the last sending as yymmddhhnnss.
  EXPECT_EQ(host.recentlist.Values("A_Files3"), "240305120200");
  EXPECT_EQ(host.recentlist.Values("B"), "240305110000");  // exactly an hour later is not a repeat
}

TEST_F(AlertsTest, WithoutDatabaseOrMailSettingsTheLogSaysSo) {
  struct Case {
    bool usedb, configured, debug;
    std::vector<std::string> lines;
    bool mailed;
  };
  const std::vector<Case> cases = {
      {false, true, false, {"Email not configured"}, false},
      {true, false, true, {"Low space", "Email not configured"}, false},
      {true, true, true, {"* Email is configured, calling Sendemail"}, true},
      {true, true, false, {}, true},
  };
  for (const auto& c : cases) {
    FakeHost host(c.usedb);
    host.debug = c.debug;
    host.mail.configured = c.configured;
    at(0);
    EXPECT_TRUE(host.dispatcher.sendalert("Low space", "tag", body, "it@example.com"));
    EXPECT_EQ(host.lines, c.lines);
    EXPECT_EQ(host.mail.sent.size(), c.mailed ? 1u : 0u);
    EXPECT_EQ(host.mail.settingsreads, 1);
    if (c.mailed) {
      EXPECT_EQ(host.mail.sent[0].subject, "Low space");
      EXPECT_EQ(host.mail.sent[0].toemail, "it@example.com");
      EXPECT_EQ(host.mail.sent[0].bodylist.Lines(), body.Lines());
    }
  }
}

TEST_F(AlertsTest, TestRecipientOnlyUnderADebugger) {
  FakeHost host;
  host.dispatcher.settestrecipient("me@example.com");
  at(0);
  platform::setdebuggeranswer(0);
  host.dispatcher.sendalert("s", "one", body, "lab@example.com");
  host.dispatcher.sendalert("s", "two", body, "");  // no recipient: it cannot go
  platform::setdebuggeranswer(1);
  host.dispatcher.sendalert("s", "three", body, "");
  ASSERT_EQ(host.mail.testrecipients.size(), 2u);
  EXPECT_EQ(host.mail.testrecipients[0], "");
  EXPECT_EQ(host.mail.testrecipients[1], "me@example.com");
  EXPECT_EQ(host.mail.sent[1].toemail, "");  // the alert's own recipient, replaced by the road
  EXPECT_TRUE(host.haslines("Email not sent for s: no recipient"));
}

// A mail that failed is said so, not recorded, and tried again by the next raise; once sent
// it is held back as usual.
TEST_F(AlertsTest, FailedMailIsLoggedAndTriedAgain) {
  FakeHost host;
  struct Step {
    int minute;
    std::string failure;  // empty: the send works
    bool mailed;
    std::string line;
  };
  const std::vector<Step> steps = {
      {0, "ERROR: Not connected", false, "Email not sent to ops@example.com: ERROR: Not connected"},
      {15, "ERROR: Not connected", false, "Email not sent to ops@example.com: ERROR: Not connected"},
      {30, "", true, ""},
      {45, "", false, ""},  // held back: sent 15 minutes ago
  };
  std::size_t mailed = 0;
  for (const auto& s : steps) {
    at(s.minute);
    host.lines.clear();
    host.mail.failwith = s.failure;
    host.dispatcher.sendalert("subject", "A_Files3", body, "ops@example.com");
    if (s.mailed) ++mailed;
    EXPECT_EQ(host.mail.sent.size(), mailed) << s.minute;
    EXPECT_EQ(host.haslines(s.line), !s.line.empty()) << s.minute;
    EXPECT_EQ(findrecenttag(host.recentlist, "A_Files3") >= 0, s.minute >= 30) << s.minute;
  }
}

// The mail road that cannot be used (no lab database) records nothing: the alert goes out
// with the first raise after the database is back.
class UnavailableMail : public testsupport::RecordingMail {
 public:
  bool available(std::string& reason) override {
    reason = "Lab database not available: connection refused";
    return up;
  }
  bool up = false;
};

TEST_F(AlertsTest, AnAlertWaitsForTheDatabase) {
  FakeHost host;
  UnavailableMail mail;
  talertdispatcher dispatcher(host, host.recentlist, mail, true);
  at(0);
  dispatcher.sendalert("subject", "A_Files3", body, "ops@example.com");
  EXPECT_TRUE(mail.sent.empty());
  EXPECT_TRUE(host.haslines("Email not sent to ops@example.com: Lab database not available: connection refused"));
  EXPECT_FALSE(host.haslines("Email not configured"));
  mail.up = true;
  at(15);
  dispatcher.sendalert("subject", "A_Files3", body, "ops@example.com");
  EXPECT_EQ(mail.sent.size(), 1u);
  at(30);
  dispatcher.sendalert("subject", "A_Files3", body, "ops@example.com");
  EXPECT_EQ(mail.sent.size(), 1u);
}

// Tags may hold "=": the record's time follows the last "=".
TEST_F(AlertsTest, TagsHoldingEquals) {
  FakeHost host;
  at(0);
  for (const char* tag : {"_srv_a=b_Files3", "_srv_a", "_srv_a=b", "x=1=2"})
    EXPECT_TRUE(host.dispatcher.sendalert("s", tag, body, "lab@example.com")) << tag;
  at(30);
  for (const char* tag : {"_srv_a=b_Files3", "_srv_a", "_srv_a=b", "x=1=2"})
    EXPECT_FALSE(host.dispatcher.sendalert("s", tag, body, "lab@example.com")) << tag;
  EXPECT_EQ(host.mail.sent.size(), 4u);
  EXPECT_EQ(host.recentlist.Count(), 4);
}

}  // namespace
