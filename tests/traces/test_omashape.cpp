/*
 * Checks the operations that change the frame shape in a set or recompute values from it:
 * mirroring, resizing, box size, circles and blocking positions. Most tests load generated traces,
 * call one operation and read the radii back from omalist with parse(). Radii and sizes in code
 * are whole hundredths of a millimetre, while records hold millimetres with two decimals. Some
 * operations rewrite omastr and others leave it alone, so the tests also pin down which form is
 * touched.
 */
#include <gtest/gtest.h>

#include "tests/traces/omasamples.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"

using samples::eveneye;
using samples::setof;

#include "tests/traces/omacount.h"

namespace {

using omatest::setfrom;

using omatest::countlabel;

// Reads both eyes' traces from the list, not from the text. The success flag is dropped, so
// callers judge the outcome by the radii or the point counts.
void parse(tomafileobj& o, tradiilist& r, tradiilist& l) {
  tradiilist t;
  (void)extractradiilistfromomalist2(t, o.omalist, &r, &l, true);
}

}  // namespace

TEST(OmaShape, MirrorAtEleven) {
  // Only the right eye has a trace. The left fields are empty, absent or "?", and each of these
  // forms must be filled from the right.
  tomafileobj o = setfrom(setof({{"REQ=FIL", "HBOX=50.00;", "VBOX=40.00", "CIRC=160.00;",
                                  "FED=55.00;", "FCRV=6.00;?", "ZTILT=3.00;",
                                  "DRILL=R;-23.5;4;1.4;;;;F", "DRILL=L;20;4;1.4;;;;F"},
                                 eveneye('R', 400, 400)}));
  o.MakeMirror();
  tradiilist r, l;
  parse(o, r, l);
  ASSERT_EQ(l.readcount(), 400);
  // Mirroring swaps the two sides of the shape, so point 0 of the left is the point half a turn
  // away on the right, 200 of 400.
  EXPECT_EQ(l.extractradiuselement(0), r.extractradiuselement(200));
  EXPECT_EQ(l.trcfmtstr, "1;400;E;L;F");
  for (const char* tag : {"HBOX", "VBOX", "CIRC", "FED", "FCRV", "ZTILT"}) {
    std::string rv, lv;
    omasplitpair(o.findvalue(tag), rv, lv);
    EXPECT_EQ(rv, lv) << tag;
    EXPECT_FALSE(rv.empty()) << tag;
  }
  EXPECT_EQ(o.findvalue("FED"), "55.00;55.00");
  EXPECT_EQ(o.findvalue("FCRV"), "6.00;6.00");
  EXPECT_EQ(o.findvalue("ZTILT"), "3.00;3.00");
  // Drill records: the right eye's kept, the left one dropped and the right ones mirrored.
  StringList drills;
  ASSERT_TRUE(o.extractdrilllines(drills));
  ASSERT_EQ(drills.Count(), 2);
  EXPECT_EQ(drills[0], "DRILL=R;-23.5;4;1.4;;;;F");
  // The sideways position changes sign, from -23.5 to 23.50. The left eye's own hole at 20 must
  // not survive.
  EXPECT_EQ(drills[1].substr(0, 13), "DRILL=L;23.50");
}

TEST(OmaShape, MirrorPointCounts) {
  // A trace counts only with more than ten points. With 10 points nothing is mirrored, with 11 the
  // other eye is made from it, and a left trace of 9 is replaced by the right one's 11. Two full
  // traces are both kept.
  struct Case {
    int right, left;
    int wantright, wantleft;
  } cases[] = {{10, 0, 10, 0}, {11, 0, 11, 11}, {0, 11, 11, 11}, {10, 10, 10, 10},
               {11, 9, 11, 11}, {40, 40, 40, 40}};
  for (const auto& c : cases) {
    StringList list = setof({{"REQ=FIL"}});
    if (c.right) list.AddStrings(setof({eveneye('R', c.right, c.right)}));
    if (c.left) list.AddStrings(setof({eveneye('L', c.left, c.left, 30)}));
    tomafileobj o = setfrom(list);
    o.MakeMirror();
    tradiilist r, l;
    parse(o, r, l);
    EXPECT_EQ(r.readcount(), c.wantright) << c.right << "/" << c.left;
    EXPECT_EQ(l.readcount(), c.wantleft) << c.right << "/" << c.left;
  }
}

