// The mail object: templates, body tables, settings and the three routes against real local
// servers (aiosmtpd, a fake of the web service) and a recording mail-program hand-over.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/mail/mailservices.h"
#include "base/mail/mapimail.h"
#include "base/mail/qzremaildata.h"
#include "base/mail/settingssource.h"
#include "base/mail/zyemaildata.h"
#include "base/qzrcipher.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrsystem.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/scopedprovider.h"
#include "platform/system.h"
#include "platform/userprompt.h"
#include "tests/base/mail/soapservice.h"
#include "tests/support/smtpserver.h"
#include "tests/support/tempdir.h"

#include "tests/support/testhelpers.h"

namespace {

using testsupport::SmtpMessage;
using testsupport::SmtpServer;
using testsupport::SoapService;

// StringList is turned into a plain vector so that gtest can compare whole bodies at once and
// print both sides when they differ.
std::vector<std::string> lines(const StringList& list) { return list.Lines(); }

using testsupport::mentions;

std::string readtext(const std::string& path) { return testsupport::TempDir::read(path); }

// Stands in for the source of the current customer. The record is filled in even when the answer
// is false, so a caller that ignored the answer would show up as customer text in the body.
class RecordingCustomer : public EmailCustomerSource {
 public:
  bool currentcustomer(emailcustomerdefn& c) override {
    c = customer;
    return present;
  }
  // Every field has a different text, so two placeholders swapped by the template code would
  // change the expected line.
  emailcustomerdefn customer{"Clear View", "1 Mill Lane", "Suite 2", "Leeds", "Yorks", "LS1 4AB",
                             "0113 555", "shop@clear.test", "A1001"};
  bool present = true;
};

// Takes the place of the mail program. It keeps a copy of each message for later checks and
// returns the scripted result, where 0 is the success code and the tests use -1 for a failure.
class RecordingMapi : public MapiSender {
 public:
  int send(const MapiMessage& m) override {
    sent.push_back(m);
    return result;
  }
  std::vector<MapiMessage> sent;
  int result = 0;
};

// Every test runs on 7 March 2024 at 14:05:09 with its own data and local folders, an
// in-memory settings table and a fresh mail object.
class MailObject : public ::testing::Test {
 protected:
  // Globals are saved before they are replaced, and the mail object is built last: its log name
  // and address, which the Creation test reads straight after construction, come from the data
  // folder and the address lookup set here.
  void SetUp() override {
    platform::setcommandline({"test_mail", "LOCALFOLDER=" + home.path()});
    // A fixed address keeps the server log lines the same on every machine; it appears in them as
    // 10.1.2.3.
    sethostaddresslookup([](std::array<unsigned char, 4>& a) {
      a = {10, 1, 2, 3};
      return true;
    });
    saveddatafolder = datafoldercache;
    datafoldercache = data.path();
    savedmonthfirst = monthfirst;
    // Day before month is the starting order for report dates. A test may switch it, since
    // TearDown puts the saved value back.
    monthfirst = false;
    savedformats = platform::appformatsettings();
    // The expected log times, such as 07/03/2024 14:05:09, rest on these three formats and not on
    // the machine's regional settings.
    platform::appformatsettings().dateseparator = "/";
    platform::appformatsettings().shortdateformat = "dd/MM/yyyy";
    platform::appformatsettings().longtimeformat = "HH:mm:ss";
    setsettingssource(&settings);
    platform::setuserprompt(&prompt);
    mail = std::make_unique<tzyEmailData>(mailsettings, ws, usercode);
  }
  // The mail object goes first, while the settings source and prompt it was built with are still
  // installed. The globals are then reset because they point at members of the fixture, or at
  // locals of a test, which don't outlive it.
  void TearDown() override {
    mail.reset();
    platform::setuserprompt(nullptr);
    setsettingssource(nullptr);
    setemailcustomersource(nullptr);
    setmapisender(nullptr);
    setdefaulttlscafile("");
    platform::appformatsettings() = savedformats;
    monthfirst = savedmonthfirst;
    datafoldercache = saveddatafolder;
    sethostaddresslookup(nullptr);
    platform::setcommandline({"test_mail"});
  }

  // Puts a template where the mail object looks for it, under layout_files in the data folder, so
  // a test can pass processtemplate the bare file name.
  std::string templatefile(const std::string& name, const std::string& text) {
    return data.write("layout_files/" + name, text);
  }
  std::string lastemail() { return readtext(localfolder() + "lastemail.txt"); }

  // The lab's settings for sending by SMTP through the server at the TLS level.
  void smtpsettings(const SmtpServer& server, int tls, const std::string& password) {
    // The password is stored scrambled because FindEmailSettings unscrambles what it reads.
    // Labemail and InvSenderEmail are deliberately different addresses, so a received mail shows
    // which of the two was chosen as sender.
    settings.setid("SMTPServer", server.host());
    settings.setid("SMTPPort", std::to_string(server.port()));
    settings.setid("SMTPUser", server.user());
    settings.setid("SMTPPassword", scramblesetting(password));
    settings.setid("SMTPTLS", std::to_string(tls));
    settings.setid("Labemail", "lab@lab.test");
    settings.setid("Labccemail", "labcopy@lab.test");
    settings.setid("InvSenderEmail", "sender@lab.test");
    setdefaulttlscafile(server.cafile());
  }

  testsupport::TempDir data;
  testsupport::TempDir home;
  MemorySettings settings;
  platform::ScriptedPrompt prompt;
  // The mail object works on this very record: a test can set starting values here after
  // construction and read back here what FindEmailSettings loaded.
  emailsettingsdefn mailsettings;
  QZREmaildatadefn ws;
  // The text that replaces {user} in a template.
  std::string usercode = "op7";
  std::unique_ptr<tzyEmailData> mail;
  std::string saveddatafolder;
  bool savedmonthfirst = false;
  platform::FormatSettings savedformats;
  // The test's clock; the one before comes back when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock_{
      platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2024, 3, 7, 14, 5, 9))};
};

