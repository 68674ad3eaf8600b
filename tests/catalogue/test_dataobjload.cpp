// Loading the catalogue: lines kept, delimiters, side files, the brand index, optional kinds
// and reloading for another user.
#include <gtest/gtest.h>

#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "tests/catalogue/catalogtestfiles.h"

namespace {

// Catalogue files are written into a test folder tree, loaded through a tdataobj, and checked by
// the rows, index values and side files they leave behind. The fixture gives a test its tree t and
// an object d that looks in the shared folder; some tests make further objects to start with
// nothing loaded. Index values are row numbers in the loaded list, where the header is row 0.
// Before loading a kind again, a test clears its current file name or calls ReloadData, so that
// the folders are searched afresh. File dates are shifted with an offset in seconds, because the
// choice between reading and rebuilding a side file depends on which file is newer.
const std::string kLensHead =
    "Code,Material,Colour,Style,Design,Description,AR,Hard,Tint,UV,Index,Form,O/M,Coat Reqd.,"
    "Source,Min.Ht.,Abbe,Density,Frame,Apps";

// Fills the twenty columns of kLensHead by position: after Acme come four empty fields and then
// apps, so a column added to the header has to be added here too.
std::string lensline(const std::string& code, const std::string& apps = "") {
  return code + ",CR39,Clear,Single Vision,,Lens " + code + ",HMC,HC,0,0,1500,1,O,0,Acme,,,,," + apps;
}

class Loading : public ::testing::Test {
 protected:
  // The delimiters are globals that a load can change, as GeneratedWithSemicolons shows, so
  // without this reset the outcome of a test could depend on the one run before it.
  void SetUp() override {
    for (char* d : {&lensdelimiter, &treatdelimiter, &combidelimiter, &framedelimiter,
                    &frameshapedelimiter, &rangesdelimiter, &restrictdelimiter,
                    &glazesettingdelimiter, &pricedelimiter, &techdelimiter})
      *d = ',';
    d.filesfolder = t.shared;
  }
  tcatalogfolders t;
  tdataobj d;
};

// L1 names just Lab and is dropped. L2 matches SHOP whatever the case, L3 has an empty field and
// so is open to any application, and L4 matches after its #C1 entry. Header plus three lenses
// gives the count of 4.
TEST_F(Loading, ApplicationFilter) {
  tcatalogfolders::write(t.shared + "Lenses.1",
                         {kLensHead, lensline("L1", "Lab:"), lensline("L2", "lab:SHOP:"),
                          lensline("L3", ""), lensline("L4", "#C1:Shop")});
  // Set before the load, because lines are filtered while the list is being filled.
  d.aApplication = "Shop";
  ASSERT_TRUE(d.Loadlenslist());
  ASSERT_EQ(d.Lensdatalist.Count(), 4);
  EXPECT_EQ(d.Lensdatalist.Strings(0), kLensHead);
  EXPECT_EQ(d.Lensdatalist.Strings(1).substr(0, 3), "L2,");
  EXPECT_EQ(d.Lensdatalist.Strings(3).substr(0, 3), "L4,");
  // Rows are numbered after filtering: L2 is the second lens in the file but row 1 in the list.
  EXPECT_EQ(d.LensHashedlist.Values("L2"), "1");
}

// A code containing a space turns the flag on when it stands in row 5, but not when it first turns
// up in row 30.
TEST_F(Loading, BlankCodeOnlyNearTheTop) {
  std::vector<std::string> lines{kLensHead};
  for (int i = 1; i < 40; ++i) lines.push_back(lensline("L" + std::to_string(i)));
  std::vector<std::string> early = lines;
  early[5] = lensline("AB 12");
  tcatalogfolders::write(t.shared + "Lenses.1", early);
  ASSERT_TRUE(d.Loadlenslist());
  EXPECT_TRUE(d.Allowspacesinlenscode);

  lines[30] = lensline("AB 12");
  tcatalogfolders::write(t.shared + "Lenses.2", lines);
  // With the name cleared the next load searches again and takes Lenses.2. The flag is still true
  // from the first load, so the check below also proves that loading resets it.
  d.CurrentLensDatafilename.clear();
  ASSERT_TRUE(d.Loadlenslist());
  EXPECT_FALSE(d.Allowspacesinlenscode);
}

// The two kinds join row numbers differently: lenses use a colon (1:3) and ranges a semicolon
// (1;2). The exact text matters, since a later load may read these files instead of building the
// index.
TEST_F(Loading, SideFileWrittenWithJoiners) {
  tcatalogfolders::write(t.shared + "Lenses.1", {kLensHead, lensline("L1"), lensline("L2"), lensline("l1")});
  tcatalogfolders::write(t.shared + "Ranges.1",
                         {"Code,Dia,Type", "L1,60,F", "", "L1,65,F", "L2,65,S"});
  // Loadlenslist reads this list as well, so it must exist before that call.
  tcatalogfolders::write(t.shared + "FixedInsetSuppliers.txt", {"Acme"});
  ASSERT_TRUE(d.Loadlenslist());
  // Codes are found ignoring case, so L1 and l1 are one key.
  EXPECT_EQ(tcatalogfolders::read(t.shared + "Lenseshash.1"), "L1=1:3\r\nL2=2\r\n");
  EXPECT_EQ(d.Fixedbifosupplierslist.Count(), 1);
  ASSERT_TRUE(d.LoadRangelist());
  EXPECT_EQ(d.rangedatalist.Count(), 4);  // the empty line is dropped
  // Rows are counted after the empty line has gone: L1,65 is row 2 and L2 is row 3, not 3 and 4.
  EXPECT_EQ(tcatalogfolders::read(t.shared + "Rangeshash.1"), "L1=1;2\r\nL2=3\r\n");
}

// A data file without an extension still gets its index in memory. Reading the file back proves
// that the index was not saved over the data itself.
TEST_F(Loading, BareNameHasNoSideFile) {
  tcatalogfolders::write(t.shared + "Lenses", {kLensHead, lensline("L1")});
  ASSERT_TRUE(d.Loadlenslist());
  EXPECT_EQ(d.LensHashedlist.Values("L1"), "1");
  EXPECT_EQ(tcatalogfolders::read(t.shared + "Lenses"), kLensHead + "\r\n" + lensline("L1") + "\r\n");
}

// The data is ten seconds older than the side file, so the side file is used. It leaves out L2 on
// purpose: a rebuilt index would have two entries, a read one has one.
TEST_F(Loading, FreshSideFileIsRead) {
  tcatalogfolders::write(t.shared + "Lenses.1", {kLensHead, lensline("L1"), lensline("L2")}, -10);
  tcatalogfolders::write(t.shared + "Lenseshash.1", {"L1=1"});
  ASSERT_TRUE(d.Loadlenslist());
  EXPECT_EQ(d.LensHashedlist.Count(), 1);  // trusted as it stands
}

// The side file is ten seconds older and has the rows swapped. If it were read, L1 would give 1;
// the rebuild gives 2 and replaces the file, with the codes in the order they first appear in the
// data.
TEST_F(Loading, OlderOrMissingSideFileIsRebuilt) {
  tcatalogfolders::write(t.shared + "Lenses.1", {kLensHead, lensline("L2"), lensline("L1")});
  tcatalogfolders::write(t.shared + "Lenseshash.1", {"L1=1", "L2=2"}, -10);
  ASSERT_TRUE(d.Loadlenslist());
  EXPECT_EQ(d.LensHashedlist.Values("L1"), "2");
  EXPECT_EQ(tcatalogfolders::read(t.shared + "Lenseshash.1"), "L2=1\r\nL1=2\r\n");
}

TEST_F(Loading, UnwritableSideFileKeepsIndex) {
  tcatalogfolders::write(t.shared + "Lenses.1", {kLensHead, lensline("L1")});
  tcatalogfolders::write(t.shared + "FixedInsetSuppliers.txt", {"Acme", "Cobalt"});
  // A folder in place of the side file cannot be written, even by root.
  std::filesystem::create_directory(t.shared + "Lenseshash.1");
  // Failing to save the index does not fail the load: the index stays usable in memory and the
  // supplier list is still filled.
  ASSERT_TRUE(d.Loadlenslist());
  EXPECT_EQ(d.LensHashedlist.Values("L1"), "1");
  EXPECT_EQ(d.Fixedbifosupplierslist.Count(), 2);
  bool logged = false;
  // Compares just the start of each log line, so whatever follows these words may vary.
  for (const auto& l : d.DataObjLoglist) logged |= l.rfind("Index not saved", 0) == 0;
  EXPECT_TRUE(logged);
}

// A description used by more than one treatment gets the code added in brackets, so that the two
// can be told apart. The line starting with a semicolon is dropped, which leaves the header and
// three treatments.
TEST_F(Loading, DuplicateTreatmentDescriptions) {
  tcatalogfolders::write(t.shared + "Treat.1",
                         {"Code,Description,Type", ";X1,Dup,A", "H1,Dup,H", "H2,Dup,H", "H3,Other,H"});
  ASSERT_TRUE(d.LoadTreatlist());
  ASSERT_EQ(d.TreatDatalist.Count(), 4);
  treatdetaildefn tr;
  ASSERT_TRUE(d.Readtreatdata("H1", tr));
  EXPECT_EQ(tr.indescrip, "Dup(H1)");  // the dropped line's description counts as used
  ASSERT_TRUE(d.Readtreatdata("H2", tr));
  EXPECT_EQ(tr.indescrip, "Dup(H2)");
  ASSERT_TRUE(d.Readtreatdata("h3", tr));
  EXPECT_EQ(tr.indescrip, "Other");
}

// A file with nothing but a header counts as loaded and leaves both lists empty, so a true result
// does not promise any entries.
TEST_F(Loading, Combinations) {
  tcatalogfolders::write(t.shared + "Combi.1", {"Code,Combination,Description"});
  EXPECT_TRUE(d.LoadCombilist());
  EXPECT_TRUE(d.Combidatalist.Empty());
  EXPECT_TRUE(d.Combilooklist.Empty());
  tcatalogfolders::write(t.shared + "Combi.2",
                         {"Code,Combination,Description", "C2,L1+AR,Two", "", "C1,L1+HC,One",
                          "C3,L2+HC,Three"});
  d.CurrentCombidatafilename.clear();
  ASSERT_TRUE(d.LoadCombilist());
  // One entry for each lens, with its treatments joined in file order: L1+AR comes before L1+HC
  // and gives AR;HC.
  EXPECT_EQ(d.Combidatalist.Values("L1"), "AR;HC");
  EXPECT_EQ(d.Combidatalist.Values("L2"), "HC");
  // The full combination is the key here, and code and description form the value. The empty line
  // adds no entry.
  ASSERT_EQ(d.Combilooklist.Count(), 3);
  EXPECT_EQ(d.Combilooklist.Strings(0), "L1+AR=C2:Two");
  EXPECT_EQ(d.Combilooklist.Strings(1), "L1+HC=C1:One");
}

// Loading tests a fresh side file against the data at random places. Here A=1;2 is wrong, because
// row 2 holds B and the second A is in row 3, while B=2 is right. Whether the error is noticed
// therefore depends on the rows drawn.
TEST_F(Loading, RangeSpotCheck) {
  // The side file is newer than the data but names the wrong rows for A.
  const std::vector<std::string> lines{"Code,Dia,Type", "A,60,F", "B,60,F", "A,65,F"};
  int rebuilt = 0;
  int kept = 0;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    tcatalogfolders::write(t.shared + "Ranges.1", lines, -10);
    tcatalogfolders::write(t.shared + "Rangeshash.1", {"A=1;2", "B=2"});
    tdataobj o;
    o.filesfolder = t.shared;
    // Seeded before the load, which is when the draws are made, so that a given seed repeats its
    // result.
    o.random.seed(seed);
    ASSERT_TRUE(o.LoadRangelist());
    if (o.rangehashedlist.Values("A") == "1;3")
      ++rebuilt;
    else
      ++kept;
    // Either way no lookup hands out a line of another code.
    StringList rows;
    // If the wrong index was kept, row 2 is still listed under A. The read has to leave it out by
    // comparing the code on the line itself.
    ASSERT_TRUE(o.ReadRangedata("A", rows));
    for (const auto& r : rows) EXPECT_EQ(r[0], 'A');
    // The side file is not rewritten by the spot check.
    EXPECT_EQ(tcatalogfolders::read(t.shared + "Rangeshash.1"), "A=1;2\r\nB=2\r\n");
  }
  // Both outcomes must occur within the twenty seeds, or one of the two paths would go untested. A
  // change in how many random numbers are drawn can upset this.
  EXPECT_GT(rebuilt, 0);
  EXPECT_GT(kept, 0);
}

