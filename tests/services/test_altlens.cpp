// Alternative lenses over a hand-written look-up file and a small catalogue: the lists per
// eye, stepping through acceptable alternatives, both eyes at once, treatments dropped for
// high index, photochromic and polarised lenses, and the order fields written.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/zycommon.h"
#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "services/zyalt.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhelpers.h"

namespace {

using testsupport::writelines;

// Points two globals at the test, the current order and the files folder, and puts both back
// afterwards. The catalogue and the look-up file are written before any order is made.
class AltLens : public ::testing::Test {
 protected:
  void SetUp() override {
    savedqzr = globalqzrdata;
    savedfiles = zyfilesfolder;
    q = std::make_unique<tQZRDatadefn>();
    globalqzrdata = q.get();
    const std::string cat = temp.mkdir("catalogue");
    q->dataobj->filesfolder = cat;
    // The rows differ in what the tests need: NOTINT has 0 for Tint and UV, NOCOAT has 0 for AR
    // and Hard, HI16 has index 1600 and TRANS is the grey photochromic lens.
    writelines(cat + "Lenses.1",
               {"Code,Material,Colour,Style,Design,Descrip,AR,Hard,Tint,UV,Index,Form,OM,Req,Manuf,Fit",
                "CR39SV,CR39,Clear,Single,,CR39 single,1,1,1,1,1500,1,O,0,HOYA,18",
                "CR39AS,CR39,Clear,Single,,CR39 aspheric,1,1,1,1,1500,1,O,0,ZEISS,16",
                "PC15,POLY,Clear,Single,,Poly,1,1,1,1,1586,1,P,0,NIKON",
                "NOTINT,CR39,Clear,Single,,No tint lens,1,1,0,0,1500,1,O,0,HOYA",
                "HI16,MR8,Clear,Vari,,High index,1,1,1,1,1600,4,O,0,HOYA",
                "TRANS,CR39,Grey,Single,,Trans grey,1,1,1,1,1500,1,O,0,HOYA",
                "NOCOAT,CR39,Clear,Single,,Bare,0,0,1,1,1500,1,O,0,HOYA"});
    writelines(cat + "Treat.1", {"Code,Description,Type", "HC,Hard coat,H", "AR,Anti-reflex,A",
                                 "AR2,Super AR,A", "G1,Grey tint,T", "UV1,UV block,U"});
    zyfilesfolder = temp.mkdir("files");
    // The left side is a code, alone or with a treatment after "+"; the right side lists
    // alternatives separated by ":", and one may name its own coating, as CR39AS+AR does. The last
    // line repeats the first one's key, and the first has to win.
    writelines(zyfilesfolder + "Altlenslookup.txt",
               {"CR39SV+HC=CR39AS:PC15", "CR39SV=NOTINT:CR39AS", "CR39SV+G1=NOTINT:CR39AS+AR",
                "HC=AR:AR2", "TRANS=CR39SV", "HI16=NOTINT", "CR39SV+HC=IGNORED"});
  }
  void TearDown() override {
    // Freed while the globals still point at this test's order and folder.
    alt.reset();
    globalqzrdata = savedqzr;
    zyfilesfolder = savedfiles;
  }
  // Leaving out the left arguments makes an order for the right eye only. The order fields are
  // filled first because loadrequestedlens works from them, and each call starts with a new
  // object, so no choice carries over.
  void order(const std::string& rlens, const std::string& rcoat, const std::string& rtint,
             const std::string& ruv, const std::string& llens = "", const std::string& lcoat = "",
             const std::string& ltint = "", const std::string& luv = "") {
    tInputdefn& i = q->inp;
    i.rlenscode = rlens, i.rcoatcode = rcoat, i.rtintcode = rtint, i.ruvcode = ruv;
    i.llenscode = llens, i.lcoatcode = lcoat, i.ltintcode = ltint, i.luvcode = luv;
    alt = std::make_unique<tzyAltlensobj>();
    alt->loadrequestedlens();
  }

