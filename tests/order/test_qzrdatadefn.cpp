/*
 * Checks the life cycle and the services of tQZRDatadefn, the object that holds the current order,
 * session, catalogue data and messages. Each test runs in its own temporary folder under a fixed
 * clock, so log names, stamps and work ids are predictable. Some tests go through
 * createglobalqzrdata(), which also sets up the folders and the session log; others build the
 * object directly and get no logs folder. From there they follow log lines to memory and disk,
 * messages to and from the language file, the resets between orders, and the heartbeat that ends
 * an idle session.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "base/sessionhook.h"
#include "catalogue/dataobj.h"
#include "catalogue/framedetail.h"
#include "catalogue/lensdetail.h"
#include "catalogue/techdetail.h"
#include "catalogue/treatdetail.h"
#include "order/qzrdatadefn.h"
#include "platform/userprompt.h"
#include "traces/macrodefn.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"
#include "platform/formatsettings.h"
#include "platform/system.h"
#include "platform/scopedprovider.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// The day of the month gives the "03" in the daily log names, and the full value gives ids such as
// 240303102030, so changing it means changing those expected texts too.
const platform::TDateTime Third = platform::encodedatetime(2024, 3, 3, 10, 20, 30);
// The three bytes of the UTF-8 byte order mark, which the shared language file starts with.
const std::string Bom = "\xEF\xBB\xBF";

// A program whose data folder is "files" in a temporary folder, on the 3rd of March 2024.
class DatadefnTest : public ::testing::Test {
 protected:
  // The paths and the clock must be in place before a test builds its object, because construction
  // looks up the data folder and takes the heartbeat's starting time. The cached data folder is
  // cleared so that the previous test's folder isn't used again.
  void SetUp() override {
    savedargs_ = platform::commandline();
    platform::setcommandline({"prog"});
    platform::setexecutablepath(dir / "prog");
    datafoldercache.clear();
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(Third));
    langformnames.Clear();
    langwritemode = false;
  }
  // The global object goes first, while the clock and the paths it was built with still hold.
  // Clearing the cache and langwritemode keeps this test's state out of the next one.
  void TearDown() override {
    freeglobalqzrdata();
    clock_.reset();
    platform::setcommandline(savedargs_);
    platform::setexecutablepath("");
    datafoldercache.clear();
    langwritemode = false;
  }
  // Held in an optional so that it can be installed in SetUp and dropped in TearDown; tests move
  // time on through clock_->set().
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock

  // The bootstrap, with the line it writes about the missing lab configuration taken back out
  // of the in-memory log and the day's file, so each test sees only its own lines.
  static void bootstrap() {
    createglobalqzrdata();
    tQZRDatadefn& data = *getcurrentdatadefn();
    data.QZRLoglist->Clear();
    std::filesystem::remove(data.logfolder() + tQZRDatadefn::sessionlogname());
  }
  std::string logs() const { return dir.path() + "files/logs/"; }
  static std::vector<std::string> lines(const std::string& path) {
    StringList l;
    l.SetText(TempDir::read(path));
    return l.Lines();
  }
  // Formats with the program's own settings, so the expected text follows whatever date format is
  // in force.
  static std::string stamp() { return platform::datetimetostr(Third, platform::appformatsettings()); }
  // Single session lines have two spaces after the stamp and then the padded process id. Lines
  // added as a list have one space and no id, so those tests use stamp() alone.
  static std::string sessionline(const std::string& message) {
    return stamp() + "  " + padint6(platform::processid()) + " " + message;
  }

  TempDir dir;
  std::vector<std::string> savedargs_;
};

TEST_F(DatadefnTest, WithoutTheObjectSessionLinesGoNowhere) {
  EXPECT_EQ(getcurrentdatadefn(), nullptr);
  EXPECT_NO_THROW(addcurrentsessionlog("Add setting EMAIL"));
  EXPECT_FALSE(platform::folderexists(logs()));
}

TEST_F(DatadefnTest, BootstrapMakesOneObjectWithItsLogsFolder) {
  createglobalqzrdata();
  tQZRDatadefn* first = getcurrentdatadefn();
  ASSERT_NE(first, nullptr);
  createglobalqzrdata();
  EXPECT_EQ(getcurrentdatadefn(), first);
  EXPECT_EQ(first->logfolder(), logs());
  EXPECT_TRUE(platform::folderexists(logs()));
  EXPECT_TRUE(first->initrun);
  // Called directly rather than through bootstrap(), so the line about the lab configuration is
  // still in the log.
  EXPECT_EQ(first->QZRLoglist->Lines(), (std::vector<std::string>{sessionline("No lab config data")}));
}

TEST_F(DatadefnTest, CurrentObjectFollowsTheProgramsObject) {
  EXPECT_EQ(currentdatadefnptr, nullptr);
  createglobalqzrdata();
  EXPECT_EQ(currentdatadefnptr, globalqzrdata);
  {
    tQZRDatadefn other;
    currentdatadefnptr = &other;
    EXPECT_EQ(getcurrentdatadefn(), &other);
    // Points back at the program's object before "other" goes out of scope; otherwise the pointer
    // would be left dangling.
    currentdatadefnptr = globalqzrdata;
  }
  freeglobalqzrdata();
  EXPECT_EQ(currentdatadefnptr, nullptr);
  EXPECT_EQ(getcurrentdatadefn(), nullptr);
}

TEST_F(DatadefnTest, SecondInitLeavesTheObjectAsItWas) {
  tQZRDatadefn data;
  langmessdefn* mess = data.UserLangMess.get();
  data.QZRLoglist->Add("kept");
  // Construction has already run the set-up, so this second call must neither replace the message
  // object nor empty the log.
  data.init();
  EXPECT_EQ(data.UserLangMess.get(), mess);
  EXPECT_EQ(data.QZRLoglist->Count(), 1);
}

TEST_F(DatadefnTest, SessionLinesCarryDateTimeAndProcessId) {
  bootstrap();
  // Written after bootstrap(), which deletes the day's file. The name holds just the day of the
  // month, so an older month's file can be there already; new lines are added after its contents.
  dir.write("files/logs/03VantorraServer.log", "a line of last month\r\n");
  addcurrentsessionlog("Update setting EMAIL");
  EXPECT_EQ(tQZRDatadefn::sessionlogname(), "03VantorraServer.log");
  EXPECT_EQ(tQZRDatadefn::printlogname(), "03Printing.log");
  EXPECT_EQ(getcurrentdatadefn()->QZRLoglist->Lines(),
            (std::vector<std::string>{sessionline("Update setting EMAIL")}));
  EXPECT_EQ(lines(logs() + "03VantorraServer.log"),
            (std::vector<std::string>{"a line of last month", sessionline("Update setting EMAIL")}));
}

TEST_F(DatadefnTest, LowerLayersReachTheSessionLogThroughTheHook) {
  zysessionlog("before the object");  // no object yet: nowhere
  EXPECT_EQ(zysessionmess("Customer"), "Customer");
  createglobalqzrdata();
  zysessionlog("Add setting EMAIL");
  ASSERT_FALSE(getcurrentdatadefn()->QZRLoglist->Empty());
  // Looks at the last line because the bootstrap has already logged one of its own.
  EXPECT_EQ(getcurrentdatadefn()->QZRLoglist->Lines().back(), sessionline("Add setting EMAIL"));
  // With an object present the hook passes the text through getmess(); without one it hands the
  // text back unchanged, as checked above.
  EXPECT_EQ(zysessionmess("Customer"), getcurrentdatadefn()->getmess("Customer"));
  freeglobalqzrdata();
  EXPECT_NO_THROW(zysessionlog("after the object"));
  const std::vector<std::string> written = lines(logs() + tQZRDatadefn::sessionlogname());
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), sessionline("Add setting EMAIL"));
  // Both texts sent while no object existed contain "the object", so one search covers the two of
  // them.
  for (const std::string& line : written) EXPECT_EQ(line.find("the object"), std::string::npos);
}

TEST_F(DatadefnTest, InMemoryLogKeepsTheNewest500Lines) {
  bootstrap();
  for (int i = 1; i <= 501; ++i) addcurrentsessionlog("line " + std::to_string(i));
  const StringList& log = *getcurrentdatadefn()->QZRLoglist;
  ASSERT_EQ(log.Count(), 500);
  EXPECT_EQ(log[0], sessionline("line 2"));
  EXPECT_EQ(log[499], sessionline("line 501"));
  EXPECT_EQ(lines(logs() + "03VantorraServer.log").size(), 501u);
}

TEST_F(DatadefnTest, RefusedDailyFileSendsTheLineToAFileOfTheProcess) {
  bootstrap();
  const std::string pid = std::to_string(platform::processid());
  // For process 4827 the first choice is 240303_7_VantorraServer.log, with the last digit alone,
  // and the second is 240303_4827_VantorraServer.log.
  const std::string first = logs() + "240303_" + pid.substr(pid.size() - 1) + "_VantorraServer.log";
  const std::string second = logs() + "240303_" + pid + "_VantorraServer.log";
  // A folder of that name can't be opened as a file, which forces the write to fail on any
  // account, even one with full rights.
  std::filesystem::create_directory(logs() + "03VantorraServer.log");  // the name is taken
  addcurrentsessionlog("one");
  EXPECT_EQ(lines(first), (std::vector<std::string>{sessionline("one") + " [5]"}));
  // A process id of one digit gives the same name twice, and then there is no second file to try.
  if (second != first) {
    // The first file of the process refused too: the second takes the line.
    std::filesystem::remove(first);
    std::filesystem::create_directory(first);
    addcurrentsessionlog("two");
    EXPECT_EQ(lines(second), (std::vector<std::string>{sessionline("two") + " [5]"}));
  }
}

TEST_F(DatadefnTest, ListLogsStampEachLine) {
  bootstrap();
  tQZRDatadefn& data = *getcurrentdatadefn();
  data.addsessionloglist(StringList{"Layout loaded", "Printer ready"});
  data.addprintloglist(StringList{"Printed job 7"});
  data.addprintloglist(StringList{});
  EXPECT_EQ(lines(logs() + "03VantorraServer.log"),
            (std::vector<std::string>{stamp() + " Layout loaded", stamp() + " Printer ready"}));
  EXPECT_EQ(lines(logs() + "03Printing.log"), (std::vector<std::string>{stamp() + " Printed job 7"}));
  // Both logs feed the same list in memory: two session lines, one print line and none from the
  // empty list make 3.
  EXPECT_EQ(data.QZRLoglist->Count(), 3);
}

TEST_F(DatadefnTest, EmptyPrintListWritesNothing) {
  bootstrap();
  getcurrentdatadefn()->addprintloglist(StringList{});
  EXPECT_FALSE(platform::fileexists(logs() + "03Printing.log"));
  EXPECT_TRUE(getcurrentdatadefn()->QZRLoglist->Empty());
}

TEST_F(DatadefnTest, SharedMessagesOfTheDefaultLanguageAreRead) {
  const std::string file = dir.write("files/lang_files/Default_Shared.lang", Bom + "message_None=Aucun\r\n");
  tQZRDatadefn data;
  EXPECT_FALSE(langwritemode);
  ASSERT_TRUE(data.UserLangMess);
  // No language has been chosen, so the code is "Default", which also forms the start of the file
  // name.
  EXPECT_EQ(data.UserLangMess->alangcode, "Default");
  EXPECT_EQ(data.getmess("None"), "Aucun");
  // A text without an entry comes back as it was asked for, and outside write mode nothing is
  // recorded for it.
  EXPECT_EQ(data.getmess("No treatment"), "No treatment");
  data.setmess("No treatment", "Sans traitement");
  EXPECT_EQ(data.getmess("No treatment"), "Sans traitement");
  // setmess() writes to disk at once. The key is "message_" and the text with its spaces turned
  // into underscores, and the existing entry stays ahead of the new one.
  EXPECT_EQ(TempDir::read(file), Bom + "message_None=Aucun\r\nmessage_No_treatment=Sans traitement\r\n");
}

TEST_F(DatadefnTest, LangSwitchCollectsUntranslatedMessages) {
  platform::setcommandline({"prog", "lang"});
  {
    // The block ends the object's life before the file is read, so entries written as late as its
    // destruction are counted.
    tQZRDatadefn data;
    EXPECT_TRUE(langwritemode);
    EXPECT_EQ(data.getmess("Session time expired"), "Session time expired");
  }
  // Every message text of the object is recorded, with the texts asked for since.
  const std::string file = TempDir::read(dir.path() + "files/lang_files/Default_Shared.lang");
  EXPECT_EQ(file.substr(0, 3), Bom);
  for (const char* line : {"message_Session_time_expired=Session time expired\r\n",
                           "message_Must_be_numeric=Must be numeric\r\n", "message_None=None\r\n",
                           "message_No_treatment=No treatment\r\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line;
}

TEST_F(DatadefnTest, SecondInitLeavesOwnedObjectsAsTheyWere) {
  tQZRDatadefn data;
  auto* catalogue = data.dataobj.get();
  auto* session = data.Usersessiondata.get();
  auto* trace = data.inpshapelist.get();
  auto* oma = data.omafile.get();
  auto* macros = data.macrodata.get();
  auto* csv = data.csvformat.get();
  // A mark in a plain member: the pointer checks wouldn't notice an order cleared in place, but
  // this does.
  data.inp.rsph = "1.00";
  data.init();
  EXPECT_EQ(data.dataobj.get(), catalogue);
  EXPECT_EQ(data.Usersessiondata.get(), session);
  EXPECT_EQ(data.inpshapelist.get(), trace);
  EXPECT_EQ(data.omafile.get(), oma);
  EXPECT_EQ(data.macrodata.get(), macros);
  EXPECT_EQ(data.csvformat.get(), csv);
  EXPECT_EQ(data.inp.rsph, "1.00");
}

TEST_F(DatadefnTest, ConstructionSetsUpTheOrder) {
  tQZRDatadefn data;
  // -1 means that no frame type is chosen, which leaves 0 free as a real code.
  EXPECT_EQ(data.inp.frametypecode, -1);
  EXPECT_EQ(data.inp.MinMinusEdge, -50);
  EXPECT_EQ(data.inp.Inpdefaults.MaxDBl, 35);
  ASSERT_TRUE(data.Usersessiondata && data.Usersessiondata->UserParams);
  EXPECT_EQ(data.Usersessiondata->LabCutOffDays, 62);
  ASSERT_TRUE(data.populardata.PopAxislist);
  EXPECT_EQ(data.populardata.PopAxislist->Count(), 8);
  ASSERT_TRUE(data.Addframedata && data.inprangedatalist && data.layoutdefnlist && data.wholesalelist);
  ASSERT_TRUE(data.Externalloglist && data.UserDetails);
  EXPECT_EQ(data.csvformat->radiipoints, 36);
  EXPECT_EQ(data.genNotWantedCode, "None");
  EXPECT_EQ(data.genNotWantedmess, "No treatment");
  EXPECT_EQ(data.messdata.inpmess.mustbenumericmess, "Must be numeric");
  EXPECT_EQ(data.messdata.inpmess.Inactivetimemess, "Session time expired");
  EXPECT_EQ(data.Heartbeattime, Third);
  // The unit is days, so one sixth is four hours.
  EXPECT_DOUBLE_EQ(data.Heartbeatcheck, 1.0 / 6);
  EXPECT_EQ(data.SICalc, nullptr);
  EXPECT_EQ(data.TMdata, nullptr);
  EXPECT_TRUE(data.macrodata->rightentered && data.macrodata->CommonMacro);
  // The later folders' objects exist only once their folders installed their hooks.
  EXPECT_EQ(data.JobsEnteredlist, nullptr);
  EXPECT_EQ(data.ediobj, nullptr);
}

TEST_F(DatadefnTest, MessagesFollowTheSharedLanguageFile) {
  dir.write("files/lang_files/Default_Shared.lang",
            Bom + "message_None=Aucun\r\nmessage_Must_be_numeric=Doit etre numerique\r\n"
                  "message_Session_time_expired=Session expiree\r\n");
  tQZRDatadefn data;
  // The code for "not wanted" is itself a translated message, so it changes with the language and
  // shouldn't be compared with a fixed "None".
  EXPECT_EQ(data.genNotWantedCode, "Aucun");
  EXPECT_EQ(data.messdata.inpmess.mustbenumericmess, "Doit etre numerique");
  EXPECT_EQ(data.messdata.inpmess.errbelowminvalmess, "Below Minimum value");
  // The texts in force change only when the messages are read again.
  data.setmess("Below Minimum value", "Trop petit");
  EXPECT_EQ(data.messdata.inpmess.errbelowminvalmess, "Below Minimum value");
  data.readmessages(*data.UserLangMess);
  EXPECT_EQ(data.messdata.inpmess.errbelowminvalmess, "Trop petit");

  platform::ScriptedPrompt prompt;
  platform::setuserprompt(&prompt);
  // Five hours on, past the four-hour window, so the warning must appear with the translated text.
  clock_->set(platform::fixedlocalclock(Third + 5.0 / 24));
  EXPECT_FALSE(data.CheckHeartbeat());
  // The prompt is a local, so it is taken out before the assertion below, which could leave the
  // test early and keep a pointer to a dead object.
  platform::setuserprompt(nullptr);
  ASSERT_EQ(prompt.calls.size(), 1u);
  EXPECT_EQ(prompt.calls[0].text, "Session expiree");
}

TEST_F(DatadefnTest, BootstrapSetsFoldersAndResetsTheSession) {
  bootstrap();
  tQZRDatadefn& data = *getcurrentdatadefn();
  EXPECT_EQ(data.dataobj->filesfolder, dir.path() + "files/");
  EXPECT_EQ(data.dataobj->logfolder, logs());
  const usersessiondefn& u = *data.Usersessiondata;
  // The work file id is the prefix and the clock as year, month, day, hour, minute and second, two
  // digits each.
  EXPECT_EQ(u.UniqueWorkfileid, "__TMP240303102030");
  EXPECT_TRUE(u.AllowLocalLogin);
  EXPECT_TRUE(u.LabAllowReduceddia);
  EXPECT_FALSE(u.LabDataread);
  EXPECT_FALSE(u.GuestUser);
  EXPECT_EQ(u.Localformatsettings.decimalseparator, platform::appformatsettings().decimalseparator);
  EXPECT_FALSE(data.Unicode);
  EXPECT_EQ(data.inp.frametypecode, -1);
}

TEST_F(DatadefnTest, LogsFolderFallsBackToTheFilesFolder) {
  // A plain file already has the name, so the logs folder can't be made, and the log goes one
  // level up instead of being lost.
  dir.write("files/logs", "a file where the folder should be");
  bootstrap();
  tQZRDatadefn& data = *getcurrentdatadefn();
  EXPECT_EQ(data.dataobj->logfolder, dir.path() + "files/");
  addcurrentsessionlog("Started");
  EXPECT_EQ(lines(dir.path() + "files/03VantorraServer.log"), (std::vector<std::string>{sessionline("Started")}));
}

TEST_F(DatadefnTest, UserAndLabHalvesReset) {
  tQZRDatadefn data;
  usersessiondefn& u = *data.Usersessiondata;
  u.UserName = "Ann";
  u.UserAddress4 = "Bath";
  u.UserEmail = "a@b";
  u.Adminuser = u.ViewUser = u.GuestUser = true;
  u.Userlangcode = "FR";
  u.UserAccount = "ACC1";
  data.inituserdata();
  EXPECT_EQ(u.UserName, "");
  EXPECT_EQ(u.UserAddress4, "");
  EXPECT_EQ(u.UserEmail, "");
  EXPECT_FALSE(u.Adminuser || u.ViewUser || u.GuestUser);
  EXPECT_EQ(u.Userlangcode, "");
  // The account isn't part of the user half: it outlives inituserdata(), while the name, address,
  // rights and language are emptied.
  EXPECT_EQ(u.UserAccount, "ACC1");
  EXPECT_EQ(u.UniqueWorkfileid, "__TMP240303102030");

  u.Labname = "Lab";
  u.Labregmessage = "Reg";
  u.Labemail = "lab@x";
  u.LabDataread = true;
  u.AllowLocalLogin = false;
  u.LabAllowReduceddia = false;
  u.LabEDIFolder = "/edi";
  data.Unicode = true;
  data.initlabdata();
  EXPECT_EQ(u.Labname, "");
  EXPECT_EQ(u.Labregmessage, "");
  EXPECT_EQ(u.Labemail, "");
  EXPECT_FALSE(u.LabDataread);
  // The lab half returns to its defaults, not to zero: these two flags default to true, and the
  // test set them to false to make that visible.
  EXPECT_TRUE(u.AllowLocalLogin);
  EXPECT_TRUE(u.LabAllowReduceddia);
  EXPECT_FALSE(data.Unicode);
  // The EDI folder is left alone by initlabdata(), so a caller that changes labs can't count on it
  // being emptied here.
  EXPECT_EQ(u.LabEDIFolder, "/edi");
}

TEST_F(DatadefnTest, ClearInputRecKeepsTheLabsEntryRules) {
  tQZRDatadefn data;
  tInputdefn& inp = data.inp;
  // The values differ from the defaults, for example 28 against 35 here and -75 against -50 below,
  // so a reset to defaults couldn't pass for a kept value.
  inp.Inpdefaults.MaxDBl = 28;
  inp.Inpdefaults.ForceMono = true;
  inp.Inpdefaults.MaxPrism = 600;
  inp.Inpdefaults.LabCorridorAllowance = 150;
  inp.inpallow0axis = inp.inprxNeedsaSign = inp.inpcheckformatdecpts = inp.inpaddisneeded = inp.inprxminuscyl = true;
  inp.pdstep = 0.5;
  inp.MinMinusEdge = -75;
  inp.rsph = "-2.00";
  inp.frametypecode = 2;
  inp.rlenserrlab = "Lens";
  inp.addextraitems("C1", "Case");
  data.inpshapelist->addradiilist(0, 2500);
  // Made here so that there is a second trace to clear; the object must survive the clearing, as
  // its count is read afterwards.
  data.leftshapelist = std::make_unique<tradiilist>();
  data.leftshapelist->addradiilist(0, 2400);
  data.inprangedatalist->Add("range");
  data.wholesalelist->Add("line");
  data.omafile->omalist.Add("JOB=1");
  data.omafile->omastr = "JOB=1\r\n";
  tdataobj& cat = *data.dataobj;
  cat.RLensData->incode = "L1";
  cat.LLensdata->incode = "L2";
  cat.RCoatData->incode = "AR";
  cat.LUVData->incode = "UV";
  cat.RCLData->Material = "Hydro";
  cat.Framedata->incode = "F1";
  data.DelAddress.FirstName = "Ann";
  data.DelAddress.Telephone = "01225";
  data.InvAddress.PostCode = "BA1";
  data.SupraData.RRxcent = 5;
  data.SupraData.IntelligentSupra = true;

  data.clearinputrec();

  EXPECT_EQ(inp.Inpdefaults.MaxDBl, 28);
  EXPECT_TRUE(inp.Inpdefaults.ForceMono);
  // The lab's prism limit and corridor allowance are kept with the other limits.
  EXPECT_EQ(inp.Inpdefaults.MaxPrism, 600);
  EXPECT_EQ(inp.Inpdefaults.LabCorridorAllowance, 150);
  EXPECT_TRUE(inp.inpallow0axis && inp.inprxNeedsaSign && inp.inpcheckformatdecpts && inp.inpaddisneeded &&
              inp.inprxminuscyl);
  EXPECT_EQ(inp.pdstep, 0.5);
  EXPECT_EQ(inp.MinMinusEdge, -75);
  EXPECT_EQ(inp.rsph, "");
  EXPECT_EQ(inp.rlenserrlab, "");
  EXPECT_EQ(inp.frametypecode, -1);
  // An order without extra items reports -1, not 0, so loops and tests on this value have to allow
  // for it.
  EXPECT_EQ(inp.extraitemscount(), -1);
  EXPECT_FALSE(inp.OpticalisPhysicalonbifo);
  EXPECT_EQ(data.inpshapelist->readcount(), 0);
  EXPECT_EQ(data.leftshapelist->readcount(), 0);
  EXPECT_TRUE(data.inprangedatalist->Empty());
  EXPECT_TRUE(data.wholesalelist->Empty());
  EXPECT_TRUE(data.omafile->omalist.Empty());
  EXPECT_EQ(data.omafile->omastr, "");
  EXPECT_EQ(cat.RLensData->incode, "");
  EXPECT_EQ(cat.LLensdata->incode, "");
  EXPECT_EQ(cat.RCoatData->incode, "");
  EXPECT_EQ(cat.LUVData->incode, "");
  EXPECT_EQ(cat.RCLData->Material, "");
  EXPECT_EQ(cat.Framedata->incode, "");
  EXPECT_FALSE(data.DelAddress.Addressset());
  // The telephone number stays, and Addressset() doesn't count it: the address reads as not set
  // although this field is filled.
  EXPECT_EQ(data.DelAddress.Telephone, "01225");
  EXPECT_FALSE(data.InvAddress.Addressset());
  EXPECT_EQ(data.SupraData.RRxcent, 0);
  // The measurements in SupraData go back to 0, but this switch is kept like the lab's entry
  // rules.
  EXPECT_TRUE(data.SupraData.IntelligentSupra);
}

TEST_F(DatadefnTest, EdiFormat5OrdersTakeThePhysicalDiameter) {
  tQZRDatadefn data;
  data.Usersessiondata->LabEDIFileFormat = 5;
  // clear() works the flag out again from the lab's file format each time, so it must run after
  // the format changes: 5 turns the flag on, and 4 turns it off again.
  data.clear();
  EXPECT_TRUE(data.inp.OpticalisPhysicalonbifo);
  data.Usersessiondata->LabEDIFileFormat = 4;
  data.clear();
  EXPECT_FALSE(data.inp.OpticalisPhysicalonbifo);
}

TEST_F(DatadefnTest, HeartbeatExpiresAfterFourHours) {
  platform::ScriptedPrompt prompt;
  platform::setuserprompt(&prompt);
  tQZRDatadefn data;
  // 239 minutes of the 240 allowed, written as a fraction of the 1440 minutes in a day.
  clock_->set(platform::fixedlocalclock(Third + (3 * 60 + 59) / 1440.0));
  EXPECT_TRUE(data.CheckHeartbeat());
  EXPECT_EQ(data.Heartbeattime, Third + (3 * 60 + 59) / 1440.0);
  // The window started again at the last accepted beat.
  clock_->set(platform::fixedlocalclock(Third + (7 * 60 + 57) / 1440.0));
  EXPECT_TRUE(data.CheckHeartbeat());
  EXPECT_TRUE(prompt.calls.empty());
  // 11:58 is 4 h 1 min after the beat at 7:57, just over the limit.
  clock_->set(platform::fixedlocalclock(Third + (11 * 60 + 58) / 1440.0));
  EXPECT_FALSE(data.CheckHeartbeat());
  ASSERT_EQ(prompt.calls.size(), 1u);
  EXPECT_EQ(prompt.calls[0].kind, platform::MessageKind::Warning);
  EXPECT_EQ(prompt.calls[0].text, "Session time expired");
  // Every later call fails too.
  clock_->set(platform::fixedlocalclock(Third + (11 * 60 + 59) / 1440.0));
  EXPECT_FALSE(data.CheckHeartbeat());
  // A refused beat doesn't move the time on, which is why later calls keep failing.
  // Heartbeatexpired isn't set either, so the refusal rests on the elapsed time.
  EXPECT_EQ(data.Heartbeattime, Third + (7 * 60 + 57) / 1440.0);
  EXPECT_FALSE(data.Heartbeatexpired);
  platform::setuserprompt(nullptr);
}

TEST_F(DatadefnTest, ExpiredSessionFailsAtOnce) {
  platform::ScriptedPrompt prompt;
  platform::setuserprompt(&prompt);
  tQZRDatadefn data;
  // The clock hasn't moved, so the flag alone has to cause the refusal and its warning.
  data.Heartbeatexpired = true;
  EXPECT_FALSE(data.CheckHeartbeat());
  EXPECT_EQ(prompt.calls.size(), 1u);
  platform::setuserprompt(nullptr);
}

TEST_F(DatadefnTest, HostileAccountNamesLeaveTheEdiFolderAlone) {
  bootstrap();
  usersessiondefn& u = *getcurrentdatadefn()->Usersessiondata;
  u.LabEDIFileFormat = 5;
  u.LabEDIFolder = "/srv/edi";
  u.UserAccount = "..";
  // Joined to the folder, ".." would lead up to /srv; the result stays at the configured folder
  // and one session line reports it.
  EXPECT_EQ(u.findlabedifolder(), "/srv/edi");
  const std::vector<std::string> log = lines(logs() + "03VantorraServer.log");
  // Exactly one line can be expected because bootstrap() removed its own from the file.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("EDI folder"), std::string::npos);
}

TEST_F(DatadefnTest, ObjectWithoutLogsFolderKeepsItsLogInMemory) {
  tQZRDatadefn data;
  data.addsessionlog("only here");
  data.addprintloglist(StringList{"printed"});
  EXPECT_EQ(data.QZRLoglist->Count(), 2);
  // With no logs folder, a careless write would land in the current folder under the bare name, so
  // that is where the test looks.
  EXPECT_FALSE(platform::fileexists("03VantorraServer.log"));
  EXPECT_FALSE(platform::fileexists("03Printing.log"));
}

}  // namespace
