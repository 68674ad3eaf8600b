/*
 * Checks both directions between OMA records and traces. The reading tests build a record list
 * from sample blocks and decode it into a right list, a left list and a combined trace `t`, which
 * takes the right eye when that is complete and otherwise the mirror of the other eye. The writing
 * tests put traces into a record list, and some decode the result again to prove the round trip.
 * Lengths are held as whole hundredths, so `DBL=18.00` is expected as 1800, and 999999 stands for
 * a value given as `?`.
 */
#include <gtest/gtest.h>

#include "tests/support/tempdir.h"
#include "tests/traces/omasamples.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"

using samples::eveneye;
using samples::setof;

#include "tests/traces/omacount.h"

namespace {

// Reduces records to their labels so that a whole record order can be compared in one expectation.
std::vector<std::string> labelsof(const StringList& list) {
  std::vector<std::string> out;
  for (const auto& l : list) out.push_back(omalabel(l));
  return out;
}

using omatest::countlabel;

}  // namespace

TEST(OmaTrace, BothEyes) {
  const StringList list = setof({{"REQ=FIL", "JOB=1"}, eveneye('R', 400, 400),
                                 eveneye('L', 400, 400, 50), {"DBL=18.00", "CIRC=152.30;151.90"}});
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  EXPECT_EQ(r.readcount(), 400);
  EXPECT_EQ(l.readcount(), 400);
  EXPECT_EQ(t.readcount(), 400);
  EXPECT_EQ(t.extractradiuselement(0), samples::ovalradius(0, 400));
  EXPECT_EQ(t.trcfmtstr, "1;400;E;R;F");
  EXPECT_EQ(l.extractradiuselement(0), samples::ovalradius(0, 400, 50));
  for (tradiilist* e : {&r, &l}) {
    EXPECT_FALSE(e->errors.invalidnumberofpoints);
    EXPECT_FALSE(e->errors.multipletrcfmt);
    EXPECT_FALSE(e->errors.invalidradiifound);
    EXPECT_EQ(e->dbl, 1800);
  }
  EXPECT_EQ(r.omacirc, 15230);
  EXPECT_EQ(l.fcirc, 15190);
  // With two `CIRC` values, the combined trace follows the right eye, 152.30, and not the left
  // eye's 151.90.
  EXPECT_EQ(t.omacirc, 15230);
  EXPECT_EQ(t.dbl, 1800);
}

TEST(OmaTrace, LeftOnlyGivesTheMirror) {
  const StringList list = setof({{"REQ=FIL"}, eveneye('L', 400, 400)});
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  // The mirror goes into `t` alone; the missing eye's own list stays empty, so a caller can still
  // tell which eye was really read.
  EXPECT_EQ(r.readcount(), 0);
  EXPECT_EQ(l.readcount(), 400);
  EXPECT_EQ(t.readcount(), 400);
  EXPECT_EQ(t.trcfmtstr, "1;400;E;L;F");
  // Mirrored: the radius at 0 degrees is the left eye's at 180 degrees.
  EXPECT_EQ(t.extractradiuselement(0), l.extractradiuselement(200));
  // Mirroring turns angle a into 180 - a. With 400 points 0.9 degrees apart, point 1 at 0.9 comes
  // from 179.1 degrees, which is point 199. The index runs backwards from 200.
  EXPECT_EQ(t.extractradiuselement(1), l.extractradiuselement(199));
}

TEST(OmaTrace, OnePointShort) {
  // The format announces 400 points but the block holds 399.
  auto right = eveneye('R', 400, 399);
  const StringList list = setof({right, eveneye('L', 400, 400, 50)});
  tradiilist t, r, l;
  // A wrong point count does not fail the read. It is reported in that eye's `errors`, so callers
  // have to check each eye as well as the return value.
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  EXPECT_TRUE(r.errors.invalidnumberofpoints);
  // The detail text is the format followed by the count found, padded to six characters.
  EXPECT_EQ(r.errors.errordetail, "1;400;E;R;F Points=   399");
  EXPECT_FALSE(l.errors.invalidnumberofpoints);
  // No complete right trace: this trace is the mirror of the last eye read.
  EXPECT_EQ(t.trcfmtstr, "1;400;E;L;F");
  EXPECT_EQ(t.extractradiuselement(0), l.extractradiuselement(200));
  EXPECT_FALSE(r.goodtrace());
}