  testsupport::TempDir temp;
  std::unique_ptr<tQZRDatadefn> q;
  std::unique_ptr<tzyAltlensobj> alt;
  tQZRDatadefn* savedqzr = nullptr;
  std::string savedfiles;
};

TEST_F(AltLens, ListsFromTheLookupFile) {
  // A line for the lens with its treatment is preferred to one for the lens alone: with coating AR
  // there is no CR39SV+AR line, so the plain CR39SV line is used. The treatment lists start with
  // the ordered code, so HC gives HC, AR, AR2, and an empty tint gives one empty entry, not an
  // empty list.
  struct Case {
    const char *lens, *coat, *tint, *alternatives, *coats, *tints;
  } cases[] = {
      {"CR39SV", "HC", "", "CR39AS\r\nPC15\r\n", "HC\r\nAR\r\nAR2\r\n", "\r\n"},  // lens+coat
      {"CR39SV", "None", "G1", "NOTINT\r\nCR39AS+AR\r\n", "None\r\n", "G1\r\n"},  // lens+tint
      {"CR39SV", "AR", "", "NOTINT\r\nCR39AS\r\n", "AR\r\n", "\r\n"},             // lens alone
      {"PC15", "HC", "", "", "HC\r\nAR\r\nAR2\r\n", "\r\n"},                      // no line
  };
  for (const Case& c : cases) {
    order(c.lens, c.coat, c.tint, "");
    EXPECT_EQ(alt->rAltItems.Text(), c.alternatives) << c.lens << "+" << c.coat;
    EXPECT_EQ(alt->raltcoatitems.Text(), c.coats) << c.lens << "+" << c.coat;
    EXPECT_EQ(alt->ralttintitems.Text(), c.tints) << c.lens << "+" << c.coat;
    // -1 means that no alternative is chosen; 0 would be the first in the list.
    EXPECT_EQ(alt->rselected, -1);
    EXPECT_EQ(alt->lAltItems.Count(), 0);
  }
}

TEST_F(AltLens, LeftEyeCopiesOrBuildsItsOwn) {
  order("CR39SV", "HC", "", "", "CR39SV", "HC", "", "");
  EXPECT_EQ(alt->lAltItems.Text(), alt->rAltItems.Text());
  EXPECT_EQ(alt->laltcoatitems.Text(), alt->raltcoatitems.Text());
  // With a different lens on the left, its list comes from its own look-up line, here TRANS.
  order("CR39SV", "HC", "", "", "TRANS", "", "", "");
  EXPECT_EQ(alt->lAltItems.Text(), "CR39SV\r\n");
  EXPECT_EQ(alt->lreqlens, "TRANS");
}

TEST_F(AltLens, NextChoice) {
  order("CR39SV", "HC", "", "", "CR39SV", "HC", "", "");
  EXPECT_EQ(alt->nextchoice(), -1);  // neither eye has chosen yet
  // Both lists hold two alternatives, at 0 and 1. With the right eye on 0 the answer is 1; once it
  // is on its last, the left eye's place decides, and with both on 1 nothing is left, so -1.
  alt->rselected = 0;
  EXPECT_EQ(alt->nextchoice(), 1);
  alt->rselected = 1;
  alt->lselected = 0;
  EXPECT_EQ(alt->nextchoice(), 1);  // the left eye's turn
  alt->lselected = 1;
  EXPECT_EQ(alt->nextchoice(), -1);
}

TEST_F(AltLens, StepsSkipLensesThatCannotTakeTheTint) {
  order("CR39SV", "None", "G1", "");
  // The order has tint G1 and NOTINT cannot be tinted, so the step goes from -1 straight to 1. The
  // lens fields below come from CR39AS's catalogue row, and the empty UV code is written as
  // "None".
  alt->selectnext();
  EXPECT_TRUE(alt->rchanged);
  EXPECT_EQ(alt->rselected, 1);  // NOTINT skipped
  const tInputdefn& i = q->inp;
  EXPECT_EQ(i.rlenscode, "CR39AS");
  EXPECT_EQ(i.rlensdescrip, "CR39 aspheric");
  EXPECT_EQ(i.rmanuf, "ZEISS");
  EXPECT_EQ(i.rrefindex, 1500);
  EXPECT_EQ(i.rlensform, 1);
  EXPECT_EQ(i.rlensmat, 'O');
  EXPECT_EQ(i.rminfittht, "16");
  EXPECT_EQ(i.rcoatcode, "AR");  // named by the alternative
  EXPECT_EQ(i.rcoatdescrip, "Anti-reflex");
  EXPECT_EQ(i.rtintcode, "G1");
  EXPECT_EQ(i.rtintdescrip, "Grey tint");
  EXPECT_EQ(i.rusertintdescrip, "Grey tint");
  EXPECT_EQ(i.ruvcode, "None");
  // No further acceptable alternative: the choice stays.
  alt->selectnext();
  EXPECT_FALSE(alt->rchanged);
  EXPECT_EQ(alt->rselected, 1);
}

TEST_F(AltLens, TintedOrderWithoutAcceptableAlternativeKeepsItsLens) {
  // HI16's only alternative is NOTINT, which cannot take G1, so nothing is chosen and the order
  // keeps its lens.
  order("HI16", "HC", "G1", "");
  alt->selectnext();
  EXPECT_FALSE(alt->rchanged);
  EXPECT_EQ(alt->rselected, -1);
  EXPECT_EQ(q->inp.rlenscode, "HI16");
}

TEST_F(AltLens, BothEyesWithSelectAltNext) {
  order("CR39SV", "HC", "", "", "CR39SV", "HC", "", "");
  // Chooses entry 1 of CR39AS:PC15 for both eyes at once. PC15 names no coating of its own, so the
  // ordered HC stays and gets its description.
  alt->selectaltnext(1);
  EXPECT_EQ(alt->rselected, 1);
  EXPECT_EQ(alt->lselected, 1);
  EXPECT_EQ(q->inp.rlenscode, "PC15");
  EXPECT_EQ(q->inp.llenscode, "PC15");
  EXPECT_EQ(q->inp.rrefindex, 1586);
  EXPECT_EQ(q->inp.llensmat, 'P');
  EXPECT_EQ(q->inp.rcoatcode, "HC");
  EXPECT_EQ(q->inp.lcoatdescrip, "Hard coat");
  // Back to the requested lenses when the index leaves the list.
  alt->rselected = alt->lselected = 5;
  alt->setselection();
  EXPECT_EQ(q->inp.rlenscode, "CR39SV");
  EXPECT_EQ(q->inp.llenscode, "CR39SV");
}

TEST_F(AltLens, TreatmentsDropped) {
  struct Case {
    const char *lens, *tint, *uv;
    bool tintkept, uvkept;
  } cases[] = {
      {"CR39SV", "G1", "UV1", true, true},  // index 1500 keeps its UV
      {"HI16", "G1", "UV1", true, false},   // index 1600 loses it
      {"TRANS", "G1", "UV1", false, false},  // photochromic
  };
  for (const Case& c : cases) {
    order(c.lens, "HC", c.tint, c.uv);
    // order() sets codes only, so these descriptions are filled by hand to show that dropping a
    // tint clears its text too.
    q->inp.rtintdescrip = q->inp.rusertintdescrip = "x";
    alt->dropnotrequiredtreatments();
    EXPECT_EQ(q->inp.rtintcode, c.tintkept ? c.tint : "") << c.lens;
    EXPECT_EQ(q->inp.rusertintdescrip, c.tintkept ? "x" : "") << c.lens;
    EXPECT_EQ(q->inp.ruvcode, c.uvkept ? c.uv : "") << c.lens;
    EXPECT_EQ(alt->ruvselected, c.uvkept ? 0 : -1) << c.lens;
  }
}

TEST_F(AltLens, LensWithoutCoatingsDropsTheCoating) {
  // Replaces the fixture's file before order(), which reads it. Both coating flags of NOCOAT are
  // 0, so HC cannot stay, and the code becomes "None" rather than empty.
  writelines(zyfilesfolder + "Altlenslookup.txt", {"CR39SV=NOCOAT"});
  order("CR39SV", "HC", "", "");
  alt->selectnext();
  EXPECT_EQ(q->inp.rlenscode, "NOCOAT");
  EXPECT_TRUE(alt->rcoatdrop);
  EXPECT_EQ(q->inp.rcoatcode, "None");
}

TEST_F(AltLens, MissingFileAndClear) {
  // An empty folder has no look-up file. That is no failure: the object still counts as loaded,
  // with no alternatives to step through.
  zyfilesfolder = temp.mkdir("empty");
  order("CR39SV", "HC", "", "");
  EXPECT_TRUE(alt->loaded);
  EXPECT_EQ(alt->rAltItems.Count(), 0);
  EXPECT_EQ(alt->nextchoice(), -1);
  EXPECT_TRUE(alt->simplemode);
  alt->lasttimeerror = "old";
  alt->rcoatdrop = true;
  // Clearing sets the choice to 0, not to the -1 that follows a load, and keeps the requested
  // coating while resetting the drop flag and the last error.
  alt->clear();
  EXPECT_TRUE(alt->cleared);
  EXPECT_EQ(alt->rselected, 0);
  EXPECT_FALSE(alt->rcoatdrop);
  EXPECT_EQ(alt->lasttimeerror, "");
  EXPECT_EQ(alt->rreqcoat, "HC");
}

TEST_F(AltLens, CommonRecordFreesIt) {
  zycommondata.AltLensObj = makeheld<tzyAltlensobj>();
  zycommondata.done();
  EXPECT_FALSE(zycommondata.AltLensObj);
  // The common record is shared by the whole program, so it is set up again for the tests that
  // follow.
  zycommondata.init();
}

}  // namespace
