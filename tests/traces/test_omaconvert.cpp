/*
 * These tests drive tomafileobj through its conversions of held record sets: binary to ASCII,
 * resizing, uneven to even spacing, other point counts, and tidying of drill and polish records.
 * Most cases build records with setof, load them with setfrom so that list and text agree,
 * convert, and then judge the output by how often a label occurs and by its first value. Where
 * radii matter, the output is loaded again and extracted into radius lists for comparison with the
 * sample shape. Cases that compare two stamped outputs line for line fix the clock first.
 */
#include <gtest/gtest.h>

#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "tests/support/tempdir.h"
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

std::string valueof(const StringList& list, const std::string& label) {
  for (const auto& l : list)
    if (omalabel(l) == label) return omavalue(l);
  return "<none>";
}

// A binary (mode 3) record set of both eyes, written through the record writer.
StringList binaryset() {
  StringList list = setof({{"REQ=FIL", "JOB=5", "HBOX=1;1", "VBOX=1;1", "CIRC3D=1;1"}});
  tradiilist r, l;
  // 400 points at steps of 0.9 cover one full turn: the last angle is 399 * 0.9 = 359.1. The left
  // eye is built with an extra argument of 20, so each eye has its own expected radii when the set
  // is read back.
  for (int i = 0; i < 400; ++i) {
    r.addradiilist(i * 0.9, samples::ovalradius(i, 400));
    l.addradiilist(i * 0.9, samples::ovalradius(i, 400, 20));
  }
  // The first field, 3, asks for binary records, and 400 has to match the number of points added
  // above.
  r.trcfmtstr = "3;400;E;R;F";
  l.trcfmtstr = "3;400;E;L;F";
  (void)passradiilisttoomalist2(list, &r, &l, true);
  // The set started with a CIRC3D as well, yet BinaryToAscii finds exactly one in its output, so
  // one of the two is dropped on the way.
  list.Add("CIRC3D=1;1");
  return list;
}

}  // namespace

TEST(OmaConvert, AsciiSetIsCopiedUnchanged) {
  // The set is already ASCII, no size change is asked for and evenness is not forced, so the
  // output must equal the input line for line: no stamp is added and the "?" half stays.
  tomafileobj o = setfrom(setof({{"REQ=FIL", "SPH=?;1.00"}, eveneye('R', 40, 40)}));
  StringList out;
  ASSERT_TRUE(o.omafileasascii(out, true, 0, false));
  EXPECT_EQ(out.Lines(), o.omalist.Lines());
  // The object's own list is refused as the output list; callers must pass a separate one.
  EXPECT_FALSE(o.omafileasascii(o.omalist, false, 0, false));
}

TEST(OmaConvert, RecordsHeldAsListOrAsTextConvertAlike) {
  // The outputs carry a time stamp and are compared line for line below, so a second ticking over
  // between the two conversions would make them differ.
  platform::scopedprovider testclock(platform::clockslot(),
                                     platform::fixedlocalclock(platform::encodedatetime(2024, 3, 3, 10, 20, 30)));
  struct Case {
    const char* name;
    StringList records;
    int deltachange;
    bool forceeven;
  };
  const std::vector<Case> cases = {
      {"ascii", setof({{"REQ=FIL", "JOB=7"}, eveneye('R', 40, 40)}), 0, false},
      {"ascii resized", setof({{"REQ=FIL", "JOB=7"}, eveneye('R', 40, 40)}), 50, false},
      {"binary", binaryset(), 0, false},
      {"ascii made even", setof({{"REQ=FIL", "JOB=7"}, samples::uneveneye('R', 40)}), 0, true},
  };
  for (const Case& c : cases) {
    tomafileobj aslist = setfrom(c.records);
    tomafileobj astext;
    astext.omastr = aslist.omastr;  // not split into the list yet
    StringList fromlist, fromtext;
    ASSERT_TRUE(aslist.omafileasascii(fromlist, false, c.deltachange, c.forceeven)) << c.name;
    ASSERT_TRUE(astext.omafileasascii(fromtext, false, c.deltachange, c.forceeven)) << c.name;
    EXPECT_EQ(fromtext.Lines(), fromlist.Lines()) << c.name;
    // Two empty outputs would also compare equal, so this makes sure that radii really came out.
    EXPECT_GT(countlabel(fromtext, "R"), 0) << c.name;
    // The caller's usual next step keeps the records.
    astext.omalist.Assign(fromtext);
    astext.listtoomastr();
    EXPECT_NE(astext.omastr.find("TRCFMT=1;"), std::string::npos) << c.name;
  }
  testclock.set(nullptr);  // the system clock for the rest of the test
}

