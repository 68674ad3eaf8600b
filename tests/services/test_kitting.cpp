// Kits from "Kittings.ini", feature discounts from "FeaturesDiscount.csv" and engraving codes
// in the settings table of the real server.
#include <gtest/gtest.h>

#include <string>

#include "base/qzrfolders.h"
#include "base/tnamevaluelist.h"
#include "base/zycommon.h"
#include "catalogue/lensdetail.h"
#include "services/zykitting.h"
#include "tables/zysettings.h"
#include "tests/db/dbtest.h"
#include "tests/support/tempdir.h"

namespace {

// The lab's data and master data folders in a temporary folder, put back afterwards.
class LabFiles : public ::testing::Test {
 protected:
  // Both folders are globals read by the code under test. The master data folder lies inside the
  // lab folder, so tests write to it as files/masterdata.
  void SetUp() override {
    savedfiles_ = zyfilesfolder;
    savedmaster_ = masterdatafolder;
    zyfilesfolder = temp.mkdir("files");
    masterdatafolder = temp.mkdir("files/masterdata");
  }
  void TearDown() override {
    zyfilesfolder = savedfiles_;
    masterdatafolder = savedmaster_;
  }
  testsupport::TempDir temp;

 private:
  std::string savedfiles_, savedmaster_;
};

// The first four sections map a lens, design, treatment or family to a kit name; the section with
// that name lists the kit's items. VF has an entry without a kit, to test that it counts as none.
const char* kittings =
    "[Lenses]\r\nSV15=KITSV\r\nVF=\r\n"
    "[Designs]\r\nProgressive=KITVF\r\n"
    "[Treat]\r\nAR1=KITAR\r\n"
    "[Family]\r\nPhoto=KITPHOTO\r\n"
    "[KITSV]\r\nCloth=1\r\nCase=1\r\n"
    "[KITVF]\r\nCard=1\r\n"
    "[KITAR]\r\nSpray=2\r\n"
    "[KITPHOTO]\r\nLeaflet=1\r\n";

using Lines = std::vector<std::string>;
Lines kitlines(const StringList& l) { return l.Lines(); }

using Kits = LabFiles;

TEST_F(Kits, LensesThenDesignsThenTreatmentsAppended) {
  temp.write("files/Kittings.ini", kittings);
  tzykittingobj kits;
  StringList res;
  // A line from before, to show that the lens call replaces the list while the treatment call adds
  // to it.
  res.Add("old=1");
  const struct {
    const char* lens;
    const char* design;
    Lines kit;
  } lenscases[] = {
      {"SV15", "Progressive", {"Cloth=1", "Case=1"}},  // the lens entry wins
      {"VF", "Progressive", {"Card=1"}},                // an empty lens entry: the design's
      {"XX", "Progressive", {"Card=1"}},
      {"XX", "Other", {}},  // nothing found: cleared
  };
  for (const auto& c : lenscases) {
    // The list is not cleared between cases, so each call must remove what the last one left, also
    // when no kit is found.
    kits.getkittingforlens(c.lens, c.design, &res);
    EXPECT_EQ(kitlines(res), c.kit) << c.lens;
  }
  kits.getkittingforlens("SV15", "", &res);
  // The treatment has its own kit, so the family is not consulted: Photo is passed, but its
  // Leaflet is missing from the result.
  kits.getkittingfortreat("AR1", "Photo", &res);
  EXPECT_EQ(kitlines(res), (Lines{"Cloth=1", "Case=1", "Spray=2"}));
  kits.getkittingfortreat("XX", "Photo", &res);  // the family's kit, appended
  EXPECT_EQ(kitlines(res), (Lines{"Cloth=1", "Case=1", "Spray=2", "Leaflet=1"}));
  kits.getkittingfortreat("XX", "None", &res);
  // Neither treatment nor family is known, so the four lines stay.
  EXPECT_EQ(res.Count(), 4);
  kits.getkittingforlens("SV15", "", nullptr);  // no list: nothing happens
  kits.getkittingfortreat("AR1", "", nullptr);
  EXPECT_TRUE(kits.checked && kits.active);
  EXPECT_EQ(kits.filename, zyfilesfolder + "Kittings.ini");
}

TEST_F(Kits, TheFileIsLookedForOnce) {
  tzykittingobj kits;
  StringList res;
  res.Add("old=1");
  // Without the file the two calls still differ: this one leaves the list alone, the lens call
  // below empties it.
  kits.getkittingfortreat("AR1", "", &res);
  EXPECT_EQ(kitlines(res), (Lines{"old=1"}));  // no file: left as it was
  kits.getkittingforlens("SV15", "", &res);
  EXPECT_EQ(res.Count(), 0);  // cleared
  // The first call set checked and left active false, and that answer is kept for the object's
  // life. Only a new object, as below, finds the file.
  temp.write("files/Kittings.ini", kittings);  // made later: not noticed in this run
  kits.getkittingforlens("SV15", "", &res);
  EXPECT_EQ(res.Count(), 0);
  EXPECT_TRUE(kits.checked);
  EXPECT_FALSE(kits.active);

  tzykittingobj fresh;
  fresh.getkittingforlens("SV15", "", &res);
  EXPECT_EQ(res.Count(), 2);
}

TEST_F(Kits, NamesAreCaseSensitive) {
  // The name has a small k, so on a case-sensitive file system it is not Kittings.ini.
  temp.write("files/kittings.ini", kittings);
  tzykittingobj kits;
  StringList res;
  kits.getkittingforlens("SV15", "", &res);
  EXPECT_FALSE(kits.active);
}

using FeatureDiscounts = LabFiles;

TEST_F(FeatureDiscounts, TheFirstGroupOfAKeyIsKept) {
  // The second row differs from the first only in case, so it has the same key. Empty columns at
  // the end are left out of a key: the FRAME row becomes FRAME|Metal.
  temp.write("files/masterdata/FeaturesDiscount.csv",
             "Manufacturer,Style,Design,Material,Colour,Group\r\n"
             "Essor,Single Vision,Regular,1.5,Clear,G1\r\n"
             "essor,single vision,regular,1.5,clear,G2\r\n"
             "FRAME,Metal,,,,F1\r\n"
             "TREAT,AR,,,,T1\r\n"
             "EXTRA,Case,Hard,,,G1\r\n");
  zyfeaturediscobj discounts;
  discounts.load();
  EXPECT_TRUE(discounts.featurecsvloaded);
  EXPECT_EQ(discounts.featurecsvname, masterdatafolder + "FeaturesDiscount.csv");
  EXPECT_EQ(discounts.featurekeynv->getvalue("ESSOR|SINGLE VISION|REGULAR|1.5|CLEAR"), "G1");
  EXPECT_EQ(discounts.featurekeynv->getvalue("Frame|Metal"), "F1");
  EXPECT_EQ(discounts.featurekeynv->getvalue("TREAT|AR"), "T1");
  EXPECT_EQ(discounts.featurekeynv->getvalue("EXTRA|Case|Hard"), "G1");
  // Five data rows but four keys, because the second Essor row does not replace G1.
  EXPECT_EQ(discounts.featurekeynv->count(), 4);
  // The list has each group once, in sorted order. G2 is in it although its row lost the key, and
  // G1 appears once although two rows use it.
  EXPECT_EQ(kitlines(discounts.discountusedlist), (Lines{"F1", "G1", "G2", "T1"}));
}

TEST_F(FeatureDiscounts, AMissingOrEmptyFileIsTriedAgain) {
  zyfeaturediscobj discounts;
  discounts.load();  // missing
  // The flag stays false after a missing or empty file, which is what lets the next load() try
  // again.
  EXPECT_FALSE(discounts.featurecsvloaded);
  temp.write("files/masterdata/FeaturesDiscount.csv", "");
  discounts.load();  // empty
  EXPECT_FALSE(discounts.featurecsvloaded);
  temp.write("files/masterdata/FeaturesDiscount.csv", "Header\r\nFRAME,Metal,,,,F1\r\n");
  discounts.load();
  EXPECT_TRUE(discounts.featurecsvloaded);
  EXPECT_EQ(discounts.featurekeynv->getvalue("FRAME|METAL"), "F1");
  temp.write("files/masterdata/FeaturesDiscount.csv", "Header\r\nFRAME,Metal,,,,F9\r\n");
  // With the flag set, load() returns without reading, so F9 is not seen.
  discounts.load();  // read once
  EXPECT_EQ(discounts.featurekeynv->getvalue("FRAME|METAL"), "F1");
}

TEST(EngravingData, EncodeAndDecode) {
  // Each row is checked in both directions. Only bars at the end are dropped; one at the front
  // stays, as it marks the empty reference. A reference that contains a bar is put in quotes so
  // that it can be split again.
  const struct {
    const char* supplierref;
    const char* engrave;
    const char* altdesign;
    const char* text;
  } cases[] = {
      {"REF1", "E7", "ALT", "REF1|E7|ALT"},
      {"REF1", "", "", "REF1"},  // trailing "|" removed
      {"REF1", "E7", "", "REF1|E7"},
      {"", "E7", "", "|E7"},
      {"", "", "", ""},
      {"R|1", "E7", "A", "\"R|1\"|E7|A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zyengraveobj::encodedata(c.supplierref, c.engrave, c.altdesign), c.text) << c.text;
    // Filled with "x" so that a decode which leaves a missing part untouched would fail the check
    // for an empty string.
    std::string ref = "x", engrave = "x", alt = "x";
    zyengraveobj::decodedata(c.text, ref, engrave, alt);
    EXPECT_EQ(ref, c.supplierref) << c.text;
    EXPECT_EQ(engrave, c.engrave) << c.text;
    EXPECT_EQ(alt, c.altdesign) << c.text;
  }
}

TEST(EngravingData, SourcesFromTheLensLines) {
  StringList lenslines;
  // A line that is no lens record; it must add nothing to either list.
  lenslines.Add("title line");
  // SV17 repeats the maker and design of SV15, and Regular comes before Progressive. The results
  // below hold each pair once and sorted, whatever the order of the lines.
  for (const auto& [code, manuf, design] :
       {std::tuple{"SV15", "Essor", "Regular"}, std::tuple{"VF1", "Essor", "Progressive"},
        std::tuple{"SV16", "Novar", "Regular"}, std::tuple{"SV17", "Essor", "Regular"}}) {
    lens_detaildefn lens;
    lens.incode = code;
    lens.inmanuf = manuf;
    lens.indesign = design;
    lens.instyle = "Single Vision";
    lenslines.Add(lens.lensencode());
  }
  zyengraveobj engrave;
  engrave.loadsources(lenslines);
  EXPECT_EQ(kitlines(engrave.sourcelist), (Lines{"Essor", "Novar"}));
  EXPECT_EQ(kitlines(engrave.designlist),
            (Lines{"Essor=Progressive", "Essor=Regular", "Novar=Regular"}));
}

class Engraving : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    settings = std::make_unique<tzysettings>();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a table that
    // did not open. The base SetUp must come first.
    ASSERT_TRUE(settings->openprimary(dbname)) << globaljarerror->errormess;
  }
  void TearDown() override {
    // The table object goes before the base class tears down the database it has open.
    settings.reset();
    dbtest::DbTest::TearDown();
  }
  // Asks the server directly with SQL, so it shows what was really stored and not what the
  // settings object remembers.
  std::string stored(const std::string& id) {
    return one("SELECT Setting FROM settings WHERE IDField = '" + id + "'");
  }
  std::unique_ptr<tzysettings> settings;
};