// ---- Creation, settings and logs -------------------------------------------------------------

TEST_F(MailObject, Creation) {
  // The 07 in the log name matches the day of the month on the fixed clock.
  EXPECT_EQ(mail->ServerLogname, data.path() + "logs/07Emails.log");
  EXPECT_EQ(mail->ServerIP, "10.1.2.3");
  EXPECT_EQ(mail->ServerProcessID, std::to_string(platform::processid()));
  EXPECT_EQ(mail->startrepeatlineno, -1);
  EXPECT_EQ(mail->endrepeatlineno, -1);
  EXPECT_FALSE(mail->labdataloaded || mail->EmailSettingsfound || mail->MissingTemplate);
  EXPECT_TRUE(mail->laststatus.empty());
  // An object that has sent nothing reports success, because its empty status holds no error.
  // Tests of a real sending therefore look at EmailSent or at the server as well.
  EXPECT_TRUE(mail->LastEmailSentOK());
}

// A stored setting overwrites the record, while a setting that isn't stored leaves the record's
// value alone. The three values set first have no stored counterpart and must survive the call.
TEST_F(MailObject, FindEmailSettings) {
  mailsettings.smtpserver = "kept.lab.test";
  mailsettings.tlscode = 2;
  mailsettings.emailviamapi = true;
  settings.setid("SMTPUser", "labuser");
  settings.setid("SMTPPassword", scramblesetting("pa55"));
  // This setting ends up in tlsversion, apart from tlscode, which keeps its 2 below.
  settings.setid("SMTPSSL", "1");
  settings.setid("InvEmailviaWS", "TRUE");  // only "1" counts as yes
  settings.setid("WSAddress", "http://ws.lab.test/soap");
  mail->FindEmailSettings();
  EXPECT_TRUE(mail->EmailSettingsfound);
  EXPECT_EQ(mailsettings.smtpserver, "kept.lab.test");  // not stored: the record's value stays
  EXPECT_EQ(mailsettings.tlscode, 2);
  EXPECT_TRUE(mailsettings.emailviamapi);
  EXPECT_EQ(mailsettings.smtpuser, "labuser");
  EXPECT_EQ(mailsettings.smtppassword, "pa55");
  EXPECT_EQ(mailsettings.tlsversion, 1);
  EXPECT_FALSE(mailsettings.emailviaws);
  EXPECT_EQ(mailsettings.senderemail, "labuser");  // InvSenderEmail defaults to the user
  EXPECT_EQ(ws.WSName, "http://ws.lab.test/soap");

  // The sender address is taken from the strongest setting present: EmailSender before
  // InvSenderEmail before SMTPUser. Each step adds a stronger one without removing the weaker, and
  // FindEmailSettings reads the settings afresh at each call.
  settings.setid("InvSenderEmail", "inv@lab.test");
  mail->FindEmailSettings();
  EXPECT_EQ(mailsettings.senderemail, "inv@lab.test");
  settings.setid("EmailSender", "sender@lab.test");
  mail->FindEmailSettings();
  EXPECT_EQ(mailsettings.senderemail, "sender@lab.test");
}

TEST_F(MailObject, LabBlockAndSubjects) {
  settings.setid("LabName", "Northern Optics");
  settings.setid("LabTelephone", "0113 1");
  settings.setid("Labccemail", "cc@lab.test");
  settings.setid("AlertSubjectfr", "Alerte");
  mail->LoadEmailConfig();
  EXPECT_TRUE(mail->labdataloaded);
  EXPECT_EQ(mail->Labname, "Northern Optics");
  EXPECT_EQ(mail->Labtelephone, "0113 1");
  EXPECT_EQ(mail->Labccemail, "cc@lab.test");
  settings.setid("LabName", "Changed");
  mail->LoadEmailConfig();  // read once per object
  EXPECT_EQ(mail->Labname, "Northern Optics");
  // The language is joined to the name, so "AlertSubject" and "fr" look up AlertSubjectfr. Nothing
  // is stored for "de", and the default given by the caller comes back.
  EXPECT_EQ(mail->findsubject("AlertSubject", "fr", "Alert"), "Alerte");
  EXPECT_EQ(mail->findsubject("AlertSubject", "de", "Alert"), "Alert");
}

TEST_F(MailObject, LogsAndSavedLogs) {
  mail->addlog("first");
  mail->addlog("second");
  EXPECT_EQ(lines(mail->loglist),
            (std::vector<std::string>{"07/03/2024 14:05:09 first", "07/03/2024 14:05:09 second"}));
  // A server log line has four parts with tabs between them: time, address, process number and
  // text. The own log has only the time and the text.
  const std::string pid = std::to_string(platform::processid());
  EXPECT_EQ(mail->Serverloglist[1], "07/03/2024 14:05:09\t10.1.2.3\t" + pid + "\tsecond");
  const std::string own = home / "own.log";
  // Saving and appending must write each entry once. If savelog's two entries were still waiting
  // when appendlog ran, "first" and "second" would stand twice in both files; the texts below
  // allow only three lines in each.
  mail->savelog(own);
  mail->addlog("third");
  mail->appendlog(own);
  EXPECT_EQ(readtext(own),
            "07/03/2024 14:05:09 first\r\n07/03/2024 14:05:09 second\r\n07/03/2024 14:05:09 third\r\n");
  EXPECT_EQ(readtext(mail->ServerLogname),
            "07/03/2024 14:05:09\t10.1.2.3\t" + pid + "\tfirst\r\n07/03/2024 14:05:09\t10.1.2.3\t" +
                pid + "\tsecond\r\n07/03/2024 14:05:09\t10.1.2.3\t" + pid + "\tthird\r\n");
  EXPECT_EQ(mail->loglist.Count(), 0);
  EXPECT_EQ(mail->Serverloglist.Count(), 0);
}