TEST(OmaConvert, BinaryToAscii) {
  tomafileobj o = setfrom(binaryset());
  StringList out;
  ASSERT_TRUE(o.omafileasascii(out, false, 0, false));
  // Only the mode field changes, from 3 to 1; point count, spacing and eye are carried over.
  EXPECT_EQ(valueof(out, "TRCFMT"), "1;400;E;R;F");
  EXPECT_EQ(countlabel(out, "TRCFMT"), 2);
  // ASCII radii are written ten to a record: 400 / 10 = 40 records for each eye, 80 for both.
  EXPECT_EQ(countlabel(out, "R"), 80);
  EXPECT_EQ(countlabel(out, "_ASASCII"), 1);
  // The clock is not fixed here, so only the constant start of the stamp can be compared.
  EXPECT_EQ(valueof(out, "_ASASCII").substr(0, 4), "QZR;");
  EXPECT_EQ(countlabel(out, "_MIRRORED"), 0);
  EXPECT_EQ(countlabel(out, "CIRC3D"), 1);  // no size change: kept
  // Reading the output back shows that the radii survive the change of format exactly and that the
  // eyes are not swapped.
  tomafileobj back = setfrom(out);
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(t, back.omalist, &r, &l, true));
  EXPECT_EQ(r.extractradiuselement(7), samples::ovalradius(7, 400));
  EXPECT_EQ(l.extractradiuselement(7), samples::ovalradius(7, 400, 20));
}

TEST(OmaConvert, SizeChange) {
  tomafileobj o = setfrom(binaryset());
  StringList out;
  // The size change is given in hundredths: 50 is stamped as 0.50 and is added directly to the
  // stored radii, as the check on element 0 shows.
  ASSERT_TRUE(o.omafileasascii(out, false, 50, false));
  // CIRC3D is dropped once the size changes, whereas a conversion without a size change keeps it.
  EXPECT_EQ(countlabel(out, "CIRC3D"), 0);
  EXPECT_EQ(valueof(out, "_RESIZE"), "QZR;0.50");
  EXPECT_EQ(valueof(out, "_RESIZED").substr(0, 4), "QZR;");
  EXPECT_EQ(omalabel(out[out.Count() - 1]), "_ASASCII");
  // New box records at the end, once.
  EXPECT_EQ(countlabel(out, "HBOX"), 1);
  EXPECT_EQ(countlabel(out, "CIRC"), 1);
  tomafileobj back = setfrom(out);
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(t, back.omalist, &r, &l, true));
  EXPECT_EQ(r.extractradiuselement(0), samples::ovalradius(0, 400) + 50);
  // findabed must run before r.a is read. The first half of the new HBOX has to agree with the
  // width measured from the resized radii.
  r.findabed();
  EXPECT_EQ(valueof(out, "HBOX").substr(0, valueof(out, "HBOX").find(';')),
            hundredthspoint(r.a));
  // A set already resized is converted without a further change.
  StringList again;
  // The _RESIZE record already in the set stops a second change: the radius stays at the original
  // plus 50 instead of growing to plus 100, even though 50 is passed again.
  ASSERT_TRUE(back.omafileasascii(again, false, 50, true));
  EXPECT_EQ(countlabel(again, "_RESIZE"), 1);
  EXPECT_EQ(valueof(again, "_RESIZE"), "QZR;0.50");
  tomafileobj b2 = setfrom(again);
  tradiilist t2, r2, l2;
  ASSERT_TRUE(extractradiilistfromomalist2(t2, b2.omalist, &r2, &l2, true));
  EXPECT_EQ(r2.extractradiuselement(0), samples::ovalradius(0, 400) + 50);
}

TEST(OmaConvert, SizeChangeStampUsesPoint) {
  tomafileobj o = setfrom(binaryset());
  StringList out;
  // A negative change keeps its sign, and -125 hundredths become -1.25 with a point as separator.
  ASSERT_TRUE(o.omafileasascii(out, false, -125, false));
  EXPECT_EQ(valueof(out, "_RESIZE"), "QZR;-1.25");
}