TEST(OmaTrace, TwoFormatsForOneEye) {
  const StringList list = setof({eveneye('R', 40, 40), eveneye('R', 40, 40)});
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  // The two blocks are identical, so it is the repeated format record that raises the flag, not a
  // difference in the data.
  EXPECT_TRUE(r.errors.multipletrcfmt);
  EXPECT_EQ(r.readcount(), 40);  // the second block replaced the first
}

TEST(OmaTrace, EyeLetterRouting) {
  // A format for both eyes ('B') sends its records to the left list, which keeps no format.
  StringList list = setof({eveneye('B', 40, 40)});
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  EXPECT_EQ(r.readcount(), 0);
  EXPECT_EQ(l.readcount(), 40);
  EXPECT_EQ(l.trcfmtstr, "");
  // Records before any format record are not decoded.
  list = setof({{"R=2500;2500;2500;2500;2500;2500;2500;2500;2500;2500;2500;2500"}});
  EXPECT_FALSE(extractradiilistfromomalist2(t, list, &r, &l, true));
}

// Crib radii use the same `R` label as trace radii, so the format record above them has to decide
// whether they count. Taking them in would give 60 points or a first radius of 3000.
TEST(OmaTrace, CribBlocksAreSkipped) {
  const StringList list =
      setof({{"CRIBFMT=1;20;E;R;F", "R=3000;3000;3000;3000;3000;3000;3000;3000;3000;3000",
              "R=3000;3000;3000;3000;3000;3000;3000;3000;3000;3000"},
             eveneye('R', 40, 40)});
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  EXPECT_EQ(r.readcount(), 40);
  EXPECT_EQ(r.extractradiuselement(0), samples::ovalradius(0, 40));
}

TEST(OmaTrace, UnevenTraceTakesItsAngles) {
  const StringList list = setof({samples::uneveneye('R', 40)});
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  ASSERT_EQ(r.readcount(), 40);
  // Forty even points would put point 1 at 9.0 degrees; 9.2 shows that the angle came from the
  // records and was not computed from the count.
  EXPECT_DOUBLE_EQ(r.extractangleelement(1), 9.2);
  EXPECT_DOUBLE_EQ(t.extractangleelement(1), 9.2);
  EXPECT_TRUE(r.unevenfmt());
}

// The rows pin how missing parts are treated: a lone `FCRV` value serves both eyes, a lone `CIRC`
// value belongs to the right eye and leaves the left at 0, and an empty field also gives 0. The
// lower-case row shows that labels match in either case.
TEST(OmaTrace, ValueRecords) {
  struct Case {
    const char* fcrv;
    const char* circ;
    int fcrvr, fcrvl, circr, circl;
  } cases[] = {{"FCRV=?;6.00", "CIRC=152.30", 999999, 600, 15230, 0},
               {"FCRV=4.25", "CIRC=152.30;151.90", 425, 425, 15230, 15190},
               {"fcrv=1;?", "circ=;151.90", 100, 999999, 0, 15190}};
  for (const auto& c : cases) {
    const StringList list =
        setof({eveneye('R', 40, 40), eveneye('L', 40, 40), {c.fcrv, c.circ, "ZTILT=?"}});
    tradiilist t, r, l;
    ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
    EXPECT_EQ(r.fcrv, c.fcrvr) << c.fcrv;
    EXPECT_EQ(l.fcrv, c.fcrvl) << c.fcrv;
    EXPECT_EQ(r.omacirc, c.circr) << c.circ;
    EXPECT_EQ(l.omacirc, c.circl) << c.circ;
    EXPECT_EQ(r.ztilt, 999999);
  }
}

TEST(OmaTrace, PrivateAndDrillRecords) {
  const StringList list = setof({{"DBL=;17.50", "_retrace=QZR;1", "_JOBNUM=77", "_PDOFFSET=1.5",
                                  "DRILL=R;-23.5;4;1.4;;;;F"},
                                 eveneye('R', 40, 40), eveneye('L', 40, 40)});
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  // The first `DBL` field is empty, so the value is taken from the second: 17.50 becomes 1750.
  EXPECT_EQ(t.dbl, 1750);
  EXPECT_EQ(t.retracesetting, "QZR;1");
  EXPECT_EQ(t.loadedjobnum, "77");
  EXPECT_EQ(t.pdoffset, 150);
  ASSERT_EQ(t.draw.drawdrilllist.Count(), 1);
  EXPECT_EQ(r.draw.drawdrilllist.Count(), 1);
  EXPECT_EQ(l.draw.drawdrilllist.Count(), 1);
  // The one drill record names the right eye yet is listed for both, and `drilleye` tells which
  // eye the list itself belongs to.
  EXPECT_EQ(l.draw.drilleye, u'L');
}

