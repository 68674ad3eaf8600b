// Names of new catalogue versions, writing the lists, the records of a worked-out order, and
// the code lists of the lab's customer catalogues.
#include <sys/stat.h>

#include <filesystem>

#include "base/qzrfiles.h"
#include "platform/scopedprovider.h"
#include "tests/catalogue/catalogueobjtest.h"

namespace {

using namespace cataloguetest;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Versions : public CatalogueObject {};

TEST_F(Versions, NextName) {
  struct Case {
    std::string current;
    std::vector<std::string> taken;
    std::string next;
    // Each case pairs the method under test with the field that method starts from, so one loop
    // can cover all the lists.
    std::string (tdataobj::*inc)();
    std::string* field;
  };
  // A numeric ending counts up, so 9 becomes 10; a text ending, or none, starts at 1. Taken names
  // are skipped whatever their case: "lenses.8" blocks Lenses.8. "Frames.4" does not block
  // Frameshapes.4, as the name before the dot differs. The new name stays in the folder of the
  // current file, and with no current file it goes to filesfolder.
  const std::vector<Case> cases = {
      {t.shared + "Lenses.data", {}, t.shared + "Lenses.1", &tdataobj::IncCurrentLensdatafile,
       &d.CurrentLensDatafilename},
      {t.shared + "Lenses.data", {"Lenses.1"}, t.shared + "Lenses.2",
       &tdataobj::IncCurrentLensdatafile, &d.CurrentLensDatafilename},
      {t.user + "Lenses.7", {}, t.user + "Lenses.8", &tdataobj::IncCurrentLensdatafile,
       &d.CurrentLensDatafilename},
      {t.user + "Lenses.7", {"lenses.8"}, t.user + "Lenses.9", &tdataobj::IncCurrentLensdatafile,
       &d.CurrentLensDatafilename},
      {t.shared + "Treat.csv", {}, t.shared + "Treat.1", &tdataobj::IncCurrentTreatDatafile,
       &d.CurrentTreatDatafilename},
      {t.shared + "TintFamily", {}, t.shared + "TintFamily.1",
       &tdataobj::IncCurrentTintFamilyDatafile, &d.CurrentTintFamilyDatafilename},
      {t.framegroup + "Frames.9", {}, t.framegroup + "Frames.10",
       &tdataobj::incCurrentFrameDatafile, &d.CurrentFramesDatafilename},
      {t.shared + "Frameshapes.3", {"Frames.4"}, t.shared + "Frameshapes.4",
       &tdataobj::IncCurrentFrameShapeDatafile, &d.CurrentFrameShapeDatafilename},
      {"", {}, t.shared + "Prices.1", &tdataobj::IncCurrentPriceDatafile,
       &d.CurrentPriceDatafilename},
  };
  for (const Case& c : cases) {
    tcatalogfolders sandbox;  // fresh folders each time
    // Swaps the root at the front of a path for the sandbox's and keeps the rest. A path that is
    // not empty must begin with t.root, since its first t.root.size() characters are cut off
    // unchecked.
    const auto move = [&](const std::string& p) {
      return p.empty() ? p : sandbox.root + p.substr(t.root.size());
    };
    d.filesfolder = sandbox.shared;
    // Cutting one past the last slash keeps the slash, so file names can be appended directly.
    const std::string folder = c.current.empty() ? sandbox.shared
                                                 : move(c.current.substr(0, c.current.rfind('/') + 1));
    for (const auto& name : c.taken) tcatalogfolders::write(folder + name, {"x"});
    *c.field = move(c.current);
    EXPECT_EQ((d.*c.inc)(), move(c.next)) << c.current;
    // Asking for the next name must not make it the current one.
    EXPECT_EQ(*c.field, move(c.current));  // unchanged
  }
}

TEST_F(Versions, NoFreeName) {
  d.CurrentLensDatafilename = t.shared + "Lenses.data";
  // From a name without a number the candidates run from 1 to 1001. With all of them taken the
  // result is empty although 1002 is free; freeing 1001 shows that it is still tried.
  for (int n = 1; n <= 1001; ++n) tcatalogfolders::write(t.shared + "Lenses." + std::to_string(n), {});
  EXPECT_EQ(d.IncCurrentLensdatafile(), "");
  std::remove((t.shared + "Lenses.1001").c_str());
  EXPECT_EQ(d.IncCurrentLensdatafile(), t.shared + "Lenses.1001");
}

TEST_F(Versions, SaveLists) {
  platform::scopedprovider<retrypausefunction> pause(retrypauseslot(), [](int) {});  // retries cost nothing
  d.Lensdatalist = {kLensHeader, lens({.code = "L1"})};
  d.TreatDatalist = {kTreatHeader, "T1,Coat,A,B"};
  d.Framedatalist = {kFrameHeader, "F1,Frame,52,18"};
  d.rangedatalist = {kRangeHeader, "L1,65,F,0,0"};
  EXPECT_TRUE(d.Savelenslist(t.shared + "Lenses.1"));
  // Every line ends in a carriage return and line feed, the last one included.
  EXPECT_EQ(tcatalogfolders::read(t.shared + "Lenses.1"),
            kLensHeader + "\r\n" + lens({.code = "L1"}) + "\r\n");
  EXPECT_TRUE(d.Savetreatlist(t.shared + "Treat.1"));
  EXPECT_TRUE(d.Saveframelist(t.shared + "Frames.1"));
  EXPECT_TRUE(d.Saverangelist(t.shared + "Ranges.1"));
  // Saving the lens list must not leave a hash file beside it.
  EXPECT_FALSE(tcatalogfolders::exists(t.shared + "Lenseshash.1"));
  EXPECT_FALSE(d.SaveTintfamilylist(t.shared + "TintFamily.1"));  // nothing loaded
  // A missing folder is an error; it is not created.
  EXPECT_FALSE(d.Savelenslist(t.root + "/nofolder/Lenses.1"));
  EXPECT_FALSE(d.Savelenslist(""));

  // The next load picks the new version.
  tdataobj e;
  e.filesfolder = t.shared;
  ASSERT_TRUE(e.Loadlenslist());
  EXPECT_EQ(e.CurrentLensDatafilename, t.shared + "Lenses.1");
}

TEST_F(CatalogueObject, SaveData) {
  lens_detaildefn rlens, llens;
  rlens.lensdecode(lens({.code = "R1", .material = "POLY"}));
  llens.lensdecode(lens({.code = "L1"}));
  lens_techdefn rtech, ltech;
  rtech.techdecode("R1,1,0,0");
  ltech.techdecode("L1,0,0,0");
  d.Framedata->framedecode("F1,Frame one,52,18");
  framedetaildefn fdata;
  fdata.framedecode("F9,Other,40,20");
  // The lens and technical records are copied into d, but the frame goes the other way: fdata is
  // overwritten with d.Framedata, so F9 becomes F1 in the checks below.
  d.savedata(rlens, llens, rtech, ltech, fdata);
  EXPECT_EQ(d.RLensData->incode, "R1");
  EXPECT_EQ(d.RLensData->inmaterial, "POLY");
  EXPECT_EQ(d.LLensdata->incode, "L1");
  // Comparing the encoded lines covers all the fields that are written out, not just the code.
  EXPECT_EQ(d.RTechdata->techencode(), rtech.techencode());
  EXPECT_EQ(d.LTechdata->techencode(), ltech.techencode());
  EXPECT_EQ(fdata.incode, "F1");
  EXPECT_EQ(fdata.frameencode(), d.Framedata->frameencode());
  EXPECT_EQ(d.Framedata->incode, "F1");
}

class CodeLists : public CatalogueObject {
 protected:
  // The base catalogue lies in the shared folder itself, the others in User_files under their id.
  // The folder is created here because the tests write into it straight away.
  std::string folderof(const std::string& id, bool base) {
    if (base) return t.shared;
    const std::string f = t.shared + "User_files/" + id + "/";
    std::filesystem::create_directories(f);
    return f;
  }
  // Decodes a whole line, so the tests need not know at which position the catalogue entry stands.
  static std::string framecatalogue(const std::string& line) {
    framedetaildefn f;
    f.framedecode(line);
    return f.getcatalogue();
  }
  static std::string lenscatalogue(const std::string& line) {
    lens_detaildefn l;
    l.lensdecode(line);
    return l.getcatalogue();
  }
};

TEST_F(CodeLists, Frames) {
  struct Case {
    std::vector<std::string> ids;  // the first is the base catalogue
    std::string codefile;
    std::string fbs;
  };
  // The ids are joined in the order of the list, not by alphabet: the second case expects
  // "main;alpha".
  for (const Case& c : {Case{{"base", "north", "south"}, "F_BS=base;south\r\nF_N=north\r\n",
                             "base;south"},
                        Case{{"main", "north", "alpha"}, "F_BS=main;alpha\r\nF_N=north\r\n",
                             "main;alpha"}}) {
    tcatalogfolders sandbox;
    // folderof builds its paths from t.shared, so it has to point into the sandbox before the
    // files are written.
    t.shared = sandbox.shared;
    // F_ALL is in all three catalogues, so it gets no line in the code file and an empty entry;
    // its two sizes count as one code. F_OLD is in the base alone, and its old entry "#gone" is
    // replaced by the base id.
    tcatalogfolders::write(folderof(c.ids[0], true) + "frames.csv",
                           {kFrameHeader, "F_ALL,All,52,18", "F_ALL,All,54,18", "F_BS,Two,52,18",
                            "F_OLD,Old,50,18,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,#gone"});
    // The different case of this name must not keep the file from being found: F_N comes from here
    // alone.
    tcatalogfolders::write(folderof(c.ids[1], false) + "Frames.CSV",
                           {kFrameHeader, "F_ALL,All,52,18", "F_N,North,52,18"});
    tcatalogfolders::write(folderof(c.ids[2], false) + "frames.csv",
                           {kFrameHeader, "F_ALL,All,52,18", "F_BS,Two,52,18"});
    StringList ids;
    for (const auto& id : c.ids) ids.Add(id);
    d.CreateFrameCatalogueList(ids, sandbox.shared);
    EXPECT_EQ(tcatalogfolders::read(sandbox.shared + "Cataloguecodes_frame.txt"),
              c.codefile + "F_OLD=" + c.ids[0] + "\r\n");
    StringList base;
    loadlist(base, sandbox.shared + "frames.csv");
    ASSERT_EQ(base.Count(), 5);
    EXPECT_EQ(framecatalogue(base.Strings(1)), "");
    EXPECT_EQ(framecatalogue(base.Strings(2)), "");
    EXPECT_EQ(framecatalogue(base.Strings(3)), c.fbs);
    EXPECT_EQ(framecatalogue(base.Strings(4)), c.ids[0]);

    // Nothing changes on a second run: the file is not written again.
    tcatalogfolders::settime(sandbox.shared + "frames.csv", -100);
    // The file's time was changed first because st_mtime counts whole seconds, and a quick second
    // write could otherwise leave it equal.
    struct stat before {}, after {};
    ::stat((sandbox.shared + "frames.csv").c_str(), &before);
    d.CreateFrameCatalogueList(ids, sandbox.shared);
    ::stat((sandbox.shared + "frames.csv").c_str(), &after);
    EXPECT_EQ(before.st_mtime, after.st_mtime);
  }
}

TEST_F(CodeLists, Lenses) {
  // "L2+" has nothing after its plus sign and is treated as a plain code. "L3+AR" is a
  // combination: it gets no line in the code file although both catalogues have it.
  tcatalogfolders::write(t.shared + "lenses.csv",
                         {kLensHeader, lens({.code = "L1"}), lens({.code = "L2+"}),
                          lens({.code = "L3+AR", .apps = "S:#old"})});
  tcatalogfolders::write(folderof("north", false) + "lenses.csv",
                         {kLensHeader, lens({.code = "L1"}), lens({.code = "L3+AR"})});
  StringList ids;
  ids.Add("base");
  ids.Add("north");
  ids.Add("../escape");  // not a plain name: no folder is read for it
  std::filesystem::create_directories(t.root + "/escape");
  tcatalogfolders::write(t.root + "/escape/lenses.csv", {kLensHeader, lens({.code = "L2+"})});
  d.CreateLensCatalogueList(ids, t.shared);
  EXPECT_EQ(tcatalogfolders::read(t.shared + "Cataloguecodes_lens.txt"),
            "L1=base;north\r\nL2+=base\r\n");
  StringList base;
  loadlist(base, t.shared + "lenses.csv");
  ASSERT_EQ(base.Count(), 4);
  EXPECT_EQ(lenscatalogue(base.Strings(1)), "base;north");
  EXPECT_EQ(lenscatalogue(base.Strings(2)), "base");
  EXPECT_EQ(lenscatalogue(base.Strings(3)), "");  // a combination: its entry is cleared
}

}  // namespace