TEST(OmaConvert, EvenFormatReplacesTheBox) {
  tomafileobj o = setfrom(setof({{"REQ=FIL", "HBOX=1.00;1.00", "VBOX=1.00;1.00"},
                                 samples::uneveneye('R', 40)}));
  StringList out;
  ASSERT_TRUE(o.evenformat(out));
  EXPECT_EQ(valueof(out, "TRCFMT"), "1;40;E;R;F");
  // Evenly spaced points need no angles, so the A records go when the format field turns from U to
  // E.
  EXPECT_EQ(countlabel(out, "A"), 0);
  EXPECT_EQ(countlabel(out, "HBOX"), 1);
  EXPECT_EQ(countlabel(out, "VBOX"), 1);
  // The box is replaced by a newly computed one, and the counts above show that the old records do
  // not remain beside it.
  EXPECT_NE(valueof(out, "HBOX"), "1.00;1.00");
  EXPECT_EQ(countlabel(out, "_EVENFORMAT"), 1);
  EXPECT_FALSE(o.evenformat(o.omalist));
}

TEST(OmaConvert, ForcedEvenAndMirroringOfHeldRecords) {
  // The list holds the trace while the file under omadatafilename holds none: the held trace
  // is converted (made even as forced), so nothing is read again, no eye is mirrored and "?"
  // halves stay; the set is stamped as mirrored all the same.
  testsupport::TempDir dir;
  tomafileobj o = setfrom(setof({{"REQ=FIL", "SPH=?;2.50", "PRVM=1;?;3"},
                                 samples::uneveneye('R', 40)}));
  // This file has no trace of its own, so any trace in the output must come from the records held
  // in the list.
  o.omadatafilename = dir.write("other.oma", "REQ=FIL\r\n");
  StringList out;
  ASSERT_TRUE(o.omafileasascii(out, true, 0, true));
  EXPECT_EQ(valueof(out, "SPH"), "?;2.50");
  EXPECT_EQ(valueof(out, "PRVM"), "1;?;3");
  EXPECT_EQ(countlabel(out, "TRCFMT"), 1);
  EXPECT_EQ(valueof(out, "TRCFMT"), "1;40;E;R;F");
  // The 40 radii of the single held eye fill four records of ten; a mirrored second eye would have
  // doubled that.
  EXPECT_EQ(countlabel(out, "R"), 4);
  EXPECT_EQ(countlabel(out, "_MIRRORED"), 1);
  EXPECT_EQ(countlabel(out, "A"), 0);
}

TEST(OmaConvert, HeldRecordsAreConvertedNotTheFileLastRead) {
  platform::scopedprovider testclock(platform::clockslot(),
                                     platform::fixedlocalclock(platform::encodedatetime(2024, 3, 3, 10, 20, 30)));
  testsupport::TempDir dir;
  std::string first;
  for (const auto& l : setof({{"REQ=FIL", "JOB=1"}, samples::uneveneye('R', 40)})) first += l + "\r\n";
  const std::string name = dir.write("first.oma", first);
  // The object read one file and was then given the records of another shape.
  tomafileobj o;
  ASSERT_TRUE(o.readomafile(name));
  // The list and the text are both replaced by the second shape, while omadatafilename still names
  // the first file. A conversion that went back to that file would yield JOB=1 and 40 points
  // instead of JOB=2 and 60.
  o.omastrtolist();
  const StringList held = setof({{"REQ=FIL", "JOB=2"}, samples::uneveneye('L', 60)});
  o.omalist.Assign(held);
  o.listtoomastr();
  ASSERT_EQ(o.omadatafilename, name);
  // This object holds the same records but never read a file, so its output is the reference for
  // each case below.
  tomafileobj fresh = setfrom(held);
  struct Case {
    const char* what;
    int deltachange;
    bool forceeven;
    bool even;  // evenformat, else omafileasascii
    const char* trcfmt;
  };
  // Resizing alone leaves the spacing uneven (U); only forceeven or evenformat turns it into E.
  for (const Case& c : {Case{"ascii made even", 0, true, false, "1;60;E;L;F"},
                        Case{"ascii resized", 50, false, false, "1;60;U;L;F"},
                        Case{"even format", 0, false, true, "1;60;E;L;F"}}) {
    SCOPED_TRACE(c.what);
    StringList out, want;
    ASSERT_TRUE(c.even ? o.evenformat(out) : o.omafileasascii(out, false, c.deltachange, c.forceeven));
    ASSERT_TRUE(c.even ? fresh.evenformat(want) : fresh.omafileasascii(want, false, c.deltachange, c.forceeven));
    EXPECT_EQ(out.Lines(), want.Lines());
    EXPECT_EQ(valueof(out, "TRCFMT"), c.trcfmt);
    EXPECT_EQ(valueof(out, "JOB"), "2");
  }
  // An object that holds no records converts the file it names.
  tomafileobj none;
  // Only the name is set, with neither list nor text filled, so evenformat has to load the file
  // itself. Its 40 radii come out as four records.
  none.omadatafilename = name;
  StringList out;
  ASSERT_TRUE(none.evenformat(out));
  EXPECT_EQ(valueof(out, "TRCFMT"), "1;40;E;R;F");
  EXPECT_EQ(countlabel(out, "R"), 4);
  testclock.set(nullptr);
}