// A yes/no setting is yes only for 1, with blanks around it allowed. The default counts only for a
// missing entry: a stored but empty value is no, even when the default is true.
TEST(SettingsSources, YesOnlyForOne) {
  testsupport::TempDir folder;
  IniSettings ini(folder.write("settings.ini", "[Settings]\r\nOne=1\r\nPadded= 1 \r\nWord=TRUE\r\n"
                                               "Empty=\r\nZero=0\r\nText= a b \r\n"));
  MemorySettings memory;
  for (const char* id : {"One", "Padded", "Word", "Empty", "Zero"}) memory.setid(id, ini.findid(id, "?"));
  // The value copied from the ini file may already have lost its blanks, so it is stored again
  // with them. This makes findbool itself cope with " 1 ".
  memory.setid("Padded", " 1 ");
  // Names are written here in another case than they were stored in, such as ONE for One, since
  // both sources must find them regardless of case.
  const struct {
    const char* id;
    bool whenfalse, whentrue;  // read with default false, with default true
  } cases[] = {{"ONE", true, true},    {"padded", true, true}, {"Word", false, false},
               {"Empty", false, false}, {"Zero", false, false}, {"Missing", false, true}};
  for (SettingsSource* source : std::vector<SettingsSource*>{&ini, &memory}) {
    for (const auto& c : cases) {
      EXPECT_EQ(source->findbool(c.id, false), c.whenfalse) << c.id;
      EXPECT_EQ(source->findbool(c.id, true), c.whentrue) << c.id;
    }
  }
  // The flag starts at the opposite of the first expected answer, so a findid2 that never set it
  // would fail.
  bool exists = true;
  EXPECT_EQ(ini.findid2("missing", "def", exists), "def");
  EXPECT_FALSE(exists);
  EXPECT_EQ(ini.findid2("text", "def", exists), "a b");
  EXPECT_TRUE(exists);
  // No fixture is used here, and the fixture's TearDown takes its own source out again, so
  // settingssource() must still return something usable that knows no entries.
  EXPECT_EQ(settingssource().findid("One", "def"), "def");  // nothing installed: defaults
}

// ---- Bodies ---------------------------------------------------------------------------------

TEST_F(MailObject, EnsureinHTML) {
  // The check looks at how the body starts, in either case. An opening tag is joined to the first
  // line while the closing tag gets a line of its own; a body that already opens with the tag is
  // left alone, even if it never closes it.
  const struct {
    std::vector<std::string> body;
    std::vector<std::string> result;
  } cases[] = {
      {{"<html><body>x", "</body></html>"}, {"<html><body>x", "</body></html>"}},
      {{"<HTML>"}, {"<HTML>"}},
      {{"hello", "world"}, {"<HTML>hello", "world", "</HTML>"}},
      {{"<h1>x</h1>"}, {"<HTML><h1>x</h1>", "</HTML>"}},
  };
  for (const auto& c : cases) {
    // The body stays in the object between cases, so it has to be emptied before lines are added
    // by hand.
    mail->clearbody();
    for (const std::string& l : c.body) mail->outlist.Add(l);
    mail->EnsureinHTML();
    EXPECT_EQ(lines(mail->outlist), c.result) << c.body[0];
  }
}

TEST_F(MailObject, AddBody) {
  mail->addbody(StringList{"a", "b"}, false);
  EXPECT_EQ(lines(mail->outlist), (std::vector<std::string>{"a", "b"}));
  // appendbody keeps what is there, while the addbody after it starts over: none of a, b, c is
  // left in the last result. With true as second argument each line gains a break and the whole is
  // wrapped as HTML.
  mail->appendbody(StringList{"c"}, false);
  EXPECT_EQ(lines(mail->outlist), (std::vector<std::string>{"a", "b", "c"}));
  mail->addbody(StringList{"one", "two"}, true);
  EXPECT_EQ(lines(mail->outlist), (std::vector<std::string>{"<HTML>one<BR>", "two<BR>", "</HTML>"}));
}

TEST_F(MailObject, BodyTable) {
  // The first row gives the headings and commas part the cells. A cell is aligned right when it is
  // a number or empty, so 12, 1.5 and the gap in "/data/out,,x7" are, while x7 is not.
  mail->addbodytable(StringList{"Folder,Files,Size", "/data/in,12,1.5", "/data/out,,x7"});
  EXPECT_EQ(lines(mail->outlist), (std::vector<std::string>{
                                      "<table>",
                                      "<tr>",
                                      "  <th >Folder</th>",
                                      "  <th >Files</th>",
                                      "  <th >Size</th>",
                                      "</tr>",
                                      "<tr>",
                                      "  <td >/data/in</td>",
                                      "  <td  align=\"right\">12</td>",
                                      "  <td  align=\"right\">1.5</td>",
                                      "</tr>",
                                      "<tr>",
                                      "  <td >/data/out</td>",
                                      "  <td  align=\"right\"></td>",
                                      "  <td >x7</td>",
                                      "</tr>",
                                      "</table>",
                                  }));
}

TEST_F(MailObject, ListViewToBody) {
  tlistviewdata view;
  // A column of width 0 is hidden and is left out of headings and rows alike. The first column
  // shows the item's caption and the later ones its further texts in order, so h1 belongs to
  // Hidden and Late to Status.
  view.columns = {{"Job", 80}, {"Hidden", 0}, {"Status", 60}, {"Qty", 40}};
  view.items = {{"J1", {"h1", "Late", "3"}}, {"J2", {"h2", "OK", "-1"}}};
  mail->lvtobody(view, "Jobs");
  EXPECT_EQ(lines(mail->outlist),
            (std::vector<std::string>{"<H2>Jobs</H2>", "<table>", "<tr>", "  <th >Job</th>",
                                      "  <th >Status</th>", "  <th >Qty</th>", "</tr>", "<tr>",
                                      "  <td >J1</td>", "  <td >Late</td>",
                                      "  <td  align=\"right\">3</td>", "</tr>", "<tr>",
                                      "  <td >J2</td>", "  <td >OK</td>",
                                      "  <td  align=\"right\">-1</td>", "</tr>", "</table>"}));

  view.columns[0].width = 0;  // without the first column the captions are left out
  mail->clearbody();
  mail->lvtobody(view, "Jobs");
  // Title, table and row tags take places 0 to 2. With two headings left, the first data row opens
  // at place 6 and its first cell stands at 7.
  EXPECT_EQ(mail->outlist[3], "  <th >Status</th>");
  EXPECT_EQ(mail->outlist[7], "  <td >Late</td>");
}