TEST(OmaShape, MirrorZData) {
  // Both eyes have radii but only the right has Z data, so the missing Z block must be made even
  // though no trace needs mirroring.
  tomafileobj o = setfrom(setof({eveneye('R', 40, 40), eveneye('L', 40, 40),
                                 eveneye('R', 40, 40, 0, true)}));
  o.MakeMirror();
  EXPECT_EQ(countlabel(o.omalist, "ZFMT"), 2);
}

TEST(OmaShape, HasBeenMirrored) {
  tomafileobj o = setfrom(setof({{"REQ=FIL"}, eveneye('R', 40, 40)}));
  EXPECT_FALSE(o.HasBeenMirrored());
  o.MakeMirror();
  // The text is brought into line with the mirrored list first, so the next check does not depend
  // on which of the two forms is read.
  o.listtoomastr();
  EXPECT_TRUE(o.HasBeenMirrored());
  // Two full traces of different shapes do not count as mirrored.
  o = setfrom(setof({eveneye('R', 40, 40), eveneye('L', 40, 40, 30)}));
  EXPECT_FALSE(o.HasBeenMirrored());
}

TEST(OmaShape, UpsizeRemembersTheAmount) {
  tomafileobj o = setfrom(setof({{"REQ=FIL", "CIRC3D=1;1"}, eveneye('R', 40, 40)}));
  // The amount is a total measured from the original shape, and _Explode remembers how much has
  // been applied. The old CIRC3D no longer fits the new size and is removed.
  o.upsize(50);
  EXPECT_EQ(o.findvalue("_Explode"), "0.50");
  EXPECT_EQ(o.findtagindex("CIRC3D"), -1);
  // Asking for the same total again changes nothing: the radius is still 50 above the original,
  // not 100.
  o.upsize(50);
  tradiilist r, l;
  parse(o, r, l);
  EXPECT_EQ(r.extractradiuselement(0), samples::ovalradius(0, 40) + 50);
  // Only the missing 30 is added here, giving 80 in total.
  o.upsize(80);
  parse(o, r, l);
  EXPECT_EQ(r.extractradiuselement(0), samples::ovalradius(0, 40) + 80);
  EXPECT_EQ(o.findvalue("_Explode"), "0.80");
  r.findabed();
  // The box width is measured again from the enlarged trace; the left field stays empty because
  // there is no left trace.
  EXPECT_EQ(o.findvalue("HBOX"), hundredthspoint(r.a) + ";");
  EXPECT_EQ(o.omastr.substr(0, 9), "REQ=FIL\r\n");
  // Edits of the list not yet in the text are lost: the list is rebuilt from the text.
  o.omalist.Add("SPH=1");
  o.upsize(90);
  EXPECT_EQ(o.findtagindex("SPH"), -1);
  // Zero does not undo the enlargement, so the stored amount stays at 0.90.
  o.upsize(0);
  EXPECT_EQ(o.findvalue("_Explode"), "0.90");
}

TEST(OmaShape, AdjustCirc) {
  tomafileobj o = setfrom(setof({{"REQ=FIL", "CIRC=157.08;", "CIRC3D=1"}, eveneye('R', 40, 40)}));
  tradiilist r0, l0;
  parse(o, r0, l0);
  // omacirc is cleared here and again after the change, so that both lengths come from the radii
  // and not from the CIRC record.
  r0.omacirc = 0;
  const int before = r0.circ();
  o.adjustcirc(300, "_ADJCIRC");
  EXPECT_EQ(o.findvalue("_ADJCIRC"), "3.00");
  EXPECT_EQ(o.findtagindex("CIRC3D"), -1);
  tradiilist r, l;
  parse(o, r, l);
  r.omacirc = 0;
  // 300 is 3.00 mm of circumference, and the result may be off by 0.20 mm.
  EXPECT_NEAR(r.circ(), before + 300, 20);
  const std::string text = o.omastr;
  // The tag given as second argument records the change, so a repeated call with the same amount
  // must leave the text identical.
  o.adjustcirc(300, "_ADJCIRC");
  EXPECT_EQ(o.omastr, text);
}

