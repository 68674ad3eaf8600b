// The user and lab session record: its defaults, the user's supplier-file folder (with
// account names from outside) and the file mask on the lab's FTP server.
#include <gtest/gtest.h>

#include <string>

#include "order/usersession.h"

namespace {

TEST(SessionRecord, Defaults) {
  usersessiondefn u;
  EXPECT_EQ(u.LabCutOffDays, 62);
  EXPECT_EQ(u.LabMaxOverDiaLimit, 5);
  EXPECT_EQ(u.Metslimit, 80);
  EXPECT_TRUE(u.Sphmeanslens);
  EXPECT_FALSE(u.LabusesSamecodeforFinandRx);
  EXPECT_FALSE(u.LabpicksSmallestdia);
  EXPECT_FALSE(u.Edgedmusthaveashape);
  EXPECT_FALSE(u.AllowLocalLogin);
  EXPECT_EQ(u.LabEDIFileFormat, 0);
  EXPECT_EQ(u.LabCSVDelimiter, 0);
  EXPECT_EQ(u.RxStep, 0);
  EXPECT_EQ(u.Labname, "");
  // The lists must exist before the next line looks into one, so a missing list ends the test
  // here.
  ASSERT_TRUE(u.LabAltEDIFolders && u.LabThemeExceptlist && u.SubUserlist && u.SubUsernamelist);
  EXPECT_TRUE(u.SubUserlist->Empty());
  EXPECT_EQ(u.UserParams, nullptr);
  EXPECT_EQ(u.labstepbeveloptions, nullptr);
}

// In these cases the account adds a folder only for format 5. For 3 and 0 the folder comes back as
// given, so even ../x has no effect.
TEST(SessionRecord, EdiFolder) {
  struct Case {
    int format;
    std::string folder, account, expected;
  };
  const Case cases[] = {
      {5, "edi", "ACC1", "edi/ACC1"},
      {5, "D:\\edi", "ACC1", "D:\\edi/ACC1"},
      {5, "D:\\edi\\", "ACC1", "D:\\edi\\ACC1"},  // a folder that ends in its separator keeps it
      {5, "/srv/edi", "ACC1", "/srv/edi/ACC1"},
      {5, "/srv/edi/", "ACC1", "/srv/edi/ACC1"},
      {3, "D:\\edi", "ACC1", "D:\\edi"},
      {0, "/srv/edi", "../x", "/srv/edi"},
      // Account names from outside name one folder below the EDI folder, never another place.
      {5, "/srv/edi", "../../etc", "/srv/edi/.._.._etc"},
      {5, "/srv/edi", "a/b\\c", "/srv/edi/a_b_c"},
      {5, "/srv/edi", "..", "/srv/edi"},
      {5, "/srv/edi", ".", "/srv/edi"},
      {5, "/srv/edi", "", "/srv/edi"},
      {5, "/srv/edi", "x:*?", "/srv/edi/x___"},
  };
  // A new record for each case, so no folder or account is carried over.
  for (const Case& c : cases) {
    usersessiondefn u;
    u.LabEDIFileFormat = c.format;
    u.LabEDIFolder = c.folder;
    u.UserAccount = c.account;
    EXPECT_EQ(u.findlabedifolder(), c.expected) << c.format << " " << c.folder << " " << c.account;
  }
}

TEST(SessionRecord, EdiFtpMask) {
  struct Case {
    int format;
    std::string ext, account, username, auser;
    bool admin, maint;
    std::string expected;
  };
  // Formats 2 and 5 leave the account out and look in the user name for a code like t12, which
  // becomes the extension in capitals: "Shop t12 north" gives *.T12. Without such a code the lab's
  // extension stays, as in *.xml. Format 1 ignores the code and keeps to the account.
  const Case cases[] = {
      {0, ".xml", "ACC1", "Ann", "", false, false, "ACC1*.xml"},
      {0, ".xml", "ACC1", "Ann", "B7", false, false, "B7*.xml"},
      {0, ".xml", "ACC1", "Admin Ann", "B7", true, false, "*.xml"},
      {0, ".xml", "ACC1", "Maint. Ann", "", false, true, "*.xml"},
      {0, ".x", "ACC1", "Ann", "", false, false, "ACC1.x"},
      {0, "xml", "ACC1", "Ann", "", false, false, "ACC1xml"},
      {2, ".xml", "ACC1", "Ann", "B7", false, false, "*.xml"},
      {2, ".xml", "ACC1", "Shop t12 north", "", false, false, "*.T12"},
      {5, ".edi", "ACC1", "T12", "", false, false, "*.T12"},
      {1, ".xml", "ACC1", "T12", "", false, false, "ACC1*.xml"},
  };
  // The flags are set directly, because FindLabEdiFtpExt goes by them and not by words such as
  // Admin in the name.
  for (const Case& c : cases) {
    usersessiondefn u;
    u.LabEDIFileFormat = c.format;
    u.LabFTPExt = c.ext;
    u.UserAccount = c.account;
    u.UserName = c.username;
    u.Adminuser = c.admin;
    u.MaintenanceUser = c.maint;
    EXPECT_EQ(u.FindLabEdiFtpExt(c.auser), c.expected) << c.format << " " << c.ext << " " << c.username;
  }
}

}  // namespace