// ---- Templates --------------------------------------------------------------------------------

TEST_F(MailObject, TemplatePlaceholders) {
  // The customer is a local of this test, and TearDown takes it out of the global source again.
  RecordingCustomer customer;
  setemailcustomersource(&customer);
  settings.setid("LabName", "Northern Optics");
  settings.setid("LabAddress1", "Unit 4");
  settings.setid("LabAddress2", "Mill Road");
  settings.setid("LabTown", "Bradford");
  settings.setid("LabPostcode", "BD1 1AA");
  settings.setid("LabTelephone", "01274 1");
  settings.setid("Labemail", "lab@lab.test");
  mail->SubjectReference = "REF-9";
  templatefile("alert.html",
               "<html>\r\n{cusname}|{cusadd1}|{cusadd2}|{cusadd3}|{cusadd4}|{cuspostcode}|{custele}|"
               "{cusemail}|{cusno}\r\n{LABNAME}|{labaddress1}|{labaddress2}|{labtown}|{labpostcode}|"
               "{labtelephone}|{labemail}\r\n{subjectreference} {user} {reportdate} {REPORTDATE}\r\n"
               "{folder} has {count} files ({Folder})\r\n{unknown}\r\n</html>\r\n");
  // Each entry is name=value: the value loses its outer blanks, so "count= 12 " gives 12, and
  // "nofield" changes nothing. Names match in either case, which is why {Folder} is filled too. A
  // placeholder nobody knows stays in the text as written.
  mail->processtemplate("alert.html", StringList{"folder=/data/in", "count= 12 ", "nofield"}, "");
  EXPECT_FALSE(mail->MissingTemplate);
  EXPECT_EQ(mail->basehtmlname, data.path() + "layout_files/alert.html");
  EXPECT_EQ(lines(mail->outlist),
            (std::vector<std::string>{
                "<html>",
                "Clear View|1 Mill Lane|Suite 2|Leeds|Yorks|LS1 4AB|0113 555|shop@clear.test|A1001",
                "Northern Optics|Unit 4|Mill Road|Bradford|BD1 1AA|01274 1|lab@lab.test",
                "REF-9 op7 07/03/24 14:05 07/03/24 14:05",
                "/data/in has 12 files (/data/in)",
                "{unknown}",
                "</html>"}));

  // Two things change for the second template: the report date turns from 07/03/24 to 03/07/24,
  // and with no current customer {cusname} becomes empty text instead of staying like an unknown
  // placeholder.
  monthfirst = true;
  customer.present = false;
  templatefile("short.html", "<html>{Reportdate}|{cusname}|");
  mail->processtemplate("short.html", StringList{}, "");
  EXPECT_EQ(lines(mail->outlist), (std::vector<std::string>{"<html>03/07/24 14:05||"}));
}

TEST_F(MailObject, RepeatSections) {
  // The lines between the markers are written once per pass and the marker lines are dropped. Pass
  // n takes the nth piece of each value, cut at "|", and passes go on until every value has run
  // out. With job=J1|J2 and qty=1|2|3 there are three passes, and the third leaves {job} standing.
  // Outside a section a value is put in whole, bars included.
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> data;
    std::vector<std::string> body;
  } cases[] = {
      {"one line per value",
       "<html>\r\n<table>\r\n<!-- Start repeat -->\r\n<td>{qty}</td>\r\n<!-- end REPEAT -->\r\n"
       "</table> {labname}\r\n",
       {"qty=1|2|3"},
       {"<html>", "<table>", "<td>1</td>", "<td>2</td>", "<td>3</td>", "</table> Lab"}},
      {"markers without data repeat nothing",
       "<html>\r\nStart repeat\r\n<td>{qty}</td>\r\nEnd repeat\r\nafter\r\n",
       {},
       {"<html>", "after"}},
      {"passes go on while any line has data",
       "<html>\r\nStart repeat\r\n{job}\r\n{qty}-{job}\r\nEnd repeat\r\n",
       {"job=J1|J2", "qty=1|2|3"},
       {"<html>", "J1", "1-{job}", "J2", "2-{job}", "{job}", "3-{job}"}},
      {"an empty piece is data",
       "<html>\r\nStart repeat\r\n[{qty}]\r\nEnd repeat\r\n",
       {"QTY=a||c"},
       {"<html>", "[a]", "[]", "[c]"}},
      {"the last markers count",
       "<html>\r\nStart repeat {x}\r\n{x}\r\nStart repeat\r\n<{x}>\r\nEnd repeat\r\n",
       {"x=7|8"},
       {"<html>", "Start repeat 7|8", "7|8", "<7>", "<8>"}},
      {"a marker on the first line is no section",
       "Start repeat {x}\r\n{x}\r\nEnd repeat\r\n",
       {"x=1|2"},
       {"<HTML>Start repeat 1|2", "1|2", "End repeat", "</HTML>"}},
      {"no markers: one text",
       "plain {x}\r\n",
       {"x=1|2"},
       {"<HTML>plain 1|2", "</HTML>"}},
  };
  // The first case also has {labname} after its section, to show that ordinary placeholders are
  // still filled there.
  settings.setid("LabName", "Lab");
  for (const auto& c : cases) {
    templatefile("rep.html", c.text);
    StringList datalist;
    for (const std::string& l : c.data) datalist.Add(l);
    // The same file and mail object serve every case, so processtemplate must read the file anew
    // and replace the earlier body.
    mail->processtemplate("rep.html", datalist, "");
    EXPECT_EQ(lines(mail->outlist), c.body) << c.what;
  }
}

