/*
 * Tests the mailing of alerts from the settings through the dispatcher to a local SMTP server.
 * Most tests fill the settings, build a tdbalertmail and a dispatcher over the fake host, raise
 * alerts, and then check three things: the mails the server received, the lines the host logged
 * and the tags in the recent list. The dispatcher built in a test shares the host's recent list
 * but uses the real mail object instead of the host's recording one. The clock is fixed, so
 * repeats within the hour do not depend on the time of the run.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/alertmail.h"
#include "base/QZRLib.h"
#include "base/mail/settingssource.h"
#include "base/qzrcipher.h"
#include "platform/system.h"
#include "platform/scopedprovider.h"
#include "base/zycommon.h"
#include "tests/app/fakehost.h"
#include "tests/services/programruntime.h"
#include "tests/support/smtpserver.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::FakeHost;
using testsupport::SmtpServer;
using testsupport::TempDir;

// The lab's common record with its mail objects, over settings held in memory.
class AlertMailTest : public ::testing::Test {
 protected:
  // The command line and the data folder are set before the common record is created, so that the
  // record is made under the test's own folder. The old command line is kept for TearDown.
  void SetUp() override {
    saved_ = platform::commandline();
    platform::setcommandline({"drenmor", "LOCALFOLDER=" + dir.path()});
    datafoldercache = dir.mkdir("files");
    record_.emplace();
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2024, 3, 5, 10, 0, 0)));
  }
  // The record goes first, while the folder and command line it was made under are still in place.
  void TearDown() override {
    record_.reset();
    datafoldercache.clear();
    platform::setcommandline(saved_);
    clock_.reset();
  }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  // The server's own host and port are used, so a test must create its server before calling this.
  // LABEMAIL is the sender address, without which no mail goes out.
  void smtpsettings(const SmtpServer& server) {
    settings.setid("SMTPSERVER", server.host());
    settings.setid("SMTPPORT", inttotext(server.port()));
    settings.setid("SMTPTLS", "0");
    settings.setid("LABEMAIL", "lab@example.com");
  }

  TempDir dir;
  MemorySettings settings;
  // The scope refers to settings, so it is declared after it and is destroyed before it.
  programruntime::settingsscope settingsscope_{settings};
  std::optional<programruntime::freshrecord> record_;  // the common record under the test's folder
  FakeHost host;
  // Handed to the mail object by reference; it turns true once the settings have been read, and a
  // later read is then skipped.
  bool found = false;

 private:
  std::vector<std::string> saved_;
};

// The same subject and tag are raised twice with the clock standing still, so the second raise
// must be held back and the server must hold exactly one mail.
TEST_F(AlertMailTest, AnAlertIsMailedOnceWithinTheHour) {
  SmtpServer server(SmtpServer::Mode::Plain);
  smtpsettings(server);
  tdbalertmail mail(host, settings, zycommondata, found);
  talertdispatcher dispatcher(host, host.recentlist, mail, true);
  platform::StringList body{"a.txt", "b.txt", "c.txt"};

  EXPECT_TRUE(dispatcher.sendalert("There are 3 files in folder /srv/in", "_srv_in_Files3", body, "ops@example.com"));
  EXPECT_TRUE(found);
  // The settings are read in the course of the first alert; the test never calls findemailsettings
  // itself.
  EXPECT_EQ(zycommondata.Emailsettings.smtpserver, server.host());
  EXPECT_FALSE(dispatcher.sendalert("There are 3 files in folder /srv/in", "_srv_in_Files3", body, "ops@example.com"));

  const auto mails = server.messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].header("Subject"), "There are 3 files in folder /srv/in");
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"ops@example.com"});
  EXPECT_EQ(mails[0].from, "lab@example.com");
  // The bodies of all parts are joined, so the check does not depend on which part carries the
  // file names.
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
  // Either a server name or the MAPI switch is enough. The switch is on for "1", also with blanks
  // around it, but not for "yes". The last row shows that an incomplete web service choice is not
  // rescued by a server name that is also set.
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
    // Each case starts with empty settings, an empty common record and its own false flag; with a
    // flag left true the settings of the next case would not be read.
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
  // The password is stored in scrambled form, so finding the plain text in the common record
  // proves that reading deciphers it.
  settings.setid("SMTPPASSWORD", scramblesetting("s3cret"));
  settings.setid("SMTPTLS", "2");
  tdbalertmail mail(host, settings, zycommondata, found);
  mail.findemailsettings();
  EXPECT_EQ(zycommondata.Emailsettings.smtppassword, "s3cret");
  EXPECT_EQ(zycommondata.Emailsettings.tlscode, 2);
  // The changed server name must not show up, because the flag is already true and the second call
  // reads nothing.
  settings.setid("SMTPSERVER", "other.example.com");
  mail.findemailsettings();
  EXPECT_EQ(zycommondata.Emailsettings.smtpserver, "mail.example.com");
}

// The mail server is down for a pass, then back: the alert goes out once with the next
// raise, nothing lost and nothing doubled, and the log tells what happened.
TEST_F(AlertMailTest, MailServerDownThenUp) {
  SmtpServer server(SmtpServer::Mode::Plain);
  smtpsettings(server);
  // The server is stopped only after its port has gone into the settings, so the mail object tries
  // a real address where nothing answers.
  server.stop();
  host.debug = true;
  tdbalertmail mail(host, settings, zycommondata, found);
  talertdispatcher dispatcher(host, host.recentlist, mail, true);
  platform::StringList body{"a.txt", "b.txt", "c.txt"};

  dispatcher.sendalert("There are 3 files in folder /srv/in", "_srv_in_Files3", body, "ops@example.com");
  bool notsent = false;
  // rfind with position 0 tests the beginning of the line only; the reason that follows is left
  // open because it depends on how the connection fails.
  for (const auto& l : host.lines) notsent = notsent || l.rfind("Email not sent to ops@example.com: ", 0) == 0;
  EXPECT_TRUE(notsent) << ::testing::PrintToString(host.lines);
  for (const auto& l : host.lines) EXPECT_EQ(l.find("Email sent to:"), std::string::npos) << l;
  // A negative index means the tag is not in the recent list, so the failed attempt will not hold
  // back the next raise.
  EXPECT_LT(findrecenttag(host.recentlist, "_srv_in_Files3"), 0);

  server.restart();
  // Fifteen minutes later is still within the hour of the first raise. The mail can go out only
  // because the failure left no tag behind.
  clock_->set(platform::fixedlocalclock(platform::encodedatetime(2024, 3, 5, 10, 15, 0)));
  host.lines.clear();
  dispatcher.sendalert("There are 3 files in folder /srv/in", "_srv_in_Files3", body, "ops@example.com");
  EXPECT_TRUE(host.haslines("* Email sent to: ops@example.com with subject: There are 3 files in folder /srv/in"))
      << ::testing::PrintToString(host.lines);
  // This raise comes fifteen minutes after the successful one and must be held back, which keeps
  // the server at one message.
  clock_->set(platform::fixedlocalclock(platform::encodedatetime(2024, 3, 5, 10, 30, 0)));
  dispatcher.sendalert("There are 3 files in folder /srv/in", "_srv_in_Files3", body, "ops@example.com");
  ASSERT_EQ(server.messages().size(), 1u);
}

// An address the server refuses at RCPT does not stop the alert for the others: it is named
// with the server's answer, and the alert counts as sent. With every address refused the alert
// is not sent, and is tried again at the next pass.
TEST_F(AlertMailTest, ARefusedAddressLeavesTheOthersMailed) {
  // The last argument lists the addresses this server refuses at RCPT; it accepts the others.
  SmtpServer server(SmtpServer::Mode::Plain, "labuser", "secret", {"bad@y.example", "gone@y.example"});
  smtpsettings(server);
  tdbalertmail mail(host, settings, zycommondata, found);
  talertdispatcher dispatcher(host, host.recentlist, mail, true);
  const auto refused = [](const std::string& address) {
    return "* Email to " + address + " refused: 550 5.1.1 <" + address + ">: Recipient address rejected";
  };
  struct Case {
    std::string to;
    std::vector<std::string> delivered;  // empty: nothing goes
    std::vector<std::string> named;      // the refused addresses
  };
  // The cases cover both separators, a semicolon and a comma with a blank, and a refused address
  // before as well as after the accepted one.
  const std::vector<Case> cases = {
      {"good@x.example;bad@y.example", {"good@x.example"}, {"bad@y.example"}},
      {"bad@y.example, good@x.example", {"good@x.example"}, {"bad@y.example"}},
      {"bad@y.example;gone@y.example", {}, {"bad@y.example", "gone@y.example"}},
  };
  int tag = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    server.clearmailbox();
    host.lines.clear();
    // Each case gets a tag of its own, "t1" to "t3". With a shared tag the success of the first
    // case would hold back the second.
    const std::string t = "t" + inttotext(++tag);
    // The result is true even when every address is refused, so it does not tell whether mail was
    // delivered. The recent list and the log tell that.
    EXPECT_TRUE(dispatcher.sendalert("Disk alert", t, platform::StringList{"x"}, c.to));
    for (const auto& address : c.named) EXPECT_TRUE(host.haslines(refused(address))) << ::testing::PrintToString(host.lines);
    const auto mails = server.messages();
    if (c.delivered.empty()) {
      EXPECT_TRUE(mails.empty());
      EXPECT_LT(findrecenttag(host.recentlist, t), 0) << "tried again at the next pass";
      bool notsent = false;
      for (const auto& l : host.lines) notsent = notsent || l.rfind("Email not sent to " + c.to + ": ", 0) == 0;
      EXPECT_TRUE(notsent) << ::testing::PrintToString(host.lines);
    } else {
      ASSERT_EQ(mails.size(), 1u);
      // The mail's recipients hold only the accepted addresses, not the whole list that was asked
      // for.
      EXPECT_EQ(mails[0].recipients, c.delivered);
      EXPECT_GE(findrecenttag(host.recentlist, t), 0);
    }
  }
}

// A name beginning with "<" does not turn the list of files into HTML.
TEST_F(AlertMailTest, FileListsGoAsPlainText) {
  SmtpServer server(SmtpServer::Mode::Plain);
  smtpsettings(server);
  tdbalertmail mail(host, settings, zycommondata, found);
  talertdispatcher dispatcher(host, host.recentlist, mail, true);
  dispatcher.sendalert("There are 2 files in folder /srv/in", "t1", platform::StringList{"<html>a.txt", "b.txt"},
                       "ops@example.com");
  // The second alert asks for HTML through the last argument, which shows that this flag decides
  // the content type and not the look of the text.
  dispatcher.sendalert("Space is low", "t2", platform::StringList{"<h1>Space</h1>"}, "ops@example.com", true);
  const auto mails = server.messages();
  ASSERT_EQ(mails.size(), 2u);
  const auto plain = mails[0].parts();
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_NE(plain[0].contenttype.find("text/plain"), std::string::npos) << plain[0].contenttype;
  // The name arrives unchanged, and the lines of the body are separated by CR LF.
  EXPECT_NE(plain[0].body.find("<html>a.txt\r\nb.txt"), std::string::npos) << plain[0].body;
  EXPECT_NE(mails[1].parts()[0].contenttype.find("text/html"), std::string::npos);
}

// Without the sender address the mail object refuses: said so, and tried again later.
TEST_F(AlertMailTest, RefusedMailIsSaidSo) {
  SmtpServer server(SmtpServer::Mode::Plain);
  smtpsettings(server);
  // smtpsettings has just set the sender address; taking it out leaves a reachable server, so the
  // refusal can come only from the missing address.
  settings.deleteid("LABEMAIL");
  tdbalertmail mail(host, settings, zycommondata, found);
  talertdispatcher dispatcher(host, host.recentlist, mail, true);
  dispatcher.sendalert("s", "t", platform::StringList{"x"}, "ops@example.com");
  // The line has no "* " in front, so it was written with logplain and not with log.
  EXPECT_TRUE(host.haslines("Email not sent to ops@example.com: the lab's sender address (LabEmail) is not set"))
      << ::testing::PrintToString(host.lines);
  EXPECT_LT(findrecenttag(host.recentlist, "t"), 0);
  EXPECT_TRUE(server.messages().empty());
}

// Settings are not counted as read while the lab database is away.
TEST_F(AlertMailTest, SettingsWaitForTheDatabase) {
  settings.setid("SMTPSERVER", "mail.example.com");
  tdbalertmail mail(host, settings, zycommondata, found);
  bool up = false;
  // The callback stands for the database check and reads up by reference, so changing the variable
  // later changes its answer for the same mail object.
  mail.database = [&](std::string& reason) {
    reason = "down";
    return up;
  };
  mail.findemailsettings();
  // The flag must stay false here; otherwise the second call would skip the reading and the server
  // name would stay empty.
  EXPECT_FALSE(found);
  EXPECT_TRUE(zycommondata.Emailsettings.smtpserver.empty());
  up = true;
  mail.findemailsettings();
  EXPECT_TRUE(found);
  EXPECT_EQ(zycommondata.Emailsettings.smtpserver, "mail.example.com");
}

}  // namespace
