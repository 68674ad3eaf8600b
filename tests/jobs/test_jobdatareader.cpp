/*
 * Tests the readers that turn "key=value" job lines into a tQZRDatadefn, and the writer
 * makejobdatalist that turns the order back into lines. The full reader clears the order, looks up
 * keys without regard to case, splits two-eye values at ";" and then repairs or derives fields,
 * while readbasicjobdatalist is a shorter one with fewer keys and rules. Trace data, trace files,
 * radii and catalogue shapes feed the shape list and the frame box. The round-trip tests join
 * writer and reader, so a change to the form of a line must be made on both sides.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/dataobj.h"
#include "jobs/jobdata.h"
#include "platform/datetime.h"
#include "tests/jobs/jobfixtures.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhelpers.h"

namespace {

using jobfixtures::ellipse;
using jobfixtures::omatrace;
using testsupport::TempDir;

StringList listof(const std::vector<std::string>& lines) {
  StringList t;
  for (const auto& l : lines) t.Add(l);
  return t;
}

// Matches the end of a log line, so whatever stands before the message does not matter. The length
// test comes first because size() is unsigned and the subtraction would wrap for a line shorter
// than the text.
bool logged(const tQZRDatadefn& q, const std::string& text) {
  for (const std::string& l : *q.QZRLoglist)
    if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
  return false;
}

// Encodes a trace record with tomafileobj itself, giving the text that the Tracedata key carries.
// The record goes into omastr first, as encodebase64 works on that member and leaves its result in
// omastrasbase64.
std::string base64of(const std::string& record) {
  tomafileobj o;
  o.omastr = record;
  o.encodebase64();
  return o.omastrasbase64;
}

// One table row: the job lines to read and a check that runs on the order they produce.
struct readcase {
  const char* name;
  std::vector<std::string> lines;
  std::function<void(const tQZRDatadefn&)> check;
};

// Reads each row into a new order that already holds a sphere and a town. A reader that did not
// clear the order first would leave "left over" in rows that set neither field.
void runcases(const std::vector<readcase>& cases) {
  for (const readcase& c : cases) {
    SCOPED_TRACE(c.name);
    tQZRDatadefn q;
    q.inp.rsph = "left over";
    q.DelAddress.Town = "left over";
    readjobdatalist(q, listof(c.lines));
    c.check(q);
  }
}

// Covers how a line is matched to a key: case is ignored, spaces around a value or around each
// half are dropped, but spaces in a name are kept, so "refer " is not "refer". The NUL row is
// built by appending the character, since a string literal passed to std::string would end at it.
TEST(JobDataReader, Keys) {
  runcases({
      {"key without case", {"custreference=ABC", "GWIDTH=5", "tRaY=T1"},
       [](const tQZRDatadefn& q) {
         EXPECT_EQ(q.inp.CustReference, "ABC");
         EXPECT_EQ(q.inp.gwidth, "5");
         EXPECT_EQ(q.inp.jobtray, "T1");
       }},
      {"first line wins", {"Sph=-1.00;-1.50", "Sph=-3.00;-3.00"},
       [](const tQZRDatadefn& q) {
         // A repeated key is ignored after its first line, so -3.00 never reaches either eye. The
         // round-trip tests with line breaks in a value rest on the same rule.
         EXPECT_EQ(q.inp.rsph, "-1.00");
         EXPECT_EQ(q.inp.lsph, "-1.50");
       }},
      {"values and items trimmed", {"Sph= -1.25 ; -0.75", "refer=  R9\t"},
       [](const tQZRDatadefn& q) {
         EXPECT_EQ(q.inp.rsph, "-1.25");
         EXPECT_EQ(q.inp.lsph, "-0.75");
         EXPECT_EQ(q.inp.jobreference, "R9");
       }},
      {"a line without = has no key", {"refer", "refer=R2"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.jobreference, "R2"); }},
      {"a name is not trimmed", {"refer =R3"}, [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.jobreference, ""); }},
      {"the order is cleared first", {"USER=C1"},
       [](const tQZRDatadefn& q) {
         EXPECT_EQ(q.inp.rsph, "");
         EXPECT_EQ(q.DelAddress.Town, "");
         // A cleared order has frame type code -1, not 0, so a missing code can be told from code
         // 0.
         EXPECT_EQ(q.inp.frametypecode, -1);
       }},
      {"spellings of the reader", {"LIBFRAMECODE=F1", "OCHTDIR=1;2", "OCht=5;6", "estedge=1.1;1.2", "HEIGHT=20;21",
                                   "privatedata=P=1", "Lensdescrip=D1;D2", "Usertintdesc=U1;U2"},
       [](const tQZRDatadefn& q) {
         // These keys are spelled with other letter cases or names than the usual ones. The value
         // of privatedata contains a "=" itself, so a line is split at its first "=" only.
         EXPECT_EQ(q.inp.libframecode, "F1");
         EXPECT_EQ(q.inp.rochtdircode, 1);
         EXPECT_EQ(q.inp.lochtdircode, 2);
         EXPECT_EQ(q.inp.l_estthinedge, "1.2");
         EXPECT_EQ(q.inp.lht, "21");
         EXPECT_EQ(q.inp.privatedatastr, "P=1");
         EXPECT_EQ(q.inp.rlensdescrip, "D1");
         EXPECT_EQ(q.inp.lusertintdescrip, "U2");
       }},
      {"NUL value", {std::string("refer=") + '\0'}, [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.jobreference, ""); }},
  });
}

// Covers the rule that decides which eyes an order has, and the values one eye takes from its
// other fields or from the other eye.
TEST(JobDataReader, EyesAndLenses) {
  runcases({
      {"left eye excluded after the lens", {"PAL=P1;P2", "Lens=SV;", "Lensdesc=Single;", "Sph=-1.00;-2.00"},
       [](const tQZRDatadefn& q) {
         EXPECT_EQ(q.inp.rsph, "-1.00");
         // A lens code and description for the right eye alone mean the left eye is not ordered,
         // so its sphere is dropped. The put-away value of the left eye is outside that rule and
         // is kept.
         EXPECT_EQ(q.inp.lsph, "");
         EXPECT_EQ(q.inp.lputaway, "P2");
       }},
      {"right eye excluded", {"Lens=;SV", "Lensdesc=;Single", "Sph=-1.00;-2.00", "Grad=1"},
       [](const tQZRDatadefn& q) {
         EXPECT_EQ(q.inp.rsph, "");
         EXPECT_EQ(q.inp.lsph, "-2.00");
         // With the right eye excluded Grad=1 marks neither eye, although the left one is ordered.
         // For an order with both eyes the same key marks both.
         EXPECT_FALSE(q.inp.rgradtint);
         EXPECT_FALSE(q.inp.lgradtint);
       }},
      {"a code without description excludes nothing", {"Lens=SV;", "Sph=-1.00;-2.00"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.lsph, "-2.00"); }},
      {"graduated for both eyes", {"Grad=1"},
       [](const tQZRDatadefn& q) {
         EXPECT_TRUE(q.inp.rgradtint);
         EXPECT_TRUE(q.inp.lgradtint);
       }},
      {"descriptions from codes", {"Coat=HC;AR", "Coatdesc=;Anti", "Tint=BR;", "UV=UV4;UV4", "Reqtintdesc=;"},
       [](const tQZRDatadefn& q) {
         // An empty description is filled from the code of the same eye: the right coat has only
         // HC, while the left keeps its own "Anti". For the tint the filling runs in two steps,
         // code BR to tint description, then on to the user's tint description, so their order
         // matters.
         EXPECT_EQ(q.inp.rcoatdescrip, "HC");
         EXPECT_EQ(q.inp.lcoatdescrip, "Anti");
         EXPECT_EQ(q.inp.rtintdescrip, "BR");
         EXPECT_EQ(q.inp.rusertintdescrip, "BR");
         EXPECT_EQ(q.inp.luvdescrip, "UV4");
       }},
      {"inclusive coat only with a null coat", {"AR=1", "Coat=;HC"},
       [](const tQZRDatadefn& q) {
         // AR=1 applies per eye and only where no coat is ordered. The right coat is empty and
         // gets the flag; the left has HC and does not.
         EXPECT_TRUE(q.inp.rinclusivearcoat);
         EXPECT_FALSE(q.inp.linclusivearcoat);
       }},
      {"kept lens values", {"Lensform=4;", "Lensindex=1600;1500", "Lensmat=M;", "Ftypecode=3"},
       [](const tQZRDatadefn& q) {
         EXPECT_EQ(q.inp.rlensform, 4);
         // An empty half of a number reads as 0 and an empty half of a material as the NUL
         // character, not as a copy of the right value.
         EXPECT_EQ(q.inp.llensform, 0);
         EXPECT_EQ(q.inp.lrefindex, 1500);
         EXPECT_EQ(q.inp.rlensmat, 'M');
         EXPECT_EQ(q.inp.llensmat, '\0');
         EXPECT_EQ(q.inp.frametypecode, 3);
       }},
      {"a left ~ repeats the right, bare or in the quotes of earlier job data",
       {"Lens=SV;~", "Lensdesc=Single;~", "Sph=-1.00;~", "Cyl=-0.50; ~ ", "Add=2.00;\"~\"", "Axis=;~",
        "Lensmat=M;~", "Lensindex=1600;~"},
       [](const tQZRDatadefn& q) {
         // The tilde is resolved for text, character and integer fields alike, and with spaces or
         // quotes around it.
         EXPECT_EQ(q.inp.llenscode, "SV");
         EXPECT_EQ(q.inp.llensdescrip, "Single");
         EXPECT_EQ(q.inp.lsph, "-1.00");
         EXPECT_EQ(q.inp.lcyl, "-0.50");
         EXPECT_EQ(q.inp.ladd, "2.00");
         // The right axis is empty, so the left "~" becomes empty too and the sign itself does not
         // stay in the order.
         EXPECT_EQ(q.inp.laxis, "");
         EXPECT_EQ(q.inp.llensmat, 'M');
         EXPECT_EQ(q.inp.lrefindex, 1600);
       }},
      {"axis in whole degrees", {"Axis=90.6;5"},
       [](const tQZRDatadefn& q) {
         // The fraction is cut off, not rounded: 90.6 gives 90.
         EXPECT_EQ(q.inp.raxisint, 90);
         EXPECT_EQ(q.inp.laxisint, 5);
       }},
      {"single prism from its components", {"HPrism=1.00;", "HPrismdir=IN;"},
       [](const tQZRDatadefn& q) {
         // With only a horizontal prism, the combined prism has the same size, and the direction
         // IN on the right eye becomes base 0.
         EXPECT_EQ(q.inp.rsprism, "1.00");
         EXPECT_EQ(q.inp.rsprismbase, "0");
       }},
  });
}

// Covers what the reader does after the keys are taken: filling gaps, splitting combined values,
// dropping details that have nothing to belong to, and moving marks from free text into fields of
// their own.
TEST(JobDataReader, Repairs) {
  runcases({
      {"bevel from BZ", {"Bevel=", "BZ=3", "BI=13", "BM=1.5"},
       [](const tQZRDatadefn& q) {
         // An empty Bevel is filled from BZ, where 3 gives bevel code 5. The code must be settled
         // before BI and BM are judged, because without a bevel both are ignored, as the next row
         // shows.
         EXPECT_EQ(q.inp.bevelcode, "5");
         EXPECT_TRUE(q.inp.bevelincline);
         EXPECT_TRUE(q.inp.bevelT);
         EXPECT_FALSE(q.inp.bevelstep);
         EXPECT_EQ(q.inp.bevelmm, "1.5");
       }},
      {"no bevel, no bevel details", {"BI=13", "BM=1.5"},
       [](const tQZRDatadefn& q) {
         EXPECT_FALSE(q.inp.bevelincline);
         EXPECT_EQ(q.inp.bevelmm, "");
       }},
      {"library frame description", {"LibFramedescrip=Round 50", "Sendinframe=Own"},
       [](const tQZRDatadefn& q) {
         // A library frame description becomes the frame name and pushes out the sent-in frame,
         // which is emptied.
         EXPECT_EQ(q.inp.framename, "Round 50");
         EXPECT_EQ(q.inp.sendinframe, "");
       }},
      {"description built from the library frame",
       {"LibFramecode=F1", "Colourdescrip=Black", "Eye=52", "Dbl=18", "Colourcode=01"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.libframedescrip, "F1 Black 52x18 01"); }},
      {"standard shape provided", {"Shapesource=1", "Shapeno=12"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.framename, "Provided Shape"); }},
      {"shape name provided", {"Shapesource=1", "Shapeno=12", "Sendinframe=shape 12"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.framename, "Provided Shape"); }},
      {"shape name of shape 99", {"Shapesource=1", "Shapeno=99", "Sendinframe=Shape 99"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.framename, "Shape 99"); }},
      {"own frame of a standard shape", {"Shapesource=1", "Shapeno=3", "Sendinframe=Oval"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.framename, "Oval"); }},
      {"own frame of a trace", {"Shapesource=2", "Sendinframe=Oval"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.framename, "Oval"); }},
      {"diameter larger first", {"Dia=70/65;70"},
       [](const tQZRDatadefn& q) {
         // In "70/65" the larger number comes first, so the second is the optical diameter. The
         // left half has a single number, which is the physical one.
         EXPECT_EQ(q.inp.rphysicaldia, "70");
         EXPECT_EQ(q.inp.ropticaldia, "65");
         EXPECT_EQ(q.inp.lphysicaldia, "70");
       }},
      {"diameter smaller first", {"Dia=65/70;", "Ver=60;"},
       [](const tQZRDatadefn& q) {
         // In "65/70" the smaller number comes first, so the second is the vertical diameter, and
         // it replaces the 60 given under Ver.
         EXPECT_EQ(q.inp.rphysicaldia, "65");
         EXPECT_EQ(q.inp.rvertdia, "70");
       }},
      {"no physical diameter", {"Dia=0;65", "Opt=60;60", "Cat=70;", "Fin=;65"},
       [](const tQZRDatadefn& q) {
         // A physical diameter of 0 counts as none and is emptied, and the right optical diameter
         // goes with it although Opt gives 60. The left eye has a real diameter, 65, and keeps its
         // optical 60.
         EXPECT_EQ(q.inp.rphysicaldia, "");
         EXPECT_EQ(q.inp.ropticaldia, "");
         EXPECT_EQ(q.inp.lopticaldia, "60");
         EXPECT_EQ(q.inp.rcatdia, 70);
         EXPECT_EQ(q.inp.lfindia, 65);
       }},
      {"missing height", {"Height=;20", "Boxht=24;25", "Htdir=1;1"},
       [](const tQZRDatadefn& q) {
         // When only one eye has a height, the other gets "0" for the height and for the box
         // height too, so the given 24 is lost. The left eye has its height and keeps box height
         // 25.
         EXPECT_EQ(q.inp.rht, "0");
         EXPECT_EQ(q.inp.rboxht, "0");
         EXPECT_EQ(q.inp.rhtdircode, 1);  // the given code lands last
         EXPECT_EQ(q.inp.lboxht, "25");
       }},
      {"missing height without code", {"Height=;20"},
       [](const tQZRDatadefn& q) {
         EXPECT_EQ(q.inp.rht, "0");
         EXPECT_EQ(q.inp.rhtdircode, 0);
       }},
      {"OC height with HCL", {"OCht=22HCL;18 seg"},
       [](const tQZRDatadefn& q) {
         // With no OChtdir line the direction is taken from the text after the number: "22HCL"
         // becomes 22 with code 1 and "18 seg" becomes 18 with code 9. A bare "22" gives code -1.
         EXPECT_EQ(q.inp.rocht, "22");
         EXPECT_EQ(q.inp.rochtdircode, 1);
         EXPECT_EQ(q.inp.locht, "18");
         EXPECT_EQ(q.inp.lochtdircode, 9);
       }},
      {"OC height alone", {"OCht=22;"}, [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.rochtdircode, -1); }},
      {"OC height with its code", {"OCht=22HCL;", "OChtdir=2;"},
       [](const tQZRDatadefn& q) {
         // When OChtdir is given the height text is not taken apart, so the letters stay in it and
         // the code from the key counts.
         EXPECT_EQ(q.inp.rocht, "22HCL");
         EXPECT_EQ(q.inp.rochtdircode, 2);
       }},
      {"express code 0", {"XP=0"},
       [](const tQZRDatadefn& q) {
         // Code 0 is kept as text but does not set the express flag; code 2 in the next row does.
         EXPECT_FALSE(q.inp.ExpressDelivery);
         EXPECT_EQ(q.inp.ExpressDeliverycode, "0");
       }},
      {"express code", {"XP=2"}, [](const tQZRDatadefn& q) { EXPECT_TRUE(q.inp.ExpressDelivery); }},
      {"CalcCent", {"Cent=2.0;2.1", "Comment=Please calccent now"},
       [](const tQZRDatadefn& q) {
         // The word is found in any letter case and cut out of the comment, which leaves the
         // spaces on both sides of it. It also empties the centre thickness of both eyes, so a
         // given 2.0 and 2.1 do not remain as a request.
         EXPECT_EQ(q.inp.specins, "Please  now");
         EXPECT_EQ(q.inp.rcent, "");
         EXPECT_EQ(q.inp.lcent, "");
       }},
      {"requested edge", {"Edge=1.5;1.6"}, [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.lreqedge, "1.6"); }},
      {"marking from the description", {"Lensdesc=Vari \"XY7\" 1.6;"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.Markingstr, "XY7"); }},
      {"marking from the left description", {"Lensdesc=;Vari (\"AB\")"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.Markingstr, "AB"); }},
      {"marking key first", {"Mark=M1", "Lensdesc=Vari \"XY7\" 1.6;"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.Markingstr, "M1"); }},
      {"marking at the end of a description", {"Lensdesc=Vari \"XY7"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.Markingstr, "XY"); }},
      {"marking with one quote", {"Lensdesc=\""}, [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.Markingstr, ""); }},
      {"addresses unescaped", {"DelLastName=O\\'Neil", "InvTown=Leeds", "InvTel=0113\\'"},
       [](const tQZRDatadefn& q) {
         EXPECT_EQ(q.DelAddress.LastName, "O'Neil");
         EXPECT_EQ(q.InvAddress.Town, "Leeds");
         // The telephone is not unescaped, unlike the names, so its backslash stays.
         EXPECT_EQ(q.InvAddress.Telephone, "0113\\'");
       }},
      {"trace file name only", {"Tracefilename=c:\\traces\\..\\x\\t1.oma"},
       [](const tQZRDatadefn& q) { EXPECT_EQ(q.inp.tracefilename, "t1.oma"); }},
  });
}

TEST(JobDataReader, OrderTypes) {
  tQZRDatadefn q;
  readjobdatalist(q, listof({"USER=C1", "refer=R1", "OT=2", "Tracefilename=t9.oma"}));
  // An order of type 2 that names a trace file but brings no trace data is logged with its
  // account, reference and file name. The file name stands last, which lets the test compare the
  // end of the line.
  EXPECT_EQ(q.inp.ordertypecode, "2");
  EXPECT_TRUE(logged(q, "Tracedata not found for remote edged job C1 R1 t9.oma"));

  tQZRDatadefn q2;
  readjobdatalist(q2, listof({"OT=3", "Sph=-1;-1"}));
  // Type 3 is read as a prescription order, and without a trace name there is nothing to log.
  EXPECT_EQ(q2.inp.rsph, "-1");
  EXPECT_TRUE(q2.QZRLoglist->Empty());
}

// Type 31 orders carry lines W0, W1 and so on in place of a prescription. The two readers treat
// gaps differently, so each row lists what either should collect.
TEST(JobDataReader, Wholesale) {
  struct wcase {
    std::vector<std::string> lines;
    std::vector<std::string> full, basic;
  };
  // The short reader starts at W0 and stops at the first gap, so the first row gives nothing. In
  // the full reader a gap at W0 or W1 does not end the reading, but a gap at W2 does: the second
  // row loses W3, while the third row gets a, c and d.
  const std::vector<wcase> cases = {
      {{"W1=a", "W2=b"}, {"a", "b"}, {}},
      {{"W0=a", "W1=b", "W3=d"}, {"a", "b"}, {"a", "b"}},
      {{"W0=a", "W2=c", "W3=d"}, {"a", "c", "d"}, {"a"}},
  };
  for (const wcase& c : cases) {
    std::vector<std::string> lines = {"OT=31", "Con=CN", "DDS=0", "Prs=1", "Sph=-1;-1", "Comment=x"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    tQZRDatadefn q;
    readjobdatalist(q, listof(lines));
    EXPECT_EQ(q.wholesalelist->Lines(), c.full);
    EXPECT_EQ(q.inp.Consignmentcode, "CN");
    // DDS=0 turns orderinstock on, so the sense of the key is the reverse of the field's.
    EXPECT_TRUE(q.inp.orderinstock);
    EXPECT_TRUE(q.inp.pairs);
    // The lines do contain a sphere and a comment, but for this order type the full reader does
    // not take them.
    EXPECT_EQ(q.inp.rsph, "");
    EXPECT_EQ(q.inp.specins, "");
    // The same order is read again, so the list filled by the full reader must be emptied first;
    // the first row would otherwise still hold a and b.
    readbasicjobdatalist(q, listof(lines), true);
    EXPECT_EQ(q.wholesalelist->Lines(), c.basic);
  }
}

// In report mode the prescription and lens codes are read, but shapes, trace data, addresses and
// the comment are not. The addresses filled beforehand must also come out empty, so they are
// cleared and not merely skipped.
TEST(JobDataReader, ReportMode) {
  const std::string record = omatrace(ellipse(36, 2617, 1506), {"DBL=18.00"});
  tQZRDatadefn q;
  q.DelAddress.DelInstructions = "Back door";
  q.InvAddress.Telephone = "0113";
  q.reportmode = true;
  readjobdatalist(q, listof({"Shapesource=2", "Radii=2500;2500;2500", "Tracedata=" + base64of(record),
                             "DelTown=Leeds", "Comment=Hello", "Sph=-1;-2", "Lens=A;B"}));
  EXPECT_EQ(q.inpshapelist->readcount(), 0);
  EXPECT_TRUE(q.omafile->omalist.Empty());
  EXPECT_EQ(q.DelAddress.Town, "");
  EXPECT_EQ(q.DelAddress.DelInstructions, "");
  EXPECT_EQ(q.InvAddress.Telephone, "");
  EXPECT_EQ(q.inp.specins, "");
  EXPECT_EQ(q.inp.rsph, "-1");
  EXPECT_EQ(q.inp.llenscode, "B");
}

TEST(JobDataReader, Heartbeat) {
  tQZRDatadefn q;
  q.Heartbeattime = 1;
  readjobdatalist(q, listof({"USER=C1"}));
  EXPECT_GT(q.Heartbeattime, 40000);
  // Set back to 1, so that the short reader is seen to leave the time alone, while the full reader
  // above replaced it.
  q.Heartbeattime = 1;
  readbasicjobdatalist(q, listof({"USER=C1"}), false);
  EXPECT_EQ(q.Heartbeattime, 1);
}

// Reads the same lines twice, without and with the prescription part. The frame, the salesman and
// the tint descriptions come in both ways; sphere, height and height direction only when the flag
// is true; the comment in neither.
TEST(JobDataReader, BasicReader) {
  const StringList t = listof({"USER=C1", "OT=1", "Lens=SV;", "Lensdesc=S;", "Sph=-1;-2", "Tint=BR;GR",
                               "Tintdesc=Brown;", "Usertintdesc=;G", "Htdir=2;", "Height=20;", "Ftypecode=3",
                               "Comment=x", "SAL=S9", "FrameA=50"});
  for (const bool rx : {false, true}) {
    tQZRDatadefn q;
    readbasicjobdatalist(q, t, rx);
    EXPECT_EQ(q.inp.cusno, "C1");
    EXPECT_EQ(q.inp.framea, "50");
    // The right user tint is missing and falls back to the tint description, while the left has
    // its own.
    EXPECT_EQ(q.inp.rusertintdescrip, "Brown");
    EXPECT_EQ(q.inp.lusertintdescrip, "G");
    EXPECT_EQ(q.inp.frametypecode, 3);
    EXPECT_EQ(q.inp.Salesman, "S9");
    EXPECT_EQ(q.inp.specins, "");
    // No eye rule in the short reader.
    EXPECT_EQ(q.inp.lsph, rx ? "-2" : "");
    EXPECT_EQ(q.inp.rht, rx ? "20" : "");
    EXPECT_EQ(q.inp.rhtdircode, rx ? 2 : 0);
  }
}

// A program whose catalogue files and trace files sit in a temporary folder.
class TraceReaderTest : public ::testing::Test {
 protected:
  // The catalogue folder must be set before a read, because the reader looks for standard shapes
  // and for trace files of labs without their own folder below it.
  void SetUp() override { q.dataobj->filesfolder = dir.path() + "files/"; }
  TempDir dir;
  tQZRDatadefn q;
};

// Shows that the trace record overrides the keys. The radii are in hundredths of a millimetre, so
// a half width of 2617 gives a box of 52.34, shown as 52, and 1506 gives 30.12, shown as 30.
TEST_F(TraceReaderTest, TraceDataGivesTheBox) {
  const std::string record = omatrace(ellipse(36, 2617, 1506), {"DBL=18.00", "ETYP=33", "FTYP=201"});
  readjobdatalist(q, listof({"USER=C1", "Shapesource=2", "Bevel=1", "DBL=16", "Tracedata=" + base64of(record)}));
  EXPECT_EQ(q.inp.framea, "52");
  EXPECT_EQ(q.inp.frameb, "30");
  EXPECT_EQ(q.inp.framedbl, "18");
  EXPECT_EQ(q.inpshapelist->readcount(), 36);
  EXPECT_EQ(q.inpshapelist->dbl, 1800);
  EXPECT_EQ(q.omafile->omastr, record);
  // There is no BI line here, so these bevel flags come from the record.
  EXPECT_TRUE(q.inp.bevelT);
  EXPECT_TRUE(q.inp.bevelincline);
  EXPECT_FALSE(q.inp.bevelstep);
  EXPECT_TRUE(q.QZRLoglist->Empty());
}

TEST_F(TraceReaderTest, TraceDataDbl) {
  struct dblcase {
    const char* name;
    std::string recorddbl;
    std::vector<std::string> keys;
    std::string framedbl;
    int shapedbl;
  };
  // A usable DBL in the record is rounded for the frame, 17.60 to 18, and kept exactly as 1760 in
  // the shape list. One that is too large, zero or negative is passed over for the keys, DBL
  // before FrameDBL, and the shape list stays at 0. Halves round to the even number: 15.5 gives 16
  // but 14.5 gives 14.
  const std::vector<dblcase> cases = {
      {"record DBL", "DBL=17.60", {"Dbl=15"}, "18", 1760},
      {"record DBL too large", "DBL=30.01", {"Dbl=15.5"}, "16", 0},
      {"record DBL 0", "DBL=0", {"FrameDBL=14.5"}, "14", 0},
      {"key DBL before FRAMEDBL", "DBL=-1", {"DBL=19", "FrameDBL=14"}, "19", 0},
      {"no DBL at all", "JOB=2", {}, "", 0},
  };
  for (const dblcase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = c.keys;
    lines.push_back("Tracedata=" + base64of(omatrace(ellipse(36, 2600, 1500), {c.recorddbl})));
    // The order is shared by the rows, so the box and the shape distance must be set anew on each
    // read; the last row expects them empty and 0 after earlier rows had filled them.
    readjobdatalist(q, listof(lines));
    EXPECT_EQ(q.inp.framedbl, c.framedbl);
    EXPECT_EQ(q.inpshapelist->dbl, c.shapedbl);
  }
}

TEST_F(TraceReaderTest, TraceDataWithoutFormat) {
  // The record decodes into two lines, neither of which describes a trace. The message ends with
  // that line count, padded to a fixed width, then the account and the reference.
  readjobdatalist(q, listof({"USER=C1", "refer=R1", "Tracedata=" + base64of("JOB=1\r\nDBL=18.00\r\n")}));
  EXPECT_TRUE(logged(q, "No trace format in decoded tracedata. Line count =      2 C1 R1"));
}

TEST_F(TraceReaderTest, TraceFileFolders) {
  const std::string record = omatrace(ellipse(36, 2600, 1500), {});
  struct foldercase {
    const char* name;
    std::string labfolder, cusno, account;
    bool guest;
    std::string file;  // where the trace file is, below the temporary folder
    bool found;
  };
  // The folder is the lab's trace folder, with or without a closing slash, or trace_files in the
  // catalogue when the lab has none. Below it comes "guest" for a guest, else the account of the
  // order, else that of the session. An account with a slash, a back slash or only dots is not
  // used as a folder name.
  const std::vector<foldercase> cases = {
      {"lab trace folder and account", "lab/", "C1", "U1", false, "lab/C1/t1.oma", true},
      {"catalogue trace folder", "", "C1", "U1", false, "files/trace_files/C1/t1.oma", true},
      {"guest", "lab", "C1", "U1", true, "lab/guest/t1.oma", true},
      {"user account", "lab", "", "U1", false, "lab/U1/t1.oma", true},
      {"missing", "lab", "C1", "U1", false, "lab/C2/t1.oma", false},
      {"account climbing out", "lab/inner", "../x", "U1", false, "lab/x/t1.oma", false},
      {"account with a folder", "lab", "a/b", "U1", false, "lab/a/b/t1.oma", false},
      {"account with a back slash", "lab", "a\\b", "U1", false, "lab/a\\b/t1.oma", false},
      {"account of dots", "lab", "..", "U1", false, "t1.oma", false},
  };
  for (const foldercase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, so that a trace file written for an earlier row cannot be found
    // by a later one.
    TempDir here;
    // In the rows with odd accounts the file lies just where the plain joined path would lead,
    // such as lab/inner/../x, which is lab/x. That it is still not found shows the account itself
    // was turned down.
    here.write(c.file, record);
    q.dataobj->filesfolder = here.path() + "files/";
    // An empty folder must stay empty and not become the temporary folder, because emptiness is
    // what sends the reader to the catalogue.
    q.Usersessiondata->Labtracefolder = c.labfolder.empty() ? "" : here.path() + c.labfolder;
    q.Usersessiondata->UserAccount = c.account;
    q.Usersessiondata->GuestUser = c.guest;
    // The order and its log live through the whole loop, so the log is emptied to make the count
    // below that of this row alone.
    q.QZRLoglist->Clear();
    std::vector<std::string> lines = {"Shapesource=2", "Tracefilename=t1.oma"};
    if (!c.cusno.empty()) lines.push_back("USER=" + c.cusno);
    readjobdatalist(q, listof(lines));
    EXPECT_EQ(q.inp.trackdatatext, c.found ? record : "");
    EXPECT_EQ(q.omafile->omalist.Empty(), !c.found);
    ASSERT_EQ(q.QZRLoglist->Count(), c.found ? 0 : 1);
    if (!c.found) {
      EXPECT_NE(q.QZRLoglist->Strings(0).find("Missing "), std::string::npos);
    }
  }
}

TEST_F(TraceReaderTest, MissingTraceFileIsLoggedByName) {
  // The folder has no closing slash, and the logged path shows that the reader puts one in.
  q.Usersessiondata->Labtracefolder = dir.path() + "lab";
  readjobdatalist(q, listof({"USER=C1", "Tracefilename=t1.oma"}));
  EXPECT_TRUE(logged(q, "Missing " + dir.path() + "lab/C1/t1.oma"));
}

TEST_F(TraceReaderTest, DifferentShapes) {
  for (const auto& [circ, differ] : std::vector<std::pair<std::string, bool>>{
           {"CIRC=160.00;161.01", true}, {"CIRC=160.00;161.00", false}, {"CIRC=160.00", false}}) {
    std::string record = omatrace(ellipse(1300, 2600, 1500), {circ});
    readjobdatalist(q, listof({"Tracedata=" + base64of(record)}));
    // The 1300 points spread the record over more than 128 lines, so the comparison is seen to
    // work on a long record.
    EXPECT_GT(q.omafile->omalist.Count(), 128);
    EXPECT_EQ(q.Eyeshavedifferentshapes, differ) << circ;
  }
}

// A catalogue shape replaces the radii of the job only for shape source 1, a shape number other
// than 0, and a file with enough points. Otherwise the 36 points from the Radii line are used.
TEST_F(TraceReaderTest, StandardShapeFromTheCatalogue) {
  const std::string shapes = dir.path() + "files/StandardShapes/";
  dir.write("files/StandardShapes/shape12.oma", omatrace(ellipse(100, 2500, 1500), {}));
  dir.write("files/StandardShapes/shape13.oma", omatrace(ellipse(10, 2500, 1500), {}));
  std::string radii;
  // Joins 36 radii with ";" for the Radii key. Their number differs from the 100 and 10 points of
  // the files, so the count read back tells which source was used.
  for (int r : ellipse(36, 2400, 1400)) radii += (radii.empty() ? "" : ";") + std::to_string(r);
  struct shapecase {
    const char* name;
    std::string source, shapeno, framea;
    int points, selected, loaded;
    std::string a;
  };
  // Shape number 0 is stored as 99. A number without a usable file stays selected, but
  // Currentloaded remains -1. In the last row the frame width is empty and comes from the radii:
  // twice 24.00 is 48.00.
  const std::vector<shapecase> cases = {
      {"standard shape 12", "1", "12", "50", 100, 12, 12, "50"},
      {"shape 0", "1", "0", "50", 36, 99, -1, "50"},
      {"shape without a file", "1", "14", "50", 36, 14, -1, "50"},
      {"shape of 10 points", "1", "13", "50", 36, 13, -1, "50"},
      {"a trace with a shape number", "2", "12", "50", 36, 12, -1, "50"},
      {"no box", "2", "0", "", 36, 99, -1, "48.00"},
  };
  for (const shapecase& c : cases) {
    SCOPED_TRACE(c.name);
    // The catalogue object outlives a row, so its mark of the loaded shape is reset; the 12 from
    // the first row would otherwise show up in the later ones.
    q.dataobj->Currentloaded = -1;
    readjobdatalist(q, listof({"Shapesource=" + c.source, "Shapeno=" + c.shapeno, "FrameA=" + c.framea,
                               "FrameB=30", "FrameDBL=18", "Radii=" + radii}));
    EXPECT_EQ(q.inpshapelist->readcount(), c.points);
    EXPECT_EQ(q.inp.Shapeselected, c.selected);
    EXPECT_EQ(q.dataobj->Currentloaded, c.loaded);
    EXPECT_EQ(q.inp.framea, c.a);
    // The catalogue's current and user shape lists get the same points as the order, whichever
    // source was taken.
    EXPECT_EQ(q.dataobj->Currentshapelist->readcount(), c.points);
    EXPECT_EQ(q.dataobj->UserShapelist->readcount(), c.points);
    EXPECT_EQ(q.inpshapelist->dbl, 1800);
    if (c.points == 100) {
      // a and b hold the box only after findabed has worked them out from the points. The file has
      // half axes 2500 and 1500, hence 5000 and 3000, with a small margin for the rounded radii.
      q.inpshapelist->findabed();
      EXPECT_NEAR(q.inpshapelist->a, 5000, 10);
      EXPECT_NEAR(q.inpshapelist->b, 3000, 10);
    }
  }
}

TEST_F(TraceReaderTest, RadiiWithTheDblOfTheTrace) {
  const std::string record = omatrace(ellipse(36, 2600, 1500), {"DBL=17.00"});
  readjobdatalist(q, listof({"Shapesource=2", "Radii=2500;2500;2500;2500", "Tracedata=" + base64of(record)}));
  // The four radii win over the 36 points of the trace, but the distance between the lenses still
  // comes from the record: 17.00 becomes 1700.
  EXPECT_EQ(q.inpshapelist->readcount(), 4);
  EXPECT_EQ(q.inpshapelist->dbl, 1700);

  // The record is gone in this second read, so the distance comes from the keys. ODBL counts only
  // along with TD: with TD=1 it gives 1650, and the same lines without TD fall back to FrameDBL
  // and 1800.
  readjobdatalist(q, listof({"Shapesource=2", "Radii=2500;2500;2500;2500", "TD=1", "ODBL=16.50", "FrameDBL=18"}));
  EXPECT_EQ(q.inpshapelist->dbl, 1650);
  readjobdatalist(q, listof({"Shapesource=2", "Radii=2500;2500;2500;2500", "ODBL=16.50", "FrameDBL=18"}));
  EXPECT_EQ(q.inpshapelist->dbl, 1800);
}

// Writes a full order, reads it into a new one and writes that. Comparing the two texts covers any
// field that has a line, without naming the fields here.
TEST(JobDataRoundTrip, WriteReadWrite) {
  tQZRDatadefn q;
  jobfixtures::fillorder(q);
  StringList first;
  makejobdatalist(q, first, true, 0);

  tQZRDatadefn back;
  back.Usersessiondata->Labname = "North Lab";
  // The writer takes the login name from the session and not from the order it has read, so the
  // second order needs a session of its own with the names set before writing.
  back.Usersessiondata->LoginUser = "anna";
  readjobdatalist(back, first);
  StringList second;
  makejobdatalist(back, second, true, 0);
  EXPECT_EQ(second.Lines(), first.Lines());
}

TEST(JobDataRoundTrip, LineBreakCannotOverrideAKey) {
  tQZRDatadefn q;
  q.inp.cusno = "C1";
  q.inp.ordertypecode = "0";
  // The value holds a line break followed by what looks like a sphere line. The writer turns the
  // break into a space; written as it is, it would split the value in two, and the second part
  // would compete with the real Sph line under the rule that the first line wins.
  q.inp.CustReference = "Smith\r\nSph=+9.00;+9.00";
  q.inp.rsph = "-1.00";
  q.inp.lsph = "-2.00";
  StringList t;
  makejobdatalist(q, t, false, 0);

  tQZRDatadefn back;
  // makenewinprec takes the whole text and splits it into lines itself, so this passes through the
  // line splitting that a ready-made list would skip.
  makenewinprec(back, t.Text());
  EXPECT_EQ(back.inp.rsph, "-1.00");
  EXPECT_EQ(back.inp.lsph, "-2.00");
  EXPECT_EQ(back.inp.CustReference, "Smith Sph=+9.00;+9.00");
}

TEST(JobDataRoundTrip, TextWithAnyLineEnds) {
  tQZRDatadefn q;
  // One text mixes CR, LF and CR LF. Each ends a line, and the pair counts as one end.
  makenewinprec(q, "USER=C1\rrefer=R1\nSph=-1;-2\r\nCyl=-0.5;");
  EXPECT_EQ(q.inp.cusno, "C1");
  EXPECT_EQ(q.inp.jobreference, "R1");
  EXPECT_EQ(q.inp.lsph, "-2");
  EXPECT_EQ(q.inp.rcyl, "-0.5");
}

}  // namespace

namespace {

// What the writer writes comes back through the reader as it was given, over three saves, or
// the writer refuses it naming the key. Each case sets one field of a two-eye order.
struct RoundTripCase {
  std::string what;
  std::function<std::string&(tQZRDatadefn&)> field;
  std::string value;
  const char* refusedkey;  // the key named in the refusal; nullptr when the value is carried
};

// Fills code and description of both lenses, since the reader drops an eye that has neither when
// the other eye has both. Without this a value set for the left eye could vanish by that rule and
// not through the form of its line.
void twoeyeorder(tQZRDatadefn& q) {
  q.inp.cusno = "C1";
  q.inp.ordertypecode = "1";
  q.inp.rlenscode = "SV15";
  q.inp.llenscode = "SV16";
  q.inp.rlensdescrip = "Single vision 1.5";
  q.inp.llensdescrip = "Single vision 1.6";
  q.inp.rsph = "-1.00";
  q.inp.lsph = "-1.50";
  q.inp.rcoatcode = "HC";
  q.inp.lcoatcode = "HC";
  q.DelAddress.LastName = "Smith";
  q.InvAddress.LastName = "Smith";
}

std::vector<RoundTripCase> roundtripcases() {
  using F = std::function<std::string&(tQZRDatadefn&)>;
  const F rlensdesc = [](tQZRDatadefn& q) -> std::string& { return q.inp.rlensdescrip; };
  const F llensdesc = [](tQZRDatadefn& q) -> std::string& { return q.inp.llensdescrip; };
  const F rlens = [](tQZRDatadefn& q) -> std::string& { return q.inp.rlenscode; };
  const F lcoatdesc = [](tQZRDatadefn& q) -> std::string& { return q.inp.lcoatdescrip; };
  const F rsupplier = [](tQZRDatadefn& q) -> std::string& { return q.inp.Rsupplier; };
  const F comment = [](tQZRDatadefn& q) -> std::string& { return q.inp.specins; };
  // A ";" in a two-eye value would move the border between the eyes, so it is refused, even inside
  // quotes. A single value has no such border and carries it. The quote rows cover values that
  // could be mistaken for the quotes the writer itself puts around a half.
  std::vector<RoundTripCase> cases = {
      {"\";\" in the right lens description", rlensdesc, "Varifocal; 1.6", "Lensdesc"},
      {"\";\" in the left lens description", llensdesc, "Varifocal;1.6", "Lensdesc"},
      {"\";\" in the left coat description", lcoatdesc, "Hard;AR", "Coatdesc"},
      {"\";\" inside quotes in a pair", rsupplier, "\"A;B\"", "Sup"},
      {"\";\" in a single value", comment, "Please; hurry", nullptr},
      {"a lens code beginning with a quote", rlens, "\"-", nullptr},
      {"a lone quote", rlens, "\"", nullptr},
      {"a description in quotes", llensdesc, "\"XY7\"", nullptr},
      {"a description beginning with a quoted marking", rlensdesc, "\"XY7\" Varifocal", nullptr},
      {"a quote inside a description", rlensdesc, "Varifocal \"XY7\"", nullptr},
      {"a supplier beginning with two quotes", rsupplier, "\"\"x", nullptr},
  };
  const std::pair<const char*, Addressdefn tQZRDatadefn::*> addresses[] = {{"Del", &tQZRDatadefn::DelAddress},
                                                                           {"Inv", &tQZRDatadefn::InvAddress}};
  const std::pair<const char*, std::string Addressdefn::*> fields[] = {
      {"FirstName", &Addressdefn::FirstName}, {"LastName", &Addressdefn::LastName},
      {"Street1", &Addressdefn::StreetName1}, {"Street2", &Addressdefn::StreetName2},
      {"Town", &Addressdefn::Town},           {"Company", &Addressdefn::Company},
      {"County", &Addressdefn::County},       {"Note", &Addressdefn::DelInstructions}};
  // Two addresses with eight fields and four values each add 64 cases. The values hold backslashes
  // at the start, in the middle and at the end, which must survive the escaping on the way out and
  // the unescaping on the way in.
  for (const auto& [prefix, address] : addresses)
    for (const auto& [name, member] : fields) {
      // Both pointers to members are captured by value, so the function stays valid in the
      // returned list after the loop has ended. It yields a reference, which serves to set the
      // field and later to check it.
      const F field = [address, member](tQZRDatadefn& q) -> std::string& { return q.*address.*member; };
      for (const std::string value : {"Unit 4\\5 Mill Lane", "\\\\Leeds", "Leeds\\", "O'Brien \\n \\0 \"Ltd\""}) {
        cases.push_back({std::string(prefix) + name + " " + value, field, value, nullptr});
      }
    }
  return cases;
}

// Runs each case through write and read three times, or expects the refusal. One pass could hide a
// value that gains or loses a quote or backslash on each save; three passes bring that out.
TEST(JobDataRoundTrip, ExactOverThreeSavesOrRefused) {
  for (const RoundTripCase& c : roundtripcases()) {
    SCOPED_TRACE(c.what);
    tQZRDatadefn q;
    twoeyeorder(q);
    // The case's value replaces what twoeyeorder put there, so this must come after it.
    c.field(q) = c.value;
    StringList t;
    t.Add("old line");
    if (c.refusedkey) {
      try {
        makejobdatalist(q, t, false, 0);
        ADD_FAILURE() << "written: " << t.Text();
      } catch (const jobdatarefused& e) {
        // The message must name the key in the form " of Lensdesc (", with the spaces and bracket
        // around it so that a longer key such as Coatdesc does not pass for a shorter one, and it
        // must quote the value.
        EXPECT_NE(std::string(e.what()).find(std::string(" of ") + c.refusedkey + " ("), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(c.value), std::string::npos) << e.what();
      }
      // A refusal leaves the list empty: neither the old line nor the lines written before the bad
      // value remain to be saved by mistake.
      EXPECT_EQ(t.Count(), 0);
      continue;
    }
    std::vector<std::string> saved;
    for (int save = 1; save <= 3; ++save) {
      SCOPED_TRACE(save);
      makejobdatalist(q, t, false, 0);
      // From the second save on the order is as the reader derives it (descriptions from
      // codes, missing heights): the lines no longer change.
      if (save == 3) {
        EXPECT_EQ(t.Lines(), saved);
      }
      saved = t.Lines();
      // A new order receives the lines, so the value checked can only come from the text.
      tQZRDatadefn back;
      readjobdatalist(back, t);
      EXPECT_EQ(c.field(back), c.value) << t.Text();
      // The order is then refilled from its own lines, which makes the next save start from what
      // was read and not from what was first set.
      q.clearinputrec();
      readjobdatalist(q, t);
    }
  }
}

TEST(JobDataRoundTrip, LeftTildeIsWrittenBareAndReadAsTheRightValue) {
  // A left value "~" means the right eye's value: written as it stands, as other readers of
  // job data take it, and read back as the right eye's value.
  using F = std::function<std::string&(tQZRDatadefn&)>;
  struct Case {
    const char* what;
    F right, left;
    std::string rightvalue;
    const char* key;
    std::string written;
  };
  const F rsph = [](tQZRDatadefn& q) -> std::string& { return q.inp.rsph; };
  const F lsph = [](tQZRDatadefn& q) -> std::string& { return q.inp.lsph; };
  const F rlensdesc = [](tQZRDatadefn& q) -> std::string& { return q.inp.rlensdescrip; };
  const F llensdesc = [](tQZRDatadefn& q) -> std::string& { return q.inp.llensdescrip; };
  const F rcoat = [](tQZRDatadefn& q) -> std::string& { return q.inp.rcoatcode; };
  const F lcoat = [](tQZRDatadefn& q) -> std::string& { return q.inp.lcoatcode; };
  const Case cases[] = {
      {"sphere", rsph, lsph, "-1.00", "Sph", "Sph=-1.00;~"},
      {"coat code", rcoat, lcoat, "HC", "Coat", "Coat=HC;~"},
      {"lens description", rlensdesc, llensdesc, "Single vision 1.5", "Lensdesc",
       "Lensdesc=Single vision 1.5;~"},
      {"lens description in quotes on the right", rlensdesc, llensdesc, "\"XY7\" Varifocal", "Lensdesc",
       "Lensdesc=\"\"XY7\" Varifocal\";~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tQZRDatadefn q;
    twoeyeorder(q);
    c.right(q) = c.rightvalue;
    c.left(q) = "~";
    StringList t;
    makejobdatalist(q, t, false, 0);
    // A right value that itself begins with a quote is put in an outer pair of quotes, which gives
    // ""XY7" Varifocal". The left "~" gets no quotes.
    EXPECT_EQ(testsupport::line(t, c.key), c.written);
    tQZRDatadefn back;
    readjobdatalist(back, t);
    EXPECT_EQ(c.right(back), c.rightvalue) << t.Text();
    EXPECT_EQ(c.left(back), c.rightvalue) << t.Text();
  }
}

TEST(JobDataRoundTrip, AddressesWrittenBeforeStillReadAsBefore) {
  // Job data of other producers, whose addresses are escaped, reads as it always did.
  tQZRDatadefn q;
  // A doubled backslash reads as one and \' as an apostrophe. A backslash before another letter,
  // as in North\East, or at the very end of the value has nothing to escape and stays.
  readjobdatalist(q, listof({"USER=C1", "OT=1", "DelStreet1=Unit 4\\\\5", "DelTown=O\\'Brien", "InvCompany=A\\\\B",
                             "DelCounty=North\\East", "DelFirstName=Ann\\"}));
  EXPECT_EQ(q.DelAddress.StreetName1, "Unit 4\\5");
  EXPECT_EQ(q.DelAddress.Town, "O'Brien");
  EXPECT_EQ(q.InvAddress.Company, "A\\B");
  EXPECT_EQ(q.DelAddress.County, "North\\East");
  EXPECT_EQ(q.DelAddress.FirstName, "Ann\\");
}

}  // namespace

namespace {

// Every key the writer writes and the reader reads: an order that holds a value under it,
// written and read again, holds the same value. A two-eye key carries a different value for
// each eye; the order around it has both eyes entered, a bevel, heights and prisms.
void fullorder(tQZRDatadefn& q) {
  q.clearinputrec();
  q.inp.cusno = "C1";
  q.inp.ordertypecode = "1";
  q.inp.rlenscode = "SV15";
  q.inp.llenscode = "SV16";
  q.inp.rlensdescrip = "Single vision 1.5";
  q.inp.llensdescrip = "Single vision 1.6";
  q.inp.rsph = "-1.00";
  q.inp.lsph = "-1.50";
  // The reader ignores bevel details such as BM when there is no bevel, so the cases that set only
  // such a detail need a code here.
  q.inp.bevelcode = "1";
  // Both eyes need a height: the reader sets the height and box height of an eye without one to
  // "0" when the other has one, which would spoil the Boxht case.
  q.inp.rht = "20";
  q.inp.lht = "21";
  q.inp.rocht = "22";
  q.inp.locht = "23";
  // An optical diameter is dropped where the physical one is missing, so the Opt case relies on
  // these two values.
  q.inp.rphysicaldia = "70";
  q.inp.lphysicaldia = "65";
  q.inp.rhprism = q.inp.lhprism = q.inp.rvprism = q.inp.lvprism = "1.00";
}

// Goes through three tables by the kind of field, and for each row sets one key's field in a full
// order, writes and reads it, and compares. A key that is added to both writer and reader needs a
// row here to be covered.
TEST(JobDataRoundTrip, EveryKeyComesBack) {
  using Text = std::function<std::string&(tQZRDatadefn&)>;
// Expands to a function returning a reference to the named member of q.inp, so that one entry both
// sets the field and reads it back. It is undefined again after the tables that use it.
#define INP(m) [](tQZRDatadefn& q) -> std::string& { return q.inp.m; }
  struct TextCase {
    const char* key;
    Text field;
    std::string value;
  };
  const std::vector<TextCase> texts = {
      {"USER", INP(cusno), "C9"}, {"CustAccount", INP(CustAccount), "A9"}, {"refer", INP(jobreference), "R9"},
      {"Custreference", INP(CustReference), "Smith"}, {"Contract", INP(CustContract), "K1"},
      {"tray", INP(jobtray), "T7"}, {"OT", INP(ordertypecode), "0"}, {"OP", INP(EntryOperator), "ann"},
      {"VN", INP(VersionID), "v2"}, {"SAL", INP(Salesman), "S1"}, {"Discount", INP(overdisc), "5"},
      {"FrameA", INP(framea), "52"}, {"FrameB", INP(frameb), "30"}, {"FrameDBL", INP(framedbl), "18"},
      {"Shapesource", INP(shapesource), "5"}, {"FrameAction", INP(frameactioncode), "E"},
      {"Frametype", INP(frametype), "Metal"}, {"Polish", INP(polish), "1"}, {"OMA", INP(forceoma), "1"},
      {"Bevel", INP(bevelcode), "2"}, {"BZ", INP(QZRbevelcode), "3"}, {"BM", INP(bevelmm), "0.5"},
      {"BP", INP(bevelpc), "40"}, {"BC", INP(bevelcurve), "6"}, {"CHF", INP(chamferfront), "1"},
      {"CHB", INP(chamferback), "2"}, {"FPL", INP(fittingplace), "F"}, {"MEI", INP(advglaze), "M"},
      {"SQ", INP(squeezein), "Q"}, {"GC", INP(glazecell), "G2"}, {"GWidth", INP(gwidth), "0.6"},
      {"GDepth", INP(gdepth), "0.4"}, {"Form", INP(labsupplyformcode), "2"}, {"CN", INP(CourierNo), "CN1"},
      {"P2", INP(SecondPair), "P"}, {"XW", INP(ExtendedWarranty), "W"}, {"PV", INP(Promovoucher), "V1"},
      {"PR", INP(Promovalue), "9.99"}, {"Sendinframe", INP(sendinframe), "Own frame"},
      {"LibFramecode", INP(libframecode), "LF1"}, {"LibFramedescrip", INP(libframedescrip), "Lib frame"},
      {"LibFrameOPC", INP(LibFrameOPC), "OPC1"}, {"Eye", INP(libframeeye), "52"}, {"Dbl", INP(libframedbl), "18"},
      {"Colourcode", INP(libframecolourcode), "C2"}, {"Colourdescrip", INP(libframecolourdescrip), "Blue"},
      {"LFR", INP(libframeretail), "99"}, {"Case", INP(fcase[0]), "Case1"}, {"Cth", INP(fcase[1]), "Cloth"},
      {"Cln", INP(fcase[2]), "Clean"}, {"Trf", INP(Trafficcode), "1"}, {"PAF", INP(fputaway), "B4"},
      {"Rmk", INP(RemakeCode), "R"}, {"Sell", INP(reqsell), "10"}, {"Cost", INP(reqcost), "5"},
      {"Rtl", INP(retailsell), "20"}, {"Mark", INP(Markingstr), "XY7"}, {"CC", INP(Carecard), "1"},
      {"SE", INP(SupplierEngraving), "E7"}, {"FFData", INP(freeformanswerstr), "a=1"},
      {"Iprofilerdata", INP(IprofilerDataString), "ip"}, {"Kit", INP(Kitting), "k=1"}, {"CMP", INP(CompStr), "c"},
      {"FFError", INP(freeformerror), "e"}, {"TrialData", INP(trialframeanswerstr), "t"},
      {"TrialError", INP(trialframeerror), "te"}, {"Auth", INP(Authorisation), "AU"}, {"CustCD", INP(CustCD), "CD"},
      {"ADL", INP(Frontlensorderdata), "front lens order 1"}, {"XYZ", INP(XYZfile), "x.xyz"},
      {"GMS", INP(Guidancemessage), "guide"}, {"PMS", INP(Prodmessage), "prod"}, {"IGN", INP(ignoreflags), "107"},
      {"TD", INP(externaltraceflag), "2"}, {"Want", INP(WantedDate), "260301"}, {"Ship", INP(Shipto), "S"},
      {"SB", INP(Shipby), "B"}, {"Comment", INP(specins), "Handle with care"},
      {"Private", INP(private_comment), "private"}, {"Sundries", INP(sundries), "A:1"},
      {"PassThroughData", INP(PassThroughData), "pass"}, {"PricesData", INP(PricesDataStr), "p"},
      {"Lock", INP(LockReason), "held"}, {"PrivateData", INP(privatedatastr), "A=1|B=2"},
  };
  // The default values 12 and 13 are plain numbers, so they fit text fields as well as measures,
  // and they differ so that swapped or copied eyes show up. The prism directions need words and
  // bring their own.
  struct PairCase {
    const char* key;
    Text right, left;
    std::string rightvalue = "12", leftvalue = "13";
  };
  const std::vector<PairCase> pairs = {
      {"PAL", INP(rputaway), INP(lputaway)}, {"LQty", INP(rlensqty), INP(llensqty)},
      {"Lens", INP(rlenscode), INP(llenscode)}, {"Lensdesc", INP(rlensdescrip), INP(llensdescrip)},
      {"Coat", INP(rcoatcode), INP(lcoatcode)}, {"Coatdesc", INP(rcoatdescrip), INP(lcoatdescrip)},
      {"CF", INP(rcoatform), INP(lcoatform)}, {"Tint", INP(rtintcode), INP(ltintcode)},
      {"Tintdesc", INP(rtintdescrip), INP(ltintdescrip)},
      {"Reqtintdesc", INP(rusertintdescrip), INP(lusertintdescrip)}, {"UV", INP(ruvcode), INP(luvcode)},
      {"UVDesc", INP(ruvdescrip), INP(luvdescrip)}, {"Dia", INP(rphysicaldia), INP(lphysicaldia)},
      {"Ver", INP(rvertdia), INP(lvertdia)}, {"Opt", INP(ropticaldia), INP(lopticaldia)},
      {"Sph", INP(rsph), INP(lsph)}, {"Cyl", INP(rcyl), INP(lcyl)}, {"Axis", INP(raxis), INP(laxis)},
      {"Add", INP(radd), INP(ladd)}, {"HPrism", INP(rhprism), INP(lhprism)},
      {"HPrismdir", INP(rhprismdir), INP(lhprismdir), "In", "Out"}, {"VPrism", INP(rvprism), INP(lvprism)},
      {"VPrismdir", INP(rvprismdir), INP(lvprismdir), "Up", "Down"}, {"decbypsm", INP(rdecbyprism), INP(ldecbyprism)},
      {"pd", INP(rpd), INP(lpd)}, {"Nearpd", INP(rnearpd), INP(lnearpd)}, {"OrdPD", INP(rorderpd), INP(lorderpd)},
      {"Height", INP(rht), INP(lht)}, {"Boxht", INP(rboxht), INP(lboxht)}, {"OCht", INP(rocht), INP(locht)},
      {"Cent", INP(rcent), INP(lcent)}, {"Edge", INP(redge), INP(ledge)}, {"Base", INP(rbase), INP(lbase)},
      {"EstCent", INP(r_estcentre), INP(l_estcentre)}, {"EstEdge", INP(r_estthinedge), INP(l_estthinedge)},
      {"Corr", INP(rcorridor), INP(lcorridor)}, {"Xcs", INP(RExtendedColour), INP(LExtendedColour)},
      {"Xcs2", INP(RExtendedColourcode), INP(LExtendedColourcode)}, {"LFS", INP(rlifestyle), INP(llifestyle)},
      {"Sup", INP(Rsupplier), INP(Lsupplier)}, {"Clc", INP(RCalcEnginecode), INP(LCalcenginecode)},
      {"RCS", INP(rcatsupp), INP(lcatsupp)},
  };
#undef INP
  // The other forms: a flag, an integer, a pair of integers, a material character each.
  struct OtherCase {
    const char* key;
    std::function<void(tQZRDatadefn&)> set;
    std::function<bool(const tQZRDatadefn&)> holds;
  };
  // A setter and a test replace the reference here because these fields are not strings or come in
  // groups. Grad sets the right eye alone but expects both, since the reader applies the flag to
  // both eyes of such an order.
  const std::vector<OtherCase> others = {
      {"FrameWait", [](tQZRDatadefn& q) { q.inp.Waitingforframe = true; },
       [](const tQZRDatadefn& q) { return q.inp.Waitingforframe; }},
      {"GenFrm", [](tQZRDatadefn& q) { q.inp.GenericFrame = true; },
       [](const tQZRDatadefn& q) { return q.inp.GenericFrame; }},
      {"URG", [](tQZRDatadefn& q) { q.inp.urgentrequest = true; },
       [](const tQZRDatadefn& q) { return q.inp.urgentrequest; }},
      {"Nothin", [](tQZRDatadefn& q) { q.inp.withoutprismthinning = true; },
       [](const tQZRDatadefn& q) { return q.inp.withoutprismthinning; }},
      {"K/E", [](tQZRDatadefn& q) { q.inp.Knifeedge = true; }, [](const tQZRDatadefn& q) { return q.inp.Knifeedge; }},
      {"F/B", [](tQZRDatadefn& q) { q.inp.Flatterbase = true; },
       [](const tQZRDatadefn& q) { return q.inp.Flatterbase; }},
      {"CM", [](tQZRDatadefn& q) { q.inp.corridorinput = true; },
       [](const tQZRDatadefn& q) { return q.inp.corridorinput; }},
      {"OAG", [](tQZRDatadefn& q) { q.inp.OrderasGlazed = true; },
       [](const tQZRDatadefn& q) { return q.inp.OrderasGlazed; }},
      {"STA", [](tQZRDatadefn& q) { q.inp.StoreAssembly = true; },
       [](const tQZRDatadefn& q) { return q.inp.StoreAssembly; }},
      {"PRO", [](tQZRDatadefn& q) { q.inp.PriorityOrder = true; },
       [](const tQZRDatadefn& q) { return q.inp.PriorityOrder; }},
      {"AOS", [](tQZRDatadefn& q) { q.inp.AutoOrdering = true; },
       [](const tQZRDatadefn& q) { return q.inp.AutoOrdering; }},
      {"NOS", [](tQZRDatadefn& q) { q.inp.NoSendOrder = true; },
       [](const tQZRDatadefn& q) { return q.inp.NoSendOrder; }},
      {"Grad", [](tQZRDatadefn& q) { q.inp.rgradtint = true; },
       [](const tQZRDatadefn& q) { return q.inp.rgradtint && q.inp.lgradtint; }},
      {"BI", [](tQZRDatadefn& q) { q.inp.bevelincline = q.inp.bevelT = true; },
       [](const tQZRDatadefn& q) { return q.inp.bevelincline && q.inp.bevelT && !q.inp.bevelstep; }},
      {"XP",
       [](tQZRDatadefn& q) {
         q.inp.ExpressDelivery = true;
         // The flag alone would not come back, as the reader derives it from the code: 0 leaves it
         // off and 2 turns it on.
         q.inp.ExpressDeliverycode = "2";
       },
       [](const tQZRDatadefn& q) { return q.inp.ExpressDelivery && q.inp.ExpressDeliverycode == "2"; }},
      {"Shapeno", [](tQZRDatadefn& q) { q.inp.Shapeselected = 12; },
       [](const tQZRDatadefn& q) { return q.inp.Shapeselected == 12; }},
      {"Ftypecode", [](tQZRDatadefn& q) { q.inp.frametypecode = 3; },
       [](const tQZRDatadefn& q) { return q.inp.frametypecode == 3; }},
      {"LBox", [](tQZRDatadefn& q) { q.inp.rboxes = 2, q.inp.lboxes = 3; },
       [](const tQZRDatadefn& q) { return q.inp.rboxes == 2 && q.inp.lboxes == 3; }},
      {"Lensform", [](tQZRDatadefn& q) { q.inp.rlensform = 4, q.inp.llensform = 2; },
       [](const tQZRDatadefn& q) { return q.inp.rlensform == 4 && q.inp.llensform == 2; }},
      {"Lensindex", [](tQZRDatadefn& q) { q.inp.rrefindex = 1600, q.inp.lrefindex = 1670; },
       [](const tQZRDatadefn& q) { return q.inp.rrefindex == 1600 && q.inp.lrefindex == 1670; }},
      {"Lensmat", [](tQZRDatadefn& q) { q.inp.rlensmat = 'P', q.inp.llensmat = 'G'; },
       [](const tQZRDatadefn& q) { return q.inp.rlensmat == 'P' && q.inp.llensmat == 'G'; }},
      {"Cat", [](tQZRDatadefn& q) { q.inp.rcatdia = 65, q.inp.lcatdia = 70; },
       [](const tQZRDatadefn& q) { return q.inp.rcatdia == 65 && q.inp.lcatdia == 70; }},
      {"Fin", [](tQZRDatadefn& q) { q.inp.rfindia = 60, q.inp.lfindia = 62; },
       [](const tQZRDatadefn& q) { return q.inp.rfindia == 60 && q.inp.lfindia == 62; }},
      {"Htdir", [](tQZRDatadefn& q) { q.inp.rhtdircode = 1, q.inp.lhtdircode = 3; },
       [](const tQZRDatadefn& q) { return q.inp.rhtdircode == 1 && q.inp.lhtdircode == 3; }},
      {"OChtdir", [](tQZRDatadefn& q) { q.inp.rochtdircode = 1, q.inp.lochtdircode = 9; },
       [](const tQZRDatadefn& q) { return q.inp.rochtdircode == 1 && q.inp.lochtdircode == 9; }},
      {"Form2", [](tQZRDatadefn& q) { q.inp.rlabsupplyformcode = 2, q.inp.llabsupplyformcode = 3; },
       [](const tQZRDatadefn& q) { return q.inp.rlabsupplyformcode == 2 && q.inp.llabsupplyformcode == 3; }},
      {"LoginUser", [](tQZRDatadefn& q) { q.Usersessiondata->LoginUser = "anna"; },
       [](const tQZRDatadefn& q) { return q.inp.LoginUser == "anna"; }},
  };
  // Writes the order, makes sure a line for the key exists, and reads the lines into the same
  // order. The reader clears the input record first, so a field that matches afterwards was
  // carried by its line. The text is returned for the failure messages.
  auto roundtrip = [](tQZRDatadefn& q, const char* key) {
    StringList t;
    makejobdatalist(q, t, true, 0);
    bool written = false;
    // The "=" belongs to the search, so that a line for Xcs2 is not taken for Xcs. Position 0 ties
    // the match to the start of the line.
    for (const std::string& line : t)
      if (line.rfind(std::string(key) + "=", 0) == 0) written = true;
    EXPECT_TRUE(written) << t.Text();
    readjobdatalist(q, t);
    return t.Text();
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.key);
    tQZRDatadefn q;
    fullorder(q);
    c.field(q) = c.value;
    // The call must finish before the comparison, because it overwrites the order with what was
    // read back.
    const std::string written = roundtrip(q, c.key);
    EXPECT_EQ(c.field(q), c.value) << written;
  }
  for (const PairCase& c : pairs) {
    SCOPED_TRACE(c.key);
    tQZRDatadefn q;
    fullorder(q);
    c.right(q) = c.rightvalue;
    c.left(q) = c.leftvalue;
    const std::string written = roundtrip(q, c.key);
    // The halves are compared separately, so a failure tells which eye lost its value.
    EXPECT_EQ(c.right(q), c.rightvalue) << written;
    EXPECT_EQ(c.left(q), c.leftvalue) << written;
  }
  for (const OtherCase& c : others) {
    SCOPED_TRACE(c.key);
    tQZRDatadefn q;
    fullorder(q);
    c.set(q);
    const std::string written = roundtrip(q, c.key);
    EXPECT_TRUE(c.holds(q)) << written;
  }
}

TEST(JobDataReader, FrontLensOrderDataUnderEitherKey) {
  // The writer's key, the key of other producers (which wins when both are given), neither.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"USER=C1", "OT=1", "ADL=front 1"}, "front 1"},
      {{"USER=C1", "OT=1", "FrontlensorderData=front 2"}, "front 2"},
      {{"USER=C1", "OT=1", "ADL=front 1", "FrontlensorderData=front 2"}, "front 2"},
      {{"USER=C1", "OT=1", "adl=front 3"}, "front 3"},
      {{"USER=C1", "OT=1"}, ""},
  };
  // In the row with both keys ADL stands first and still loses, so the choice goes by key and not
  // by the order of lines. The row with "adl" shows that this key too is found in any letter case,
  // and the last one that no value is made up when both are missing.
  for (const auto& [lines, expected] : cases) {
    tQZRDatadefn q;
    readjobdatalist(q, listof(lines));
    EXPECT_EQ(q.inp.Frontlensorderdata, expected) << listof(lines).Text();
  }
}

}  // namespace