TEST_F(MailObject, LanguageVariants) {
  // The language goes in front of the extension, or at the end when there is none. A dot in a
  // folder name is no extension, as a.b/alert shows, and an empty language leaves the name
  // unchanged.
  const struct {
    const char* name;
    const char* lang;
    const char* result;
  } names[] = {{"/x/layout_files/alert.html", "fr", "/x/layout_files/alert_fr.html"},
               {"sub/alert.html", "de", "sub/alert_de.html"},
               {"alert", "fr", "alert_fr"},
               {"a.b/alert", "fr", "a.b/alert_fr"},
               {"alert.html", "", "alert.html"}};
  for (const auto& n : names)
    EXPECT_EQ(tzyEmailData::applylangtotemplatename(n.name, n.lang), n.result) << n.name;

  // Only a French variant exists beside the plain file. The request for "de" therefore falls back
  // to the plain template instead of counting as missing.
  templatefile("alert.html", "<html>english");
  templatefile("alert_fr.html", "<html>francais");
  mail->processtemplate("alert.html", StringList{}, "fr");
  EXPECT_EQ(mail->outlist.Text(), "<html>francais\r\n");
  mail->processtemplate("alert.html", StringList{}, "de");
  EXPECT_EQ(mail->outlist.Text(), "<html>english\r\n");
  EXPECT_EQ(mail->basehtmlname, data.path() + "layout_files/alert.html");
}

// ---- Sending by SMTP -------------------------------------------------------------------------

struct SmtpRoute {
  // One way of reaching the server: the mode the server runs in, the matching SMTPTLS value, and
  // then what the received mail must show as its sender and login.
  const char* name;
  SmtpServer::Mode mode;
  int tls;
  const char* sender;
  bool authenticated;
};

class MailBySmtp : public MailObject, public ::testing::WithParamInterface<SmtpRoute> {};

// Runs the whole path once per level: template, subject and address, sending, then what the server
// received and what was written to the status file and the logs.
TEST_P(MailBySmtp, SendsWithTheSenderOfTheTlsLevel) {
  const SmtpRoute& r = GetParam();
  SmtpServer server(r.mode);
  smtpsettings(server, r.tls, server.password());
  templatefile("alert.html", "<html>\r\n<p>{folder} is full</p>\r\n</html>\r\n");
  mail->processtemplate("alert.html", StringList{"folder=/data/in"}, "");
  mail->setemail("Folder alert", "ops@lab.test");
  // Empty sender and copy mean that the addresses from the settings are used, and the null pointer
  // means no attachments.
  mail->Sendemail("", "", nullptr);

  EXPECT_TRUE(mail->EmailSent);
  EXPECT_TRUE(mail->LastEmailSentOK()) << mail->laststatus;
  // The server takes mail on its own, so the check waits for the message. It is an ASSERT because
  // reading message 0 makes no sense without one.
  ASSERT_TRUE(server.waitformessages(1));
  const SmtpMessage m = server.messages().at(0);
  EXPECT_EQ(m.from, r.sender);
  EXPECT_EQ(m.authenticated, r.authenticated);
  EXPECT_EQ(m.header("Subject"), "Folder alert");
  EXPECT_EQ(m.header("To"), "ops@lab.test");
  EXPECT_NE(m.header("Cc").find("labcopy@lab.test"), std::string::npos);
  // These are the addresses given to the server for delivery: the recipient first, then the lab's
  // copy address, which must be here as well as in the Cc header.
  EXPECT_EQ(m.recipients, (std::vector<std::string>{"ops@lab.test", "labcopy@lab.test"}));
  const auto parts = m.parts();
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts[0].contenttype.rfind("text/html", 0), 0u) << parts[0].contenttype;
  EXPECT_NE(parts[0].body.find("<p>/data/in is full</p>"), std::string::npos);

  // The status of the sending, and never the password.
  EXPECT_EQ(lastemail(), mail->laststatus);
  // The status has to end in this text, which is 14 characters plus the line end, hence 16.
  EXPECT_EQ(mail->laststatus.substr(mail->laststatus.size() - 16), "email via SMTP\r\n");
  // Saving the log comes before the search, since it writes both mail.log and the server log.
  mail->savelog(home / "mail.log");
  for (const std::string& file : {localfolder() + "lastemail.txt", home / "mail.log", mail->ServerLogname}) {
    const std::string text = readtext(file);
    EXPECT_EQ(text.find(server.password()), std::string::npos) << file;
    // The scrambled form is searched for too, because that is the form held in the settings. The
    // log says only " (set)" in its place.
    EXPECT_EQ(text.find(scramblesetting(server.password())), std::string::npos) << file;
  }
  EXPECT_NE(readtext(home / "mail.log").find(" (set)\r\n"), std::string::npos);
}

// Level 0 sends from Labemail without logging in, even though a user and password are set; levels
// 1 and 2 log in and send from InvSenderEmail. The last argument names each test after its route.
INSTANTIATE_TEST_SUITE_P(
    Levels, MailBySmtp,
    ::testing::Values(SmtpRoute{"Plain", SmtpServer::Mode::Plain, 0, "lab@lab.test", false},
                      SmtpRoute{"Implicit", SmtpServer::Mode::Tls, 1, "sender@lab.test", true},
                      SmtpRoute{"StartTls", SmtpServer::Mode::StartTls, 2, "sender@lab.test", true}),
    [](const ::testing::TestParamInfo<SmtpRoute>& info) { return std::string(info.param.name); });

TEST_F(MailObject, SmtpFailuresAreErrors) {
  SmtpServer server(SmtpServer::Mode::StartTls);
  smtpsettings(server, 2, "wrong");
  mail->addbody(StringList{"x"}, true);
  mail->setemail("s", "ops@lab.test");
  mail->Sendemail("", "", nullptr);
  // EmailSent says that a sending was attempted, not that it worked. The outcome is told by
  // LastEmailSentOK and the status.
  EXPECT_TRUE(mail->EmailSent);
  EXPECT_FALSE(mail->LastEmailSentOK());
  EXPECT_NE(mail->laststatus.find(" Error: Not Authenticated"), std::string::npos) << mail->laststatus;
  EXPECT_EQ(lastemail(), mail->laststatus);

  // With the server gone the same mail fails earlier, at the connection. Body, subject and address
  // are still those set above, and the status must now name the new failure.
  server.stop();
  mail->Sendemail("", "", nullptr);
  EXPECT_FALSE(mail->LastEmailSentOK());
  EXPECT_NE(mail->laststatus.find(" ERROR: Not connected"), std::string::npos) << mail->laststatus;
  EXPECT_TRUE(server.messages().empty());
}

