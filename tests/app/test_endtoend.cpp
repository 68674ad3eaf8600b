// The road of one alert from the window's check pass to a delivered mail: the lab database on
// the real MariaDB server with the mail settings in its settings table, the real SMTP server,
// and the check pass driven at a fixed time.
#include <gtest/gtest.h>

#include <QApplication>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app/drenmoru.h"
#include "base/mail/settingssource.h"
#include "base/mail/smtpmail.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "platform/userprompt.h"
#include "base/zycommon.h"
#include "tables/settingsmailsource.h"
#include "tests/services/programruntime.h"
#include "tests/support/smtpserver.h"
#include "tests/tables/tablestest.h"

namespace {

using testsupport::SmtpServer;

class EndToEndTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    db.reset();  // the window opens its own
    writeconfig(layer->datafolder, labconfig());
    // The program's start-up, as the monitor's, with the common lab record under the test's
    // folders and the test's scripted prompt in place of the dialogs.
    record.emplace();
    platform::setuserprompt(&prompt);
    watched = layer->temp.mkdir("watched");
    watched.pop_back();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) layer->temp.write(std::string("watched/") + name, "x");
    inipath = layer->temp.write("Drenmor.ini", "[_Active]\r\nActivefrom=00:00\r\nActiveto=23:59\r\n[" +
                                                   cleanfilename(watched) + "]\r\nName=" + watched +
                                                   "\r\nExtension=.txt\r\nLimit=2\r\nEmail=ops@example.com\r\n");
  }
  void TearDown() override {
    if (window) window->close();
    window.reset();
    if (globalzydataapp) globalzydataapp->lockedopen = false;
    closezydataapp();
    platform::setuserprompt(nullptr);
    platform::setexecutablepath("");
    record.reset();
    tablestest::TablesTest::TearDown();
  }

  void mailsettings(const SmtpServer& server) {
    for (const auto& [id, value] : std::vector<std::pair<std::string, std::string>>{
             {"SMTPSERVER", server.host()},
             {"SMTPPORT", std::to_string(server.port())},
             {"SMTPTLS", "0"},
             {"LABEMAIL", "lab@example.com"}})
      conn.Execute("INSERT INTO settings (IDField, Setting) VALUES (" + platform::sql::str(conn, id) + ", " +
                   platform::sql::str(conn, value) + ")");
  }

  void start(const std::vector<std::string>& switches) {
    std::vector<std::string> args = {"drenmor", "INI=" + inipath, "LOCALFOLDER=" + layer->temp.path()};
    args.insert(args.end(), switches.begin(), switches.end());
    platform::setcommandline(args);
    platform::setexecutablepath(layer->temp.path() + "drenmor");  // its batch file goes beside it
    window = std::make_unique<TDrenmorfm>();
    window->show();
    window->setsizebatch(std::make_unique<tsizebatch>(layer->temp.path() + "Maxsize.bat", layer->temp.path()));
  }

  bool loggedstart(const std::string& start) const {
    for (const auto& l : window->Logmemo->toPlainText().split('\n'))
      if (l.toStdString().rfind(start, 0) == 0) return true;
    return false;
  }
  std::string log() const { return window->Logmemo->toPlainText().toStdString(); }
  bool logged(const std::string& line) const {
    for (const auto& l : window->Logmemo->toPlainText().split('\n'))
      if (l.toStdString() == line) return true;
    return false;
  }

  platform::ScriptedPrompt prompt;
  std::optional<programruntime::freshrecord> record;
  std::unique_ptr<TDrenmorfm> window;
  std::string watched;
  std::string inipath;
};

TEST_F(EndToEndTest, AFolderOverItsLimitSendsOneMail) {
  SmtpServer server(SmtpServer::Mode::Plain);
  mailsettings(server);
  start({});
  ASSERT_TRUE(zydataappassigned());
  EXPECT_TRUE(globalzydataapp->databaseopened) << globalzydataapp->Openlog.Text();

  window->FolderslabClick();
  EXPECT_TRUE(logged("Total files found: 3"));
  EXPECT_TRUE(window->emailsettingsfound);
  EXPECT_EQ(zycommondata.Emailsettings.smtpserver, server.host());

  auto mails = server.messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].header("Subject"), "There are 3 files in folder " + watched);
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"ops@example.com"});
  // The body is the list of the files, one per line (plain lines go as text/plain).
  const auto parts = mails[0].parts();
  ASSERT_EQ(parts.size(), 1u);
  const auto& body = parts[0];
  EXPECT_NE(body.contenttype.find("text/plain"), std::string::npos) << body.contenttype;
  EXPECT_NE(body.body.find("a.txt\r\nb.txt\r\nc.txt"), std::string::npos) << body.body;

  // The same condition again within the hour: nothing more is sent. The settings are not read again.
  conn.Execute("UPDATE settings SET Setting = 'other.example.com' WHERE IDField = 'SMTPSERVER'");
  layer->advance(30 * 60);
  window->FolderslabClick();
  EXPECT_EQ(server.messages().size(), 1u);
  EXPECT_EQ(zycommondata.Emailsettings.smtpserver, server.host());

  window->close();
  EXPECT_FALSE(zydataappassigned());
}