TEST(OmaConvert, AlterFormat) {
  tomafileobj o = setfrom(setof({{"REQ=FIL"}, eveneye('R', 400, 400), eveneye('L', 400, 400)}));
  // Going from 400 to 100 points leaves 100 / 10 = 10 ASCII records per eye, 20 in all. With true,
  // the set becomes binary and each eye's 200 radii fit in a single R record.
  o.altertrcfmt(100, false);
  EXPECT_EQ(o.findvalue("TRCFMT"), "1;100;E;R;F");
  EXPECT_EQ(countlabel(o.omalist, "R"), 20);
  o.altertrcfmt(200, true);
  EXPECT_EQ(o.findvalue("TRCFMT"), "3;200;E;R;F");
  EXPECT_EQ(countlabel(o.omalist, "R"), 2);
  // The text is brought up to date along with the list, and the left eye is converted as well as
  // the right.
  EXPECT_NE(o.omastr.find("TRCFMT=3;200;E;L;F"), std::string::npos);
}

TEST(OmaConvert, CheckBits) {
  // The expected values are bit flags: 1 for a wrong point count, 2 for a bad radius and 4 for bad
  // Z values on the right eye, and 128 for a wrong point count on the left. In "right radius" the
  // header says 41 because 40 good radii plus R=9000 make 41, so the count is right and only the
  // radius is at fault. Two left formats in one set also give 128.
  struct Case {
    const char* name;
    StringList list;
    int bits;
  } cases[] = {
      {"good", setof({eveneye('R', 40, 40), eveneye('L', 40, 40)}), 0},
      {"right short", setof({eveneye('R', 40, 39), eveneye('L', 40, 40)}), 1},
      {"left short", setof({eveneye('R', 40, 40), eveneye('L', 40, 39)}), 128},
      {"right radius", setof({eveneye('R', 41, 40), {"R=9000"}, eveneye('L', 40, 40)}), 2},
      {"two formats left", setof({eveneye('R', 40, 40), eveneye('L', 40, 40), eveneye('L', 40, 40)}),
       128},
      {"bad z", setof({eveneye('R', 40, 40), {"ZFMT=1;20;E;R;F", "Z=1;900;1;900;1;900;1;900;1;900",
                                               "Z=1;900;1;900;1;900;1;900;1;900"}}), 4},
  };
  for (auto& c : cases) {
    tomafileobj o = setfrom(c.list);
    EXPECT_EQ(o.checkvalidtrace(), c.bits) << c.name;
    // The result is stored as well as returned, because lastvalidtracemess builds its message from
    // the stored value.
    EXPECT_EQ(o.lastvalidresult, c.bits) << c.name;
  }
  tomafileobj o = setfrom(setof({eveneye('R', 40, 39)}));
  o.checkvalidtrace();
  EXPECT_EQ(o.errorslist.Count(), 1);
  // The entry quotes the TRCFMT value and the number of points found, padded to six places.
  EXPECT_EQ(o.errorslist[0], "1;40;E;R;F Points=    39");
  EXPECT_EQ(o.lastvalidtracemess(), "Invalid number of points");
}

TEST(OmaConvert, GoodTrace) {
  tomafileobj o = setfrom(setof({eveneye('R', 40, 40), eveneye('L', 40, 40)}));
  // An empty string means the trace is good; otherwise the result is a message.
  EXPECT_EQ(o.goodtrace(true), "");
  // The header announces 40 points, but the extra record makes 41 radii, one of them far larger
  // than the rest.
  o = setfrom(setof({eveneye('R', 40, 40), {"R=9000"}}));
  EXPECT_NE(o.goodtrace(false), "");
  EXPECT_EQ(o.errorslist.Count(), 1);
  // Suspect radii are excused for an approved trace.
  o.SetApproved("anna");
  EXPECT_EQ(o.goodtrace(false), "");
  // Ten points or fewer are not checked.
  o = setfrom(setof({{"TRCFMT=1;10;E;R;F", "R=1;1;1;1;1;1;1;1;1;1"}}));
  EXPECT_EQ(o.goodtrace(true), "");
}