// A server whose refusal of one address says "Error:" has still taken the mail for the other.
TEST_F(MailObject, AMailTakenForOneAddressIsSentWhateverTheRefusalSays) {
  SmtpServer server(SmtpServer::Mode::StartTls, "labuser", "secret",
                    {"bad@lab.test=550 Error: no such user here", "labcopy@lab.test"});
  smtpsettings(server, 2, "secret");
  mail->addbody(StringList{"x"}, true);
  // Several recipients are given in one text, parted by semicolons.
  mail->setemail("s", "good@lab.test;bad@lab.test");
  mail->Sendemail("", "", nullptr);
  EXPECT_TRUE(mail->LastEmailSentOK()) << mail->laststatus;
  EXPECT_NE(mail->laststatus.find("Email to bad@lab.test refused: 550 Error: no such user here"),
            std::string::npos) << mail->laststatus;
  ASSERT_TRUE(server.waitformessages(1));

  mail->setemail("s", "bad@lab.test");  // refused for every address, the copy too: not sent
  mail->Sendemail("", "", nullptr);
  EXPECT_FALSE(mail->LastEmailSentOK()) << mail->laststatus;
  // Still the one mail from the first sending, so the second left nothing on the server.
  EXPECT_EQ(server.messages().size(), 1u);
}

TEST_F(MailObject, EverySendSetsItsOwnStatus) {
  SmtpServer server;
  smtpsettings(server, 0, "");
  mail->addbody(StringList{"x"}, true);
  mail->setemail("s", "ops@lab.test");
  // Each case undoes one thing a sending needs and names the status that must follow. A good
  // sending goes before each, so a status or EmailSent flag left over from it would be noticed.
  const struct {
    const char* name;
    std::function<void()> spoil;
    const char* status;
  } refusals[] = {
      {"no sender address", [&] { settings.setid("Labemail", ""); }, "Error: no sender address"},
      {"mail not configured", [&] { settings.setid("SMTPServer", ""); },
       "Error: mail is not configured"},
      {"missing template",
       [&] { mail->processtemplate("none.html", StringList{}, ""); },
       "Error: the mail's template is missing"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    smtpsettings(server, 0, "");
    // The lab's data is read once per object. Clearing the flag makes the next sending read the
    // settings again; otherwise the restored or blanked Labemail would not be seen.
    mail->labdataloaded = false;
    mail->Sendemail("", "", nullptr);
    ASSERT_TRUE(mail->LastEmailSentOK()) << mail->laststatus;  // a good send first
    r.spoil();
    mail->labdataloaded = false;
    mail->Sendemail("", "", nullptr);
    EXPECT_FALSE(mail->EmailSent);
    EXPECT_FALSE(mail->LastEmailSentOK());
    EXPECT_EQ(mail->laststatus, r.status);
  }
}

TEST_F(MailObject, TheSenderSaysWhetherTheBodyIsHtml) {
  SmtpServer server;
  smtpsettings(server, 0, "");
  // The bodies are chosen to mislead anyone judging by content: the HTML one doesn't start with a
  // tag, and the plain one starts with "<". The type must follow the call used, addbody or
  // addplainbody.
  const struct {
    bool html;
    std::vector<std::string> body;
    const char* type;
  } cases[] = {
      {true, {"Folder <b>/data/in</b> is full"}, "text/html"},
      {false, {"<5 files waiting", "in /data/in"}, "text/plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    StringList body;
    for (const std::string& line : c.body) body.Add(line);
    if (c.html)
      mail->addbody(body, false);
    else
      mail->addplainbody(body);
    mail->setemail("s", "ops@lab.test");
    mail->Sendemail("", "", nullptr);
    ASSERT_TRUE(mail->LastEmailSentOK()) << mail->laststatus;
  }
  ASSERT_TRUE(server.waitformessages(2));
  const auto mails = server.messages();
  // The mails were sent one after the other, so mail i belongs to case i.
  for (std::size_t i = 0; i < 2; ++i) {
    const auto parts = mails[i].parts();
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts[0].contenttype.rfind(cases[i].type, 0), 0u) << parts[0].contenttype;
  }
}

TEST_F(MailObject, SenderAndCopyForOneMail) {
  SmtpServer server;
  smtpsettings(server, 0, "");
  mail->addbody(StringList{"x"}, true);
  mail->setemail("s", "Ops@Lab.test");
  // Addresses are compared without regard to case. The requested copy would reach the recipient a
  // second time, so the lab's own copy address takes its place, as the recipients of the first
  // mail show.
  mail->Sendemail("night@lab.test", "ops@lab.TEST", nullptr);  // the copy is the recipient
  mail->Sendemail("", "boss@lab.test", nullptr);
  ASSERT_TRUE(server.waitformessages(2));
  const auto mails = server.messages();
  EXPECT_EQ(mails[0].from, "night@lab.test");
  EXPECT_EQ(mails[0].recipients, (std::vector<std::string>{"Ops@Lab.test", "labcopy@lab.test"}));
  EXPECT_EQ(mails[1].from, "lab@lab.test");
  EXPECT_EQ(mails[1].recipients, (std::vector<std::string>{"Ops@Lab.test", "boss@lab.test"}));
  // A sender or copy given for one mail must not stick: the second mail is again from the lab's
  // address, and both stored addresses are unchanged.
  EXPECT_EQ(mail->Labemail, "lab@lab.test");
  EXPECT_EQ(mail->Labccemail, "labcopy@lab.test");
  EXPECT_TRUE(mentions(mail->loglist, "Sent from night@lab.test"));
}

TEST_F(MailObject, SendAttachmentJoinsTheLists) {
  SmtpServer server;
  smtpsettings(server, 0, "");
  const std::string file = data.write("out/r.csv", "a,b\r\n");
  const StringList attach{file};
  mail->Sendattachment("Report", StringList{"a@lab.test", "b@lab.test"}, StringList{"c@lab.test"},
                       StringList{"hidden@lab.test"}, "", StringList{"<p>hi</p>"}, &attach);
  ASSERT_TRUE(server.waitformessages(1));
  const SmtpMessage m = server.messages()[0];
  // The address lists are joined in order, recipients before copies. As a copy is given, the lab's
  // copy address is not added.
  EXPECT_EQ(m.recipients,
            (std::vector<std::string>{"a@lab.test", "b@lab.test", "c@lab.test"}));
  const auto parts = m.parts();
  ASSERT_EQ(parts.size(), 2u);
  // The file arrives under its bare name, without the folder it was read from.
  EXPECT_EQ(parts[1].filename, "r.csv");
  EXPECT_EQ(parts[1].body, "a,b\r\n");
}

// Reads a zip archive back: name -> contents.
std::vector<std::pair<std::string, std::string>> readzip(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
  // An archive that can't be opened gives an empty list, so the caller's comparison fails with a
  // readable message instead of the test crashing here.
  if (!z) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    // The buffer is as long as the unpacked entry, so a single read can take in the whole of it.
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    // Besides returning the contents, this checks that each entry is really compressed and not
    // just stored.
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
    entries.emplace_back(st.name, bytes);
  }
  zip_close(z);
  return entries;
}