TEST_F(Engraving, TheThreeSettingFamilies) {
  zyengraveobj engrave(settings.get());
  EXPECT_EQ(zyengraveobj::findkey("ACC1", "ESS", "VF"), "ACC1-ESS-VF");
  EXPECT_EQ(engrave.getdata("ACC1", "ESS", "VF"), "");  // nothing stored
  EXPECT_TRUE(engrave.setengrave("ACC1", "ESS", "VF", "E7"));
  EXPECT_TRUE(engrave.setaltdesign("ACC1", "ESS", "VF", "VFX"));
  EXPECT_TRUE(engrave.setsupprefcode("ACC1", "ESS", "R100"));
  EXPECT_EQ(stored("_ENGRAV_ACC1-ESS-VF"), "E7");
  EXPECT_EQ(stored("_ALTDES_ACC1-ESS-VF"), "VFX");
  // The supplier reference belongs to account and maker only. Its key has an empty design, hence
  // the dash at the end, and so it is found for each design of that maker.
  EXPECT_EQ(stored("_SUPPREF_ACC1-ESS-"), "R100");
  EXPECT_EQ(engrave.getengrave("ACC1", "ESS", "VF"), "E7");
  EXPECT_EQ(engrave.getaltdesign("acc1", "ess", "vf"), "VFX");  // ids are upper-cased
  EXPECT_EQ(engrave.getsupprefcode("ACC1", "ESS"), "R100");
  // The three values are joined in the form of encodedata(): reference, engraving code,
  // alternative design.
  EXPECT_EQ(engrave.getdata("ACC1", "ESS", "VF"), "R100|E7|VFX");
  EXPECT_EQ(engrave.getdata("ACC1", "ESS", "SV"), "R100");  // another design: the reference alone
  EXPECT_EQ(engrave.getdata("ACC2", "ESS", "VF"), "");

  // A second settings object has nothing in memory from the calls above, so a right answer must
  // come from the table.
  tzysettings fresh;  // read back from the server
  ASSERT_TRUE(fresh.openprimary(dbname));
  zyengraveobj again(&fresh);
  EXPECT_EQ(again.getdata("ACC1", "ESS", "VF"), "R100|E7|VFX");
}

TEST_F(Engraving, TheRecordMakesItsObjectsOnFirstUse) {
  zycommondatadefn common;
  common.init();
  EXPECT_FALSE(common.Engravingcodes || common.Kittingsdata || common.Featuredisc);
  zyengraveobj& e = getengraveobj(common);
  // The same address shows that a second call returns the object made by the first. The reference
  // is good only until done(), which frees it.
  EXPECT_EQ(&getengraveobj(common), &e);
  getkittingobj(common);
  getfeaturediscobj(common);
  EXPECT_TRUE(common.Engravingcodes && common.Kittingsdata && common.Featuredisc);
  common.done();
  EXPECT_FALSE(common.Engravingcodes || common.Kittingsdata || common.Featuredisc);
}

}  // namespace