// F1 and F3 share the first word Arden and are grouped under it, the single word Solo goes to N/A,
// and F4 is filed under the brand in its last field, Belvue, instead of under its description.
TEST_F(Loading, BrandsByDate) {
  const std::vector<std::string> frames{
      framedetaildefn::maketitlestring(','),
      "F1,Arden Classic,50,18,BK,Black,MT",
      "F2,Solo,50,18,BK,Black,PL",
      "F3,Arden Round,52,18,BK,Black,PL,,,1,,,,,,",
      "F4,Something Else,52,18,BK,Black,PL,,,1,,,,,,Belvue"};
  // Dated ten seconds back, so that a brand file written now is newer and one set to -20 is older.
  tcatalogfolders::write(t.shared + "Frames.1", frames, -10);
  ASSERT_TRUE(d.LoadFramelist());
  EXPECT_EQ(tcatalogfolders::read(t.shared + "brands.txt"), "Arden=1:3\r\nN/A=2\r\nBelvue=4\r\n");
  EXPECT_EQ(d.FrameBrandslist.Count(), 3);
  EXPECT_EQ(d.tracefolder, t.shared + "trace_files");

  // A newer brand file is kept as it stands.
  tcatalogfolders::write(t.shared + "brands.txt", {"Kept=1"});
  d.CurrentFramesDatafilename.clear();
  ASSERT_TRUE(d.LoadFramelist());
  EXPECT_EQ(d.FrameBrandslist.Strings(0), "Kept=1");

  // An older one is rebuilt.
  tcatalogfolders::settime(t.shared + "brands.txt", -20);
  d.CurrentFramesDatafilename.clear();
  ASSERT_TRUE(d.LoadFramelist());
  EXPECT_EQ(d.FrameBrandslist.Strings(0), "Arden=1:3");
}