TEST_F(MailObject, ZippedAttachments) {
  SmtpServer server;
  smtpsettings(server, 0, "");
  const std::string big(20000, 'z');
  const std::string first = data.write("reports/day.csv", "job,qty\r\n1,2\r\n");
  const std::string second = data.write("other/big.txt", big);
  const StringList attach{first, second};
  mail->addbody(StringList{"x"}, true);
  mail->setemail("Zipped", "ops@lab.test");
  mail->ZipAttachments = true;
  mail->Sendemail("", "", &attach);
  ASSERT_TRUE(mail->LastEmailSentOK()) << mail->laststatus;

  // Without a given name the archive lands beside the first attachment, here in reports, although
  // the second file comes from other. Its number is the fixed clock as year, month, day, hour,
  // minute and second: 240307140509. Entries keep only their file names.
  const std::string archive = data.path() + "reports/_Attachments_240307140509.zip";
  EXPECT_EQ(readzip(archive), (std::vector<std::pair<std::string, std::string>>{
                                  {"day.csv", "job,qty\r\n1,2\r\n"}, {"big.txt", big}}));
  ASSERT_TRUE(server.waitformessages(1));
  auto parts = server.messages()[0].parts();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].filename, "_Attachments_240307140509.zip");

  // A name given here is used as it stands, folder included, in place of the one built from the
  // clock.
  mail->ZipAttachmentname = home / "named.zip";
  mail->Sendemail("", "", &attach);
  EXPECT_EQ(readzip(home / "named.zip").size(), 2u);

  mail->ZipAttachments = false;  // without zipping every file goes on its own
  mail->Sendemail("", "", &attach);
  ASSERT_TRUE(server.waitformessages(3));
  // The third mail has the body and the two files as parts, which makes three; the zipped one had
  // two.
  parts = server.messages()[2].parts();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].filename, "day.csv");
  EXPECT_EQ(parts[2].filename, "big.txt");
}

TEST_F(MailObject, NothingIsSentWithoutSettingsOrSender) {
  // An older status is planted so that a refused sending which forgot to set its own would be
  // caught.
  mail->laststatus = "earlier";
  mail->addbody(StringList{"x"}, true);
  mail->setemail("s", "ops@lab.test");
  mail->Sendemail("", "", nullptr);
  EXPECT_FALSE(mail->EmailSent);
  EXPECT_EQ(mail->laststatus, "Error: mail is not configured");  // never the earlier status
  EXPECT_FALSE(mail->LastEmailSentOK());
  EXPECT_TRUE(mentions(mail->loglist, "Email configured :FALSE labemail:"));
  // The status file belongs to sendings that were attempted, so a refusal writes none.
  EXPECT_FALSE(platform::fileexists(localfolder() + "lastemail.txt"));

  // Both server and sender were missing in the first attempt, and the configuration was reported.
  // Now that only the sender is missing, the refusal moves on to that.
  settings.setid("SMTPServer", "127.0.0.1");  // configured, but no sender address
  mail->FindEmailSettings();
  mail->Sendemail("", "", nullptr);
  EXPECT_FALSE(mail->EmailSent);
  EXPECT_EQ(mail->laststatus, "Error: no sender address");
  EXPECT_TRUE(mentions(mail->loglist, "Email configured :TRUE labemail:"));
}

TEST_F(MailObject, AMissingTemplateStopsTheNextSending) {
  SmtpServer server;
  smtpsettings(server, 0, "");
  // The French name is asked for, but the log line names the plain template, which is the last one
  // that could have served.
  mail->processtemplate("none.html", StringList{}, "fr");
  EXPECT_TRUE(mail->MissingTemplate);
  EXPECT_TRUE(mentions(mail->loglist, "Missing template " + data.path() + "layout_files/none.html"));
  mail->setemail("s", "ops@lab.test");
  mail->Sendemail("", "", nullptr);
  EXPECT_FALSE(mail->EmailSent);
  // The refused sending uses up the flag: a missing template stops one mail and not those after
  // it. The next one goes out with a new body and the subject and address set before.
  EXPECT_FALSE(mail->MissingTemplate);
  mail->addbody(StringList{"x"}, true);
  mail->Sendemail("", "", nullptr);
  EXPECT_TRUE(mail->EmailSent);
  ASSERT_TRUE(server.waitformessages(1));
  EXPECT_EQ(server.messages().size(), 1u);
}