TEST(OmaConvert, NulBytesInBinarySets) {
  StringList list = binaryset();
  // The length of 8 is needed: without it the string would end at the NUL and the record would be
  // just "MESG=a".
  list.Add(std::string("MESG=a\0b", 8));
  tomafileobj o = setfrom(list);
  EXPECT_EQ(o.goodtrace(false), "Corrupt binary data with tag MESG");
  // An ASCII set is not searched.
  o = setfrom(setof({eveneye('R', 40, 40), {std::string("MESG=a\0b", 8)}}));
  EXPECT_EQ(o.goodtrace(false), "");
}

TEST(OmaConvert, DrillRecords) {
  tomafileobj o = setfrom(setof({{"REQ=FIL", "DRILL=R;-23.5;4;1.4;;;;F", "SPH=1",
                                  "DRILLE=L;C;10;2;1.2;;;;0;F;0;0", "_DRILLREF=1"}}));
  EXPECT_TRUE(o.HasDrillData());
  StringList drills;
  EXPECT_TRUE(o.extractdrilllines(drills));
  // DRILL and DRILLE both count as drill records; _DRILLREF does not.
  EXPECT_EQ(drills.Count(), 2);
  StringList changes;
  o.CheckOMAfileformatcorrect(changes);
  ASSERT_EQ(changes.Count(), 2);
  // Each change is logged as old text, " > ", new text. Here numbers get two decimals, the empty
  // second position is filled from the first (-23.50;4.00), and two closing fields are added.
  EXPECT_EQ(changes[0], "DRILL=R;-23.5;4;1.4;;;;F > DRILL=R;-23.50;4.00;1.40;-23.50;4.00;;F;0;0");
  EXPECT_EQ(o.findtagindex("_DRILLREF"), -1);
  // The DRILL record stood before SPH and is now second from the end, so tidying also moves drill
  // records.
  EXPECT_EQ(omalabel(o.omalist[o.omalist.Count() - 2]), "DRILL");
  // loaddrilllines puts new lines where the first drill record stood.
  o = setfrom(setof({{"REQ=FIL", "SPH=1", "DRILL=R;-23.5;4;1.4;;;;F", "CYL=0",
                      "DRILL=R;23.5;4;1.4;;;;F"}}));
  ASSERT_TRUE(o.loaddrilllines(StringList{"DRILLE=B;C;1;1;1", "DRILLE=B;C;2;2;2"}));
  // Both old drill records are gone, including the one after CYL, and the new lines stand together
  // between SPH and CYL.
  EXPECT_EQ(o.omalist.Lines(), (std::vector<std::string>{"REQ=FIL", "SPH=1", "DRILLE=B;C;1;1;1",
                                                         "DRILLE=B;C;2;2;2", "CYL=0"}));
  o = setfrom(setof({{"REQ=FIL", "DRILL=R;-23.5;4;1.4;;;;F"}}));
  EXPECT_TRUE(o.todrille());
  EXPECT_EQ(omalabel(o.omalist[1]), "DRILLE");
  // The first call left no DRILL to convert, so the second one reports false.
  EXPECT_FALSE(o.todrille());
  o = setfrom(setof({{"REQ=FIL"}}));
  EXPECT_FALSE(o.HasDrillData());
  EXPECT_FALSE(o.extractdrilllines(drills));
  // With no drill record to mark the place, the new line goes in after REQ.
  ASSERT_TRUE(o.loaddrilllines(StringList{"DRILL=B;1;1;1"}));
  EXPECT_EQ(o.omalist[1], "DRILL=B;1;1;1");
}

// The first half that is not empty becomes the value: "1;0" gives 1 and ";2" gives 2. A single
// value, or a pair with both halves empty, stays as it is and logs no change.
TEST(OmaConvert, PolishToOneEye) {
  struct Case {
    const char* polish;
    const char* want;
    int changes;
  } cases[] = {{"1;0", "1", 1}, {";2", "2", 1}, {"3", "3", 0}, {";", ";", 0}};
  for (const auto& c : cases) {
    tomafileobj o = setfrom(setof({{std::string("POLISH=") + c.polish}}));
    StringList changes;
    o.CheckOMAfileformatcorrect(changes);
    EXPECT_EQ(o.findvalue("POLISH"), c.want) << c.polish;
    EXPECT_EQ(changes.Count(), c.changes) << c.polish;
  }
  tomafileobj o = setfrom(setof({{"POLISH=1;0"}}));
  StringList changes;
  o.CheckOMAfileformatcorrect(changes);
  EXPECT_EQ(changes[0], "POLISH Value 1;0 > 1");
}
