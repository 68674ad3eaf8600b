#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "base/sessionhook.h"
#include "order/qzrdatadefn.h"
#include "platform/formatsettings.h"
#include "platform/system.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

const platform::TDateTime Third = platform::encodedatetime(2024, 3, 3, 10, 20, 30);
const std::string Bom = "\xEF\xBB\xBF";

// A program whose data folder is "files" in a temporary folder, on the 3rd of March 2024.
class DatadefnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedargs_ = platform::commandline();
    platform::setcommandline({"prog"});
    platform::setexecutablepath(dir / "prog");
    datafoldercache.clear();
    platform::setfixedlocaltime(Third);
    langformnames.Clear();
    langwritemode = false;
  }
  void TearDown() override {
    freeglobalqzrdata();
    platform::resetclock();
    platform::setcommandline(savedargs_);
    platform::setexecutablepath("");
    datafoldercache.clear();
    langwritemode = false;
  }

  std::string logs() const { return dir.path() + "files/logs/"; }
  static std::vector<std::string> lines(const std::string& path) {
    StringList l;
    l.SetText(TempDir::read(path));
    return l.Lines();
  }
  static std::string stamp() { return platform::datetimetostr(Third, platform::appformatsettings()); }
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
  EXPECT_EQ(first->logfolder, logs());
  EXPECT_TRUE(platform::folderexists(logs()));
  EXPECT_TRUE(first->initrun);
  EXPECT_TRUE(first->QZRLoglist && first->QZRLoglist->Empty());
}

TEST_F(DatadefnTest, SecondInitLeavesTheObjectAsItWas) {
  tQZRDatadefn data;
  langmessdefn* mess = data.UserLangMess.get();
  data.QZRLoglist->Add("kept");
  data.init();
  EXPECT_EQ(data.UserLangMess.get(), mess);
  EXPECT_EQ(data.QZRLoglist->Count(), 1);
}

TEST_F(DatadefnTest, SessionLinesCarryDateTimeAndProcessId) {
  createglobalqzrdata();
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
  EXPECT_EQ(getcurrentdatadefn()->QZRLoglist->Lines(),
            (std::vector<std::string>{sessionline("Add setting EMAIL")}));
  EXPECT_EQ(zysessionmess("Customer"), getcurrentdatadefn()->getmess("Customer"));
  freeglobalqzrdata();
  EXPECT_NO_THROW(zysessionlog("after the object"));
  EXPECT_EQ(lines(logs() + tQZRDatadefn::sessionlogname()),
            (std::vector<std::string>{sessionline("Add setting EMAIL")}));
}

TEST_F(DatadefnTest, InMemoryLogKeepsTheNewest500Lines) {
  createglobalqzrdata();
  for (int i = 1; i <= 501; ++i) addcurrentsessionlog("line " + std::to_string(i));
  const StringList& log = *getcurrentdatadefn()->QZRLoglist;
  ASSERT_EQ(log.Count(), 500);
  EXPECT_EQ(log[0], sessionline("line 2"));
  EXPECT_EQ(log[499], sessionline("line 501"));
  EXPECT_EQ(lines(logs() + "03VantorraServer.log").size(), 501u);
}

TEST_F(DatadefnTest, RefusedDailyFileSendsTheLineToAFileOfTheProcess) {
  createglobalqzrdata();
  const std::string pid = std::to_string(platform::processid());
  const std::string first = logs() + "240303_" + pid.substr(pid.size() - 1) + "_VantorraServer.log";
  const std::string second = logs() + "240303_" + pid + "_VantorraServer.log";
  std::filesystem::create_directory(logs() + "03VantorraServer.log");  // the name is taken
  addcurrentsessionlog("one");
  EXPECT_EQ(lines(first), (std::vector<std::string>{sessionline("one") + " [5]"}));
  if (second != first) {
    // The first file of the process refused too: the second takes the line.
    std::filesystem::remove(first);
    std::filesystem::create_directory(first);
    addcurrentsessionlog("two");
    EXPECT_EQ(lines(second), (std::vector<std::string>{sessionline("two") + " [5]"}));
  }
}

TEST_F(DatadefnTest, ListLogsStampEachLine) {
  createglobalqzrdata();
  tQZRDatadefn& data = *getcurrentdatadefn();
  data.addsessionloglist(StringList{"Layout loaded", "Printer ready"});
  data.addprintloglist(StringList{"Printed job 7"});
  data.addprintloglist(StringList{});
  EXPECT_EQ(lines(logs() + "03VantorraServer.log"),
            (std::vector<std::string>{stamp() + " Layout loaded", stamp() + " Printer ready"}));
  EXPECT_EQ(lines(logs() + "03Printing.log"), (std::vector<std::string>{stamp() + " Printed job 7"}));
  EXPECT_EQ(data.QZRLoglist->Count(), 3);
}

TEST_F(DatadefnTest, EmptyPrintListWritesNothing) {
  createglobalqzrdata();
  getcurrentdatadefn()->addprintloglist(StringList{});
  EXPECT_FALSE(platform::fileexists(logs() + "03Printing.log"));
  EXPECT_TRUE(getcurrentdatadefn()->QZRLoglist->Empty());
}

TEST_F(DatadefnTest, SharedMessagesOfTheDefaultLanguageAreRead) {
  const std::string file = dir.write("files/lang_files/Default_Shared.lang", Bom + "message_None=Aucun\r\n");
  tQZRDatadefn data;
  EXPECT_FALSE(langwritemode);
  ASSERT_TRUE(data.UserLangMess);
  EXPECT_EQ(data.UserLangMess->alangcode, "Default");
  EXPECT_EQ(data.getmess("None"), "Aucun");
  EXPECT_EQ(data.getmess("No treatment"), "No treatment");
  data.setmess("No treatment", "Sans traitement");
  EXPECT_EQ(data.getmess("No treatment"), "Sans traitement");
  EXPECT_EQ(TempDir::read(file), Bom + "message_None=Aucun\r\nmessage_No_treatment=Sans traitement\r\n");
}

TEST_F(DatadefnTest, LangSwitchCollectsUntranslatedMessages) {
  platform::setcommandline({"prog", "lang"});
  {
    tQZRDatadefn data;
    EXPECT_TRUE(langwritemode);
    EXPECT_EQ(data.getmess("Session time expired"), "Session time expired");
  }
  EXPECT_EQ(TempDir::read(dir.path() + "files/lang_files/Default_Shared.lang"),
            Bom + "message_Session_time_expired=Session time expired\r\n");
}

}  // namespace