TEST(OmaShape, BoxRecords) {
  StringList list = setof({{"REQ=FIL"}, eveneye('R', 40, 40)});
  tomafileobj o;
  o.RecalcBoxAndCirc(list);
  tradiilist r, l;
  tradiilist t;
  (void)extractradiilistfromomalist2(t, list, &r, &l, true);
  r.findabed();
  std::string hbox;
  for (const auto& line : list)
    if (omalabel(line) == "HBOX") hbox = omavalue(line);
  EXPECT_EQ(hbox, hundredthspoint(r.a) + ";");
  EXPECT_EQ(o.omalist.Count(), 0);  // works on the given list only

  // With a left trace only, the missing right width is written as 0.00 and not left empty.
  o = setfrom(setof({{"REQ=FIL"}, eveneye('L', 40, 40)}));
  o.docalchboxvbox();
  EXPECT_EQ(o.findvalue("HBOX").substr(0, 5), "0.00;");
}

TEST(OmaShape, AddCircle) {
  tomafileobj o;
  o.omalist.Add("JOB=1");
  // The two diameters are written differently: "52" is whole millimetres and gives a radius of
  // 2600, while "5000" is already hundredths and gives 2500. With 400 points the step is 360 / 400
  // = 0.9 degrees.
  o.addcircle("52", "5000", "1;400;E;R;F");
  tradiilist r, l;
  parse(o, r, l);
  ASSERT_EQ(r.readcount(), 400);
  ASSERT_EQ(l.readcount(), 400);
  EXPECT_EQ(r.extractradiuselement(0), 2600);
  EXPECT_EQ(r.extractradiuselement(399), 2600);
  EXPECT_EQ(l.extractradiuselement(123), 2500);
  EXPECT_DOUBLE_EQ(r.extractangleelement(1), 0.9);
  // The circle replaces the whole list, so JOB is gone, and the text is not written.
  EXPECT_EQ(o.findtagindex("JOB"), -1);
  EXPECT_EQ(o.findvalue("TRCFMT"), "1;400;E;R;F");
  EXPECT_TRUE(o.omastr.empty());
}

TEST(OmaShape, GlazeBlocking) {
  // Positions are measured from the middle of the box. With a depth of 40.00, an FBOCUP of
  // 2.00;-1.00 gives heights of 20 + 2 = 22.00 and 20 - 1 = 19.00. Sideways, (50.00 + 18.00) / 2 =
  // 34.00 less the IPD of 32.00 gives 2.00, and less the NPD of 30.00 gives 4.00. In the last case
  // a requested height of 24.00 puts FBOCUP at 24 - 20 = 4.00 while OCHT stays.
  struct Case {
    const char* name;
    std::vector<std::string> records;
    bool htatpd;
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"heights from FBOCUP",
       {"HBOX=50.00;50.00", "VBOX=40.00;40.00", "DBL=18.00", "IPD=32.00;32.00",
        "NPD=30.00;30.00", "OCHT=22.00;22.00", "SEGHT=22.00;22.00", "_REQHTDIR=0;0",
        "LTYP=SV;SV", "FBOCUP=2.00;-1.00"},
       false,
       {{"FBOCUP", "2.00;-1.00"}, {"FBSGUP", "2.00;-1.00"}, {"FCOCUP", "2.00;-1.00"},
        {"FCSGUP", "2.00;-1.00"}, {"FBFCUP", "0.00;0.00"}, {"FBFCIN", "0.00;0.00"},
        {"FBOCIN", "2.00;2.00"}, {"FBSGIN", "4.00;4.00"}, {"FCOCIN", "2.00;2.00"},
        {"OCHT", "22.00;19.00"}, {"SEGHT", "22.00;19.00"}}},
      {"segmented lens takes FBSGUP",
       {"HBOX=50.00;50.00", "VBOX=40.00;40.00", "DBL=18.00", "IPD=32.00;32.00",
        "NPD=30.00;30.00", "OCHT=22.00;22.00", "SEGHT=20.00;20.00", "LTYP=FT;FT",
        "FBSGUP=-3.00;-3.00", "FBOCUP=1.00;1.00"},
       false,
       {{"FBOCUP", "-3.00;-3.00"}, {"OCHT", "17.00;17.00"}, {"SEGHT", "19.00;19.00"}}},
      {"above rim keeps the height",
       {"HBOX=50.00;50.00", "VBOX=40.00;40.00", "DBL=18.00", "IPD=32.00;32.00",
        "OCHT=22.00;22.00", "SEGHT=22.00;22.00", "_REQHT=24.00;24.00", "_REQHTDIR=3;3",
        "LTYP=SV;SV"},
       false,
       {{"OCHT", "22.00;22.00"}, {"FBOCUP", "4.00;4.00"}}},
  };
  for (const auto& c : cases) {
    tomafileobj o;
    for (const auto& r : c.records) o.omalist.Add(r);
    EXPECT_TRUE(o.recalcglazeblocking(c.htatpd));
    for (const auto& [tag, value] : c.want) EXPECT_EQ(o.findvalue(tag), value) << c.name << " " << tag;
    // The results go to the list only; a caller that needs the text has to write it from the list.
    EXPECT_TRUE(o.omastr.empty());
  }
}