// ---- The web service and the mail program ---------------------------------------------------

class MailByWebService : public MailObject {
 protected:
  void SetUp() override {
    // The base comes first, because it installs the settings table and creates the mail object
    // used below.
    MailObject::SetUp();
    settings.setid("InvEmailviaWS", "1");
    settings.setid("WSAddress", service.url());
    settings.setid("WSUser", "lab01");
    settings.setid("WSPassword", scramblesetting("wspass"));
    settings.setid("Labemail", "lab@lab.test");
    settings.setid("Labccemail", "labcopy@lab.test");
    mail->addbody(StringList{"a"}, false);
    mail->setemail("Folder full", "ops@lab.test");
  }
  // A running server by the time SetUp asks for its address, so the URL stored in the settings can
  // be called at once.
  testsupport::SoapService service;
};

TEST_F(MailByWebService, MailWithoutAttachment) {
  // The reply is queued before the sending because the service answers with the next scripted one,
  // and with a plain "OK" when there is none.
  service.answer("Queued");
  mail->Sendemail("", "", nullptr);
  EXPECT_TRUE(mail->EmailSent);
  // The -1 is no failure here. A mail without attachment that the service accepts gives -1 and the
  // service's reply, and LastEmailSentOK still holds.
  EXPECT_EQ(mail->laststatus, "-1 Queued");
  EXPECT_TRUE(mail->LastEmailSentOK());
  EXPECT_EQ(lastemail(), "Email via WS " + service.url() + " lab01 (set)\r\n");
  const auto fields = service.calls().at(0).fields;
  EXPECT_EQ(testsupport::fieldvalue(fields, "email"), "ops@lab.test");
  EXPECT_EQ(testsupport::fieldvalue(fields, "cc"), "labcopy@lab.test");
  // The service gets the unscrambled password, while the status file above shows only (set).
  EXPECT_EQ(testsupport::fieldvalue(fields, "password"), "wspass");
  EXPECT_TRUE(mentions(mail->loglist, "No attach |Folder full|ops@lab.test|     1"));
  EXPECT_TRUE(mentions(mail->loglist, "    -1"));
}

TEST_F(MailByWebService, FailuresAreErrors) {
  // Each case scripts one reply per call it expects. With an attachment the upload comes first and
  // the mail second, so a refused upload has a single reply because no mail request may follow.
  // The number in front tells the step and kind of failure: -2 a fault on the mail request, -3 a
  // fault on the upload, -4 a refused upload, -6 a refused mail, whose error text may stand
  // mid-reply and in small letters.
  const struct {
    const char* what;
    std::vector<SoapService::Reply> replies;
    bool attachment;
    std::string status;
  } cases[] = {
      {"mail request fails", {{500, "Bad user", true}}, false, "-2 Error: Bad user"},
      {"upload refused", {{200, "Error: quota"}}, true, "-4 Error: quota"},
      {"mail refused", {{200, "OK"}, {200, "Not sent. error: no user"}}, true, "-6 Not sent. error: no user"},
      {"attachment service fault", {{500, "Down", true}}, true, "-3 Error: Down"},
      {"sent with attachment", {{200, "OK"}, {200, "Mail queued"}}, true, "0 Mail queued"},
  };
  const std::string file = data.write("r.csv", "x");
  const StringList attach{file};
  for (const auto& c : cases) {
    // The service is shared by all cases, so a reply left unused by one would be given to the next
    // and shift its result.
    for (const auto& r : c.replies) service.queue(r);
    mail->Sendemail("", "", c.attachment ? &attach : nullptr);
    EXPECT_EQ(mail->laststatus, c.status) << c.what;
    EXPECT_EQ(mail->LastEmailSentOK(), c.status[0] == '0') << c.what;  // only "0" is sent
  }
}

TEST_F(MailObject, MailProgramRoute) {
  RecordingMapi mapi;
  setmapisender(&mapi);
  settings.setid("InvEmailviaMAPI", "1");
  settings.setid("Labemail", "lab@lab.test");
  settings.setid("Labccemail", "labcopy@lab.test");
  settings.setid("LabName", "Northern Optics");
  const std::string file = data.write("r.csv", "x");
  mail->addbody(StringList{"line"}, false);
  mail->setemail("Folder full", "ops@lab.test");

  const StringList existing{file};
  mail->Sendemail("", "", &existing);
  // On this route the status is the number returned by the mail program, written as text.
  EXPECT_EQ(mail->laststatus, "0");
  EXPECT_TRUE(mail->LastEmailSentOK());
  EXPECT_EQ(lastemail(), "Email via mapi\r\n");
  ASSERT_EQ(mapi.sent.size(), 1u);
  EXPECT_EQ(mapi.sent[0].subject, "Folder full");
  // The line goes over with its line end and without any HTML around it, since addbody was called
  // with false.
  EXPECT_EQ(mapi.sent[0].body, "line\r\n");
  EXPECT_EQ(mapi.sent[0].attachment, file);
  EXPECT_EQ(mapi.sent[0].recipientaddress, "ops@lab.test");
  EXPECT_EQ(mapi.sent[0].senderaddress, "lab@lab.test");
  EXPECT_EQ(mapi.sent[0].sendername, "Northern Optics");

  mapi.result = -1;
  // The file doesn't exist, so the message must go over without an attachment. The failure itself
  // comes from the scripted result of -1, which the status shows followed by an error text.
  const StringList missing{data / "gone.csv"};
  mail->Sendemail("", "", &missing);
  EXPECT_FALSE(mail->LastEmailSentOK());
  EXPECT_EQ(mail->laststatus.rfind("-1 Error:", 0), 0u) << mail->laststatus;
  EXPECT_TRUE(mapi.sent[1].attachment.empty());
  // One call over both sendings: the successful one told the user nothing.
  EXPECT_EQ(prompt.calls.size(), 1u);  // the hand-over told the user
}

}  // namespace