TEST_F(EndToEndTest, WithoutTheDatabaseNothingIsSent) {
  SmtpServer server(SmtpServer::Mode::Plain);
  mailsettings(server);
  start({"NODATABASE"});
  EXPECT_FALSE(zydataappassigned());
  window->FolderslabClick();
  EXPECT_TRUE(logged("Email not configured"));
  EXPECT_TRUE(server.messages().empty());
}

// The mail server is down for a pass: the next pass after it is back sends the alert, once.
TEST_F(EndToEndTest, MailServerDownThenUp) {
  SmtpServer server(SmtpServer::Mode::Plain);
  mailsettings(server);
  server.stop();
  start({});
  window->FolderslabClick();
  EXPECT_TRUE(loggedstart("Email not sent to ops@example.com: ")) << log();
  server.restart();
  layer->advance(15 * 60);
  window->FolderslabClick();
  EXPECT_EQ(server.messages().size(), 1u) << log();
  layer->advance(15 * 60);
  window->FolderslabClick();
  EXPECT_EQ(server.messages().size(), 1u);
}

// A port on the loopback address where nothing listens.
std::string deadport() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return std::to_string(port);
}

// The database is not there at start (nothing listens at its address, or the password is
// wrong): the log says so, the alert waits, and the first pass after the database is back
// sends it, once.
TEST_F(EndToEndTest, ADatabaseThatComesLate) {
  const std::vector<std::map<std::string, std::string>> faults = {
      {{"MYSQLPORT", deadport()}},
      {{"USERPASSWORD", scramblesetting("not-the-password")}},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(::testing::PrintToString(fault));
    SmtpServer server(SmtpServer::Mode::Plain);
    conn.Execute("DELETE FROM settings");
    mailsettings(server);
    writeconfig(layer->datafolder, labconfig(fault));
    start({});
    EXPECT_TRUE(loggedstart("Lab database not available: ")) << log();
    EXPECT_FALSE(logged("Email not configured"));

    window->FolderslabClick();
    EXPECT_TRUE(loggedstart("Email not sent to ops@example.com: Lab database not available: ")) << log();
    EXPECT_TRUE(server.messages().empty());
    EXPECT_FALSE(window->emailsettingsfound);

    writeconfig(layer->datafolder, labconfig());
    layer->advance(15 * 60);
    window->FolderslabClick();
    EXPECT_TRUE(logged("Lab database available")) << log();
    EXPECT_TRUE(window->emailsettingsfound);
    EXPECT_EQ(server.messages().size(), 1u) << log();
    layer->advance(15 * 60);
    window->FolderslabClick();
    EXPECT_EQ(server.messages().size(), 1u);
    window->close();
    window.reset();
  }
}

// The configuration file edited by hand while the monitor runs: the edits survive its close,
// also through a symbolic link.
TEST_F(EndToEndTest, HandEditsSurviveTheClose) {
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link);
    std::string name = inipath;
    if (link) {
      name = layer->temp.path() + "Drenmor-link.ini";
      std::filesystem::remove(name);
      ASSERT_EQ(::symlink(inipath.c_str(), name.c_str()), 0);
    }
    std::vector<std::string> args = {"drenmor", "INI=" + name, "LOCALFOLDER=" + layer->temp.path(), "NODATABASE"};
    platform::setcommandline(args);
    window = std::make_unique<TDrenmorfm>();
    window->show();
    std::ofstream(inipath, std::ios::binary | std::ios::app)
        << "[_srv_byhand]\r\nName=/srv/byhand\r\nLimit=9\r\n[_Mail]\r\nNote=kept\r\n";
    window->Activefromed->setText("07:00");
    window->close();
    window.reset();
    if (link) {
      EXPECT_TRUE(std::filesystem::is_symlink(name));
    }
    const std::string text = readfile(inipath);
    EXPECT_NE(text.find("[_srv_byhand]\r\nName=/srv/byhand\r\nLimit=9\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[_Mail]\r\nNote=kept\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Activefrom=07:00\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Extension=.txt\r\n"), std::string::npos) << text;
  }
}