TEST(OmaShape, GlazeBlockingBoxFromTrace) {
  // Box sizes of 0 count as unknown, so the depth has to be measured from the trace.
  tomafileobj o = setfrom(setof({{"VBOX=0;0", "HBOX=0;0", "DBL=18.00", "IPD=32.00;32.00",
                                  "OCHT=22.00;22.00", "SEGHT=22.00;22.00", "_REQHT=2.00;2.00",
                                  "_REQHTDIR=1;1", "LTYP=SV;SV"},
                                 eveneye('R', 400, 400), eveneye('L', 400, 400)}));
  tradiilist r, l;
  parse(o, r, l);
  r.findabed();
  o.recalcglazeblocking(false);
  // The depth is rounded to a tenth of a millimetre: 4004 becomes 4000 and 4006 becomes 4010. With
  // direction 1 the requested 2.00 is added to half of it.
  const int depth = (r.b + 5) / 10 * 10;
  EXPECT_EQ(o.findvalue("OCHT"), hundredthspoint(depth / 2 + 200) + ";" +
                                     hundredthspoint(depth / 2 + 200));
}

TEST(OmaShape, GlazeBlockingHeightAtPd) {
  // Only the right eye asks for a height, so the left fields of the derived records come out as
  // 0.00.
  tomafileobj o = setfrom(setof({{"HBOX=50.00;50.00", "VBOX=40.00;40.00", "DBL=18.00",
                                  "IPD=32.00;32.00", "OCHT=22.00;22.00", "SEGHT=20.00;20.00",
                                  "_REQHT=24.00;0", "_REQHTDIR=3;0", "_REQBOX=23.00;0",
                                  "LTYP=PR;PR"},
                                 eveneye('R', 400, 400), eveneye('L', 400, 400)}));
  o.recalcglazeblocking(true);
  tradiilist trace;
  (void)extractradiilistfromomalist(trace, o.omalist, true);
  // The arguments repeat the records in hundredths: the height 24.00, the IPD 32.00, the box width
  // plus DBL, 50.00 + 18.00 = 68.00, and the direction 3.
  const int boxht = trace.calcboxht(2400, 3200, 6800, 3);
  std::string ocr, ocl;
  omasplitpair(o.findvalue("OCHT"), ocr, ocl);
  EXPECT_EQ(ocr, hundredthspoint(boxht));
  EXPECT_EQ(o.findvalue("_REQBOX"), hundredthspoint(boxht) + ";0.00");
  // This is the change against the _REQBOX of 23.00 that the job started with, which the call has
  // already overwritten.
  EXPECT_EQ(o.findvalue("_AROCHT"), hundredthspoint(boxht - 2300) + ";0.00");
}