// The first column name and the number of columns decide the mode. Model with 14 columns allows
// matching by lens code, Model with 13 does not, and 14 columns starting with Code set neither
// flag.
TEST_F(Loading, RestrictionHeaders) {
  struct Case {
    std::string header;
    bool bymodel, bylens;
  };
  const Case cases[] = {
      {"Model,a,b,c,d,e,f,g,h,i,j,k,l,m", true, true},
      {"Model,a,b,c,d,e,f,g,h,i,j,k,l", true, false},
      {"Code,a,b,c,d,e,f,g,h,i,j,k,l,m", false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The file number goes up with each case, and a new object has to pick the latest file
    // although the earlier ones are still there.
    tcatalogfolders::write(t.shared + "Restrict." + std::to_string(++n), {c.header, "F1,-4"});
    tdataobj o;
    o.filesfolder = t.shared;
    ASSERT_TRUE(o.LoadRestrictlist(false)) << c.header;
    EXPECT_EQ(o.RestrictbyModel, c.bymodel) << c.header;
    EXPECT_EQ(o.Restrictbylenscode, c.bylens) << c.header;
  }
}

// With false a missing file is just reported. With true a base file is created and then counts as
// loaded, although it holds no restrictions yet.
TEST_F(Loading, RestrictionCreatedOnRequest) {
  EXPECT_FALSE(d.LoadRestrictlist(false));
  EXPECT_FALSE(d.RestrictExists);
  tdataobj o;
  o.filesfolder = t.shared;
  EXPECT_TRUE(o.LoadRestrictlist(true));  // the new file holds its header
  EXPECT_TRUE(tcatalogfolders::exists(t.shared + "Restrict.data"));
}

// Counting from 0, column 6 is Tag2, the last heading before the actual tag names. Bevel and
// Polish follow it and become the two title tags.
TEST_F(Loading, GlazingTagsColumn) {
  tcatalogfolders::write(t.shared + "GlazingSettings.1",
                         {"Frame,Type,Lens,Min,Max,Tags,Tag2,Bevel,Polish", "G1,0,I:1600,-4,4,,x,1,0"});
  ASSERT_TRUE(d.LoadGlazesettinglist(""));
  EXPECT_EQ(d.GlazeSettingstagscol, 6);
  ASSERT_TRUE(d.GlzSettdata);
  EXPECT_EQ(d.GlzSettdata->tagscol, 6);
  ASSERT_EQ(d.GlzSettdata->titletags.Count(), 2);
  EXPECT_EQ(d.GlzSettdata->titletags.Strings(0), "Bevel");
  EXPECT_EQ(tcatalogfolders::read(t.shared + "GlazingSettingshash.1"), "G1=1\r\n");
}

// A failed search is remembered by setting the file name to an exclamation mark, which saves
// searching the folders at every lookup. A file added later is therefore not seen until ReloadData
// clears the mark.
TEST_F(Loading, OptionalKindsLookedForOnce) {
  EXPECT_FALSE(d.LoadSunglasslist());
  EXPECT_EQ(d.CurrentSunglassDatafilename, "!");
  tcatalogfolders::write(t.shared + "Sunglass.1", {"F1=L1", "L1=A:B"});
  EXPECT_FALSE(d.LoadSunglasslist());  // not looked for again
  EXPECT_FALSE(d.LoadExcludeCombolist());
  tcatalogfolders::write(t.shared + "ExcludeCombo.1", {"Code,Incompatible", "H1,H2:H3"});
  EXPECT_FALSE(d.LoadExcludeCombolist());
  d.ReloadData();
  EXPECT_TRUE(d.LoadSunglasslist());
  EXPECT_TRUE(d.LoadExcludeCombolist());
  StringList ex;
  // The code is found ignoring case, and H2:H3 is split at the colon into two entries.
  EXPECT_TRUE(d.ReadExcludeCombodata("h1", ex));
  ASSERT_EQ(ex.Count(), 2);
  EXPECT_EQ(ex.Strings(1), "H3");
}

TEST_F(Loading, OptionalValueLists) {
  tcatalogfolders::write(t.shared + "Photolens.2", {"L1=Grey", "L2=Brown"});
  tcatalogfolders::write(t.shared + "Extended.1",
                         {"Name;Kind;Value;Extra", "L1;x;10;20", "L1;x;30;40", "L2;x;5"});
  tcatalogfolders::write(t.shared + "Productioncodes.1", {"L1=P1", "L2=P1", "L3=P3"});
  tcatalogfolders::write(t.shared + "packages.1", {"PK1=L1"});
  EXPECT_TRUE(d.LoadPhotolenslist());
  EXPECT_TRUE(d.LoadExtendedlist());
  // The third and fourth fields are joined with a bar, and the first of the two L1 lines wins. L2
  // has no fourth field but keeps the bar, which sets it apart from the empty result for the
  // unknown L9.
  EXPECT_EQ(d.FindExtended("L1"), "10|20");
  EXPECT_EQ(d.FindExtended("L2"), "5|");
  EXPECT_EQ(d.FindExtended("L9"), "");
  EXPECT_TRUE(d.LoadProductionlist());
  // The lookup runs backwards, from production code to lens. L1 and L2 share P1, and the first one
  // is returned.
  EXPECT_EQ(d.Productionnv->getvalue("P1"), "L1");
  EXPECT_TRUE(d.LoadPackagelist());
  EXPECT_FALSE(d.LoadPretintlist());
  EXPECT_EQ(d.CurrentPretintDatafilename, "!");
}

// The first user has just glazing data and falls back on the shared lenses, while the second has
// lenses and technical data but no glazing. Switching must replace what both have, pick up what is
// new and forget what is gone.
TEST_F(Loading, ReloadForAnotherUser) {
  tcatalogfolders::write(t.shared + "Lenses.1", {kLensHead, lensline("S1")});
  tcatalogfolders::write(t.user + "GlazingSettings.1", {"Frame,Type,Lens,Min,Max,Tags", "G1,0"});
  const std::string user2 = t.root + "/User_files/user2/";
  std::filesystem::create_directories(user2);
  tcatalogfolders::write(user2 + "Lenses.1", {kLensHead, lensline("U2")});
  tcatalogfolders::write(user2 + "Technical.1", {"Code,Freeform,Freeformdesign,Aspheric", "U2,1,0,0"});

  d.Userfilesfolder = t.user;
  d.LoadData();
  EXPECT_TRUE(d.Dataloaded);
  EXPECT_EQ(d.LensHashedlist.Values("S1"), "1");
  EXPECT_EQ(d.Technicaldatalist.Count(), 1);  // the shared base file, created with its header
  EXPECT_TRUE(d.LoadGlazesettinglist(""));

  d.Userfilesfolder = user2;
  // Changing the folder alone does not load anything; the reload drops the first user's lists and
  // searches again.
  d.ReloadData();
  EXPECT_EQ(d.CurrentLensDatafilename, user2 + "Lenses.1");
  EXPECT_EQ(d.LensHashedlist.Values("U2"), "1");
  EXPECT_TRUE(d.TechnicalExists);  // looked for afresh
  EXPECT_EQ(d.Technicaldatalist.Count(), 2);
  EXPECT_FALSE(d.LoadGlazesettinglist(""));  // the first user's glazing data is gone
  EXPECT_TRUE(d.GlazeSettingDatalist.Empty());
}

// The list hook runs twice within one LoadData, so it has to cope with being called while the
// catalogue is still partly loaded. The second LoadData adds nothing to the counters.
TEST_F(Loading, HooksCalledByLoadData) {
  int lists = 0, macros = 0, notes = 0;
  d.hooks.Makealllists = [&](tdataobj&) { ++lists; };
  d.hooks.LoadMacro = [&](tdataobj&, StringList&) { ++macros; };
  d.hooks.LoadNotes = [&](tdataobj&) { ++notes; };
  d.LoadData();
  d.LoadData();  // once
  EXPECT_EQ(lists, 2);  // lenses and treatments
  EXPECT_EQ(macros, 1);
  EXPECT_EQ(notes, 1);
}

TEST_F(Loading, GeneratedCatalogue) {
  ASSERT_TRUE(t.generate({"--tier", "tiny", "--side", "stale", "--versions", "S=1,2,3",
                          "--versions", "U=4"}));
  d.Userfilesfolder = t.root + "/User_files/user1/";
  d.LoadData();
  // The user folder's version 4 is chosen over the shared versions 1 to 3.
  EXPECT_EQ(d.CurrentLensDatafilename, d.Userfilesfolder + "Lenses.4");
  EXPECT_EQ(d.Lensdatalist.Count(), 21);
  // The stale side files were older than their data: every code finds its own lines.
  for (int row = 1; row < d.Framedatalist.Count(); ++row) {
    framedetaildefn f;
    f.framedecode(d.Framedatalist.Strings(row));
    framedetaildefn g;
    ASSERT_TRUE(d.Readframedata(f.incode, g)) << f.incode;
    EXPECT_EQ(g.incode, f.incode);
  }
  StringList rows;
  for (int row = 1; row < d.rangedatalist.Count(); ++row) {
    const std::string code = d.rangedatalist.Strings(row).substr(0, d.rangedatalist.Strings(row).find(','));
    ASSERT_TRUE(d.ReadRangedata(code, rows));
    // The comma is part of the comparison, so that a longer code starting with the same letters
    // does not pass.
    for (const auto& r : rows) EXPECT_EQ(r.substr(0, code.size() + 1), code + ",");
  }
}

// The fixture has set the delimiters to a comma, so finding a semicolon afterwards proves that it
// was taken from the files.
TEST_F(Loading, GeneratedWithSemicolons) {
  ASSERT_TRUE(t.generate({"--tier", "tiny", "--delim", ";", "--side", "fresh", "--seed", "3"}));
  d.LoadData();
  EXPECT_EQ(lensdelimiter, ';');
  EXPECT_EQ(framedelimiter, ';');
  lens_detaildefn l;
  for (int row = 1; row < d.Lensdatalist.Count(); ++row) {
    const std::string& line = d.Lensdatalist.Strings(row);
    const std::string code = line.substr(0, line.find(';'));
    ASSERT_TRUE(d.Readlensdata(code, l, false)) << code;
    EXPECT_EQ(l.incode, code);
  }
  framedetaildefn f;
  ASSERT_TRUE(d.Readframedata("FR000001", f));
  EXPECT_EQ(f.inOPC.substr(0, 9), "OPC000002");
  restrictdatadefn r;
  EXPECT_TRUE(d.ReadRestrictdata("FR000001", r));  // restrictions always use ","
}

}  // namespace
