// Calculation-service settings: defaults, material look-ups, batch state and the macro table.
#include <gtest/gtest.h>

#include <chrono>

#include "calc/calcsimn.h"
#include "calc/calcunits.h"
#include "calc/vzqcommondata.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"

// The eight edge defaults are all different, so a field copied from the wrong one shows up at
// once. Some defaults feed two fields: 81 goes to both the standard and the high plastic frame
// value.
TEST(VzqCommonData, InitCopiesSharedValues) {
  resetcalcunitvalues();
  stdsafetyallowance = 120;
  stdedgedefaults = {81, 82, 83, 84, 85, 86, 87, 88};
  Vzqcommondatadefn v;
  v.init();
  EXPECT_EQ(v.GlazingAllowanceMetal, 120);
  EXPECT_EQ(v.GlazingAllowancePlastic, 120);
  EXPECT_EQ(v.EdgePlasticFrameStd, 81);
  EXPECT_EQ(v.EdgePlasticFrameHigh, 81);
  EXPECT_EQ(v.EdgeMetalFrameStd, 82);
  EXPECT_EQ(v.EdgeSupraFrameHigh, 83);
  EXPECT_EQ(v.EdgeThickSupraFrameStd, 84);
  EXPECT_EQ(v.EdgeRimlessFrameStd, 85);
  EXPECT_EQ(v.EdgePlasticSafetyStd, 87);
  EXPECT_EQ(v.EdgeMetalSafetyHigh, 88);
  EXPECT_EQ(v.EdgeThickRimlessFrameStd, 0);  // left as it was
  EXPECT_EQ(v.BaseMatchwithin, 400);
  EXPECT_EQ(v.DefToolingIndex, 1498);
  EXPECT_EQ(v.Omacopyext, ".oma");
  EXPECT_EQ(v.IOTClickablecode, '0');
  EXPECT_TRUE(v.IOTSendCentre);
  EXPECT_EQ(v.VzqMaxPrism, 15);
  EXPECT_EQ(v.MaxBlockPrism, 9999);
  EXPECT_EQ(v.GlassToolMaterialCodes, "GP");
  EXPECT_EQ(v.ShapeIDstr, "Shape");
  // Only the end of the path is compared, so the result does not depend on where the folder lies.
  EXPECT_EQ(v.logfolder.substr(v.logfolder.size() - 4), "logs");
  EXPECT_EQ(v.CribFmtfolder.substr(v.CribFmtfolder.size() - 12), "config_files");
  // The shared values outlive this test, so they are put back for the tests that run after it.
  resetcalcunitvalues();
}

// The record owns nothing until init, and done releases the lists and the table again. A material
// look-up after done must still answer with an empty text and not touch the released list.
TEST(VzqCommonData, ListsAndMacroTableLiveWithTheRecord) {
  Vzqcommondatadefn v;
  EXPECT_FALSE(v.usemacroobj);
  v.init();
  ASSERT_TRUE(v.usemacroobj);
  ASSERT_TRUE(v.omafieldlist && v.Engmarklist && v.Materialconfiglist);
  EXPECT_EQ(v.usemacroobj->findmacro(1500, 'O', 60), -1);
  v.done();
  EXPECT_FALSE(v.usemacroobj);
  EXPECT_FALSE(v.omafieldlist);
  EXPECT_FALSE(v.Materialconfiglist);
  EXPECT_FALSE(v.Engmarklist);
  EXPECT_EQ(v.GetMaterialConfig(1, 'O', 1500), "");
}

// The first argument picks the ending: 1 gives MinCTClear, 2 gives MinCTTinted, 3 gives none.
// Materials 'M' and 'G' share the prefix M, 'O' and 'P' the prefix O. The index falls into bands
// that are not plain rounding: for M, 1589 belongs to 1500 but 1590 to 1600; for O, 1524 belongs
// to 1500, 1525 to 1530, and 1720 still to 1670.
TEST(VzqCommonData, MaterialConfigNames) {
  struct C {
    int x;
    char orgmin;
    int index;
    const char* name;
  };
  for (const C& c : {C{1, 'O', 1595, "O1590MinCTClear"}, C{2, 'G', 1700, "M1700MinCTTinted"},
                     C{3, 'O', 1500, "O1500"}, C{1, 'M', 1589, "M1500MinCTClear"}, C{1, 'M', 1590, "M1600MinCTClear"},
                     C{1, 'G', 1681, "M1700MinCTClear"}, C{1, 'G', 1880, "M1800MinCTClear"},
                     C{1, 'G', 1890, "M1900MinCTClear"}, C{1, 'O', 1524, "O1500MinCTClear"},
                     C{1, 'P', 1525, "O1530MinCTClear"}, C{1, 'O', 1580, "O1590MinCTClear"},
                     C{1, 'O', 1650, "O1600MinCTClear"}, C{1, 'O', 1720, "O1670MinCTClear"},
                     C{1, 'O', 1740, "O1740MinCTClear"}}) {
    EXPECT_EQ(materialconfigname(c.x, c.orgmin, c.index), c.name) << c.index;
  }
  Vzqcommondatadefn v;
  v.init();
  v.Materialconfiglist->Add("O1590MinCTClear=1.80");
  v.Materialconfiglist->Add("M1700MinCTTinted=2.20");
  EXPECT_EQ(v.GetMaterialConfig(1, 'O', 1595), "1.80");
  EXPECT_EQ(v.GetMaterialConfig(2, 'G', 1700), "2.20");
  // This asks for the tinted name of the O1590 band, which was never added to the list, so the
  // result is empty even though the clear one exists.
  EXPECT_EQ(v.GetMaterialConfig(2, 'O', 1595), "");
}

TEST(VzqBatchMode, StoppedAfterThreeSecondsOrAWarning) {
  // The clock reads t until the test ends.
  auto t = std::chrono::system_clock::now();
  // The lambda holds t by reference, so adding to t below moves the time that the batch object
  // sees, without real waiting.
  platform::scopedprovider<platform::ClockFunction> clock{platform::clockslot(), [&] { return t; }};
  VzqBatchmodedefn b;
  b.SetActive("J100", "Calculating");
  EXPECT_TRUE(b.BatchActive);
  EXPECT_EQ(b.BatchJob, "J100");
  EXPECT_EQ(b.BatchStatus, "Calculating");
  EXPECT_FALSE(b.Seemstohavestopped());
  t += std::chrono::milliseconds(2900);
  EXPECT_FALSE(b.Seemstohavestopped());
  // The total is now 3100 ms since SetActive, just past the three-second limit; at 2900 ms the
  // batch still counted as running.
  t += std::chrono::milliseconds(200);
  EXPECT_TRUE(b.Seemstohavestopped());
  // A new status restarts the wait from the current clock time.
  b.SetStatus("Drawing");
  EXPECT_FALSE(b.Seemstohavestopped());
  // A warning counts as stopped at once, although no time has passed since the last status.
  b.Warning("Blank missing");
  EXPECT_TRUE(b.Seemstohavestopped());
  // Starting another job clears the warning; the clock has not moved, so nothing else could have
  // changed the answer.
  b.SetActive("J101", "Calculating");
  EXPECT_FALSE(b.Seemstohavestopped());
  EXPECT_FALSE(b.ResultsVisible);
  b.SetCompleted("J101");
  EXPECT_FALSE(b.BatchActive);
}
