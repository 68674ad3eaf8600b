/*
 * Writes small lab configuration files into a temporary folder, lets the order data object read
 * them and compares the session values that result. Each read goes through findlabdata, which
 * fills the session data and also moves program-wide calculation values such as labmaxprism and
 * the standard edges. Those outlive a single test, so the fixture resets them before and after it.
 * LoadLabDefaults is a separate step that needs a finished read, because it copies the entry
 * limits from the session into the order record.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/qzrcipher.h"
#include "calc/calcunits.h"
#include "catalogue/dataobj.h"
#include "order/labconfig.h"
#include "order/labunits.h"
#include "order/qzrdatadefn.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

class LabConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetlabunits();
    // findlabdata looks in this folder, so it must be set before the first read.
    d.dataobj->filesfolder = dir.path();
  }
  void TearDown() override { resetlabunits(); }
  // Writes Labconfig.data (CR LF) and reads it.
  void read(const std::string& text, const std::string& name = "Labconfig.data") {
    // A second call in the same test replaces the file but keeps d, so values from the earlier
    // read are still there when the new text is applied. Some tests rely on this.
    dir.write(name, text);
    d.findlabdata();
  }
  bool logged(const std::string& part) const {
    // Searches for a part of a line, so a test need not know the whole log text.
    for (const std::string& line : *d.QZRLoglist)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  usersessiondefn& u() { return *d.Usersessiondata; }

  // Declared before d and therefore destroyed after it, so the folder exists for as long as the
  // object that reads from it.
  TempDir dir;
  tQZRDatadefn d;
};

// Without a file LabDataread stays false and the values keep what they had before the call. The
// log line is the other sign of it.
TEST_F(LabConfigTest, MissingFileKeepsTheLabDefaults) {
  d.findlabdata();
  EXPECT_TRUE(logged("No lab config data"));
  EXPECT_FALSE(u().LabDataread);
  EXPECT_TRUE(u().AllowLocalLogin);
  EXPECT_TRUE(u().LabAllowReduceddia);
}

TEST_F(LabConfigTest, EmptyFileGivesTheDefaultsAndTheirChains) {
  read("[DATA]\r\n");
  EXPECT_TRUE(u().LabDataread);
  EXPECT_TRUE(logged("Read lab config:" + dir.path() + "Labconfig.data"));
  EXPECT_EQ(u().LabCutOffDays, 62);
  EXPECT_EQ(u().LabFromMail, "noreply@localhost");
  EXPECT_EQ(u().LabInboxfolder, dir.path() + "inbox");
  EXPECT_FALSE(u().LabNoInbox);
  EXPECT_EQ(u().LabFTPExt, "*.xml");
  EXPECT_EQ(u().LabCorridorAllowance, 300);
  EXPECT_EQ(u().LabEDIFileName, "{CUST}{ORDNO}{TIME}");
  EXPECT_EQ(u().LabMinPower, -4000);
  // Held in hundredths, while labmaxprism below has the same limit in whole units: 1000 here is 10
  // there.
  EXPECT_EQ(u().LabMaxPrism, 1000);
  EXPECT_EQ(labmaxprism, 10);
  EXPECT_EQ(u().LabMaxReferLength, 30);
  EXPECT_EQ(u().LabSafetyAllowance, 100);
  EXPECT_EQ(u().RowsPerPage, 19);
  EXPECT_EQ(u().DraftRowsperpage, 19);
  EXPECT_EQ(u().LabCSVDelimiter, ',');
  EXPECT_DOUBLE_EQ(u().RxStep, 0.12);
  EXPECT_DOUBLE_EQ(axisrounding, 1.0);
  EXPECT_EQ(u().LabPrecalPoints, 128);
  EXPECT_EQ(u().LabSupraLimitMin, -9999);
  EXPECT_EQ(u().LabSupraLimitMax, 0);
  EXPECT_EQ(u().LabCourierFile, "LabCourierURLS.txt");  // no "{files}": as written
  ASSERT_TRUE(u().labstepbeveloptions);
  EXPECT_EQ(u().labstepbeveloptions->Lines(), (std::vector<std::string>{"Use Lab Default", "0.8mm", "1.2mm", "1.8mm"}));
  EXPECT_TRUE(u().Labhasremoteedge);  // not without glazing
  EXPECT_TRUE(u().LabShowStandardEngrave);
  EXPECT_TRUE(u().DiscardSpecIns);  // every substance request allowed: discarded without reading
  EXPECT_TRUE(u().SpaceasCoating);
  EXPECT_EQ(u().Commonfolder, dir.path());  // no "folder" or "files" in it
}

// A missing key takes its value from a related one: the test folder follows FOLDER, the PS and MS
// edges follow NSSTD, and the draft rows follow ROWSPERPAGE. GLAZING=0 also switches off the
// remote edge and trace support.
TEST_F(LabConfigTest, EarlierValuesAreTheDefaultsOfLaterKeys) {
  read("[FTP]\r\nFOLDER=/out\r\nTRACKFOLDER=/track\r\n[DEFAULT]\r\nNSSTD=1.9\r\n[DATA]\r\nROWSPERPAGE=25\r\n"
       "GLAZING=0\r\n");
  EXPECT_EQ(u().Labftptestfolder, "/out");
  EXPECT_EQ(u().Labftptrackfolder, "/track");
  EXPECT_EQ(u().PSStdEdge, 190);
  EXPECT_EQ(u().MSStdEdge, 190);
  EXPECT_EQ(u().DraftRowsperpage, 25);
  EXPECT_TRUE(u().Labwithoutglazing);
  EXPECT_FALSE(u().Labhasremoteedge);
  EXPECT_FALSE(u().Labsupportstraces);
}

TEST_F(LabConfigTest, Conversions) {
  read("[DATA]\r\nHIDEPASSWORD=yes\r\nEDIREFASORDER=\r\nCONFLICTINGSPECINS=false\r\nSIMPLEPRICES=FALSE\r\n"
       "PRIVATELAB=0\r\nCONSULT=1\r\nCORRIDORALLOWANCE=12.5\r\nLABCSVDELIMITER=;x\r\nCUTOFFDAYS= 40 \r\n"
       "RXSTEP=0.25\r\nFinishedDiaAllowance=2.5\r\nLOGSIZE=12x\r\nUSINGOPCASFRAMECODES=1\r\nLABTREATREASSENDIN=yes\r\n"
       "ALLOWOUTSIDE=2\r\n[DEFAULT]\r\nMINPOWER=-40\r\nLARGESPHDIFF=3.5\r\nTRACKING=0\r\n[FTP]\r\nPASSIVE=2\r\n"
       "RENAME=1\r\n");
  EXPECT_TRUE(u().LabHidePassword);             // any other text is true
  EXPECT_TRUE(u().LabEDIUseRefAsOrdNo);         // present and empty: true
  EXPECT_FALSE(u().LabShowConflictingSpecIns);  // "false"
  EXPECT_FALSE(u().LabSimplePrices);
  EXPECT_FALSE(u().PrivateLab);
  EXPECT_TRUE(u().Consultmode);
  // Stored in hundredths: 12.5 becomes 1250.
  EXPECT_EQ(u().LabCorridorAllowance, 1250);
  // Only the first character of ";x" is used.
  EXPECT_EQ(u().LabCSVDelimiter, ';');
  EXPECT_EQ(u().LabCutOffDays, 40);
  EXPECT_DOUBLE_EQ(u().RxStep, 0.25);
  EXPECT_EQ(u().FinishedWigglelimit, 2);  // halves to even
  EXPECT_EQ(u().DataLogSize, 0);          // not a number
  EXPECT_TRUE(u().LabIsUsingOPCAsCodes);
  // The same "yes" that turns HIDEPASSWORD on leaves this one off, so the flags do not share one
  // rule for reading text.
  EXPECT_FALSE(u().LabTreatREAsSendIn);
  // The value 2 selects submitting outside the range without allowing it outright, so one key
  // drives two flags.
  EXPECT_FALSE(u().AllowOutsiderange);
  EXPECT_TRUE(u().SubmitOutsideRange);
  EXPECT_EQ(u().LabMinPower, -4000);
  // Rounded to a whole number with halves to even, so 3.5 becomes 4 where 2.5 above became 2.
  EXPECT_EQ(u().LabLargesphdiff, 4);
  EXPECT_TRUE(u().LabTrackingDisabled);
  EXPECT_FALSE(u().labftppassive);  // true only for 1
  EXPECT_TRUE(u().labftprenamemethod);
}

// The lab's text and the values expected after reading it. safety and standard are the same
// allowance in hundredths, once in the session and once in the program-wide calculation value.
struct ClampCase {
  const char* text;
  int cutoff, referlength, safety, standard, supramin, supramax;
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class LabClampTest : public LabConfigTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(LabClampTest, ClampsAndSwaps) {
  read(GetParam().text);
  EXPECT_EQ(u().LabCutOffDays, GetParam().cutoff);
  EXPECT_EQ(u().LabMaxReferLength, GetParam().referlength);
  EXPECT_EQ(u().LabSafetyAllowance, GetParam().safety);
  EXPECT_EQ(stdsafetyallowance, GetParam().standard);
  EXPECT_EQ(u().LabSupraLimitMin, GetParam().supramin);
  EXPECT_EQ(u().LabSupraLimitMax, GetParam().supramax);
  EXPECT_EQ(supralimitmin, GetParam().supramin);
  EXPECT_EQ(supralimitmax, GetParam().supramax);
}

// Cut-off days are held between 21 and 93, so 5 and 400 end at those bounds. A reference length of
// 0 or 45 falls back to 30, while 12 is kept. A safety allowance of 6 is cut to 400 hundredths. In
// the last row the maximum -5 lies below the minimum 2, so they are swapped to -500 and 200.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabClampTest,
    ::testing::Values(
        ClampCase{"[DATA]\r\nCUTOFFDAYS=5\r\nSAFETYALLOWANCE=-1\r\n[DEFAULT]\r\nMAX_REFERENCE_LENGTH=0\r\n", 21, 30, 100, 100,
                  -9999, 0},
        ClampCase{"[DATA]\r\nCUTOFFDAYS=400\r\nSAFETYALLOWANCE=6\r\n[DEFAULT]\r\nMAX_REFERENCE_LENGTH=45\r\n", 93, 30, 400,
                  400, -9999, 0},
        ClampCase{"[DATA]\r\nSAFETYALLOWANCE=2.5\r\nSUPRALIMITMAX=25000\r\n[DEFAULT]\r\nMAX_REFERENCE_LENGTH=12\r\n", 62, 12,
                  250, 250, -9999, 25000},
        ClampCase{"[DATA]\r\nSUPRALIMIT=-5\r\nSUPRALIMITMIN=2\r\n", 62, 30, 100, 100, -500, 200}));

// A negative allowance is ignored, not clamped. The second read leaves the 300 of the first,
// whereas the clamp case with -1 and no earlier read shows 100.
TEST_F(LabConfigTest, NegativeSafetyAllowanceKeepsTheEarlierValue) {
  read("[DATA]\r\nSAFETYALLOWANCE=3\r\n");
  read("[DATA]\r\nSAFETYALLOWANCE=-2\r\n");
  EXPECT_EQ(u().LabSafetyAllowance, 300);
}

struct FilesCase {
  const char* value;
  const char* expected;  // below the files folder
};

class LabFilesTest : public LabConfigTest, public ::testing::WithParamInterface<FilesCase> {};

// dir.path() already ends in a separator, so a slash or backslash right after {files} is
// swallowed; otherwise the path would have two in a row.
TEST_P(LabFilesTest, FilesFolderExpandsBothWays) {
  read(std::string("[DATA]\r\nTRACEFOLDER=") + GetParam().value + "\r\n");
  EXPECT_EQ(u().Labtracefolder, dir.path() + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lab, LabFilesTest,
                         ::testing::Values(FilesCase{"{files}traces", "traces"}, FilesCase{"{files}/traces", "traces"},
                                           FilesCase{"{files}\\traces", "traces"}, FilesCase{"{files}", ""}));

TEST_F(LabConfigTest, InboxFolder) {
  // NO stands for no inbox at all, which also makes it silent.
  read("[DATA]\r\nINBOXFOLDER=NO\r\n");
  EXPECT_EQ(u().LabInboxfolder, "");
  EXPECT_TRUE(u().LabNoInbox);
  EXPECT_TRUE(u().LabSilentInbox);
  // Here the inbox exists and is silent only because of the word in its folder name.
  read("[DATA]\r\nINBOXFOLDER={files}Silent\r\n");
  EXPECT_EQ(u().LabInboxfolder, dir.path() + "Silent");
  EXPECT_FALSE(u().LabNoInbox);
  EXPECT_TRUE(u().LabSilentInbox);
  EXPECT_EQ(expandfiles("/abs/in", dir.path()), "/abs/in");
}

TEST_F(LabConfigTest, EdiFoldersAndLists) {
  // The first EDI folder is the main one and the rest are alternatives. Each gets a closing slash,
  // and the empty part after the last bar is dropped. The local EDI folder gets no slash.
  read("[DATA]\r\nEDIFOLDER={files}edi|/srv/alt|\r\nLOCALEDIFOLDER={files}local\r\n[DEFAULT]\r\n"
       "LABSTEPBEVLIST=1mm|2mm\r\n[THEME]\r\nNAME=Dark\r\nEXCEPT=a|b\r\n");
  EXPECT_EQ(u().LabEDIFolder, dir.path() + "edi/");
  EXPECT_EQ(u().LabAltEDIFolders->Lines(), (std::vector<std::string>{"/srv/alt/"}));
  EXPECT_EQ(u().LabLocalEdiFolder, dir.path() + "local");
  EXPECT_EQ(u().labstepbeveloptions->Lines(), (std::vector<std::string>{"Use Lab Default", "1mm", "2mm"}));
  EXPECT_EQ(u().LabThemeExceptlist->Lines(), (std::vector<std::string>{"a", "b"}));
  read("[DATA]\r\nEDIFOLDER=/one|\r\n");
  EXPECT_EQ(u().LabEDIFolder, "/one|");  // one folder: kept as written
}

TEST_F(LabConfigTest, NamesOfTheLab) {
  // Both files have EDIFORMAT=1, so the flags that differ between the two reads depend on the
  // lab's name. The second read also shows that they are worked out again each time.
  read("[DATA]\r\nNAME=Big hoya lab\r\nEDIFORMAT=1\r\n");
  EXPECT_FALSE(u().SpaceasCoating);
  EXPECT_FALSE(u().ETonDiaOrders);
  EXPECT_FALSE(u().MakeB2BAlso);
  read("[DATA]\r\nNAME=zeiss partner\r\nEDIFORMAT=1\r\n");
  EXPECT_TRUE(u().MakeB2BAlso);
  EXPECT_TRUE(u().SpaceasCoating);
}

TEST_F(LabConfigTest, EdgesMoveTheCalculationStandards) {
  read("[DEFAULT]\r\nRLSTD=2.20\r\nPLSTD=0.9\r\nMAXPRISM=6\r\n");
  EXPECT_EQ(u().ATStdedge, 270);
  EXPECT_EQ(u().LabMaxPrism, 600);
  EXPECT_EQ(labmaxprism, 6);
  EXPECT_EQ(stdedgedefaults[edgerimless], 220);
  // No thick rimless edge is given, so it moves with the rimless one and ends 50 hundredths above
  // it: 220 gives 270.
  EXPECT_EQ(stdedgedefaults[edgethickrimless], 270);
  EXPECT_EQ(stdedgedefaults[edgeplastic], 90);
  EXPECT_EQ(stdedgedefaults[edgemetal], 80);  // 0 keeps the standard
  // The calculation gets a pointer to this very table, so a changed edge reaches it without
  // another copy.
  EXPECT_EQ(labcalcvalues().stdedgedefaults, &stdedgedefaults);
}

TEST_F(LabConfigTest, FoundIgnoringCaseAndNeverRewritten) {
  // Starts with a UTF-8 byte order mark and uses bare LF line ends and lower-case names, all of
  // which must still be read.
  const std::string text = "\xEF\xBB\xBF[data]\nname=Lab one\n[Default]\nmaxpower=20\n";
  const std::string path = dir.write("labconfig.data", text);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  d.findlabdata();
  EXPECT_EQ(u().Labname, "Lab one");
  EXPECT_EQ(u().LabMaxPower, 2000);
  EXPECT_EQ(TempDir::read(path), text);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // Equal content alone would not reveal a rewrite. The time exposes writing in place, and the
  // inode exposes replacing the file by a new one.
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(LabConfigTest, LoadLabDefaultsCopiesTheEntryLimits) {
  read("[DEFAULT]\r\nMINMONOPD=25\r\nMAXMONOPD=40\r\nMAXCYL=6\r\nMAXDBL=30\r\nFORCEMONO=1\r\n");
  // Must follow the read, as it copies from the session. The mono limits become hundredths and the
  // full PD limits are twice those: 25 gives 2500 and 5000, 40 gives 8000. MaxDBl stays in whole
  // units.
  d.LoadLabDefaults();
  const tDefaultsdefn& def = d.inp.Inpdefaults;
  EXPECT_EQ(def.MinMonopd, 2500);
  EXPECT_EQ(def.MinFullPd, 5000);
  EXPECT_EQ(def.MaxFullpd, 8000);
  EXPECT_EQ(def.Maxcyl, 600);
  EXPECT_EQ(def.MaxDBl, 30);
  EXPECT_EQ(def.MaxPrism, 1000);
  EXPECT_EQ(def.LabCorridorAllowance, 300);
  EXPECT_TRUE(def.ForceMono);
}

TEST_F(LabConfigTest, FtpPasswordIsDecipheredAndNeverLogged) {
  // Stored enciphered, as the lab's setup writes it.
  const std::string stored = scramblesetting("s3cret");
  read("[FTP]\r\nPASSWORD=" + stored + "\r\n");
  EXPECT_EQ(u().Labftppassword, "s3cret");
  for (const std::string& line : *d.QZRLoglist) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos);
    // The stored form must stay out of the log as well, since it can be turned back into the
    // password.
    EXPECT_EQ(line.find(stored), std::string::npos);
  }
}

// The path is cut behind the part containing "folder" or "files" before common_files is added.
// "/srv/data/" has neither and stays as it is, while the backslash path loses its last two folders
// and keeps its own separator.
TEST(CommonFolder, FromTheFilesFolder) {
  EXPECT_EQ(setcommonfolder("/srv/labfolder/x/"), "/srv/labfolder/common_files/");
  EXPECT_EQ(setcommonfolder("/srv/files/"), "/srv/files/common_files/");
  EXPECT_EQ(setcommonfolder("/srv/data/"), "/srv/data/");
  EXPECT_EQ(setcommonfolder("c:\\data\\lab\\x\\"), "c:\\data\\common_files\\");
}

}  // namespace