TEST(OmaTrace, ZData) {
  const StringList list = setof({eveneye('R', 40, 40), eveneye('R', 40, 40, 0, true),
                                 eveneye('L', 40, 40, 0, true)});
  tradiilist t, r, l;
  // The final `false` asks for Z data instead of radii. The right eye has a block of each kind,
  // and its plain radius block must neither add points nor be returned.
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, false));
  EXPECT_TRUE(t.Zdata);
  EXPECT_EQ(r.readcount(), 40);
  EXPECT_EQ(l.readcount(), 40);
  EXPECT_EQ(r.extractradiuselement(2), 102);
  EXPECT_EQ(r.trcfmtstr, "1;40;E;R;F");
}

TEST(OmaTrace, CorruptRecordFailsTheRead) {
  // A binary start value cut off by the end of the record, and a difference run leaving the
  // 16-bit range: the read stops, never past the data.
  std::string big = "R=";
  big += std::string("\xff\x7f\x7f", 3);
  for (const std::string& record : {std::string("R=\xc4"), big}) {
    const StringList list = setof({{"TRCFMT=3;40;E;R;F", record}});
    tradiilist t, r, l;
    (void)extractradiilistfromomalist2(t, list, &r, &l, true);
    // Either return value is acceptable for damaged data, so the check is just that no more points
    // appear than the 40 the format announces.
    EXPECT_LE(r.readcount(), 40);
  }
}

TEST(OmaTrace, WriteAtTheMarker) {
  StringList list = setof({{"REQ=FIL", "JOB=1", "DO=B", "SPH=1", "CYL=0", "INSERTTRCFMT",
                            "HBOX=1;1", "AX=90"}});
  tradiilist r, l;
  for (int i = 0; i < 400; ++i) r.addradiilist(i * 0.9, samples::ovalradius(i, 400));
  ASSERT_TRUE(passradiilisttoomalist2(list, &r, &l, true));
  // The marker stood at index 5 and is replaced by the format record. The 400 points follow ten to
  // a record at 6 to 45, which puts the box records at 46 to 48 and moves `AX` to 49.
  EXPECT_EQ(list[5], "TRCFMT=1;400;E;R;F");
  EXPECT_EQ(countlabel(list, "R"), 40);
  // The old `HBOX=1;1` is replaced, and the part after the semicolon is empty because the left
  // list has no points.
  EXPECT_EQ(list[46], "HBOX=" + hundredthspoint(r.a) + ";");
  EXPECT_EQ(omalabel(list[47]), "VBOX");
  EXPECT_EQ(omalabel(list[48]), "CIRC");
  EXPECT_EQ(list[49], "AX=90");
  EXPECT_EQ(countlabel(list, "INSERTTRCFMT"), 0);
  EXPECT_EQ(countlabel(list, "HBOX"), 1);
}

TEST(OmaTrace, WriteReplacesOldRecordsAndReadsBack) {
  StringList list = setof({{"REQ=FIL", "JOB=1", "CIRC3D=1"}, eveneye('R', 40, 40),
                           {"DBL=18.00", "FCRV=6.00;6.00"}, eveneye('L', 40, 40, 30)});
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  r.explode(100);
  // The two values act differently on writing: 999999 is written as `?`, while 0 leaves the value
  // already in the record. `FCRV=6.00;6.00` therefore becomes `FCRV=6.00;?`.
  l.fcrv = 999999;
  r.fcrv = 0;
  ASSERT_TRUE(passradiilisttoomalist2(list, &r, &l, true));
  // Both new blocks stand where the first old one began, followed by the box records. `CIRC3D` is
  // gone along with the old trace, while `DBL` and `FCRV` keep their place behind it.
  EXPECT_EQ(labelsof(list),
            (std::vector<std::string>{"REQ", "JOB", "TRCFMT", "R", "R", "R", "R", "TRCFMT", "R",
                                      "R", "R", "R", "HBOX", "VBOX", "CIRC", "DBL", "FCRV"}));
  EXPECT_EQ(list[list.Count() - 1], "FCRV=6.00;?");
  EXPECT_EQ(list[15], "DBL=18.00");
  tradiilist t2, r2, l2;
  ASSERT_TRUE(extractradiilistfromomalist2(t2, list, &r2, &l2, true));
  EXPECT_EQ(r2.extractradiuselement(0), samples::ovalradius(0, 40) + 100);
  EXPECT_EQ(l2.extractradiuselement(0), samples::ovalradius(0, 40, 30));
}

