/*
 * Checks what a login takes from the user file and the lab settings into the session record:
 * flags, rights, glazing limits, folders, sub-user lists and language. The fixture writes a
 * Users.data into a temporary folder, sets the account and calls finduserdetails, then the tests
 * read the session, the log and the folders made on disk. Some results land in process-wide state
 * such as the edge standards, the data folder cache and the command line, so the tests put these
 * back. The last two tests start from an executable path instead, to cover the start-up and the
 * switch of language at login.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "base/qzrcipher.h"
#include "calc/calcunits.h"
#include "catalogue/dataobj.h"
#include "order/labunits.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/inifile.h"
#include "platform/system.h"
#include "platform/scopedprovider.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// A lab in a temporary files folder, with no logs folder (the session log stays in memory).
class UserDetailsTest : public ::testing::Test {
 protected:
  // The lab units are shared by the whole process and a login can change them, so each test starts
  // from the standard ones. The clock is fixed before any login runs.
  void SetUp() override {
    resetlabunits();
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2024, 3, 3, 10, 20, 30)));
    d.dataobj->filesfolder = dir.path();
  }
  void TearDown() override {
    resetlabunits();
    clock_.reset();
  }
  // Optional, because the provider swaps the clock when it is built and gives the old one back
  // when it is destroyed. SetUp and TearDown thereby choose both moments.
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  // Replaces the whole user file, but the session record stays the same. A second login in one
  // test therefore runs over the values the first one left, which several tests rely on.
  void login(const std::string& account, const std::string& users) {
    dir.write("Users.data", users);
    u().UserAccount = account;
    d.finduserdetails();
  }
  bool logged(const std::string& part) const {
    for (const std::string& line : *d.QZRLoglist)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  usersessiondefn& u() { return *d.Usersessiondata; }

  TempDir dir;
  tQZRDatadefn d;
};

TEST_F(UserDetailsTest, FlagsAndNotZero) {
  // Values other than 0 and 1 show which digit a flag is compared with: Live=no stays on and
  // MemOnly=yes stays off. Both passwords are stored scrambled and must reach the session in
  // clear.
  login("shop", "[shop]\r\nName=Shop\r\nLive=no\r\nMemOnly=yes\r\nShowStats=x\r\nDirectShip=1\r\nUncut=0\r\n"
                "Password=" + scramblesetting("pw") + "\r\nWS_PASS=" + scramblesetting("ws") + "\r\n");
  EXPECT_TRUE(u().LiveUser);  // only "0" switches it off
  EXPECT_FALSE(u().MemOnly);  // only "1" switches it on
  EXPECT_TRUE(u().ShowStats);
  EXPECT_TRUE(u().DirectShip);
  EXPECT_FALSE(u().UncutAllowed);
  EXPECT_TRUE(u().SupplyGlazedAllowed);  // default "1"
  EXPECT_TRUE(u().Activeuser);
  EXPECT_EQ(u().UserPassword, "pw");
  EXPECT_EQ(u().UserWSPass, "ws");
  EXPECT_EQ(u().UserKbdWanted, -1);
  EXPECT_EQ(u().UserShapeSources, "0,1,2,3,4,5");
  EXPECT_TRUE(logged("Shop"));
  // The log does show the user's settings, as the name above proves, but the stored password must
  // be left out of it.
  for (const std::string& line : *d.QZRLoglist) EXPECT_EQ(line.find(scramblesetting("pw")), std::string::npos);
  login("shop", "[shop]\r\nLive=0\r\nMemOnly=1\r\n");
  EXPECT_FALSE(u().LiveUser);
  EXPECT_TRUE(u().MemOnly);
}

struct GlazeCase {
  const char* line;
  int allow;
  bool optical;
};

class GlazeAllowTest : public UserDetailsTest, public ::testing::WithParamInterface<GlazeCase> {};

TEST_P(GlazeAllowTest, Values) {
  login("shop", std::string("[shop]\r\n") + GetParam().line);
  EXPECT_EQ(u().UserGlazeAllow, GetParam().allow);
  EXPECT_EQ(u().UserCheckOpticalDia, GetParam().optical);
}

// A size in mm becomes hundredths, so 1.5 gives 150. OP in capitals asks for the optical diameter
// check and leaves the limit at -1, as a missing key does. In small letters it is no keyword and
// ends as 0.
INSTANTIATE_TEST_SUITE_P(Users, GlazeAllowTest,
                         ::testing::Values(GlazeCase{"GlazeAllow=OP\r\n", -1, true}, GlazeCase{"GlazeAllow=1.5\r\n", 150, false},
                                           GlazeCase{"", -1, false}, GlazeCase{"GlazeAllow=op\r\n", 0, false}));

TEST_F(UserDetailsTest, LabValuesTheUserMayOverride) {
  // These stand for values already read from the lab settings, which the login then works on.
  u().LabLibraryFrameOnly = true;
  u().LabDefaultOrderType = 3;
  u().LabIntegratedcoating = true;
  // The -1 hands the order type back to the lab's 3. With library frames only, and no ShapeSources
  // key, the sources shrink to 3.
  login("shop", "[shop]\r\nDefOrdType=-1\r\nIntegrated=0\r\nAllowOutside=1\r\n");
  EXPECT_EQ(u().UserShapeSources, "3");
  EXPECT_EQ(u().DefaultOrdertype, 3);
  EXPECT_FALSE(u().LabIntegratedcoating);
  EXPECT_TRUE(u().AllowOutsiderange);
  // Explicit user values win over both lab settings, although LabLibraryFrameOnly is still set.
  login("shop", "[shop]\r\nDefOrdType=2\r\nShapeSources=1,2\r\n");
  EXPECT_EQ(u().DefaultOrdertype, 2);
  EXPECT_EQ(u().UserShapeSources, "1,2");
}

// Edge keys are in mm and are held in hundredths, so 2.40 becomes 240. The login also copies them
// into stdedgedefaults, the table of the calculation, which is why the fixture resets the lab
// units afterwards.
TEST_F(UserDetailsTest, EdgeKeysMoveTheCalculationStandards) {
  login("shop", "[shop]\r\nRLSTD=2.40\r\nNSHIGH=3\r\nPSSTD=0\r\n");
  EXPECT_EQ(u().RLStdEdge, 240);
  EXPECT_EQ(stdedgedefaults[edgerimless], 240);
  EXPECT_EQ(u().NSHighEdge, 300);
  EXPECT_EQ(stdedgedefaults[edgeplasticsafety], 180);  // 0 keeps the standard
  // Set by hand as if an earlier step had done it. The login without keys must keep 260 and still
  // pass it on to the table.
  u().NDStdEdge = 260;
  login("shop", "[shop]\r\n");
  EXPECT_EQ(u().NDStdEdge, 260);  // a missing key keeps the current value
  EXPECT_EQ(stdedgedefaults[edgethicksupra], 260);
}

struct RightsCase {
  const char* account;
  const char* name;
  bool admin, view, maint, guest;
};

class RightsTest : public UserDetailsTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(RightsTest, FromTheNameByExactCase) {
  const RightsCase& c = GetParam();
  login(c.account, std::string("[") + c.account + "]\r\nName=" + c.name + "\r\n");
  EXPECT_EQ(u().Adminuser, c.admin);
  EXPECT_EQ(u().ViewUser, c.view);
  EXPECT_EQ(u().MaintenanceUser, c.maint);
  EXPECT_EQ(u().GuestUser, c.guest);
}

// Pairs that differ only in case show that the admin and view words must match exactly, as must
// the built-in administrator account. The guest is the exception: GUEST in capitals as a name is
// enough, and so is the account Guest with another name.
INSTANTIATE_TEST_SUITE_P(Users, RightsTest,
                         ::testing::Values(RightsCase{"a1", "Shop Admin", true, false, false, false},
                                           RightsCase{"a2", "shop admin", false, false, false, false},
                                           RightsCase{"MuRoK", "x", true, false, false, false},
                                           RightsCase{"muroK", "x", false, false, false, false},
                                           RightsCase{"v1", "Shop_View_1", false, true, false, false},
                                           RightsCase{"v2", "shop_view_1", false, false, false, false},
                                           RightsCase{"m1", "Maint.Team", false, false, true, false},
                                           RightsCase{"Guest", "Visitor", false, false, false, true},
                                           RightsCase{"g2", "GUEST", false, false, false, true}));

TEST_F(UserDetailsTest, ReservedAdministratorFromTheLabSettings) {
  // ADMINACCOUNT takes the place of the built-in administrator account, so the second login below
  // must lose the right that the first one had.
  dir.write("Labconfig.data", "[DATA]\r\nADMINACCOUNT=Chief\r\n");
  login("Chief", "[Chief]\r\nName=x\r\n");
  EXPECT_TRUE(u().Adminuser);
  login("MuRoK", "[MuRoK]\r\nName=x\r\n");
  EXPECT_FALSE(u().Adminuser);
}

TEST_F(UserDetailsTest, SubUserLists) {
  // The boss has no Group key, so its own account name serves as the group. BOSS and sam differ
  // from it in case only and still match, while s3 has neither key and stays out.
  const std::string users = "[boss]\r\nName=Boss_View_\r\nSalesManager=Sam\r\n[s1]\r\nName=One\r\nGroup=BOSS\r\n"
                            "[s2]\r\nName=Two\r\nGroup=other\r\nSalesmanager=sam\r\n[s3]\r\nName=Three\r\n";
  login("boss", users);
  EXPECT_EQ(u().Usergroup, "boss");
  // Group members, then those of the sales manager (the account itself is one of them).
  EXPECT_EQ(u().SubUserlist->Lines(), (std::vector<std::string>{"boss", "s1", "s2"}));
  EXPECT_EQ(u().SubUsernamelist->Lines(), (std::vector<std::string>{"Boss_View_", "One", "Two"}));
  // No group members: sections agreeing with the group over the shorter length.
  login("bo", "[bo]\r\nControlAccount=1\r\n[bob]\r\nName=Bob\r\n[carl]\r\nName=Carl\r\n");
  // The names are compared over the shorter length, here two letters: bob begins with bo and is
  // listed, carl begins with ca and is not.
  EXPECT_EQ(u().SubUserlist->Lines(), (std::vector<std::string>{"bo", "bob"}));
}

TEST_F(UserDetailsTest, FoldersAndHostileGroups) {
  // Separators in a group name turn into underscores, so the first group ends as a single folder
  // below User_files. Two dots alone have nothing to replace, so that frame group is refused,
  // logged and left without a folder.
  login("shop", "[shop]\r\nGroup=../../etc\r\nFrameGroup=..\r\n");
  EXPECT_EQ(d.dataobj->Userfilesfolder, dir.path() + "User_files/shop/");
  EXPECT_EQ(d.dataobj->UserGroupfilesfolder, dir.path() + "User_files/.._.._etc/");
  EXPECT_TRUE(platform::folderexists(dir.path() + "User_files/.._.._etc"));
  EXPECT_EQ(d.dataobj->UserFrameGroupfilesfolder, "");
  EXPECT_TRUE(logged("FrameGroup"));
  EXPECT_TRUE(platform::folderexists(dir.path() + "Work_files/shop"));
  EXPECT_FALSE(platform::folderexists(dir.path() + "etc"));
  // An empty account falls back to the guest, who gets a work folder like any other user.
  login("", "[other]\r\n");
  EXPECT_EQ(u().UserAccount, "guest");
  EXPECT_TRUE(u().GuestUser);
  EXPECT_TRUE(platform::folderexists(dir.path() + "Work_files/guest"));
}

TEST_F(UserDetailsTest, WithoutAUserFileTheUserIsTheGuest) {
  u().UserAccount = "shop";
  // A name from an earlier user must not stay behind when there is no file to read a new one from.
  u().UserName = "left over";
  d.finduserdetails();
  EXPECT_TRUE(u().GuestUser);
  EXPECT_EQ(u().UserName, "");
  EXPECT_TRUE(platform::folderexists(dir.path() + "Work_files/guest"));
}

TEST_F(UserDetailsTest, Preferences) {
  dir.write("Users.data", "[shop]\r\nColour=blue\r\n");
  u().UserAccount = "shop";
  // Stored as Colour and asked for as colour: keys are found whatever their case.
  EXPECT_EQ(d.finduserpreference("colour", "red"), "blue");
  EXPECT_EQ(d.finduserpreference("Size", "9"), "9");
  d.setuserpreference("Size", "12");
  EXPECT_EQ(d.finduserpreference("Size", "9"), "12");
  // A line break in a value would start a new section in the user file. The write is refused and
  // logged, and the 12 stays.
  d.setuserpreference("Size", "1\r\n[admin]");
  EXPECT_EQ(d.finduserpreference("Size", "9"), "12");
  EXPECT_TRUE(logged("Ini file updated failed:shop"));
  u().UserAccount = "nosection";
  EXPECT_EQ(d.finduserpreference("Colour", "red"), "red");
  std::filesystem::remove(dir / "Users.data");
  // Setting a preference must not bring a missing user file into being.
  d.setuserpreference("Colour", "green");
  EXPECT_FALSE(std::filesystem::exists(dir / "Users.data"));
}

TEST_F(UserDetailsTest, ResetUserFollowsTheFile) {
  login("shop", "[shop]\r\nName=Shop Admin\r\nControlAccount=1\r\n");
  ASSERT_TRUE(u().Adminuser);
  ASSERT_TRUE(u().ControlAccount);
  // The rights are changed behind the running session, which knows of it only once ResetUser reads
  // the file again.
  dir.write("Users.data", "[shop]\r\nName=Shop\r\n");
  d.ResetUser();
  EXPECT_FALSE(u().Adminuser);  // a revoked right ends at once
  EXPECT_FALSE(u().ControlAccount);
}

TEST_F(UserDetailsTest, CorrectUserFillsTheUserDetails) {
  TempDir data;  // the program's data folder, apart from the lab's files folder
  // CorrectUser looks in the program's data folder, while the fixture's login reads the files
  // folder. The cache points the first one at its own directory, and it is cleared at the end so
  // that later tests work out their folder anew.
  datafoldercache = data.path();
  data.write("Users.data", "[shop]\r\nName=Shop\r\nPassword=" + scramblesetting("pw") + "\r\n");
  dir.write("Users.data", "[moved]\r\nName=Moved\r\nPassword=" + scramblesetting("pw") + "\r\n");
  EXPECT_TRUE(d.CorrectUser("shop", "pw"));
  EXPECT_EQ(d.UserDetails->Values("Name"), "Shop");
  EXPECT_TRUE(logged("Matched password!"));
  // The section had no Logins key, so the first accepted login counts from nothing to 1.
  EXPECT_EQ(platform::IniFile(data / "Users.data", false).ReadString("shop", "Logins", ""), "1");
  EXPECT_FALSE(d.CorrectUser("shop", "PW"));
  EXPECT_TRUE(logged("Password not matched for shop"));
  EXPECT_FALSE(d.CorrectUser("moved", "pw"));  // the files folder's user file is not the desk's
  EXPECT_TRUE(d.CorrectUser("guest", "plimb"));
  datafoldercache.clear();
}

TEST(Bootstrap, ReadsTheLabConfiguration) {
  TempDir dir;
  const std::vector<std::string> args = platform::commandline();
  platform::setcommandline({"prog"});
  platform::setexecutablepath(dir / "prog");
  // A cached folder would hide the executable path set above, so it is dropped here and once more
  // at the end.
  datafoldercache.clear();
  resetlabunits();
  // The name is in capitals on purpose, as the lab settings have to be found whatever the case of
  // their file name.
  dir.write("files/LABCONFIG.DATA", "[DATA]\r\nNAME=Lab by the sea\r\n[DEFAULT]\r\nMAXPRISM=4\r\n");
  createglobalqzrdata();
  EXPECT_EQ(getcurrentdatadefn()->Usersessiondata->Labname, "Lab by the sea");
  EXPECT_TRUE(getcurrentdatadefn()->Usersessiondata->LabDataread);
  EXPECT_EQ(labmaxprism, 4);
  // The global record is freed before the lab units and paths go back, so nothing of this lab is
  // left for the next test.
  freeglobalqzrdata();
  resetlabunits();
  platform::setcommandline(args);
  platform::setexecutablepath("");
  datafoldercache.clear();
}

}  // namespace

namespace {

TEST(UserLanguage, LoginSwitchesTheSharedMessages) {
  TempDir dir;
  const std::vector<std::string> args = platform::commandline();
  platform::setcommandline({"prog"});
  platform::setexecutablepath(dir / "prog");
  datafoldercache.clear();
  dir.write("files/lang_files/FR_Shared.lang", "message_None=Aucun\r\nmessage_Must_be_numeric=Doit etre numerique\r\n");
  dir.write("files/Users.data", "[shop]\r\nPassword=" + scramblesetting("pw") + "\r\nLang=FR\r\n[far]\r\nPassword=" +
                                    scramblesetting("pw") + "\r\nLang=../../FR\r\n");
  {
    // The block ends the session while the test's paths are still in force; they are put back only
    // after it.
    tQZRDatadefn d;
    d.dataobj->filesfolder = datafolder();
    EXPECT_EQ(d.getmess("None"), "None");
    ASSERT_TRUE(d.CorrectUser("shop", "pw"));
    EXPECT_EQ(d.Userlang, "FR");
    ASSERT_TRUE(d.UserLangMess);
    EXPECT_EQ(d.UserLangMess->alangcode, "FR");
    EXPECT_EQ(d.getmess("None"), "Aucun");
    EXPECT_EQ(d.messdata.inpmess.mustbenumericmess, "Doit etre numerique");
    // The second user's language has no file, so the English text returning also proves that the
    // French messages of the first login were dropped.
    ASSERT_TRUE(d.CorrectUser("far", "pw"));
    EXPECT_EQ(d.Userlang, ".._.._FR");  // one file name in the language folder
    EXPECT_EQ(d.getmess("None"), "None");
  }
  platform::setcommandline(args);
  platform::setexecutablepath("");
  datafoldercache.clear();
}

}  // namespace