// The monitor started with ONCE, as from cron: its one pass runs the real batch file and waits
// for it, so the disk alert it mails names this machine, in the urgent form as the machine is
// listed as a server.
TEST_F(EndToEndTest, AOncePassMailsTheDiskAlertNamingThisHost) {
  const std::string me = platform::tolowerutf8(platform::hostname());
  ASSERT_FALSE(me.empty());
  std::ofstream(inipath, std::ios::binary | std::ios::app)
      << "Size=2000\r\n[_Alerts]\r\nUrgentHosts=web1;" << platform::asciiupper(me) << "\r\n";
  SmtpServer server(SmtpServer::Mode::Plain);
  mailsettings(server);
  start({"ONCE"});
  window->Timer1->stop();  // the pass below is the run's first
  ASSERT_TRUE(window->sizebatch().createsizebatch(*window->ini, *window));
  std::filesystem::remove(window->sizebatch().hostnamefile());
  window->checkpass().measurefreespace = [](const std::string&, std::int64_t& bytes) {
    bytes = 1000;
    return true;
  };
  window->FolderslabClick();
  EXPECT_TRUE(logged("Hostname: " + me)) << log();
  std::optional<testsupport::SmtpMessage> disk;
  for (const auto& m : server.messages())
    if (m.header("Subject").find("Disk Space") != std::string::npos) disk = m;
  ASSERT_TRUE(disk) << log();
  EXPECT_EQ(disk->header("Subject"), "URGENT: Disk Space on " + me + " is low");
  EXPECT_EQ(disk->recipients, std::vector<std::string>{"ops@example.com"});
  const auto parts = disk->parts();
  ASSERT_FALSE(parts.empty());
  EXPECT_NE(parts[0].body.find("Space on " + me + " has exceeded 2000.00 Bytes out of 1000.00 Bytes"),
            std::string::npos)
      << parts[0].body;
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());  // ONCE: the program ends after its pass
}

// A folder over its limit whose section has no recipient (Email empty or missing), with the mail
// settings in place: the log says the mail was not sent and why, naming the folder; no line
// says it was sent, nothing reaches the mail server, and no server answer shows in the output.
// The SMTP sender itself refuses a message without recipients before it opens a session.
TEST_F(EndToEndTest, AnAlertWithoutARecipientSaysSoAndSendsNothing) {
  SmtpServer server(SmtpServer::Mode::Plain);
  mailsettings(server);
  for (const std::string email : {"", "Email=\r\n"}) {
    SCOPED_TRACE(email.empty() ? "no Email" : "Email empty");
    inipath = layer->temp.write("Drenmor.ini", "[_Active]\r\nActivefrom=00:00\r\nActiveto=23:59\r\n[" +
                                                   cleanfilename(watched) + "]\r\nName=" + watched +
                                                   "\r\nExtension=.txt\r\nLimit=2\r\n" + email);
    start({"DEBUG"});
    window->setechostdout(true);
    ::testing::internal::CaptureStdout();
    window->FolderslabClick();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(logged("Email not sent for " + watched + ": no recipient")) << log();
    EXPECT_EQ(log().find("Email sent to"), std::string::npos) << log();
    EXPECT_TRUE(server.messages().empty());
    for (const auto& line : window->Logmemo->toPlainText().split('\n')) {
      const std::string l = line.toStdString();
      EXPECT_FALSE(l.rfind("250", 0) == 0 || l.rfind("214", 0) == 0) << l;
    }
    EXPECT_EQ(out.find("Supported commands"), std::string::npos) << out;
    window->close();
    window.reset();
  }

  SMTPDefn defn;
  defn.clear();
  defn.Hostname = server.host();
  defn.Port = server.port();
  platform::StringList body;
  body.Add("x");
  platform::StringList smtplog;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(sendsmtptls(smtplog, defn, "lab@example.com", false, body, "", "s", "", " ; "));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(smtplog.IndexOf(" ERROR: no recipient"), -1) << smtplog.Text();
  EXPECT_EQ(out, "");
  EXPECT_TRUE(server.messages().empty());
}

}  // namespace