TEST(OmaTrace, WriteCurves) {
  StringList list = setof({{"REQ=FIL"}});
  tradiilist r, l;
  for (int i = 0; i < 40; ++i) {
    r.addradiilist(i * 9.0, 2500);
    l.addradiilist(i * 9.0, 2500);
  }
  r.fcrv = 999999;
  l.fcrv = 600;
  ASSERT_TRUE(passradiilisttoomalist2(list, &r, &l, true));
  EXPECT_EQ(countlabel(list, "FCRV"), 1);
  // A curve known for one eye is enough to create the record, with `?` for the other; a value
  // unset in both eyes, as `ztilt` is here, creates none.
  EXPECT_EQ(countlabel(list, "ZTILT"), 0);
  int i = 0;
  while (omalabel(list[i]) != "FCRV") ++i;
  EXPECT_EQ(list[i], "FCRV=?;6.00");
}

TEST(OmaTrace, BinaryWriteAndRead) {
  StringList list = setof({{"REQ=FIL"}});
  tradiilist r, l;
  for (int i = 0; i < 400; ++i) r.addradiilist(i * 0.9, samples::ovalradius(i, 400));
  // The leading 3 selects the binary form, and the writer completes the text with the missing
  // `;F`.
  r.trcfmtstr = "3;400;E;R";
  ASSERT_TRUE(passradiilisttoomalist2(list, &r, &l, true));
  EXPECT_EQ(list[1], "TRCFMT=3;400;E;R;F");
  // One binary record carries the 400 points that take 40 records as text.
  EXPECT_EQ(countlabel(list, "R"), 1);
  tradiilist t, r2, l2;
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r2, &l2, true));
  ASSERT_EQ(r2.readcount(), 400);
  for (int i = 0; i < 400; ++i) EXPECT_EQ(r2.extractradiuselement(i), r.extractradiuselement(i));
}

TEST(OmaTrace, FrameDataAndAngles) {
  const StringList list = setof({{"FRAM=Astra", "brgsiz=18", "EYESIZ=52", "FTYP=2", "ETYP=1",
                                  "_FTYPECODE=MT"},
                                 samples::uneveneye('R', 20), samples::uneveneye('L', 20)});
  tradiilist t;
  extractframedata(t, list);
  EXPECT_EQ(t.frame.framename, "Astra");
  EXPECT_EQ(t.frame.framebridge, 18);
  EXPECT_EQ(t.frame.frameeye, 52);
  EXPECT_EQ(t.frame.frameftyp, 2);
  EXPECT_EQ(t.frame.frameetyp, 1);
  EXPECT_EQ(t.frame.frametypecode, "MT");
  // These receive whole records, not decoded angles: 20 points give two `A` records per eye, with
  // their labels still on.
  StringList ra, la;
  EXPECT_TRUE(extractanglelistfromomalist2(list, &ra, &la, true));
  EXPECT_EQ(ra.Count(), 2);
  EXPECT_EQ(la.Count(), 2);
  EXPECT_EQ(omalabel(ra[0]), "A");
  EXPECT_FALSE(extractanglelistfromomalist2(list, &ra, &la, false));
}

TEST(OmaTrace, FromFile) {
  testsupport::TempDir dir;
  std::string text;
  // Records end in a carriage return alone, so the file reader has to split there without needing
  // a line feed.
  for (const auto& l : setof({{"REQ=FIL", "FRAM=Astra", "_JOBNUM=9"}, eveneye('R', 40, 40)}))
    text += l + "\r";
  const std::string name = dir.write("t.oma", text);
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomafile2(t, name, &r, &l, true));
  EXPECT_EQ(t.frame.framename, "Astra");
  EXPECT_EQ(t.loadedjobnum, "9");
  tradiilist u;
  // This variant takes no eye lists and delivers just the combined trace; a file that is missing
  // makes it return false.
  EXPECT_TRUE(extractradiilistfromomafile(u, name, true));
  EXPECT_EQ(u.readcount(), 40);
  EXPECT_FALSE(extractradiilistfromomafile(u, dir / "missing.oma", true));
}
