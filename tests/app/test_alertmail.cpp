#include <gtest/gtest.h>

#include "app/alertmail.h"
#include "base/QZRLib.h"
#include "base/mail/settingssource.h"
#include "base/qzrcipher.h"
#include "platform/system.h"
#include "services/zycommon.h"
#include "tests/app/fakehost.h"
#include "tests/support/smtpserver.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::FakeHost;
using testsupport::SmtpServer;
using testsupport::TempDir;

// The lab's common record with its mail objects, over settings held in memory.
class AlertMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::commandline();
    platform::setcommandline({"drenmor", "LOCALFOLDER=" + dir.path()});
    datafoldercache = dir.mkdir("files");
    setsettingssource(&settings);
    initcommon();
    platform::setfixedlocaltime(platform::encodedatetime(2024, 3, 5, 10, 0, 0));
  }
  void TearDown() override {
    shutdowncommon();
    setsettingssource(nullptr);
    datafoldercache.clear();
    platform::setcommandline(saved_);
    platform::resetclock();
  }
  void smtpsettings(const SmtpServer& server) {
    settings.setid("SMTPSERVER", server.host());
    settings.setid("SMTPPORT", inttotext(server.port()));
    settings.setid("SMTPTLS", "0");
    settings.setid("LABEMAIL", "lab@example.com");
  }

  TempDir dir;
  MemorySettings settings;
  FakeHost host;
  bool found = false;

 private:
  std::vector<std::string> saved_;
};

TEST_F(AlertMailTest, AnAlertIsMailedOnceWithinTheHour) {
  SmtpServer server(SmtpServer::Mode::Plain);
  smtpsettings(server);
  tdbalertmail mail(host, settings, zycommondata, found);
  talertdispatcher dispatcher(host, host.recentlist, mail, true);
  platform::StringList body{"a.txt", "b.txt", "c.txt"};

  EXPECT_TRUE(dispatcher.sendalert("There are 3 files in folder /srv/in", "_srv_in_Files3", body, "ops@example.com"));
  EXPECT_TRUE(found);
  EXPECT_EQ(zycommondata.Emailsettings.smtpserver, server.host());
  EXPECT_FALSE(dispatcher.sendalert("There are 3 files in folder /srv/in", "_srv_in_Files3", body, "ops@example.com"));

  const auto mails = server.messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].header("Subject"), "There are 3 files in folder /srv/in");
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"ops@example.com"});
  EXPECT_EQ(mails[0].from, "lab@example.com");
  std::string text;
  for (const auto& p : mails[0].parts()) text += p.body;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_NE(text.find(name), std::string::npos) << name;
  EXPECT_TRUE(host.haslines("* There are 3 files in folder /srv/in"));
}

TEST_F(AlertMailTest, SettingsDecideWhetherMailIsConfigured) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> rows;
    bool configured;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {{{"SMTPSERVER", "mail.example.com"}}, true},
      {{{"INVEMAILVIAMAPI", "1"}}, true},
      {{{"INVEMAILVIAMAPI", " 1 "}}, true},
      {{{"INVEMAILVIAMAPI", "yes"}}, false},
      // The web service needs its address, user and password.
      {{{"SMTPSERVER", "mail.example.com"}, {"INVEMAILVIAWS", "1"}, {"WSADDRESS", "https://ws.example.com"}}, false},
  };
  for (const auto& c : cases) {
    settings.clear();
    zycommondata.Emailsettings.clear();
    for (const auto& [k, v] : c.rows) settings.setid(k, v);
    bool flag = false;
    tdbalertmail mail(host, settings, zycommondata, flag);
    mail.findemailsettings();
    EXPECT_EQ(mail.emailisconfigured(), c.configured) << ::testing::PrintToString(c.rows);
  }
}

TEST_F(AlertMailTest, SettingsAreReadOnceAndThePasswordDeciphered) {
  settings.setid("SMTPSERVER", "mail.example.com");
  settings.setid("SMTPPASSWORD", scramblesetting("s3cret"));
  settings.setid("SMTPTLS", "2");
  tdbalertmail mail(host, settings, zycommondata, found);
  mail.findemailsettings();
  EXPECT_EQ(zycommondata.Emailsettings.smtppassword, "s3cret");
  EXPECT_EQ(zycommondata.Emailsettings.tlscode, 2);
  settings.setid("SMTPSERVER", "other.example.com");
  mail.findemailsettings();
  EXPECT_EQ(zycommondata.Emailsettings.smtpserver, "mail.example.com");
}

}  // namespace
